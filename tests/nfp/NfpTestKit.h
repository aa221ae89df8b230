// Shapes and checks shared by the NFP tests: seeded random non-convex outlines (stars, combs, U and
// C shapes, polygons with holes) and the overlap predicates an NFP must agree with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

#include "../bench/NfpShapes.h"

namespace nfptest {

using namespace quorvan;

inline TVPolyline2D Ring(std::vector<TPoint2D> pts) {
  pts.push_back(pts.front());
  return TVPolyline2D(std::move(pts));
}

inline TVPolyline2D RectRing(double x1, double y1, double x2, double y2) {
  return TVPolyline2D::FromRect(TRect2D(x1, y1, x2, y2));
}

inline TVHPolygonList List(const TVPolyline2D& outer, std::vector<TVPolyline2D> holes = {}) {
  TVHPolygon p(outer);
  for (auto& h : holes) p.Add(h);
  TVHPolygonList l;
  l.Add(p);
  return l;
}

// A comb of the given teeth on a bar, as sheet-metal combs and grilles are: teeth tooth wide and
// high, gap apart (a gap first, the last tooth flush with the bar's end), the bar base high.
inline TVPolyline2D Comb(int teeth, double tooth = 5, double gap = 5, double high = 200, double base = 100) {
  const double pitch = tooth + gap, w = teeth * pitch;
  std::vector<TPoint2D> pts{{0, 0}, {w, 0}};
  for (int k = teeth - 1; k >= 0; --k) {
    const double x = k * pitch + gap;
    pts.push_back({x + tooth, base});
    pts.push_back({x + tooth, base + high});
    pts.push_back({x, base + high});
    pts.push_back({x, base});
  }
  pts.push_back({0, base});
  return Ring(pts);
}

using nfpshapes::AlternatingStar;
using nfpshapes::SpikyStar;

inline TVHPolygonList Turned(TVHPolygonList l, double degrees) {
  l.Rotate(degrees * M_PI / 180.0);
  return l;
}

inline TVPolyline2D StarRing(std::mt19937& rng, int n, double rMin, double rMax, double cx = 0, double cy = 0) {
  std::uniform_real_distribution<double> ur(rMin, rMax), ua(0.0, 1.0);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back((i + 0.15 + 0.7 * ua(rng)) * 2 * M_PI / n);
  std::vector<TPoint2D> pts;
  for (double a : angles) {
    double r = ur(rng);
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return Ring(pts);
}

// A regular star of n spikes (2n points).
inline TVPolyline2D RegularStar(int spikes, double rIn, double rOut) {
  std::vector<TPoint2D> pts;
  for (int i = 0; i < 2 * spikes; ++i) {
    double a = i * M_PI / spikes, r = (i % 2 == 0) ? rOut : rIn;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return Ring(pts);
}

// A comb: a base bar with teeth pointing up.
inline TVPolyline2D CombRing(std::mt19937& rng) {
  std::uniform_int_distribution<int> uk(2, 5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int k = uk(rng);
  double tooth = 1.0 + 2.0 * u(rng), gap = 1.0 + 2.5 * u(rng), base = 1.0 + 2.0 * u(rng);
  double height = 3.0 + 6.0 * u(rng);
  double width = k * tooth + (k - 1) * gap;
  std::vector<TPoint2D> pts{{0, 0}, {width, 0}};
  double x = width;
  for (int i = 0; i < k; ++i) {
    double h = base + height * (0.6 + 0.4 * u(rng));
    pts.push_back({x, h});
    pts.push_back({x - tooth, h});
    x -= tooth;
    if (i + 1 < k) {
      pts.push_back({x, base});
      pts.push_back({x - gap, base});
      x -= gap;
    }
  }
  return Ring(pts);
}

// A U, optionally with inward lips (a C that closes a pocket).
inline TVPolyline2D UShapeRing(std::mt19937& rng, bool lips) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double w = 6 + 8 * u(rng), h = 6 + 8 * u(rng), t = 1 + 1.5 * u(rng);
  if (!lips) return Ring({{0, 0}, {w, 0}, {w, h}, {w - t, h}, {w - t, t}, {t, t}, {t, h}, {0, h}});
  double lip = (w - 2 * t) * (0.2 + 0.2 * u(rng));
  return Ring({{0, 0}, {w, 0}, {w, h}, {w - t - lip, h}, {w - t - lip, h - t}, {w - t, h - t}, {w - t, t}, {t, t},
               {t, h - t}, {t + lip, h - t}, {t + lip, h}, {0, h}});
}

inline TVPolyline2D LRing(double a, double b, double t) {
  return Ring({{0, 0}, {a, 0}, {a, t}, {t, t}, {t, b}, {0, b}});
}

inline void Transform(TVHPolygonList& l, double radian, TPoint2D move) {
  l.Rotate(radian);
  l.Move(move);
}

// A random test outline: star, comb, U, C or a polygon with holes. One draw a statement, so that
// every compiler makes the same outlines (the order of a call's arguments is the compiler's).
inline TVHPolygonList RandomShape(std::mt19937& rng, int kind) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  TVHPolygonList l;
  switch (kind % 6) {
    case 0: {
      const double outerR = 4.0 + 4 * u(rng);
      const double innerR = 1.0 + 2 * u(rng);
      const int points = 5 + static_cast<int>(u(rng) * 20);
      l = List(StarRing(rng, points, innerR, outerR));
      break;
    }
    case 1: l = List(CombRing(rng)); break;
    case 2: l = List(UShapeRing(rng, false)); break;
    case 3: l = List(UShapeRing(rng, true)); break;
    case 4: {  // star with a star hole, the hole within the outer ring's inner radius
      double r0 = 5 + 3 * u(rng);
      const double r1 = r0 + 4 * u(rng);
      const int points = 6 + static_cast<int>(u(rng) * 10);
      TVPolyline2D outer = StarRing(rng, points, r0, r1);
      double inner = r0;
      for (std::size_t i = 0; i + 1 < outer.Count(); ++i) {
        TPoint2D a = outer[i], d = outer[i + 1] - outer[i];
        double t = std::clamp(-a.DotMul(d) / d.SqrLength(), 0.0, 1.0);
        inner = std::min(inner, (a + d * t).Length());
      }
      const double holeInnerR = 0.4 * inner * u(rng) + 0.3;
      const int holePoints = 4 + static_cast<int>(u(rng) * 8);
      l = List(outer, {StarRing(rng, holePoints, holeInnerR, 0.8 * inner)});
      break;
    }
    default: {  // frame with two holes, or a small square
      if (u(rng) < 0.5) {
        double w = 8 + 10 * u(rng), h = 8 + 10 * u(rng);
        l = List(RectRing(0, 0, w, h), {RectRing(1, 1, w / 2 - 0.5, h - 1), RectRing(w / 2 + 0.5, 1, w - 1, h / 2)});
      } else {
        double s = 0.5 + 3 * u(rng);
        l = List(RectRing(0, 0, s, s * (0.5 + u(rng))));
      }
    }
  }
  if (u(rng) < 0.5) l[0].Outer().Reverse();  // either orientation
  const double mx = u(rng) * 4 - 2;
  const double my = u(rng) * 4 - 2;
  const double radian = u(rng) * 2 * M_PI;
  Transform(l, radian, {mx, my});
  return l;
}

// A rectilinear shape on a unit grid (many collinear and coincident edges, exact fits): the
// largest polygon of a union of random grid rectangles, or of its complement in a frame.
inline TVHPolygonList GridShape(std::mt19937& rng, int cells, bool framed) {
  std::uniform_int_distribution<int> u(0, cells);
  ClipperLib::Clipper c;
  const int n = 2 + static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) {
    int x1 = u(rng), x2 = u(rng), y1 = u(rng), y2 = u(rng);
    if (x1 == x2) x2 = x1 + 1;
    if (y1 == y2) y2 = y1 + 1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    c.AddPath({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, ClipperLib::ptSubject, true);
  }
  if (framed) c.AddPath({{0, 0}, {cells, 0}, {cells, cells}, {0, cells}}, ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  c.Execute(framed ? ClipperLib::ctXor : ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  auto ring = [](const TPath& p) {
    std::vector<TPoint2D> v;
    for (const auto& q : p) v.push_back({static_cast<double>(q.X), static_cast<double>(q.Y)});
    return Ring(v);
  };
  TVHPolygonList l;
  double best = 0;
  for (int i = 0; i < tree.ChildCount(); ++i) {
    const ClipperLib::PolyNode* node = tree.Childs[i];
    const double a = ClipperLib::Area(node->Contour);
    if (a <= best) continue;
    best = a;
    TVHPolygon poly(ring(node->Contour));
    for (const ClipperLib::PolyNode* h : node->Childs) poly.Add(ring(h->Contour));
    l.Clear();
    l.Add(poly);
  }
  return l;
}

// Integer paths of a polygon list (outer rings positive, holes negative).
inline TPaths ToPaths(const TVHPolygonList& l) {
  TPaths out;
  for (const TVHPolygon& p : l)
    for (std::size_t r = 0; r < p.Count(); ++r) {
      TPath path;
      for (std::size_t i = 0; i + 1 < p[r].Count(); ++i) path.emplace_back(ToIntCoord(p[r][i].x), ToIntCoord(p[r][i].y));
      if (ClipperLib::Orientation(path) != (r == 0)) ClipperLib::ReversePath(path);
      out.push_back(path);
    }
  return out;
}

inline TPaths Moved(TPaths p, TIntPoint d) {
  for (auto& path : p)
    for (auto& q : path) q = TIntPoint(q.X + d.X, q.Y + d.Y);
  return p;
}

inline double AreaOf(const TPaths& p) {
  double a = 0;
  for (const auto& path : p) a += ClipperLib::Area(path);
  return a;
}

inline TPaths Op(const TPaths& a, const TPaths& b, ClipperLib::ClipType op) {
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.AddPaths(b, ClipperLib::ptClip, true);
  TPaths out;
  c.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

inline double XorArea(const TPaths& a, const TPaths& b) { return AreaOf(Op(a, b, ClipperLib::ctXor)); }

// Winding number of the region at p (outer rings +1, holes -1); p not on the boundary.
inline int Winding(const TPaths& region, const TIntPoint& p) {
  int w = 0;
  for (const auto& path : region)
    if (ClipperLib::PointInPolygon(p, path) != 0) w += ClipperLib::Orientation(path) ? 1 : -1;
  return w;
}

inline double SegDist(double px, double py, const TIntPoint& a, const TIntPoint& b) {
  double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
  double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
  double l2 = dx * dx + dy * dy, t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

inline double BoundaryDist(const TPaths& region, double px, double py) {
  double d = 1e300;
  for (const auto& path : region)
    for (std::size_t i = 0; i < path.size(); ++i) d = std::min(d, SegDist(px, py, path[i], path[(i + 1) % path.size()]));
  return d;
}

inline double Perimeter(const TPaths& p) {
  double s = 0;
  for (const auto& path : p)
    for (std::size_t i = 0; i < path.size(); ++i) {
      const auto& a = path[i];
      const auto& b = path[(i + 1) % path.size()];
      s += std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
    }
  return s;
}

// Overlap measure of subject + t with the object: the shared area (outer NFP) or the subject's
// area outside the object (inner NFP), in integer units squared.
inline double Violation(const TPaths& subject, const TPaths& object, const TIntPoint& t, bool inner) {
  TPaths moved = Moved(subject, t);
  return AreaOf(Op(moved, object, inner ? ClipperLib::ctDifference : ClipperLib::ctIntersection));
}

// Checks an NFP region against the overlap predicate: sampled translations 0.001 or more inside
// violate, those 0.001 or more outside do not; boundary vertices touch (violation within the
// rounding of the boundary) and a 0.001 move inward violates.
inline void CheckRegion(const TVHPolygonList& subject, const TVHPolygonList& object, const TPaths& region, bool inner,
                        std::mt19937& rng, int samples, const std::string& what) {
  const TPaths s = ToPaths(subject), o = ToPaths(object);
  const double depth = 100.0;  // 0.001 model units
  TCInt x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  auto extend = [&](const TPaths& p, const TIntPoint& shift, int sign) {
    for (const auto& path : p)
      for (const auto& q : path) {
        TCInt x = sign * q.X + shift.X, y = sign * q.Y + shift.Y;
        if (!any) { x1 = x2 = x; y1 = y2 = y; any = true; }
        x1 = std::min(x1, x); x2 = std::max(x2, x); y1 = std::min(y1, y); y2 = std::max(y2, y);
      }
  };
  extend(o, {0, 0}, 1);
  {  // translations that can matter: object box minus subject box
    TCInt sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    bool sAny = false;
    for (const auto& path : s)
      for (const auto& q : path) {
        if (!sAny) { sx1 = sx2 = q.X; sy1 = sy2 = q.Y; sAny = true; }
        sx1 = std::min(sx1, q.X); sx2 = std::max(sx2, q.X); sy1 = std::min(sy1, q.Y); sy2 = std::max(sy2, q.Y);
      }
    x1 -= sx2; x2 -= sx1; y1 -= sy2; y2 -= sy1;
  }
  const TCInt pad = 50000;
  std::uniform_int_distribution<TCInt> ux(x1 - pad, x2 + pad), uy(y1 - pad, y2 + pad);
  int checkedIn = 0, checkedOut = 0;
  for (int i = 0; i < samples; ++i) {
    const TCInt y = uy(rng);
    const TCInt x = ux(rng);
    TIntPoint t(x, y);
    double d = BoundaryDist(region, static_cast<double>(t.X), static_cast<double>(t.Y));
    if (d < depth) continue;
    bool in = Winding(region, t) > 0;
    double v = Violation(s, o, t, inner);
    if (in != inner) {  // the forbidden side: inside an outer NFP, outside an inner one
      ++checkedIn;
      EXPECT_GT(v, 1.0) << what << ": forbidden (" << t.X << ", " << t.Y << ") (inside " << in << ") but no violation";
    } else {
      ++checkedOut;
      EXPECT_EQ(v, 0.0) << what << ": free (" << t.X << ", " << t.Y << ") (inside " << in << ") but violation " << v;
    }
    if (::testing::Test::HasFailure()) return;
  }
  // Boundary vertices.
  const double touchTol = 3.0 * (Perimeter(s) + Perimeter(o));
  int vertexChecks = 0;
  for (const auto& path : region) {
    const std::size_t n = path.size();
    const std::size_t step = std::max<std::size_t>(1, n / 12);
    for (std::size_t i = 0; i < n; i += step) {
      const TIntPoint& v = path[i];
      double vio = Violation(s, o, v, inner);
      EXPECT_LE(vio, touchTol) << what << ": vertex (" << v.X << ", " << v.Y << ") does not touch";
      // Inward: the region lies left of a positive ring's edges and of a hole's edges alike.
      const TIntPoint& a = path[(i + n - 1) % n];
      const TIntPoint& b = path[(i + 1) % n];
      double e1x = static_cast<double>(v.X - a.X), e1y = static_cast<double>(v.Y - a.Y);
      double e2x = static_cast<double>(b.X - v.X), e2y = static_cast<double>(b.Y - v.Y);
      double l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
      if (l1 == 0 || l2 == 0) continue;
      double nx = -e1y / l1 - e2y / l2, ny = e1x / l1 + e2x / l2, ln = std::hypot(nx, ny);
      if (ln < 1e-9) continue;
      if (inner) { nx = -nx; ny = -ny; }  // outward of an inner region is forbidden
      TIntPoint m(v.X + static_cast<TCInt>(std::nearbyint(nx / ln * depth)),
                  v.Y + static_cast<TCInt>(std::nearbyint(ny / ln * depth)));
      if ((Winding(region, m) > 0) == inner ||
          BoundaryDist(region, static_cast<double>(m.X), static_cast<double>(m.Y)) < 10)
        continue;  // a sliver thinner than the move
      ++vertexChecks;
      EXPECT_GT(Violation(s, o, m, inner), 0.0) << what << ": 0.001 into the forbidden side of vertex (" << v.X << ", " << v.Y << ")";
      if (::testing::Test::HasFailure()) return;
    }
  }
  (void)checkedIn;
  (void)checkedOut;
  (void)vertexChecks;
}

}  // namespace nfptest
