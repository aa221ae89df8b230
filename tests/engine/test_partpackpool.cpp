// The part-pack pool: regions of one pack at many radians on the pool's workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/GeometricPack.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/appsys/AppSys.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

const std::string SlowWarning = "0 2 TNFPManager.CalcPartPackAllNFPGroup:长时间未计算出结果";

// Fixes the processor count for one scope; the override ends with the guard, so later tests are
// not affected.
class TProcessorsGuard {
 public:
  explicit TProcessorsGuard(int n) { OverrideProcessorCount(n); }
  ~TProcessorsGuard() { ClearProcessorCountOverride(); }
};

// The radians of the jobs: a 10 × 20 rectangle at radian 0.1 × i is 10 cos + 20 sin wide, so the
// width of the outline the calculator is handed tells the job.
std::vector<double> Radians(int n) {
  std::vector<double> r;
  for (int i = 0; i < n; ++i) r.push_back(0.1 * i);
  return r;
}

// Finds the job whose expected width matches: a width of 11.947 is 10 cos 0.1 + 20 sin 0.1, so job
// 1. The width grows until about radian 1.107, so jobs 0 to 9 have distinct widths. An outline
// that matches none gives -1.
int JobOfSubject(const TVHPolygonList& subject) {
  const double w = subject.BoundBox().Width();
  for (int i = 0; i < 10; ++i)
    if (std::fabs(w - (10 * std::cos(0.1 * i) + 20 * std::sin(0.1 * i))) < 1e-3) return i;
  return -1;
}

// An empty plate and a one-part pack, with a manager of two part-pack workers whose calculator
// runs Hook on every part-in-plate computation (with the job's index) before computing.
struct TPool {
  explicit TPool(std::function<void(int)> Hook)
      : Processors(4),
        Manager(&Engine,
                [this](const TVHPolygonList& a, const TVHPolygonList& b, bool inner, TNFPType t,
                       const std::string& at, const std::string& bt) {
                  // Written with this-> because a plain Hook would name the constructor's
                  // parameter here. The member is read when the calculator runs, long after
                  // construction, so it may be declared after Manager.
                  if (inner && this->Hook) this->Hook(JobOfSubject(a));
                  return TNFPCalculator::CalcNFP(a, b, inner, t, at, bt);
                }),
        Pack(Engine),
        Hook(std::move(Hook)) {
    Plate = Engine.GetBasePlate(PlateHost);
    Pack.Add(NoRefShared<IENestPart>(&PartHost), TPoint2D(), 0.0);
  }
  // Ends the workers before any member is destroyed. Hook is declared last and so goes first, and
  // a worker still running could call it.
  ~TPool() { Manager.StopThreads(); }
  std::vector<TNFP> Group(const std::vector<double>& radians) {
    return Manager.CalcPartPackAllNFPGroup(Pack, *Plate, radians, 0, true, ntExact, false);
  }

  // Members are built in this order: the processor count must be in force before Manager is made,
  // and Engine must exist before Manager and Pack, which take it.
  TProcessorsGuard Processors;
  TNestEngine Engine{false, "v"};
  TTestPlate PlateHost{1, TVHPolygon(RectRing(0, 0, 400, 300)), 5.0};
  TTestPart PartHost{1, RectShape(0, 0, 10, 20)};
  TBasePlatePtr Plate;
  TNFPManager Manager;
  TNestGeometricPack Pack;
  std::function<void(int)> Hook;
};

}  // namespace

TEST(PartPackPool, JobsGoToTheWorkersInTurnAndResultsComeInRadianOrder) {
  std::mutex m;
  std::map<int, std::thread::id> byJob;
  TPool pool([&](int job) {
    // Later jobs finish first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (5 - job)));
    std::lock_guard<std::mutex> lock(m);
    byJob[job] = std::this_thread::get_id();
  });
  ASSERT_EQ(pool.Manager.PartPackAllNFPResultCount(), 2);
  const std::vector<TNFP> regions = pool.Group(Radians(5));
  ASSERT_EQ(regions.size(), 5u);
  ASSERT_EQ(byJob.size(), 5u);
  // Jobs are dealt in turn, 0, 2 and 4 to one worker and 1 and 3 to the other, no matter which
  // worker is free sooner.
  EXPECT_EQ(byJob[0], byJob[2]);
  EXPECT_EQ(byJob[0], byJob[4]);
  EXPECT_EQ(byJob[1], byJob[3]);
  EXPECT_NE(byJob[0], byJob[1]);
  EXPECT_NE(byJob[0], std::this_thread::get_id());
  for (int i = 0; i < 5; ++i) {
    // Runs on the test's own thread through the same calculator, whose hook writes to byJob, so
    // the thread checks have to come before this loop.
    const TNFP direct = pool.Manager.CalcPartPackAllNFP(pool.Pack, *pool.Plate, 0.1 * i, 0, true, ntExact, false);
    EXPECT_FALSE(regions[static_cast<std::size_t>(i)].Paths.empty());
    EXPECT_EQ(regions[static_cast<std::size_t>(i)].Paths, direct.Paths) << i;
  }
}

