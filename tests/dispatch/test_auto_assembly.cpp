// The automatic assembly of a pass: the caller's share, the spread over the group workers, the
// array-best budget, the self-pair requests, the stop and the join on every way out.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "dispatch/ShapeTestUtil.h"
#include "grouping/GroupsCalcThread.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {
namespace {

using TDispatcher = TAutoNestDispatcher;

// What the doubles saw: where each shape was computed and on which worker it was queued.
struct TWorkLog {
  std::mutex M;
  std::map<TNestPartShape*, std::thread::id> ComputedOn;
  std::map<TNestPartShape*, TNestPartShapes*> PartnersOf;
  std::map<TNestPartShape*, int> QueuedOn;
  std::vector<std::pair<TNestPartShape*, double>> SelfRequests;  // shape, turn of the copy
  int Created = 0;
  int Joined = 0;
  void Computed(TNestPartShape* s, TNestPartShapes* partners) {
    std::lock_guard<std::mutex> g(M);
    ComputedOn[s] = std::this_thread::get_id();
    PartnersOf[s] = partners;
  }
};

std::unique_ptr<TGroupCluster> FakeCalc(TWorkLog& log, TNestPartShape* s, TNestPartShapes* partners) {
  log.Computed(s, partners);
  return std::make_unique<TGroupCluster>();
}

// A worker that holds its queue until it is stopped, then computes it in order.
class TFakeWorker final : public TDispatcher::TAssemblyWorker {
 public:
  // The number is taken under the log's lock before the thread starts, so workers are numbered
  // from 0 in the order of their creation and a test can name one with QueuedOn(0).
  TFakeWorker(TGroupClusterDict& dict, TWorkLog& log, bool fail) : FDict(dict), FLog(log), FFail(fail) {
    {
      std::lock_guard<std::mutex> g(FLog.M);
      FId = FLog.Created++;
    }
    FThread = std::thread([this] { Run(); });
  }
  // Covers a worker dropped without Join. The stop has to come first, because Run sleeps until
  // FStop is set and the join would wait forever; after Join the thread is no longer joinable and
  // is skipped.
  ~TFakeWorker() override {
    StopQueue();
    if (FThread.joinable()) FThread.join();
  }
  // Locks the worker's mutex first and the log's second. Run takes them in the same order, as it
  // holds FMutex while FakeCalc logs, so the two cannot deadlock.
  void QueueCalc(TNestPartShape* s, TNestPartShapes* partners) override {
    std::lock_guard<std::mutex> g(FMutex);
    FQueue.emplace_back(s, partners);
    ++FQueued;
    std::lock_guard<std::mutex> lg(FLog.M);
    FLog.QueuedOn[s] = FId;
  }
  // Until the stop nothing leaves the queue, so the dispatcher sees the number of shapes handed
  // over. After it, Run holds the mutex through its whole loop and a call here blocks until that
  // ends.
  std::int32_t QueuedCount() const override {
    std::lock_guard<std::mutex> g(FMutex);
    return FQueued;
  }
  void StopQueue() override {
    std::lock_guard<std::mutex> g(FMutex);
    FStop = true;
    FWake.notify_all();
  }
  // Needs StopQueue before it, or the thread sleeps on and this call does not return. It may be
  // called once only, since joining a std::thread that is no longer joinable throws. The answer is
  // the exception caught in Run, or null when the worker ended normally.
  std::exception_ptr Join() override {
    FThread.join();
    std::lock_guard<std::mutex> g(FLog.M);
    ++FLog.Joined;
    return FError;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    // The predicate also covers a stop given before this thread gets here: FStop is already true
    // and the wait returns at once.
    FWake.wait(lock, [this] { return FStop; });
    try {
      if (FFail) throw ENestError("worker failed");
      for (auto& [s, partners] : FQueue) {
        FDict.AddCluster(s, FakeCalc(FLog, s, partners));
        --FQueued;
      }
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is kept here and
      // handed over by Join.
      FError = std::current_exception();
    }
  }

