// Regular angles of packs and shapes: the turn that sets a pack upright for regular nesting.
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/Orientation.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"

namespace quorvan::orientation {

namespace {

// Picks an upright turn by comparing the engine's array translation with the sides of the
// minimum-area box around the pack. The first function works on a pack and answers degrees, with
// -1 for no result. The second starts from that angle, works in radians, and adds half or quarter
// turns from where the outline's centroid lies in its box.
constexpr double Pi = std::numbers::pi;

// The turn in radians that brings V onto +Y.
double TurnUp(const TPoint2D& V) { return TurnRadian(V, TPoint2D(0.0, 1.0)); }

}  // namespace

double CalcRegularAngle(const TNestGeometricPack* Pack) {
  // -1 means no angle could be found, while 0 is a valid answer (no turn needed), so callers must
  // test for negative values.
  if (Pack == nullptr || Pack->Count() == 0) return -1.0;
  TNestEngine& engine = Pack->NestEngine();
  const bool separate = Pack->Count() > 1;
  const TPoint2D v = engine.CalcArrayTrans(*Pack, 0.0, 0, separate, ntFine, true);
  const TVHPolygonList shapes = Pack->GetShapes();
  if (shapes.Empty() || shapes[0].Empty() || shapes[0].Outer().Empty()) return -1.0;

  TVPolyline2D corners;
  TVPolyline2D hull;
  if (shapes.Count() == 1) {
    TPolygonBasicAlgo::SimpleMABB(shapes[0].Outer(), corners);
    shapes[0].Outer().ConvexHull(hull);
  } else {
    TVPoint2DList points;
    for (const TVHPolygon& p : shapes.Items())
      if (!p.Empty()) points.insert(points.end(), p.Outer().Points().begin(), p.Outer().Points().end());
    TPolygonBasicAlgo::PointSetMABB(points, corners);
    hull = TConvexHullCalculator::CalcConvexHull(points);
  }
  if (corners.Count() < 4) return -1.0;
  const TPoint2D e1 = corners[0] - corners[1];
  const TPoint2D e2 = corners[1] - corners[2];
  const double m = e1.Length() * e2.Length();
  if (!(m > 0.0)) return -1.0;  // a flat outline has no upright turn
  const double h = std::fabs(hull.Area());
  const double q = shapes.BoundBox().AreaAbs() / m;

  double angle = 0.0;
  // q grows as the pack lies more slanted in its axis box: a 100 by 20 rectangle at 45 degrees has
  // a 7200 box over 2000, so q is 3.6 and a box side is set upright. Smaller q also needs a hull
  // that nearly fills the minimum box.
  if (q > 1.9 || (q > 1.1 && h / m > 0.9) || (q > 1.05 && h / m > 0.95)) {
    angle = TurnUp(e1);
  } else if (std::fabs(e1.Length() - e2.Length()) / e1.Length() < 0.1) {
    const TPoint2D v3 = engine.CalcArrayTrans(*Pack, 0.0, 3, separate, ntFine, true);
    // With a nearly square box the sides give no clear direction, so the translation decides, and
    // only if the two modes differ by over 1%; otherwise the angle stays 0.
    if (std::fabs(v3.Length() - v.Length()) / v3.Length() > 0.01) angle = TurnUp(v);
  } else {
    const TPoint2D e = e2.Length() < e1.Length() ? e2 : e1;
    const double t = v.Length() / e.Length();
    const TRect2D box = shapes[0].Outer().BoundBox();
    const double shortSide = std::min(box.Width(), box.Height());
    // A step well below the short side, say 20 against 50 (t = 0.4), means copies interlock along
    // v, so v is set upright instead of the side.
    if (t < 0.5 || (t < 0.62 && v.Length() / shortSide < 0.38))
      angle = TurnUp(v);
    else
      angle = TurnUp(e);
  }
  return TMathUtils::NormDeg(angle * 180.0 / Pi);
}

double CalcShapeRegularAng(TNestPartShape* Shape, bool WithGap) {
  const double deg = CalcRegularAngle(Shape == nullptr ? nullptr : Shape->GetGeometricInfo());
  // This also covers a null Shape, which yields -1 above, so Shape can be dereferenced from here
  // on.
  if (deg < 0.0) return 0.0;  // no regular angle: no turn
  const TVHPolygonList* polys = Shape->GetPolygons();
  if (polys == nullptr || polys->Empty() || (*polys)[0].Empty()) return 0.0;
  double a = deg * Pi / 180.0;
  TVPolyline2D outline = (*polys)[0].Outer();
  outline.Rotate(a);
  TPoint2D v = outline.Gravity() - outline.BoundBox().CenterPoint();
  // The half turn puts the centroid left of the box centre; v is negated to stay in step with a.
  if (v.x > 0.0) {
    a += Pi;
    v = v * -1.0;
  }
  const double phi = TMathUtils::NormRad(v.Angle());
  if (phi < 0.6 * Pi) {
    a += Pi / 2.0;
  } else if (phi > 1.4 * Pi) {
    a -= Pi / 2.0;
  } else if (phi < 0.9 * Pi || phi > 1.1 * Pi) {
    const TArrayInfo info = Shape->CalcArrayInfo(a, true, true, WithGap);
    const TRect2D box = Shape->BoundBoxOfAngle(a * 180.0 / Pi);
    double px = 0.0, py = 0.0;
    if (info.ArrayTrans1.x > 0.001) {
      px = info.ArrayTrans1.x / box.Width();
      py = info.ArrayTrans2.y / box.Height();
    } else {
      px = info.ArrayTrans2.x / box.Width();
      py = info.ArrayTrans1.y / box.Height();
    }
    // For a diagonal offset such as (-1, 1), the axis with the larger pitch relative to its box
    // side decides; the sign of v.y picks the quarter turn that keeps the centroid on the left.
    if (py > px) a += v.y > 0.0 ? Pi / 2.0 : -Pi / 2.0;
  }
  if (a > 2.0 * Pi) a -= 2.0 * Pi;
  return a;
}

}  // namespace quorvan::orientation
