// Verdicts per second of the scatter placement's scoring on a 1000 × 400 plate with 300 placed
// parts (the area estimator keeping the union of their boxes) and a result tree of 1000 nodes
// (999 explored children of the current node, which the avoid test walks): once under selection
// code 10, whose union rule joins the candidate's box with the union of the placed boxes, and
// once under the general rules and the regime rules. Beside them the time of one uncached
// feasible-region computation of the same part on the same plate, the engine call a verdict
// avoids unless the next-rotation test needs it. Then the group verdicts on the same plate and
// tree: a pair of the part against a pair incumbent, once with room left behind the candidates
// and once on a nearly full plate.
#include <chrono>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/results/TaskInfo.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"

using namespace quorvan;

namespace {

constexpr int Placed = 300;
constexpr int TreeNodes = 1000;
constexpr double MinSeconds = 0.5;

}  // namespace

int main() {
  TNsParam param;
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, param);
  std::unique_ptr<TNestPart> part =
      TNestPart::CreateTemp(&doc, TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 8, 8))), 2000, 0.0);
  auto plate = std::make_unique<TNestPlate>(&doc, TRect2D(0, 0, 1000, 400), 0.0);
  TNestPartShapes parts;
  parts.Add(part.get());
  TNestPlates plates;
  plates.Add(plate.get());
  TNestingTaskInfo task(parts, plates, nullptr, param);
  TAddStrategy add(&doc, param, nullptr, nullptr);
  auto st = std::make_unique<TScatterStrategy>(&doc, &add, &task);
  st->FCurrPlate = plate.get();
  st->UpdateCurrentPlateSize();

  // 300 parts in 30 columns of 10 at a pitch of 10.
  TNestedParts placed(true);
  for (int i = 0; i < Placed; ++i) {
    TNestedPart* p = placed.Add(
        std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(10.0 * (i / 10), 10.0 * (i % 10)), 0.0));
    plate->AddNestedPart(p, false);
  }
  TAreaEnlighten& est = *add.FAreaEnlighten;
  est.FCalcUnion = true;
  est.SetPartsArea(parts);
  est.RegisterPlate(plate.get());

  // The tree: the root and 999 explored children, none of which the candidates repeat.
  TResultManager& mgr = *add.FResultManager;
  mgr.StartNewBranch(mgr.FRoot, false);
  for (int i = 1; i < TreeNodes; ++i) {
    const TPoint2D at(500.0 + i % 40, 200.0 + i / 40);
    auto decide = std::make_unique<TNestedPart>(plate.get(), part.get(), at, 0.0);
    auto nested = std::make_unique<TNestedParts>(true);
    nested->Add(std::make_unique<TNestedPart>(plate.get(), part.get(), at, 0.0));
    mgr.RegisterPlaceResult(decide, nested, 0, -1, 1.0);
    mgr.FCurrNode = mgr.FRoot;
  }
  mgr.FCheckAvoid = true;

  // The incumbent: a column of 10 copies right of the placed parts.
  st->FAnglePartBnd = part->BoundBoxOfAngle(0.0);
  st->FTranses->clear();
  for (int i = 0; i < 10; ++i) st->FTranses->push_back(TPoint2D(310, 10.0 * i));
  st->FDecideShape = part.get();
  st->FDecideAngle = 0.0;
  st->FSchemeBnd = TAreaEnlighten::AnglePartTransBnd(*st->FTranses, st->FAnglePartBnd);
  st->FLineRight = st->FSchemeBnd.xmax;
  st->FLastLineRight = 300.0;
  st->FGravAvgHeight = 314.0;
  st->FGravAbsHeight = 4.0;
  st->FLeastShapeAmount = part->GetAmount() - 10;
  st->FIterPlateInitCount = 0;
  st->FUnionBoundUpdated = est.UnionWithRect(st->FSchemeBnd);
  st->FNestParam.StrategyLevel = 1;

  // Candidates: columns of 10 at a few X positions beside the incumbent.
  std::vector<TVPoint2DList> candidates;
  for (int c = 0; c < 8; ++c) {
    TVPoint2DList t;
    for (int i = 0; i < 10; ++i) t.push_back(TPoint2D(300.0 + 3.0 * c, 10.0 * i + c));
    candidates.push_back(std::move(t));
  }

  std::printf("scheme_evaluate: %d placed parts, %d tree nodes, %zu candidates of 10 copies\n", Placed, TreeNodes,
              candidates.size());
  std::printf("%-16s %10s %14s %14s %10s\n", "rules", "verdicts", "verdicts/s", "us/verdict", "won");
  const std::int64_t enginesBefore = engine.GetStatistics().CalcPartPackAllNFPCount;
  double perVerdict[2] = {0, 0};
  for (int form = 0; form < 2; ++form) {
    st->FSelectionHeuristics = form == 0 ? 10 : 0;
    std::int64_t verdicts = 0, won = 0;
    TSchemeInfo info;
    const auto t0 = std::chrono::steady_clock::now();
    double elapsed = 0.0;
    while (elapsed < MinSeconds) {
      for (const TVPoint2DList& t : candidates) {
        won += st->SchemeEvaluate(part.get(), 0.0, t, info) ? 1 : 0;
        ++verdicts;
      }
      st->FGoodNodes->Clear();
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    perVerdict[form] = elapsed / static_cast<double>(verdicts) * 1e6;
    std::printf("%-16s %10lld %14.0f %14.2f %10lld\n", form == 0 ? "code 10 (union)" : "general", (long long)verdicts,
                static_cast<double>(verdicts) / elapsed, perVerdict[form], (long long)won);
  }
  const std::int64_t verdictEngineCalls = engine.GetStatistics().CalcPartPackAllNFPCount - enginesBefore;

  // Group verdicts: pairs of the part side by side (16 × 8), a column of 10 pairs as incumbent.
  TFreeTypeGroup pair(part.get(), part.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(8, 0), false);
  TFreeTypeGroup incumbent(part.get(), part.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(8, 0), false);
  st->FSelectionHeuristics = 0;
  st->FAutoNestCount = 2;
  st->FAnglePartBnd = pair.BoundBoxOfAngle(0.0);
  st->FDecideShape = &incumbent;
  st->FSchemeBnd = TAreaEnlighten::AnglePartTransBnd(*st->FTranses, st->FAnglePartBnd);
  st->FLineRight = st->FSchemeBnd.xmax;
  st->FGroupAvgHeight = 318.0;
  st->FGroupAbsHeight = 8.0;
  st->FGravAvgHeight = TScatterStrategy::MaxDouble;
  st->FGravAbsHeight = TScatterStrategy::MaxSingle;
  st->FLeastPartAmount = part->GetAmount() - 20;
  std::printf("%-16s %10s %14s %14s %10s\n", "group rules", "verdicts", "verdicts/s", "us/verdict", "won");
  for (int form = 0; form < 2; ++form) {
    // Room left: columns beside the incumbent. Nearly full: columns 8 before the plate end, with
    // the plate's line right at 800.
    st->FLastLineRight = form == 0 ? 300.0 : 800.0;
    std::vector<TVPoint2DList> groupCandidates;
    for (int c = 0; c < 8; ++c) {
      TVPoint2DList t;
      const double x = form == 0 ? 300.0 + 3.0 * c : 976.0 - 0.5 * c;
      for (int i = 0; i < 10; ++i) t.push_back(TPoint2D(x, 10.0 * i + c));
      groupCandidates.push_back(std::move(t));
    }
    std::int64_t verdicts = 0, won = 0;
    TSchemeInfo info;
    const auto t0 = std::chrono::steady_clock::now();
    double elapsed = 0.0;
    while (elapsed < MinSeconds) {
      for (const TVPoint2DList& t : groupCandidates) {
        won += st->GroupSchemeEvaluate(&pair, 0.0, t, info) ? 1 : 0;
        ++verdicts;
      }
      st->FGoodNodes->Clear();
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    std::printf("%-16s %10lld %14.0f %14.2f %10lld\n", form == 0 ? "room left" : "nearly full", (long long)verdicts,
                static_cast<double>(verdicts) / elapsed, elapsed / static_cast<double>(verdicts) * 1e6,
                (long long)won);
  }

  // One uncached feasible region per angle: a fresh angle each time.
  double regionUs = 0.0;
  const int angles = 3;
  for (int a = 0; a < angles; ++a) {
    const double radian = (17.0 + 29.0 * a) * std::numbers::pi / 180.0;
    const auto t0 = std::chrono::steady_clock::now();
    const TNFP region = engine.CalcPartPackAllNFP(*part->GetGeometricInfo(), radian, *plate, st->FNfpRequired, true,
                                                  true, false);
    regionUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (region.Paths.empty()) std::printf("region at angle %d has no path\n", a);
  }
  regionUs /= angles;
  std::printf("uncached CalcPartPackAllNFP: %.1f us (mean of %d angles)\n", regionUs, angles);
  std::printf("engine calls during the verdicts: %lld; region / verdict: %.0fx (code 10), %.0fx (general)\n",
              (long long)verdictEngineCalls, regionUs / perVerdict[0], regionUs / perVerdict[1]);
  return 0;
}
