// The NFP manager's composite NFPs and feasible regions: a part around a part, a pack or placed
// parts, a part or a pack inside a plate, and the feasible region of a part or a pack on a plate.
// The contract is in NFPManager.h. A set NfpTerminated ends a region's clipping between the
// placed parts it takes (ENestError from NfpCheckStop).
//
// Touching places: where a part can only touch placed parts (it fits exactly beside one, between
// two or up to the plate's edge) the exact difference has no area, and a region made only of such
// places would come out empty. So a feasible region that comes out empty on a plate with placed
// parts is computed once more in full with the placed parts' NFPs shrunk by TouchAllowance; a
// sliver then keeps each such place, and a part put there overlaps its neighbours by no more than
// the allowance, far below every collision tolerance. That answer is what cache D keeps, so an
// empty stored region is final. Regions with area are exactly those of the contract.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Integer units (0.00003 model units): just above what rounding leaves of an exact contact in
// the NFPs (the calculator's cleaning moves a ring by up to 1.415 units).
constexpr std::int32_t TouchAllowance = 3;

TNFPType Worse(TNFPType a, TNFPType b) { return TNFPCalculator::WorseType(a, b); }

bool HasPaths(const TPaths& paths) {
  for (const TPath& p : paths)
    if (!p.empty()) return true;
  return false;
}

// Moves the paths by the position (model units): the one conversion of position × 100000 to an
// integer point, ties to even.
void MovePaths(TPaths& paths, const TPoint2D& by) {
  const TIntPoint v = TPathUtils::CreateIntPoint(by);
  if (v.X != 0 || v.Y != 0) TPathUtils::Translate(paths, v);
}

void Append(TPaths& to, const TPaths& from) { to.insert(to.end(), from.begin(), from.end()); }

void AppendMoved(TPaths& to, TPaths from, const TPoint2D& by) {
  MovePaths(from, by);
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// The outer rings (positive paths) only: the area the paths enclose with every hole filled.
TPaths OuterPathsOnly(TPaths paths) {
  TPaths result;
  for (TPath& p : paths)
    if (!p.empty() && TClipperUtils::Orientation(p)) result.push_back(std::move(p));
  return result;
}

const TVHPolygonList& OrEmpty(const TVHPolygonListPtr& p) {
  static const TVHPolygonList empty;
  return p ? *p : empty;
}

// An angle part of a part at the local angle of a radian: the cached one, or a fresh one that this
// holder frees.
class TAnglePartHold {
 public:
  TAnglePartHold(std::shared_ptr<TBasePart> Part, double Radian, bool WithCache) : FPart(std::move(Part)) {
    const std::int32_t angle = RadianStdToLocal(Radian);
    if (WithCache || TNFPManager::ShouldAngleCache(Radian)) {
      FAnglePart = FPart->GetAnglePart(angle);
    } else {
      FOwned = FPart->GetAnglePart2(angle);
      FAnglePart = FOwned.get();
    }
    QV_ASSERT(FAnglePart != nullptr, "TNFPManager: no angle part");
  }
  const TAnglePart& operator*() const { return *FAnglePart; }

 private:
  std::shared_ptr<TBasePart> FPart;  // keeps the part model alive while its angle part is used
  std::unique_ptr<TAnglePart> FOwned;
  TAnglePart* FAnglePart = nullptr;
};

// The full computation, the placed parts' NFPs shrunk by Allowance (integer units, 0: exact).
TNFP FullRegion(TNFPManager& M, const TAnglePart& SubPart, TBasePlate& Plate, std::int32_t PartOffset,
                bool WithPlateOffset, TNFPType NFPType, bool ShrinkNFP, std::int32_t Allowance, TNFPType& StoredType) {
  TNFP inner = M.CalcNFP(SubPart, Plate, WithPlateOffset, ShrinkNFP);
  // A part that does not fit: the answer has the asked type, the record keeps what was computed.
  StoredType = inner.NFPType;
  if (!HasPaths(inner.Paths)) return TNFP(TPaths(), NFPType);
  if (Plate.GetNestedPartCount() == 0) return inner;

  TNFPType type = ntExact;
  TBaseNestedPartList singles;
  std::vector<TBaseNestedPartList> groups;
  Plate.GetNestedPartsForNFP(singles, groups);

  // Single parts at offset 0 in one running union, compacted as it grows.
  TPaths gathered;
  std::size_t count = 0;
  for (const TBaseNestedPartPtr& placed : singles) {
    NfpCheckStop();  // a stop ends a long clipping between its pieces
    if (count >= TNFPManager::SinglesUnionCompactPaths) {
      gathered = TClipperUtils::Union(gathered, ClipperLib::pftNonZero);
      count = gathered.size();
    }
    TNFP nfp = M.CalcAnglePartsNFP(SubPart, *placed->AnglePart(), TPoint2D(), placed->TransPoint(), 0, NFPType,
                                   ShrinkNFP);
    type = Worse(type, nfp.NFPType);
    count += nfp.Paths.size();
    Append(gathered, nfp.Paths);
  }
  TPaths clip;
  if (!gathered.empty()) {
    TPaths singlesUnion = TClipperUtils::Union(gathered, ClipperLib::pftNonZero);
    // Grown once, as a whole, by the spacing (less the allowance).
    if (PartOffset - Allowance != 0)
      singlesUnion = TPolyOffsetter::OffsetPathsToPaths(singlesUnion, PartOffset - Allowance,
                                                        TNFPManager::RotateJoinType, TNFPManager::RotateLimitAngle);
    Append(clip, singlesUnion);
  }

  // Each group: its outline members one by one at the spacing. The holes of their union are where
  // the group's inner members lie, so they stay occupied.
  for (const TBaseNestedPartList& group : groups) {
    TPaths members;
    for (const TBaseNestedPartPtr& placed : group) {
      NfpCheckStop();  // a stop ends a long clipping between its pieces
      TNFP nfp = M.CalcAnglePartsNFP(SubPart, *placed->AnglePart(), TPoint2D(), placed->TransPoint(),
                                     PartOffset - Allowance, NFPType, ShrinkNFP);
      type = Worse(type, nfp.NFPType);
      Append(members, nfp.Paths);
    }
    Append(clip, OuterPathsOnly(TClipperUtils::Union(members, ClipperLib::pftNonZero)));
  }

  type = Worse(type, inner.NFPType);
  StoredType = type;
  return TNFP(TClipperUtils::Difference(inner.Paths, clip, ClipperLib::pftNonZero, ClipperLib::pftNonZero), type);
}

}  // namespace

