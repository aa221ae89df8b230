// Test helpers for pairs and groups of two parts: the outlines of a candidate's members, and the
// spacing check (outlines grown by half the spacing less a tolerance share no area).
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>

#include <polyclipping/clipper.hpp>

#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::test {

// The outlines of member i of the candidate: the shape turned by its angle (degrees), then moved.
inline TVHPolygonList CandidateMember(const TGroupCandidate& c, std::size_t i) {
  TVHPolygonList outline = *c.FParts[static_cast<std::int32_t>(i)]->GetPolygons();
  outline.Rotate(c.FAngles[i] * std::numbers::pi / 180.0);
  outline.Move(c.FTranses[i]);
  return outline;
}

// The outer rings grown by Grow (model units, round joins), in integer units.
inline TPaths GrownOuters(const TVHPolygonList& outline, double Grow) {
  TPaths outers;
  for (const TVHPolygon& p : outline) {
    if (p.Empty()) continue;
    TPath path = TPathUtils::CreatePath(p.Outer());
    if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
    outers.push_back(path);
  }
  if (Grow == 0.0) return outers;
  ClipperLib::ClipperOffset offset(2.0, 5.0);
  offset.AddPaths(outers, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  TPaths grown;
  offset.Execute(grown, Grow * IntScale);
  return grown;
}

// The area (model units²) the two outlines share after each has grown by Grow.
inline double SharedArea(const TVHPolygonList& a, const TVHPolygonList& b, double Grow) {
  double area = 0.0;
  for (const TPath& p : TClipperUtils::Intersection(GrownOuters(a, Grow), GrownOuters(b, Grow)))
    area += ClipperLib::Area(p);
  return std::fabs(area) / (IntScale * IntScale);
}

// The two outlines lie at least Spacing apart, within Tolerance: grown by (Spacing − Tolerance) / 2
// each they share no area (a spacing of 0: shrunk by Tolerance / 2 they do not overlap).
inline bool KeepsSpacing(const TVHPolygonList& a, const TVHPolygonList& b, double Spacing,
                         double Tolerance = 0.001) {
  return SharedArea(a, b, (Spacing - Tolerance) / 2.0) < 1e-6;
}

}  // namespace quorvan::test
