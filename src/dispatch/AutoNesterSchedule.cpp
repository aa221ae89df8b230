// The iteration budget, the rectangle-worker schedule and the mode tests of the nester job.
//
// Contract of the unit:
// - IncreaseIterations runs once per pass when the first budget is spent: it answers the number
//   of further cycles and appends the heuristics they play (it never clears the list). The
//   budget tables are in IterationBudget.h. A value of the utilisation map that is 0 or below
//   counts as a low plate (one cycle), never as an infinite quotient. Without a best result the
//   queries on the best layout find nothing (no node, no plate).
// - The schedule of the rectangle workers is the nester's own FRectSchedule (defaults at
//   construction, moved by DelayRectThreads). PrepareRectBlocks reaches the workers through
//   RectWorkers() (see RectBlockSchedule.h): a worker that is absent is skipped, its wait adds
//   nothing. The collections block while they wait for a worker, as the wait routines do.
// - CanNestUseRectMode may raise the budget (FTimeLimit); the other tests only read.
// - Everything runs on the job's thread; the cluster queries take their owners' locks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "blocknest/BlockNester.h"
#include "dispatch/AutoNester.h"
#include "dispatch/IterationBudget.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/geometry/Point2D.h"
#include "remote/CloudEngineNest.h"
#include "strategy/results/NestedOption.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ResultTree.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// −1 or positive: the flag of a block search that ran (or still runs) with something to show.
bool FlagAllows(std::int32_t Flag) { return Flag == -1 || Flag > 0; }

}  // namespace

// The accessor is built on first use around the strategy pointer held at that moment and then
// kept, so the schedule and the mode tests share one view of the workers.
TRectWorkerAccess& TAutoNester::RectWorkers() {
  if (!FRectWorkers) FRectWorkers = std::make_unique<TRectWorkerAccess>(FNestStrategy.get());
  return *FRectWorkers;
}

const TOneResult* TAutoNester::CurrentBestResult() const {
  // An index below 0 or past the end of the results answers null, which callers must read as "no
  // best result yet".
  const TResultManager* m = GetNestManager();
  if (m == nullptr || FCurrentBest < 0 || FCurrentBest >= m->ResultCount()) return nullptr;
  return m->Result(FCurrentBest);
}

// --- Iteration budget ---

