#pragma once
// The system's list templates: value lists with an optional sorted mode, object lists that find
// their items by reference, owner lists that hold their objects, lockable lists for lists shared
// between threads, the address-ordered object list, and the string-keyed dictionaries.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "UExceptions.h"
#include "UFuncoes.h"
#include "UText.h"

namespace roamlens {

ROAMLENS_DECLARE_EXCEPTION(EListError, Exception);

constexpr const char* ListIndexErrorMessage = "List index out of bounds (";
constexpr const char* ListDuplicateErrorMessage = "Duplicates not allowed";
constexpr const char* ListKeyNotFoundMessage = "Item not found";

enum class TSimpleDataListOption { loSorted };

class TSimpleDataListOptions {
public:
  TSimpleDataListOptions() = default;
  TSimpleDataListOptions(std::initializer_list<TSimpleDataListOption> options) {
    for (const auto option : options) FBits |= Bit(option);
  }
  bool Contains(TSimpleDataListOption option) const { return (FBits & Bit(option)) != 0; }

private:
  static uint32_t Bit(TSimpleDataListOption option) { return 1u << static_cast<unsigned>(option); }
  uint32_t FBits = 0;
};

enum class TSimpleDataListSearchMode { smExact = 0, smAtOrBelow = 1, smAtOrAbove = 2, smNearest = 3 };

// The same four answers of a binary search under the names the keyed searches use: the exact item,
// else the one before or after it, or the first item not below the key (the last when all are).
enum class TSearchMatchMode : uint8_t { mmExact = 0, mmExactOrPrevious = 1, mmExactOrNext = 2, mmLowerBound = 3 };

template <class T>
class TSimpleDataList;

// Walks a list by index, reading it live: items added beyond the position are visited.
template <class T>
class TListEnumerator {
public:
  explicit TListEnumerator(const TSimpleDataList<T>& list) : FList(&list) {}
  bool MoveNext() {
    if (FIndex >= FList->Count() - 1) return false;
    ++FIndex;
    return true;
  }
  const T& Current() const { return FList->GetItem(FIndex); }

private:
  const TSimpleDataList<T>* FList;
  int32_t FIndex = -1;
};

// An ordered list of values. In sorted mode Add and Insert place each value by Compare; writing
// through SetItem and Exchange do not restore the order. Not thread-safe.
//
// A subclass that overrides ReleaseItem calls Clear in its own destructor: by the time this
// destructor runs the override is gone.
template <class T>
class TSimpleDataList {
public:
  TSimpleDataList() = default;
  explicit TSimpleDataList(TSimpleDataListOptions options) {
    if (options.Contains(TSimpleDataListOption::loSorted)) SetSorted(true);
  }
  virtual ~TSimpleDataList() { Clear(); }
  TSimpleDataList(const TSimpleDataList&) = delete;
  TSimpleDataList& operator=(const TSimpleDataList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  const T& GetItem(int32_t index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)];
  }
  const T& operator[](int32_t index) const { return GetItem(index); }
  // Replaces the value in place; the list is not re-sorted.
  void SetItem(int32_t index, T value) {
    CheckIndex(index);
    FList[static_cast<size_t>(index)] = std::move(value);
  }

  bool Sorted() const { return FSorted; }
  virtual void SetSorted(bool value) {
    FSorted = value;
    if (value) Sort();
  }

  // Unsorted: appends. Sorted: inserts where FindInsertIndex says. The index of the new item.
  virtual int32_t Add(T data) {
    const int32_t index = FSorted ? FindInsertIndex(data) : Count();
    FList.insert(FList.begin() + index, std::move(data));
    return index;
  }
  // In sorted mode the index is ignored and the value placed by its order.
  virtual void Insert(int32_t index, T data) {
    if (FSorted)
      index = FindInsertIndex(data);
    else if (index < 0 || index > Count())
      RaiseIndexError(index);
    FList.insert(FList.begin() + index, std::move(data));
  }
  // ReleaseItem for every item from the first to the last, then the list is emptied.
  virtual void Clear() {
    for (auto& item : FList) Release(item);
    FList.clear();
  }
  virtual void Delete(int32_t index) {
    CheckIndex(index);
    Release(FList[static_cast<size_t>(index)]);
    FList.erase(FList.begin() + index);
  }
  virtual void Exchange(int32_t index1, int32_t index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
  }
  // Not stable.
  virtual void Sort() {
    if (Count() > 1) QuickSort(0, Count() - 1);
  }

