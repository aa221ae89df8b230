#include "platform/geometry/PolyOffsetter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPOffset.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

struct TJoinSetting {
  ClipperLib::JoinType join;
  double miterLimit;
  double arcTolerance;
};

// Clipper's round join rotates by a fixed step and closes each arc with a remainder below 1.5
// steps, so the step asked of it is two thirds of the largest step allowed. The arc tolerance is
// the sagitta of that step at the offset radius. Clipper never takes more than |delta| × π steps
// per turn: below about 90 integer units of offset the grid, not the angle, sets the step (the
// chords then stay within 0.01 units of the arc).
double ArcToleranceFor(double angle, double absDelta) {
  if (!(angle > 0.0) || !std::isfinite(angle))
    throw ENestError("TPolyOffsetter: invalid round join angle " + std::to_string(angle));
  double step = std::fmin(angle, std::numbers::pi) / 1.5 * (1.0 - 1e-9);
  double tol = absDelta * (1.0 - std::cos(step * 0.5));
  return tol > 1e-12 ? tol : 1e-12;
}

TJoinSetting JoinFor(int joinType, double angle, double delta) {
  switch (joinType) {
    case 0:
      return {ClipperLib::jtRound, 2.0, ArcToleranceFor(angle, std::fabs(delta))};
    case 2:
      return {ClipperLib::jtMiter, 2.0, 0.25};
    default:
      throw ENestError("TPolyOffsetter: unknown join kind " + std::to_string(joinType));
  }
}

void CheckDistance(double d) {
  if (!std::isfinite(d)) throw ENestError("TPolyOffsetter: invalid offset distance " + std::to_string(d));
}

template <class TOut>
void Offset(const TPaths& paths, double delta, int joinType, double angle, TOut& out) {
  const TJoinSetting s = JoinFor(joinType, angle, delta);
  ClipperLib::ClipperOffset off(s.miterLimit, s.arcTolerance);
  try {
    off.AddPaths(paths, s.join, ClipperLib::etClosedPolygon);
    off.Execute(out, delta);
  } catch (const ClipperLib::clipperException& e) {
    throw ENestError(std::string("TPolyOffsetter: ") + e.what());
  }
}

std::optional<TVHPolygonList> OffsetPaths(const TPaths& paths, double distance, int joinType, double angle) {
  CheckDistance(distance);
  TVHPolygonList result;
  if (joinType == 3) {
    result = TPathUtils::CreateHPolygons(TPolyOffsetter::OffsetPathsToPaths(paths, distance * IntScale, 3, angle));
  } else {
    TPolyTree tree;
    Offset(paths, distance * IntScale, joinType, angle, tree);
    result = TPathUtils::CreateHPolygons(tree);
  }
  if (result.Empty()) return std::nullopt;
  return result;
}

}  // namespace

int TPolyOffsetter::OffsetSimplePolyline2(const TVPolyline2D& polyline, double delta, TVPolyline2DList& list,
                                          int joinType, bool /*flag*/, double step) {
  if (polyline.Count() < 3) return 0;
  const std::optional<TVHPolygonList> grown = OffsetHPolygon(TVHPolygon(polyline), delta, joinType, step);
  if (!grown) return 0;
  TVPolyline2DList outers;
  for (const TVHPolygon& p : *grown)
    if (!p.Empty()) outers.Add(p.Outer());
  outers.SortByArea(false);
  for (TVPolyline2D& r : outers) list.Add(std::move(r));
  return static_cast<int>(outers.size());
}

TVPolyline2D TPolyOffsetter::OffsetOutline(const TVPolyline2D& polyline, double distance, int joinType) {
  TVPolyline2DList rings;
  if (OffsetSimplePolyline2(polyline, distance, rings, joinType, false, std::numbers::pi / 90.0) == 0)
    return TVPolyline2D();
  return rings.front();
}

std::optional<TVHPolygonList> TPolyOffsetter::OffsetHPolygons(const TVHPolygonList& shapes, double distance,
                                                              int joinType, double angle) {
  return OffsetPaths(TPathUtils::CreatePaths(shapes), distance, joinType, angle);
}

std::optional<TVHPolygonList> TPolyOffsetter::OffsetHPolygon(const TVHPolygon& shape, double distance, int joinType,
                                                             double angle) {
  return OffsetPaths(TPathUtils::CreatePaths(shape), distance, joinType, angle);
}

TPaths TPolyOffsetter::OffsetPathsToPaths(const TPaths& paths, double delta, int joinType, double limitAngle) {
  CheckDistance(delta);
  if (joinType == 3) {
    // Mitre up to the limit, square beyond: our own ring offset (Clipper's mitre limit stops at
    // 120 degrees). It wants outer rings positive; a set given all clockwise is turned round.
    if (!(limitAngle > 0.0) || !(limitAngle < std::numbers::pi))
      throw ENestError("TPolyOffsetter: invalid mitre limit angle " + std::to_string(limitAngle));
    double area = 0.0;
    for (const TPath& p : paths) area += ClipperLib::Area(p);
    if (area >= 0.0) return NfpOffsetPaths(paths, delta, limitAngle);
    TPaths turned = paths;
    for (TPath& p : turned) std::reverse(p.begin(), p.end());
    return NfpOffsetPaths(turned, delta, limitAngle);
  }
  TPaths out;
  Offset(paths, delta, joinType, limitAngle, out);
  return out;
}

}  // namespace quorvan
