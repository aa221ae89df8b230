/*
 * Runs the generic containers through literal data and checks their edge rules: order after
 * removals, duplicates, absent keys, ownership, overflow. Ownership is measured with
 * TTracked::Live, one counter shared by the tests that use it, so each sets it to 0 before
 * building a container and expects 0 again once the container is gone. The ID generator is checked
 * first on one thread for its numbering, then from several threads at once, where only the
 * resulting set of ids is predictable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "containers/Collection.h"
#include "containers/ContainerUtils.h"
#include "containers/Counter.h"
#include "containers/Dictionary.h"
#include "containers/IDGenerator.h"
#include "containers/OwnValueDic.h"
#include "platform/geometry/Point2D.h"

using namespace quorvan;

namespace {

// Counts live instances, to see what an owning container frees.
struct TTracked {
  // A plain int, so tracked objects belong in single-threaded tests only. The implicit copy
  // constructor would not raise it while the destructor still lowers it, so values are held by
  // pointer and never copied.
  static inline int Live = 0;
  int Value = 0;
  TTracked() { ++Live; }
  explicit TTracked(int v) : Value(v) { ++Live; }
  ~TTracked() { --Live; }
};

}  // namespace

TEST(Dictionary, EnumeratesInInsertionOrderThroughRemovalsAndOverwrites) {
  TDictionary<int, int> d;
  // 7 and 100 share no factor, so i * 7 % 100 hits each key 0..99 once and Add never meets a
  // duplicate. Insertion order differs from key order, which a sorted container would fail to
  // reproduce.
  for (int i = 0; i < 100; ++i) d.Add(i * 7 % 100, i);
  d.AddOrSetValue(0, -1);  // overwrite keeps the place
  for (int i = 0; i < 100; ++i)
    if (i % 3 != 0) d.Remove(i * 7 % 100);  // many holes: compaction happens on the way
  std::vector<int> expected;
  // Every third insertion survives, 34 keys in all, starting 0, 21, 42, 63, 84, 5.
  for (int i = 0; i < 100; i += 3) expected.push_back(i * 7 % 100);
  EXPECT_EQ(d.Keys(), expected);
  EXPECT_EQ(d.Count(), expected.size());
  EXPECT_EQ(d.Items(0), -1);
  EXPECT_EQ(d.First()->first, 0);
  d.Remove(0);
  // Key 21 was inserted at i = 3, the next survivor after key 0, hence also its value 3 below.
  EXPECT_EQ(d.First()->first, 21);
  d.Add(0, 5);  // a re-added key goes to the end
  EXPECT_EQ(d.Keys().back(), 0);
  int v = 0;
  EXPECT_TRUE(d.TryGetValue(21, v));
  EXPECT_EQ(v, 3);
  // Key 1 was inserted at i = 43 (301 % 100) and removed, since 43 is no multiple of 3.
  EXPECT_FALSE(d.TryGetValue(1, v));
  EXPECT_FALSE(d.Remove(1));
  // TryAdd reports a duplicate by its result, Add by raising. Neither may store the 9: Extract
  // below still hands out 3.
  EXPECT_FALSE(d.TryAdd(21, 9));
  try {
    d.Add(21, 9);
    FAIL();
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  EXPECT_THROW(d.Items(1), ENestError);
  EXPECT_EQ(d.Extract(21).value(), 3);
  EXPECT_FALSE(d.ContainsKey(21));
  d.Clear();
  EXPECT_EQ(d.Count(), 0u);
  EXPECT_EQ(d.First(), nullptr);
  EXPECT_EQ(d.begin(), d.end());

  TDictionary<TPoint2D, int> points;  // record keys use std::hash<TPoint2D>
  points.Add({1, 2}, 1);
  // -0.0 == 0.0, so both must hash alike too; a hash over the raw bits would miss this key.
  points.Add({-0.0, 0}, 2);
  EXPECT_TRUE(points.ContainsKey({0.0, 0}));
}

TEST(OwnValueDic, FreesValuesOnRemoveOverwriteClearAndDestroy) {
  TTracked::Live = 0;
  {
    TOwnValueDic<std::int64_t, TTracked> d;
    d.Add(1, std::make_unique<TTracked>(1));
    d.Add(2, std::make_unique<TTracked>(2));
    d.Add(3, std::make_unique<TTracked>(3));
    EXPECT_EQ(TTracked::Live, 3);
    // Live goes to 4 while both values exist and back to 3 when the old one is freed.
    d.AddOrSetValue(1, std::make_unique<TTracked>(10));  // the previous value is freed
    EXPECT_EQ(TTracked::Live, 3);
    EXPECT_EQ(d.GetValue(1)->Value, 10);
    d.Remove(2);
    EXPECT_EQ(TTracked::Live, 2);
    // A borrowed pointer: the dictionary keeps ownership, so it is dead after Clear.
    TTracked* out = nullptr;
    EXPECT_TRUE(d.TryGetValue(3, out));
    EXPECT_EQ(out->Value, 3);
    EXPECT_EQ(d.GetValue(2), nullptr);
    d.Clear();
    EXPECT_EQ(TTracked::Live, 0);
    // Left in place on purpose, so that the destructor has a value to free at the end of the
    // scope.
    d.Add(4, std::make_unique<TTracked>(4));
  }
  EXPECT_EQ(TTracked::Live, 0);
  {
    // Nested owning dictionaries: freeing the outer frees every inner one and every value.
    TOwnValueDic<std::int64_t, TOwnValueDic<std::int32_t, TTracked>> outer;
    // 3 inner dictionaries of 4 values make the 12 live objects expected below.
    for (int i = 0; i < 3; ++i) {
      auto inner = std::make_unique<TOwnValueDic<std::int32_t, TTracked>>();
      for (int j = 0; j < 4; ++j) inner->Add(j, std::make_unique<TTracked>(j));
      outer.Add(i, std::move(inner));
    }
    EXPECT_EQ(TTracked::Live, 12);
  }
  EXPECT_EQ(TTracked::Live, 0);
}

TEST(ObjectMap, GetOrSetMakesOneValuePerKey) {
  TTracked::Live = 0;
  {
    TObjectMap<std::int32_t, TTracked> map;
    // GetOrSet creates the value on the first request for a key; later requests return the same
    // pointer and allocate nothing.
    TTracked* a = map.GetOrSet(5);
    EXPECT_EQ(TTracked::Live, 1);
    EXPECT_EQ(map.GetOrSet(5), a);
    EXPECT_EQ(TTracked::Live, 1);
    EXPECT_NE(map.GetOrSet(6), a);
    EXPECT_EQ(map.Count(), 2u);
    TObjectMap<std::int64_t, std::vector<std::int32_t>> lists;
    lists.GetOrSet(1)->push_back(3);
    lists.GetOrSet(1)->push_back(4);
    EXPECT_EQ(lists.GetOrSet(1)->size(), 2u);
  }
  EXPECT_EQ(TTracked::Live, 0);
  TIntMap<bool> flags;
  flags.Add(std::numeric_limits<std::int64_t>::max(), true);
  EXPECT_TRUE(flags.Items(std::numeric_limits<std::int64_t>::max()));
}

TEST(ContainerUtils, FreeCopyFillIfThen) {
  TTracked::Live = 0;
  // An empty unique_ptr is accepted by both helpers and frees nothing.
  TDictUtils::FreeValues(std::unique_ptr<TDictionary<std::int64_t, TTracked*>>());
  TListUtils::FreeItems(std::unique_ptr<std::vector<TTracked*>>());
  // This dictionary holds raw pointers and does not own them; FreeValues takes the dictionary over
  // and deletes the values with it.
  auto dict = std::make_unique<TIntMap<TTracked*>>();
  dict->Add(1, new TTracked(1));
  dict->Add(2, new TTracked(2));
  TDictUtils::FreeValues(std::move(dict));
  auto list = std::make_unique<std::vector<TTracked*>>();
  list->push_back(new TTracked(3));
  TListUtils::FreeItems(std::move(list));
  EXPECT_EQ(TTracked::Live, 0);

  TCollection<std::int32_t> source{3, 1, 2};
  EXPECT_EQ(TListUtils::Copy(source), (std::vector<std::int32_t>{3, 1, 2}));
  // Elements of vector<bool> are proxies, not bool references, so Fill has to work without binding
  // a bool& to them.
  std::vector<bool> bools(4, false);
  TListUtils::Fill(bools, true);
  EXPECT_EQ(bools, std::vector<bool>(4, true));
  EXPECT_EQ(TVarUtils::IfThen(true, 1.5, 2.5), 1.5);
  EXPECT_EQ(TVarUtils::IfThen<std::int64_t>(false, 1, 2), 2);
}

TEST(Collection, SetAlgebraInBothForms) {
  using TSet = TCollection<int>;
  TSet a{1, 2, 3}, b{2, 3, 4};
  EXPECT_TRUE(a.Add(9));
  EXPECT_FALSE(a.Add(9));
  a.Remove(9);
  a.Remove(42);  // absent: nothing happens
  EXPECT_EQ(a.Count(), 3);

  // Each row pairs the in-place member with the one returning a new set, so both forms are held to
  // the same expected result.
  struct Case {
    const char* name;
    void (TSet::*inPlace)(const TSet&);
    std::unique_ptr<TSet> (TSet::*to)(const TSet&) const;
    std::set<int> expected;
  } cases[] = {
      {"union", &TSet::Union, &TSet::UnionTo, {1, 2, 3, 4}},
      {"intersection", &TSet::Intersection, &TSet::IntersectionTo, {2, 3}},
      {"difference", &TSet::Difference, &TSet::DifferenceTo, {1}},
      {"exclusive or", &TSet::ExclusiveOr, &TSet::ExclusiveOrTo, {1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TSet> made = (a.*c.to)(b);
    EXPECT_EQ(std::set<int>(made->begin(), made->end()), c.expected);
    // The temporary clone lives until the end of the full expression, long enough for Equals to
    // use the raw pointer.
    EXPECT_TRUE(a.Equals(TSet{1, 2, 3}.Clone().get()));  // operands unchanged
    EXPECT_TRUE(b.Equals(TSet{4, 3, 2}.Clone().get()));
    auto changed = a.Clone();
    ((*changed).*c.inPlace)(b);
    EXPECT_EQ(std::set<int>(changed->begin(), changed->end()), c.expected);
  }
  auto self = a.Clone();
  // The argument is the set being changed, so the operation must cope with its operand shrinking
  // under it. Anything xor itself is empty.
  self->ExclusiveOr(*self);
  EXPECT_EQ(self->Count(), 0);
  EXPECT_FALSE(a.Equals(nullptr));
  // a and b both have 3 elements, so comparing counts is not enough; the next case differs in
  // count alone.
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(TSet{1, 2}.Clone().get()));
  EXPECT_TRUE(a == TSet({3, 2, 1}));
  auto copy = b.Clone();
  // With true the old content is dropped first; otherwise the 4 of b would remain.
  copy->CopyFrom(a, true);
  EXPECT_TRUE(*copy == a);
}

TEST(Counter, ForgetsKeysAtZero) {
  TCounter<std::int64_t> counter;
  counter.Update(7, 1);
  counter.Update(7, 1);
  EXPECT_EQ(counter.GetCount(7), 2);
  // 2 - 2 reaches zero, so the key itself goes and no longer counts as an element.
  counter.Subtract(7, 2);
  EXPECT_EQ(counter.GetElementCount(), 0);
  EXPECT_EQ(counter.GetCount(7), 0);
  // An unknown key starts from zero and may go negative; -1 is not zero, so key 8 stays.
  counter.Subtract(8, 1);
  EXPECT_EQ(counter.GetCount(8), -1);
  EXPECT_EQ(counter.GetElementCount(), 1);
  // A zero update on an unknown key must not create an entry.
  counter.Update(9, 0);
  EXPECT_EQ(counter.GetElementCount(), 1);
  counter.Update(10, 3);
  EXPECT_EQ(std::vector<std::int64_t>(counter.begin(), counter.end()), (std::vector<std::int64_t>{8, 10}));
  counter.Clear();
  EXPECT_EQ(counter.GetElementCount(), 0);
}

namespace {
// Starts the generator near the end of the id range.
struct TNearlyFullGenerator : TIDGenerator<std::int64_t> {
  // The next id handed out is last + 1.
  explicit TNearlyFullGenerator(std::int64_t last) { FLastID = last; }
};
}  // namespace

TEST(IDGenerator, DenseIdsNeverReused) {
  TIDGenerator<std::int64_t> gen;
  EXPECT_EQ(gen.RegisterElement(100), 0);
  EXPECT_EQ(gen.RegisterElement(200), 1);
  EXPECT_EQ(gen.RegisterElement(300), 2);
  EXPECT_EQ(gen.RegisterElement(200), 1);
  EXPECT_EQ(gen.UnRegisterElement(200), 1);
  EXPECT_EQ(gen.UnRegisterElement(200), -1);
  // Id 1 was freed above but is not handed out again; numbering goes on at 3.
  EXPECT_EQ(gen.RegisterElement(400), 3);
  EXPECT_EQ(gen.RegisterElement(100), 0);
  EXPECT_EQ(gen.GetID(999), -1);
  // A freed id yields 0, the same answer an element of value 0 would give.
  EXPECT_EQ(gen.GetElement(1), 0);
  EXPECT_EQ(gen.GetElement(3), 400);
  EXPECT_EQ(gen.UnRegisterID(3), 400);
  EXPECT_EQ(gen.UnRegisterID(3), 0);
  EXPECT_EQ(gen.GetID(400), -1);

  // Starting at max - 1 leaves exactly one id, max; the second new element must raise instead of
  // wrapping.
  TNearlyFullGenerator full(std::numeric_limits<std::int64_t>::max() - 1);
  EXPECT_EQ(full.RegisterElement(1), std::numeric_limits<std::int64_t>::max());
  try {
    full.RegisterElement(2);
    FAIL();
  } catch (const EIntOverflow& e) {
    EXPECT_STREQ(e.what(), "[Error] TIDGenerator<T>.RegisterElement: ID数量达到上限");
  }
  EXPECT_EQ(full.GetID(2), -1);
  EXPECT_EQ(full.RegisterElement(1), std::numeric_limits<std::int64_t>::max());  // lock released
}

TEST(IDGenerator, ConcurrentRegistrationGivesDistinctDenseIds) {
  TIDGenerator<std::int64_t> gen;
  constexpr int threads = 4, perThread = 2000;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&gen, t] {
      for (int i = 0; i < perThread; ++i) {
        gen.RegisterElement(i);  // shared elements: every thread registers the same ones
        // Ranges of 2000 per thread, from 100000 to 107999 together, which overlap neither each
        // other nor the shared 0..1999.
        gen.RegisterElement(100000 + t * perThread + i);
        gen.GetID(i);
      }
    });
  for (auto& th : pool) th.join();
  std::set<std::int64_t> ids;
  for (int i = 0; i < perThread; ++i) ids.insert(gen.GetID(i));
  for (int i = 0; i < threads * perThread; ++i) ids.insert(gen.GetID(100000 + i));
  // 2000 shared plus 4 * 2000 own elements give 10000 ids. With smallest 0 and largest 9999 there
  // is no gap, and a lost element would show up as -1.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(perThread + threads * perThread));
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), perThread + threads * perThread - 1);
}