  // Clears, then adds every item of List in its order; this list keeps its own sorted mode.
  void Assign(const TSimpleDataList* list)
    requires std::is_copy_constructible_v<T>
  {
    Clear();
    if (list)
      for (const auto& item : list->FList) Add(item);
  }

  TListEnumerator<T> GetEnumerator() const { return TListEnumerator<T>(*this); }
  auto begin() const { return FList.cbegin(); }
  auto end() const { return FList.cend(); }

  // The index of `value` by binary search with `comparer` (negative when its left argument, an item,
  // sorts first), under the search mode; -1 when there is none. The value may be an item or a key.
  template <class V, class Comparer>
  int32_t BinarySearch(const V& value, Comparer&& comparer, TSimpleDataListSearchMode mode) const {
    int32_t lo = -1;
    int32_t hi = Count() - 1;
    while (hi - 1 > lo) {
      const int32_t mid = (lo + hi) / 2;
      if (comparer(FList[static_cast<size_t>(mid)], value) < 0)
        lo = mid;
      else
        hi = mid;
    }
    if (hi < 0 || hi >= Count()) return -1;
    const int c = comparer(FList[static_cast<size_t>(hi)], value);
    switch (mode) {
      case TSimpleDataListSearchMode::smExact: return c == 0 ? hi : -1;
      case TSimpleDataListSearchMode::smAtOrBelow: return c <= 0 ? hi : (hi > 0 ? hi - 1 : -1);
      case TSimpleDataListSearchMode::smAtOrAbove: return c >= 0 ? hi : -1;
      case TSimpleDataListSearchMode::smNearest: return hi;
    }
    return -1;
  }

  template <class K, class Comparer>
  int32_t BinarySearch(const K& key, Comparer&& comparer, TSearchMatchMode mode) const {
    static constexpr TSimpleDataListSearchMode modes[] = {
        TSimpleDataListSearchMode::smExact, TSimpleDataListSearchMode::smAtOrBelow,
        TSimpleDataListSearchMode::smAtOrAbove, TSimpleDataListSearchMode::smNearest};
    return BinarySearch(key, comparer, modes[static_cast<size_t>(mode) & 3]);
  }

  // The first index, from 0 upward, whose item satisfies predicate(item, key), or -1.
  template <class K, class Predicate>
  int32_t LinearSearch(const K& key, Predicate&& predicate) const {
    return FindIndex(key, predicate);
  }

  // The first index whose item satisfies predicate(item, value), or -1.
  template <class V, class Predicate>
  int32_t FindIndex(const V& value, Predicate&& predicate) const {
    for (size_t i = 0; i < FList.size(); ++i)
      if (predicate(FList[i], value)) return static_cast<int32_t>(i);
    return -1;
  }

protected:
  // Called with an item just before it leaves the list; exceptions it raises are discarded.
  virtual void ReleaseItem(T& /*value*/) {}
  // Three-way order of two values; the base list knows none (0).
  virtual int Compare(const T& /*left*/, const T& /*right*/) const { return 0; }

  // Where a value goes in sorted mode: after every smaller item, before every greater one, and at
  // the first equal item the search meets.
  int32_t FindInsertIndex(const T& value) const {
    int32_t lo = -1;
    int32_t hi = Count();
    while (lo < hi - 1) {
      const int32_t mid = (lo + hi) / 2;
      const int c = Compare(FList[static_cast<size_t>(mid)], value);
      if (c < 0)
        lo = mid;
      else if (c > 0)
        hi = mid;
      else
        return mid;
    }
    return hi;
  }

  std::vector<T>& Storage() { return FList; }

private:
  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
  }
  [[noreturn]] static void RaiseIndexError(int32_t index) {
    throw EListError(ListIndexErrorMessage + std::to_string(index) + ")");
  }

  void Release(T& item) {
    try {
      ReleaseItem(item);
    } catch (...) {
      // An item that fails to release itself still leaves the list.
    }
  }

  // Hoare partition around the middle item; the pivot's position is followed through the swaps so
  // that move-only values sort too.
  void QuickSort(int32_t l, int32_t r) {
    int32_t i;
    do {
      i = l;
      int32_t j = r;
      int32_t pivot = static_cast<int32_t>((static_cast<uint32_t>(l) + static_cast<uint32_t>(r)) >> 1);
      do {
        while (i < r && Compare(FList[static_cast<size_t>(i)], FList[static_cast<size_t>(pivot)]) < 0) ++i;
        while (j > l && Compare(FList[static_cast<size_t>(j)], FList[static_cast<size_t>(pivot)]) > 0) --j;
        if (i <= j) {
          if (i != j) {
            std::swap(FList[static_cast<size_t>(i)], FList[static_cast<size_t>(j)]);
            if (pivot == i)
              pivot = j;
            else if (pivot == j)
              pivot = i;
          }
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) QuickSort(l, j);
      l = i;
    } while (i < r);
  }

  std::vector<T> FList;
  bool FSorted = false;
};

