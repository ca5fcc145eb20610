/*
 * Checks the generic list and dictionary containers: ordering through an overridable Compare,
 * bounds errors, the live enumerator, and which containers free the objects they hold. Ownership
 * is watched through static counts of live instances. These counts are shared by every test in the
 * file, so each test expects them back at their starting value once its containers go out of
 * scope. The lockable variants are locked with std::lock_guard on the container itself, and the
 * thread test shows that lock is re-entrant.
 */
#include "USimpleLists.h"

#include <thread>

#include <gtest/gtest.h>

namespace roamlens {
namespace {

class TIntList : public TSimpleDataList<int> {
public:
  using TSimpleDataList<int>::TSimpleDataList;

protected:
  // A three-way comparison. Without this override, the base list treats all items as equal.
  int Compare(const int& left, const int& right) const override { return left < right ? -1 : (left > right ? 1 : 0); }
};

std::vector<int> Items(const TSimpleDataList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

// Counts its live instances, so that tests see which list frees what.
struct TTracked {
  explicit TTracked(int value) : Value(value) { ++Alive; }
  ~TTracked() { --Alive; }
  int Value;
  static inline int Alive = 0;
};

TEST(SimpleDataList, SortedAddAndInsertPlaceByOrder) {
  TIntList list({TSimpleDataListOption::loSorted});
  EXPECT_TRUE(list.Sorted());
  for (int v : {5, 1, 3}) list.Add(v);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 3, 5}));
  // An equal value goes in front of the equal item the search meets first.
  EXPECT_EQ(list.Add(3), 1);
  EXPECT_EQ(list.Add(0), 0);
  EXPECT_EQ(list.Add(9), 5);
  EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 3, 3, 5, 9}));

  TIntList two({TSimpleDataListOption::loSorted});
  two.Add(10);
  two.Add(20);
  two.Insert(5, 15);  // the index is ignored in sorted mode
  EXPECT_EQ(Items(two), (std::vector<int>{10, 15, 20}));
  two.Insert(-3, 1);
  EXPECT_EQ(Items(two), (std::vector<int>{1, 10, 15, 20}));

  // Writing in place and exchanging do not restore the order; only Add and Insert keep it.
  two.SetItem(0, 99);
  two.Exchange(1, 2);
  EXPECT_EQ(Items(two), (std::vector<int>{99, 15, 10, 20}));
  // Turning the sorted mode off leaves the order as it is; turning it on sorts at once.
  two.SetSorted(false);
  EXPECT_EQ(Items(two), (std::vector<int>{99, 15, 10, 20}));
  two.SetSorted(true);
  EXPECT_EQ(Items(two), (std::vector<int>{10, 15, 20, 99}));
}

TEST(SimpleDataList, BadIndexesRaiseAndChangeNothing) {
  TIntList list;
  list.Add(2);
  list.Add(1);
  EXPECT_EQ(Items(list), (std::vector<int>{2, 1}));
  // The message names the bad index, and the list is checked unchanged after every failing call.
  try {
    list.Insert(5, 7);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
  EXPECT_THROW(list.Insert(-1, 7), EListError);
  EXPECT_THROW(list.Delete(2), EListError);
  EXPECT_THROW(list.Exchange(0, 2), EListError);
  EXPECT_THROW(list.GetItem(-1), EListError);
  EXPECT_THROW(list.SetItem(2, 0), EListError);
  EXPECT_EQ(Items(list), (std::vector<int>{2, 1}));
  // An index equal to Count is the append position, so Insert accepts it while the other calls
  // reject it.
  list.Insert(2, 3);  // at the end is allowed
  list.Delete(0);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 3}));
}

