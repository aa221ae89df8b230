// The byte bound of the NFP caches: a cache holds at most its share, lets the entries not read
// since the eviction sweep last passed go first, and an entry that went is computed again with
// the same answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/NFPCache.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/nfp/NFPCalculator.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TNFP Square(TCInt side, std::size_t points = 4) {
  TPath p{TIntPoint(0, 0), TIntPoint(side, 0), TIntPoint(side, side), TIntPoint(0, side)};
  for (std::size_t k = 4; k < points; ++k) p.push_back(TIntPoint(0, side - static_cast<TCInt>(k)));
  return TNFP(TPaths{p}, ntExact);
}

// What the cache holds, counted from outside: every stored entry at its own size plus its slot,
// and a dictionary and a slot for every subject and every pair.
std::int64_t Expected(const std::vector<std::pair<std::int64_t, TNFP>>& entries, std::int64_t subjects,
                      std::int64_t pairs) {
  std::int64_t n = (subjects + pairs) * (TNFPCache::DictionaryBytes + TNFPCache::SlotBytes);
  for (const auto& e : entries) n += TBaseNFPCache::BytesOf(e.second) + TNFPCache::SlotBytes;
  return n;
}

// One stored square of side 10 whose subject and pair hold nothing else.
std::int64_t OneSquareEntry() { return Expected({{0, Square(10)}}, 1, 1); }

}  // namespace

TEST(NFPCacheBound, BytesFollowStoresReplacementsAndRemovals) {
  TNFPCache cache(true);
  cache.SetByteLimit(0);  // no bound: only the count
  EXPECT_EQ(cache.Bytes(), 0);
  cache.SetOriginData(1, 2, 0, Square(10));
  cache.SetOriginData(1, 2, 900000, Square(10, 9));
  cache.SetOriginData(1, 3, 0, Square(10));
  cache.SetOriginData(4, 2, 450000, Square(10));
  EXPECT_EQ(cache.Bytes(), Expected({{0, Square(10)}, {0, Square(10, 9)}, {0, Square(10)}, {0, Square(10)}}, 2, 3));
  // A replacement counts the new NFP only.
  cache.SetOriginData(1, 2, 900000, Square(10));
  EXPECT_EQ(cache.Bytes(), Expected({{0, Square(10)}, {0, Square(10)}, {0, Square(10)}, {0, Square(10)}}, 2, 3));
  // The quarter turns stay, the rest goes with its size; emptied dictionaries stay.
  cache.ClearLeastCommon();
  EXPECT_EQ(cache.Bytes(), Expected({{0, Square(10)}, {0, Square(10)}, {0, Square(10)}}, 2, 3));
  cache.Remove(2);
  EXPECT_EQ(cache.Bytes(), Expected({{0, Square(10)}}, 2, 1));
  cache.Remove(1);
  cache.Remove(4);
  EXPECT_EQ(cache.SaveCount(), 0);
  cache.SetOriginData(5, 6, 0, Square(10));
  cache.Clear();
  EXPECT_EQ(cache.Bytes(), 0);
}

// Many stores over a small bound, with a few entries read again and again (the ones in use).
TEST(NFPCacheBound, ManyStoresStayWithinTheBoundAndKeepTheEntriesInUse) {
  TNFPCache cache(true);
  const std::int64_t one = OneSquareEntry();
  const std::int64_t limit = 64 * one;
  cache.SetByteLimit(limit);
  TNFP out;
  for (std::int64_t used = 0; used < 4; ++used) cache.SetOriginData(used, 7, 0, Square(10));
  for (std::int64_t k = 0; k < 2000; ++k) {
    cache.SetOriginData(100 + k, 7, 0, Square(10));
    ASSERT_LE(cache.Bytes(), limit) << k;
    for (std::int64_t used = 0; used < 4; ++used) ASSERT_TRUE(cache.TryGetData(used, 7, 0, 0, 0, out)) << k;
  }
  EXPECT_GT(cache.EvictedCount(), 1000);
  EXPECT_LE(cache.SaveCount(), 64);
  EXPECT_GE(cache.SaveCount(), 40);
  // The newest stays, the oldest unread went, the ones read on every step stayed.
  EXPECT_TRUE(cache.TryGetData(100 + 1999, 7, 0, 0, 0, out));
  EXPECT_FALSE(cache.TryGetData(100, 7, 0, 0, 0, out));
  EXPECT_FALSE(cache.TryGetData(100 + 1000, 7, 0, 0, 0, out));
  for (std::int64_t used = 0; used < 4; ++used) EXPECT_TRUE(cache.TryGetData(used, 7, 0, 0, 0, out));
  // An inverse read is a use too: the swapped pair keeps the entry.
  EXPECT_TRUE(cache.TryGetData(7, 0, 0, 0, 0, out));
}