  TGroupClusterDict& FDict;
  TWorkLog& FLog;
  bool FFail;
  int FId = 0;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::int32_t FQueued = 0;
  std::vector<std::pair<TNestPartShape*, TNestPartShapes*>> FQueue;
  std::exception_ptr FError;
  std::thread FThread;
};

struct TAssemblyFixture {
  TAssemblyFixture() {
    Param = JobParam();
    Param.AutoGroup = true;
    Param.AngleStep = 45;
    Param.OptimizeCount = 5;
    Job.Shapes = &Shapes;
    Job.Plates = &Plates;
    Job.Param = &Param;
    Job.Doc = &Fix.Doc;
    Job.BiggestPlateArea = 1e9;
    Job.Cores = 8;
  }
  // n shapes of the weight: 0.08 (no turn, fill 0.9) or 0.3 (two turns).
  void AddShapes(int n, bool heavy = false, std::int32_t total = 2) {
    for (int i = 0; i < n; ++i) {
      Store.push_back(std::make_unique<TFieldShape>(&Fix.Doc, 30, heavy ? 2 : 0, total));
      Store.back()->SetFill(0.9);
      Shapes.Add(Store.back().get());
    }
  }
  TDispatcher::TAssemblyHooks Hooks() {
    TDispatcher::TAssemblyHooks h;
    h.CalcGroups = [this](TNestPartShape* s, TNestPartShapes* partners) {
      // Checked only in the caller's hook: the fake worker calls FakeCalc directly, so the chosen
      // shape has to lie in the caller's share for the error to occur.
      if (s == FailOnCaller) throw ENestError("caller failed");
      return FakeCalc(Log, s, partners);
    };
    h.NewWorker = [this](TGroupClusterDict& dict) -> std::unique_ptr<TDispatcher::TAssemblyWorker> {
      // Raises the stop in the middle of queueing, while a worker is being made. FStop is static
      // and outlives the fixture, so the test has to lower it again.
      if (StopOnNewWorker) TDispatcher::FStop.store(true);
      return std::make_unique<TFakeWorker>(dict, Log, FailWorker);
    };
    h.SelfRequest = [this](TNestPartShape& sub, double a, TNestPartShape& obj, double b) {
      EXPECT_EQ(&sub, &obj);
      EXPECT_EQ(a, 0.0);
      std::lock_guard<std::mutex> g(Log.M);
      Log.SelfRequests.emplace_back(&sub, b);
    };
    return h;
  }
  std::unique_ptr<TGroupClusterDict> Run() { return TDispatcher::AutoAssemble(Job, Hooks()); }
  // Compares with the current thread's id, so it must be called on the thread that called Run.
  std::set<int> ComputedOnCaller() {
    std::set<int> on;
    for (int i = 0; i < Shapes.Count(); ++i) {
      auto it = Log.ComputedOn.find(Shapes[i]);
      if (it != Log.ComputedOn.end() && it->second == std::this_thread::get_id()) on.insert(i);
    }
    return on;
  }
  std::set<int> QueuedOn(int worker) {
    std::set<int> on;
    for (int i = 0; i < Shapes.Count(); ++i) {
      auto it = Log.QueuedOn.find(Shapes[i]);
      if (it != Log.QueuedOn.end() && it->second == worker) on.insert(i);
    }
    return on;
  }
  static std::set<int> Range(int from, int to) {
    std::set<int> r;
    for (int i = from; i < to; ++i) r.insert(i);
    return r;
  }

  // Declared before Store so that it is destroyed after it: the shapes are built on this document.
  TJobFixture Fix;
  TNsParam Param;
  TNestPlates Plates;
  std::vector<std::unique_ptr<TFieldShape>> Store;
  TNestPartShapes Shapes;
  TDispatcher::TAssemblyJob Job;
  TWorkLog Log;
  TNestPartShape* FailOnCaller = nullptr;
  bool FailWorker = false;
  bool StopOnNewWorker = false;
};

TEST(AutoAssembly, OffOrWholeTurnStepsGiveAnEmptyDictionary) {
  struct TCase {
    bool AutoGroup;
    std::int32_t AngleStep;
  };
  for (const TCase c : {TCase{false, 45}, TCase{true, 0}, TCase{true, 360}}) {
    TAssemblyFixture f;
    f.AddShapes(20);
    f.Param.AutoGroup = c.AutoGroup;
    f.Param.AngleStep = c.AngleStep;
    auto dict = f.Run();
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->Count(), 0);
    EXPECT_EQ(f.Log.Created, 0);
    EXPECT_TRUE(f.Log.ComputedOn.empty());
  }
}