std::shared_ptr<TBasePart> TNFPManager::PackMemberPart(const TNestGeometricPack& Pack, std::int32_t Idx) {
  if (FNestEngine == nullptr) throw ENestError("[Error] TNFPManager: pack NFPs need the manager's engine");
  return FNestEngine->GetBasePart(*Pack.GetNestPart(Idx));
}

// ---------------------------------------------------------------------------------------------
// Part around part, pack and placed parts; part in plate

TNFP TNFPManager::CalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                               const TPoint2D& SubTrans, const TPoint2D& ObjTrans, std::int32_t PartOffset,
                               TNFPType NFPType, bool ShrinkNFP) {
  if (FNestEngine == nullptr) throw ENestError("[Error] TNFPManager.CalcPartsNFP: no engine");
  const TBasePartPtr sub = FNestEngine->GetBasePart(SubPart);
  const TBasePartPtr obj = FNestEngine->GetBasePart(ObjPart);
  const TAnglePart* subAt = sub->GetAnglePart(RadianStdToLocal(SubRadian));
  const TAnglePart* objAt = obj->GetAnglePart(RadianStdToLocal(ObjRadian));
  return CalcAnglePartsNFP(*subAt, *objAt, SubTrans, ObjTrans, PartOffset, NFPType, ShrinkNFP);
}

TNFP TNFPManager::CalcAnglePartsNFP(const TAnglePart& SubPart, const TAnglePart& ObjPart, const TPoint2D& SubTrans,
                                    const TPoint2D& ObjTrans, std::int32_t PartOffset, TNFPType NFPType,
                                    bool ShrinkNFP) {
  TNFP result = CalcNFP(SubPart, ObjPart, PartOffset, NFPType, ShrinkNFP);
  MovePaths(result.Paths, ObjTrans - SubTrans);
  return result;
}

TNFP TNFPManager::CalcAnglePartPartPackNFP(const TAnglePart& SubPart, const TNestGeometricPack& ObjParts,
                                           double ObjRadian, const TPoint2D& SubTrans, const TPoint2D& ObjTrans,
                                           std::int32_t PartOffset, TNFPType NFPType, bool ShrinkNFP,
                                           bool ObjAnglePartWithCache) {
  TNFPType type = ntExact;
  TPaths gathered;
  for (std::int32_t i = 0; i < ObjParts.Count(); ++i) {
    double radian;
    TPoint2D trans;
    ObjParts.CalcPartEqualRotateAndTrans(i, ObjRadian, ObjTrans, radian, trans);
    const TAnglePartHold obj(PackMemberPart(ObjParts, i), radian, ObjAnglePartWithCache);
    TNFP nfp = CalcAnglePartsNFP(SubPart, *obj, TPoint2D(), trans, PartOffset, NFPType, ShrinkNFP);
    if (nfp.NFPType == ntNone) return TNFP(TPaths(), ntNone);
    type = Worse(type, nfp.NFPType);
    Append(gathered, nfp.Paths);
  }
  TNFP result(TClipperUtils::Union(gathered, ClipperLib::pftPositive), type);
  MovePaths(result.Paths, -SubTrans);
  return result;
}

