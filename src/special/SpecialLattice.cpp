// The class operations of the special-shape nester (see Special90.h): the axis-aligned lattice of a
// shape or group (XYAlignNest) and the learned array block (NestSpecial).
//
// XYAlignNest. The column step V is the shape's own translation along y; the row step H is the
// translation along x of a column of k copies (spaced 0.003 further apart than V). For a group
// whose row step is nearly its width, the row-first lattice (a row of copies, then the next row
// above) replaces it when its cell is more than one percent smaller. With checkX a row step below
// the first member's own box width in the group (not turned by the lattice angle) gives an empty
// list. The lattice fills the rectangle where the shape's box fits on the plate; for a group the
// rectangle is widened by one step to the right and one upwards (downwards with topStart), and the
// single parts that then leave the plate (grown by 0.0011) are removed again when the lattice holds
// two positions or more. A shape that is not a group is not widened, so none of its copies leaves
// the plate.
// Guards: a step V.y or H.x below 0.01 gives an empty list (the measuring column would not end);
// a row-first step below 0.01 only skips that lattice.
//
// NestSpecial. The shape's array at the angle from the left-bottom point of its feasible region on
// the plate, parallel array vectors taken as one line (they would repeat lattice points); the top
// row (points within a quarter part height of the highest) is dropped and the plate refilled at the
// same angle by no-fit-polygon placement, both capped by ShapeNum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/geometry/CornerPos.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "regular/Regular90.h"
#include "special/Special90.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double MinStep = 0.01;

// The translation along the axis (1 x, 2 y) of a group of Count copies of Shape at Radian, each
// Step (plus Spread) further than the last.
TPoint2D MeasureStep(TNestPartShape* Shape, double Radian, std::int32_t Count, const TPoint2D& Step,
                     const TPoint2D& Spread, double Gap, std::int32_t Axis, bool WithGap) {
  TNestPartGroup group(Shape->NestDocument(), Gap);
  for (std::int32_t i = 0; i < Count; ++i) group.AddMember(Shape, (Step + Spread) * i, Radian);
  return group.CalcArrayTrans(0.0, Axis, WithGap);
}

}  // namespace

std::unique_ptr<TNestedParts> TSpecial90::XYAlignNest(TNestPlate* APlate, TNestPartShape* AShape, double nestAngle,
                                                      bool topStart, double nestGap, bool checkY, bool checkX) {
  if (APlate == nullptr || AShape == nullptr) throw ENestError("Wrong Input");
  if (!APlate->IsRect()) return nullptr;
  const double r = nestAngle * DegToRad;
  const bool withGap = nestGap > 1e-6;
  const TRect2D b = AShape->BoundBoxOfAngle(nestAngle);
  auto result = std::make_unique<TNestedParts>();
  auto* group = dynamic_cast<TNestPartGroup*>(AShape);

  TPoint2D v = AShape->CalcArrayTrans(r, 2, withGap);
  if (std::fabs(v.y) < MinStep) return result;
  if (checkY && std::fabs(v.y) / b.Height() > 0.98) return result;
  const auto k = static_cast<std::int32_t>(std::ceil(b.Height() / std::fabs(v.y))) + 1;
  TPoint2D h = MeasureStep(AShape, r, k, v, TPoint2D(0.0, 0.003), nestGap, 1, withGap);
  if (std::fabs(h.x) < MinStep) return result;

  // The first member's own box width (as it stands in the group) bounds the row step; the width
  // of its shape at the lattice angle decides on the row-first lattice.
  double w1 = 0.0;
  double ownWidth = 0.0;
  const bool members = group != nullptr && !group->NestedParts().Empty();
  if (members) {
    const TNestedPart* first = group->NestedParts()[0];
    ownWidth = first->BoundBox().Width();
    w1 = first->Part()->BoundBoxOfAngle(nestAngle + first->GetAngle()).Width();
  }
  if (checkX) {
    if (std::fabs(h.x) / b.Width() > 0.98) return result;
    if (members && std::fabs(h.x) < ownWidth) return result;
  }
  if (members && std::fabs(h.x) / b.Width() > 0.85 && std::fabs(h.x) > w1 * 2.0 - b.Width() * 0.49) {
    const TPoint2D h2 = AShape->CalcArrayTrans(r, 1, withGap);
    if (std::fabs(h2.x) >= MinStep) {
      const auto k2 = static_cast<std::int32_t>(std::ceil(b.Width() / std::fabs(h2.x))) + 1;
      const TPoint2D v2 = MeasureStep(AShape, r, k2, h2, TPoint2D(0.003, 0.0), nestGap, 2, withGap);
      if (std::fabs(v2.y) >= MinStep && std::fabs(v2.y * h2.x) < std::fabs(v.y * h.x) * 0.99) {
        v = v2;
        h = h2;
      }
    }
  }

  // The rectangle of positions where the box lies on the plate.
  const TRect2D plateBox = APlate->BoundBox();
  TRect2D b2 = b;
  if (b2.Width() > plateBox.Width() - 0.0006 || b2.Height() > plateBox.Height() - 0.0006) b2 = b2.InflatedRect(-0.0009);
  const TPaths region = CalcBoundBoxNFP(b2, *APlate, true);
  if (region.size() != 1) return result;
  const TVPolyline2D ring = TPathUtils::CreatePolyline(region[0]);
  if (!ring.IsRect(true)) return result;
  TRect2D rr = ring.BoundBox();
  TPoint2D start;
  if (group != nullptr) rr.xmax += std::fabs(h.x) + 0.001;
  if (!topStart) {
    if (group != nullptr) rr.ymax += std::fabs(v.y) + 0.003;
    if (v.y < 0.0) v = -v;
    start = TPathUtils::CreatePoint2D(CornerPos::LeftBottomPos(region));
  } else {
    if (group != nullptr) rr.ymin -= std::fabs(v.y) + 0.003;
    if (v.y > 0.0) v = -v;
    start = TPathUtils::CreatePoint2D(CornerPos::LeftTopPos(region));
  }
  const TVPolyline2D widened(
      {{rr.xmin, rr.ymin}, {rr.xmax, rr.ymin}, {rr.xmax, rr.ymax}, {rr.xmin, rr.ymax}, {rr.xmin, rr.ymin}});
  const TVPoint2DList positions = ArrayNest(TPaths{TPathUtils::CreatePath(widened)}, start, topStart, v, h, 9999);
  for (const TPoint2D& p : positions) AShape->GenerateNestedParts(nullptr, p, r, *result);

  if (group != nullptr && positions.size() >= 2) {
    const TRect2D pb = plateBox.InflatedRect(0.0011);
    for (std::int32_t i = result->Count() - 1; i >= 0; --i) {
      const TRect2D pr = (*result)[i]->BoundBox();
      if (pr.xmin < pb.xmin || pr.xmax > pb.xmax || pr.ymax > pb.ymax || pr.ymin < pb.ymin) result->Delete(i);
    }
  }
  return result;
}