TEST(AutoAssembly, OneShapeIsComputedOnTheCallerEvenWhenItFailsTheFilters) {
  TAssemblyFixture f;
  // A total of 1 keeps a shape out of the workers' queues, as the filter test shows with shape 16.
  // A single shape skips that check and is computed with a null partner list.
  f.AddShapes(1, false, 1);
  auto dict = f.Run();
  EXPECT_EQ(dict->Count(), 1);
  EXPECT_NE(dict->FindCluster(f.Shapes[0]), nullptr);
  EXPECT_EQ(f.ComputedOnCaller(), std::set<int>{0});
  EXPECT_EQ(f.Log.PartnersOf[f.Shapes[0]], nullptr);
  EXPECT_EQ(f.Log.Created, 0);
}

TEST(AutoAssembly, CallerShareGrowsToAWeightOfOneAndTheRestGoesToWorkers) {
  TAssemblyFixture f;
  f.AddShapes(20);  // weight 0.08 each: head 3 grows to 13
  auto dict = f.Run();
  // The head starts at 20 div 8 + 1 = 3 shapes, which weigh 0.24. It grows until the weight
  // reaches one: 12 shapes give 0.96, 13 give 1.04.
  EXPECT_EQ(f.ComputedOnCaller(), TAssemblyFixture::Range(0, 13));
  // The seven left weigh 0.56 together, less than one, so the first worker takes them all.
  EXPECT_EQ(f.QueuedOn(0), TAssemblyFixture::Range(13, 20));
  EXPECT_EQ(dict->Count(), 20);
  EXPECT_LE(f.Log.Created, 7);
  EXPECT_EQ(f.Log.Joined, f.Log.Created);
  // Every calculation got the shape's own partner list.
  for (TNestPartShape* s : f.Shapes) EXPECT_NE(f.Log.PartnersOf[s], nullptr);
  // One processor: everything on the caller.
  TAssemblyFixture one;
  one.AddShapes(20);
  one.Job.Cores = 1;
  one.Run();
  EXPECT_EQ(one.ComputedOnCaller(), TAssemblyFixture::Range(0, 20));
  EXPECT_EQ(one.Log.Created, 0);
}

TEST(AutoAssembly, QueueingFiltersPassOverShapesAndGoOn) {
  TAssemblyFixture f;
  f.AddShapes(20);
  // The changed shapes lie behind the caller's 13, so it is the queueing that meets them. Each
  // breaks one condition: priority -2, a total of 1, a fill of 0.97, a hull as large as the
  // biggest plate. Shape 19 after them shows that the walk goes on.
  f.Store[15]->SetPriority(-2);
  f.Store[16]->FTestAmount = 1;
  f.Store[17]->SetFill(0.97);
  f.Store[18]->SetHull(f.Job.BiggestPlateArea);
  auto dict = f.Run();
  EXPECT_EQ(f.QueuedOn(0), (std::set<int>{13, 14, 19}));
  EXPECT_EQ(dict->FindCluster(f.Shapes[15]), nullptr);
  EXPECT_NE(dict->FindCluster(f.Shapes[19]), nullptr);
  // Quarter-turn steps queue only shapes that may turn.
  TAssemblyFixture q;
  q.AddShapes(20);
  q.Param.AngleStep = 90;
  // Only the limit is raised; the turn count stays 0 as AddShapes set it. At a step of 90 the
  // limit alone decides, and the other shapes, with a limit of 0, stay out of the queue.
  q.Store[14]->SetRotLimitForTest(1);
  q.Run();
  EXPECT_EQ(q.QueuedOn(0), std::set<int>{14});
}

