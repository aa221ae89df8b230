// Helpers of the pair-finder and common-edge tests: a job whose engine keeps a spacing, parts of
// given outlines with a rotation limit, test outlines, and the spacing check of two placed
// outlines.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {

// A job with the spacing Gap kept by the engine's NFPs; parts get the same spacing.
struct TPairJob : TCountingJob {
  explicit TPairJob(double gap, TNsParam param = TNsParam()) : TCountingJob(WithGap(param, gap)), Gap(gap) {
    Engine.SetPartOffset(gap);
  }
  static TNsParam WithGap(TNsParam p, double gap) {
    p.PartGapDist = gap;
    return p;
  }
  // An input part of the outline with the job's spacing and the rotation limit RotLimit (unit
  // angle 360, so every quarter turn counts).
  std::unique_ptr<TNestPart> Make(const TVHPolygonList& outline, std::int32_t rotLimit = 0, bool lock = false) {
    std::unique_ptr<TNestPart> p = Part(outline, Gap);
    p->SetUnitAngle(360.0);
    p->SetRotCount(rotLimit);
    p->SetIsLock(lock);
    return p;
  }
  double Gap;
};

inline TVHPolygonList Poly(std::initializer_list<TPoint2D> points) { return PolygonList(points); }
inline TVHPolygonList Rect(double w, double h) { return Poly({{0, 0}, {w, 0}, {w, h}, {0, h}}); }
// An L bracket in a s × s box whose arms are a wide (the notch is (a, a)–(s, s)).
inline TVHPolygonList LBracket(double s, double a) { return Poly({{0, 0}, {s, 0}, {s, a}, {a, a}, {a, s}, {0, s}}); }
inline TVHPolygonList Triangle(double w, double h) { return Poly({{0, 0}, {w, 0}, {0, h}}); }
// A comb: n teeth of width t and height h, g apart, on a base of height b.
inline TVHPolygonList Comb(int n, double t, double g, double h, double b) {
  const double w = n * t + (n - 1) * g;
  TVPolyline2D ring;
  ring.Add({0, 0});
  ring.Add({w, 0});
  for (int i = n - 1; i >= 0; --i) {
    const double x0 = i * (t + g);
    if (i < n - 1) ring.Add({x0 + t, b});
    ring.Add({x0 + t, b + h});
    ring.Add({x0, b + h});
    if (i > 0) ring.Add({x0, b});
  }
  ring.Close();
  return OneRing(ring);
}

// The shape's outline turned by Radian about the origin and moved by Trans.
inline TVHPolygonList Placed(TNestPartShape& shape, double radian, const TPoint2D& trans) {
  TVHPolygonList p = *shape.GetPolygons();
  p.Rotate(radian);
  p.Move(trans);
  return p;
}

// The area shared by the two outlines, each grown by Grow (model units squared).
inline double GrownOverlap(const TVHPolygonList& a, const TVHPolygonList& b, double grow) {
  auto grown = [grow](const TVHPolygonList& p) {
    ClipperLib::ClipperOffset o(2.0, 0.25 * IntScale * 0.001);
    o.AddPaths(TPathUtils::CreatePaths(p), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    TPaths out;
    o.Execute(out, grow * IntScale);
    return out;
  };
  ClipperLib::Clipper c;
  c.AddPaths(grown(a), ClipperLib::ptSubject, true);
  c.AddPaths(grown(b), ClipperLib::ptClip, true);
  TPaths common;
  c.Execute(ClipperLib::ctIntersection, common, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0.0;
  for (const TPath& path : common) area += std::fabs(ClipperLib::Area(path));
  return area / (IntScale * IntScale);
}

// The two outlines keep the spacing within 0.001: grown by half the spacing less 0.0005 each,
// they share no area.
inline bool KeepSpacing(const TVHPolygonList& a, const TVHPolygonList& b, double gap) {
  return GrownOverlap(a, b, gap / 2.0 - 0.0005) < 1e-9;
}

// The same for the two members of a group.
inline bool MembersKeepSpacing(TNestPartGroup& g, double gap) {
  const TNestedParts& m = g.NestedParts();
  if (m.Count() != 2) return false;
  return KeepSpacing(Placed(*m[0]->Part(), m[0]->Radian(), m[0]->Trans()),
                     Placed(*m[1]->Part(), m[1]->Radian(), m[1]->Trans()), gap);
}

// The same for the two parts of a candidate (angles in degrees).
inline bool CandidateKeepsSpacing(const TGroupCandidate& c, double gap) {
  constexpr double d = 3.14159265358979323846 / 180.0;
  return KeepSpacing(Placed(*c.FParts[0], c.FAngles[0] * d, c.FTranses[0]),
                     Placed(*c.FParts[1], c.FAngles[1] * d, c.FTranses[1]), gap);
}

// The text of the ENestError that F raises, empty when it raises none.
inline std::string NestErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return std::string();
}

}  // namespace quorvan::test
