// The group step: the class budgets, which groups one shape's cluster receives, the pairing of
// shapes and the workers that compute clusters beside the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grouping/GroupsCalcThread.h"
#include "grouping/PairTestUtil.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

using TCalc = TGroupsCalcThread;

// Finders that count their calls and answer what the test asks; the part grouper's come back at
// the end of the test.
struct TFakeFinders {
  // The lambdas hold this, so the object has to outlive each calculation that uses them. The tests
  // declare it before their workers, which makes it go last.
  TFakeFinders() {
    TGroupFinders f;
    f.RecommendPartGroup = [this](TNestPartShape* p, std::int32_t, TGroupCandidates& c, bool, bool) {
      // Counted before the hook runs, so a call whose hook throws is counted too.
      ++Recommend;
      if (OnRecommend) OnRecommend(p, c);
    };
    f.RecommendCoedgePartGroup = [this](TNestPartShape*, std::int32_t, double, bool, TGroupCandidates&) {
      ++Coedge;
    };
    f.CalcArrayBestGroup = [this](TNestPartShape*, TGroupCluster&, double, double) { ++ArrayBest; };
    f.TryCalcMinMabbGroup = [this](TNestPartShape*, TGroupCluster&) {
      ++MinMabb;
      return MinMabbMade;
    };
    f.TryCalcSpecialGroup3 = [this](TNestPartShape*, const TRect2D&, TGroupCluster&, const TNsParam&) {
      ++Spec3;
      return false;
    };
    f.TryCalcBestAABBGroup = [this](TNestPartShape* a, TNestPartShape* b, const TRect2D&) {
      ++Aabb;
      return FreePair(a, b);
    };
    f.TryCalcBestMabbGroup = [this](TNestPartShape* a, TNestPartShape* b, double, double, const TRect2D&) {
      ++Mabb;
      return FreePair(a, b);
    };
    TCalc::SetFinders(std::move(f));
  }
  // The finders belong to the class, not to a calculation; left in place, the lambdas would point
  // to a destroyed object in the next test.
  ~TFakeFinders() { TCalc::SetFinders(TCalc::DefaultFinders()); }

  // The hook runs even when no pair is made, so it can move the clock in either case. The second
  // member stands 1000 away, far beyond the width of the small parts used here, so the two cannot
  // overlap.
  std::unique_ptr<TFreeTypeGroup> FreePair(TNestPartShape* a, TNestPartShape* b) {
    if (OnFreePair) OnFreePair();
    if (!MakeFreePairs) return nullptr;
    auto g = std::make_unique<TFreeTypeGroup>(a->NestDocument(), 1.0);
    g->AddMember(a, TPoint2D(), 0.0);
    g->AddMember(b, TPoint2D(1000, 0), 0.0);
    return g;
  }

  // Workers raise these counters at the same time, hence atomics. The hooks and flags below are
  // plain members and must be set before a worker starts.
  std::atomic<int> Recommend{0}, Coedge{0}, ArrayBest{0}, MinMabb{0}, Spec3{0}, Aabb{0}, Mabb{0};
  std::function<void(TNestPartShape*, TGroupCandidates&)> OnRecommend;
  std::function<void()> OnFreePair;
  bool MinMabbMade = false;
  bool MakeFreePairs = true;
};

// The values the tests switch on: AngleStep 45 lets the min-box and kind 3 searches run while 89
// refuses them, OptimizeCount 8 allows the array-best search while 7 does not, and StrategyLevel 0
// turns off kind 3 and the free-type pairs.
TNsParam Params(std::int32_t angleStep, std::int32_t optimizeCount, std::int32_t strategyLevel) {
  TNsParam p;
  p.AngleStep = angleStep;
  p.OptimizeCount = optimizeCount;
  p.StrategyLevel = strategyLevel;
  p.CanCoedge = false;
  return p;
}

