// The regular angle of an input part: the search, the measures at that angle, and the comparison
// of two parts' outlines at their regular angles.
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The turn (degrees, counter-clockwise positive, in (−180, 180]) that brings From onto the
// direction of To.
double TurnDeg(const TPoint2D& From, const TPoint2D& To) {
  return std::atan2(From.CrossMul(To), From.DotMul(To)) * RadToDeg;
}

double TurnToX(const TPoint2D& v) { return TurnDeg(v, TPoint2D(1.0, 0.0)); }
double TurnToY(const TPoint2D& v) { return TurnDeg(v, TPoint2D(0.0, 1.0)); }

double NormDeg(double Deg) { return TMathUtils::NormDeg(Deg); }


// The outer loop of polygon 0, or ENestError.
const TVPolyline2D& OuterLoop(TNestPart& Part) {
  const TVHPolygonList* polygons = Part.GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty())
    throw ENestError("[Error] TNestPart.RegularOverlapArea: a part without outer loop");
  return (*polygons)[0].Outer();
}

// A regular angle not searched yet (361) turns by nothing.
double TurnOf(TNestPart& Part) {
  const double angle = Part.GetRegularAngle();
  return angle < 360.0 ? angle : 0.0;
}

}  // namespace

double TNestPart::CalcRegularAngle() {
  if (FRegularGeom || FRegularAngle < 360.0) return FRegularAngle;
  FRegularAngle = 0.0;
  const double f = GetFillRatio();
  if (f > 0.99) return 0.0;

  // The MABB and its long edge, pointing downwards (or along the x axis).
  const TVPolyline2D& mabb = GetMabb();
  if (mabb.Count() < 3) return 0.0;
  const double m = std::fabs(mabb.Area());
  if (!(m > 0.0)) return 0.0;
  const TPoint2D e1 = mabb[1] - mabb[0];
  const TPoint2D e2 = mabb[2] - mabb[1];
  TPoint2D longEdge = e2.Length() > e1.Length() ? e2 : e1;
  if (longEdge.y > 0.0) longEdge = -longEdge;
  bool arc = false;

  // BoundBox reads the per-angle cache under lock A.
  const double boxRatio = m / BoundBox().AreaAbs();
  const double hull = GetHullArea();
  const double r = hull / m;

  const bool mabbTighter = (r > 0.99 && r > f + 0.0001) || r > 3.0 * f || (f > 0.5 && r > 1.8 * f) ||
                           (f > 0.4 && r > 2.2 * f) || (f > 0.3 && r > 2.8 * f) || (f > 0.2 && r > 3.5 * f) ||
                           (f > 0.15 && r > 4.0 * f);
  if (mabbTighter) {
    FRegularAngle = NormDeg(TurnToX(longEdge));
  } else if (r < 0.72) {
    // Arcs and strips.
    const TPoint2D v = CalcArrayTrans(0.0, 0, true);
    const TPoint2D s = MabbEdgeVec(true);
    const double vLen = v.Length();
    const double q = vLen / (s.Length() + GetGapDist());
    const TRect2D box = BoundBox();
    const double w = std::min(box.Width(), box.Height());
    const double rho = s.Length() / MabbEdgeVec(false).Length();
    const auto arcAngle = [this, &v]() {
      FRegularAngle = 0.0;
      if (std::fabs(v.x) > 0.01 && std::fabs(v.y) > 0.01) FRegularAngle = NormDeg(TurnToY(v));
    };
    if (q < 0.65 || (q < 0.68 && vLen / w < 0.48)) {
      arcAngle();
      arc = true;
      FArcType = 1;
    } else if (q < 0.68 && vLen / w < 0.6) {
      const double p = TPolygonBasicAlgo::ProjectionLength((*GetPolygons())[0].Outer(), v);
      if (vLen / p < 0.32) {
        arcAngle();
        arc = true;
        if (rho < 0.3 && vLen / p < 0.2) FArcType = 1;
      }
    }
    if (!arc && ((q < 0.88 && rho < 0.6) || (q < 0.72 && rho < 0.68))) {
      const double alpha = NormDeg(v.AngleBetween(s) * RadToDeg);
      if (alpha < 0.8 || std::fabs(180.0 - alpha) < 0.8) {
        FArcType = 2;
      } else if (alpha < 3.3 || std::fabs(180.0 - alpha) < 3.3) {
        if ((q < 0.85 && rho < 0.48) || (q < 0.87 && rho < 0.44)) FArcType = 2;
      }
      if (FArcType == 2) FRegularAngle = NormDeg(TurnToY(v));
    }
    if (FArcType >= 1) FArcLength = BoundBoxOfAngle(FRegularAngle).Width();
  }

  // Second chance for the MABB angle.
  if (std::fabs(FRegularAngle) <= 1e-6 && !arc &&
      (r > 1.2 * f || (r > 0.85 && r > 1.1 * f) || (r > 0.93 && r > 1.065 * f) || (r > 0.96 && r > 1.05 * f)))
    FRegularAngle = NormDeg(TurnToX(longEdge));
  // Last chance.
  if (FRegularAngle < 1e-6 && !arc && std::fabs(longEdge.x) > 0.1 && std::fabs(longEdge.y) > 0.1 &&
      boxRatio < 0.99 && (boxRatio < 0.96 || MabbRatio() > 0.9))
    FRegularAngle = TurnToX(longEdge);
  FRegularAngle = NormDeg(FRegularAngle);

  // Arcs and strips keep their centroid in the upper half; other parts turn by at most 180.
  if (FRegularAngle > 1e-6 && (arc || FArcType >= 1)) {
    if (YGravityNorm(FRegularAngle) < 0.5) FRegularAngle = NormDeg(FRegularAngle + 180.0);
  } else if (FRegularAngle > 180.0) {
    FRegularAngle = FRegularAngle - 180.0;
  }

  if (std::fabs(FRegularAngle) <= 0.001 || FRegularAngle >= 360.0) {
    FRegularAngle = 0.0;
    return FRegularAngle;
  }
  std::unique_ptr<TNestGeometricPack> pack = GetGeometricInfo()->Clone();
  pack->Rotate(FRegularAngle * DegToRad);
  FRegularGeom = std::move(pack);
  FRegularRatio = hull / m;
  return FRegularAngle;
}

