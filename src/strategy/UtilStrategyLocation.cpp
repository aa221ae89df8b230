// Choice of location: the feasible region of a part at one angle (computed ahead by the region
// threads or directly), the array vectors of the candidate, the candidate placement and its score,
// the commit of an accepted candidate (renewal of the decision in hand) and the new-position try
// for a decision that repeats an explored branch.
//
// Contract of this part of the driver:
// - Region threads (TDummyThread, owned by FPartAllNFPThreads under their angle key) get a copy
//   of everything they read of the driver when they are started (the plate, its placed count, the
//   size bands, the NFP type), so they never read a driver field while the driver goes on. A
//   failure inside a thread is written to the error log and files nothing; the driver then finds
//   no entry under that key and computes the region itself.
// - Angle keys are Round(angle × 1000), halves to even; the angles of the keys are taken as they
//   come (not wrapped), so a key computed ahead for 360 degrees is not the key of 0.
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

double DegToRad(double deg) { return deg * std::numbers::pi / 180.0; }

// What a region computation reads of the driver, copied on the driver's thread.
struct TRegionJob {
  TNestPlate* Plate = nullptr;
  std::int32_t PlacedCount = 0;
  double HeightLess = 0.0, HeightMore = 0.0, WidthLess = 0.0, WidthMore = 0.0;
  TNFPType NFPType = ntFine;
};

TRegionJob RegionJobOf(const TUtilStrategy& S) {
  TRegionJob job;
  job.Plate = S.FCurrPlate;
  job.PlacedCount = S.FCurrPlate->NestedParts().Count();
  job.HeightLess = S.FCurrPlateHeightLess;
  job.HeightMore = S.FCurrPlateHeightMore;
  job.WidthLess = S.FCurrPlateWidthLess;
  job.WidthMore = S.FCurrPlateWidthMore;
  job.NFPType = S.FNfpRequired;
  return job;
}

// The part spans the plate exactly in one direction (only while fewer than 10 parts are placed).
bool ShrinkOf(const TRegionJob& job, const TRect2D& box) {
  if (job.PlacedCount >= 10) return false;
  return TMathUtils::IsInFloatRange(box.Height(), job.HeightLess, job.HeightMore, true, true, 1e-6) ||
         TMathUtils::IsInFloatRange(box.Width(), job.WidthLess, job.WidthMore, true, true, 1e-6);
}

TNestGeometricPack& PackOf(TNestPartShape* Shape) {
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) throw ENestError("Error in FUNC[ChooseLocation]: shape without pack");
  return *pack;
}

TNFP ComputeRegion(const TRegionJob& job, TNestPartShape* Shape, double Angle, bool Shrink) {
  TNestGeometricPack& pack = PackOf(Shape);
  return pack.NestEngine().CalcPartPackAllNFP(pack, DegToRad(Angle), *job.Plate, job.NFPType, true, true, Shrink);
}

std::int32_t PerPlateAmount(TNestPartShape* Shape, TNestPlate* Plate) {
  const std::int32_t ratio = Plate->Ratio() > 0 ? Plate->Ratio() : 1;
  return Shape->GetAmount() / ratio;
}

std::unique_ptr<TAutoCoedgeNFPCalculator> MakeCalculator(TUtilStrategy& S, TNestPartShape* Shape, IENestPlate* Plate,
                                                         double Radian) {
  return TAutoCoedgeNFPCalculator::Create(*S.FNestDoc->FNestEngine, PackOf(Shape), Plate, Radian,
                                          S.FNestParam.CoedgeMinLength, S.FNestParam.CoedgeType == 1);
}

}  // namespace

std::int32_t TUtilStrategy::NFPAngleKey(double Angle) {
  const double k = std::nearbyint(Angle * 1000.0);
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  if (!(k == k)) return 0;
  return static_cast<std::int32_t>(k > hi ? hi : (k < lo ? lo : k));
}

// --- Region threads ---

void TUtilStrategy::InitilizePartAllNFP() {
  FPartAllNFPThreads->Clear();  // freeing a thread waits for it
  _thread = nullptr;
  FPartAllNFP->ClearAll();
}

void TUtilStrategy::PreCalcPartAllNFP(TNestPartShape* Shape, double Angle) {
  const TRegionJob job = RegionJobOf(*this);
  const TNFP nfp = ComputeRegion(job, Shape, Angle, ShrinkOf(job, Shape->BoundBoxOfAngle(Angle)));
  FPartAllNFP->TryAdd(NFPAngleKey(Angle), nfp);
}

void TUtilStrategy::WaitForNFPThreads() {
  for (auto& entry : *FPartAllNFPThreads) entry.second->WaitFor();
}

// --- Choice of location ---