// A job with one 200 × 100 rectangular plate and a spacing of 1.
struct TCalcJob : TPairJob {
  // The base class is built first, so Doc exists when the plate is made from it. Plate keeps the
  // ownership; the list gets a bare pointer.
  explicit TCalcJob(TNsParam p) : TPairJob(1.0, p), Plate(RectPlate(Doc, 200, 100)) {
    Plates.Add(Plate.get());
    Doc.FNestingPartTotalHullArea = 0.0;
  }
  // Owned keeps the part alive for the whole test. The returned pointer stays valid when the
  // vector grows, because only the unique_ptrs move.
  TNestPart* Add(const TVHPolygonList& outline, std::int32_t amount = 10, std::int32_t rotLimit = 3) {
    std::unique_ptr<TNestPart> p = Part(outline, Gap, amount);
    p->SetUnitAngle(360.0);
    p->SetRotCount(rotLimit);
    Owned.push_back(std::move(p));
    return Owned.back().get();
  }
  // Runs the calculation on the calling thread with Param as it stands at the call, so a test can
  // change a setting between two calls. A null thread stands for the driver.
  std::unique_ptr<TGroupCluster> Calc(TNestPartShape* s, bool qualify, TNestPartShapes* others = nullptr,
                                      TCalc* thread = nullptr) {
    return TCalc::CalcGroups(s, others, Param, &Plates, BiggestPlateArea, &Doc, qualify, thread);
  }
  // Declared before Plates, so the list that points to the plate is destroyed first.
  std::unique_ptr<TNestPlate> Plate;
  TNestPlates Plates;
  // The area of the 200 × 100 plate; a test with larger outlines raises it.
  double BiggestPlateArea = 20000.0;
  std::vector<std::unique_ptr<TNestPart>> Owned;
};

// An s × s square with one corner cut so that the fill ratio is Fill.
TVHPolygonList CutSquare(double fill, double s = 100.0) {
  // The cut triangle has the area leg² / 2 = (1 − fill) · s². For fill 0.85 and s 100 the leg is
  // about 54.8 and the cut 1500 of 10000. The corners (s, 0) and (0, s) remain, so the box stays s
  // × s; fill must be at least 0.5 or the leg outgrows the side.
  const double leg = std::sqrt(2.0 * (1.0 - fill)) * s;
  return Poly({{0, 0}, {s, 0}, {s, s - leg}, {s - leg, s}, {0, s}});
}

}  // namespace

// --- Class state ---

TEST(GroupBudgets, InitializeAndArrayBudget) {
  // Values unlike the expected ones, so the checks below prove that InitializeParams writes them
  // rather than finding them left by another test.
  TCalc::MaxMabbGroupCt = 0;
  TCalc::MabbGroupCalced = 7;
  TCalc::ThreadsCount = 4;
  TCalc::InitializeParams();
  EXPECT_EQ(TCalc::MaxBestArrayCt.load(), 10);
  EXPECT_EQ(TCalc::BestArrayCalced.load(), 0);
  EXPECT_EQ(TCalc::ThreadsCount.load(), 0);
  EXPECT_EQ(TCalc::MaxMabbGroupCt.load(), 30);
  EXPECT_EQ(TCalc::MabbGroupCalced.load(), 0);
  EXPECT_EQ(TCalc::MaxSpecGroup3Ct.load(), 3);
  EXPECT_EQ(TCalc::SpecGroup3Calced.load(), 0);
  TCalc::BestArrayCalced = 5;
  // Setting the budget also clears the used count, here from 5 to 0. A test that needs both must
  // store the count second.
  TCalc::SetMaxBestArrayCt(24);
  EXPECT_EQ(TCalc::MaxBestArrayCt.load(), 24);
  EXPECT_EQ(TCalc::BestArrayCalced.load(), 0);
}

TEST(GroupBudgets, NoMinMabbNorKind3BeforeInitialize) {
  TFakeFinders fake;
  TCalcJob job(Params(45, 8, 1));
  TNestPart* part = job.Add(LBracket(30, 10));
  // The budgets as they stand at load.
  TCalc::MaxBestArrayCt = 10;
  // The budgets are static and an earlier test may have filled them, so the zero state is set by
  // hand. With a maximum of 0 the first calculation already finds nothing left.
  TCalc::MaxMabbGroupCt = 0;
  TCalc::MaxSpecGroup3Ct = 0;
  TCalc::MabbGroupCalced = 0;
  TCalc::SpecGroup3Calced = 0;
  job.Calc(part, false);
  EXPECT_EQ(fake.MinMabb.load(), 0);
  EXPECT_EQ(fake.Spec3.load(), 0);
  TCalc::InitializeParams();
  job.Calc(part, false);
  EXPECT_EQ(fake.MinMabb.load(), 1);
  EXPECT_EQ(fake.Spec3.load(), 1);
}