// Through the manager: parts at many turns fill the part-to-part cache past a small share; the
// first pair's entry goes and its next read computes it again, with the same answer.
TEST(NFPCacheBound, AnEvictedPairIsComputedAgainWithTheSameAnswer) {
  TNestEngine engine(false, "v");
  TTestPart lHost(1, [] {
    TVHPolygonList list;
    list.Add(TVHPolygon(TVPolyline2D({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}})));
    return list;
  }());
  TTestPart rectHost(2, RectShape(0, 0, 12, 7));
  TBasePartPtr l = engine.GetBasePart(lHost);
  TBasePartPtr rect = engine.GetBasePart(rectHost);
  TNFPManager manager(&engine);
  manager.SetDoesAutoCalcNFP(false);
  EXPECT_EQ(manager.NFPCache().ByteLimit(), TNFPManager::PartCacheBytes);
  EXPECT_EQ(manager.PlateNFPCache().ByteLimit(), TNFPManager::PlateCacheBytes);

  const TAnglePart& r0 = *rect->GetAnglePart(0);
  const TNFP first = manager.CalcNFP(*l->GetAnglePart(300000), r0, 50000, ntExact, false);
  const std::int64_t one = manager.NFPCache().Bytes();
  ASSERT_GT(one, 0);
  manager.NFPCache().SetByteLimit(8 * one);
  TNFPType type;
  for (std::int32_t k = 1; k <= 40; ++k) {
    manager.CalcNFP(*l->GetAnglePart(300000 + 10000 * k), r0, 50000, ntExact, false);
    ASSERT_LE(manager.NFPCache().Bytes(), 8 * one + one) << k;  // the one just stored may exceed it
  }
  EXPECT_FALSE(manager.NFPCache().ContainsType(l->GetShapeId(), rect->GetShapeId(), 300000, type));
  manager.InitStatistics();
  const TNFP again = manager.CalcNFP(*l->GetAnglePart(300000), r0, 50000, ntExact, false);
  EXPECT_EQ(manager.GetStatistics().PartNFPMissCacheCount, 1);
  EXPECT_EQ(again.Paths, first.Paths);
  EXPECT_EQ(again.NFPType, first.NFPType);
  EXPECT_TRUE(manager.NFPCache().ContainsType(l->GetShapeId(), rect->GetShapeId(), 300000, type));
}

// An entry larger than the whole share: the store keeps it (it is what the caller reads next),
// everything older goes, and it is found until something newer takes its place.
TEST(NFPCacheBound, AnEntryLargerThanTheShareIsStoredAndFound) {
  TNFPCache cache(true);
  const TNFP big = Square(10, 4000);
  const TNFP bigger = Square(20, 5000);
  const std::int64_t limit = TBaseNFPCache::BytesOf(big) / 2;
  // What a read of each at angle 0 without growth answers.
  const TPaths bigRead = TBaseNFPCache(big).GetData(0, 0).Paths;
  const TPaths biggerRead = TBaseNFPCache(bigger).GetData(0, 0).Paths;
  ASSERT_FALSE(bigRead.empty());
  ASSERT_NE(bigRead, biggerRead);
  cache.SetByteLimit(limit);
  TNFP out;
  for (std::int64_t sub = 1; sub <= 3; ++sub) cache.SetOriginData(sub, 9, 0, Square(10));
  ASSERT_EQ(cache.SaveCount(), 3);

  cache.SetOriginData(5, 6, 900000, big);
  EXPECT_GT(cache.Bytes(), limit);
  EXPECT_EQ(cache.SaveCount(), 1);
  ASSERT_TRUE(cache.TryGetData(5, 6, 900000, 0, 0, out));
  EXPECT_EQ(out.Paths, bigRead);
  for (std::int64_t sub = 1; sub <= 3; ++sub) EXPECT_FALSE(cache.TryGetData(sub, 9, 0, 0, 0, out)) << sub;

  // A second one in its place: only the newer stays, found directly and by the swapped pair.
  cache.SetOriginData(7, 8, 0, bigger);
  EXPECT_EQ(cache.SaveCount(), 1);
  ASSERT_TRUE(cache.TryGetData(7, 8, 0, 0, 0, out));
  EXPECT_EQ(out.Paths, biggerRead);
  EXPECT_TRUE(cache.TryGetData(8, 7, 0, 0, 0, out));
  EXPECT_FALSE(cache.TryGetData(5, 6, 900000, 0, 0, out));

  // A small entry after it: the large one is the least recently used and goes.
  cache.SetOriginData(1, 9, 0, Square(10));
  EXPECT_LE(cache.Bytes(), limit);
  EXPECT_TRUE(cache.TryGetData(1, 9, 0, 0, 0, out));
  EXPECT_FALSE(cache.TryGetData(7, 8, 0, 0, 0, out));
  EXPECT_EQ(cache.SaveCount(), 1);

  // The same through the plate cache, which shares the bound.
  TPlateNFPCache plates;
  plates.SetByteLimit(limit);
  plates.SetOriginData(2, 3, 0, big);
  ASSERT_TRUE(plates.TryGetData(2, 3, 0, 0, 0, out));
  EXPECT_EQ(out.Paths, bigRead);
}