std::int32_t TAutoNester::IncreaseIterations(TUtilStrategy& S, THeuristicsList& List) {
  TResultManager& M = *GetNestManager();
  const TNestPartShapes& parts = *FNestingTask->FNestingParts;
  const std::int32_t K = parts.Count();
  const std::int32_t A = FNestingTask->FNestingPartAmount;
  // The default-built result stands in when there is no best one, so B can be read below without
  // null tests; hasBest tells the two cases apart.
  const TOneResult none;
  const TOneResult* bestPtr = CurrentBestResult();
  const TOneResult& B = bestPtr != nullptr ? *bestPtr : none;
  const bool hasBest = bestPtr != nullptr;
  // The time thresholds on t below are in eighths of FIterTime: t < 250 means FIterTime < 2000.
  const double t = static_cast<double>(FIterTime) / 8;
  const std::int32_t I = TUtilStrategy::FIteratedCount.load();
  const std::int32_t oc = FNestParam.OptimizeCount;
  const std::int32_t level = FNestParam.StrategyLevel;
  TResultTree* const root = M.FRoot;
  TNestPlate* const plate0 = FPlates != nullptr && FPlates->Count() > 0 ? (*FPlates)[0] : nullptr;
  const double width0 = plate0 != nullptr ? plate0->GetWidth() : 0.0;
  const double* u0 = S.FUtilizationRate ? S.FUtilizationRate->Find(0) : nullptr;
  // Without a best result this gives null, and an entry built from it carries no start node.
  auto shapeNode = [&](std::int32_t Mode) -> TResultTree* { return hasBest ? M.BranchShapeNode(FCurrentBest, Mode) : nullptr; };

  // 1. Early exits.
  const std::int64_t nestSeconds = FNestDoc->NestSeconds();
  // Zero is answered here before anything is appended. With 150 shapes, 310 seconds and NestTime 1
  // the first test holds; below 100 shapes with NestTime 0 the limit is already 250 seconds.
  if ((K < 200 && nestSeconds > 300 && FNestParam.NestTime < 2) || (K < 100 && nestSeconds > 250 && FNestParam.NestTime < 1))
    return 0;

  std::int32_t n = 0;
  if (!FNestParam.ContinueNest) {
    // 2. Base budget.
    const std::int32_t cap = K > 500 ? 2 : K > 300 ? 3 : K > 200 ? 5 : 8;
    const double a = oc > 7 ? 0.45 : 0.38;
    const double b = oc > 7 ? 0.35 : 0.25;
    // Poorly filled plates earn more cycles: with a = 0.45 a rate of 0.2 gives 2.25, rounded to 2,
    // while a rate of 0.95 gives 0.47, rounded to 0.
    if (S.FUtilizationRate)
      for (const auto& [pos, u] : *S.FUtilizationRate) {
        // The sum is capped right after, so a huge quotient may be cut short.
        std::int32_t k = u > 0 ? RoundEvenInt32(std::min(a / u, 1e6)) : 1;
        // Never fires, kept as the rule is written: k is 0 only where a / u <= 0.5, that is
        // u >= 2a, and b is below 2a for both parameter sets.
        if (k == 0 && u < b) k = 1;
        n += k;
      }
    // The cap shrinks as shapes grow in number, since a cycle then costs more: 400 shapes leave at
    // most 3 cycles from the sum.
    n = std::min(n, cap);
    if (n == 0 && FUpdateTimes < 3) n = 1;
    // The first matching case alone applies, so a tiny job gets its bonus without the check on the
    // first plate's rate.
    if (n < 2) {
      if (K < 3)
        n += FUpdateTimes <= 3 ? 2 : 1;
      else if (FUpdateTimes < 2 && K < 5)
        n += 2;
      else if (u0 != nullptr && *u0 < 0.8)
        n += 1;
    }
    // With a high OptimizeCount and a known cycle time the base budget becomes an input of the
    // time-based one, which replaces it.
    if (oc > 7 && FIterTime > 0) {
      n = t < 250 ? TimeTableBudget(t, n) : WideTimeBudget(t, n, A, K);
      // Jobs with few rectangles get a floor that grows with the root of the shape count: 50
      // shapes give 7.07 * 1.1 = 7.78, so at least 7 cycles.
      if (S.FRectRatio < 2 && K > 10) n = std::max(n, static_cast<std::int32_t>(std::floor(std::sqrt(K) * 1.1)));
      // The limit of 60 applies before the extras below, so n may still end above it; the test for
      // n > 63 further down relies on that.
      n = std::min(60, n);
      n += ExtraKindCycles(K, t, I);
      const std::int32_t rects = parts.RectShapeCount();
      if (n < 30 && B.PlateKinds > 30 && t < 4000 && I < 1) {
        // With 41 plate kinds d is 12 / 4 = 3. At t = 2000 the factor is sqrt(2000 / 600) = 1.83,
        // so d becomes floor(5.48) = 5.
        std::int32_t d = std::min(9, (B.PlateKinds - 29) / 4);
        if (t < 3500) d = static_cast<std::int32_t>(std::floor(std::sqrt((4000 - t) / 600) * d));
        n += d;
      } else if (n < 20 && (rects > 30 || (parts.RectHullAreaRatio() > 0.35 && rects > 20))) {
        // The added term can be negative when n is already large. With 60 shapes the root part is
        // ceil(sqrt(51)) = 8, so n = 10 grows by 8 - 5 to 13, while n = 19 drops by one to 18.
        n += std::min(20, RoundEvenInt32(std::ceil(std::sqrt(0.9 * K - 3)))) - n / 2;
      }
      // Many cheap cycles would reach the fixed collection slots too early for the workers, so the
      // schedule moves back. For n = 50 the delay is 20 / 6 + 5 / 5 = 4 cycles; for n = 64 it is 5
      // + 3 + 1 = 9.
      if (n > 35 && t < 2600 && t / K < 75) {
        std::int32_t d = (n - 30) / 6;
        if (n > 48) d += (n - 45) / 5;
        if (n > 63) d += (n - 60) / 4;
        DelayRectThreads(std::min(d, 12));
      }
      // For 22 shapes the bonus is 12 / 5 = 2 cycles, and it stops growing at 5. The reduction for
      // OptimizeCount 8 uses integer division, so 10 cycles become 8 and 6 become 5.
      if (n < 30 && t < 200 && oc == 9 && K > 10)
        n += std::min(5, (K - 10) / 5);
      else if (oc == 8 && n > 5)
        n -= n / 4;
    }
  } else if (oc > 7 && FIterTime > 0) {
    // 3. Continued job.
    n = ContinueBudget(t);
  }

  // 4. Common adjustments.
  const std::int32_t special = FGroupers != nullptr ? FGroupers->PartSpecialBlockCount() : 0;
  // Special blocks bring between 2 and 4 extra cycles: one block gives 2, six give 3, and eight or
  // more give 4.
  if (n < 4 && FIterTime < 100000 && special >= 1 && K > 1) n += std::min(4, std::max(2, special / 2));
  if (K < 4 && oc == 9) n = std::max(n, K + 1);
  if (oc < 6) n = RoundEvenInt32(n / 1.5);
  const std::int32_t shuffles = static_cast<std::int32_t>(M.FShuffleNodes.size());
  std::int32_t m = 0;
  // The m cycles added here are reserved for reordering: m seeds Sh below, so the fill loop has at
  // least that many shuffle entries to place.
  if ((n < 3 || A < 88) && shuffles > 0 && u0 != nullptr && *u0 > 0.55 && *u0 < 0.82 &&
      (B.PlateCount == 1 || B.LastPlateRate < 15)) {
    m = A < 30 && K > 4 && shuffles >= 2 ? 2 : 1;
    n += m;
  }
  const bool jigsaw = S.FRectRatio > 2 && K < 10 && parts.EveryOnlyOne() &&
                      ((B.PlateCount == 1 && !B.Completed) || (B.PlateCount == 2 && B.Completed && B.LastPartCount == 1));
  // From here on n is positive. Leaving now keeps the list as the caller passed it, because the
  // entries are first written below.
  if (n <= 0) return n;

  // 5. Counters.
  std::int32_t F = 0;
  // F, L, Sh, Bk, C and the later counters each say how many entries of one kind the fill loop
  // should write. This one stops at two shapes that have more than 3 pieces and fill less than
  // half.
  for (std::int32_t i = 0; i < K && F < 2; ++i)
    if (parts[i]->GetTotal() > 3 && parts[i]->GetFillRatio() < 0.5) ++F;
  std::int32_t L = 0;
  if (K > 1 && S.FRectRatio > 2 &&
      ((!B.Completed && B.LastPlateRate < 80 && B.PlateCount < 9) ||
       (B.PlateCount > 1 && B.PlateCount < 9 && std::abs(B.LastPlateRate - B.UsageRate) > 1 && B.LastPlateRate < 15 &&
        B.UsageRate < 80)))
    L = 1;
  std::int32_t Sh = m;
  // A lone shuffle node reaches the second test when m has already reserved its cycle. A SwapId of
  // -3 then raises Sh from 1 to 3.
  if (shuffles > Sh)
    Sh = shuffles;
  else if (shuffles == 1 && M.FShuffleNodes[0]->SwapId < -1)
    Sh = std::max(Sh, std::abs(M.FShuffleNodes[0]->SwapId));
  // This is the zero-based index of the last plate covered by both counts; P, derived from it,
  // ends up in IterPlate.
  const std::int32_t top = std::min(B.PlateCount, B.PlateKinds) - 1;
  std::int32_t P = top - 1, Bk = 0;
  if (top > 18 && FPlates != nullptr && top < FPlates->Count()) {
    std::int32_t stopAt = -1;
    // The walk goes back over at most seven plates and stops at the first one filled to 72 or
    // more. A plate without a rate is passed over, and one below 20 weighs double.
    for (std::int32_t i = top; i >= top - 6; --i) {
      const double* rate = B.PlatesRate.Find((*FPlates)[i]->GetID());
      if (rate == nullptr) continue;
      if (*rate >= 72) {
        stopAt = i;
        break;
      }
      Bk += *rate < 20 ? 2 : 1;
    }
    if (Bk > 0) {
      Bk = std::min(Bk, 3);
      // P is the first plate after the well-filled one. With top = 20 and rates 15, 50 and 80 on
      // plates 20, 19 and 18, Bk is 3, stopAt is 18 and P is 19; as that is top - 1, Bk drops to
      // 2.
      P = stopAt < 0 ? top - 6 : stopAt + 1;
      if (P == top - 1 && Bk == 3) Bk = 2;
      if (P == top && (B.LastPartCount < 4 || B.LastDecideCount < 2)) P = top - 1;
      // If enough cycles remain after F and L, a single retry becomes two and starts one plate
      // earlier.
      if (n - F - L >= 3 && Bk == 1) {
        Bk = 2;
        P -= 1;
      }
    }
  }
  std::int32_t C = S.FRectRatio < 2 && S.FRectPartNum > 2 && S.FAvgPartRatio < 0.25 ? 1 : 0;

  // 6. Entries written directly.
  auto entry = [](std::uint8_t Placement, std::uint8_t Selection, std::uint8_t Order, TResultTree* Node) {
    // Starting from Create() leaves the fields not passed here, such as PlateId and IterPlate, at
    // their defaults.
    TMetaHeuristics e = TMetaHeuristics::Create();
    e.Placement = Placement;
    e.Selection = Selection;
    e.NestOrder = Order;
    e.Node = Node;
    return e;
  };
  const double taskHull = FNestingTask->FNestingPartTotalHullArea;
  if (level != 0 && FNestParam.AngleStep < 90 && I <= 0) {
    const std::int32_t arcs = parts.LArcCount(2);
    // The required share of the hull area falls as arc shapes increase: 20 of them need more than
    // 0.3, and from 40 on the bound stays at 0.1.
    if (arcs >= 2 && parts.LArcTotalHullArea() / taskHull > 0.5 - std::min(0.4, 0.01 * arcs)) {
      TMetaHeuristics e = entry(18, 18, 9, shapeNode(1));
      List.push_back(e);
      if (arcs > 3) {
        e.NestOrder = 8;
        List.push_back(e);
      }
    }
  }
  if (I <= 0 && level != 0) {
    const std::int32_t g = TGroupClusterDict::MabbGroupsCount(FGroupers, parts, width0);
    if (g > 2 && static_cast<double>(g) / K > 0.78) List.push_back(entry(9, 9, 4, shapeNode(0)));
    // The pointer is loaded once so that the null test and the call see the same dictionary.
    // Without one, f is 0 and the test on ratio fails.
    TGroupClusterDict* global = TGroupClusterDict::GlobalDict.load();
    const double f = global != nullptr ? global->FreeGroupsTotalHullArea() : 0.0;
    const double ratio = f / FNestDoc->FNestingPartTotalHullArea;
    // Above 0.35 the ratio is enough alone; between 0.25 and 0.35 the groups must also exceed 0.4
    // of the non-rectangular hull area. The 1e-6 floor prevents a division by zero when all shapes
    // are rectangles.
    if (ratio > 0.25 && (ratio > 0.35 || f / std::max(parts.NotRectTotalHullArea(), 1e-6) > 0.4))
      List.push_back(entry(0, 25, 0, shapeNode(0)));
  }
  if (hasBest) {
    const std::int64_t p = M.FindLayout1(FCurrentBest, FGroupers);
    TNestPlate* plate = p > -1 ? FPlates->GetPlate(p) : nullptr;
    if (plate != nullptr && plate->ShortEdgeAlongY()) {
      // The start node stays null on purpose: TryUseHeurNode then finds the node from PlateId.
      TMetaHeuristics e = entry(0, 9, 0, nullptr);
      e.PlateId = p;
      List.push_back(e);
    }
  }
  std::int32_t artCount = 0;
  if (level != 0) {
    const bool adj = NeedAdjustRectOrder();
    const bool art = adj || TGroupClusterDict::ArtShapesIsMore(FGroupers, parts, width0, 2);
    artCount = TGroupClusterDict::ArtShapesCount(FGroupers, parts, width0);
    if (art || artCount > 1) {
      const std::int32_t R = parts.RectShapeCount();
      TResultTree* node = shapeNode(0);
      TMetaHeuristics e = entry(0, 0, 4, node != nullptr ? node : root);
      if (artCount > 1 && !adj) e.Selection = 12;
      List.push_back(e);
      // With more than one non-rectangular shape a second selection is queued as well, and n grows
      // by one so that the extra entry does not take a slot from the fill loop.
      if (K - R > 1) {
        n += 1;
        e.Selection = 12;
        List.push_back(e);
        // A missing shape node was replaced by root above, so the comparison with root also keeps
        // a null node from being dereferenced here.
        if (e.Node != root && !e.Node->FNestAmountEnough) {
          e.Node = e.Node->ParentTree();
          List.push_back(e);
        }
      }
    }
  }
  std::int32_t SG = level != 0 && K < 30 && FGroupers != nullptr && FGroupers->HasSpecGroup(4) ? 1 : 0;
  const std::int32_t others = FGroupers != nullptr ? FGroupers->OtherPartGroupCount() : 0;
  // One group gives 1 entry because the halved count is raised to 1; four or more groups give 2.
  std::int32_t OG = others > 0 ? std::max(1, std::min(others / 2, 2)) : 0;
  if (level != 0 && CanUseJigsawStrategy()) List.push_back(entry(16, 16, 3, root));
  std::int32_t N6 = 0;
  bool keep = true;
  if (level != 0 && parts.NeedNestOrder6()) {
    List.push_back(entry(0, 0, 6, shapeNode(0)));
    TMetaHeuristics e = entry(0, 12, 6, root);
    if (artCount > 1 && n > 8) {
      e.NestOrder = 64;
      List.push_back(e);
    }
    e.NestOrder = 6;
    List.push_back(e);
    // Several entries were just written directly, so a small budget is widened by one to leave the
    // fill loop some room.
    if (n < 5) n += 1;
    List.push_back(entry(0, 0, 10, nullptr));
  }
  const auto* leaf = static_cast<const TResultTree*>(B.Source);
  if (hasBest && B.PlateKinds >= 2 &&
      (FlagAllows(S.FSingleRegularNestFlag0.load()) || FlagAllows(S.FSingleRegularNestFlag1.load())) &&
      (TResultManager::FinaleIsLayout2(leaf, 1) ||
       (B.LastPlateRate < 9 && B.PlateKinds >= 3 && K > 5 &&
        TGroupClusterDict::ArtShapesCount(FGroupers, parts, width0) >= 2 &&
        parts.RectHullAreaRatio() * B.PlateCount < 3))) {
    // N6 reserves entries for replaying the final plates, and keep decides whether they carry
    // IterPlate -2 or -3.
    N6 = 2;
    const auto* last = leaf != nullptr ? dynamic_cast<const TResultTree*>(TBasicNode::LastPlateNode(leaf)) : nullptr;
    // The usage rate is scaled by 100 to be comparable with LastPlateRate, which is in percent.
    const double u = 100 * TResultManager::PlateUsageRate(last);
    const double lp = B.LastPlateRate;
    if (B.PlateKinds >= 3 && lp < 25) {
      // keep falls when the two rates are low together: 20 and 62 sum to 82, which is below 85
      // with u under 66, so it becomes false; 20 and 70 leave it true.
      if ((lp < 10 && u < 65) || lp + u < 80 || (u < 66 && lp + u < 85)) keep = false;
    } else if (B.PlateKinds >= 4 && lp < 30 && lp + u < 80) {
      keep = false;
      N6 = 3;
    }
  }
  std::int32_t Ol = 0, SL = 0;
  if (level != 0) {
    // The overload taking a number serves as a yes/no test, while the one taking the plate's box
    // gives a count that limits Ol. For n = 20 without a plate Ol is therefore 0, and for n = 30
    // the last case gives 5.
    if (parts.NeedSortByLength(std::max(100.0, width0)))
      Ol = std::min(5, n / 4 + 1);
    else if (n < 26)
      Ol = std::min(std::min(4, n / 5), plate0 != nullptr ? parts.NeedSortByLength(plate0->BoundBox()) : 0);
    else
      Ol = std::min(5, n / 6);
    if (K > 10 && n > 15 && parts.RectShapeCount() > 8) SL = std::min(3, n / 7);
  }

  // 7. Fill loop.
  std::int32_t jigsawUsed = 0;
  // n is a target for the whole list, so entries already there, including those the caller passed
  // in, use up slots. If they reach n the loop does not run. Each round appends exactly one entry.
  while (static_cast<std::int32_t>(List.size()) < n) {
    const std::int32_t len = static_cast<std::int32_t>(List.size());
    TMetaHeuristics e = TMetaHeuristics::Create();
    if (Ol == -1) {
      e.NestOrder = 10;
      Ol = -2;
    }
    // The slot halfway through the list is offered to shapes lying tilted in the best layout. It
    // is missed when the direct entries already go past that position.
    if (len == n / 2 && hasBest && S.FShapeNestTypes) {
      TNestPartShapes collected;
      for (std::int32_t k = 0; k < 6; ++k) {
        TNestPartShape* shape = nullptr;
        const std::int64_t id = M.FindLayoutAndShape(FCurrentBest, shape, collected);
        if (shape == nullptr || id <= -1) break;
        collected.Add(shape);
        TNestPlate* plate = FPlates->GetPlate(id);
        if (plate == nullptr || !plate->ShortEdgeAlongY()) continue;
        const TVHPolygonList* polys = shape->GetPolygons();
        TVPolyline2D outline;
        // A shape without polygons, or with an empty first one, is measured with an empty outline
        // instead of indexing into nothing.
        if (polys != nullptr && !polys->Empty() && !(*polys)[0].Empty()) outline = (*polys)[0].Outer();
        if (S.CalcTiltAngle(outline, plate->BoundBox()) > 0) S.FShapeNestTypes->AddOne(shape, plate->SizeCode(), 1);
      }
      const TNestPartShapes tilted = S.FShapeNestTypes->NestCaseShapes(1);
      if (tilted.Count() > 0 && FNestParam.AngleStep < 90) {
        e.PlateId = M.BranchFirstNestId(FCurrentBest, tilted);
        e.Placement = 14;
        List.push_back(e);
        // Leaving the round here spends no counter, so the kinds waiting below are merely pushed
        // one slot later.
        continue;
      }
    } else if (len == n / 2 + 1 && hasBest) {
      // The slot after the midpoint goes to the plate from FindLayout3; for n = 10 these two
      // special slots are 5 and 6. An answer of -1 lets the normal choice below fill it.
      const std::int64_t p = M.FindLayout3(FCurrentBest);
      if (p != -1) {
        e.PlateId = p;
        e.Placement = 15;
        List.push_back(e);
        continue;
      }
    }
    // The order of these branches is the priority: the first counter above 0 takes the slot. OG =
    // 1, L = 1 and F = 2 yield selections 11, 2, 1, 1. Counters that get no slot before n is
    // reached are dropped, except N6.
    if (OG > 0) {
      e.Selection = 11;
      --OG;
    } else if (C > 0) {
      e.Selection = 6;
      --C;
    } else if (L > 0) {
      e.Selection = 2;
      --L;
    } else if (F > 0) {
      e.Selection = 1;
      --F;
    } else if (SG > 0) {
      e.Selection = 14;
      e.NestOrder = 10;
      e.Node = root;
      --SG;
    } else if (Sh > 0) {
      e.NestOrder = 1;
      --Sh;
    } else if (Ol > 0 && n - len < Ol + 6) {
      // Length-sorted entries are held back for the end of the list: with Ol = 3 they start once 8
      // or fewer slots remain. The first one of this order starts from the root.
      e.NestOrder = 5;
      if (!List.ContainsOrder(5)) e.Node = root;
      if (--Ol == 0) Ol = -1;
    } else if (N6 > 0 && n - len < N6 + 3) {
      // N6 counts down, so a value of 3 produces orders 7, 7 and 6.
      e.NestOrder = N6 >= 2 ? 7 : 6;
      e.Selection = 12;
      e.IterPlate = keep ? -2 : -3;
      --N6;
    } else if (SL > 0) {
      e.NestOrder = 13;
      e.Node = root;
      --SL;
    } else if (Bk > 0) {
      e.IterPlate = P;
      --Bk;
    } else if (List.empty()) {
      e.Selection = 6;
    } else {
      // NoOrder marks a slot that no counter claimed; the jigsaw rule below and the slender-shape
      // pass in step 8 look for this mark.
      e.NestOrder = THeuristicsList::NoOrder;
    }
    // At most two entries become jigsaw tries, and none once 4 or fewer slots remain.
    if (jigsaw && jigsawUsed < 2 && n - len > 4 && level > 0 && (e.NestOrder == THeuristicsList::NoOrder || e.IsDefault())) {
      e.Placement = 2;
      e.Node = root;
      ++jigsawUsed;
    }
    List.push_back(e);
    // Replays still waiting when the list is full extend the budget, and the returned n includes
    // them.
    if (static_cast<std::int32_t>(List.size()) == n && N6 > 0) n += N6;
  }

  // 8. Final touches.
  if (n > 3 && !List.empty() && List.back().Placement == 0) List.back().Placement = 1;
  // When most shapes are slender, unclaimed entries are turned into length-oriented orders instead
  // of repeating a plain cycle.
  if (n > 12 && K > 3 && parts.SlenderCount(2.0) > 2 && static_cast<double>(parts.SlenderCount(1.1)) / K > 0.8) {
    std::int32_t c = 0;
    // The positions visited are 9, 11, 13, 15, 17, then every one from 18 on. The last entry is
    // left out, so its placement set above survives.
    for (std::int32_t i = 9; i < static_cast<std::int32_t>(List.size()) - 1; i += i <= 16 ? 2 : 1) {
      TMetaHeuristics& e = List[static_cast<std::size_t>(i)];
      if (e.NestOrder != THeuristicsList::NoOrder && !e.IsDefault()) continue;
      // The first two free entries, or three when n is above 30, get order 11, with the first and
      // third starting from the root. Later ones past index 20 get order 12.
      if (c < 2 || (c < 3 && n > 30)) {
        e.NestOrder = 11;
        if (c % 2 == 0) e.Node = root;
        ++c;
      } else if (c > 1 && i > 20) {
        e.NestOrder = 12;
        e.Node = root;
      }
    }
  }
  return n;
}

