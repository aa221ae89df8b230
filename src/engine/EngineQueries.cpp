// The engine's geometric queries: NFPs, feasible regions and array patterns routed to the
// managers, and the cling and next moves of a pack along an axis.
//
// Cling and next, one form (plain or fit-gap outlines):
// - the feasible region along the way: the pack's box at CurPos, stretched without end in the
//   direction of travel and widened across it by the spacing, picks the placed parts in the way;
//   the region is the pack's inner-fit region in the plate less the pack's NFP around them
//   (engine spacing, type 2, positive fill on both sides);
// - the move to the first crossing of its boundary along the axis that lies more than 0.005 from
//   the start (a pack touching an obstacle does not stop at it);
// - on fit-gap outlines the region is larger by the fit gap on every side, so the cling move is
//   shortened and the next move lengthened by 0.003. A shortening never turns a move round: a
//   move of at most 0.003 becomes zero.
// - a zero move (within 1e-6) is no move.
// A pack NFP of type 0 around the placed parts (no NFP could be had) leaves no region to move in:
// the form answers false rather than ignore the obstacles.
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/ArrayInfoManager.h"
#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Plain and fit-gap moves farther apart than this: the fit-gap move is taken.
constexpr double FitGapMoveSwitchDist = 1.0;
// Change of the fit-gap move: the fit gap of the part and of its neighbour or the plate edge.
constexpr double FitGapMoveChange = 0.003;
// Crossings this near the start are the boundary the pack already touches.
constexpr double TouchingCrossingDist = 0.005;
constexpr double CrossingTol = 1e-6;
constexpr double ZeroMoveTol = 1e-6;

bool HasPaths(const TPaths& Paths) {
  for (const TPath& p : Paths)
    if (!p.empty()) return true;
  return false;
}

// Every path counter-clockwise (positive).
void OrientCounterClockwise(TPaths& Paths) {
  for (TPath& p : Paths)
    if (p.size() >= 3 && !TClipperUtils::Orientation(p)) ClipperLib::ReversePath(p);
}

// The move shortened by Length, never turned round.
TPoint2D Shortened(const TPoint2D& Move, double Length) {
  const double l = Move.Length();
  return l <= Length ? TPoint2D() : Move.Stretch(l - Length);
}

TPoint2D Lengthened(const TPoint2D& Move, double Length) { return Move.Stretch(Move.Length() + Length); }

}  // namespace

void TNestEngine::RegisterPackParts(const TNestGeometricPack& Parts) {
  for (const std::shared_ptr<IENestPart>& part : Parts.NestParts()) GetBasePart(*part);
}

// ---------------------------------------------------------------------------------------------
// NFPs and feasible regions

void TNestEngine::PreCalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                                  TNFPType NFPType, bool IsToHead) {
  FPreCalcPartsNFPCount.fetch_add(1);
  GetBasePart(SubPart);
  GetBasePart(ObjPart);
  FNFPManager->PreCalcPartsNFP(SubPart, ObjPart, SubRadian, ObjRadian, NFPType, IsToHead);
}

void TNestEngine::PreCalcPartPacksNFP(const TNestGeometricPack& SubParts, const TNestGeometricPack& ObjParts,
                                      double SubRadian, double ObjRadian, TNFPType NFPType, bool IsToHead) {
  FPreCalcPartPacksNFPCount.fetch_add(1);
  RegisterPackParts(SubParts);
  RegisterPackParts(ObjParts);
  for (std::int32_t i = 0; i < SubParts.Count(); ++i)
    for (std::int32_t j = 0; j < ObjParts.Count(); ++j)
      FNFPManager->PreCalcPartsNFP(*SubParts.GetNestPart(i), *ObjParts.GetNestPart(j),
                                   SubParts.GetRadian(i) + SubRadian, ObjParts.GetRadian(j) + ObjRadian, NFPType,
                                   IsToHead);
}

TNFP TNestEngine::CalcPartsNFP(IENestPart& SubPart, IENestPart& ObjPart, double SubRadian, double ObjRadian,
                               const TPoint2D& SubTrans, const TPoint2D& ObjTrans, TNFPType NFPType, bool WithOffset,
                               bool ShrinkNFP) {
  GetBasePart(SubPart);
  GetBasePart(ObjPart);
  return FNFPManager->CalcPartsNFP(SubPart, ObjPart, SubRadian, ObjRadian, SubTrans, ObjTrans,
                                   WithOffset ? PartOffsetInt() : 0, NFPType, ShrinkNFP);
}