double TNestPart::GetRegularRatio() {
  // Without a regular pack the ratio is 0 (a value left from elsewhere does not count).
  if (!FRegularGeom && FRegularRatio > 1e-6) return 0.0;
  return FRegularRatio;
}

TRect2D TNestPart::RegularBoundBox() {
  if (FRegularGeom) return BoundBoxOfAngle(FRegularAngle);
  return BoundBox();
}

double TNestPart::RegularLength() {
  if (!FRegularGeom) return TNestPartShape::RegularLength();
  const TRect2D box = BoundBoxOfAngle(FRegularAngle);
  return std::max(box.Width(), box.Height());
}

double TNestPart::RegularWidth() {
  if (!FRegularGeom) return TNestPartShape::RegularWidth();
  const TRect2D box = BoundBoxOfAngle(FRegularAngle);
  return std::min(box.Width(), box.Height());
}

double TNestPart::RegularOverlapArea(TNestPart* APart, TPoint2D& OverlapTrans) {
  if (APart == nullptr) throw ENestError("[Error] TNestPart.RegularOverlapArea: no part to compare");
  const double degA = TurnOf(*this), degB = TurnOf(*APart);
  const double turn = degA * DegToRad;
  TVPolyline2D a = OuterLoop(*this);
  a.Rotate(turn);
  TVPolyline2D b = OuterLoop(*APart);
  b.Rotate(degB * DegToRad);

  // The boxes at the turns applied: the regular boxes whenever a part has its regular pack or no
  // regular angle, and still the outlines' own boxes for a replacement part that carries a
  // regular angle without pack.
  OverlapTrans = BoundBoxOfAngle(degA).CenterPoint() - APart->BoundBoxOfAngle(degB).CenterPoint();
  b.Move(OverlapTrans);
  const TVHPolygonList common = TPolygonBasicAlgo::PolygonIntersection(a, b);
  if (common.Count() != 1) return 0.0;
  OverlapTrans = OverlapTrans.Rotated(-turn);
  return std::fabs(common.Area());
}

}  // namespace quorvan