// --- Rect-block schedule ---

std::int32_t TAutoNester::PrepareRectBlocks() {
  TResultManager& M = *GetNestManager();
  TUtilStrategy& S = *FNestStrategy;
  TRectWorkerAccess& W = RectWorkers();
  const TRectThreadSchedule& Q = FRectSchedule;
  const std::int32_t c = M.FOptCounter;
  // This is a reference into the result manager, so a cycle granted here stays granted even when
  // the method answers -1, as with the remote grant just below.
  std::int32_t& b = M.FTimeLimit;
  const std::int32_t T = FNestParam.NestTime;
  const std::int64_t secs = FNestDoc->Seconds();
  const bool level = FNestParam.StrategyLevel != 0;
  // -1 means nothing was collected. Code 0 is a real answer (worker X), so callers must compare
  // with -1 and not with 0.
  std::int32_t r = -1;
  using RW = TRectWorker;
  auto used = [&S](std::uint8_t Mode) { return S.IsRectArrayModeUsed(Mode); };
  auto filled = [&W](RW w) { return W.StoreSizeCodes(w) > 0; };

  // 1. The remote run may grant one more cycle.
  if (b < 1 && TCloudEngineNest::IsWaiting.load()) b += 1;
  // 2.
  if (FNestParam.AngleStep > 90 || FNestParam.OptimizeCount < 8) return -1;

  // 3. Scheduled collection: the first row whose test holds.
  auto late = [&](RW w, std::int32_t Code, std::int32_t More) {
    // More is the block count that has to be exceeded: YR passes 1 and so needs two blocks, the
    // others need one.
    if (W.Collect(w, false) > More) {
      r = Code;
      if (b < 2) b += 1;
    }
  };
  // One row at most runs per call, even if its worker then delivers nothing. When two slots fall
  // on the same cycle, the upper row wins.
  if (c == Q.ThreadA) {
    const std::int32_t got = W.Collect(RW::A, false);
    if (filled(RW::A) && got > 0) {
      r = 1;
      // The two raises build on each other: 0 becomes 4 and then 6, 1 becomes 5 and stays there, 3
      // becomes 5.
      if (b < 3) b += 4;
      if (b < 5) b += 2;
      // As the raises above end at 6 or less, b > 6 holds here when the budget was already that
      // large on entry.
      if (!W.Exists(RW::D) && (TBlockNester::HeuristicFlag0() == 1 || (W.StoreBlocks(RW::A) > 2 && b > 6))) W.StartD();
    }
  } else if (c == Q.ThreadB && b > 0) {
    const std::int32_t got = W.Collect(RW::B, false);
    if (filled(RW::B) && got > 0) {
      if (b < 3) b += 2;
      W.StartCG();
      r = 2;
    }
  } else if (c == Q.ThreadD && W.Exists(RW::D) && b > 0 && level) {
    W.Collect(RW::D, false);
    if (filled(RW::D)) {
      r = 4;
      if (b < 3) b += 2;
    }
  } else if (c == Q.ThreadC && W.Exists(RW::C) && b > 0) {
    late(RW::C, 3, 0);
  } else if (c == Q.ThreadE && W.Exists(RW::E) && b > 0 && level) {
    late(RW::E, 5, 0);
  } else if (c == Q.ThreadY && W.Exists(RW::Y) && b > 0 && level) {
    late(RW::Y, 7, 0);
  } else if (c == Q.ThreadYR && W.Exists(RW::YR) && b > 0 && level) {
    late(RW::YR, 8, 1);
  } else if (c == Q.ThreadX && W.Exists(RW::X) && b >= 0) {
    // Unlike its neighbours this row accepts a budget of 0, and a successful collection then lifts
    // it to 1.
    late(RW::X, 0, 0);
  } else if (c == Q.ThreadG && W.Exists(RW::G) && b > 0) {
    late(RW::G, 6, 0);
  } else if (c == Q.ThreadYS && W.Exists(RW::YS) && b > 0 && level) {
    late(RW::YS, 17, 0);
  } else if (c == Q.ThreadYSAdd && W.Exists(RW::YS) && W.Exists(RW::YSAdd) && b > 0 && level) {
    late(RW::YSAdd, 27, 0);
  } else if (c == Q.ThreadYT && W.Exists(RW::YT) && b > 0 && level) {
    late(RW::YT, 18, 0);
  } else if (c == Q.ThreadYTAdd && W.Exists(RW::YT) && W.Exists(RW::YTAdd) && b > 0 && level) {
    late(RW::YTAdd, 28, 0);
  } else if (c >= Q.ThreadFR && W.Exists(RW::FR) && level && !used(33) &&
             (W.Finished(RW::FR) || b <= 15 || (T > 0 && b <= 50))) {
    // This slot is a lower bound, not an exact cycle, so the row can be tried again later until
    // its mode is used. An unfinished worker is waited for once the budget is low, because
    // collecting blocks the job.
    late(RW::FR, 10, 0);
  }

  // 4. Late collections while nothing was collected.
  if (r == -1 && c >= Q.ThreadF && W.Exists(RW::F) && level && !used(32) &&
      (W.Finished(RW::F) || b <= 10 || (T > 0 && b <= 30)))
    late(RW::F, 9, 0);
  // The same waiting rule as for F applies: an unfinished worker is collected at a budget of 10 or
  // less, or of 30 or less when a nest time is set.
  if (r == -1 && c >= Q.ThreadZ && W.Exists(RW::Z) && level && !used(36) &&
      (W.Finished(RW::Z) || b <= 10 || (T > 0 && b <= 30))) {
    const std::int32_t got = W.Collect(RW::Z, false);
    if (got > 0) r = 11;
    if (got > 2 && b < 2) b += 1;
  }
  if (r == -1 && c >= Q.ThreadJoker && W.IlpExists() && TUtilStrategy::FIteratedCount.load() < 1 && !used(39) &&
      W.CanStartILP() &&
      (W.IlpFinished() || (b < 3 && T <= 0) || (T > 0 && b < 10 && static_cast<double>(secs) > T * 60 - 15))) {
    // The join waits for the worker, so it is put off until the worker is done or time is short:
    // with NestTime 2 and b below 10 that is after 105 seconds.
    W.JoinIlp();
    if (W.IlpBlocks() >= 1) {
      r = 12;
      if (b < 2) b += 1;
    }
  }
  // The P and Q results change the answer but grant no cycle, unlike most collections above.
  if (r == -1 && c >= Q.ThreadP && W.Exists(RW::P) && !used(34) && (W.Finished(RW::P) || b <= 5 || (T > 1 && b <= 15)))
    if (W.Collect(RW::P, false) > 0) r = 34;
  if (r == -1 && c >= Q.ThreadQ && W.Exists(RW::Q) && !used(35) &&
      (W.Finished(RW::Q) || (b < 3 && T <= 0) || (T > 0 && b < 9 && static_cast<double>(secs) > T * 60 - 10)))
    if (W.Collect(RW::Q, false) > 2) r = 35;

  // 5.
  if (b != 0) return r;

  // 6. Budget exhausted: the first row whose worker exists, whose mode is unused and whose
  // further test holds.
  struct TLastRow {
    RW Worker;
    std::uint8_t Mode;
    // For most rows this says that the worker's regular slot has not passed yet, so its result can
    // still be fetched ahead of time.
    bool Test;
    std::int32_t Code;
    bool Granting;  // b := 1 on success
  };
  // The row order is the priority. D and X have no slot limit and leave the budget at 0 when they
  // succeed.
  const TLastRow rows[] = {{RW::A, 21, c < Q.ThreadA, 1, true},   {RW::B, 22, c <= Q.ThreadB, 2, true},
                           {RW::C, 23, c <= Q.ThreadC, 3, true},  {RW::D, 24, true, 4, false},
                           {RW::E, 25, c <= Q.ThreadE, 5, true},  {RW::F, 32, c <= Q.ThreadF, 9, true},
                           {RW::YS, 57, c <= Q.ThreadYS, 17, true}, {RW::YSAdd, 67, c <= Q.ThreadYSAdd, 27, true},
                           {RW::Y, 27, c <= Q.ThreadY, 7, true},  {RW::G, 26, c <= Q.ThreadG, 6, true},
                           {RW::X, 20, true, 0, false}};
  for (const TLastRow& row : rows) {
    // YSAdd builds on YS, so both must exist, as in the scheduled row above.
    const bool exists = row.Worker == RW::YSAdd ? W.Exists(RW::YS) && W.Exists(RW::YSAdd) : W.Exists(row.Worker);
    if (!exists || used(row.Mode) || !row.Test) continue;
    bool ok;
    if (row.Worker == RW::YS || row.Worker == RW::YSAdd) {
      // These two are skipped while running, and the search moves on to the next row; the other
      // workers are waited for.
      if (!W.Finished(row.Worker)) continue;
      ok = W.Collect(row.Worker, false) > 0;
    } else {
      if (!W.Finished(row.Worker)) W.Collect(row.Worker, true);
      // Y must offer two size codes to count, the others one.
      ok = W.StoreSizeCodes(row.Worker) >= (row.Worker == RW::Y ? 2 : 1);
    }
    if (ok) {
      r = row.Code;
      if (row.Granting) b = 1;
    }
    // The first eligible row ends the search even if it produced nothing; r then keeps its earlier
    // value.
    break;
  }

  // 7. The integer-program worker finishes early.
  if (c >= Q.ThreadJoker && !used(39) && W.IlpExists() && TUtilStrategy::FIteratedCount.load() < 1 && W.IlpRunning()) {
    // The budget is 0 at this point. Setting it to 2 leaves cycles in which step 4 can collect the
    // worker's blocks on a later call.
    W.FinishIlpEarly();
    b = 2;
  }
  return r;
}