TNFP TNFPManager::CalcAnglePartNestedPartsNFP(const TAnglePart& SubPart, const TBaseNestedPartList& NestedParts,
                                              const TPoint2D& SubTrans, std::int32_t PartOffset, TNFPType NFPType,
                                              bool ShrinkNFP) {
  TNFPType type = ntExact;
  TPaths gathered;
  for (const TBaseNestedPartPtr& placed : NestedParts) {
    NfpCheckStop();  // a stop ends a long clipping between its pieces
    QV_ASSERT(placed != nullptr, "TNFPManager.CalcAnglePartNestedPartsNFP: no placed part");
    TNFP nfp = CalcAnglePartsNFP(SubPart, *placed->AnglePart(), TPoint2D(), placed->TransPoint(), PartOffset,
                                 NFPType, ShrinkNFP);
    if (nfp.NFPType == ntNone) return TNFP(TPaths(), ntNone);
    type = Worse(type, nfp.NFPType);
    Append(gathered, nfp.Paths);
  }
  TNFP result(TClipperUtils::Union(gathered, ClipperLib::pftPositive), type);
  MovePaths(result.Paths, -SubTrans);
  return result;
}

TNFP TNFPManager::CalcAnglePartPlateNFP(const TAnglePart& SubPart, const TBasePlate& Plate, const TPoint2D& SubTrans,
                                        bool WithPlateOffset, bool ShrinkNFP) {
  TNFP result = CalcNFP(SubPart, Plate, WithPlateOffset, ShrinkNFP);
  MovePaths(result.Paths, -SubTrans);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The feasible region of one part

TNFP TNFPManager::CalcAnglePartAllNFP(const TAnglePart& SubPart, TBasePlate& Plate, const TPoint2D& SubTrans,
                                      std::int32_t PartOffset, bool WithPlateOffset, TNFPType NFPType,
                                      bool ShrinkNFP) {
  TBasePart* part = SubPart.BasePart();
  QV_ASSERT(part != nullptr, "TNFPManager.CalcAnglePartAllNFP: angle part without its part");
  // The shape id before the outlines are read: a region of a renewed outline is not stored.
  const std::int64_t shapeId = part->GetShapeId();

  TCacheDRec rec;
  TVHPolygonList remain;
  std::int32_t choice = ocFull;
  const TRegionComputation mode = FRegionComputation.load();
  if (mode == rcByOptimizer) {
    const TRect2D smallest = FNestEngine != nullptr ? FNestEngine->GetSmallestPartAABB() : TRect2D::Invalid();
    choice = Plate.SelectOptimizer(SubPart, PartOffset, WithPlateOffset, ShrinkNFP, NFPType, smallest, rec, remain);
  } else {
    if (mode == rcFullDropCacheC) Plate.ClearCacheC();
    // Read before the placed parts are, so that a placement in between stops the store.
    rec.SetPlacementCount(Plate.GetPlacementCount());
  }

  TNFP result;
  TNFPType storedType;
  bool settled = false;  // an empty answer already looked at for touching places
  if (choice == ocCacheD) {
    FCacheDCount.fetch_add(1);
    result = RegionFromCacheD(SubPart, rec, PartOffset, NFPType, ShrinkNFP, storedType);
    settled = !HasPaths(rec.NFP());
  } else if (choice == ocCacheE) {
    FCacheECount.fetch_add(1);
    result = RegionFromCacheE(SubPart, remain, NFPType, ShrinkNFP, storedType);
  } else {
    FCacheCCount.fetch_add(1);
    result = RegionInFull(SubPart, Plate, PartOffset, WithPlateOffset, NFPType, ShrinkNFP, storedType);
  }
  // Places where the part can only touch placed parts.
  if (!settled && !HasPaths(result.Paths) && Plate.GetNestedPartCount() > 0) {
    TNFPType touchType;
    TNFP touching =
        FullRegion(*this, SubPart, Plate, PartOffset, WithPlateOffset, NFPType, ShrinkNFP, TouchAllowance, touchType);
    if (HasPaths(touching.Paths)) {
      result = std::move(touching);
      storedType = touchType;
    }
  }

  if (part->GetShapeId() == shapeId) {
    Plate.AddCacheD(shapeId, PartOffset, SubPart.Angle(), WithPlateOffset, ShrinkNFP, TNFP(result.Paths, storedType),
                    rec.PlacementCount());
  }
  MovePaths(result.Paths, -SubTrans);
  return result;
}

TNFP TNFPManager::RegionFromCacheD(const TAnglePart& SubPart, const TCacheDRec& Rec, std::int32_t PartOffset,
                                   TNFPType NFPType, bool ShrinkNFP, TNFPType& StoredType) {
  StoredType = Rec.NFPType();
  // No region stays no region whatever is placed; an unchanged one is answered as it is.
  if (!HasPaths(Rec.NFP())) return TNFP(TPaths(), NFPType);
  if (Rec.RemainNestedParts().empty()) return TNFP(Rec.NFP(), NFPType);

  TNFPType type = Worse(ntExact, Rec.NFPType());
  TPaths clip;
  for (const TBaseNestedPartPtr& placed : Rec.RemainNestedParts()) {
    NfpCheckStop();  // a stop ends a long clipping between its pieces
    const TNFP nfp = CalcAnglePartsNFP(SubPart, *placed->AnglePart(), TPoint2D(), placed->TransPoint(), PartOffset,
                                       NFPType, ShrinkNFP);
    type = Worse(type, nfp.NFPType);
    Append(clip, nfp.Paths);
  }
  StoredType = type;
  return TNFP(TClipperUtils::Difference(Rec.NFP(), clip, ClipperLib::pftPositive, ClipperLib::pftPositive), type);
}

TNFP TNFPManager::RegionFromCacheE(const TAnglePart& SubPart, const TVHPolygonList& RemainShapes, TNFPType NFPType,
                                   bool ShrinkNFP, TNFPType& StoredType) {
  // A full plate leaves no room, exactly.
  StoredType = ntExact;
  if (RemainShapes.Empty()) return TNFP(TPaths(), NFPType);
  const TVHPolygonListPtr outline = ShrinkNFP ? SubPart.OriHPolygonsWithFitGap() : SubPart.OriHPolygons();
  TNFP result = FCalcProc(OrEmpty(outline), RemainShapes, true, NFPType, std::string(), std::string());
  StoredType = result.NFPType;
  return result;
}

TNFP TNFPManager::RegionInFull(const TAnglePart& SubPart, TBasePlate& Plate, std::int32_t PartOffset,
                               bool WithPlateOffset, TNFPType NFPType, bool ShrinkNFP, TNFPType& StoredType) {
  return FullRegion(*this, SubPart, Plate, PartOffset, WithPlateOffset, NFPType, ShrinkNFP, 0, StoredType);
}

// ---------------------------------------------------------------------------------------------
// Packs

TNFP TNFPManager::CalcPartPacksNFP(const TNestGeometricPack& SubParts, const TNestGeometricPack& ObjParts,
                                   double SubRadian, double ObjRadian, std::int32_t PartOffset, TNFPType NFPType,
                                   bool ShrinkNFP, bool AnglePartWithCache) {
  if (SubParts.Count() == 0 || ObjParts.Count() == 0) return TNFP(TPaths(), ntNone);
  std::vector<double> radians;
  TVPoint2DList transes;
  SubParts.CalcEqualRotateAndTrans(SubRadian, TPoint2D(), radians, transes);
  TNFPType type = ntExact;
  TPaths gathered;
  for (const TNestGeometricPack::TIndexList& group : SubParts.GetPartTypes()) {
    const std::size_t first = static_cast<std::size_t>(group.front());
    const TAnglePartHold sub(PackMemberPart(SubParts, group.front()), radians[first], AnglePartWithCache);
    const TNFP nfp = CalcAnglePartPartPackNFP(*sub, ObjParts, ObjRadian, transes[first], TPoint2D(), PartOffset,
                                              NFPType, ShrinkNFP, AnglePartWithCache);
    if (nfp.NFPType == ntNone) return TNFP(TPaths(), ntNone);
    type = Worse(type, nfp.NFPType);
    Append(gathered, nfp.Paths);
    for (std::size_t k = 1; k < group.size(); ++k)
      AppendMoved(gathered, nfp.Paths, transes[first] - transes[static_cast<std::size_t>(group[k])]);
  }
  return TNFP(TClipperUtils::Union(gathered, ClipperLib::pftPositive), type);
}

TNFP TNFPManager::CalcPartPackNestedPartsNFP(const TNestGeometricPack& SubParts, const TBaseNestedPartList& NestedParts,
                                             double SubRadian, std::int32_t PartOffset, TNFPType NFPType,
                                             bool ShrinkNFP) {
  if (SubParts.Count() == 0 && NestedParts.empty()) return TNFP(TPaths(), NFPType);
  std::vector<double> radians;
  TVPoint2DList transes;
  SubParts.CalcEqualRotateAndTrans(SubRadian, TPoint2D(), radians, transes);
  TNFPType type = ntExact;
  TPaths gathered;
  for (const TNestGeometricPack::TIndexList& group : SubParts.GetPartTypes()) {
    const std::size_t first = static_cast<std::size_t>(group.front());
    const TAnglePartHold sub(PackMemberPart(SubParts, group.front()), radians[first], true);
    const TNFP nfp = CalcAnglePartNestedPartsNFP(*sub, NestedParts, transes[first], PartOffset, NFPType, ShrinkNFP);
    type = Worse(type, nfp.NFPType);
    if (type == ntNone) return TNFP(TPaths(), ntNone);
    Append(gathered, nfp.Paths);
    for (std::size_t k = 1; k < group.size(); ++k)
      AppendMoved(gathered, nfp.Paths, transes[first] - transes[static_cast<std::size_t>(group[k])]);
  }
  return TNFP(TClipperUtils::Union(gathered, ClipperLib::pftPositive), type);
}

TNFP TNFPManager::CalcPartPackPlateNFP(const TNestGeometricPack& SubParts, const TBasePlate& Plate, double SubRadian,
                                       bool WithPlateOffset, bool ShrinkNFP) {
  if (SubParts.Count() == 0) return TNFP(TPaths(), ntNone);
  TPaths region;
  for (std::int32_t i = 0; i < SubParts.Count(); ++i) {
    double radian;
    TPoint2D trans;
    SubParts.CalcPartEqualRotateAndTrans(i, SubRadian, TPoint2D(), radian, trans);
    const TAnglePartHold sub(PackMemberPart(SubParts, i), radian, true);
    TNFP nfp = CalcNFP(*sub, Plate, WithPlateOffset, ShrinkNFP);
    if (!HasPaths(nfp.Paths)) return TNFP(TPaths(), ntExact);
    MovePaths(nfp.Paths, -trans);
    if (i == 0) {
      region = std::move(nfp.Paths);
    } else {
      region = TClipperUtils::Intersection(region, nfp.Paths, ClipperLib::pftPositive, ClipperLib::pftPositive);
      if (!HasPaths(region)) return TNFP(TPaths(), ntExact);
    }
  }
  return TNFP(std::move(region), ntExact);
}

TNFP TNFPManager::CalcPartPackAllNFP(const TNestGeometricPack& SubParts, TBasePlate& Plate, double SubRadian,
                                     std::int32_t PartOffset, bool WithPlateOffset, TNFPType NFPType,
                                     bool ShrinkNFP) {
  if (SubParts.Count() == 0) return TNFP(TPaths(), NFPType);
  TNFPType type = ntExact;
  TPaths region;
  bool first = true;
  // The region of member k: that of the group's first member moved by its translation minus k's.
  auto intersect = [&](const TPaths& memberRegion) {
    if (first) {
      region = memberRegion;
      first = false;
    } else {
      region = TClipperUtils::Intersection(region, memberRegion, ClipperLib::pftPositive, ClipperLib::pftPositive);
    }
    return HasPaths(region);
  };
  for (const TNestGeometricPack::TIndexList& group : SubParts.GetPartTypes()) {
    double radian;
    TPoint2D trans;
    SubParts.CalcPartEqualRotateAndTrans(group.front(), SubRadian, TPoint2D(), radian, trans);
    const TAnglePartHold sub(PackMemberPart(SubParts, group.front()), radian, true);
    const TNFP nfp = CalcAnglePartAllNFP(*sub, Plate, trans, PartOffset, WithPlateOffset, NFPType, ShrinkNFP);
    type = Worse(type, nfp.NFPType);
    if (!intersect(nfp.Paths)) return TNFP(TPaths(), type);
    for (std::size_t k = 1; k < group.size(); ++k) {
      double radianK;
      TPoint2D transK;
      SubParts.CalcPartEqualRotateAndTrans(group[k], SubRadian, TPoint2D(), radianK, transK);
      TPaths moved = nfp.Paths;
      MovePaths(moved, trans - transK);
      if (!intersect(moved)) return TNFP(TPaths(), type);
    }
  }
  return TNFP(std::move(region), type);
}

}  // namespace quorvan