// --- Selection for one shape ---

TEST(GroupSelection, QualificationFilters) {
  // With Qualify, a fill of 0.97 is refused at few points, and 0.95 is refused when the outline
  // has over 5,000 points, while 0.85 passes even then. Without Qualify the 0.97 shape is
  // computed.
  struct TCase {
    double Fill;
    bool ManyPoints;
    bool Qualify;
    bool Computed;
  };
  const std::vector<TCase> cases = {
      {0.97, false, true, false}, {0.97, false, false, true},
      {0.95, true, true, false},  {0.85, true, true, true},
  };
  for (const TCase& c : cases) {
    TFakeFinders fake;
    TCalc::InitializeParams();
    // AngleStep 90: no array-best test, so no arc classification of the large outline.
    TCalcJob job(Params(90, 8, 0));
    // The outline's box covers 1,000,000, more than the 20,000 of the job's plate; with 1e8 it is
    // a hundredth of the stated plate area.
    job.BiggestPlateArea = 1e8;
    TVHPolygonList outline = CutSquare(c.Fill, 1000.0);
    if (c.ManyPoints) {
      // The bottom edge as a saw of 6,000 points: the hull and its box stay as they are.
      TVPolyline2D ring;
      // Even points lie on y = 0 and odd ones at 0.5, so the saw starts at (0, 0) and ends at
      // (1000, 0). The teeth take about 250 of 1,000,000 from the area, well inside the tolerance
      // of the fill check.
      for (int i = 0; i <= 6000; ++i) ring.Add(TPoint2D(1000.0 * i / 6000.0, (i % 2) * 0.5));
      // Starts at 2 because the saw already holds the first two corners of the cut square.
      for (std::size_t k = 2; k < outline[0].Outer().Count(); ++k) ring.Add(outline[0].Outer()[k]);
      ring.Close();
      outline = OneRing(ring);
    }
    TNestPart* part = job.Add(outline);
    if (c.ManyPoints) {
      // Makes sure that the row really tests the point limit; with fewer points it would be an
      // ordinary fill case.
      ASSERT_GT(part->OutlinePoints(), 5000);
    }
    ASSERT_NEAR(part->GetFillRatio(), c.Fill, 0.005);
    job.Calc(part, c.Qualify);
    // The recommend finder serves as the mark that the shape got past the filter.
    EXPECT_EQ(fake.Recommend.load() > 0, c.Computed) << c.Fill << " " << c.ManyPoints << " " << c.Qualify;
  }
}

TEST(GroupSelection, ArrayBestBudgets) {
  // Below the budget the amount of parts does not matter. Once 12 of 12 are used, 31 parts still
  // get a search and 30 do not; at 20 used even 31 parts are refused, and a budget of 9 gives no
  // such extra.
  struct TCase {
    const char* Name;
    std::int32_t OptimizeCount;
    std::int32_t Budget;
    std::int32_t Calced;
    std::int32_t Total;
    int Expected;
  };
  const std::vector<TCase> cases = {
      {"within the budget", 8, 12, 0, 30, 1},
      {"OptimizeCount 7", 7, 12, 0, 31, 0},
      {"used up, 31 parts", 8, 12, 12, 31, 1},
      {"used up, 30 parts", 8, 12, 12, 30, 0},
      {"allowance used up", 8, 12, 20, 31, 0},
      {"budget below 10", 8, 9, 9, 40, 0},
  };
  for (const TCase& c : cases) {
    TFakeFinders fake;
    TCalc::InitializeParams();
    TCalcJob job(Params(45, c.OptimizeCount, 0));
    TNestPart* part = job.Add(Rect(30, 20), c.Total);
    TCalc::SetMaxBestArrayCt(c.Budget);
    // Stored after SetMaxBestArrayCt, which would set it back to 0.
    TCalc::BestArrayCalced = c.Calced;
    job.Calc(part, false);
    EXPECT_EQ(fake.ArrayBest.load(), c.Expected) << c.Name;
    // The used count may rise only together with a finder call; a refused search must not use up
    // the budget.
    EXPECT_EQ(TCalc::BestArrayCalced.load(), c.Calced + c.Expected) << c.Name;
  }
}