// --- Mode tests ---

bool TAutoNester::CanNestUseRectMode(std::uint8_t Mode) {
  TUtilStrategy& S = *FNestStrategy;
  // A used mode is refused before anything else, so such a call never raises the budget.
  if (S.IsRectArrayModeUsed(Mode)) return false;
  TResultManager& M = *GetNestManager();
  TRectWorkerAccess& W = RectWorkers();
  const std::int32_t c = M.FOptCounter;
  std::int32_t& b = M.FTimeLimit;
  const TNestPartShapes& parts = *FNestingTask->FNestingParts;
  const std::int32_t K = parts.Count();
  TNestPartShape* F1 = K > 0 ? parts[0] : nullptr;
  TNestPlate* plate0 = FPlates != nullptr && FPlates->Count() > 0 ? (*FPlates)[0] : nullptr;
  bool grant = false;
  auto circle = [&](std::int32_t i, std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4, std::int32_t bMax) {
    // The more a circle worker has to show, the earlier it is accepted. Mode 40 takes an
    // unfinished worker from cycle 19, one block from 17, two from 15, and a finished one with a
    // block from 12. While it still runs, b must also be below bMax.
    if (!W.CircleExists(i)) return false;
    const bool fin = W.CircleFinished(i);
    const std::int32_t blocks = W.CircleBlocks(i);
    return ((c > c1 && !fin) || (c > c2 && blocks >= 1) || (c > c3 && blocks >= 2) || (c > c4 && fin && blocks >= 1)) &&
           (fin || b < bMax);
  };
  switch (Mode) {
    case 2:
      if (F1 != nullptr && plate0 != nullptr && FGroupers != nullptr) {
        // Beyond the common tests one of three must hold: a single shape, a shape with over 0.8 of
        // the hull area still to nest, or a piece count per plate ratio above 0.85 of the
        // estimate.
        grant = !FNestParam.CoedgePartly() && c >= 2 && c <= 3 && F1->GetTotal() >= 12 && FGroupers->HasGroup(F1) &&
                F1->GetShapeFeature() != 3 &&
                (K == 1 || F1->UnnestedHull(true) / FNestingTask->FNestingPartTotalHullArea > 0.8 ||
                 static_cast<double>(F1->GetTotal()) / plate0->Ratio() >
                     0.85 * F1->NestedEvaluate(plate0->AvailArea(), true));
      }
      break;
    case 13:
      grant = F1 != nullptr && plate0 != nullptr &&
              (plate0->IsRect() || (FPlates != nullptr && FPlates->FirstRectAllNested(F1, 6))) && !F1->IsLock() &&
              FNestParam.AngleStep < 90 && S.FSingleBlockCalcThread != nullptr && F1->IsUnknownFeature() &&
              S.CanShapeNestUseBlock(F1, 7);
      break;
    case 16:
      grant = S.FSpecialBlockCalcThread != nullptr && FlagAllows(S.FSpecialNestFlag.load());
      break;
    case 17:
      grant = S.FRegularBlockCalcThread0 != nullptr && FlagAllows(S.FSingleRegularNestFlag0.load()) &&
              FNestParam.AngleStep <= 90;
      break;
    case 18:
      grant = S.FRegularBlockCalcThread1 != nullptr && FlagAllows(S.FSingleRegularNestFlag1.load()) &&
              FNestParam.AngleStep <= 90;
      break;
    case 19:
      // A running thread is enough, but once it has finished the flag must be positive, so -1 no
      // longer counts here.
      grant = S.FRegularBlockCalcThread2 != nullptr && (b <= 2 || c > 12) &&
              (!S.FRegularBlockCalcThread2->Finished() || S.FSingleRegularNestFlag2.load() > 0);
      break;
    case 29:
      if (S.FRegularMirrorNestThread != nullptr && (b <= 3 || c > 12)) {
        // Finished is read before the flag: in the reverse order a thread ending between the two
        // reads could pair a finished state with an outdated flag.
        const bool fin = S.FRegularMirrorNestThread->Finished();
        const std::int32_t flag = S.FMirrorNestFlag.load();
        grant = !fin || flag > 0;
        if (grant && fin && flag == 1 && FGroupers != nullptr) {
          TNestPartBlock* blk = FGroupers->GetFirstMirrorBlock();
          if (blk != nullptr) {
            const std::int32_t p = blk->PartCount();
            std::int32_t mx = 0;
            TNestedParts& placed = blk->NestedParts();
            TNestPartShape* origin = placed.Count() > 0 ? placed[0]->GetOriginPart() : nullptr;
            TGroupCluster* cluster = origin != nullptr ? FGroupers->FindCluster(origin) : nullptr;
            if (cluster != nullptr) mx = cluster->SpecialBlocks().MaxNestAmount(blk->GetSizeCode());
            // The mirror block must compete with the cluster's largest special block. Against 11
            // parts a block of 10 is refused; a block of 12 is accepted against 13 but refused
            // against 14. Without a cluster mx is 0 and the grant stands.
            if ((p < 12 && p < mx) || p < mx - 1) grant = false;
          }
        }
      }
      break;
    case 30:
      if (FNestParam.StrategyLevel != 0 && K > 1 && c > 14 && S.SingleRectModeUsed() >= 2 && b <= 3 &&
          FGroupers != nullptr && FGroupers->PartSpecialBlockCount() > 0) {
        const std::int32_t t = FGroupers->PartSpecialBlockTypeCount(12);
        if (t > 1) {
          grant = true;
        } else if (t == 1) {
          const std::int32_t big = parts.Biggest();
          TGroupCluster* cluster = big >= 0 ? FGroupers->FindCluster(parts[big]) : nullptr;
          // With a single block type the grant depends on the biggest shape: it is refused if that
          // shape's cluster already holds block 12.
          grant = cluster == nullptr || !cluster->SpecialBlocks().ContainsBlock(12);
        }
      }
      break;
    case 40:
      grant = circle(0, 18, 16, 14, 11, 4);
      break;
    case 41:
      grant = circle(1, 17, 15, 13, 10, 5);
      // A nearly spent budget gets one more cycle so that mode 40, if still unused, can follow
      // this one.
      if (grant && b < 2 && !S.IsRectArrayModeUsed(40)) b += 1;
      break;
    case 42:
      grant = circle(2, 19, 17, 15, 12, 3);
      break;
    default:
      break;
  }
  // Mirror reserve: one more cycle so that mode 29 still gets its turn.
  if (!(Mode == 29 && grant) && b == 1 && c < 13 && S.FMirrorNestFlag.load() > 0 && !S.IsRectArrayModeUsed(29)) b += 1;
  return grant;
}

