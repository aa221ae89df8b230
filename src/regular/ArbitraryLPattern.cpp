// The free-angle L pattern: the quarter-turn L block first, then lattices of the cluster's best
// array group, its equal (or extended equal) group, their variants turned onto the other array
// step and the self unit, laid by the block-row tries; the fit turn of a unit whose array does not
// fit across the plate's shorter side; the extended equal group.
//
// Contract of the unit:
// - L_Nest: null for an outline of more than 600 points, no cluster, or a minimum array
//   translation longer than 0.7 × the harmonic mean of the MABB sides (with spacing) or than
//   0.99 × the short side; these gates are tested here, before the quarter-turn L runs. Without a
//   best-array group the quarter-turn block comes back unchanged. Otherwise FIncSelf is set, the
//   groups of FGroupList below fill 0.7 are dropped and the units g, e, g2, e2 (e the equal group,
//   else the extended one; e2 only with e) and the self unit are laid through RegularGroupMethod
//   (U1: the best arrays) and TrySingleBlock / TrySingleBlockVer (U2: the arrays as the units
//   lie). More parts win; the quarter-turn block keeps ties; the winner's members are moved so
//   that their box starts at (0, 0) (MoveMembersToOrigin). FFreeEquGroup takes a copy of the
//   equal group only when GetEquGroup found one. FAng and FExtTrans stay set; the unit lists and
//   FBoundList are emptied on every way out; the groups stay in FGroupList for the frame.
// - AdjustGroup: the array-aligned box of the unit fits the (m + 0.1) × m square (m the plate's
//   shorter side) within 1e-6 by size: false, nothing changes. Else the hull turned by Angle is
//   fitted clockwise and counter-clockwise (orientation::CalcFitTiltCw / Ccw); of two fits the
//   counter-clockwise one is taken unless the clockwise turn gives a strictly shorter first array
//   vector along x; no fit: false.
// - CalcExtEquGroup: the shape's no-fit polygon against its half turn must be one path; of its
//   reflex corners (where the turned copy rests in a notch) the one whose pair has the shortest
//   non-zero array step wins (the first on ties); null without one. Its best array is set; the
//   group is not kept in FFreeEquGroup.
#include <cmath>
#include <limits>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "blocknest/DriverCommon.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

TUnitPoints UnitOf(const std::array<TPoint2D, 3>& Trans) { return TUnitPoints(Trans.begin(), Trans.end()); }

TPoint2D MinCorner(const TRect2D& Box) { return TPoint2D(Box.xmin, Box.ymin); }

}  // namespace