TEST(SimpleDataList, SortWithoutAnOrderStillPermutes) {
  TSimpleDataList<int> list;
  list.Sort();  // empty: nothing to do
  list.Add(7);
  list.Sort();
  EXPECT_EQ(Items(list), std::vector<int>{7});
  list.Clear();
  for (int v = 0; v < 5; ++v) list.Add(v);
  list.Sort();  // every item compares equal: the partition still swaps
  // The test pins this exact order, so any change in how Sort partitions will change it.
  EXPECT_EQ(Items(list), (std::vector<int>{3, 4, 2, 0, 1}));

  TIntList many;
  for (int v : {9, 3, 7, 3, 1, 8, 2, 6, 5, 4, 0, 3}) many.Add(v);
  many.Sort();
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST(SimpleDataList, AssignKeepsTheTargetsMode) {
  TIntList sorted({TSimpleDataListOption::loSorted});
  for (int v : {3, 1, 2}) sorted.Add(v);
  TIntList unsorted;
  unsorted.Add(42);
  // Assigning from null empties the target.
  unsorted.Assign(nullptr);
  EXPECT_EQ(unsorted.Count(), 0);
  for (int v : {9, 8}) unsorted.Add(v);
  unsorted.Assign(&sorted);
  EXPECT_EQ(Items(unsorted), (std::vector<int>{1, 2, 3}));
  // Assign copies the source in its order and keeps the target's own mode: the unsorted target
  // stays unsorted, and a sorted target puts what it receives in order.
  EXPECT_FALSE(unsorted.Sorted());
  unsorted.Add(0);
  TIntList target({TSimpleDataListOption::loSorted});
  target.Assign(&unsorted);
  EXPECT_EQ(Items(target), (std::vector<int>{0, 1, 2, 3}));
}

TEST(SimpleDataList, EnumeratorReadsTheListLive) {
  TIntList list;
  auto empty = list.GetEnumerator();
  EXPECT_FALSE(empty.MoveNext());
  list.Add(1);
  list.Add(2);
  std::vector<int> seen;
  auto it = list.GetEnumerator();
  // The enumerator sees the list as it is at each step, so the 3 added during the walk is visited.
  while (it.MoveNext()) {
    seen.push_back(it.Current());
    if (it.Current() == 1) list.Add(3);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(SimpleDataList, AFailingReleaseStillRemovesTheItem) {
  class TThrowingList : public TSimpleDataList<int> {
  public:
    // Clearing here lets the throwing override run for any items left, because during the base
    // destructor the virtual call no longer reaches it.
    ~TThrowingList() override { Clear(); }
    std::vector<int> Released;

  protected:
    // Records each release and then throws, so the test shows whether removal goes on after a
    // failing release.
    void ReleaseItem(int& value) override {
      Released.push_back(value);
      throw Exception("release failed");
    }
  };
  TThrowingList list;
  for (int v : {1, 2, 3}) list.Add(v);
  list.Delete(1);
  EXPECT_EQ(Items(list), (std::vector<int>{1, 3}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Delete released 2, then Clear released 1 and 3, carrying on after each throw.
  EXPECT_EQ(list.Released, (std::vector<int>{2, 1, 3}));
}

TEST(ObjectLists, OwnersFreeWhatTheyReleaseAndReferencesDoNot) {
  TTracked a(1), b(2);
  {
    TSimpleObjectList<TTracked> references;
    references.Add(&a);
    references.Add(&b);
    EXPECT_EQ(references.IndexOf(&b), 1);
    EXPECT_TRUE(references.Remove(&a));
    EXPECT_FALSE(references.Remove(&a));
    EXPECT_FALSE(references.Contains(&a));
  }
  // A reference list frees nothing, so both stack objects are still counted.
  EXPECT_EQ(TTracked::Alive, 2);

  {
    TSimpleLockableObjectOwnerList<TTracked> owner;
    // The owner list is itself the lock, held for the whole block.
    std::lock_guard<TListLock> guard(owner);
    owner.Add(std::make_unique<TTracked>(10));
    owner.Add(std::make_unique<TTracked>(11));
    owner.Add(std::make_unique<TTracked>(12));
    EXPECT_EQ(TTracked::Alive, 5);
    TTracked* middle = owner.Object(1);
    EXPECT_TRUE(owner.Contains(middle));
    EXPECT_TRUE(owner.Remove(middle));
    EXPECT_EQ(TTracked::Alive, 4);
    EXPECT_FALSE(owner.Remove(&a));
    // Extract gives ownership back to the caller, so the list no longer frees item 10.
    std::unique_ptr<TTracked> taken = owner.Extract(0);
    EXPECT_EQ(taken->Value, 10);
    EXPECT_EQ(owner.Count(), 1);
    EXPECT_THROW(owner.Extract(3), EListError);
  }
  // Leaving the block freed the extracted item and the last one in the list, leaving the two stack
  // objects.
  EXPECT_EQ(TTracked::Alive, 2);
}

TEST(ObjectLists, SortedObjectListKeepsAddressOrder) {
  std::vector<TTracked> objects;
  // Reserving first stops the vector from moving its objects, which would leave the list holding
  // stale addresses.
  objects.reserve(6);
  for (int v = 0; v < 6; ++v) objects.emplace_back(v);
  TSortedObjectList<TTracked> list;
  for (int i : {4, 1, 5, 0, 3}) list.Add(&objects[static_cast<size_t>(i)]);
  // Address order is fixed, so turning the sorted mode off has no effect.
  list.SetSorted(false);
  EXPECT_TRUE(list.Sorted());
  for (int i = 0; i + 1 < list.Count(); ++i) EXPECT_LT(list[i], list[i + 1]);
  EXPECT_EQ(list.IndexOf(&objects[3]), 2);
  EXPECT_EQ(list.IndexOf(&objects[2]), -1);
  EXPECT_TRUE(list.Contains(&objects[5]));
  EXPECT_TRUE(list.Remove(&objects[0]));
  EXPECT_EQ(list.IndexOf(&objects[1]), 0);
}

TEST(ObjectLists, LockableListsSerializeTheirUsers) {
  TTracked shared(0);
  TSimpleLockableObjectList<TTracked> list;
  // Each thread takes the lock twice before adding. A total of 2000 shows that no Add was lost
  // between the two threads and that the second lock did not block its own holder.
  auto adder = [&] {
    for (int i = 0; i < 1000; ++i) {
      std::lock_guard<TListLock> outer(list);
      std::lock_guard<TListLock> inner(list);  // re-entrant
      list.Add(&shared);
    }
  };
  std::thread t1(adder), t2(adder);
  t1.join();
  t2.join();
  EXPECT_EQ(list.Count(), 2000);
}

TEST(Dictionaries, KeysIgnoreAsciiCaseOnly) {
  TStringIndexedObjectDictionary<TTracked> references;
  TTracked a(1);
  references.Add("Camera", &a);
  EXPECT_EQ(references.Find("CAMERA"), &a);
  EXPECT_THROW(references.Add("camera", &a), EListError);
  references.Add("\u00C4rger", &a);
  EXPECT_EQ(references.Find("\u00E4rger"), nullptr);  // only A-Z fold
  TTracked* found = nullptr;
  // TryGetValue folds the same way, so the exact non-ASCII letter with other ASCII case still
  // finds the entry.
  EXPECT_TRUE(references.TryGetValue("\u00C4RGER", found));
  EXPECT_THROW(references.Items("missing"), EListError);
  EXPECT_TRUE(references.Remove("cAmErA"));
  // The reference dictionary freed nothing: only a is counted, since earlier tests left no
  // instance alive.
  EXPECT_EQ(TTracked::Alive, 1);

  {
    TStringIndexedObjectOwnerDictionary<TTracked> owner;
    owner.Add("One", std::make_unique<TTracked>(1));
    owner.AddOrSetValue("ONE", std::make_unique<TTracked>(2));  // the replaced value is freed
    EXPECT_EQ(TTracked::Alive, 2);
    EXPECT_EQ(owner.Items("one")->Value, 2);
    owner.Add("Two", std::make_unique<TTracked>(3));
    EXPECT_TRUE(owner.Remove("two"));
    // Remove freed the value under 'Two', so a and the value under 'One' remain.
    EXPECT_EQ(TTracked::Alive, 2);
    owner.Add("Three", std::make_unique<TTracked>(4));
  }
  // The destructor freed the values still held.
  EXPECT_EQ(TTracked::Alive, 1);
}

// Counts live objects, so that a dictionary that forgets to free (or frees twice) shows.
struct TLiveCounted {
  static inline int Live = 0;
  TLiveCounted() { ++Live; }
  ~TLiveCounted() { --Live; }
};

TEST(LockableObjectDictionary, OwnershipChosenAtCreationDecidesWhatIsFreed) {
  {
    // Ownership of keys and of values is fixed when the dictionary is constructed.
    TLockableObjectDictionary<TLiveCounted, TLiveCounted> owning{TDictionaryOwnership::doOwnsKeys,
                                                                 TDictionaryOwnership::doOwnsValues};
    auto* key = new TLiveCounted;
    owning.Add(key, new TLiveCounted);
    owning.Add(new TLiveCounted, new TLiveCounted);
    EXPECT_EQ(TLiveCounted::Live, 4);
    // A duplicate key throws.
    EXPECT_THROW(owning.Add(key, nullptr), EListError);
    owning.AddOrSetValue(key, new TLiveCounted);  // the replaced value is freed
    EXPECT_EQ(TLiveCounted::Live, 4);
    // Remove frees both the key and its value, so four live objects drop to two.
    owning.Remove(key);
    EXPECT_EQ(TLiveCounted::Live, 2);
    owning.Remove(nullptr);  // absent
  }
  // The destructor freed the remaining key and value.
  EXPECT_EQ(TLiveCounted::Live, 0);

  TLiveCounted key;
  TLiveCounted value;
  {
    TLockableObjectDictionary<TLiveCounted, TLiveCounted> referencing;
    std::lock_guard guard(referencing);
    referencing.Add(&key, &value);
    TLiveCounted* found = nullptr;
    ASSERT_TRUE(referencing.TryGetValue(&key, found));
    EXPECT_EQ(found, &value);
    referencing.Remove(&key);
    referencing.Add(&key, &value);
  }
  EXPECT_EQ(TLiveCounted::Live, 2);  // neither freed; the leak checker and ASan see the rest
}

}  // namespace
}  // namespace roamlens