std::int32_t TUtilStrategy::ChooseLocation(TNestPart* Part, std::int32_t i, TVPoint2DList& List, bool Retry,
                                           std::int32_t N) {
  // 1.
  std::int32_t result = -1;
  if (FGoBreak.load()) return result;
  // 2.
  const std::int32_t rot = FNestParam.RotStep;
  double angle = static_cast<double>(static_cast<std::int64_t>(i) * rot);
  // 3.
  _nestAmount = PerPlateAmount(Part, FCurrPlate);
  if (_nestAmount < 1) return -1;
  // 4. Angle mode.
  switch (FUseRegular) {
    case 1: angle = TMathUtils::CycInc(angle + Part->GetRegularAngle(), 0.0, 360.0); break;
    case 2: angle = TMathUtils::CycInc(angle + ClusterEqtAngle(Part), 0.0, 360.0); break;
    case 3: angle = TMathUtils::CycInc(angle + FSel7StartAngle, 0.0, 360.0); break;
    case 4: angle = TMathUtils::NormDeg(angle + FPlaceStartAngle); break;
    case 6: angle = TMathUtils::NormDeg(angle + FSpecNestAngle); break;
    default:
      if (FStartSelection3 && FScatterAttachAngle != 0.0)
        angle = TMathUtils::CycInc(angle + FScatterAttachAngle, 0.0, 360.0);
      break;
  }
  // 5. Skip test of locked parts.
  if (Part->IsLock() && rot < 180 && (FUseRegular == 1 || (static_cast<std::int64_t>(i) * rot) % 180 != 0)) {
    ++FAvoidCount;
    return -1;
  }
  // 6.
  if (FUseRegular != 6 && (Part->IsLock() || FNestParam.AngleStep > 90))
    angle = TMathUtils::NormDeg(angle + FInitialAngle);
  // 7. Regions computed ahead.
  _nfpCalced = false;
  TNFP nfp;
  if (N >= 1) {
    const TRegionJob job = RegionJobOf(*this);
    TNFPDict* store = FPartAllNFP.get();
    _d2 = angle;
    for (std::int32_t k = 0; k < N; ++k) {
      _d2 += rot;
      _int2 = NFPAngleKey(_d2);
      if (FPartAllNFPThreads->ContainsKey(_int2)) continue;
      const double a = _d2;
      const std::int32_t key = _int2;
      TNestPartShape* shape = Part;
      auto thread = std::make_unique<TDummyThread>(
          [job, shape, a, key, store]() {
            try {
              const TNFP region = ComputeRegion(job, shape, a, ShrinkOf(job, shape->BoundBoxOfAngle(a)));
              store->TryAdd(key, region);
            } catch (const std::exception& e) {
              TCerr::W(std::string("Error in FUN[PreCalcPartAllNFP]: ") + e.what());
            } catch (...) {
              TCerr::W("Error in FUN[PreCalcPartAllNFP]");
            }
          },
          true);
      _thread = thread.get();
      FPartAllNFPThreads->Add(key, std::move(thread));
      _thread->Start();
    }
  } else {
    const std::int32_t key = NFPAngleKey(angle);
    if (std::unique_ptr<TDummyThread>* t = FPartAllNFPThreads->Find(key)) (*t)->WaitFor();
    if (FPartAllNFP->TryGet(key, nfp)) _nfpCalced = true;
  }
  // 8. The region computed here.
  if (!_nfpCalced) {
    const TRect2D box = Part->BoundBoxOfAngle(angle);
    const TRegionJob job = RegionJobOf(*this);
    const bool shrink = ShrinkOf(job, box);
    if (box.Height() > FCurrPlateHeightMore)
      nfp = TNFP();
    else
      nfp = ComputeRegion(job, Part, angle, shrink);
  }
  // 9.
  TPaths& paths = nfp.Paths;
  if (paths.empty()) {
    if (FAutoNestCount > 0) ++FAvoidCount;
    return -2;
  }
  // 10.
  ++FNestChoice;
  SimplifyTPathsInPlace(paths, 0.005);
  NormalizeTPaths(paths, *FCurrNfps);
  FSchemeCoedge = 0;
  TArrayInfo info{};
  // 11. Array vectors.
  if (_nestAmount > 1) {
    if (FMaxCoedgeAmount > 0) {
      std::unique_ptr<TAutoCoedgeNFPCalculator> calc = MakeCalculator(*this, Part, FCurrPlate, DegToRad(angle));
      const double hull = Part->GetHullArea();
      const double ratio = hull > 0.0 ? FCurrPlate->AvailArea() / hull : std::numeric_limits<double>::infinity();
      if (FUseRectArray == 1 && FMaxCoedgeAmount >= ratio) {
        calc->SetArrayInfo(TArrayInfo::Create(TPoint2D(0, 1), TPoint2D(1, 0)));
        const TArrayInfo a = calc->GetArrayInfo();
        const TRect2D box = Part->BoundBoxOfAngle(angle);
        _nestb1 = TMathUtils::SameValue(a.ArrayTrans1.Length(), box.Height(), 0.004);
        _nestb2 = TMathUtils::SameValue(a.ArrayTrans2.Length(), box.Width(), 0.004);
        if (_nestb1 && _nestb2) {
          info = a;
          FSchemeCoedge = 1;
        } else if (_nestb1) {
          info = a;
          FSchemeCoedge = 1;
          FUseRectArray = 0;
        }
      } else {
        const bool alongX = FUseRectArray == 6 || FUseRectArray == 7;
        calc->SetArrayInfo(alongX ? CoedgeVectorX : CoedgeVectorY);
        const TArrayInfo a = calc->GetArrayInfo();
        if (a.ArrayTrans1.Length() > 1e-6) {
          info = a;
          FSchemeCoedge = 1;
          if (FUseRectArray == 1) FUseRectArray = 0;
        }
      }
    }
    if (FSchemeCoedge == 0) {
      CalcArrayInfo(info, Part, angle, false, true);
      const TPoint2D& t2 = info.ArrayTrans2;
      if (FUseRectArray == 1 && t2.x != 0.0 && std::fabs(t2.y / t2.x) > 0.45 &&
          info.ArrayTrans1.Length() * 3.52 > FCurrPlateHeight)
        CalcArrayInfo(info, Part, angle, true, true);
    }
  }
  // 12. The candidate and its score.
  TVPoint2DList list1 = DoScatterNest(info, Part, angle, -1, nullptr);
  TSchemeInfo score;
  const bool ok = SchemeEvaluate(Part, angle, list1, score);
  // 13.
  if (ok) {
    const bool second = Retry && FNodeVisited >= 0 && FSelectionHeuristics < 3 && FPlacementHeuristics < 8 &&
                        !FCurrPlate->IsEmpty() && FTranses->empty() && paths[0].size() >= 6 && FRectRatio > 0 &&
                        Part->GetFillRatio() < 0.9 && FCurrNfps->size() == 1 && !ClusterHasGroup(Part);
    if (second) {
      _nestAmount = FNodeVisited;
      const TVPoint2DList list2 = DoScatterNest(info, Part, angle, -1, &list1);
      TSchemeInfo score2;
      const bool ok2 = SchemeEvaluate(Part, angle, list2, score2);
      if (ok2 && FNodeVisited < 0) {
        RenewPartResult(Part, list2, List, score2);
      } else {
        FNodeVisited = _nestAmount;
        RenewPartResult(Part, list1, List, score);
      }
    } else {
      RenewPartResult(Part, list1, List, score);
    }
    result = i;
    if (FSelectionHeuristics == 18 && FUseRectArray == 8) FBreakSignal = true;
  }
  // 14.
  if (FStartSelection3) {
    if (FPlacementHeuristics == 4 && FCurrNfps->size() > 1) {
      FStartSelection3 = false;
      FBreakSignal = false;
    } else if (static_cast<std::int64_t>(list1.size()) < FSelection3Cache->MinAmount ||
               (FSchemeCoedge == 1 && static_cast<std::int64_t>(list1.size()) > FMaxCoedgeAmount)) {
      FStartSelection3 = false;
    }
  }
  return result;
}

