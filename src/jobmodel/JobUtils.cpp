/*
 * Answers small questions about parameters, placed parts, lattices, angles and outlines, working
 * from the arguments handed in. The outline tests start from bounding box and area and leave at
 * the first measure that misses. Many guards are written as a negated comparison, so that a NaN
 * takes the rejecting branch. CalcSecondArrayTrans is the routine that needs the engine: it copies
 * the shape's pack under the shape's lock, builds a row from that copy and lets the engine compute
 * the vector.
 */
#include "jobmodel/JobUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

// The area covered by the poly inside the window (the first path of their intersection).
double CoveredArea(const TPath& Poly, const TRect2D& Window) {
  const TPaths clip{TPathUtils::CreatePath(TVPolyline2D::FromRect(Window))};
  const TPaths common = TClipperUtils::Intersection(TPaths{Poly}, clip, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  if (common.empty()) return 0.0;
  // The path area is signed by the ring's direction, hence fabs. The division brings it from the
  // integer units of the paths to the square units of Window, in which the caller sets its limits.
  return std::fabs(ClipperLib::Area(common.front())) / 1e10;
}

}  // namespace

std::int32_t GetCoedgeType(const TNsParam& Param) {
  // CoedgeAll wins over CanCoedge, and MaxCommonCount counts only in the second case: with
  // CoedgeAll false, CanCoedge true and MaxCommonCount 3 the answer is 3.
  if (Param.CoedgeAll) return Param.CheckSafeGap ? 0 : 2;
  if (Param.CanCoedge) return Param.MaxCommonCount == 2 ? 1 : 3;
  return -1;
}

bool PolySimilarToCircle(const TVPolyline2D& Poly) {
  if (Poly.Count() < 3) return false;
  const TRect2D box = Poly.BoundBox();
  const double w = box.Width(), h = box.Height();
  if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return false;
  if (!(std::fabs(w / h - 1.0) < 0.01)) return false;
  const double area = std::fabs(Poly.Area());
  const double ratio = area / (w * h);
  // A circle fills π/4 ≈ 0.7854 of its box. A regular polygon with corners on the axes passes with
  // 128 points (0.78508) but not with 96 (0.78484), so coarse rings are refused here.
  if (!(ratio > 0.785 && ratio < 0.7856)) return false;
  TPoint2D centre;
  const double r = TPointsBasicAlgo::FindMinCircle(Poly, centre);
  if (!(r > 0.01)) return false;
  const double dr = std::fabs((w + h) / 4.0 - r);
  // The relative limit rules for small circles and the fixed one from r = 4 on: r = 1 allows
  // 0.005, r = 10 allows 0.02.
  if (!(dr < 0.02 && dr < 0.005 * r)) return false;
  return std::fabs(area - std::numbers::pi * r * r) < 0.01 * area;
}

// Counts is added to and not cleared, which lets the recursion share one dictionary and lets a
// caller total several lists.
void CollectAmount(const TNestedParts& Parts, TShapeCountDict& Counts) {
  for (const TNestedPart* placed : Parts) {
    if (auto* group = dynamic_cast<TNestPartGroup*>(placed->Part())) {
      CollectAmount(group->NestedParts(), Counts);
      continue;
    }
    if (dynamic_cast<TNestPart*>(placed->Part()) == nullptr) continue;
    TNestPartShape* origin = placed->GetOriginPart();
    if (std::int32_t* count = Counts.Find(origin)) ++*count;
    else Counts.Add(origin, 1);
  }
}

// --- Array vectors ---

