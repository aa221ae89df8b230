// Replaying a stored placement option at the start of a plate (NestUseOption) and placing the
// job's user-defined groups before anything else on a plate (TryUdfGroupsFirst).
//
// Contract of the unit:
// - NestUseOption places an option's copies exactly as stored after a containment test of their
//   box against the plate and a collision test of every copy's every part (also those touching the
//   border of a plate without gap), or, for a group option (type 5), joins the copies into a new
//   rigid group (FTempGroup1) and places it at most 17 times as a temporary group. A group it
//   replaces moves to the add strategy's kept groups, since tree decisions may still name it.
// - FCompleteCount grows only by the parts registration took, times the plate ratio; parts nobody
//   took are freed (those the common-edge record may name go to FOrphanSchemeParts). The option at
//   FUseOption is deleted from FGoodNodes on every way out, also when an exception passes; an
//   exception of the registration passes to the iteration.
// - TryUdfGroupsFirst leaves FTreatMode at 0 on every way out; FIllegalList is cleared only on the
//   normal way out. The second treatment walks a snapshot of the marked groups, so treatments that
//   mark further shapes never disturb the walk.
#include <algorithm>
#include <memory>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/geometry/Point2D.h"
#include "platform/log/ErrorLog.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

constexpr std::int32_t MaxGroupReplays = 17;

}  // namespace

std::int32_t TUtilStrategy::RegisterReplayed(TNestedParts& Parts) {
  TNestPlate* plate = FCurrPlate;
  bool coedgeTried = false;
  std::int32_t registered = 0;
  auto settle = [&] {
    FCoedgedGroups.reset();
    ReleaseScheme(Parts, coedgeTried);
  };
  try {
    coedgeTried = true;
    TryCoedgeNest(FDecideShape, FDecideAngle, Parts);
    RegisterResults(plate, Parts);
    coedgeTried = false;
    registered = Parts.Count();
  } catch (...) {
    settle();
    throw;
  }
  settle();
  FCompleteCount += registered * std::max(1, plate->Ratio());
  return registered;
}