std::unique_ptr<TNestPartBlock> TRegularArbitrary::L_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                          TGroupCluster* Groups) {
  if (FShapeCnt > 600 || Groups == nullptr) return nullptr;
  if (FMinTrans > 1.4 / (1.0 / FWide + 1.0 / FLen) || FMinTrans > 0.99 * FWide) return nullptr;
  std::unique_ptr<TNestPartBlock> result = TRegular90::L_Nest(Plate, Shape, Gap, Groups);
  TFreeRotGroup* best = Groups->BestArrayGroup();
  if (best == nullptr) return result;

  FIncSelf = true;
  std::unique_ptr<TFreeRotGroup> g = best->Clone();
  for (std::int32_t i = FGroupList->Count(); i-- > 0;)
    if ((*FGroupList)[i]->GetFillRatio() < 0.7) {
      DropGroupInfo((*FGroupList)[i]);
      FGroupList->Delete(i);
    }
  const std::int32_t K = FGroupList->Count();
  std::unique_ptr<TFreeRotGroup> e = GetEquGroup(g.get());
  if (e == nullptr)
    e = CalcExtEquGroup();
  else
    FFreeEquGroup = e->Clone();

  TUnitList U1(static_cast<std::size_t>(K) + 5), U2(static_cast<std::size_t>(K) + 5);
  const TDriverFinish cleanUp([this] { FBoundList->clear(); });
  for (std::int32_t i = 0; i < K; ++i) {
    const TRect2D box = (*FGroupList)[i]->BoundBox();
    U1[i] = {-MinCorner(box), TPoint2D(box.Width() + FGap, 0.0), TPoint2D(0.0, box.Height() + FGap)};
    U2[i] = U1[i];
  }
  // U2: the array that the engine finds for a group as it now lies.
  const auto asItLies = [this](TNestPartGroup* Group) {
    TArrayInfo info = Group->CalcArrayInfo(0.0, true, true, FWithOffset);
    std::array<TPoint2D, 3> trans;
    NormalizeTrans(Group, info, trans, false);
    return UnitOf(trans);
  };
  // Appends the group with its best array (aligned) to the list and both unit lists.
  const auto addUnit = [&](std::unique_ptr<TNestPartGroup> Group, TArrayInfo Info, bool Align) {
    TNestPartGroup* group = FGroupList->Add(std::move(Group));
    const std::size_t k = static_cast<std::size_t>(FGroupList->Count() - 1);
    std::array<TPoint2D, 3> trans;
    NormalizeTrans(group, Info, trans, Align);
    U1[k] = UnitOf(trans);
    U2[k] = asItLies(group);
    return k;
  };
  // The same lattice with its column step laid along the row direction.
  const auto turnedCopy = [&](TFreeRotGroup& Group, std::size_t Unit) {
    const TPoint2D r = U1[Unit][1], c = U1[Unit][2];
    std::unique_ptr<TFreeRotGroup> copy = Group.Clone();
    copy->Rotate(Pi - c.Angle());
    const TArrayInfo info =
        TArrayInfo::Create(r.Normalized() * c.Length(), TPoint2D(-c.x, c.y).Normalized() * r.Length());
    addUnit(std::move(copy), info, false);
  };

  TArrayInfo info = g->GetBestArray();
  double angle = 0.0;
  if (AdjustGroup(g.get(), info, angle)) g->Rotate(angle);
  TFreeRotGroup* gRaw = g.get();
  const std::size_t gUnit = addUnit(std::move(g), info, true);
  TFreeRotGroup* eRaw = e.get();
  std::size_t eUnit = 0;
  if (e != nullptr) {
    const TArrayInfo eInfo = e->GetBestArray();
    eUnit = addUnit(std::move(e), eInfo, true);
  }
  turnedCopy(*gRaw, gUnit);
  if (eRaw != nullptr) turnedCopy(*eRaw, eUnit);

  // The self unit: the shape along its minimum array translation.
  FAng = -FMinTransVec.DirectionAngle();
  TArrayInfo selfInfo = FShape->CalcArrayInfo(FAng, true, false, FWithOffset);
  AdjustGroup(FShape, selfInfo, FAng);
  FExtTrans = MinCorner(FShape->BoundBoxOfAngle(FAng * RadToDeg)) -
              MinCorner(FShape->BoundBoxOfAngle(FAng * RadToDeg + 180.0));
  const TRect2D selfBox = FShape->BoundBoxOfAngle(FAng * RadToDeg);
  const std::size_t self = static_cast<std::size_t>(FGroupList->Count());
  U1[self] = {-MinCorner(selfBox), selfInfo.ArrayTrans1, selfInfo.ArrayTrans2};
  TArrayInfo selfArray = FShape->CalcArrayInfo(FAng, true, true, FWithOffset);
  std::array<TPoint2D, 3> selfTrans;
  NormalizeTrans(nullptr, selfArray, selfTrans, false);
  selfTrans[0] = U1[self][0];
  U2[self] = UnitOf(selfTrans);

  FBoundList->clear();
  for (TNestPartGroup* group : FGroupList->Items()) FBoundList->push_back(group->BoundBox());
  FBoundList->push_back(selfBox);

  RegularGroupMethod(U1, result, false);
  if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, TrySingleBlock(U2, true));
  if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, TrySingleBlockVer(U2));
  MoveMembersToOrigin(result.get());
  return result;
}

