/*
 * Checks the process-wide lists of start-up and shut-down procedures: the order each list keeps,
 * what one walk of the start-up list calls, and how an exception or a registration made during the
 * walk affects it. Each procedure appends one letter to a shared trace, which records the calls in
 * order. The fixture empties the lists and the trace before each test and empties the lists after
 * it, since they outlive every test.
 */
#include "ULibrary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace roamlens {
namespace {

// A function-local static, so the trace exists on first use and is shared by every procedure.
std::string& Trace() {
  static std::string trace;
  return trace;
}

void ProcA() { Trace() += 'A'; }
void ProcB() { Trace() += 'B'; }
void ProcC() { Trace() += 'C'; }
void ProcLate() { Trace() += 'L'; }
// Adds a further start-up procedure while the list is being walked.
void ProcRegistersLate() {
  Trace() += 'R';
  AddLibraryInitialization(&ProcLate);
}
void ProcThrows() {
  Trace() += 'X';
  throw std::runtime_error("start-up failed");
}

class LibraryLists : public ::testing::Test {
protected:
  void SetUp() override {
    ResetLibraryListsForTests();
    Trace().clear();
  }
  void TearDown() override { ResetLibraryListsForTests(); }
};

TEST_F(LibraryLists, CreateListKeepsRegistrationOrderAndDestroyListIsNewestFirst) {
  AddLibraryInitialization(&ProcA);
  AddLibraryFinalization(&ProcA);
  AddLibraryInitialization(&ProcB);
  AddLibraryFinalization(&ProcB);
  AddLibraryInitialization(&ProcC);
  AddLibraryFinalization(&ProcC);

  const std::vector<TLibraryProcedure> create{&ProcA, &ProcB, &ProcC};
  const std::vector<TLibraryProcedure> destroy{&ProcC, &ProcB, &ProcA};
  EXPECT_EQ(LibraryInitializationList(), create);
  EXPECT_EQ(LibraryFinalizationList(), destroy);

  CallLibraryInitializationProcedures();
  // The destroy procedures are held, never called.
  EXPECT_EQ(Trace(), "ABC");
}

TEST_F(LibraryLists, ProcedureRegisteredDuringTheWalkIsNotCalled) {
  AddLibraryInitialization(&ProcA);
  AddLibraryInitialization(&ProcRegistersLate);
  AddLibraryInitialization(&ProcB);

  CallLibraryInitializationProcedures();
  EXPECT_EQ(Trace(), "ARB");
  // It is on the list, behind the others, for whoever walks it next.
  EXPECT_EQ(LibraryInitializationList().back(), &ProcLate);
}

TEST_F(LibraryLists, ExceptionStopsTheWalk) {
  AddLibraryInitialization(&ProcA);
  AddLibraryInitialization(&ProcThrows);
  AddLibraryInitialization(&ProcB);

  EXPECT_THROW(CallLibraryInitializationProcedures(), std::runtime_error);
  EXPECT_EQ(Trace(), "AX");
}

TEST_F(LibraryLists, EmptyListsWalkNothing) {
  EXPECT_TRUE(LibraryInitializationList().empty());
  EXPECT_TRUE(LibraryFinalizationList().empty());
  CallLibraryInitializationProcedures();
  EXPECT_EQ(Trace(), "");
}

}  // namespace
}  // namespace roamlens