// --- New position for a repeated decision ---

std::int32_t TUtilStrategy::TryNewPosition(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes) {
  // 1 to 5.
  if (Transes.empty()) return -1;
  if (FNestParam.AngleStep > 90 || Shape->IsLock()) return -3;
  if (Shape->GetFillRatio() < 0.35) return -2;
  const TRect2D box = Shape->BoundBoxOfAngle(Angle);
  if (box.Height() > FCurrPlateHeight / 2.0) return -2;
  if (FCurrPlate->ContinueNested() > 0 && FParts->Count() == 1 && Shape->GetAmount() < 20 &&
      Shape->GetHullArea() < FCurrPlate->AvailArea() / 100.0)
    return -2;
  if (!(FIteratedCount.load() > 0 || FSelectionHeuristics != 12 || FTryAllParts == 2)) return -1;
  // 6. The region without shrinking.
  const TRegionJob job = RegionJobOf(*this);
  const TNFP nfp = ComputeRegion(job, Shape, Angle, false);
  if (nfp.Paths.empty()) return -1;
  // 7.
  NormalizeTPaths(nfp.Paths, *FCurrNfps);
  const std::int32_t amount = PerPlateAmount(Shape, FCurrPlate);
  // 8.
  FArrayInfo.ArrayTrans1 = TPoint2D(0.0, box.Height() + Shape->GetGapDist());
  FArrayInfo.ArrayTrans2 = TPoint2D(0.0, 0.0);
  // 9.
  if (amount > 1) {
    FSchemeCoedge = 0;
    if (FMaxCoedgeAmount > 0) {
      std::unique_ptr<TAutoCoedgeNFPCalculator> calc = MakeCalculator(*this, Shape, FCurrPlate, DegToRad(Angle));
      calc->SetArrayInfo(CoedgeVectorY);
      const TPoint2D v = calc->GetArrayInfo().ArrayTrans1;
      if (v.Length() > 1e-6) {
        FArrayInfo.ArrayTrans1 = v;
        FSchemeCoedge = 1;
        FUseRectArray = 0;
      }
    }
    if (FSchemeCoedge == 0) CalcArrayInfo(FArrayInfo, Shape, Angle, false, true);
  }
  // 10, 11.
  const TVPoint2DList previous = Transes;  // the caller may pass FTranses itself
  const TVPoint2DList list = DoScatterNest(FArrayInfo, Shape, Angle, amount, &previous);
  TSchemeInfo score;
  const bool ok = SchemeEvaluate(Shape, Angle, list, score);
  if (ok && FNodeVisited < 0) {
    if (auto* part = dynamic_cast<TNestPart*>(Shape))
      RenewPartResult(part, list, *FTranses, score);
    else if (auto* group = dynamic_cast<TNestPartGroup*>(Shape))
      RenewGroupResult(group, list, score);
  }
  return -1;
}

