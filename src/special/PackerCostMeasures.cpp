// The single cost measures of the constructive packer (see PackerCostFunctions.h).
#include <algorithm>
#include <cmath>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/rtl/NestError.h"
#include "special/PackerCostFunctions.h"
#include "special/PackerSolution.h"

namespace quorvan {

namespace {

// Scores one candidate pose against the parts already placed, with lower numbers meaning better.
// Most measures work on the candidate's posed hull and the placed parts' hull or their boxes; the
// overlap and local hull measures first ask the solution's search trees for neighbours. Growth
// measures are ratios or lengths, while overlap and fill measures are negated so that more contact
// or a fuller plate sorts first. Composite functions add these values directly, so a change of
// scale or sign here shifts their balance as well.
constexpr double MinDivisor = 1e-12;
constexpr double SearchTol = 1e-6;

// A negative divisor is also replaced by MinDivisor, which is why callers pass absolute areas; 5
// over 0 gives 5e12.
double Div(double a, double b) { return a / std::max(b, MinDivisor); }

// Its height when the plate is higher than wide, else its width.
double LongSideExtent(const TPackingPartialSolution& PS, const TRect2D& Box) {
  // A square plate counts as wide, the same choice RightBound makes.
  return PS.PlateY() > PS.PlateX() ? Box.Height() : Box.Width();
}

TRect2D PlacedBox(const TPackingPartialSolution& PS) { return PS.ConvexHull().BoundBox(); }

TRect2D UnionBox(const TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  return NewPart.ConvexHull().BoundBox().ExtendedRect(PlacedBox(PS));
}

// Area of the box of two boxes' common part; 0 when they do not overlap.
double CommonArea(const TRect2D& a, const TRect2D& b) {
  const double w = std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin);
  const double h = std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin);
  // Boxes that merely touch have w or h equal to 0 and add nothing.
  return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

}  // namespace

double TPackingCostFunctionMabbArea::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  const TVPolyline2D merged = PS.MergeConvexHull(NewPart.ConvexHull(), PS.ConvexHull());
  TVPolyline2D corners;
  const double mabb = TPolygonBasicAlgo::ConvexMABB(merged, corners);
  // The hull's area does not change with the pose, so poses of one part rank by the merged box
  // alone, while a larger part gets a lower ratio for the same box.
  return std::fabs(Div(mabb, std::fabs(NewPart.ConvexHull().Area())));
}

double TPackingCostFunctionConvexHullArea::Eval(TPackingPartialSolution& PS,
                                                const TPackingNestedPartCandidate& NewPart) {
  const TVPolyline2D merged = PS.MergeConvexHull(NewPart.ConvexHull(), PS.ConvexHull());
  return std::fabs(Div(std::fabs(merged.Area()), std::fabs(NewPart.ConvexHull().Area())));
}

double TPackingCostFunctionLocalConvexHullArea::Eval(TPackingPartialSolution& PS,
                                                     const TPackingNestedPartCandidate& NewPart) {
  TVPoint2DList points;
  for (std::int32_t i : PS.SearchTree().Search(NewPart.ConvexHull().BoundBox(), SearchTol)) {
    const TVPolyline2D outline = PS.Data()[i]->Outline();
    points.insert(points.end(), outline.Points().begin(), outline.Points().end());
  }
  // Without neighbours there is no local hull to divide by; the huge value ranks the pose behind
  // real ratios.
  if (points.empty()) return 1e12;
  const TVPolyline2D local = TConvexHullCalculator::CalcConvexHull(points);
  const TVPolyline2D merged = PS.MergeConvexHull(NewPart.ConvexHull(), local);
  // A result of 1 means the candidate lies within its neighbours' hull; 1.2 means it enlarges that
  // hull by a fifth.
  return std::fabs(Div(std::fabs(merged.Area()), std::fabs(local.Area())));
}

double TPackingCostFunctionBoundBoxArea::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  // Unlike a hull's area, the candidate's own box changes with rotation, so the divisor differs
  // between poses of one part.
  return std::fabs(Div(UnionBox(PS, NewPart).AreaAbs(), NewPart.ConvexHull().BoundBox().AreaAbs()));
}