TEST(AutoAssembly, WorkersTakeShapesUpToAWeightOfOneAndGetSelfPairRequests) {
  TAssemblyFixture f;
  f.AddShapes(16, true);  // weight 0.3: head 16 div 3 + 1 = 6 already weighs 1.8
  f.Job.Cores = 3;
  f.Run();
  EXPECT_EQ(f.ComputedOnCaller(), TAssemblyFixture::Range(0, 6));
  // Shapes 6 to 9 weigh 1.2, the first sum to reach one (three give 0.9), so the next four go to
  // the second worker. Three processors allow two workers beside the caller, so 14 and 15 return
  // to the first.
  EXPECT_EQ(f.QueuedOn(0), (std::set<int>{6, 7, 8, 9, 14, 15}));
  EXPECT_EQ(f.QueuedOn(1), (std::set<int>{10, 11, 12, 13}));
  EXPECT_EQ(f.Log.Created, 2);
  // A worker's second and later shapes get the self pairs at 0 and π.
  std::map<TNestPartShape*, std::vector<double>> turns;
  for (auto& [s, b] : f.Log.SelfRequests) turns[s].push_back(b);
  std::set<int> requested;
  for (int i = 0; i < f.Shapes.Count(); ++i)
    if (turns.count(f.Shapes[i]) != 0) {
      requested.insert(i);
      EXPECT_EQ(turns[f.Shapes[i]], (std::vector<double>{0.0, std::numbers::pi}));
    }
  // Shapes 6 and 10 are missing because each is the first on its worker. Shapes 14 and 15 join a
  // worker that already has some, so they get requests.
  EXPECT_EQ(requested, (std::set<int>{7, 8, 9, 11, 12, 13, 14, 15}));
}

TEST(AutoAssembly, ArrayBestBudgetFollowsTheOptimisation) {
  struct TCase {
    std::int32_t Optimize, Level, Budget;
  };
  // The budget does not grow steadily: at level 1 it goes from 8 at count 7 down to 1 at count 8,
  // then up to 24 at count 9.
  const TCase cases[] = {{1, 1, 0},  {2, 1, 2}, {5, 1, 5},  {6, 0, 6},  {7, 1, 8},
                         {8, 0, 12}, {8, 1, 1}, {9, 0, 12}, {9, 1, 24}, {20, 2, 24}};
  for (const TCase& c : cases)
    EXPECT_EQ(TDispatcher::BestArrayBudget(c.Optimize, c.Level), c.Budget) << c.Optimize << "/" << c.Level;
  TAssemblyFixture f;
  f.AddShapes(4);
  f.Param.OptimizeCount = 9;
  f.Param.StrategyLevel = 1;
  // A non-zero start value, so that the check for 0 below proves the run resets the counter.
  TGroupsCalcThread::BestArrayCalced.store(5);
  f.Run();
  EXPECT_EQ(TGroupsCalcThread::MaxBestArrayCt.load(), 24);
  EXPECT_EQ(TGroupsCalcThread::BestArrayCalced.load(), 0);
}

TEST(AutoAssembly, EveryWayOutJoinsTheWorkers) {
  {  // A stop while queueing: the caller's share is still done.
    TAssemblyFixture f;
    f.AddShapes(40);
    f.StopOnNewWorker = true;
    auto dict = f.Run();
    TDispatcher::FStop.store(false);
    EXPECT_EQ(f.ComputedOnCaller(), TAssemblyFixture::Range(0, 13));
    // The stop comes up while the first worker is made, yet that worker still gets shape 13; the
    // flag ends the queueing before shape 14.
    EXPECT_EQ(f.QueuedOn(0), std::set<int>{13});
    EXPECT_EQ(f.Log.Created, 1);
    EXPECT_EQ(f.Log.Joined, 1);
  }
  {  // The caller's share raises: joined, the same error.
    TAssemblyFixture f;
    f.AddShapes(40);
    // Shape 4 lies in the caller's share of 0 to 12, and by then workers exist, so the error must
    // not skip their join.
    f.FailOnCaller = f.Shapes[4];
    EXPECT_THROW(
        {
          try {
            f.Run();
          } catch (const ENestError& e) {
            EXPECT_STREQ(e.what(), "caller failed");
            throw;
          }
        },
        ENestError);
    EXPECT_GT(f.Log.Created, 0);
    EXPECT_EQ(f.Log.Joined, f.Log.Created);
  }
  {  // A worker raises: the caller's share is done, all joined, the error rethrown.
    TAssemblyFixture f;
    f.AddShapes(40);
    f.FailWorker = true;
    EXPECT_THROW(f.Run(), ENestError);
    EXPECT_EQ(f.ComputedOnCaller(), TAssemblyFixture::Range(0, 13));
    // The 27 shapes behind the caller's 13 weigh 2.16, too much for one worker, so several fail
    // and each has to be joined.
    EXPECT_GT(f.Log.Created, 1);
    EXPECT_EQ(f.Log.Joined, f.Log.Created);
  }
}