TNestPartShape* TUtilStrategy::NestUseOption(TNestedOption* Option) {
  // 4. The option goes however the replay ends.
  struct TOptionDrop {
    TUtilStrategy& S;
    ~TOptionDrop() {
      if (S.FUseOption >= 0 && S.FUseOption < S.FGoodNodes->Count()) (void)S.FGoodNodes->Extract(S.FUseOption);
    }
  } drop{*this};
  if (Option == nullptr || FCurrPlate == nullptr) return FDecideShape;

  if (Option->FOptionType == 5) {
    // 1.1 The copies as one rigid group; the group it replaces stays alive for the tree.
    auto* shapeGroup = dynamic_cast<TNestPartGroup*>(Option->FShape);
    const bool commoned = shapeGroup != nullptr && shapeGroup->IsCommoned();
    std::unique_ptr<TNestPartGroup> group =
        TPartGrouper::GeneratePartGroup(Option->FShape, Option->FTranses, Option->GetRadian(), commoned);
    if (FTempGroup1) FAddStrategy.load()->FKeptGroups.push_back(std::move(FTempGroup1));
    FTempGroup1 = std::move(group);
    // 1.2
    for (std::int32_t round = 0; round < MaxGroupReplays && FTempGroup1; ++round) {
      FBranchIdx = -1;
      std::int32_t decided = -1;
      ChooseTempGroup(FTempGroup1.get(), decided);
      if (decided < 0) break;
      FDecideAngle = TMathUtils::NormDeg(FAttachAngle + Rot2Angle(decided));
      TNestedParts list(false);
      FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
      try {
        GenerateNestScheme(FDecideShape, FDecideAngle, list, FCoedgedGroups.get());
      } catch (...) {
        FCoedgedGroups.reset();
        throw;
      }
      // A scheme that collided is empty; the same choice would come back.
      if (RegisterReplayed(list) == 0) break;
    }
  } else {
    // 2.1, 2.2
    std::unique_ptr<TNestedParts> parts = Option->MakeNestedParts();
    if (parts->Empty() || (*parts)[0]->Plate() != FCurrPlate) {
      UpdateProgress(false);
      return FDecideShape;
    }
    const TRect2D box = parts->BoundBox();
    // 2.3 The shrunk box of the copies within the plate's box.
    const std::int32_t rel = FCurrPlate->BoundBox().RelationWithRect(box.InflatedRect(-0.03), 1e-6);
    if (rel != 1 && rel != 3) {
      TCerr::W("Warning: Something Error in FUNC[NestUseOption]");
      UpdateProgress(false);
      return FDecideShape;
    }
    // 2.4 Every part of every copy against the plate and its placed parts.
    TNestEngine& engine = *FNestDoc->FNestEngine;
    for (TNestedPart* p : *parts) {
      TNestGeometricPack* pack = p->Part()->GetGeometricInfo();
      if (pack == nullptr || pack->Count() == 0 ||
          engine.DetectCollisionWithNestedPartsPlate(*pack, p->Radian(), p->Trans(), *FCurrPlate, false, false, false,
                                                     false)) {
        UpdateProgress(false);
        return FDecideShape;
      }
    }
    // 2.5
    FLineRight = box.xmax;
    FDecideShape = Option->FShape;
    FDecideAngle = Option->FAngle;
    FDecideTrans = Option->FTranses.empty() ? TPoint2D() : Option->FTranses.front();
    *FTranses = Option->FTranses;
    FBranchIdx = -1;
    // 2.6 Common-edge groups: all copies, or one group per copy of a commoned group.
    FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
    auto* group = dynamic_cast<TNestPartGroup*>(FDecideShape);
    const std::int32_t copies = static_cast<std::int32_t>(Option->FTranses.size());
    if (Option->FCoedgeStaus != 0) {
      FCoedgedGroups->push_back(std::make_unique<TGroup<TNestedPart*>>(parts->ToCoedgeGroup()));
    } else if (group != nullptr && group->IsCommoned() && copies > 0) {
      const std::int32_t run = std::max(1, parts->Count() / copies);
      for (std::int32_t i = 0; i < parts->Count(); i += run) {
        auto g = std::make_unique<TGroup<TNestedPart*>>();
        for (std::int32_t k = i; k < std::min(parts->Count(), i + run); ++k) g->push_back((*parts)[k]);
        FCoedgedGroups->push_back(std::move(g));
      }
    }
    // 2.7
    RegisterReplayed(*parts);
  }
  // 3.
  UpdateProgress(false);
  return FDecideShape;
}

void TUtilStrategy::TryUdfGroupsFirst(TUdfGroupList* Groups) {
  struct TTreatReset {
    TUtilStrategy& S;
    ~TTreatReset() { S.FTreatMode = 0; }
  } reset{*this};
  TAreaEnlighten* est = FAddStrategy.load()->FAreaEnlighten.get();
  // 1., 2.
  FTreatMode = 0;
  const std::int32_t count = Groups != nullptr ? Groups->Count() : 0;
  auto weight = [&](std::int32_t i) {
    TUdfGroup* g = (*Groups)[i];
    return g->GetHullArea() * g->GetFillRatio();
  };
  std::int32_t i = 0;
  while (i < count && !FGoBreak.load()) {
    const std::int32_t r = TreatOneGroup((*Groups)[i], FPartEnough);
    const double half = (est->PlateRemainArea() + est->FCurrEmptyArea) / 2.0;
    std::int32_t step = 1;
    while (i + step < count && (*Groups)[i + step]->GetHullArea() > half) ++step;
    while (r == 3 && i + step < count && weight(i + step) > 1.1 * weight(i)) ++step;
    i += step;
  }
  // 3. The marked user-defined groups once more, from a snapshot of the marks.
  FTreatMode = 1;
  for (TNestPartShape* key : FIllegalList->Keys())
    if (auto* g = dynamic_cast<TUdfGroup*>(key)) TreatOneGroup(g, FPartEnough);
  // 4.
  FTreatMode = 0;
  FIllegalList->Clear();
}

}  // namespace quorvan