// A list of objects it does not own, found by reference.
template <class T>
class TSimpleObjectList : public TSimpleDataList<T*> {
public:
  using TSimpleDataList<T*>::TSimpleDataList;

  // The index of the very object, or -1.
  virtual int32_t IndexOf(const T* obj) const {
    return this->FindIndex(obj, [](T* item, const T* wanted) { return item == wanted; });
  }
  bool Contains(const T* obj) const { return IndexOf(obj) >= 0; }
  bool Remove(const T* obj) {
    const int32_t index = IndexOf(obj);
    if (index < 0) return false;
    this->Delete(index);
    return true;
  }
};

// A list that owns its objects: removing an item frees it.
template <class T>
class TSimpleObjectOwnerList : public TSimpleDataList<std::unique_ptr<T>> {
public:
  using TSimpleDataList<std::unique_ptr<T>>::TSimpleDataList;

  T* Object(int32_t index) const { return this->GetItem(index).get(); }
  virtual int32_t IndexOf(const T* obj) const {
    return this->FindIndex(obj, [](const std::unique_ptr<T>& item, const T* wanted) { return item.get() == wanted; });
  }
  bool Contains(const T* obj) const { return IndexOf(obj) >= 0; }
  // Frees the object.
  bool Remove(const T* obj) {
    const int32_t index = IndexOf(obj);
    if (index < 0) return false;
    this->Delete(index);
    return true;
  }
  // Takes the object out of the list without freeing it.
  std::unique_ptr<T> Extract(int32_t index) {
    static_cast<void>(this->GetItem(index));  // raises for an index outside the list
    auto& storage = this->Storage();
    std::unique_ptr<T> item = std::move(storage[static_cast<size_t>(index)]);
    storage.erase(storage.begin() + index);
    return item;
  }
};

// A critical section that the users of a shared list take around every access, iteration
// included. Re-entrant. Usable with std::lock_guard.
class TListLock {
public:
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return FLock.try_lock(); }

private:
  std::recursive_mutex FLock;
};

// A non-owning object list shared between threads; no operation takes the lock by itself.
template <class T>
class TSimpleLockableObjectList : public TSimpleObjectList<T>, public TListLock {
public:
  using TSimpleObjectList<T>::TSimpleObjectList;
};

// An owning object list shared between threads; no operation takes the lock by itself.
template <class T>
class TSimpleLockableObjectOwnerList : public TSimpleObjectOwnerList<T>, public TListLock {
public:
  using TSimpleObjectOwnerList<T>::TSimpleObjectOwnerList;
};

// Objects kept in address order, so that IndexOf is a binary search: the live connection and
// socket lists that are searched on every event. Always sorted; does not own its objects.
template <class T>
class TSortedObjectList : public TSimpleObjectList<T> {
public:
  TSortedObjectList() { TSimpleObjectList<T>::SetSorted(true); }
  void SetSorted(bool /*value*/) override { TSimpleObjectList<T>::SetSorted(true); }
  int32_t IndexOf(const T* obj) const override {
    return this->BinarySearch(const_cast<T*>(obj), [this](T* left, T* right) { return Compare(left, right); },
                              TSimpleDataListSearchMode::smExact);
  }

protected:
  int Compare(T* const& left, T* const& right) const override {
    const std::less<const T*> before;
    return before(left, right) ? -1 : (before(right, left) ? 1 : 0);
  }
};

// Hash and equality of keys that ignore the case of the letters A-Z only.
struct TTextNoCaseHash {
  size_t operator()(const std::string& text) const { return static_cast<uint32_t>(HashTextNoCase(text)); }
};
struct TTextNoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const { return SameTextNoLocale(a, b); }
};

