#include "ULibrary.h"

#include <mutex>

namespace roamlens {

namespace {

struct TLibraryLists {
  std::mutex Lock;
  std::vector<TLibraryProcedure> Initialization;
  std::vector<TLibraryProcedure> Finalization;
};

// Created on first use, so that registration never depends on the order in which the
// process constructs its globals.
TLibraryLists& Lists() {
  static TLibraryLists lists;
  return lists;
}

}  // namespace

void AddLibraryInitialization(TLibraryProcedure Proc) {
  auto& lists = Lists();
  std::lock_guard guard(lists.Lock);
  lists.Initialization.push_back(Proc);
}

void AddLibraryFinalization(TLibraryProcedure Proc) {
  auto& lists = Lists();
  std::lock_guard guard(lists.Lock);
  lists.Finalization.insert(lists.Finalization.begin(), Proc);
}

std::vector<TLibraryProcedure> LibraryInitializationList() {
  auto& lists = Lists();
  std::lock_guard guard(lists.Lock);
  return lists.Initialization;
}

std::vector<TLibraryProcedure> LibraryFinalizationList() {
  auto& lists = Lists();
  std::lock_guard guard(lists.Lock);
  return lists.Finalization;
}

void CallLibraryInitializationProcedures() {
  auto& lists = Lists();
  size_t count;
  {
    std::lock_guard guard(lists.Lock);
    count = lists.Initialization.size();
  }
  for (size_t i = 0; i < count; ++i) {
    TLibraryProcedure proc;
    {
      // The list may grow while a procedure runs; the lock is never held across a call.
      std::lock_guard guard(lists.Lock);
      if (i >= lists.Initialization.size()) return;
      proc = lists.Initialization[i];
    }
    if (proc) proc();
  }
}

void ResetLibraryListsForTests() {
  auto& lists = Lists();
  std::lock_guard guard(lists.Lock);
  lists.Initialization.clear();
  lists.Finalization.clear();
}

}  // namespace roamlens