TNFP TNestEngine::CalcPartPlateNFP(IENestPart& Part, double Radian, const TPoint2D& Trans, IENestPlate& Plate,
                                   bool WithOffset) {
  // The models stay alive (and with them the angle part) while the NFP is computed.
  const TBasePartPtr part = GetBasePart(Part);
  const TBasePlatePtr plate = GetBasePlate(Plate);
  const TAnglePart* anglePart = part->GetAnglePart(RadianStdToLocal(Radian));
  return FNFPManager->CalcAnglePartPlateNFP(*anglePart, *plate, Trans, WithOffset, false);
}

TNFP TNestEngine::CalcPartPackNestedPartsNFP(const TNestGeometricPack& Parts, double Radian,
                                             const TBaseNestedPartList& NestedParts, TNFPType NFPType,
                                             bool WithOffset, bool ShrinkNFP) {
  return FNFPManager->CalcPartPackNestedPartsNFP(Parts, NestedParts, Radian, WithOffset ? PartOffsetInt() : 0,
                                                 NFPType, ShrinkNFP);
}

TNFP TNestEngine::CalcPartPacksNFP(const TNestGeometricPack& SubParts, double SubRadian,
                                   const TNestGeometricPack& ObjParts, double ObjRadian, TNFPType NFPType,
                                   bool WithOffset) {
  return FNFPManager->CalcPartPacksNFP(SubParts, ObjParts, SubRadian, ObjRadian, WithOffset ? PartOffsetInt() : 0,
                                       NFPType, false, true);
}

TNFP TNestEngine::CalcPartPackPlateNFP(const TNestGeometricPack& Parts, double Radian, IENestPlate& Plate,
                                       bool WithPlateOffset, bool ShrinkNFP) {
  const TBasePlatePtr plate = GetBasePlate(Plate);
  return FNFPManager->CalcPartPackPlateNFP(Parts, *plate, Radian, WithPlateOffset, ShrinkNFP);
}

TNFP TNestEngine::CalcPartPackAllNFP(const TNestGeometricPack& Parts, double Radian, IENestPlate& Plate,
                                     TNFPType NFPType, bool WithOffset, bool WithPlateOffset, bool ShrinkNFP) {
  FCalcPartPackAllNFPCount.fetch_add(1);
  RegisterPackParts(Parts);
  const TBasePlatePtr plate = GetBasePlate(Plate);
  return FNFPManager->CalcPartPackAllNFP(Parts, *plate, Radian, WithOffset ? PartOffsetInt() : 0, WithPlateOffset,
                                         NFPType, ShrinkNFP);
}

std::vector<TNFP> TNestEngine::CalcPartPackAllNFPGroup(const TNestGeometricPack& Parts,
                                                       const std::vector<double>& Radians, IENestPlate& Plate,
                                                       TNFPType NFPType, bool WithOffset, bool WithPlateOffset,
                                                       bool ShrinkNFP) {
  FCalcPartPackAllNFPGroupCount.fetch_add(1);
  RegisterPackParts(Parts);
  const TBasePlatePtr plate = GetBasePlate(Plate);
  return FNFPManager->CalcPartPackAllNFPGroup(Parts, *plate, Radians, WithOffset ? PartOffsetInt() : 0,
                                              WithPlateOffset, NFPType, ShrinkNFP);
}

// ---------------------------------------------------------------------------------------------
// Cling and next

bool TNestEngine::CalcClingTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                 const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, TPoint2D& AddTrans) {
  return CalcTransAlong(true, Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, AddTrans);
}

bool TNestEngine::CalcNextTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, TPoint2D& AddTrans) {
  return CalcTransAlong(false, Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, AddTrans);
}