TEST(AutoAssembly, ThePassPublishesItsClusters) {
  // Three part kinds with AutoGroup, one of them a right triangle: every shape has its cluster
  // when the job starts, and the triangle pairs with its half-turned copy.
  TDispatchJob job;
  job.Part(60, 30, 6);
  job.Part(40, 25, 6);
  TVHPolygonList triangle;
  triangle.Add(TVHPolygon(TVPolyline2D({TPoint2D(0, 0), TPoint2D(80, 0), TPoint2D(0, 50), TPoint2D(0, 0)})));
  job.Parts.push_back(std::make_shared<THostPart>(job.Engine, triangle, 6));
  job.Space(400, 300);
  TNsParam p = JobParam();
  p.AutoGroup = true;
  TAutoNestDispatcher d;
  std::int32_t clusters = -1;
  std::int32_t trianglePairs = -1;
  d.FOnJobDone = [&](TAutoNester&) {
    TGroupClusterDict* dict = TGroupClusterDict::GlobalDict.load();
    // ASSERT_NE leaves only this lambda, not the test. The counters then stay at -1 and the checks
    // after the run fail.
    ASSERT_NE(dict, nullptr);
    clusters = 0;
    for (TNestPartShape* s : d.PartShapes()) {
      TGroupCluster* c = dict->FindCluster(s);
      if (c == nullptr) continue;
      ++clusters;
      if (s->GetFillRatio() < 0.6) trianglePairs = c->RegularGroups().Count();
    }
  };
  auto result = job.Run(d, p);
  ASSERT_NE(result, nullptr);
  EXPECT_GT(result->Count(), 0);
  EXPECT_EQ(clusters, 3);
  EXPECT_GT(trianglePairs, 0);
  EXPECT_EQ(TGroupClusterDict::GlobalDict.load(), nullptr);
}

TEST(AutoAssembly, GroupWorkersOfThePassComputeBesideTheCaller) {
  // Twelve triangle kinds (weight 0.3) on four processors: the caller computes four, two group
  // workers take four each and fill the dictionary beside it, queueing the self pairs.
  TAssemblyFixture f;
  std::vector<std::unique_ptr<TNestPart>> parts;
  for (int i = 0; i < 12; ++i) {
    const double w = 80.0 - 4.0 * i, h = 50.0 - 2.0 * i;
    const TVHPolygon tri(TVPolyline2D({TPoint2D(0, 0), TPoint2D(w, 0), TPoint2D(0, h), TPoint2D(0, 0)}));
    parts.push_back(TNestPart::CreateTemp(&f.Fix.Doc, tri, 4, 0.0));
    parts.back()->SetRotCount(3);
    f.Shapes.Add(parts.back().get());
  }
  TNestPlate plate(&f.Fix.Doc, TRect2D(0, 0, 1000, 600), 0.0);
  f.Plates.Add(&plate);
  // 12 div 4 + 1 = 4 shapes weigh 1.2, so the caller's share does not grow. The eight left fill
  // two workers with four each, and a third is not needed.
  f.Job.Cores = 4;
  std::atomic<int> requests{0};
  RectNestTerminated.store(false);  // as a pass starts (an earlier job may leave it set)
  auto dict = TDispatcher::AutoAssemble(
      f.Job,
      TDispatcher::GroupWorkerHooks(f.Job, [&](TNestPartShape&, double, TNestPartShape&, double) { ++requests; }));
  EXPECT_EQ(dict->Count(), 12);
  EXPECT_EQ(TGroupsCalcThread::ThreadsCount.load(), 2);
  EXPECT_GT(requests.load(), 0);
  std::int32_t grouped = 0;
  for (TNestPartShape* s : f.Shapes)
    if (!dict->Groups(s)->RegularGroups().Empty()) ++grouped;
  EXPECT_GT(grouped, 0);
}

