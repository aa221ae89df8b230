// The arc pattern of the free-angle nester, for shapes whose copies interlock along the short edge
// of their minimum-area box, with the band fills and column stacks that the block-row tries use
// (see RegularArbitrary.h).
//
// Contract of the unit:
// - Arc_Nest applies only when the shortest translation is below 0.9 times the harmonic mean of
//   the box edges (with spacing), below 0.98 × FWide, and within a sine of 0.345 of the short
//   edge; otherwise it answers null and changes no field. Once it applies, a guard frees the
//   alternation cache, clears FBoundList, FArr1 and FArr2 and resets FPlace180 and FArcNest on
//   every way out (exceptions included); FIncSelf and FUseArcOpt keep their values.
// - TryArcHor serves the single-shape entry only (null when the choice falls on a group); rows
//   alternate with the row turned by π only while the arc pattern runs, for rows of more than one
//   and fewer than 100 copies, when the turned rows pack tighter and stay on the plate; the set-up
//   is cached per (first-row count, plate width) for one Arc_Nest run.
// - AddBySingleBlock and the vertical arc try change FX and FY for the call only (restored on
//   every path). AddBySingleBlock replaces FCoedgeList with copies of its groups followed by the
//   groups of the added block, mapped onto the new parts.
// - AddByArc stops a column at the first copy that would collide or leave the plate, and ends
//   when a column adds nothing.
// - BeforeNfp removes nothing with CanCoedge or while the arc pattern runs; a removed part takes
//   its common-edge group along.
// - Part lists passed in may own their items or not (see the row filling); new parts follow the
//   list's ownership.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>

#include "blocknest/BlockNester.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/RegularArbitrary.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The parts' box, or (0, 0, 0, 0) for an empty list.
TRect2D BoxOrZero(const TNestedParts& Parts) {
  return Parts.Empty() ? TRect2D(0.0, 0.0, 0.0, 0.0) : Parts.BoundBox();
}

// Appends the parts generated into Fresh (an owning list) to Parts, following Parts' ownership.
void AppendFresh(TNestedParts& Fresh, TNestedParts& Parts) {
  if (!Parts.OwnsObjects()) Fresh.SetOwnsObjects(false);
  Parts.AddRange(Fresh);
  Fresh.SetOwnsObjects(false);
  Fresh.Clear();
}

std::int32_t CountOf(const TNestPartBlock* Block) { return Block != nullptr ? Block->NestedParts().Count() : 0; }

double NormAngle(double A) {
  double r = std::fmod(A, 2.0 * Pi);
  if (r < 0.0) r += 2.0 * Pi;
  return r;
}

// The row step turned to +x and the column step to +y, as every unit wants them; a lattice stays
// the same with a vector negated.
void PointUp(TUnitPoints& Unit) {
  if (Unit[1].x < 0.0) Unit[1] = Unit[1] * -1.0;
  if (Unit[2].y < 0.0) Unit[2] = Unit[2] * -1.0;
}