bool TAutoNester::CanUseJigsawStrategy() {
  const TOneResult* B = CurrentBestResult();
  if (B == nullptr) return false;
  const TNestPartShapes& parts = *FNestingTask->FNestingParts;
  const std::int32_t K = parts.Count();
  TNestPlate* plate0 = FPlates != nullptr && FPlates->Count() > 0 ? (*FPlates)[0] : nullptr;
  if (K < 3 || K > 12 || FNestParam.AngleStep > 90 || plate0 == nullptr || !plate0->IsRect()) return false;
  // The parts must match the plate area within 5 percent: for an area of 200 the hulls must lie
  // between 190 and 210. The negated form also rejects a quotient that is not a number.
  if (!(std::abs(FNestingTask->FNestingPartTotalHullArea / plate0->GetArea() - 1) < 0.05)) return false;
  if (!((B->PlateCount == 1 && B->UsageRate > 55) || (B->PlateCount == 2 && B->LastPlateRate < 45))) return false;
  std::int32_t dense = 0;
  for (std::int32_t i = 0; i < K; ++i) {
    TNestPartShape* s = parts[i];
    // One locked shape, or one needed more than once, rules the strategy out for the whole job.
    if (s->GetTotal() != 1 || s->IsLock()) return false;
    if (s->GetFillRatio() > 0.79) ++dense;
  }
  // At most one shape may fill more than 0.79 of its hull; a second one ends the case for
  // interlocking.
  return dense < 2;
}

