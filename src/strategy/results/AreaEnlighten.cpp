/*
 * Keeps running area sums while plates fill, and answers position questions about a box moved to
 * candidate translations. SetPartsArea sets the job total and ResetRemainArea takes off the new
 * parts already on the plates. RegisterPlate then starts the figures of one plate from the parts
 * lying on it, without touching the job's remainder, and RegisterNestedPart and
 * RegisterNestedParts carry both forward part by part. The bounding boxes and the union are kept
 * up only when their flags are set.
 */
#include "strategy/results/AreaEnlighten.h"

#include <algorithm>
#include <limits>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

constexpr double MaxSingle = 3.4028234663852886e38;

double RegisterFactor(double Gap) { return 1.0 + 0.0125 * std::min(Gap, 5.0); }
double PlateFactor(double Gap) { return 1.0 + 0.01 * std::min(Gap, 5.0); }

TPaths Unite(const TPaths& Union, const TRect2D& Box) {
  TPaths subject = Union;
  // The box must run the same way as the outer rings: under the non-zero rule, windings of
  // opposite direction cancel out where they overlap.
  subject.push_back(TAreaEnlighten::BoundBoxToPath(Box, true));
  return TClipperUtils::Union(subject, ClipperLib::pftNonZero);
}

double LargestX(const TVPoint2DList& Transes) {
  double x = -std::numeric_limits<double>::max();
  for (const TPoint2D& t : Transes) x = std::max(x, t.x);
  return x;
}

}  // namespace

void TAreaEnlighten::SetPartsArea(const TNestPartShapes& Shapes) {
  double area = 0.0;
  for (TNestPartShape* s : Shapes) area += s->GetArea() * s->GetAmount();
  FWholePartsArea = FWholeRemainArea = area;
}

void TAreaEnlighten::ResetRemainArea(const TNestPlates& Plates) {
  FWholeRemainArea = FWholePartsArea;
  for (TNestPlate* plate : Plates) {
    if (FCalcBound) plate->SetNestedBoundBox(TRect2D::Invalid());
    for (const TNestedPart* p : plate->NestedParts()) {
      if (p->IsNew()) FWholeRemainArea -= p->Part()->GetArea();
      if (FCalcBound) plate->ExtendNestedBoundBox(p->BoundBox());
    }
  }
}

void TAreaEnlighten::RegisterPlate(TNestPlate* Plate) {
  FCurrPlate = nullptr;
  FPlateNestedArea = 0.0;
  FUnionBound.clear();
  FPlateArea = 0.0;
  FCurrEmptyArea = 0.0;
  if (Plate == nullptr) return;
  const TVHPolygonList* polygons = Plate->GetPolygons();
  // Only a plate whose first ring has points becomes current, because GetCurrPlateBoundBox reads
  // that ring without a check. The area figures below are set either way.
  if (polygons != nullptr && polygons->Count() > 0 && (*polygons)[0].Count() > 0 && (*polygons)[0][0].Count() > 0)
    FCurrPlate = Plate;
  double f = 1.0;
  const TNestedParts& parts = Plate->NestedParts();
  if (!parts.Empty()) {
    f = PlateFactor(parts.First()->Part()->GetGapDist());
    for (const TNestedPart* p : parts) FPlateNestedArea += p->Part()->GetArea();
    if (FCalcUnion) {
      FUnionBound.push_back(BoundBoxToPath(parts.First()->BoundBox(), true));
      for (std::int32_t i = 1; i < parts.Count(); ++i) FUnionBound = Unite(FUnionBound, parts[i]->BoundBox());
    }
  }
  FPlateArea = Plate->AvailArea();
  // A plate of 1000 with parts of 400 at gap 5 leaves 1000 - 420 = 580. Registering another part
  // of 100 at that gap then takes 106.25, leaving 473.75.
  FCurrEmptyArea = FPlateArea - FPlateNestedArea * f;
}

