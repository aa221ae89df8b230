// Treating one user-defined group (TreatOneGroup), placing one group (TryPlaceOneGroup) and the
// group location and rotation they and the group choices use (ChooseGroupLocation,
// TryGroupRotation).
//
// Contract of the unit:
// - Everything runs on the driver's thread. The group's per-angle box cache is read through
//   BoundBoxOfAngle, which holds the group's own lock and leaves it on every path.
// - Orientations. A group is tried at two orientations per location: index i is i × 180 degrees
//   under a rotation step of 180, else i × 90. A group remembers in its nest status the
//   orientations that found no feasible region (-1 none, 0 or 1 that index, 2 both); status 2 is
//   never tried again, and a plain group is not tried again at the index it remembers.
//   User-defined groups are tried again at that index, and never take the common-edge twin.
// - TryGroupRotation puts FUseRectArray back (placement heuristic 9 sets it to 2) however the
//   call ends.
// - TreatOneGroup ends a turn that changed nothing of the group's amount with code 3, so that a
//   scheme that keeps colliding under treat mode 1 cannot loop.
// - TryPlaceOneGroup. A failure inside one placement, until its registration starts, is written
//   to the error log as "Error in FUNC[TryPlaceOneGroup], Plate[p]: " and its text (unless the NFP
//   stop is set) and answers -1; a failure of the registration passes on after the closing step.
//   The closing step runs on every way out once the scheme list exists: FCompleteCount moves by
//   the parts registration took (times the plate ratio), never by the list's count, and the parts
//   nobody took are freed (or kept with the strategy while the plate's common-edge record may
//   still name them).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/log/ErrorLog.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

std::int32_t RatioOf(const TNestPlate* Plate) { return std::max(1, Plate->Ratio()); }

// Integer degrees into [0, 360).
std::int32_t NormDegInt(std::int32_t Deg) { return static_cast<std::int32_t>(TMathUtils::CycInc(std::int64_t{Deg}, std::int64_t{0}, std::int64_t{360})); }