bool TRegularArbitrary::AdjustGroup(TNestPartShape* Shape, TArrayInfo& Info, double& Angle) {
  const double m = std::min(FX, FY);
  const TRect2D square(0.0, 0.0, m + 0.1, m);
  const double between =
      TMathUtils::NormRad(orientation::TurnRadian(Info.ArrayTrans1, Info.ArrayTrans2));
  const auto q = static_cast<std::int64_t>(std::trunc(between / HalfPi));
  const double d = -((q == 0 || q == 2) ? Info.ArrayTrans1 : Info.ArrayTrans2).DirectionAngle();
  const TRect2D box = Shape->BoundBoxOfAngle((d + Angle) * RadToDeg);
  if (box.IsValid() && square.Holds(box.Offset(-MinCorner(box)), 1e-6)) return false;

  TVPolyline2D hull = Shape->CalcConvex();
  hull.Rotate(Angle);
  const double a1 = orientation::CalcFitTiltCw(hull, square);
  const double a2 = orientation::CalcFitTiltCcw(hull, square);
  const auto arrayAt = [&](double Turn) { return Shape->CalcArrayInfo(Angle + Turn / RadToDeg, true, false, FWithOffset); };
  double turn;
  TArrayInfo taken;
  if (a1 >= 0.0 && a2 >= 0.0) {
    const TArrayInfo ia = arrayAt(a1), ib = arrayAt(a2);
    if (ib.ArrayTrans1.x <= ia.ArrayTrans1.x) {
      turn = a2;
      taken = ib;
    } else {
      turn = a1;
      taken = ia;
    }
  } else if (a1 >= 0.0) {
    turn = a1;
    taken = arrayAt(a1);
  } else if (a2 >= 0.0) {
    turn = a2;
    taken = arrayAt(a2);
  } else {
    return false;
  }
  Angle += turn / RadToDeg;
  Info = taken;
  return true;
}

std::unique_ptr<TFreeRotGroup> TRegularArbitrary::CalcExtEquGroup() {
  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  if (pack == nullptr) return nullptr;
  TNestEngine& engine = pack->NestEngine();
  const TNFP nfp = engine.CalcPartPacksNFP(*pack, Pi, *pack, 0.0, ntFine, FWithOffset);
  if (nfp.Paths.size() != 1) return nullptr;
  std::unique_ptr<TNestGeometricPack> turned = pack->Clone();
  turned->Rotate(Pi);
  TVPolyline2D poly = TPathUtils::CreatePolyline(nfp.Paths.front());
  poly.Prepare();
  TPoint2D best(99999.0, 99999.0);
  double shortest = std::numeric_limits<double>::infinity();
  // A closed ring repeats its first point last: the corners are the points before it.
  const std::size_t corners = poly.Count() > 1 ? poly.Count() - 1 : 0;
  for (std::size_t i = 0; i < corners; ++i) {
    if (poly.CornerType(i) != 3) continue;
    std::unique_ptr<TNestGeometricPack> pair = turned->Clone();
    pair->Translate(poly[i]);
    pair->AddRange(*pack);
    const double step = engine.CalcArrayTrans(*pair, 0.0, 0, false, ntFine, FWithOffset).Length();
    // A zero step means that the pair has no array at all.
    if (step > 1e-9 && step < shortest) {
      shortest = step;
      best = poly[i];
    }
  }
  if (!(best.Length() < 9999.0)) return nullptr;
  std::unique_ptr<TFreeRotGroup> group = TPartGrouper::GeneratePartGroup(FShape, best, false);
  group->SetBestArray(engine.CalcArrayInfo(*group->GetGeometricInfo(), 0.0, false, false, false, ntFine, TPaths(),
                                           1e-6, FWithOffset));
  return group;
}

}  // namespace quorvan