// --- Renewal of the decision in hand ---

namespace {

// The alternatives of the candidate become those of the decision; the former ones go.
void MoveAlternatives(TUtilStrategy& S) {
  S.FOtherTranses->clear();
  for (TVPoint2DList& alt : *S.FCurrOtherTranses) S.FOtherTranses->push_back(std::move(alt));
  S.FCurrOtherTranses->clear();
}

// The scheme fields shared by both renewals.
void CopySchemeFields(TUtilStrategy& S, const TSchemeInfo& Info) {
  S.FLeastPartAmount = Info.CurrAMount;
  S.FDecideAngle = Info.NestAngle;
  S.FSchemeCoedgeStatus = S.FSchemeCoedge;
  S.FArrayNestSchemeMode = S.FArrayNestMode;
  S.FSchemeAmoutEnough = S.FArrayAmountEnough;
  S.FLineRight = S.FNestingLineRight;
  S.FBranchIdx = S.FNodeVisited;
  S.FSchemeFillHole = S.FNestingFillHole;
  S.FSchemeNfpStatus = Info.NFPHasHole ? 1 : 0;
  S.FSchemeBnd = S.FSchemeNestingBnd;
}

}  // namespace

void TUtilStrategy::RenewPartResult(TNestPart* Part, const TVPoint2DList& Candidate, TVPoint2DList& Output,
                                    const TSchemeInfo& Info) {
  // 1, 2.
  if (&Candidate != &Output) Output = Candidate;
  MoveAlternatives(*this);
  // 3.
  CopySchemeFields(*this, Info);
  FLeastShapeAmount = Info.CurrAMount;
  FGravAbsHeight = Info.AbsHeight;
  FGravAvgHeight = Info.AvgHeight;
  FDecideShape = Part;
  // 4. The attach angle by the angle mode.
  switch (FUseRegular) {
    case 1: FAttachAngle = Part->GetRegularAngle(); break;
    case 2: FAttachAngle = ClusterEqtAngle(Part); break;
    case 3: FAttachAngle = FSel7StartAngle; break;
    case 4: FAttachAngle = FPlaceStartAngle; break;
    case 6: FAttachAngle = FSpecNestAngle - FInitialAngle; break;
    default: FAttachAngle = (FStartSelection3 && FScatterAttachAngle != 0.0) ? FScatterAttachAngle : 0.0; break;
  }
  // 5, 6.
  FDecideAngle = Info.NestAngle;
  if (FPlacementHeuristics == 14 && FUseRegular == 4 && FArrayAmountEnough &&
      FLeastPartAmount < 0.65 * static_cast<double>(FTranses->size()))
    FParts->MoveNextUntil(FDecideShape);
  // 7 to 9.
  FSchemeBnd = FSchemeNestingBnd;
  UpdateUnionBound(FDecideShape, Info.NestAngle, Output);
  if (Info.FillHoleNest) FCurrPlate->SetHasHoleFilled(true);
}

void TUtilStrategy::RenewGroupResult(TNestPartGroup* Group, const TVPoint2DList& Candidate, const TSchemeInfo& Info) {
  if (&Candidate != FTranses.get()) *FTranses = Candidate;
  MoveAlternatives(*this);
  CopySchemeFields(*this, Info);
  FGroupAbsHeight = Info.AbsHeight;
  FGroupAvgHeight = Info.AvgHeight;
  FDecideShape = Group;
  FAttachAngle = 0.0;
  if (Info.FillHoleNest) FCurrPlate->SetHasHoleFilled(true);
}

}  // namespace quorvan
