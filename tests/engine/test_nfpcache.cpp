/*
 * Exercises the NFP caches, the job queue and the worker thread that connects them. Cache tests
 * store a raw NFP under subject, object and angle, then compare what a read returns with the same
 * NFP rotated and offset by a helper here. Thread tests put jobs in a queue and let workers take
 * them, check the cache for a good enough type, and otherwise calculate, store and mark the job
 * finished. Calculators are mostly stubs, so results depend on job order and not on geometry. The
 * clock and the working-set answer are replaced for the process, so scoped guards put them back.
 * Cache and queue are handed over as raw pointers and have to outlive the workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/EngineUtils.h"
#include "engine/NFPCache.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;

namespace {

// Expected results are compared with cache reads point for point, so this has to stay in step with
// what the cache passes to the same calculation.
constexpr double kLimit = 1.5707973267948965;

// The path is left open, without repeating the first corner. With x1 < x2 and y1 < y2 the corners
// run in the direction that ClipperLib::Orientation reports as true.
TPath Rect(TCInt x1, TCInt y1, TCInt x2, TCInt y2) {
  return TPath{TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)};
}

// An NFP that changes under any rotation but the full turn.
TNFP Marker(TNFPType type = ntExact) {
  return TNFP(TPaths{TPath{TIntPoint(0, 0), TIntPoint(4000, 0), TIntPoint(4000, 1000), TIntPoint(1000, 3000)}}, type);
}

// The reference answer for a read. The angle is narrowed to 32 bits but not wrapped, so a sum
// beyond a full turn reaches the conversion as it is.
TNFP Expected(const TNFP& raw, std::int64_t angle, std::int32_t offset) {
  return TNFPCalculator::RotateAndOffsetNFP(raw, RadianLocalToStd(static_cast<std::int32_t>(angle)), offset, 3, kLimit);
}

// pts must hold at least one point, because front() is read. Repeating that point at the end
// closes the polyline, so three corners become four points.
TVHPolygonList List(std::vector<TPoint2D> pts) {
  pts.push_back(pts.front());
  TVHPolygonList l;
  l.Add(TVHPolygon(TVPolyline2D(std::move(pts))));
  return l;
}

TVHPolygonList Turned(TVHPolygonList l, std::int32_t local) {
  l.Rotate(RadianLocalToStd(local));
  return l;
}

// The absolute value is taken once, on the sum, so a path with negative area is subtracted: 100
// and -20 give 80, not 120.
double AbsArea(const TPaths& paths) {
  double a = 0;
  for (const TPath& p : paths) a += TPathUtils::Area(p);
  return std::fabs(a);
}

// Restores the working-set answer of the system at the end of a scope.
struct TWorkingSetGuard {
  // Runs on an early return from a failed ASSERT too, so no later test in the process sees the
  // replaced value.
  ~TWorkingSetGuard() { ClearWorkingSetSizeOverride(); }
};

// Waits (in 1 ms steps, at most about 20 s) until the predicate holds.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    // Sleeps in real time. The callers install a fake clock, which has no effect on this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more look after the last sleep, so a state reached during that sleep still counts.
  return done();
}

// The polygon lists stay empty, which is enough where the job is never calculated or the
// calculator is a stub that ignores its shapes.
std::unique_ptr<TNFPQueueItem> Job(std::int64_t sub, std::int64_t obj, std::int32_t angle, TNFPType type = ntExact) {
  return std::make_unique<TNFPQueueItem>(sub, obj, angle, TVHPolygonList(), TVHPolygonList(), type);
}

}  // namespace

TEST(NFPCache, DirectAndInverseReads) {
  TNFPCache cache(true);
  TPlateNFPCache plates;
  const TNFP raw = Marker();
  cache.SetOriginData(1, 2, 300000, raw);
  plates.SetOriginData(1, 2, 300000, raw);

  // Filled with a path and a type that no read here returns, so a hit that left the output
  // untouched would fail the comparison.
  TNFP out(TPaths{Rect(0, 0, 1, 1)}, ntNone);
  ASSERT_TRUE(cache.TryGetData(1, 2, 300000, 450000, 0, out));
  EXPECT_EQ(out.Paths, Expected(raw, 450000, 0).Paths);
  EXPECT_EQ(out.NFPType, ntExact);

  // The swapped pair at the negated angle, read half a turn further (unwrapped sum).
  ASSERT_TRUE(cache.TryGetData(2, 1, 3300000, 450000, 0, out));
  // The stored angle 300000 is found because 3600000 - 3300000 = 300000. The rotation is then
  // 450000 + 3300000 + 1800000 = 5550000, the same direction as 1950000 but passed on without
  // taking off the full turn.
  EXPECT_EQ(out.Paths, Expected(raw, 450000 + 3300000 + 1800000, 0).Paths);
  EXPECT_NE(out.Paths, Expected(raw, 450000, 0).Paths);

  // Not the same angle, and the plate cache has no inverse read.
  EXPECT_FALSE(cache.TryGetData(2, 1, 300000, 0, 0, out));
  // A miss empties the output, so the paths of the previous hit are not left behind.
  EXPECT_TRUE(out.Paths.empty());
  EXPECT_FALSE(plates.TryGetData(2, 1, 3300000, 0, 0, out));
  EXPECT_TRUE(plates.TryGetData(1, 2, 300000, 0, 0, out));

  // Angle 0 is its own inverse; ids beyond 32 bits stay apart.
  const std::int64_t high = (std::int64_t{1} << 32) + 1;
  // The low 32 bits of this id are 1, so a key cut to 32 bits would make the two misses below, for
  // subject or object 1, find this entry.
  cache.SetOriginData(high, 3, 0, raw);
  EXPECT_TRUE(cache.TryGetData(3, high, 0, 0, 0, out));
  EXPECT_EQ(out.Paths, Expected(raw, 1800000, 0).Paths);
  EXPECT_FALSE(cache.TryGetData(1, 3, 0, 0, 0, out));
  EXPECT_FALSE(cache.TryGetData(3, 1, 0, 0, 0, out));
}

TEST(NFPCache, InverseReadIsTheNFPOfTheSwappedPair) {
  // Subject A (an L) turned by d around object B (a triangle) is stored; the read of B turned by
  // -d around A, with A at angle t, must be that pair's own NFP turned by t.
  const TVHPolygonList a = List({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}});
  const TVHPolygonList b = List({{0, 0}, {4, 1}, {1, 3}});
  const std::int32_t d = 300000, inv = 3300000, t = 450000;
  TNFPCache cache(true);
  // Turning the whole pair back by d leaves A unturned and B at inv, since 3600000 - 300000 =
  // 3300000. Swapping which part moves mirrors the NFP through the origin, which is a half turn.
  // The inverse read has to make up for both, besides turning by t.
  cache.SetOriginData(10, 20, d, TNFPCalculator::CalcNFP(Turned(a, d), b, false, ntExact, "", ""));

  TNFP got;
  ASSERT_TRUE(cache.TryGetData(20, 10, inv, t, 0, got));
  const TNFP want = Expected(TNFPCalculator::CalcNFP(Turned(b, inv), a, false, ntExact, "", ""), t, 0);
  ASSERT_FALSE(want.Paths.empty());
  // The two results rotate and calculate in a different order and round to integer coordinates at
  // different points, so they are compared within a tolerance and not for equality.
  EXPECT_NEAR(AbsArea(got.Paths), AbsArea(want.Paths), 1e-4 * AbsArea(want.Paths));
  // Area does not change under rotation or shifting, so an NFP turned the wrong way would pass the
  // check above. The bounding box catches it.
  const TIntRect g = TPathUtils::IntBoundbox(got.Paths), w = TPathUtils::IntBoundbox(want.Paths);
  const TCInt pairs[4][2] = {{g.left, w.left}, {g.top, w.top}, {g.right, w.right}, {g.bottom, w.bottom}};
  for (const auto& p : pairs) EXPECT_NEAR(static_cast<double>(p[0]), static_cast<double>(p[1]), 5.0);
}

TEST(NFPCache, StoreReplaceRemoveAndTypes) {
  TNFPCache cache(true);
  EXPECT_TRUE(cache.SetOriginData(1, 2, 0, Marker(ntFine)));
  // Same key as the line before: the entry is replaced, so the count stays at 1 and the type
  // becomes the newer one.
  EXPECT_TRUE(cache.SetOriginData(1, 2, 0, Marker(ntExact)));
  EXPECT_EQ(cache.SaveCount(), 1);
  TNFPType type = ntNone;
  ASSERT_TRUE(cache.ContainsType(1, 2, 0, type));
  EXPECT_EQ(type, ntExact);
  EXPECT_FALSE(cache.ContainsType(2, 1, 0, type)) << "ContainsType reads the direct key only";

  // Valid angles run from 0 to 3599999. A full turn or a negative angle is rejected, not wrapped
  // to its equivalent.
  EXPECT_THROW(cache.SetOriginData(1, 2, 3600000, Marker()), ENestError);
  EXPECT_THROW(cache.SetOriginData(1, 2, -1, Marker()), ENestError);

  cache.SetOriginData(1, 3, 900000, Marker());
  cache.SetOriginData(3, 2, 900000, Marker());
  cache.SetOriginData(2, 1, 900000, Marker());
  cache.SetOriginData(4, 5, 900000, Marker());
  cache.SetOriginData(5, 4, 100, Marker());
  EXPECT_EQ(cache.SaveCount(), 6);
  cache.Remove(1);  // subject of two entries, object of one
  // Three of the six go: (1,2), (1,3) and (2,1). Left are (3,2), (4,5) and (5,4), none of which
  // involves id 1.
  EXPECT_EQ(cache.SaveCount(), 3);
  const std::int32_t gone[3][3] = {{1, 2, 0}, {1, 3, 900000}, {2, 1, 900000}};
  for (const auto& k : gone) EXPECT_FALSE(cache.ContainsType(k[0], k[1], k[2], type)) << k[0] << " " << k[1];
  EXPECT_TRUE(cache.ContainsType(3, 2, 900000, type));
  EXPECT_TRUE(cache.ContainsType(4, 5, 900000, type));
  cache.Clear();
  EXPECT_EQ(cache.SaveCount(), 0);
  EXPECT_FALSE(cache.ContainsType(4, 5, 900000, type));
}

TEST(NFPCache, PlateReadWithFourOffsets) {
  TPlateNFPCache cache;
  cache.SetOriginData(1, 9, 0, TNFP(TPaths{Rect(0, 0, 1000, 500)}, ntFine));
  TNFP out;
  // The inherited read grown by TOff = -40, then each side of the raw box moved by its own gap.
  ASSERT_TRUE(cache.TryGetData(1, 9, 0, 0, -10, -20, -30, -40, out));
  ASSERT_EQ(out.Paths.size(), 1u);
  const TIntRect box = TPathUtils::IntBoundbox(out.Paths);
  // The gaps come in the order left, right, top, bottom, and a negative one moves its side
  // inwards: 0 + 10, 0 + 30, 1000 - 20 and 500 - 40. Here top is the side with the smaller y.
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 30);
  EXPECT_EQ(box.right, 980);
  EXPECT_EQ(box.bottom, 460);
  EXPECT_EQ(out.Paths[0].size(), 4u);
  EXPECT_TRUE(ClipperLib::Orientation(out.Paths[0]));
  EXPECT_EQ(out.NFPType, ntFine);

  // Left and right gaps wider than the box: a hit with no paths.
  out.Paths = TPaths{Rect(0, 0, 1, 1)};
  // The sides would cross, left at 600 and right at 1000 - 600 = 400. The read still returns true,
  // so callers have to tell an empty hit from a miss by the return value.
  EXPECT_TRUE(cache.TryGetData(1, 9, 0, 0, -600, -600, 0, 0, out));
  EXPECT_TRUE(out.Paths.empty());
  EXPECT_FALSE(cache.TryGetData(9, 1, 0, 0, 0, 0, 0, 0, out));

  // A stored NFP without paths comes back as it is.
  cache.SetOriginData(2, 9, 0, TNFP(TPaths(), ntFine));
  EXPECT_TRUE(cache.TryGetData(2, 9, 0, 0, -1, -1, -1, -1, out));
  EXPECT_TRUE(out.Paths.empty());
}

TEST(NFPCache, ClearLeastCommonKeepsQuarterTurns) {
  TWorkingSetGuard ws;
  // A small fixed working set keeps memory below the limit, so only the angle rule decides what
  // goes in the first part.
  OverrideWorkingSetSize(std::uint64_t{1} << 20);
  TNFPCache cache(true);
  // 3599999 is one step short of the full turn. It has to go, which shows that angles are matched
  // exactly and not by nearness to a quarter turn.
  for (std::int32_t a : {0, 450000, 900000, 3599999}) cache.SetOriginData(1, 2, a, Marker());
  cache.SetOriginData(3, 4, 1, Marker());
  cache.ClearLeastCommon();
  TNFPType type;
  EXPECT_TRUE(cache.ContainsType(1, 2, 0, type));
  EXPECT_TRUE(cache.ContainsType(1, 2, 900000, type));
  EXPECT_FALSE(cache.ContainsType(1, 2, 450000, type));
  EXPECT_FALSE(cache.ContainsType(1, 2, 3599999, type));
  EXPECT_FALSE(cache.ContainsType(3, 4, 1, type));
  EXPECT_EQ(cache.SaveCount(), 2);

  // Still over the limit after that: whole subjects go while the memory stays overused.
  cache.SetOriginData(3, 4, 0, Marker());
  // This is 3 * 2^30 bytes, the lowest value that counts as overuse. The override does not fall as
  // entries are freed, so subjects keep going until the cache is empty, quarter turns included.
  OverrideWorkingSetSize(std::uint64_t{3221225472u});
  cache.ClearLeastCommon();
  EXPECT_FALSE(cache.ContainsType(1, 2, 0, type));
  EXPECT_FALSE(cache.ContainsType(3, 4, 0, type));
  EXPECT_EQ(cache.SaveCount(), 0);
}

TEST(NFPCache, ClearIfFullClearsBeforeTheInsert) {
  TWorkingSetGuard ws;
  TCmdLogCapture log;
  TNFPCache cache(true);
  TNFPType type;
  const std::string line = "0 1 TNFPCache.ClearIfFull:ClearCache";

  struct TCase {
    std::optional<std::uint64_t> workingSet;
    bool autoClear;
    bool clears;
  } cases[] = {
      {std::uint64_t{3221225471u}, true, false},
      {std::nullopt, true, false},  // a failed query is no overuse
      {std::uint64_t{3221225472u}, false, false},
      {std::uint64_t{3221225472u}, true, true},
  };
  // The first and last cases sit on either side of the limit: 3221225471 does not clear,
  // 3221225472 does.
  for (const TCase& c : cases) {
    // The override and the switch left by the previous case are reset before the setup insert, so
    // that this insert does not run under that case's conditions.
    ClearWorkingSetSizeOverride();
    cache.SetAutoClear(true);
    cache.Clear();
    cache.SetOriginData(1, 2, 0, Marker());
    // Emptied after the setup, so that any line found below comes from the insert of (5, 6).
    log.Clear();
    OverrideWorkingSetSize(c.workingSet);
    cache.SetAutoClear(c.autoClear);
    cache.SetOriginData(5, 6, 0, Marker());
    EXPECT_EQ(cache.ContainsType(1, 2, 0, type), !c.clears);
    EXPECT_TRUE(cache.ContainsType(5, 6, 0, type)) << "the insert proceeds";
    // After a clear only the new entry is left. Had the clear come after the insert, the count
    // would be 0 and the new entry lost.
    EXPECT_EQ(cache.SaveCount(), c.clears ? 1 : 2);
    EXPECT_EQ(log.Lines(), c.clears ? std::vector<std::string>{line} : std::vector<std::string>{});
  }

  ClearWorkingSetSizeOverride();
  OverrideWorkingSetSize(std::uint64_t{0});
  // The limit is reached when the size equals it, so 0 against 0 is overuse. The -1 has to be
  // treated as a signed number: as an unsigned one it would be huge and never reached.
  EXPECT_TRUE(TNFPCache::DoesMemoryOveruse(-1));
  EXPECT_TRUE(TNFPCache::DoesMemoryOveruse(0));
  EXPECT_FALSE(TNFPCache::DoesMemoryOveruse(1));
  // With no size to compare, the answer is false even for -1, which a size of 0 did reach.
  OverrideWorkingSetSize(std::nullopt);
  EXPECT_FALSE(TNFPCache::DoesMemoryOveruse(-1));
}

TEST(NFPQueue, OrderOwnershipAndFinish) {
  auto queue = std::make_unique<TNFPQueue>();
  EXPECT_EQ(queue->Dequeue(), nullptr);
  queue->AddToTail(Job(1, 0, 0));
  queue->AddToTail(Job(2, 0, 0));
  queue->AddToHead(Job(3, 0, 0));
  // The cast selects the raw pointer overload, since a bare nullptr would also convert to the
  // unique_ptr one. The refused call leaves the count at 3.
  EXPECT_THROW(queue->AddToHead(static_cast<TNFPQueueItem*>(nullptr)), ENestError);
  EXPECT_EQ(queue->QueuedCount(), 3);

  // Two added at the tail and then one at the head gives the order 3, 1, 2. A dequeued item is a
  // plain pointer that the queue goes on tracking as in progress until CalculateFinish.
  TNFPQueueItem* first = queue->Dequeue();
  TNFPQueueItem* second = queue->Dequeue();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->SubId, 3);
  EXPECT_EQ(second->SubId, 1);
  EXPECT_EQ(queue->CalculatingCount(), 2);
  // Frees the item and sets the caller's pointer to null through the reference, so it cannot be
  // used again by mistake.
  queue->CalculateFinish(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(queue->CalculatingCount(), 1);

  // An item never recorded as in progress is freed as well.
  TNFPQueueItem* loose = Job(9, 9, 9).release();
  queue->CalculateFinish(loose);
  EXPECT_EQ(loose, nullptr);

  // The queue frees the job still in progress and the one still queued.
  EXPECT_EQ(queue->QueuedCount(), 1);
  queue.reset();
}

TEST(CalcNFPThread, HitsMissesAndReplacementOfWorseTypes) {
  TFakeClock clock;
  // Locals are destroyed in reverse order, so the clock stays installed until the worker, queue
  // and cache are gone.
  TClockGuard clockGuard(&clock);
  TNFPCache cache(true);
  TNFPQueue queue;
  // Atomic because the calculator runs on the worker's thread while the test reads the count on
  // its own.
  std::atomic<int> calls{0};
  auto calc = [&calls](const TVHPolygonList&, const TVHPolygonList&, bool inner, TNFPType type, const std::string&,
                       const std::string&) {
    EXPECT_FALSE(inner);
    ++calls;
    return TNFP(TPaths{Rect(0, 0, 10, 10)}, type);
  };
  cache.SetOriginData(1, 2, 900000, Marker(ntFine));
  // The counters are static and keep growing across tests, so only the difference from here is
  // checked.
  const std::int64_t hits = TCalcNFPThread::NFPHitCacheCount.load();
  const std::int64_t misses = TCalcNFPThread::NFPMissCacheCount.load();

  queue.AddToTail(Job(1, 2, 900000, ntFine));   // satisfied by the stored type 2
  queue.AddToTail(Job(2, 1, 2700000, ntFine));  // only the inverse is stored: computed
  // The order of these jobs matters. The first is a hit, the second a miss, this one a miss that
  // replaces the stored type, and the last a hit only because of that replacement: two hits, two
  // misses, two calculations.
  queue.AddToTail(Job(1, 2, 900000, ntExact));  // stored type 2 is worse: recomputed
  queue.AddToTail(Job(1, 2, 900000, ntExact));  // now satisfied
  {
    TCalcNFPThread worker(false, &cache, &queue, calc);
    // An empty queue alone is not enough, because the last job may still be calculating after it
    // was taken.
    ASSERT_TRUE(WaitUntil([&] { return queue.QueuedCount() == 0 && queue.CalculatingCount() == 0; }));
  }
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(TCalcNFPThread::NFPHitCacheCount.load() - hits, 2);
  EXPECT_EQ(TCalcNFPThread::NFPMissCacheCount.load() - misses, 2);
  TNFPType type;
  ASSERT_TRUE(cache.ContainsType(1, 2, 900000, type));
  EXPECT_EQ(type, ntExact);
  EXPECT_TRUE(cache.ContainsType(2, 1, 2700000, type));
  // The recalculated job wrote over its own key, so only the swapped pair added an entry.
  EXPECT_EQ(cache.SaveCount(), 2);
}

TEST(CalcNFPThread, AThrowingJobIsFinishedLoggedAndTheWorkerGoesOn) {
  TFakeClock clock;
  TClockGuard clockGuard(&clock);
  TCmdLogCapture log;
  TNFPCache cache(true);
  TNFPQueue queue;
  auto calc = [](const TVHPolygonList&, const TVHPolygonList&, bool, TNFPType type, const std::string&,
                 const std::string&) -> TNFP {
    static std::atomic<int> n{0};
    if (n++ == 0) throw ENestError("calculator failed");
    return TNFP(TPaths{Rect(0, 0, 10, 10)}, type);
  };
  queue.AddToTail(Job(1, 2, 0));
  queue.AddToTail(Job(3, 4, 0));
  {
    TCalcNFPThread worker(false, &cache, &queue, calc);
    TNFPType type;
    ASSERT_TRUE(WaitUntil([&] { return cache.ContainsType(3, 4, 0, type); }));
    // The cache and the queue are updated separately, so seeing the entry does not yet mean that
    // the job was marked finished.
    ASSERT_TRUE(WaitUntil([&] { return queue.CalculatingCount() == 0; }));
    EXPECT_FALSE(worker.Finished());
    // A job queued later is still taken.
    queue.AddToHead(Job(5, 6, 0));
    ASSERT_TRUE(WaitUntil([&] { return cache.ContainsType(5, 6, 0, type); }));
  }
  TNFPType type;
  // The failed job stores nothing, so a later job for the same key would be calculated.
  EXPECT_FALSE(cache.ContainsType(1, 2, 0, type));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"0 2 TCalcNFPThread.Run:calculator failed"});
}

// A job that the NFP stop ended is no failure: no line, though the calculator wrapped the stop
// into its own failure text and the flag was already cleared when the worker saw the error. A
// real failure next to it is still logged.
TEST(CalcNFPThread, AJobTheStopEndedIsFinishedWithoutALine) {
  TFakeClock clock;
  TClockGuard clockGuard(&clock);
  TCmdLogCapture log;
  TNFPCache cache(true);
  TNFPQueue queue;
  std::atomic<int> calls{0};
  auto calc = [&calls](const TVHPolygonList&, const TVHPolygonList&, bool, TNFPType type, const std::string&,
                       const std::string&) -> TNFP {
    // With one worker the call number follows the queue: ids 1 and 3 are stopped, id 2 fails for
    // real and id 4 succeeds.
    switch (calls++) {
      case 0:
      case 2:
        // The flag is shared by the process. It is set only around the check and cleared before
        // the throw, so the next job does not start stopped.
        NfpTerminated.store(true);
        try {
          NfpCheckStop();
        } catch (const std::exception& e) {
          NfpTerminated.store(false);
          throw ENestError(std::string("NFP calculation failed (subject: \"\", object: \"\"): ") + e.what());
        }
        // Reached only if NfpCheckStop returns with the flag set. The log comparison at the end
        // would then fail on the extra line.
        throw ENestError("not stopped");
      case 1: throw ENestError("calculator failed");
      default: return TNFP(TPaths{Rect(0, 0, 10, 10)}, type);
    }
  };
  for (std::int64_t id = 1; id <= 4; ++id) queue.AddToTail(Job(id, 10, 0));
  {
    TCalcNFPThread worker(false, &cache, &queue, calc);
    ASSERT_TRUE(WaitUntil([&] { return queue.QueuedCount() == 0 && queue.CalculatingCount() == 0; }));
  }
  EXPECT_EQ(calls.load(), 4);
  TNFPType type;
  EXPECT_TRUE(cache.ContainsType(4, 10, 0, type));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"0 2 TCalcNFPThread.Run:calculator failed"});
}

TEST(CalcNFPThread, DestructionWithQueuedJobsReturnsAfterTheCurrentJob) {
  TFakeClock clock;
  TClockGuard clockGuard(&clock);
  TNFPCache cache(true);
  auto queue = std::make_unique<TNFPQueue>();
  std::mutex m;
  std::condition_variable cv;
  bool started = false, release = false;
  std::atomic<int> calls{0};
  auto calc = [&](const TVHPolygonList&, const TVHPolygonList&, bool, TNFPType type, const std::string&,
                  const std::string&) {
    ++calls;
    std::unique_lock<std::mutex> lock(m);
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return TNFP(TPaths(), type);
  };
  for (int i = 0; i < 100; ++i) queue->AddToTail(Job(i, 1000, 0));
  auto worker = std::make_unique<TCalcNFPThread>(false, &cache, queue.get(), calc);
  {
    // Waits until the worker is inside the first job. Terminating earlier could end it before it
    // took any job, and the call count would be 0.
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return started; });
  }
  // Has to come before the release. Otherwise the worker could finish the first job and take a
  // second one, and 99 would no longer be left.
  worker->Terminate();
  {
    // The lock is held only for the change. The calculator needs the same mutex to wake up, so
    // holding it during reset would block both threads.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // Comes back once the job in hand is finished, so nothing is left in progress. The queue is
  // freed only after this, as the worker uses it through a raw pointer.
  worker.reset();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(queue->QueuedCount(), 99);
  EXPECT_EQ(queue->CalculatingCount(), 0);
  queue.reset();  // frees the 99 waiting jobs

  // An idle worker ends as soon as it is asked to.
  TNFPQueue empty;
  auto idle = std::make_unique<TCalcNFPThread>(false, &cache, &empty, calc);
  // The test never advances the fake clock itself, so reaching 300 shows that the idle worker
  // waits through it.
  ASSERT_TRUE(WaitUntil([&] { return clock.NowMs() >= 300; })) << "the idle worker polls on the process clock";
  idle.reset();
  EXPECT_EQ(calls.load(), 1);
}

TEST(CalcNFPThread, WorkersAndReadersShareTheCache) {
  TFakeClock clock;
  TClockGuard clockGuard(&clock);
  TNFPCache cache(true);
  TNFPQueue queue;
  const TVHPolygonList square = List({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  constexpr int kJobs = 120;
  for (int i = 0; i < kJobs; ++i)
    queue.AddToTail(std::make_unique<TNFPQueueItem>(i % 10, 100 + i % 3, (i % 4) * 900000, square, square, ntExact));
  std::atomic<bool> stop{false};
  std::atomic<long> hits{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      TNFP out;
      while (!stop.load()) {
        // Reads the swapped pair, so a hit comes from the inverse of (s, 100, 900000). Jobs with
        // that angle have an odd i, so only odd subjects are ever found and the even ones exercise
        // the miss.
        for (int s = 0; s < 10; ++s)
          if (cache.TryGetData(100, s, 2700000, 900000, 100, out)) ++hits;
      }
    });
  }
  {
    std::vector<std::unique_ptr<TCalcNFPThread>> workers;
    // No calculator is passed, so these workers run the default one on the real squares, unlike
    // the other thread tests.
    for (int w = 0; w < 3; ++w) workers.push_back(std::make_unique<TCalcNFPThread>(false, &cache, &queue));
    ASSERT_TRUE(WaitUntil([&] { return queue.QueuedCount() == 0 && queue.CalculatingCount() == 0; }));
  }
  stop = true;
  // The readers use locals of this test by reference, and a std::thread destroyed without a join
  // ends the program.
  for (auto& t : readers) t.join();
  // The remainders by 10, 3 and 4 repeat together after 60, so jobs 0 and 60 share a key. Each key
  // is queued twice, and the second store or hit adds no entry.
  EXPECT_EQ(cache.SaveCount(), 60);  // i mod 60 tells the keys apart
  TNFP out;
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(cache.TryGetData(i % 10, 100 + i % 3, (i % 4) * 900000, 0, 0, out)) << i;
    EXPECT_FALSE(out.Paths.empty());
  }
}
