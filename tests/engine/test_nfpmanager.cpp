/*
 * Drives TNFPManager from several sides: its cached part-to-part and part-to-plate answers, its
 * background queue and workers, and the calls that control its caches. Several tests pass in a
 * calculator callback that counts, relabels, delays or fails the computation, and then read the
 * manager's caches, queue and statistics to see which path a request took. Geometry in the answers
 * is in integer units, 100000 to one model unit, and angles are in steps of 1/10000 degree, so a
 * full turn is 3600000. Callbacks may run on worker threads, so what they capture is atomic or
 * locked and is declared before the manager, which makes it outlive the workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/EngineUtils.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Waits (in 1 ms steps, at most about 20 s) until the predicate holds.
bool WaitUntil(const std::function<bool()>& done) {
  // A sleep may last longer than asked, so the limit is a number of tries and not a measured time.
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, so that a condition met during the final sleep still counts.
  return done();
}

// Sets the processor count for one scope. The destructor also runs when an ASSERT leaves the test
// early, so later tests don't inherit the number. It clears the override and does not restore an
// earlier one, so an inner guard would also end the effect of an outer one.
class TProcessorsGuard {
 public:
  explicit TProcessorsGuard(int n) { OverrideProcessorCount(n); }
  ~TProcessorsGuard() { ClearProcessorCountOverride(); }
};

// An L, 30 wide and 20 high with arms 10 thick, whose ring is closed by repeating the first point.
// No turn short of a full one maps it onto itself, so a mixed-up angle changes the result.
TVHPolygonList LShape() {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}})));
  return list;
}

// The real calculator, with the answered type replaced where the test says so.
TNFP RealNFP(const TVHPolygonList& sub, const TVHPolygonList& obj, bool inner, TNFPType type) {
  // The type is passed on as asked; a test that wants another answer wraps the returned Paths in a
  // new TNFP with its own type.
  return TNFPCalculator::CalcNFP(sub, obj, inner, type, std::string(), std::string());
}

// Bounding box in integer units. The defaulted comparison lets EXPECT_EQ take whole boxes, and the
// stream operator below makes a failure readable.
struct TBox {
  std::int64_t left, top, right, bottom;  // min X, min Y, max X, max Y
  bool operator==(const TBox&) const = default;
};

TBox Box(const TNFP& nfp) {
  const TIntRect r = TPathUtils::IntBoundbox(nfp.Paths);
  return TBox{r.left, r.top, r.right, r.bottom};
}

// Has to be in the same namespace as TBox, because GoogleTest finds it by argument-dependent
// lookup.
std::ostream& operator<<(std::ostream& os, const TBox& b) {
  return os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

// Adds up the paths one by one; a region without paths gives 0.
double Area(const TNFP& nfp) {
  double a = 0.0;
  for (const TPath& p : nfp.Paths) a += TPathUtils::Area(p);
  return a;
}

// Parts and plates registered with an engine whose own manager the tests leave alone.
struct TFixture {
  // The order of the members matters: they are initialised from top to bottom, and the base parts
  // at the end need both the engine and the hosts.
  TNestEngine Engine{false, "v"};
  TTestPart LHost{1, LShape()};
  TTestPart LTwin{2, LShape()};  // congruent: the same shape id
  // A shape different from the L, so pairs of the two have distinct ids and swapping them gives a
  // different cache key.
  TTestPart RectHost{3, RectShape(0, 0, 12, 7)};
  TBasePartPtr L = Engine.GetBasePart(LHost);
  TBasePartPtr Twin = Engine.GetBasePart(LTwin);
  TBasePartPtr Rect = Engine.GetBasePart(RectHost);
};

}  // namespace

// The rows require at least one worker even on a single processor, and the same 6 and 4 workers
// for 8 and for 16 processors.
TEST(NFPManager, PoolSizesFollowTheProcessorCount) {
  struct TCase {
    int processors, workers, packWorkers;
  } cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 2, 1}, {8, 6, 4}, {16, 6, 4}};
  for (const TCase& c : cases) {
    // The guard comes before the manager, so the count is already overridden when the manager is
    // built.
    TProcessorsGuard guard(c.processors);
    // No NFP is requested here, so this test gets by without an engine.
    TNFPManager manager(nullptr);
    EXPECT_EQ(manager.CalcNFPThreadCount(), c.workers) << c.processors;
    EXPECT_EQ(manager.PartPackAllNFPResultCount(), c.packWorkers) << c.processors;
    EXPECT_EQ(manager.CalcNFPThreadsCreated(), 0);  // no worker before the first job
    EXPECT_TRUE(manager.DoesAutoCalcNFP());
  }
}

TEST(NFPManager, PartToPartMissHitInverseAndSharedShapes) {
  TFixture f;
  TNFPManager manager(&f.Engine);
  ASSERT_EQ(f.L->GetShapeId(), f.Twin->GetShapeId());
  // The parts stand at 30 and 120 degrees. The cache knows only their difference, first minus
  // second: 300000 - 1200000 = -900000, which wraps to 2700000, the key looked up below.
  const TAnglePart& l = *f.L->GetAnglePart(300000);
  const TAnglePart& r = *f.Rect->GetAnglePart(1200000);
  // Zeroes the counters, so the totals further down cover just the calls from here on.
  manager.InitStatistics();

  const TNFP first = manager.CalcNFP(l, r, 50000, ntExact, false);
  const TNFP again = manager.CalcNFP(l, r, 50000, ntExact, false);
  EXPECT_EQ(again.Paths, first.Paths);
  EXPECT_EQ(first.NFPType, ntExact);
  // Stored once, raw, under the relative angle.
  TNFPType type;
  EXPECT_TRUE(manager.NFPCache().ContainsType(f.L->GetShapeId(), f.Rect->GetShapeId(), 2700000, type));
  // Two calls, one entry: the second was answered from the cache.
  EXPECT_EQ(manager.NFPCache().SaveCount(), 1);

  // The twin shares the entry; the swapped pair is answered by the inverse look-up and equals a
  // fresh computation of that pair.
  const TNFP twin = manager.CalcNFP(*f.Twin->GetAnglePart(300000), r, 50000, ntExact, false);
  EXPECT_EQ(twin.Paths, first.Paths);
  const TNFP inverse = manager.CalcNFP(r, l, 50000, ntExact, false);
  // A second manager starts with empty caches, so it has to compute the swapped pair and cannot
  // fall back on the inverse look-up.
  TNFPManager fresh(&f.Engine);
  const TNFP direct = fresh.CalcNFP(r, l, 50000, ntExact, false);
  // Area and box are compared, not the paths, so neither another starting vertex nor a rounding
  // difference matters. The box tolerance of 2 is 0.00002 model units.
  EXPECT_NEAR(Area(inverse), Area(direct), 1e-6 * Area(direct));
  EXPECT_NEAR(Box(inverse).left, Box(direct).left, 2);
  EXPECT_NEAR(Box(inverse).top, Box(direct).top, 2);
  EXPECT_NEAR(Box(inverse).right, Box(direct).right, 2);
  EXPECT_NEAR(Box(inverse).bottom, Box(direct).bottom, 2);
  // Without this, two empty regions would pass the comparisons above.
  EXPECT_GT(Area(direct), 0.0);

  TNFPStatistics s = manager.GetStatistics();
  // The first call is the miss; the repeated call, the twin and the swapped pair are the three
  // hits. The work of the fresh manager is not counted here.
  EXPECT_EQ(s.PartNFPMissCacheCount, 1);
  EXPECT_EQ(s.PartNFPHitCacheCount, 3);
  EXPECT_EQ(manager.NFPCache().SaveCount(), 1);
  // The fit-gap variant has a cache of its own.
  manager.CalcNFP(l, r, 0, ntExact, true);
  EXPECT_EQ(manager.NFPCacheWithFitGap().SaveCount(), 1);
  // The fit-gap call has just moved the counters again, so the zero sum below shows a real reset.
  manager.InitStatistics();
  s = manager.GetStatistics();
  EXPECT_EQ(s.PartNFPMissCacheCount + s.PartNFPHitCacheCount + s.PreCalcNFPHitCacheCount + s.PreCalcNFPMissCacheCount,
            0);
}

TEST(NFPManager, AStoredTypeTwoHitsForTwoAndIsRecomputedForThree) {
  TFixture f;
  std::atomic<int> calls{0};
  // The type the callback reports, whatever it was asked for. It lets the test decide the quality
  // of each stored answer.
  std::atomic<TNFPType> answered{ntFine};
  TNFPManager manager(&f.Engine, [&](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType t,
                                     const std::string& st, const std::string& ot) {
    EXPECT_FALSE(st.empty());  // part-to-part computations name both shapes
    EXPECT_FALSE(ot.empty());
    ++calls;
    return TNFP(RealNFP(s, o, inner, t).Paths, answered.load());
  });
  // With automatic calculation on, an answer worse than ntExact would queue a background job,
  // which would run the same callback and spoil the count of calls.
  manager.SetDoesAutoCalcNFP(false);
  const TAnglePart& l = *f.L->GetAnglePart(0);
  const TAnglePart& r = *f.Rect->GetAnglePart(0);
  EXPECT_EQ(manager.CalcNFP(l, r, 0, ntFine, false).NFPType, ntFine);
  // The stored ntFine answer is good enough for a second ntFine request, so the calculator is not
  // called again.
  EXPECT_EQ(manager.CalcNFP(l, r, 0, ntFine, false).NFPType, ntFine);
  EXPECT_EQ(calls.load(), 1);
  answered = ntExact;
  // The stored ntFine entry does not satisfy a request for ntExact, so this call computes again.
  EXPECT_EQ(manager.CalcNFP(l, r, 0, ntExact, false).NFPType, ntExact);
  EXPECT_EQ(calls.load(), 2);
  TNFPType type;
  // ASSERT and not EXPECT, because type holds nothing useful unless the entry is found.
  ASSERT_TRUE(manager.NFPCache().ContainsType(f.L->GetShapeId(), f.Rect->GetShapeId(), 0, type));
  EXPECT_EQ(type, ntExact);
  // The better answer took the place of the old one under the same key and did not add a second
  // entry.
  EXPECT_EQ(manager.NFPCache().SaveCount(), 1);
  manager.CalcNFP(l, r, 0, ntExact, false);
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(manager.NFPQueue().QueuedCount(), 0);
  EXPECT_EQ(manager.CalcNFPThreadsCreated(), 0);
}

TEST(NFPManager, AWorseResultQueuesOneTypeThreeJobAtTheHeadForThePlainCache) {
  TProcessorsGuard processors(1);  // one background worker
  TFixture f;
  // The mutex guards both flags: blocked tells the test that the worker is inside the calculator,
  // release lets the worker go on.
  std::mutex m;
  std::condition_variable cv;
  bool blocked = false, release = false;
  TNFPManager manager(&f.Engine, [&](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType t,
                                     const std::string& st, const std::string&) {
    TNFP nfp = RealNFP(s, o, inner, t);
    // Only computations made on the caller's thread name their shapes, so a non-empty name tells
    // them from background jobs. They must not wait here, or the test would block itself.
    if (!st.empty()) return TNFP(nfp.Paths, ntFine);  // the callers' computations: worse than 3
    std::unique_lock<std::mutex> lock(m);             // a background job: waits to be released
    blocked = true;
    cv.notify_all();
    // release stays true once set, so later jobs pass straight through this wait.
    cv.wait(lock, [&] { return release; });
    return nfp;
  });
  auto releaseWorker = [&] {
    // The flag is set under the mutex, so the worker cannot miss the signal between testing the
    // flag and falling asleep.
    std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  };
  // A first job occupies the worker, a second waits.
  manager.PreCalcNFP(*f.Rect, *f.L, 0.25, ntExact, false);
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits until the first job has left the queue; before that, the count of queued jobs below
    // could still include it.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return blocked; }));
  }
  // Another angle than the first job, so this is a job of its own.
  manager.PreCalcNFP(*f.Rect, *f.L, 0.5, ntExact, false);
  ASSERT_EQ(manager.NFPQueue().QueuedCount(), 1);

  // The fit-gap variant answers type 2: one job for the plain outlines goes in front.
  const TAnglePart& l = *f.L->GetAnglePart(0);
  const TAnglePart& r = *f.Rect->GetAnglePart(900000);
  // The caller gets the ntFine answer at once; the ntExact computation is left to the worker.
  EXPECT_EQ(manager.CalcNFP(l, r, 0, ntFine, true).NFPType, ntFine);
  EXPECT_EQ(manager.NFPQueue().QueuedCount(), 2);
  // The worker is held inside the calculator, so nobody takes the head off the queue while it is
  // being read.
  const TNFPQueueItem* head = manager.NFPQueue().Head()->FData;
  EXPECT_EQ(head->SubId, f.L->GetShapeId());
  EXPECT_EQ(head->ObjId, f.Rect->GetShapeId());
  // 0 - 900000 wraps to 2700000.
  EXPECT_EQ(head->AngleDist, 2700000);
  EXPECT_EQ(head->NFPType, ntExact);
  // The job is stated by the relative angle: the first part turned by 2700000, the second at 0.
  // Both outlines are the plain ones although the request was for the fit-gap variant.
  EXPECT_EQ(head->SubHPolygons, *f.L->GetAnglePart(2700000)->OriHPolygons());
  EXPECT_EQ(head->ObjHPolygons, *f.Rect->GetAnglePart(0)->OriHPolygons());

  // Switched off, nothing is queued.
  manager.SetDoesAutoCalcNFP(false);
  // Both parts stand at 900000, so the relative angle is 0. That is a new key and a miss, with
  // another ntFine answer that would otherwise queue a job.
  EXPECT_EQ(manager.CalcNFP(*f.L->GetAnglePart(900000), r, 0, ntFine, false).NFPType, ntFine);
  EXPECT_EQ(manager.NFPQueue().QueuedCount(), 2);
  EXPECT_EQ(manager.CalcNFPThreadsCreated(), 1);

  releaseWorker();
  // Both counts are needed, because a job taken off the queue is still being calculated for a
  // while.
  ASSERT_TRUE(WaitUntil([&] {
    return manager.NFPQueue().QueuedCount() == 0 && manager.NFPQueue().CalculatingCount() == 0;
  }));
  TNFPType type;
  ASSERT_TRUE(manager.NFPCache().ContainsType(f.L->GetShapeId(), f.Rect->GetShapeId(), 2700000, type));
  EXPECT_EQ(type, ntExact);
  // Still just the caller's own answer: the background result went to the plain cache.
  EXPECT_EQ(manager.NFPCacheWithFitGap().SaveCount(), 1);
}

TEST(NFPManager, BackgroundJobsFailOneByOneAndOutliveStopThreads) {
  TProcessorsGuard processors(2);
  TFixture f;
  TCmdLogCapture log;
  // Numbers the jobs. Two processors give one worker, so the jobs run one after another and the
  // first one queued is the one that throws.
  std::atomic<int> jobs{0};
  TNFPManager manager(&f.Engine, [&](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType t,
                                     const std::string&, const std::string&) {
    if (jobs++ == 0) throw ENestError("calculator failed");
    return RealNFP(s, o, inner, t);
  });
  manager.StopThreads();  // ends the part-pack pool only
  const std::int64_t rect = f.Rect->GetShapeId(), l = f.L->GetShapeId();
  manager.PreCalcNFP(*f.Rect, *f.L, 0.0, ntExact, false);  // throws
  // The two radians are reduced to their difference: 1800000 - 900000 = 900000, the angle waited
  // for below.
  manager.PreCalcPartsNFP(f.RectHost, f.LHost, std::numbers::pi, std::numbers::pi / 2, ntExact, false);
  TNFPType type;
  ASSERT_TRUE(WaitUntil([&] { return manager.NFPCache().ContainsType(rect, l, 900000, type); }));
  // The single worker took the failing job first, so by now it has run, and it left no entry at
  // angle 0.
  EXPECT_FALSE(manager.NFPCache().ContainsType(rect, l, 0, type));
  // The entry can be visible while its job still counts as calculating, so the end of the work is
  // awaited separately.
  ASSERT_TRUE(WaitUntil([&] { return manager.NFPQueue().CalculatingCount() == 0; }));
  // Exactly one line: the worker caught and logged the error, and the second job ran without one.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"0 2 TCalcNFPThread.Run:calculator failed"});
  // The same worker carried on after the failure; no replacement was started.
  EXPECT_EQ(manager.CalcNFPThreadsCreated(), 1);
  // The workers still take jobs after another StopThreads.
  manager.StopThreads();
  manager.PreCalcNFP(*f.Rect, *f.L, std::numbers::pi, ntExact, true);
  ASSERT_TRUE(WaitUntil([&] { return manager.NFPCache().ContainsType(rect, l, 1800000, type); }));
}

TEST(NFPManager, DestructionWithQueuedJobsReturnsPromptly) {
  // With one worker, 300 jobs of at least 2 ms each need 600 ms or more, far longer than queueing
  // them takes.
  TProcessorsGuard processors(1);
  TFixture f;
  std::atomic<int> computed{0};
  // Held by pointer so the test can destroy the manager while jobs are waiting and still read the
  // counter afterwards.
  auto manager = std::make_unique<TNFPManager>(&f.Engine, [&](const TVHPolygonList&, const TVHPolygonList&, bool,
                                                              TNFPType t, const std::string&, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++computed;
    return TNFP(TPaths(), t);
  });
  constexpr int Jobs = 300;
  // Steps of 0.001 radian are about 573 angle units, so all the jobs have different keys.
  for (int i = 0; i < Jobs; ++i) manager->PreCalcNFP(*f.Rect, *f.L, i * 0.001, ntExact, false);
  EXPECT_GT(manager->NFPQueue().QueuedCount(), 0);
  manager.reset();  // the worker finishes its current job only; the queued ones are dropped
  EXPECT_LT(computed.load(), Jobs);
}

TEST(NFPManager, PlateNFPKeepsTheRawRegionAndTheExactFitKeepsARegion) {
  TFixture f;
  // Bounding box of each plate outline handed to the calculator. Its size doubles as the number of
  // computations, so an unchanged size means a cache hit.
  std::vector<TRect2D> objects;
  std::mutex m;
  TNFPManager manager(&f.Engine, [&](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType t,
                                     const std::string& st, const std::string& ot) {
    EXPECT_TRUE(inner);
    EXPECT_EQ(t, ntFine);
    EXPECT_TRUE(st.empty() && ot.empty());
    std::lock_guard<std::mutex> lock(m);
    objects.push_back(o.BoundBox());
    return RealNFP(s, o, inner, t);
  });
  TTestPart wide(10, RectShape(0, 0, 90, 20)), narrower(11, RectShape(0, 0, 80, 20));
  // With a gap of 5 on each side 90 of the 100 units are usable, so the wide part fits exactly and
  // the narrower one leaves 10.
  TTestPlate plateHost(20, TVHPolygon(RectRing(0, 0, 100, 50)), 5.0);
  const TBasePlatePtr plate = f.Engine.GetBasePlate(plateHost);
  const TAnglePart& fits = *f.Engine.GetBasePart(wide)->GetAnglePart(0);

  const std::int64_t partId = fits.BasePart()->GetShapeId(), plateId = plate->GetShapeId();

  // 90 wide in 100 less 2 × 5: computed against the box inflated by 0.0001 and shrunk by the gap
  // on reading, a region 0.0002 wide.
  const TNFP nfp = manager.CalcNFP(fits, *plate, true, false);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_TRUE(objects[0].IsEqualRel(TRect2D(-0.0001, -0.0001, 100.0001, 50.0001), 1e-9));
  // X runs from -10 + 500000 to 1000010 - 500000, Y from -10 + 500000 to 3000010 - 500000. Without
  // the inflation the X range would shrink to a single value.
  EXPECT_EQ(Box(nfp), (TBox{499990, 499990, 500010, 2500010}));
  // The calculator is asked for ntFine, yet a plate answer is reported as ntExact.
  EXPECT_EQ(nfp.NFPType, ntExact);
  // Stored without any gap (apart from the exact region); a second call is a hit.
  TNFP raw;
  // The inflated outline has a key of its own, so its region is not mistaken for the one computed
  // against the plate itself.
  ASSERT_TRUE(manager.PlateNFPCache().TryGetData(partId, TNFPManager::InflatedPlateKey(plateId), 0, 0, 0, raw));
  EXPECT_EQ(Box(raw), (TBox{-10, -10, 1000010, 3000010}));
  EXPECT_EQ(manager.CalcNFP(fits, *plate, true, false).Paths, nfp.Paths);
  EXPECT_EQ(objects.size(), 1u);
  // Without plate offset the part leaves room: the exact region against the plate itself.
  EXPECT_EQ(Box(manager.CalcNFP(fits, *plate, false, false)), (TBox{0, 0, 1000000, 3000000}));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[1], TRect2D(0, 0, 100, 50));
  // In the other order the answers are the same.
  TNFPManager other(&f.Engine);
  EXPECT_EQ(Box(other.CalcNFP(fits, *plate, false, false)), (TBox{0, 0, 1000000, 3000000}));
  EXPECT_EQ(other.CalcNFP(fits, *plate, true, false).Paths, nfp.Paths);

  // A part that leaves room is computed against the plate itself; the fit-gap variant against the
  // plate's fit-gap outline.
  const TAnglePart& room = *f.Engine.GetBasePart(narrower)->GetAnglePart(0);
  // Another shape id, so this is a miss and a third computation.
  manager.CalcNFP(room, *plate, true, false);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[2], TRect2D(0, 0, 100, 50));
  manager.CalcNFP(fits, *plate, true, true);
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_TRUE(objects[3].IsEqualRel(TRect2D(-0.0015, -0.0015, 100.0015, 50.0015), 1e-9));
  EXPECT_EQ(manager.PlateNFPCacheWithFitGap().SaveCount(), 1);
}

TEST(NFPManager, PerSideGapsGiveTheMovedBoxOfTheRawRegionOnMissAndHit) {
  TFixture f;
  // Margins l, r, b and t for left, right, bottom and top, then the part size and the expected
  // box. In the first case a 10 by 10 part in 100 by 50 has the raw region 9000000 by 4000000. The
  // margins 1, 2, 3 and 4 move its sides to 100000, 8800000, 300000 and 3600000.
  struct TCase {
    double l, r, b, t;
    double partW, partH;
    bool empty;
    TBox box;
  } cases[] = {
      {1, 2, 3, 4, 10, 10, false, {100000, 300000, 8800000, 3600000}},
      {50, 45, 0, 0, 10, 10, true, {}},                               // left + right wider than the region
      {0, 0, 0, 20, 10, 28, false, {0, 0, 9000000, 200000}},          // a top gap beyond half the height
  };
  int id = 100;
  for (const TCase& c : cases) {
    // A fresh manager for each case, so the first request is a miss and the count of one entry
    // holds.
    TNFPManager manager(&f.Engine);
    TTestPlate plateHost(id++, TVHPolygon(RectRing(0, 0, 100, 50)));
    plateHost.SetMargins(c.l, c.r, c.b, c.t);
    TTestPart partHost(id++, RectShape(0, 0, c.partW, c.partH));
    const TBasePlatePtr plate = f.Engine.GetBasePlate(plateHost);
    const TAnglePart& part = *f.Engine.GetBasePart(partHost)->GetAnglePart(0);
    const TNFP miss = manager.CalcNFP(part, *plate, true, false);
    const TNFP hit = manager.CalcNFP(part, *plate, true, false);
    // One stored raw region serves both calls; the margins are applied each time it is answered.
    EXPECT_EQ(manager.PlateNFPCache().SaveCount(), 1);
    EXPECT_EQ(hit.Paths, miss.Paths) << c.t;
    if (c.t == 20) {
      // The cache's own four-offset read shrinks by the top gap first and loses this region.
      TNFP shrunk;
      // The part is 28 high in 50, so the raw region is 22 high. A top gap of 20 should leave 2,
      // the 200000 in the table, which is why the manager's answer must differ from this read.
      ASSERT_TRUE(manager.PlateNFPCache().TryGetData(part.BasePart()->GetShapeId(), plate->GetShapeId(), 0, 0,
                                                     0, 0, 0, -2000000, shrunk));
      EXPECT_TRUE(shrunk.Paths.empty());
    }
    // Holds for the empty region too: a part that does not fit is still an exact answer.
    EXPECT_EQ(miss.NFPType, ntExact);
    if (c.empty) {
      EXPECT_TRUE(miss.Paths.empty());
      continue;
    }
    ASSERT_EQ(miss.Paths.size(), 1u);
    EXPECT_EQ(miss.Paths[0].size(), 4u);
    EXPECT_EQ(Box(miss), c.box);
  }
}

TEST(NFPManager, AddOffAndShouldAngleCache) {
  const TPaths tri{{{0, 0}, {100, 0}, {50, 80}}};
  EXPECT_TRUE(TNFPManager::AddOff(TPaths(), 0, 0, 0, 0).empty());
  EXPECT_TRUE(TNFPManager::AddOff(TPaths{TPath()}, 0, 0, 0, 0).empty());
  // The offsets are left, right, bottom and top, and they act on the bounding box, not on the
  // triangle: X 0 to 100 becomes 10 to 80, Y 0 to 80 becomes 5 to 65.
  EXPECT_EQ(TNFPManager::AddOff(tri, 10, 20, 5, 15), (TPaths{{{10, 5}, {80, 5}, {80, 65}, {10, 65}}}));
  // Offsets that use up the whole width leave a region of zero width, which still counts as a
  // place. One unit more, as in the next check, makes the result empty.
  EXPECT_EQ(TNFPManager::AddOff(tri, 50, 50, 0, 0), (TPaths{{{50, 0}, {50, 0}, {50, 80}, {50, 80}}}));
  EXPECT_TRUE(TNFPManager::AddOff(tri, 51, 50, 0, 0).empty());
  EXPECT_TRUE(TNFPManager::ShouldAngleCache(0.0));
  // Half turns qualify with a small tolerance: 5e-7 off is accepted, 2e-6 is not, and neither is a
  // quarter turn.
  EXPECT_TRUE(TNFPManager::ShouldAngleCache(std::numbers::pi + 5e-7));
  EXPECT_FALSE(TNFPManager::ShouldAngleCache(2e-6));
  EXPECT_FALSE(TNFPManager::ShouldAngleCache(std::numbers::pi / 2));
}

TEST(NFPManager, ControlReachesAllFourCaches) {
  TFixture f;
  TNFPManager manager(&f.Engine);
  TNFPCache* caches[] = {&manager.NFPCache(), &manager.NFPCacheWithFitGap(), &manager.PlateNFPCache(),
                         &manager.PlateNFPCacheWithFitGap()};
  const std::int64_t l = f.L->GetShapeId(), rect = f.Rect->GetShapeId();
  const TNFP nfp(TPaths{{{0, 0}, {10, 0}, {10, 10}}}, ntExact);
  for (TNFPCache* c : caches) {
    // The partner id 999 belongs to no part of the fixture. The three angles are there for
    // ClearLeastCommon, which treats them differently.
    for (std::int32_t a : {0, 450000, 900000}) c->SetOriginData(rect, 999, a, nfp);
    c->SetOriginData(l, 999, 0, nfp);
  }
  manager.SetAutoClear(false);
  for (TNFPCache* c : caches) EXPECT_FALSE(c->AutoClear());
  // Entries belong to a shape, not to a part: removing the twin drops those of L as well, while
  // those of the rectangle stay.
  manager.RemovePart(*f.Twin);  // the shape of L
  TNFPType type;
  for (TNFPCache* c : caches) {
    EXPECT_FALSE(c->ContainsType(l, 999, 0, type));
    EXPECT_TRUE(c->ContainsType(rect, 999, 450000, type));
  }
  // Drops the entry at 45 degrees and keeps the one at 90.
  manager.ClearLeastCommon();
  for (TNFPCache* c : caches) {
    EXPECT_FALSE(c->ContainsType(rect, 999, 450000, type));
    EXPECT_TRUE(c->ContainsType(rect, 999, 900000, type));
  }
  manager.Clear();
  manager.SetAutoClear(true);
  for (TNFPCache* c : caches) {
    EXPECT_EQ(c->SaveCount(), 0);
    EXPECT_TRUE(c->AutoClear());
  }
}
