// The single-threaded form of the automatic assembly: every shape's cluster built in order on the
// caller's thread, with an array-best budget of its own.
//
// Contract of the unit:
// - AutoAssemble32 answers a new dictionary the caller owns, empty without a plate, without
//   AutoGroup or with AngleStep a multiple of 360. It walks the shapes in order and ends once
//   FStop is set; no worker, no partner list, no NFP request.
// - Fine angle steps (below 90) with OptimizeCount above 6 give every unlocked input part with
//   copies its regular angle first.
// - A shape gets a cluster only when it has at least two copies and passes the shape filters of
//   the grouping (no priority and no circle test here). Low-fill shapes get no pair candidates.
// - The array-best budget is counted here (BestArrayBudget32, and up to 20 for budget 10 and
//   more than 30 copies); the class-level counters of the group calculation are left alone, and
//   no minimum-MABB or free-type group is formed.
#include <memory>

#include "dispatch/AutoNestDispatcher.h"
#include "grouping/GroupSelection.h"
#include "grouping/GroupsCalcThread.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan {

namespace {

// The array-best conditions of the single-threaded assembly; Made groups were built so far, First
// tells the walk's first shape.
bool ArrayBest32Wanted(TNestPartShape& s, bool First, const TNsParam& P, TNestPlates& Plates,
                       const TGroupCandidates& C, std::int32_t Budget, std::int32_t Made) {
  if (!(P.OptimizeCount > 7 && P.AngleStep < 90 && !s.IsLock())) return false;
  const std::int32_t total = s.GetTotal();
  if (!(Made < Budget || (Budget == 10 && Made < 20 && total > 30))) return false;
  const double fill = s.GetFillRatio();
  if (s.OutlinePoints() >= 650 && fill >= 0.9) return false;
  TNestPlate& plate0 = *Plates[0];
  const double avail = plate0.AvailArea();
  const double occupied = s.OccupiedArea(true);
  if (!Plates.FirstCanNestIsRect(&s) && avail <= 500.0 * s.GetHullArea() &&
      !(First && Plates.RemnantPlatesArea() < total * occupied))
    return false;
  if (Plates.Count() == 1 && plate0.NestedArea() >= 0.25 * avail) return false;
  const std::int32_t rot = s.RotCount();
  if (rot < 2 && !(rot == 1 && fill < 0.81)) return false;
  if (C.Count() > 0 && C[0]->VeryGood()) return false;
  if (Made >= 3 && total * occupied <= 0.35 * avail) return false;
  return total > s.YColCountMax(plate0.GetWidth());
}

}  // namespace

std::int32_t TAutoNestDispatcher::BestArrayBudget32(std::int32_t OptimizeCount, std::int32_t StrategyLevel) {
  if (OptimizeCount < 2) return 2;
  if (OptimizeCount < 8) return 4;
  if (StrategyLevel < 1) return 6;
  return OptimizeCount > 8 ? 10 : 1;
}

std::unique_ptr<TGroupClusterDict> TAutoNestDispatcher::AutoAssemble32(const TAssemblyJob& Job) {
  auto dict = std::make_unique<TGroupClusterDict>();
  const TNsParam& P = *Job.Param;
  TNestPlates* plates = Job.Plates;
  if (plates == nullptr || plates->Empty() || !P.AutoGroup || P.AngleStep % 360 == 0) return dict;
  const TGroupFinders& finders = TGroupsCalcThread::Finders();
  const TNestPartShapes& shapes = *Job.Shapes;
  const std::int32_t n = shapes.Count();
  TNestPlate& plate0 = *(*plates)[0];
  const std::int32_t budget = BestArrayBudget32(P.OptimizeCount, P.StrategyLevel);
  std::int32_t made = 0;
  for (std::int32_t k = 0; k < n && !FStop.load(); ++k) {
    TNestPartShape& s = *shapes[k];
    const std::int32_t total = s.GetTotal();
    if (P.AngleStep < 90 && P.OptimizeCount > 6 && total != 0 && !s.IsLock())
      if (auto* part = dynamic_cast<TNestPart*>(&s)) part->CalcRegularAngle();
    if (total < 2 || !PassesShapeFilters(s, P, Job.BiggestPlateArea)) continue;

    auto cluster = std::make_unique<TGroupCluster>();
    const double fill = s.GetFillRatio();
    const bool lowFill = P.AngleStep <= 90 && fill < 0.36 && s.MabbRatio() < 0.42 && s.CalcArrayMinScore() < 0.6;
    TGroupCandidates C;
    if (!lowFill) finders.RecommendPartGroup(&s, 2, C, true, true);
    if (n == 1 && P.AngleStep <= 90 && P.OptimizeCount > 8 && fill < 0.35 && s.RotCount() == 1 && !s.IsLock() &&
        C.Count() == 1 && C[0]->FScore < 60.0)
      TPartGrouper::CalcGroup90(&s, cluster->SpecialGroups());
    const double arrayArea = C.Count() > 0 ? C[0]->FArea : 2.0 * s.BoundBox().AreaAbs();
    if (ArrayBest32Wanted(s, k == 0, P, *plates, C, budget, made)) {
      finders.CalcArrayBestGroup(&s, *cluster, arrayArea, Job.BiggestPlateArea);
      ++made;
    }
    const std::int32_t commonCount = P.CanCoedge && !lowFill ? AddCoedgeCandidates(s, P, C) : 0;
    const bool slender = P.AngleStep < 90 && fill < 0.42 && s.MabbRatio() < 0.4;
    AddRegularGroups(P, Job.Doc, C, *cluster, [&](const TGroupCandidate& c) {
      return slender && c.FillRatio() < 0.5 && s.CalcArrayMinScore() < 0.65;
    });
    TNestPartGroupList& regular = cluster->RegularGroups();
    if (k == 0 && regular.Count() > 0 && s.GetShapeFeature() == 6 && plate0.IsRect())
      if (auto special = TPartGrouper::CalcSpecialGroup2(&s, regular[0], plate0.GetWidth()))
        cluster->SpecialGroups().Add(std::move(special));
    FinishPairGroups(P, Job.Doc, C, commonCount, *cluster);
    dict->AddCluster(&s, std::move(cluster));
  }
  return dict;
}

std::unique_ptr<TGroupClusterDict> TAutoNestDispatcher::TryAutoAssemble32() {
  return AutoAssemble32(PassAssemblyJob());
}

}  // namespace quorvan