// Objects by a string key compared ignoring ASCII letter case. Holder is T* (the dictionary
// references its values) or std::unique_ptr<T> (it owns them and frees a value when it is
// removed or replaced). Keys are copies.
template <class T, class Holder>
class TStringIndexedDictionary {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError when the key is present.
  void Add(std::string_view key, Holder value) {
    if (!FItems.emplace(std::string(key), std::move(value)).second) throw EListError(ListDuplicateErrorMessage);
  }
  void AddOrSetValue(std::string_view key, Holder value) { FItems.insert_or_assign(std::string(key), std::move(value)); }
  // The value, or nullptr when the key is absent.
  T* Find(std::string_view key) const {
    const auto found = FItems.find(std::string(key));
    return found == FItems.end() ? nullptr : Raw(found->second);
  }
  bool TryGetValue(std::string_view key, T*& value) const {
    const auto found = FItems.find(std::string(key));
    if (found == FItems.end()) return false;
    value = Raw(found->second);
    return true;
  }
  // Raises EListError when the key is absent.
  T* Items(std::string_view key) const {
    const auto found = FItems.find(std::string(key));
    if (found == FItems.end()) throw EListError(ListKeyNotFoundMessage);
    return Raw(found->second);
  }
  bool ContainsKey(std::string_view key) const { return FItems.count(std::string(key)) != 0; }
  bool Remove(std::string_view key) { return FItems.erase(std::string(key)) != 0; }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.cbegin(); }
  auto end() const { return FItems.cend(); }

private:
  static T* Raw(const Holder& holder) {
    if constexpr (std::is_pointer_v<Holder>)
      return holder;
    else
      return holder.get();
  }
  std::unordered_map<std::string, Holder, TTextNoCaseHash, TTextNoCaseEqual> FItems;
};

template <class T>
using TStringIndexedObjectDictionary = TStringIndexedDictionary<T, T*>;
template <class T>
using TStringIndexedObjectOwnerDictionary = TStringIndexedDictionary<T, std::unique_ptr<T>>;

// Whether a TLockableObjectDictionary frees its keys, its values, or both when they leave it.
enum class TDictionaryOwnership : uint8_t { doOwnsKeys, doOwnsValues };

// Objects found by another object (compared by identity), shared between threads: no operation
// takes the lock by itself. Whether keys and values are owned is chosen at creation; owned ones
// are freed when their pair is removed or replaced, when the dictionary is cleared and when it is
// freed.
template <class K, class V>
class TLockableObjectDictionary : public TListLock {
public:
  explicit TLockableObjectDictionary(std::initializer_list<TDictionaryOwnership> Ownerships = {}) {
    for (const auto o : Ownerships) {
      if (o == TDictionaryOwnership::doOwnsKeys) FOwnsKeys = true;
      if (o == TDictionaryOwnership::doOwnsValues) FOwnsValues = true;
    }
  }
  ~TLockableObjectDictionary() { Clear(); }
  TLockableObjectDictionary(const TLockableObjectDictionary&) = delete;
  TLockableObjectDictionary& operator=(const TLockableObjectDictionary&) = delete;

  bool OwnsKeys() const { return FOwnsKeys; }
  bool OwnsValues() const { return FOwnsValues; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

  // Raises EListError when the key is present; the caller then still holds Key and Value.
  void Add(K* Key, V* Value) {
    if (!FItems.emplace(Key, Value).second) throw EListError(ListDuplicateErrorMessage);
  }
  // A present key keeps its object; the value it held is freed when values are owned.
  void AddOrSetValue(K* Key, V* Value) {
    const auto found = FItems.find(Key);
    if (found == FItems.end()) {
      FItems.emplace(Key, Value);
      return;
    }
    V* old = found->second;
    found->second = Value;
    if (FOwnsValues && old != Value) delete old;
  }
  bool ContainsKey(const K* Key) const { return FItems.count(const_cast<K*>(Key)) != 0; }
  bool TryGetValue(const K* Key, V*& Value) const {
    const auto found = FItems.find(const_cast<K*>(Key));
    if (found == FItems.end()) return false;
    Value = found->second;
    return true;
  }
  // Frees the owned key and value; an absent key is no error.
  void Remove(const K* Key) {
    const auto found = FItems.find(const_cast<K*>(Key));
    if (found == FItems.end()) return;
    const std::pair<K*, V*> pair = *found;
    FItems.erase(found);
    Release(pair);
  }
  void Clear() {
    std::unordered_map<K*, V*> items;
    items.swap(FItems);
    for (const auto& pair : items) Release(pair);
  }
  auto begin() const { return FItems.cbegin(); }
  auto end() const { return FItems.cend(); }

private:
  void Release(const std::pair<K*, V*>& Pair) {
    if (FOwnsValues) delete Pair.second;
    if (FOwnsKeys) delete Pair.first;
  }

  std::unordered_map<K*, V*> FItems;
  bool FOwnsKeys = false;
  bool FOwnsValues = false;
};

}  // namespace roamlens