void TAreaEnlighten::RegisterNestedPart(const TNestedPart& Part, bool Raw) {
  const double a = Part.Part()->GetArea();
  const double g = Part.Part()->GetGapDist();
  FPlateNestedArea += a;
  FWholeRemainArea -= a;
  FCurrEmptyArea -= Raw ? a : a * RegisterFactor(g);
  FCurrEmptyArea = std::max(0.01, FCurrEmptyArea);
  if (FCalcBound && FCurrPlate != nullptr) FCurrPlate->ExtendNestedBoundBox(Part.BoundBox());
  if (FCalcUnion) FUnionBound = Unite(FUnionBound, Part.BoundBox());
}

void TAreaEnlighten::RegisterNestedParts(const TNestedParts& Parts, bool Remove, bool Raw) {
  if (!Remove) {
    for (const TNestedPart* p : Parts) RegisterNestedPart(*p, Raw);
    return;
  }
  // Only the area figures go back. The union is built anew by RegisterPlate and the nested
  // bounding boxes by ResetRemainArea.
  for (const TNestedPart* p : Parts) {
    const double a = p->Part()->GetArea();
    FPlateNestedArea -= a;
    FWholeRemainArea += a;
    FCurrEmptyArea += a * RegisterFactor(p->Part()->GetGapDist());
  }
}

double TAreaEnlighten::RemainEnough(double Right, const TRect2D& Box) const {
  if (FCurrPlate == nullptr || FCurrPlate->NestedParts().Empty()) return MaxSingle;
  // Divides the part area still waiting by the strip from the box's left edge to Right. With 600
  // waiting, a height of 100 and a width of 3 the result is 2, so the strip could take half of it
  // at best. The lower bound on the width avoids division by zero or a negative width.
  return FWholeRemainArea / (Box.Height() * std::max(Right - Box.xmin, 1e-6));
}

TRect2D TAreaEnlighten::GetCurrPlateBoundBox() const {
  if (FCurrPlate == nullptr) return TRect2D::Invalid();
  const TVHPolygonList* polygons = FCurrPlate->GetPolygons();
  return (*polygons)[0][0].BoundBox();
}

double TAreaEnlighten::AnglePartRight(const TVPoint2DList& Transes, const TRect2D& Box) {
  return LargestX(Transes) + Box.xmax;
}

double TAreaEnlighten::AnglePartLeft(const TVPoint2DList& Transes, const TRect2D& Box) {
  return LargestX(Transes) + Box.xmin;
}

TRect2D TAreaEnlighten::AnglePartTransBnd(const TVPoint2DList& Transes, const TRect2D& Box) {
  if (Transes.empty()) return Box;
  TRect2D r = TRect2D::Invalid();
  for (const TPoint2D& t : Transes) r.Extend(Box.Offset(t));
  return r;
}

bool TAreaEnlighten::EnoughDisToRight(const TVPoint2DList& Transes, const TRect2D& Box, double& Dist) const {
  if (FCurrPlate == nullptr) return false;
  const double w = Box.Width();
  Dist = GetCurrPlateBoundBox().xmax - (LargestX(Transes) + w);
  // True when there is room for nearly another box or when the rest is only a narrow strip. For w
  // = 100 that means a distance above 91 or below 15; for w = 50 the lower bound is 10, not 7.5. A
  // negative distance also passes.
  return Dist > 0.91 * w || Dist < std::max(0.15 * w, 10.0);
}

TPath TAreaEnlighten::BoundBoxToPath(const TRect2D& Rect, bool Flag) {
  TPath path = TPathUtils::CreatePath(TVPolyline2D::FromRect(Rect));
  if (TClipperUtils::Orientation(path) != Flag) std::reverse(path.begin(), path.end());
  return path;
}

TPaths TAreaEnlighten::UnionWithRect(const TRect2D& Rect) const { return Unite(FUnionBound, Rect); }

}  // namespace quorvan