TEST(GroupSelection, RegularGroupsFromCandidates) {
  // A 40 × 20 rectangle and its half-turned copy: beside it (81 × 20), stacked (40 × 41) and
  // beside it with a wider gap (85 × 20).
  const TPoint2D beside(81, 20), stacked(40, 41), wide(85, 20);
  // Seconds are the places of the copy in the order the finder reports them, Expected those that
  // must become groups, in the same order.
  struct TCase {
    const char* Name;
    std::vector<TPoint2D> Seconds;
    std::vector<TPoint2D> Expected;
  };
  const std::vector<TCase> cases = {
      {"a repeated position is skipped", {beside, beside, stacked}, {beside, stacked}},
      {"at most two", {beside, stacked, TPoint2D(40, 45)}, {beside, stacked}},
      {"the first better than the second", {beside, wide}, {beside}},
  };
  for (const TCase& c : cases) {
    TFakeFinders fake;
    TCalc::InitializeParams();
    TCalcJob job(Params(45, 1, 0));
    TNestPart* part = job.Add(Rect(40, 20));
    fake.OnRecommend = [&](TNestPartShape* p, TGroupCandidates& list) {
      for (const TPoint2D& t : c.Seconds) {
        // A half turn about the origin puts the copy to the lower left of its place. At (81, 20)
        // it covers x from 41 to 81, so the box is 81 × 20 with an area of 1620; stacked gives 40
        // × 41 = 1640, and the wider gap 85 × 20 = 1700 with the same short side as the first.
        const TRect2D box = TRect2D(0, 0, 40, 20).ExtendedRect(TRect2D(t.x - 40, t.y - 20, t.x, t.y));
        list.Add(std::make_unique<TGroupCandidate>(p, p, 0.0, 180.0, TPoint2D(), t,
                                                   std::min(box.Width(), box.Height()), box.AreaAbs(), false));
      }
    };
    std::unique_ptr<TGroupCluster> cluster = job.Calc(part, false);
    TNestPartGroupList& regular = cluster->RegularGroups();
    // Stops the test on a wrong count, since the loop below uses the index for Expected too.
    ASSERT_EQ(regular.Count(), static_cast<std::int32_t>(c.Expected.size())) << c.Name;
    for (std::int32_t i = 0; i < regular.Count(); ++i) {
      EXPECT_NEAR(regular[i]->NestedParts()[1]->Trans().x, c.Expected[i].x, 1e-9) << c.Name;
      EXPECT_NEAR(regular[i]->NestedParts()[1]->Trans().y, c.Expected[i].y, 1e-9) << c.Name;
    }
  }
}