std::unique_ptr<TNestPartBlock> TSpecial90::NestSpecial(TNestPartShape* AShape, TNestPlate* APlate, double InitialAngle,
                                                        std::int32_t ShapeNum, double Gap) {
  if (AShape == nullptr || APlate == nullptr) throw ENestError("Wrong Input");
  if (ShapeNum < 1) return nullptr;
  const double h = AShape->BoundBoxOfAngle(InitialAngle).Height();
  const double r = InitialAngle / 180.0 * std::numbers::pi;
  const bool withGap = Gap > 1e-6;
  const TArrayInfo info = AShape->CalcArrayInfo(r, true, false, withGap);
  const TPoint2D u = info.ArrayTrans1;
  TPoint2D v = info.ArrayTrans2;
  if (std::fabs(u.x * v.y - u.y * v.x) < 1e-6) v = TPoint2D();
  const TNFP region =
      AShape->GetNestEngine().CalcPartPackPlateNFP(*AShape->GetGeometricInfo(), r, *APlate, true, false);
  const TPoint2D start = TPathUtils::CreatePoint2D(CornerPos::LeftBottomPos(region.Paths)) + TPoint2D(7e-5, 0.0);
  TVPoint2DList points = ArrayNest(region.Paths, start, false, u, v, ShapeNum);
  std::stable_sort(points.begin(), points.end(),
                   [](const TPoint2D& a, const TPoint2D& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
  if (!points.empty()) {
    const double ytop = points.back().y;
    std::erase_if(points, [ytop, h](const TPoint2D& p) { return p.y > ytop - 0.25 * h; });
  }
  auto parts = std::make_unique<TNestedParts>();
  for (const TPoint2D& p : points) AShape->GenerateNestedParts(nullptr, p, r, *parts);
  TRegular90::AddNfpByConstAng(*parts, AShape, APlate->BoundBox(), withGap, r, ShapeNum);
  if (parts->Empty()) return nullptr;
  const TRect2D box = APlate->BoundBox();
  auto block = std::make_unique<TNestPartBlock>(AShape->NestDocument(), Gap, box.Width(), box.Height());
  block->NestedParts().AddRange(*parts);
  if (Gap < 1e-6) {
    auto all = std::make_unique<TGroup<TNestedPart*>>();
    for (TNestedPart* part : block->NestedParts()) all->push_back(part);
    block->CoedgedGroups().push_back(std::move(all));
    block->SetIsCommoned(true);
  }
  block->FBlockType = 8;
  return block;
}

}  // namespace quorvan