// A group of a set score and box (width × length).
template <class G>
class TScored final : public G {
 public:
  TScored(TNestDocument* doc, double score, double w = 10.0, double l = 20.0) : G(doc, 0.0), FW(w), FL(l) {
    this->FScore = score;
  }
  TRect2D BoundBox() override { return TRect2D(0.0, 0.0, FL, FW); }
  double GetWidth() override { return FW; }

 private:
  double FW, FL;
};

TEST(AutoAssembly, OtherGroupsPruneTheSecondPairBeforeAStrongArray) {
  struct TCase {
    const char* Name;
    std::int32_t AngleStep, Regular;
    double ArrayScore;  // 0: no best-array group
    std::int32_t Left;
  };
  // The first row is the one that prunes; each other row changes one condition: an array score at
  // 66 rather than above it, no array group, three pairs, or a step of 90.
  const TCase cases[] = {
      {"array above 66", 45, 2, 70.0, 1}, {"array at 66", 45, 2, 66.0, 2},        {"no array", 45, 2, 0.0, 2},
      {"three pairs", 45, 3, 70.0, 3},    {"quarter-turn steps", 90, 2, 70.0, 2},
  };
  for (const TCase& c : cases) {
    TJobFixture fix;
    TFieldShape shape(&fix.Doc, 30, 1, 4);
    shape.SetFeature(1);
    TNestPartShapes shapes;
    shapes.Add(&shape);
    TNestPlates plates;
    TGroupClusterDict dict;
    TGroupCluster* cluster = dict.Groups(&shape);
    for (std::int32_t k = 0; k < c.Regular; ++k)
      cluster->RegularGroups().Add(std::make_unique<TScored<TNestPartGroup>>(&fix.Doc, 50.0 + k));
    if (c.ArrayScore > 0) cluster->SetBestArrayGroup(std::make_unique<TScored<TFreeRotGroup>>(&fix.Doc, c.ArrayScore));
    TNsParam p = JobParam();
    p.AngleStep = c.AngleStep;
    p.OptimizeCount = 5;
    TAutoNestDispatcher::TryAutoOtherGroup(shapes, plates, dict, p);
    ASSERT_EQ(cluster->RegularGroups().Count(), c.Left) << c.Name;
    // The pairs score 50, 51 and so on in the order they were added. The one kept is the first,
    // although the dropped one scores 51: the place decides, not the score.
    EXPECT_DOUBLE_EQ(cluster->RegularGroups()[0]->GetScore(), 50.0) << c.Name;
  }
}

TEST(AutoAssembly, SlenderShapesKeepCompactOrStrongPairs) {
  // Shape feature 4, 100 × 50 on a 1000 × 600 plate: a pair within 1.2 × the width and 1.8 × the
  // length stays, and so does one scoring 56.5 or more; the walk runs over all of them.
  TJobFixture fix;
  TFieldShape shape(&fix.Doc, 30, 1, 4);
  shape.SetFeature(4);
  TNestPartShapes shapes;
  shapes.Add(&shape);
  TNestPlate plate(&fix.Doc, TRect2D(0, 0, 1000, 600), 0.0);
  TNestPlates plates;
  plates.Add(&plate);
  TGroupClusterDict dict;
  TGroupCluster* cluster = dict.Groups(&shape);
  // Exactly at both size limits, 1.2 × 50 = 60 and 1.8 × 100 = 180, with a score below 56.5, so it
  // stays for its size alone.
  cluster->RegularGroups().Add(std::make_unique<TScored<TNestPartGroup>>(&fix.Doc, 40.0, 60.0, 180.0));
  // Beyond both size limits but exactly at the score limit, so it stays for its score alone.
  cluster->RegularGroups().Add(std::make_unique<TScored<TNestPartGroup>>(&fix.Doc, 56.5, 100.0, 300.0));
  TNsParam p = JobParam();
  p.AngleStep = 45;
  p.OptimizeCount = 9;
  p.StrategyLevel = 0;  // no strip specials
  TAutoNestDispatcher::TryAutoOtherGroup(shapes, plates, dict, p);
  EXPECT_EQ(cluster->RegularGroups().Count(), 2);
}

}  // namespace
}  // namespace quorvan::test
