#pragma once
// Lists of handlers that may change while they are being called: a handler can unsubscribe itself
// or others during a notification and every remaining handler is still called once.

#include <cstddef>
#include <vector>

namespace roamlens {

// A list of handlers, each held once, that may change during a walk. THandler must be copyable,
// comparable with == and testable for being empty.
template <typename THandler>
class TDelegate {
public:
  // An empty handler, or one equal to a handler already held, is not added.
  void Add(const THandler& handler) { Insert(FItems.size(), handler); }
  // An index past the end appends.
  void Insert(size_t index, const THandler& handler) {
    if (!handler || IndexOf(handler) != FItems.size()) return;
    if (index > FItems.size()) index = FItems.size();
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(index), handler);
    for (size_t* cursor : FCursors)
      if (index < *cursor) ++*cursor;
  }
  void Remove(const THandler& handler) {
    const size_t index = IndexOf(handler);
    if (index == FItems.size()) return;
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t* cursor : FCursors)
      if (index < *cursor) --*cursor;
  }
  size_t Count() const { return FItems.size(); }
  bool Contains(const THandler& handler) const { return IndexOf(handler) != FItems.size(); }

  // Calls Visit with each handler in list order; changes made meanwhile shift the walk so that no
  // remaining handler is skipped or called twice. An exception from Visit ends the walk.
  template <typename TVisit>
  void ForEach(TVisit&& visit) {
    size_t next = 0;
    TCursorScope scope(*this, next);
    while (next < FItems.size()) {
      THandler handler = FItems[next];
      ++next;
      visit(handler);
    }
  }

private:
  // Registers a walk's position for the time of the walk.
  struct TCursorScope {
    TCursorScope(TDelegate& d, size_t& cursor) : delegate(d), position(&cursor) { delegate.FCursors.push_back(position); }
    ~TCursorScope() {
      auto& cursors = delegate.FCursors;
      for (size_t i = cursors.size(); i-- > 0;) {
        if (cursors[i] == position) {
          cursors.erase(cursors.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
    TDelegate& delegate;
    size_t* position;
  };

  size_t IndexOf(const THandler& handler) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == handler) return i;
    return FItems.size();
  }

  std::vector<THandler> FItems;
  // The next index of every walk in progress.
  std::vector<size_t*> FCursors;
};

}  // namespace roamlens