bool TNestEngine::CalcTransAlong(bool Cling, const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                 const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, TPoint2D& AddTrans) {
  if (!IsAxisDir(Dir)) return false;
  if (!std::isfinite(CurPos.x) || !std::isfinite(CurPos.y)) {
    throw ENestError(std::string("[Error] TNestEngine.") + (Cling ? "CalcClingTrans" : "CalcNextTrans") +
                     ": position is not finite");
  }
  TPoint2D plain, fitGap;
  const bool plainFound = Cling ? DoCalcClingTrans(Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, false, plain)
                                : DoCalcNextTrans(Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, false, plain);
  const bool fitGapFound = Cling
                               ? DoCalcClingTrans(Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, true, fitGap)
                               : DoCalcNextTrans(Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, true, fitGap);
  if (plainFound && fitGapFound) {
    AddTrans = fitGap.DistanceTo(plain) > FitGapMoveSwitchDist ? fitGap : plain;
  } else if (plainFound) {
    AddTrans = plain;
  } else if (fitGapFound) {
    AddTrans = fitGap;
  }
  return plainFound || fitGapFound;
}

bool TNestEngine::DoCalcClingTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                   const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, bool ShrinkNFP,
                                   TPoint2D& AddTrans) {
  return DoCalcTransAlong(true, Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, ShrinkNFP, AddTrans);
}

bool TNestEngine::DoCalcNextTrans(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                  const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, bool ShrinkNFP,
                                  TPoint2D& AddTrans) {
  return DoCalcTransAlong(false, Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, ShrinkNFP, AddTrans);
}

bool TNestEngine::DoCalcTransAlong(bool Cling, const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                   const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset, bool ShrinkNFP,
                                   TPoint2D& AddTrans) {
  TPaths region = CalcRelatedNFPByDirection(Parts, Plate, Radian, CurPos, Dir, WithPlateOffset, ShrinkNFP);
  if (!HasPaths(region)) return false;
  if (Cling) OrientCounterClockwise(region);
  TIntPoint move;
  CalcClingTransByPaths(region, TPathUtils::CreateIntPoint(CurPos), Dir, move);
  TPoint2D add = TPathUtils::CreatePoint2D(move);
  if (ShrinkNFP) add = Cling ? Shortened(add, FitGapMoveChange) : Lengthened(add, FitGapMoveChange);
  AddTrans = add;
  return !add.IsZero(ZeroMoveTol);
}

TPaths TNestEngine::CalcRelatedNFPByDirection(const TNestGeometricPack& Parts, IENestPlate& Plate, double Radian,
                                              const TPoint2D& CurPos, TDir Dir, bool WithPlateOffset,
                                              bool ShrinkNFP) {
  const std::int32_t spacingInt = PartOffsetInt();
  const double spacing = spacingInt * IntScaleInv;
  constexpr double Endless = std::numeric_limits<double>::max();
  TRect2D box = Parts.BoundBox(Radian).Offset(CurPos);
  switch (Dir) {
    case dLeft:
      box.xmin = -Endless;
      box.ymin -= spacing;
      box.ymax += spacing;
      break;
    case dRight:
      box.xmax = Endless;
      box.ymin -= spacing;
      box.ymax += spacing;
      break;
    case dDown:
      box.ymin = -Endless;
      box.xmin -= spacing;
      box.xmax += spacing;
      break;
    case dUp:
      box.ymax = Endless;
      box.xmin -= spacing;
      box.xmax += spacing;
      break;
    default:
      return TPaths();
  }

  const TBasePlatePtr plate = GetBasePlate(Plate);
  TNFP inner = FNFPManager->CalcPartPackPlateNFP(Parts, *plate, Radian, WithPlateOffset, ShrinkNFP);
  if (!HasPaths(inner.Paths)) return TPaths();
  // An empty pack has no box: nothing can stand in its way.
  if (!box.IsValid()) return std::move(inner.Paths);
  const TBaseNestedPartList placed = plate->GetSurroundingNestedParts(box, 0.0);
  if (placed.empty()) return std::move(inner.Paths);
  const TNFP around = FNFPManager->CalcPartPackNestedPartsNFP(Parts, placed, Radian, spacingInt, ntFine, ShrinkNFP);
  if (around.NFPType == ntNone) return TPaths();
  return TClipperUtils::Difference(inner.Paths, around.Paths, ClipperLib::pftPositive, ClipperLib::pftPositive);
}

