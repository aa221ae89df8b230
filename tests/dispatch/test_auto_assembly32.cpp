// The single-threaded assembly: where it differs from the pass's assembly (plates, filters, its
// own array-best budget and conditions, the class counters left alone, the stop).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "grouping/GroupsCalcThread.h"
#include "grouping/PairTestUtil.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/PlateTestUtil.h"

namespace quorvan::test {
namespace {

using TDispatcher = TAutoNestDispatcher;

// What one shape of a case looks like.
struct TShapeSpec {
  TVHPolygonList Outline = Poly({{0, 0}, {30, 0}, {30, 9}, {19, 20}, {0, 20}});  // fill 0.9
  // The defaults meet every condition for a group and for an array-best group, so a case shows the
  // effect of its own change.
  std::int32_t Copies = 30;
  std::int32_t Rotations = 3;
  std::int32_t Priority = 5;
};

TEST(AutoAssembly32, DiffersFromThePassAssembly) {
  struct TCase {
    const char* Name;
    std::function<void(TNsParam&, TShapeSpec&)> Set;
    int Shapes;
    bool Plate;
    int Clusters, Recommend, ArrayBest;
  };
  // By default 30 × 20 cut rectangles of 30 copies and three turns on one empty 200 × 100 plate, at
  // OptimizeCount 9 and level 1: each wants an array-best group.
  const auto same = [](TNsParam&, TShapeSpec&) {};
  // The budget rows use more shapes than the budget allows, so the array-best count reads the
  // budget itself: 12 shapes give 10, and 22 shapes of 31 copies give 20. Every shape in them
  // still gets its cluster.
  const std::vector<TCase> cases = {
      {"no plate", same, 1, false, 0, 0, 0},
      {"AutoGroup off", [](TNsParam& p, TShapeSpec&) { p.AutoGroup = false; }, 1, true, 0, 0, 0},
      {"AngleStep 360", [](TNsParam& p, TShapeSpec&) { p.AngleStep = 360; }, 1, true, 0, 0, 0},
      {"priority -2 is grouped", [](TNsParam&, TShapeSpec& s) { s.Priority = -2; }, 1, true, 1, 1, 1},
      {"one copy", [](TNsParam&, TShapeSpec& s) { s.Copies = 1; }, 1, true, 0, 0, 0},
      {"budget 6 at level 0", [](TNsParam& p, TShapeSpec&) { p.StrategyLevel = 0; }, 8, true, 8, 8, 6},
      {"budget 1 for 8 at level 1", [](TNsParam& p, TShapeSpec&) { p.OptimizeCount = 8; }, 4, true, 4, 4, 1},
      {"budget 10 with 30 copies", same, 12, true, 12, 12, 10},
      {"budget 10 up to 20 above 30 copies", [](TNsParam&, TShapeSpec& s) { s.Copies = 31; }, 22, true, 22, 22,
       20},
      {"OptimizeCount 7", [](TNsParam& p, TShapeSpec&) { p.OptimizeCount = 7; }, 1, true, 1, 1, 0},
      {"no turn, fill 0.6",
       [](TNsParam&, TShapeSpec& s) {
         // The cut corner takes 18 × 18 / 2 = 162 of 400, which leaves a fill of 0.595.
         s.Outline = Poly({{0, 0}, {20, 0}, {20, 2}, {2, 20}, {0, 20}});
         s.Rotations = 0;
       },
       1, true, 1, 1, 0},
      {"stopped", [](TNsParam&, TShapeSpec&) { TDispatcher::FStop.store(true); }, 3, true, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    TGroupFinders f = TGroupsCalcThread::DefaultFinders();
    int recommend = 0, arrayBest = 0;
    // The replaced finders add no candidates, so the numbers show which shapes were chosen, not
    // which groups would be found. Plain int counters suffice as long as the assembly calls them
    // on this thread.
    f.RecommendPartGroup = [&](TNestPartShape*, std::int32_t, TGroupCandidates&, bool, bool) { ++recommend; };
    f.RecommendCoedgePartGroup = [](TNestPartShape*, std::int32_t, double, bool, TGroupCandidates&) {};
    f.CalcArrayBestGroup = [&](TNestPartShape*, TGroupCluster&, double, double) { ++arrayBest; };
    TGroupsCalcThread::SetFinders(std::move(f));
    TGroupsCalcThread::InitializeParams();

    TNsParam p = JobParam();
    p.AutoGroup = true;
    p.AngleStep = 45;
    p.OptimizeCount = 9;
    p.StrategyLevel = 1;
    p.CanCoedge = false;
    TShapeSpec spec;
    // Has to run before the job and the parts are built from p and spec. The stopped case raises
    // FStop here, before the assembly begins.
    c.Set(p, spec);
    TPairJob job(1.0, p);
    std::unique_ptr<TNestPlate> plate = RectPlate(job.Doc, 200, 100);
    TNestPlates plates;
    if (c.Plate) plates.Add(plate.get());
    std::vector<std::unique_ptr<TNestPart>> store;
    TNestPartShapes shapes;
    for (int i = 0; i < c.Shapes; ++i) {
      TNsPartParam pp;
      pp.GapDist = job.Gap;
      pp.Priority = spec.Priority;
      // A host part of its own for each shape, so equal outlines still count as separate kinds.
      auto host = std::make_shared<THostPart>(job.Engine, spec.Outline, spec.Copies, pp);
      store.push_back(std::make_unique<TNestPart>(&job.Doc, host, false, 0.0, false, false));
      store.back()->SetUnitAngle(360.0);
      store.back()->SetRotCount(spec.Rotations);
      shapes.Add(store.back().get());
    }
    TDispatcher::TAssemblyJob assembly;
    assembly.Shapes = &shapes;
    assembly.Plates = &plates;
    assembly.Param = &job.Param;
    assembly.Doc = &job.Doc;
    assembly.BiggestPlateArea = 20000.0;
    const std::unique_ptr<TGroupClusterDict> dict = TDispatcher::AutoAssemble32(assembly);
    TDispatcher::FStop.store(false);
    // The installed finders hold references to this round's counters, so they must be replaced
    // before the round ends.
    TGroupsCalcThread::SetFinders(TGroupsCalcThread::DefaultFinders());

    EXPECT_EQ(dict->Count(), c.Clusters) << c.Name;
    EXPECT_EQ(recommend, c.Recommend) << c.Name;
    EXPECT_EQ(arrayBest, c.ArrayBest) << c.Name;
    // Stays 0 even where 20 array-best groups were requested: this assembly leaves the class
    // counter alone.
    EXPECT_EQ(TGroupsCalcThread::BestArrayCalced.load(), 0) << c.Name;
  }
}

TEST(AutoAssembly32, BudgetOfItsOwn) {
  // Optimisation count, level, budget. Against the pass's table, 9 at level 1 gives 10 and not 24,
  // 8 at level 0 gives 6 and not 12, while 8 at level 1 gives 1 in both.
  const std::int32_t cases[][3] = {{1, 0, 2}, {7, 1, 4}, {8, 0, 6}, {9, 0, 6}, {8, 1, 1}, {9, 1, 10}};
  for (const auto& c : cases) EXPECT_EQ(TDispatcher::BestArrayBudget32(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

}  // namespace
}  // namespace quorvan::test