bool TAutoNester::NeedAdjustRectOrder() {
  if (FCurrentBest < 0) return false;
  const TNestPartShapes& parts = *FNestingTask->FNestingParts;
  TNestPlate* plate0 = FPlates != nullptr && FPlates->Count() > 0 ? (*FPlates)[0] : nullptr;
  if (plate0 == nullptr) return false;
  // Neighbours in list order are compared, so lists of fewer than two shapes answer false.
  for (std::int32_t i = 0; i + 1 < parts.Count(); ++i) {
    TNestPartShape* s = parts[i + 1];
    // The piece count must exceed what width, length and ratio allow: a width of 1500, a length of
    // 300 and a ratio of 2 give 2.5, so three pieces are enough.
    if (parts[i]->GetShapeFeature() != 2 && s->GetShapeFeature() == 2 &&
        s->GetTotal() > plate0->GetWidth() / s->Length() / plate0->Ratio())
      return true;
  }
  return false;
}

bool TAutoNester::TryUseHeurNode(const TMetaHeuristics& H, TResultTree*& Node) {
  const TUtilStrategy& S = *FNestStrategy;
  const TResultManager& M = *GetNestManager();
  // The strategy's current heuristics are tested here, not those in H. For these two kinds the
  // plate id takes precedence over a stored node.
  const bool applied = S.FSelectionHeuristics == 9 || S.FPlacementHeuristics == 14;
  if (!applied && H.Node != nullptr) {
    Node = H.Node;
    return true;
  }
  // On false Node is left untouched, so the caller's own choice stays in force.
  if (H.PlateId < 0) return false;
  Node = M.BranchPlateNodeById(FCurrentBest, H.PlateId);
  return true;
}

bool TAutoNester::NeedTryAnotherDir() {
  const std::int32_t T = FNestParam.NestTime;
  const TOneResult* B = CurrentBestResult();
  // The factor 37.8 is 63 percent of a minute: with NestTime 5 another direction is considered
  // from 189 seconds on. The null test on B comes first because the last term calls through it.
  return T >= 1 && B != nullptr && static_cast<double>(FNestDoc->Seconds()) >= T * 37.8 &&
         FNestParam.SmartDirection && FNestParam.AnotherDirection < 8 && FNestParam.OptimizeCount >= 2 &&
         FNestParam.AngleStep <= 180 && FNestingTask->FNestingSmallPartsRatio < 0.85 &&
         GetNestManager()->ResultCount() > 20 && B->NeedAnotherDirection();
}

}  // namespace quorvan