TPoint2D CalcSecondArrayTrans(TNestPartShape& Shape, double Angle, const TPoint2D& T1, std::int32_t Mode) {
  const double step = T1.Length();
  if (!(step >= 1e-6)) throw ENestError("Error Input!!!");
  const double g = Shape.GetGapDist();
  const TRect2D box = Shape.BoundBoxOfAngle(Angle);
  double copies = 0.0;
  // The larger demand of the two box sides decides. A box 40 wide and 100 high with gap 5 and step
  // 30 needs ceil(45/30) = 2 and ceil(105/30) = 4, so n is 4 and the row holds five placements. An
  // invalid box leaves 0 copies, and the row is the shape alone.
  if (box.IsValid())
    copies = std::max(std::ceil((box.Height() + g + 1e-6) / step), std::ceil((box.Width() + g + 1e-6) / step));
  // This must come before the cast, because converting a double outside the int32 range is
  // undefined.
  if (!(copies <= MaxSecondArrayRow)) throw ENestError("Error Input!!!");
  const std::int32_t n = static_cast<std::int32_t>(std::max(copies, 0.0));

  TNestEngine& engine = Shape.GetNestEngine();
  std::unique_ptr<TNestGeometricPack> base;
  {
    // Under the shape's lock A no renewal of a group replaces its pack while it is copied.
    TCSGuard guard(Shape.FCriticalSection);
    const TNestGeometricPack* own = Shape.GetGeometricInfo();
    base = own != nullptr ? own->Clone() : std::make_unique<TNestGeometricPack>(engine);
  }
  base->Rotate(Angle * DegToRad);
  std::unique_ptr<TNestGeometricPack> row = base->Clone();
  // Copy k is shifted by k times T1. The loop reads from base and not from row, since row grows
  // with each Add.
  for (std::int32_t k = 1; k <= n; ++k)
    for (std::int32_t j = 0; j < base->Count(); ++j)
      row->Add(base->GetNestPart(j), base->GetTrans(j) + T1 * static_cast<double>(k), base->GetRadian(j));
  return engine.CalcArrayTrans(*row, 0.0, Mode, false, ntFine, true);
}

bool IsArrayMode1(const TArrayInfo& Info) { return AlongAxis(Info) != 0 && Info.ArrayTrans2.Length() > 0.1; }

bool IsNearlyXYAlign(const TArrayInfo& Info, const TRect2D& Rect, double Gap) {
  constexpr double slack = 0.025;
  const double w = Rect.Width(), h = Rect.Height();
  if (!(w > 1e-12) || !(h > 1e-12)) return false;
  switch (AlongAxis(Info)) {
    case 1: {
      if (Info.ArrayTrans1.Length() / h < 0.5) return false;
      const double l = w + Gap;
      if (!(l > 1e-12)) return false;
      // s is how far the second vector falls short of width plus gap. With w = 100, Gap = 2 and
      // ArrayTrans2.x = 100.5, l is 102 and s is 1.5, below both 4.5 and 0.025 l, so the test
      // passes; at ArrayTrans2.x = 102 s is 0 and it fails.
      const double s = l - std::fabs(Info.ArrayTrans2.x);
      return s > 0.0 && s < std::min(slack * w + Gap, 10.0) && s / l < slack;
    }
    case -1: {
      if (Info.ArrayTrans1.Length() / w < 0.5) return false;
      const double l = h + Gap;
      if (!(l > 1e-12)) return false;
      const double s = l - std::fabs(Info.ArrayTrans2.y);
      return s > 0.0 && s < slack * w && s / l < slack;
    }
    default:
      return false;
  }
}

bool IsMultiArray(const TVPoint2DList& Points, double Step) {
  if (Points.size() < 3) return false;
  const TPoint2D v = Points[1] - Points[0];
  // w is the first step stretched by Step in its own direction. For x positions 0, 10, 20.5, 30.5
  // and Step 0.5 the steps 10.5 and 10 both fit, so the answer is false; a further step of 12
  // makes it true.
  const TPoint2D w = v + v.Normalized() * Step;
  for (std::size_t i = 2; i < Points.size(); ++i) {
    const TPoint2D d = Points[i] - Points[i - 1];
    if (!d.Equals(v, 1e-6) && !d.Equals(w, 0.0001)) return true;
  }
  return false;
}

double CalcRot2X(const TVPoint2DList& Points) {
  if (Points.size() < 3) throw ENestError("[Error] CalcRot2X: at least three points are needed");
  const TPoint2D a = Points[1] - Points[0];
  const TPoint2D b = Points[2] - Points[1];
  TPoint2D v = b.Length() > a.Length() ? b : a;
  // Reversing a leftward vector keeps its line and holds the turn within ±π/2: (-3, -3) becomes
  // (3, 3) and gives -π/4.
  if (v.x < 0.0) v = -v;
  return std::atan2(-v.y, v.x);
}

// --- Angles ---

bool IsRegularAngle(double Angle, double Tol) {
  const double d = TMathUtils::NormDeg(Angle);
  // The distance to the nearest multiple of 90, with 360 among them: 359.95 is 0.05 away from 360
  // and passes a Tol of 0.1.
  return std::fabs(d - 90.0 * std::nearbyint(d / 90.0)) < Tol;
}