TEST(GroupSelection, TryCalcMabbRefusalsAndKind3Threads) {
  TFakeFinders fake;
  TCalc::InitializeParams();
  // AngleStep 89 is refused before either finder is called, which the sum of both counters shows.
  TCalcJob job(Params(89, 8, 1));
  TNestPart* part = job.Add(LBracket(30, 10));
  TGroupCluster cluster;
  EXPECT_FALSE(TCalc::TryCalcMabb(part, job.Param, &job.Plates, cluster, nullptr));
  EXPECT_EQ(fake.MinMabb.load() + fake.Spec3.load(), 0);

  job.Param.AngleStep = 45;
  TGroupClusterDict dict;
  // Ids are handed out from ThreadsCount, which InitializeParams has set to 0, so the three get 0,
  // 1 and 2. None is started; they only serve as the thread argument.
  TCalc first(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  TCalc second(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  TCalc third(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  EXPECT_EQ(first.CurrId(), 0);
  EXPECT_EQ(third.CurrId(), 2);
  EXPECT_EQ(TCalc::ThreadsCount.load(), 3);
  fake.MinMabbMade = true;
  // The thread with id 2 gets the min-box search but no kind 3 search. The true result comes from
  // MinMabbMade.
  EXPECT_TRUE(TCalc::TryCalcMabb(part, job.Param, &job.Plates, cluster, &third));
  EXPECT_EQ(fake.Spec3.load(), 0);
  EXPECT_EQ(TCalc::MabbGroupCalced.load(), 1);
  // Id 1 with no shape finished yet is allowed a kind 3 search.
  TCalc::TryCalcMabb(part, job.Param, &job.Plates, cluster, &second);
  EXPECT_EQ(fake.Spec3.load(), 1);
  // One finished shape is enough to end that permission, so the counter stays at 1 in the next
  // call.
  second.FCalcedCount = 1;
  TCalc::TryCalcMabb(part, job.Param, &job.Plates, cluster, &second);
  EXPECT_EQ(fake.Spec3.load(), 1);
  job.Param.StrategyLevel = 0;
  // Without a thread kind 3 would be allowed at StrategyLevel 1; here the level alone refuses it.
  TCalc::TryCalcMabb(part, job.Param, &job.Plates, cluster, nullptr);
  EXPECT_EQ(fake.Spec3.load(), 1);
}

TEST(GroupSelection, FreeTypePairs) {
  TFakeFinders fake;
  TFakeClock clock;
  // The search reads its time from the fake clock, so the time limit does not depend on how fast
  // the test machine is.
  TClockGuard guard(&clock);
  TCalc::InitializeParams();
  TCalcJob job(Params(90, 1, 1));
  TNestPart* part = job.Add(LBracket(30, 10));
  TNestPartShapes others;
  // Widths 10 to 14 make five different partners; after the priority change four remain, one call
  // and one group for each.
  for (int i = 0; i < 5; ++i) others.Add(job.Add(Rect(10 + i, 10)));
  others[0]->SetNestPriority(2);  // another class: skipped
  std::unique_ptr<TGroupCluster> cluster = job.Calc(part, false, &others);
  EXPECT_EQ(fake.Aabb.load(), 4);
  ASSERT_EQ(cluster->FreeTypeGroups().GroupCount(), 4);
  EXPECT_EQ(cluster->FreeTypeGroups()[0]->FGroupType, 3);

  // Past 2,500 ms on the clock the search stops.
  fake.Aabb = 0;
  // Each pair costs 1,000 ms. After two the clock shows 2,000 and the third still runs; at 3,000
  // the limit is passed and the fourth partner is left out.
  fake.OnFreePair = [&] { clock.Advance(1000); };
  cluster = job.Calc(part, false, &others);
  EXPECT_EQ(fake.Aabb.load(), 3);

  // At most nine groups; nothing at StrategyLevel 0.
  fake.Aabb = 0;
  // With the hook still set, the time limit would end the search after three pairs and hide the
  // limit of nine.
  fake.OnFreePair = nullptr;
  TNestPartShapes many;
  for (int i = 0; i < 20; ++i) many.Add(job.Add(Rect(10 + i, 10)));
  cluster = job.Calc(part, false, &many);
  EXPECT_EQ(cluster->FreeTypeGroups().GroupCount(), 9);
  job.Param.StrategyLevel = 0;
  fake.Aabb = 0;
  cluster = job.Calc(part, false, &many);
  EXPECT_EQ(fake.Aabb.load(), 0);
}

TEST(GroupSelection, BadInput) {
  TFakeFinders fake;
  TCalcJob job(Params(45, 8, 1));
  TNestPart* part = job.Add(Rect(30, 20));
  // An empty plate list has to raise an ENestError; the check asks for some message, not for a
  // certain text.
  TNestPlates none;
  EXPECT_FALSE(NestErrorOf([&] { TCalc::CalcGroups(part, nullptr, job.Param, &none, 1.0, &job.Doc, true, nullptr); })
                   .empty());
  // A group passed in place of a single part is refused as well.
  TTestGroup group(&job.Doc, Rect(10, 10));
  EXPECT_FALSE(NestErrorOf([&] { job.Calc(&group, false); }).empty());
  // On the driver's thread a finder's exception reaches the caller.
  fake.OnRecommend = [](TNestPartShape*, TGroupCandidates&) { throw ENestError("boom"); };
  // Contrast with a worker, which logs the failure and goes on with an empty cluster
  // (FailingShapeGetsAnEmptyCluster).
  EXPECT_EQ(NestErrorOf([&] { job.Calc(part, false); }), "boom");
}

// --- Pairing ---

TEST(DivideCalcTask, EveryPairOnce) {
  TCalcJob job(Params(45, 8, 1));
  std::vector<TNestPart*> parts;
  // All outlines are equal on purpose: shapes must be told apart by their address, not by their
  // form.
  for (int i = 0; i < 60; ++i) parts.push_back(job.Add(Rect(10, 10)));
  for (int n = 1; n <= 60; ++n) {
    TNestPartShapes shapes;
    for (int i = 0; i < n; ++i) shapes.Add(parts[i]);
    std::unique_ptr<TPartnerMap> map = TCalc::DivideCalcTask(shapes);
    ASSERT_EQ(static_cast<int>(map->Count()), n);
    // n shapes have n(n − 1) / 2 pairs. For n = 5 each shape gets h = 2 of the 10; for n = 4, h is
    // 1 and two shapes take one more to reach 6.
    const int h = (n - 1) / 2;
    std::set<std::pair<TNestPartShape*, TNestPartShape*>> seen;
    for (TNestPartShape* s : shapes) {
      TNestPartShapes* list = map->GetValue(s);
      ASSERT_NE(list, nullptr);
      EXPECT_TRUE(list->Count() == h || list->Count() == h + 1) << n;
      for (TNestPartShape* o : *list) {
        EXPECT_NE(o, s);
        // The smaller address goes first, so (s, o) and (o, s) are one entry and a pair given to
        // both shapes fails the insert.
        EXPECT_TRUE(seen.insert({std::min(s, o), std::max(s, o)}).second) << n;
      }
    }
    // No pair came twice, so the right number of entries also means that none is missing.
    EXPECT_EQ(static_cast<int>(seen.size()), n * (n - 1) / 2) << n;
  }
  TNestPartShapes two;
  two.Add(parts[0]);
  two.Add(parts[1]);
  auto map = TCalc::DivideCalcTask(two);
  EXPECT_EQ(map->GetValue(parts[0])->Count(), 1);
  EXPECT_EQ((*map->GetValue(parts[0]))[0], parts[1]);
  // A shape without partners still has a list, an empty one, not a null entry.
  EXPECT_EQ(map->GetValue(parts[1])->Count(), 0);
}

// --- Workers ---

TEST(GroupWorkers, StopFinishesTheQueue) {
  TFakeFinders fake;
  TCalc::InitializeParams();
  TCalcJob job(Params(45, 1, 0));
  TGroupClusterDict dict;
  // A worker is created suspended, which lets the test fill the queue and read its count before
  // anything is taken from it.
  TCalc worker(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  EXPECT_TRUE(worker.Suspended());
  std::vector<TNestPart*> parts;
  for (int i = 0; i < 3; ++i) parts.push_back(job.Add(Rect(30 + i, 20)));
  for (TNestPart* p : parts) worker.QueueCalc(p, nullptr);
  EXPECT_EQ(worker.FQueuedCount.load(), 3);
  // A shape can be queued once; the second try raises an error and must leave the queued count at
  // 3.
  EXPECT_FALSE(NestErrorOf([&] { worker.QueueCalc(parts[0], nullptr); }).empty());
  EXPECT_EQ(worker.FQueuedCount.load(), 3);
  // The stop comes before the start, yet all three shapes are computed: it means that no more
  // shapes follow, not that the queue is dropped.
  worker.StopQueue();
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(dict.Count(), 3);
  EXPECT_EQ(worker.FCalcedCount.load(), 3);
  EXPECT_EQ(worker.FQueuedCount.load(), 0);
  EXPECT_EQ(worker.FatalException(), nullptr);
}

TEST(GroupWorkers, IdleWorkerTakesLateShapes) {
  TFakeFinders fake;
  TCalc::InitializeParams();
  TCalcJob job(Params(45, 1, 0));
  TGroupClusterDict dict;
  TCalc worker(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  // Started with nothing queued, so the worker has to wait for shapes instead of ending at once.
  worker.Start();
  TNestPart* a = job.Add(Rect(30, 20));
  TNestPart* b = job.Add(Rect(31, 20));
  worker.QueueCalc(a, nullptr);
  worker.QueueCalc(b, nullptr);
  // Nothing wakes the worker here; it has to notice the flag by itself, or WaitFor would not
  // return.
  worker.FStopQueue = true;  // a plain store is seen as well
  worker.WaitFor();
  EXPECT_EQ(dict.Count(), 2);
}

TEST(GroupWorkers, TerminateEndsAfterTheCurrentShape) {
  TFakeFinders fake;
  TCalc::InitializeParams();
  TCalcJob job(Params(45, 1, 0));
  // The flag goes up in the middle of the first shape. That shape still gets its cluster, and the
  // other two stay in the queue.
  fake.OnRecommend = [](TNestPartShape*, TGroupCandidates&) { RectNestTerminated = true; };
  TGroupClusterDict dict;
  TCalc worker(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  for (int i = 0; i < 3; ++i) worker.QueueCalc(job.Add(Rect(30 + i, 20)), nullptr);
  worker.Start();
  // No StopQueue was called, so the termination flag alone must end the thread.
  worker.WaitFor();
  // The flag is global and has to be cleared for later tests, but not before WaitFor: the worker
  // could otherwise miss it and take the next shape.
  RectNestTerminated = false;
  EXPECT_EQ(dict.Count(), 1);
  EXPECT_EQ(worker.FQueuedCount.load(), 2);
}

TEST(GroupWorkers, FailingShapeGetsAnEmptyCluster) {
  TFakeFinders fake;
  TCalc::InitializeParams();
  TCalcJob job(Params(45, 1, 0));
  std::vector<TNestPart*> parts;
  for (int i = 0; i < 3; ++i) parts.push_back(job.Add(Rect(30 + i, 20)));
  TNestPart* bad = parts[1];
  fake.OnRecommend = [bad](TNestPartShape* p, TGroupCandidates& list) {
    if (p == bad) throw ENestError("boom");
    // Twice the width plus 1 puts the half-turned copy beside the part at the job's spacing: for a
    // width of 30 it stands at 61 and covers x from 31 to 61.
    list.Add(std::make_unique<TGroupCandidate>(p, p, 0.0, 180.0, TPoint2D(), TPoint2D(p->BoundBox().Width() * 2 + 1, 20),
                                               20.0, 2000.0, false));
  };
  TCerrCapture log;
  TGroupClusterDict dict;
  TCalc worker(&dict, job.Param, &job.Plates, 20000.0, &job.Doc);
  for (TNestPart* p : parts) worker.QueueCalc(p, nullptr);
  worker.StopQueue();
  worker.Start();
  worker.WaitFor();
  // Three entries are needed before the lookups below, whose results are used without a null
  // check.
  ASSERT_EQ(dict.Count(), 3);
  EXPECT_TRUE(log.Contains(Format("Group calculation failed for shape %lld: boom", static_cast<long long>(bad->GetID()))));
  EXPECT_TRUE(dict.FindCluster(bad)->RegularGroups().Empty());
  // The shapes before and after the failing one keep their groups, so one failure does not end the
  // worker.
  EXPECT_EQ(dict.FindCluster(parts[0])->RegularGroups().Count(), 1);
  EXPECT_EQ(dict.FindCluster(parts[2])->RegularGroups().Count(), 1);
}

// Eight workers and the driver on 40 shapes: every shape gets one cluster and no budget is passed
// by more than the calculations running at the same time.
TEST(GroupWorkers, DriverAndEightWorkers) {
  TFakeFinders fake;
  fake.MinMabbMade = true;
  // The pair finders still run and count but return null, so the partner lists are walked without
  // building groups.
  fake.MakeFreePairs = false;
  TCalc::InitializeParams();
  TCalc::SetMaxBestArrayCt(5);
  TCalcJob job(Params(45, 8, 1));
  TNestPartShapes shapes;
  // Twenty copies stay under the 31 that would extend a used-up array-best budget; otherwise the
  // upper bound below would not hold.
  for (int i = 0; i < 40; ++i) shapes.Add(job.Add(LBracket(30, 10), 20));
  // Created before the workers and so destroyed after them; the queued calculations use its lists
  // through bare pointers.
  std::unique_ptr<TPartnerMap> partners = TCalc::DivideCalcTask(shapes);
  TGroupClusterDict dict;
  std::vector<std::unique_ptr<TCalc>> workers;
  for (int w = 0; w < 8; ++w) {
    workers.push_back(std::make_unique<TCalc>(&dict, job.Param, &job.Plates, 20000.0, &job.Doc));
    workers.back()->Start();
  }
  // The driver computes the first five shapes itself while the workers share the other 35, four or
  // five each.
  const int head = 5;
  for (int i = head; i < shapes.Count(); ++i)
    workers[i % 8]->QueueCalc(shapes[i], partners->GetValue(shapes[i]));
  for (int i = 0; i < head; ++i)
    dict.AddCluster(shapes[i], job.Calc(shapes[i], true, partners->GetValue(shapes[i])));
  for (auto& w : workers) w->StopQueue();
  // Joining all workers first makes the dictionary and the counters final before they are checked.
  for (auto& w : workers) {
    w->WaitFor();
    EXPECT_EQ(w->FatalException(), nullptr);
  }
  EXPECT_EQ(dict.Count(), 40);
  for (TNestPartShape* s : shapes) EXPECT_NE(dict.FindCluster(s), nullptr);
  // Eight workers and the driver. If all nine see 4 of 5 searches used and go ahead, the count
  // ends at 13 = 5 + 9 − 1, the largest value accepted.
  const int concurrent = 9;
  EXPECT_GE(TCalc::BestArrayCalced.load(), 5);
  EXPECT_LE(TCalc::BestArrayCalced.load(), 5 + concurrent - 1);
  // Each counted search must match a real finder call, even with nine calculations running at
  // once.
  EXPECT_EQ(TCalc::BestArrayCalced.load(), fake.ArrayBest.load());
  EXPECT_LE(TCalc::MabbGroupCalced.load(), 30 + concurrent - 1);
  EXPECT_LE(TCalc::SpecGroup3Calced.load(), 3 + concurrent - 1);
  EXPECT_EQ(TCalc::SpecGroup3Calced.load(), fake.Spec3.load());
}


// The part grouper's own finders on the driver and three workers at once, partners shared between
// calculations: every shape gets its cluster and the groups keep their spacing.
TEST(GroupWorkers, RealFindersBesideEachOther) {
  TCalc::InitializeParams();
  TCalc::SetMaxBestArrayCt(12);
  TCalcJob job(Params(45, 8, 1));
  job.Doc.FNestingPartTotalHullArea = 0.0;
  TNestPartShapes shapes;
  shapes.Add(job.Add(LBracket(30, 10), 20));
  shapes.Add(job.Add(Triangle(30, 20), 20));
  shapes.Add(job.Add(LBracket(20, 6), 20));
  shapes.Add(job.Add(Triangle(24, 12), 20));
  std::unique_ptr<TPartnerMap> partners = TCalc::DivideCalcTask(shapes);
  TGroupClusterDict dict;
  std::vector<std::unique_ptr<TCalc>> workers;
  for (int w = 0; w < 3; ++w) {
    workers.push_back(std::make_unique<TCalc>(&dict, job.Param, &job.Plates, 20000.0, &job.Doc));
    workers.back()->Start();
  }
  // One shape for each worker, with the driver on the first, so all four calculations can overlap.
  for (int i = 1; i < 4; ++i) workers[i - 1]->QueueCalc(shapes[i], partners->GetValue(shapes[i]));
  dict.AddCluster(shapes[0], job.Calc(shapes[0], true, partners->GetValue(shapes[0])));
  for (auto& w : workers) w->StopQueue();
  for (auto& w : workers) {
    w->WaitFor();
    EXPECT_EQ(w->FatalException(), nullptr) << w->FatalMessage();
  }
  ASSERT_EQ(dict.Count(), 4);
  int groups = 0;
  for (TNestPartShape* s : shapes) {
    TGroupCluster* c = dict.FindCluster(s);
    ASSERT_NE(c, nullptr);
    for (TNestPartGroup* g : c->RegularGroups()) {
      // 1.0 is the spacing that TCalcJob gives its parts and engine. Free-type groups are counted
      // below but their spacing is not measured.
      EXPECT_TRUE(MembersKeepSpacing(*g, 1.0));
      ++groups;
    }
    groups += c->FreeTypeGroups().GroupCount();
  }
  // The clusters could all exist and yet be empty; at least one group of either kind has to come
  // out.
  EXPECT_GT(groups, 0);
}