// Longer side over shorter side of the box (infinite for a degenerate box).
double AspectRatio(const TRect2D& Box) {
  const double a = std::fabs(Box.Width()), b = std::fabs(Box.Height());
  const double lo = std::min(a, b), hi = std::max(a, b);
  return lo > 0.0 ? hi / lo : std::numeric_limits<double>::infinity();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Group location

std::int32_t TUtilStrategy::ChooseGroupLocation(TNestPartGroup* Group, std::int32_t i, TVPoint2DList& List) {
  if (Group == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[ChooseGroupLocation]");
  // 1.
  if (FGoBreak.load()) return -1;
  // 2. Reference values of the scoring.
  const bool udf = dynamic_cast<TUdfGroup*>(Group) != nullptr || IsUdfGroup(Group);
  FActGroup = Group;
  FAvoidCount = -1;
  FGravAvgHeight = std::numeric_limits<double>::max();
  FGravAbsHeight = 3.4028234663852886e38;
  FLeastShapeAmount = Group->GetAmount();
  _nestAmount = FLeastShapeAmount / RatioOf(FCurrPlate);
  // 3.
  _nestangle = FNestParam.RotStep == 180 ? i * 180 : i * 90;
  // 4. Locked groups keep the orientation of their pack.
  TNestGeometricPack* pack = Group->GetGeometricInfo();
  if (pack == nullptr) throw ENestError("Error in FUNC[ChooseGroupLocation]: group without pack");
  if (Group->IsLock() && FNestParam.RotStep < 180 && !udf) {
    const double first = pack->Radians().empty() ? 0.0 : pack->Radians().front() * 180.0 / std::numbers::pi;
    if (std::fabs(first + static_cast<double>(_nestangle % 180)) > 1e-6) return -1;
  }
  if (_nestAmount < 1) return -1;
  // 5. Off the angle grid.
  if (FNestParam.AngleStep > 90 || Group->IsLock()) {
    _nestangle += FInitialAngle;
    if (udf && FNestParam.RotStep == 180) _nestangle = NormDegInt(_nestangle + FGroupStartRot * 90);
  }
  // 6. The group actually placed.
  FArrayInfo.ArrayTrans1 = TPoint2D(0.0, 0.0);
  FArrayInfo.ArrayTrans2 = TPoint2D(0.0, 0.0);
  FSchemeCoedge = 0;
  FActGroup = Group;
  if (FMaxCoedgeAmount > 1 && !udf) {
    if (TNestPartGroup* twin = Group->GetCoedgedGroup()) FActGroup = twin;
  }
  // 7, 8. The feasible region.
  TNestGeometricPack* actPack = FActGroup->GetGeometricInfo();
  if (actPack == nullptr) throw ENestError("Error in FUNC[ChooseGroupLocation]: group without pack");
  const double radian = static_cast<double>(_nestangle) * std::numbers::pi / 180.0;
  TNFP nfp = actPack->NestEngine().CalcPartPackAllNFP(*actPack, radian, *FCurrPlate, FNfpRequired, true, true, false);
  if (nfp.Paths.empty()) return -2;
  ++FNestChoice;
  SimplifyTPathsInPlace(nfp.Paths, 0.005);
  NormalizeTPaths(nfp.Paths, *FCurrNfps);
  // 9, 10. Array vectors.
  if (_nestAmount > 1) {
    FSchemeCoedge = CalcGroupCoedgeArrayInfo(FArrayInfo, FActGroup, _nestangle);
    if (FSchemeCoedge == 0 || FArrayInfo.ArrayTrans1.Length() < 0.001) {
      const bool tall =
          FUseRectArray == 5 || Group->BoundBoxOfAngle(NormDegInt(_nestangle)).Height() > FCurrPlateHeight / 3.0;
      // The best array of a free-rotation group, when it runs along an axis.
      TArrayInfo best{};
      bool useBest = false;
      auto* freeRot = dynamic_cast<TFreeRotGroup*>(FActGroup);
      if (FUseRectArray == 2 && freeRot != nullptr && i == 0 && !tall) {
        best = freeRot->GetBestArray();
        useBest = AlongAxis(best.ArrayTrans1) != 0;
      }
      if (FUseRectArray == 12) {
        CalcArrayInfo(FArrayInfo, FActGroup, _nestangle, true, true);
      } else if (useBest) {
        FArrayInfo = best;
      } else if (FUseRectArray == 8) {
        CalcArrayInfo(FArrayInfo, FActGroup, _nestangle, true, false);
      } else {
        CalcArrayInfo(FArrayInfo, FActGroup, _nestangle, tall, true);
      }
    }
  }
  // 11. The copies.
  const TVPoint2DList trans = DoScatterNest(FArrayInfo, FActGroup, _nestangle, _nestAmount, nullptr);
  List.insert(List.end(), trans.begin(), trans.end());
  return i;
}

// ---------------------------------------------------------------------------------------------
// Group rotation

std::int32_t TUtilStrategy::TryGroupRotation(TNestPartGroup* Group, std::int32_t i, std::int32_t& Decided) {
  if (Group == nullptr) throw ENestError("Error in FUNC[TryGroupRotation]");
  // 1.
  if (FGoBreak.load()) return -1;
  FWasteToBottom = 0.0;
  struct TRectArrayGuard {
    TUtilStrategy& S;
    std::uint8_t Saved;
    bool Set = false;
    ~TRectArrayGuard() {
      if (Set) S.FUseRectArray = Saved;
    }
  } guard{*this, FUseRectArray};
  // 2. Orientations known to have no room.
  const bool udf = dynamic_cast<TUdfGroup*>(Group) != nullptr || IsUdfGroup(Group);
  const std::int32_t status = Group->NestStatus();
  if (status == 2 || (status == i && !udf)) return -1;
  // 3.
  if (FPlacementHeuristics == 9) {
    guard.Set = true;
    FUseRectArray = 2;
  }
  // 4.
  TVPoint2DList list;
  std::int32_t r = -1;
  if (FSelectionHeuristics != 2 || Group->IsGoodGroup() || udf) r = ChooseGroupLocation(Group, i, list);
  // 5. Score and commit.
  if (r >= 0) {
    TSchemeInfo info;
    const bool ok = GroupSchemeEvaluate(FActGroup, _nestangle, list, info);
    if (ok) {
      RenewGroupResult(FActGroup, list, info);
      Decided = i;
    }
    FLastVisited = FNodeVisited;
  }
  // 6. No room at this orientation.
  if (r == -2) Group->SetNestStatus(status < 0 || status == i ? i : 2);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Treating one group

std::uint8_t TUtilStrategy::TreatOneGroup(TNestPartGroup* Group, bool& Enough) {
  if (Group == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[TreatOneGroup]");
  const std::int32_t ratio = RatioOf(FCurrPlate);
  TAddStrategy* add = FAddStrategy.load();
  const std::int32_t udfCount =
      add != nullptr && add->FPartGroupDict != nullptr ? add->FPartGroupDict->UdfGroups().Count() : 0;
  std::uint8_t code = 6;
  while (code == 6) {
    // 1.
    if (FGoBreak.load()) return 0;
    const std::int32_t amount = Group->GetAmount();
    const std::int32_t perPlate = amount / ratio;
    if (perPlate < 1) return 1;
    // 2.
    Group->SetNestStatus(-1);
    // 3. A single block in the first iterations.
    if (FNestParam.UdfGroupFirst && FAutoNestCount < 8 && FTreatMode != 1 && perPlate >= 3) {
      const bool early = FAutoNestCount == 0 || FAutoNestCount == 1;
      bool allowed = early;
      if (udfCount == 1) {
        const std::int32_t available = FParts->AvailableCount();
        allowed = (available == 0 && FAutoNestCount == 0) || (available > 0 && early);
      }
      if (allowed) {
        const double n = Group->NestedEvaluate(FCurrPlate->AvailArea(), true);
        const std::uint8_t feature = Group->GetShapeFeature();
        if (feature == 3 && perPlate >= std::min(20.0, 0.3 * n))
          NestUseSingleCircleBlock(Group, true);
        else if (feature == 2 && perPlate >= 0.5 * n)
          NestUseSingleRectBlock(Group, true);
      }
    }
    // 4.
    Enough = true;
    const std::int32_t answer = TryPlaceOneGroup(Group);
    // 5.
    if (FTreatMode != 1 && FIllegalList->ContainsKey(Group)) return 6;
    // 6. A turn that placed nothing of the group ends the treatment.
    if (answer == -1 || Group->GetAmount() == amount) code = 3;
  }
  return code;
}

// ---------------------------------------------------------------------------------------------
// Placing one group

std::int32_t TUtilStrategy::TryPlaceOneGroup(TNestPartGroup* Group) {
  if (Group == nullptr || FCurrPlate == nullptr) throw ENestError("Error in FUNC[TryPlaceOneGroup]");
  // 1. Reset.
  std::int32_t decided = -1;
  FBranchIdx = -1;
  FNestChoice = 0;
  FSchemeNfpStatus = -1;
  FArrayNestSchemeMode = 255;
  FTranses->clear();
  FDecideShape = Group;
  // 2. Orientations.
  const bool locked = Group->IsLock();
  const bool onGrid = FNestParam.AngleStep <= 90;
  const std::int32_t o = (locked || !onGrid) ? FGroupStartRot : 0;
  const std::int32_t next = (o + 1) % 4;
  TNestPlate* plate = FCurrPlate;
  // The scheme list answers for its generated parts until registration takes them.
  TNestedParts scheme(false);
  bool schemeMade = false;
  bool coedgeTried = false;
  bool inRegistration = false;
  std::int32_t registered = 0;
  auto closing = [&] {
    if (!schemeMade) return;
    FCoedgedGroups.reset();
    FCompleteCount += registered * RatioOf(plate);
    UpdateProgress(false);
    ReleaseScheme(scheme, coedgeTried);
  };

  auto body = [&]() -> std::int32_t {
    if (FTreatMode == 0) {
      // 3.
      TryGroupRotation(Group, o, decided);
      if (!FGoBreak.load() && !locked && onGrid) {
        const std::uint8_t feature = Group->GetShapeFeature();
        if ((feature != 2 && feature != 3) || AspectRatio(Group->BoundBox()) > 1.001)
          TryGroupRotation(Group, next, decided);
      }
    } else {
      // 4. The group by its bounding rectangle.
      decided = ExceptionTreat(Group, *FTranses, 1, o);
      if (decided < 0 && !locked && onGrid) {
        FTranses->clear();
        decided = ExceptionTreat(Group, *FTranses, 1, next);
      }
    }
    // 5.
    if (decided < 0) return decided;
    // 6.
    if (FTranses->empty()) throw ENestError("Error in FUNC[TryPlaceOneGroup]: no translation");
    FDecideShape = Group;
    schemeMade = true;
    FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
    FDecideTrans = FTranses->front();
    // 7.
    GenerateNestScheme(FDecideShape, FDecideAngle, scheme, FCoedgedGroups.get());
    FSchemeNeedCoedge = FNestParam.CanCoedge;
    coedgeTried = true;
    TryCoedgeNest(FDecideShape, FDecideAngle, scheme);
    if (scheme.Empty()) return -3;
    inRegistration = true;
    RegisterResults(plate, scheme);
    // The common-edge record now names the registered parts; a repeated branch keeps its own.
    coedgeTried = false;
    registered = scheme.Count();
    return decided;
  };

  // 8. The closing step runs on every way out.
  return RunPlacement(body, closing, inRegistration, -1,
                      [&] { return Format("Error in FUNC[TryPlaceOneGroup], Plate[%d]: ", FPlateIdx); });
}

// ---------------------------------------------------------------------------------------------
// Shared by the part and group placements

std::int32_t TUtilStrategy::RunPlacement(const std::function<std::int32_t()>& Body,
                                         const std::function<void()>& Closing, const bool& InRegistration,
                                         std::int32_t Failed, const std::function<std::string()>& What) {
  auto closeQuietly = [&] {
    try {
      Closing();
    } catch (...) {
    }
  };
  std::int32_t answer = Failed;
  try {
    answer = Body();
  } catch (const std::exception& e) {
    if (InRegistration) {
      closeQuietly();
      throw;
    }
    // A placement the stop cut short (the NFP steps end with an error then) is no error to log.
    if (!NfpTerminated.load()) TCerr::W(What() + e.what());
    answer = Failed;
  } catch (...) {
    closeQuietly();
    throw;
  }
  Closing();
  return answer;
}

void TUtilStrategy::ReleaseScheme(TNestedParts& Scheme, bool NamedByCoedge) {
  if (Scheme.Empty()) return;
  const TResultTree* node = NestTree()->FCurrNode;
  if (node != nullptr && node->NestedParts().IndexOf(Scheme[0]) >= 0) {
    Scheme.SetOwnsObjects(false);
    return;
  }
  Scheme.SetOwnsObjects(true);
  if (NamedByCoedge)
    while (!Scheme.Empty()) FOrphanSchemeParts->Add(Scheme.Extract(Scheme.Count() - 1));
}

}  // namespace quorvan