// The sweep spares what is read: entries read on every round outlive many evictions, an entry read
// once in a while outlives the ones never read, and the bound holds throughout.
TEST(NFPCacheBound, TheSweepKeepsTheEntriesReadAndDropsTheOnesNeverRead) {
  TNFPCache cache(false);
  const std::int64_t one = OneSquareEntry();
  const std::int64_t limit = 200 * one;
  cache.SetByteLimit(limit);
  TNFP out;
  // Subjects 0..9 are read on every round, 10..19 on every tenth; the rest only stored.
  for (std::int64_t k = 0; k < 20; ++k) cache.SetOriginData(k, 7, 0, Square(10));
  for (std::int64_t round = 0; round < 5000; ++round) {
    cache.SetOriginData(1000 + round, 7, 0, Square(10));
    ASSERT_LE(cache.Bytes(), limit) << round;
    for (std::int64_t k = 0; k < 10; ++k) ASSERT_TRUE(cache.TryGetData(k, 7, 0, 0, 0, out)) << round << " " << k;
    if (round % 10 == 0)
      for (std::int64_t k = 10; k < 20; ++k) (void)cache.TryGetData(k, 7, 0, 0, 0, out);
  }
  for (std::int64_t k = 10; k < 20; ++k) EXPECT_TRUE(cache.TryGetData(k, 7, 0, 0, 0, out)) << k;
  // Of the entries only stored, the oldest went and the newest stayed.
  EXPECT_FALSE(cache.TryGetData(1000, 7, 0, 0, 0, out));
  EXPECT_FALSE(cache.TryGetData(1000 + 4000, 7, 0, 0, 0, out));
  EXPECT_TRUE(cache.TryGetData(1000 + 4999, 7, 0, 0, 0, out));
  EXPECT_GT(cache.EvictedCount(), 4000);
  EXPECT_GE(cache.SaveCount(), 150);
}

// Entries that leave by Remove, ClearLeastCommon or Clear leave the sweep's ring too: later
// evictions find every entry they drop in the store, the count and the bytes stay exact, and
// what is left is found.
TEST(NFPCacheBound, RemovalsLeaveTheSweepConsistent) {
  struct TCase {
    const char* Name;
    std::function<void(TNFPCache&)> Removal;
  };
  const std::vector<TCase> cases = {
      {"Remove a subject", [](TNFPCache& c) { c.Remove(3); }},
      {"Remove an object", [](TNFPCache& c) { c.Remove(7); }},
      {"ClearLeastCommon", [](TNFPCache& c) { c.ClearLeastCommon(); }},
      {"Clear", [](TNFPCache& c) { c.Clear(); }},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TNFPCache cache(true);
    const std::int64_t one = OneSquareEntry();
    cache.SetByteLimit(0);
    // Subjects 0..9 against objects 7 and 8, at a quarter turn and at a third of one.
    for (std::int64_t s = 0; s < 10; ++s)
      for (std::int64_t o : {7, 8})
        for (std::int32_t a : {900000, 1200000}) cache.SetOriginData(s, o, a, Square(10));
    tc.Removal(cache);
    cache.SetByteLimit(30 * one);
    TNFP out;
    for (std::int64_t k = 0; k < 300; ++k) {
      cache.SetOriginData(100 + k, 8, 0, Square(10));
      ASSERT_LE(cache.Bytes(), 30 * one) << k;
    }
    // Counted from outside: what is found is what the count says.
    std::int64_t found = 0;
    for (std::int64_t s = 0; s < 10; ++s)
      for (std::int64_t o : {7, 8})
        for (std::int32_t a : {900000, 1200000}) {
          TNFPType type;
          found += cache.ContainsType(s, o, a, type) ? 1 : 0;
        }
    for (std::int64_t k = 0; k < 300; ++k) {
      TNFPType type;
      found += cache.ContainsType(100 + k, 8, 0, type) ? 1 : 0;
    }
    EXPECT_EQ(found, cache.SaveCount());
    EXPECT_TRUE(cache.TryGetData(100 + 299, 8, 0, 0, 0, out));
    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0);
    EXPECT_EQ(cache.SaveCount(), 0);
  }
}