TEST(PartPackPool, NoRadiansMakeThePoolAndStopThreadsEndsItUntilTheNextCall) {
  TPool pool(nullptr);
  EXPECT_EQ(pool.Manager.PartPackAllNFPThreadsCreated(), 0);
  // An empty group returns no regions but still starts the two workers.
  EXPECT_TRUE(pool.Group({}).empty());
  EXPECT_EQ(pool.Manager.PartPackAllNFPThreadsCreated(), 2);
  pool.Manager.StopThreads();
  EXPECT_EQ(pool.Manager.PartPackAllNFPThreadsCreated(), 0);
  const std::vector<TNFP> regions = pool.Group(Radians(3));
  EXPECT_EQ(pool.Manager.PartPackAllNFPThreadsCreated(), 2);
  ASSERT_EQ(regions.size(), 3u);
  for (const TNFP& r : regions) EXPECT_FALSE(r.Paths.empty());
  pool.Manager.StopThreads();
  pool.Manager.StopThreads();  // nothing left to end
  EXPECT_EQ(pool.Manager.PartPackAllNFPThreadsCreated(), 0);
}

TEST(PartPackPool, ASecondCallOnAnotherThreadWaitsForTheFirst) {
  std::mutex m;
  std::condition_variable cv;
  bool blocked = false, release = false;
  std::atomic<int> secondJobs{0};
  TPool pool([&](int job) {
    // The job number comes from the radian, not from the position in the group: 0.4 is job 4 and
    // 0.1 is job 1, though each is alone in its group.
    if (job == 4) {  // the second call's job
      ++secondJobs;
      return;
    }
    std::unique_lock<std::mutex> lock(m);  // the first call's job waits to be released
    blocked = true;
    cv.notify_all();
    // Waiting gives the mutex back, so the test thread can see blocked and later set release.
    cv.wait(lock, [&] { return release; });
  });
  std::thread first([&] { EXPECT_EQ(pool.Group({0.1}).size(), 1u); });
  {
    std::unique_lock<std::mutex> lock(m);
    // The second call may start only once the first one's job is surely running; otherwise it
    // could get in first.
    cv.wait(lock, [&] { return blocked; });
  }
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    EXPECT_EQ(pool.Group({0.4}).size(), 1u);
    secondDone = true;
  });
  // Gives the second call time to overtake. A slow machine can hide an overtaking but cannot fail
  // a pool that waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(secondDone.load());
  // One of the two workers is idle at this point, so the second call is held back as a whole and
  // not for want of a worker.
  EXPECT_EQ(secondJobs.load(), 0);  // not even dealt yet
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  }
  first.join();
  second.join();
  EXPECT_TRUE(secondDone.load());
  EXPECT_EQ(secondJobs.load(), 1);
}

TEST(PartPackPool, ASlowGroupWarnsOnceAndStillReturnsEveryRegion) {
  TFakeClock clock;
  TClockGuard clockGuard(&clock);
  TCmdLogCapture log;
  // Each job takes 70000 ms of the fake clock: two jobs pass their limit of 60000 ms.
  TPool pool([&](int) { clock.Advance(70000); });
  const std::vector<TNFP> regions = pool.Group(Radians(2));
  // With the workers ended, the number of lines in the log is final.
  pool.Manager.StopThreads();
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_FALSE(regions[0].Paths.empty());
  EXPECT_FALSE(regions[1].Paths.empty());
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), SlowWarning), 1);
}

TEST(PartPackPool, AFailedJobRaisesInTheCallerAfterEveryJobEndedAndThePoolGoesOn) {
  std::atomic<bool> failing{true};
  std::atomic<int> ended{0};
  TPool pool([&](int job) {
    // Counted before the throw, so the failing jobs are included in the five.
    ++ended;
    // Jobs 1 and 3 go to the same worker, which therefore has to survive the first exception to
    // reach the second.
    if (failing && (job == 1 || job == 3)) throw ENestError("bad job " + std::to_string(job));
  });
  std::string raised;
  try {
    pool.Group(Radians(5));
  } catch (const ENestError& e) {
    raised = e.what();
  }
  EXPECT_EQ(raised, "bad job 1");  // the lowest index
  EXPECT_EQ(ended.load(), 5);       // raised only after every job had reported
  failing = false;
  // Radians 0.1 and 0.3 are asked again, so this also shows that a failed job leaves no failed or
  // empty region behind for the next call.
  const std::vector<TNFP> regions = pool.Group(Radians(4));
  ASSERT_EQ(regions.size(), 4u);
  for (const TNFP& r : regions) EXPECT_FALSE(r.Paths.empty());
  // Still two: the failure did not cost a worker.
  EXPECT_EQ(pool.Manager.PartPackAllNFPThreadsCreated(), 2);
}