bool Is180Angle(double Angle, double Tol) {
  const double d = TMathUtils::NormDeg(Angle);
  return d < Tol || std::fabs(180.0 - d) < Tol;
}

double MinAngleBetweenAxis(double Angle) {
  const double d = TMathUtils::NormDeg(Angle);
  // k becomes the first axis at or above d, and k - 90 is the axis below it. For d = 100, k is 180
  // and the answer is min(80, 10) = 10.
  double k = 360.0;
  for (const double axis : {90.0, 180.0, 270.0})
    if (axis >= d) {
      k = axis;
      break;
    }
  return std::min(k - d, d + 90.0 - k);
}

// --- Outlines ---

bool IsOpenCornerRectangle(const TVPolyline2D& Poly, const TRect2D& Rect, double Gap) {
  const double rectArea = Rect.AreaAbs();
  const double lost = rectArea - std::fabs(Poly.Area());
  if (!(lost >= 0.1)) return false;
  // If the lost area sits in four equal corners of side 1/m, the root gives m; the factor 1.1
  // keeps the cell just inside the cut. A 100 by 100 square without its 20 by 20 corners loses
  // 1600, so the root is 5, k is 5.5 and the cell side about 18.2. The floor of 3 limits a cell to
  // a third of each side.
  const double k = std::max(3.0, 1.1 * std::sqrt(4.0 * rectArea / lost));
  const double cw = Rect.Width() / k, ch = Rect.Height() / k;
  const double cell = cw * ch;
  const double ww = std::max(2.0 * Gap, cw), wh = std::max(2.0 * Gap, ch);
  const TRect2D windows[4] = {
      TRect2D(Rect.xmin, Rect.ymax - wh, Rect.xmin + ww, Rect.ymax),  // top-left
      TRect2D(Rect.xmin, Rect.ymin, Rect.xmin + ww, Rect.ymin + wh),  // bottom-left
      TRect2D(Rect.xmax - ww, Rect.ymin, Rect.xmax, Rect.ymin + wh),  // bottom-right
      TRect2D(Rect.xmax - ww, Rect.ymax - wh, Rect.xmax, Rect.ymax),  // top-right
  };
  // Largest running sum allowed after each window (the first has only the window bound).
  const double sumBound[4] = {cell / 3.0, 0.45 * cell, 0.52 * cell, 0.55 * cell};
  const TPath poly = TPathUtils::CreatePath(Poly);
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double covered = CoveredArea(poly, windows[i]);
    sum += covered;
    // The limits are shares of the cell even where the gap made the window larger. With a cell of
    // 330, one window may hold 110, but two holding 100 each fail, as 200 exceeds 148.5.
    if (covered > cell / 3.0 || sum > sumBound[i]) return false;
  }
  return true;
}

bool NFPHasHole(const TPathsList& List) {
  return std::any_of(List.begin(), List.end(), [](const TPaths& paths) { return paths.size() > 1; });
}

// --- Other ---

std::vector<std::int32_t> GenerateIntervalOrder(std::int32_t n) {
  std::vector<std::int32_t> order;
  if (n < 0) return order;
  std::vector<bool> taken(static_cast<std::size_t>(n) + 1, false);
  const double dn = static_cast<double>(n);
  // Both passes stop short of n and leave the tail to the last loop. For n = 10, a is 8 and b is
  // 7, which gives 0, 3, 6, then 4, then 1, 2, 5, 7, 8, 9, 10.
  const std::int64_t a = n > 50 ? n - static_cast<std::int64_t>(std::nearbyint(3.0 * dn / 48.0)) : n - 2;
  const std::int64_t b = n > 50 ? n - static_cast<std::int64_t>(std::nearbyint(4.0 * dn / 50.0)) : n - 3;
  for (std::int64_t i = 0; i < a; i += 3) {
    order.push_back(static_cast<std::int32_t>(i));
    taken[static_cast<std::size_t>(i)] = true;
  }
  for (std::int64_t i = 4; i < b; i += 4) {
    if (taken[static_cast<std::size_t>(i)]) continue;
    order.push_back(static_cast<std::int32_t>(i));
    taken[static_cast<std::size_t>(i)] = true;
  }
  for (std::int32_t i = 0; i <= n; ++i)
    if (!taken[static_cast<std::size_t>(i)]) order.push_back(i);
  return order;
}

void OutputAllPartGroups(const TNestPartShapes&, const TGroupClusterDict*) {}

}  // namespace quorvan