double TPackingCostFunctionLength::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  return LongSideExtent(PS, UnionBox(PS, NewPart));
}

double TPackingCostFunctionL1::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  // A used length of 1000 with a candidate 200 long gives 5.
  return Div(LongSideExtent(PS, UnionBox(PS, NewPart)), LongSideExtent(PS, NewPart.ConvexHull().BoundBox()));
}

double TPackingCostFunctionOverlapBalanced::Eval(TPackingPartialSolution& PS,
                                                 const TPackingNestedPartCandidate& NewPart) {
  const TRect2D bc = NewPart.BoundBox();
  double s = 0.0;
  for (std::int32_t i : PS.SearchTree().Search(bc, SearchTol)) s += CommonArea(PS.Data()[i]->BoundBox(), bc);
  // Neighbour shares are summed without merging: common areas of 20 and 15 on a box of 100 give
  // -0.35, and neighbours whose boxes overlap each other can push it below -1.
  return -std::fabs(Div(s, bc.AreaAbs()));
}

double TPackingCostFunctionOffsetOverlap::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  // Strips reach 0.1 beyond the gap, so strips of this half-width on edges exactly one gap apart
  // overlap by 2d - gap.
  const double d = PS.Gap() + 0.1;
  double s = 0.0;
  TEdgeCoverings one;
  one.resize(1);
  for (const TEdgeCovering& c : NewPart.GetEdgeCoverings(d)) {
    // One covering at a time goes through the list interface, so each is compared only with the
    // strips found near its own box.
    one[0] = c;
    s += one.IntersectionArea(PS.SearchEdgeCoverings(c.BoundBox(), SearchTol));
  }
  // Dividing by the overlap's width turns area into shared edge length: with gap 5, d is 5.1, and
  // a common area of 520 over 5.2 gives -100.
  return -Div(std::fabs(s), 2.0 * d - PS.Gap());
}

double TPackingCostFunctionRatio::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  const double a = std::fabs(NewPart.Shape()->GetArea());
  // Fill of the used width over the full plate height: 5000 nested plus 1000 on a 100 by 100 strip
  // gives -0.6.
  return -Div(PS.NestedArea() + a, UnionBox(PS, NewPart).Width() * PS.PlateY());
}

double TPackingCostFunctionRBIncreased::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  // The tolerance keeps rounding noise at the right edge from counting as growth.
  return PlacedBox(PS).xmax + 1e-6 >= NewPart.ConvexHull().BoundBox().xmax ? 0.0 : 1.0;
}

double TPackingCostFunctionBottomLeft::Eval(TPackingPartialSolution&, const TPackingNestedPartCandidate& NewPart) {
  const TRect2D bn = NewPart.ConvexHull().BoundBox();
  // A step in x weighs as much as 32 in y: a pose at (10, 64) costs 12 and loses to one at (11,
  // 0), which costs 11.
  return bn.xmin + bn.ymin / 32.0;
}

double TPackingCostFunctionLeftBound::Eval(TPackingPartialSolution&, const TPackingNestedPartCandidate& NewPart) {
  return NewPart.ConvexHull().BoundBox().xmin;
}

double TPackingCostFunctionRightBound::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  const TRect2D bn = NewPart.ConvexHull().BoundBox();
  return PS.PlateX() >= PS.PlateY() ? bn.xmax : bn.ymax;
}

double TPackingCostFunctionWastedArea::Eval(TPackingPartialSolution& PS, const TPackingNestedPartCandidate& NewPart) {
  TNestedParts parts(true);
  NewPart.Shape()->GenerateNestedParts(nullptr, NewPart.Translation(), NewPart.Rotation(), parts);
  // The holes outline takes precedence once it exists. An area change of 120 for a part of area
  // 100 leaves a waste of 20.
  TNestedOutline& outline = PS.Holes() ? *PS.Holes() : PS.Outline();
  // |area before − area after|, worked out near the candidate only.
  return std::fabs(outline.ModifiedOutlineAreaChange(parts)) - std::fabs(NewPart.Shape()->GetArea());
}

double TPackingCostFunctionConcaveHullRatio::Eval(TPackingPartialSolution&, const TPackingNestedPartCandidate&) {
  throw ENestError("forfeited");
}

}  // namespace quorvan