void TNestEngine::CalcClingTransByPaths(const TPaths& Paths, const TIntPoint& StartPt, TDir Dir, TIntPoint& AddTrans) {
  AddTrans = TIntPoint(0, 0);
  if (!IsAxisDir(Dir)) return;
  const TVHPolygonList polygons = TPathUtils::CreateHPolygons(Paths, IntScale);
  if (polygons.Empty()) return;
  const TPoint2D p = TPathUtils::CreatePoint2D(StartPt);
  const TRect2D b = polygons.BoundBox();
  const TPoint2D c = b.CenterPoint();
  TPoint2D end = p;
  switch (Dir) {
    case dLeft:
      end.x -= std::fabs(c.x) + b.Width() + std::fabs(p.x);
      break;
    case dRight:
      end.x += std::fabs(c.x) + b.Width() + std::fabs(p.x);
      break;
    case dDown:
      end.y -= std::fabs(c.y) + b.Height() + std::fabs(p.y);
      break;
    default:
      end.y += std::fabs(c.y) + b.Height() + std::fabs(p.y);
      break;
  }

  double best = std::numeric_limits<double>::max();
  std::vector<TLABCrossing> crossings;
  std::vector<std::pair<TLABCrossing, TLABCrossing>> overlaps;
  for (const TVHPolygon& polygon : polygons) {
    for (const TVPolyline2D& ring : polygon.Rings()) {
      crossings.clear();
      overlaps.clear();
      TLABPolyline(ring).CrossWith(p, end, crossings, overlaps, false, CrossingTol);
      for (const TLABCrossing& q : crossings) {
        if (q.point.DistanceTo(p) <= TouchingCrossingDist) continue;
        if (q.t < best) {
          best = q.t;
          AddTrans = TPathUtils::CreateIntPoint(q.point - p);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Array patterns
//
// Each facade counts, registers the pack members and hands the question to the array-info
// manager with the engine's integer spacing (or 0 without WithOffset).

TArrayInfo TNestEngine::CalcArrayInfo(const TNestGeometricPack& PartPack, double Radian, bool XDir, bool YDir,
                                      bool IsSeperate, TNFPType NFPType, const TPaths& NFP, double Tol,
                                      bool WithOffset) {
  FCalcArrayInfoCount.fetch_add(1);
  RegisterPackParts(PartPack);
  return FArrayInfoManager->CalcArrayInfo(PartPack, Radian, XDir, YDir, IsSeperate, WithOffset ? PartOffsetInt() : 0,
                                          NFPType, NFP, Tol);
}

std::vector<TArrayInfo> TNestEngine::CalcGroupArrayInfos(const std::vector<TNestGeometricPack*>& PartPacks,
                                                         double Radian, bool XDir, bool YDir, bool IsSeperate,
                                                         TNFPType NFPType, double Tol, bool WithOffset) {
  FCalcGroupArrayInfosCount.fetch_add(1);
  for (const TNestGeometricPack* pack : PartPacks)
    if (pack != nullptr) RegisterPackParts(*pack);
  return FArrayInfoManager->CalcGroupArrayInfos(PartPacks, Radian, XDir, YDir, IsSeperate,
                                                WithOffset ? PartOffsetInt() : 0, NFPType, Tol);
}

TPoint2D TNestEngine::CalcArrayTrans(const TNestGeometricPack& PartPack, double Radian, std::int32_t Type_,
                                     bool IsSeperate, TNFPType NFPType, bool WithOffset) {
  FCalcArrayTransCount.fetch_add(1);
  RegisterPackParts(PartPack);
  return FArrayInfoManager->CalcArrayTrans(PartPack, Radian, Type_, IsSeperate, WithOffset ? PartOffsetInt() : 0,
                                           NFPType);
}

TVPoint2DList TNestEngine::CalcGroupArrayTrans(const std::vector<TNestGeometricPack*>& PartPacks, double Radian,
                                               std::int32_t Type_, bool IsSeperate, TNFPType NFPType,
                                               bool WithOffset) {
  FCalcGroupArrayTransCount.fetch_add(1);
  for (const TNestGeometricPack* pack : PartPacks)
    if (pack != nullptr) RegisterPackParts(*pack);
  return FArrayInfoManager->CalcGroupArrayTrans(PartPacks, Radian, Type_, IsSeperate,
                                                WithOffset ? PartOffsetInt() : 0, NFPType);
}

}  // namespace quorvan