bool SameAngle(double A, double B) {
  const double d = std::fabs(NormAngle(A) - NormAngle(B));
  return d <= 1e-6 || 2.0 * Pi - d <= 1e-6;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The pattern

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Arc_Nest(TNestPlate* /*Plate*/, TNestPartShape* Shape,
                                                            double /*Gap*/, TGroupCluster* /*Groups*/) {
  if (Shape == nullptr || !(FMinTrans > 0.0) || !(FWide > 0.0) || !(FLen > 0.0)) return nullptr;
  if (!(FMinTrans < 1.8 / (1.0 / FWide + 1.0 / FLen))) return nullptr;
  if (!(FMinTrans < 0.98 * FWide)) return nullptr;
  const TPoint2D u = Shape->MabbEdgeVec(true).Normal();
  const double s = std::fabs(u.CrossMul(FMinTransVec)) / FMinTrans;
  if (!(s <= 0.345)) return nullptr;

  // From here on every way out cleans up.
  struct TCleanUp {
    TRegularArbitrary& N;
    ~TCleanUp() {
      N.FNfpCache.reset();
      if (N.FBoundList) N.FBoundList->clear();
      N.ClearFArr1();
      N.FArr2.clear();
      N.FPlace180 = false;
      N.FArcNest = false;
    }
  } cleanUp{*this};

  FUseArcOpt = s < 0.0035;
  FIncSelf = true;
  FArcNest = true;
  FPlace180 = true;
  FArr1.assign(2, TUnitPoints());
  FArr2.assign(2, TUnitPoints());

  FAng = -FMinTransVec.Angle();
  {
    const TVHPolygonList* polygons = Shape->GetPolygons();
    if (polygons != nullptr && !polygons->Empty() && !(*polygons)[0].Empty()) {
      TVPolyline2D outline = (*polygons)[0].Outer();
      outline.Rotate(FAng);
      if (!outline.Empty()) {
        std::size_t left = 0;
        for (std::size_t i = 1; i < outline.Count(); ++i)
          if (outline[i].x < outline[left].x) left = i;
        const TRect2D box = outline.BoundBox();
        if (std::fabs(outline[left].y - box.CenterPoint().y) > 0.2 * box.Height()) FAng += Pi;
      }
    }
  }

  // The group entry: the shape a quarter up with its half-turned copy.
  {
    const TArrayInfo a = Calc180Info(Shape, FAng + HalfPi, FWithOffset);
    std::unique_ptr<TNestPartGroup> g = TPartGrouper::GeneratePartGroup(
        Shape, Shape, FAng + HalfPi, FAng + 3.0 * HalfPi, TPoint2D(0.0, 0.0), a.ArrayTrans2B, false);
    TNestPartGroup* group = FGroupList->Add(std::move(g));
    const TRect2D box = group->BoundBox();
    const TArrayInfo a1 = group->CalcArrayInfo(0.0, true, false, FWithOffset);
    FArr1[0] = {TPoint2D(-box.xmin, -box.ymin), a1.ArrayTrans1, a1.ArrayTrans2};
    const TArrayInfo a2 = group->CalcArrayInfo(0.0, true, true, FWithOffset);
    FArr2[0] = {FArr1[0][0], a2.ArrayTrans1, a2.ArrayTrans2};
    PointUp(FArr1[0]);
    PointUp(FArr2[0]);
    FBoundList->push_back(box);
  }
  // The single-shape entry with half-turned alternate rows.
  {
    const TRect2D r = Shape->BoundBoxOfAngle(FAng * RadToDeg);
    FBoundList->push_back(r);
    const TArrayInfo a = Calc180Info(Shape, FAng, FWithOffset);
    FExtTrans = r.MinPoint() - Shape->BoundBoxOfAngle(FAng * RadToDeg + 180.0).MinPoint();
    const TPoint2D off(-r.xmin, -r.ymin);
    FArr1[1] = {off, a.ArrayTrans1, a.ArrayTrans2, a.ArrayTrans1B, a.ArrayTrans2B - FExtTrans};
    PointUp(FArr1[1]);
    TArrayInfo b = Shape->CalcArrayInfo(FAng, true, true, FWithOffset);
    std::array<TPoint2D, 3> trans;
    NormalizeTrans(nullptr, b, trans, false);
    FArr2[1] = {off, trans[1], trans[2]};
  }
  FNfpCache = std::make_unique<TNfpCache>();

  std::unique_ptr<TNestPartBlock> best;
  const std::function<std::unique_ptr<TNestPartBlock>()> tries[] = {
      [&] { return TryHor(FArr1); },
      [&] { return TryVer(FArr1); },
      [&] { return TryArcHor(FArr2, true); },
      [&] { return TryArcVer(FArr2, true); },
      [&] { return Try2BlockHor(FArr1, true, true); },
      [&] { return Try2BlockVer(FArr1, true, true); },
  };
  for (const auto& attempt : tries) {
    KeepMorePartsBlock(best, attempt());
    if (TBlockNester::IsTerminated()) break;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Alternating rows

bool TRegularArbitrary::SetUpAlternation(const TNestedParts& Row, std::int32_t Idx, const TPoint2D& V1,
                                         TPoint2D& Pitch, TPoint2D& TurnOff, TNestPartGroup& RowGroup) {
  const std::int32_t n = Row.Count();
  const std::int32_t key = n * 100000 + static_cast<std::int32_t>(std::trunc(FX));
  for (const TNestedPart* part : Row) RowGroup.AddMember(part->Part(), part->Trans(), part->Radian());
  RowGroup.GetPolygons();
  if (FNfpCache) {
    auto hit = FNfpCache->find(key);
    if (hit != FNfpCache->end()) {
      Pitch = hit->second.first;
      TurnOff = hit->second.second;
      return true;
    }
  }
  const TRect2D unitBox = UnitBox(Idx);
  if (!(V1.x > RowMinStep)) return false;
  const std::int32_t k = ClampCount(std::ceil(2.0 * unitBox.Width() / V1.x));
  TNestPartGroup head(FShape->NestDocument(), FGap);
  for (std::int32_t i = 0; i < std::min(k, n); ++i) head.AddMember(Row[i]->Part(), Row[i]->Trans(), Row[i]->Radian());
  head.GetPolygons();
  TPoint2D dir;
  const TPoint2D step = Calc180InfoDir(&head, 0.0, dir, FX - Row.BoundBox().Width(), FWithOffset);
  const TPoint2D turnOff = dir + V1 * static_cast<double>(std::max(0, n - k));
  if (!(Pitch.y > step.y) || !(step.y > RowMinStep)) return false;
  // The turned row must stay on the plate.
  const TRect2D turned = RowGroup.BoundBoxOfAngle(180.0).Offset(step + turnOff);
  if (turned.xmin < -0.001 || turned.xmax > FX + 0.001 || turned.ymin < -0.001) return false;
  Pitch = step;
  TurnOff = turnOff;
  if (FNfpCache) (*FNfpCache)[key] = std::make_pair(Pitch, TurnOff);
  return true;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryArcHor(const TUnitList& Units, bool WithNfp) {
  FForbidIdxs.clear();
  std::int32_t rows = 0, cols = 0, extra = 0;
  const std::int32_t idx = GetIdx(Units, rows, cols, extra, false);
  const std::int32_t groups = FGroupList ? FGroupList->Count() : 0;
  if (idx < groups || static_cast<std::size_t>(idx) >= Units.size() || Units[idx].size() < 3) return nullptr;
  const TUnitPoints& U = Units[idx];
  const TPoint2D V1 = U[1], off = U[0];
  TPoint2D pitch = U[2], turnOff;
  const double H = UnitBox(idx).Height();
  TNestedParts parts(true);
  TNestPartGroup rowGroup(FShape->NestDocument(), FGap);
  if (FCoedgeList) FCoedgeList->clear();
  bool alternate = FArcNest && cols > 1;
  if (pitch.y > RowMinStep && V1.x > RowMinStep) {
    for (std::int32_t i = 0; i < 999; ++i) {
      const TPoint2D o = pitch * static_cast<double>(i);
      if (o.y + H > FY) break;
      const bool odd = i % 2 == 1;
      if (alternate && odd && o.y + turnOff.y > FY) break;
      if (alternate && i > 0) {
        if (odd)
          rowGroup.GenerateNestedParts(nullptr, o + turnOff, Pi, parts);
        else
          rowGroup.GenerateNestedParts(nullptr, o, 0.0, parts);
      } else {
        for (std::int32_t j = 0; j < cols; ++j)
          FShape->GenerateNestedParts(nullptr, o + V1 * static_cast<double>(j) + off, FAng, parts);
      }
      if (i == 0) {
        if (alternate && parts.Count() < 100 && !parts.Empty())
          alternate = SetUpAlternation(parts, idx, V1, pitch, turnOff, rowGroup);
        else
          alternate = false;
      }
    }
  }
  if (WithNfp) {
    BeforeNfp(parts, idx, 0);
    const TRect2D rect(0.0, 0.0, FX, FY - 0.0003);
    if (parts.Count() < FNfpNumLimit) AddByNfp(parts, FShape, rect, FWithOffset, FAng, -220, true);
    if (parts.Count() < 2.0 * FNfpNumLimit) AddByNfp(parts, FShape, rect, FWithOffset, 0.0, 220, true);
  }
  return BlockOf(parts);
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryArcVer(const TUnitList& Units, bool WithNfp) {
  if (FX == FY) return nullptr;
  const TSidesKeeper keep(FX, FY, true);
  return TryArcHor(Units, WithNfp);
}

// ---------------------------------------------------------------------------------------------
// Band fills and column stacks

void TRegularArbitrary::AddBySingleBlock(TNestedParts& Parts, bool Above) {
  const TRect2D box = BoxOrZero(Parts);
  auto next = std::make_unique<TNestedPartGroupList>();
  if (FCoedgeList)
    for (const auto& g : *FCoedgeList) next->push_back(g->Clone());
  std::unique_ptr<TNestPartBlock> b1, b2;
  {
    const TSidesKeeper keep(FX, FY);
    if (Above) {
      const double oldX = FX;
      FX = FY - box.Height() - FGap;
      FY = oldX;
    } else {
      FX = FX - box.Width() - FGap;
    }
    if (FX > 0.0 && FY > 0.0) {
      if (!FArr1.empty()) b1 = TrySingleBlock(FArr1, false);
      if (!FArr2.empty()) b2 = FArcNest ? TryArcHor(FArr2, false) : TrySingleBlock(FArr2, false);
    }
  }
  TNestPartBlock* chosen = (!b1 || CountOf(b2.get()) > CountOf(b1.get())) ? b2.get() : b1.get();
  if (chosen != nullptr && !chosen->NestedParts().Empty()) {
    const TRect2D own = chosen->NestedParts().BoundBox();
    TPoint2D at;
    double angle = 0.0;
    if (Above) {
      const TRect2D turned = chosen->BoundBoxOfAngle(static_cast<std::int32_t>(90));
      at = TPoint2D(box.xmin, box.ymax) - turned.MinPoint() + TPoint2D(0.0, FGap);
      angle = HalfPi;
    } else {
      at = TPoint2D(box.xmax, box.ymin) - own.MinPoint() + TPoint2D(FGap, 0.0);
    }
    TNestedParts fresh(true);
    chosen->GenerateNestedPartsAndCoedgeInfo(nullptr, at, angle, fresh, next.get());
    AppendFresh(fresh, Parts);
  }
  FCoedgeList = std::move(next);
}

void TRegularArbitrary::AddByArc(TNestedParts& Parts) {
  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  if (pack == nullptr || !(FMinTrans > 0.0)) return;
  TNestEngine& engine = FShape->GetNestEngine();
  TScratchPlate scratch(FShape->NestDocument(), TRect2D(0.0, 0.0, FX, FY));
  scratch.Place(Parts);
  const double a = FAng - HalfPi;
  const TPoint2D step(0.0, FMinTrans);
  const TRect2D S = FShape->BoundBoxOfAngle(a * RadToDeg);
  TNFP region = engine.CalcPartPackAllNFP(*pack, a, scratch.Plate(), ntCoarse, FWithOffset, true, false);
  TPoint2D prev(-99999.0, 0.0);
  bool first = true;
  while (region.Paths.size() == 1) {
    std::int32_t index = -1;
    const TPoint2D pt = TPathUtils::CreatePoint2D(TPathUtils::BottomLeftPoint(region.Paths[0], index));
    const TRect2D box = BoxOrZero(Parts);
    if (box.ymax > pt.y + S.ymax) break;
    const double q = (FY - S.ymax - pt.y) / FMinTrans;
    if (first && (q - std::floor(q)) * FMinTrans > box.ymax - (pt.y + S.ymin) + FGap) break;
    first = false;
    if (prev.x > pt.x) break;
    const std::int64_t copies = static_cast<std::int64_t>(ClampCount(std::floor(q))) + 1;
    std::int64_t added = 0;
    for (std::int64_t i = 0; i < copies; ++i) {
      const TPoint2D at = pt + step * static_cast<double>(i);
      if (engine.DetectCollisionWithNestedPartsPlate(*pack, a, at, scratch.Plate(), false, false, false, false)) break;
      TNestedParts fresh(true);
      FShape->GenerateNestedParts(nullptr, at, a, fresh);
      TNestedPart* part = fresh.Last();
      AppendFresh(fresh, Parts);
      scratch.Add(part);
      ++added;
    }
    if (added == 0) break;
    region = engine.CalcPartPackAllNFP(*pack, a, scratch.Plate(), ntFine, FWithOffset, true, false);
    prev = pt;
  }
  const bool roomLeft = !region.Paths.empty();
  if (first && roomLeft) AddBySingleBlock(Parts, true);
}

bool TRegularArbitrary::BeforeNfp(TNestedParts& Parts, std::int32_t Idx, std::int32_t Start) {
  const std::int32_t before = Parts.Count();
  const TRect2D box = BoxOrZero(Parts);
  const double h = box.Height(), w = box.Width();
  const double room = 1.25 * FWide + FMinTrans;
  if (FY - h - FGap > room) {
    AddBySingleBlock(Parts, true);
  } else if (FX - w - FGap > room) {
    AddBySingleBlock(Parts, false);
  } else {
    TNestPartGroup* group = UnitGroup(Idx);
    const bool fits = FRatio > 0.4 && FY - h > (1.2 * std::atan(FLen / FWide) / Pi) * FWide && FY - h < FWide &&
                      FShapeCnt < 15 && group != nullptr && group->NestedParts().Count() == 2 &&
                      Parts.Count() < 2.0 * FNfpNumLimit && !FArcNest && !FNestParam.CanCoedge;
    if (fits) {
      const TNestedParts& members = group->NestedParts();
      const double d = members[0]->BoundBox().ymax - members[1]->BoundBox().ymax;
      if (!(std::fabs(d) <= 0.7 * FWide && (FY - h) + std::fabs(d) >= FWide)) {
        std::int32_t k = -1;
        if (d > 0.4 * FWide) k = 0;
        else if (d < -0.4 * FWide) k = 1;
        for (std::int32_t i = Parts.Count() - 1; i >= std::max(0, Start); --i)
          if (k < 0 || SameAngle(Parts[i]->Radian(), members[k]->Radian())) DropWithCoedge(Parts, i);
      }
    }
  }
  return before != Parts.Count();
}

}  // namespace quorvan
