#include "platform/nfp/NestAlgo.h"

#include <cmath>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

namespace {

TPath QuarterTurns(const TPath& ring, int quarters) {
  TPath r = ring;
  for (int q = 0; q < (quarters % 4 + 4) % 4; ++q)
    for (TIntPoint& p : r) p = TIntPoint(-p.Y, p.X);
  return r;
}

TPath EighthTurn(const TPath& ring) {
  const double c = std::sqrt(0.5);
  TPath r;
  r.reserve(ring.size());
  for (const TIntPoint& p : ring) {
    const double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
    r.emplace_back(static_cast<TCInt>(std::nearbyint((x - y) * c)), static_cast<TCInt>(std::nearbyint((x + y) * c)));
  }
  return r;
}

void Centroid(const TPath& ring, double& cx, double& cy) {
  const double ox = static_cast<double>(ring[0].X), oy = static_cast<double>(ring[0].Y);
  double a = 0, sx = 0, sy = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const TIntPoint& p = ring[i];
    const TIntPoint& q = ring[(i + 1) % ring.size()];
    const double px = p.X - ox, py = p.Y - oy, qx = q.X - ox, qy = q.Y - oy;
    const double w = px * qy - qx * py;
    a += w;
    sx += (px + qx) * w;
    sy += (py + qy) * w;
  }
  cx = ox + sx / (3 * a);
  cy = oy + sy / (3 * a);
}

double Perimeter(const TPath& ring) {
  double s = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const TIntPoint& p = ring[i];
    const TIntPoint& q = ring[(i + 1) % ring.size()];
    s += std::hypot(static_cast<double>(q.X - p.X), static_cast<double>(q.Y - p.Y));
  }
  return s;
}

// The rings coincide after a translation: b moved onto a's centroid leaves a symmetric difference
// of at most two integer units along the boundary (the rounding of turned points).
bool CongruentByTranslation(const TPath& a, const TPath& b) {
  const double tol = 2.0 * std::max(Perimeter(a), Perimeter(b)) + 1.0;
  if (std::fabs(ClipperLib::Area(a) - ClipperLib::Area(b)) > tol) return false;
  double ax, ay, bx, by;
  Centroid(a, ax, ay);
  Centroid(b, bx, by);
  const TCInt dx = static_cast<TCInt>(std::nearbyint(ax - bx)), dy = static_cast<TCInt>(std::nearbyint(ay - by));
  TPath moved = b;
  for (TIntPoint& p : moved) p = TIntPoint(p.X + dx, p.Y + dy);
  ClipperLib::Clipper c;
  c.AddPath(a, ClipperLib::ptSubject, true);
  c.AddPath(moved, ClipperLib::ptClip, true);
  TPaths x;
  c.Execute(ClipperLib::ctXor, x, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  for (const TPath& p : x) area += std::fabs(ClipperLib::Area(p));
  return area <= tol;
}

}  // namespace

int AlongAxis(const TPoint2D& v) {
  const double ax = std::fabs(v.x), ay = std::fabs(v.y);
  if (ay < 1e-6 && ax >= 1e-6) return -1;
  if (ax < 1e-6 && ay >= 1e-6) return 1;
  return 0;
}

std::set<int> CalcRotationCandidates(const TVPolyline2D& outline, int stepClass) {
  std::set<int> result{0};
  TPath base;
  try {
    base = NfpToIntRing(outline);
  } catch (const std::exception&) {
    return result;  // coordinates out of range: no candidates beyond the outline itself
  }
  NfpCleanRing(base);
  if (base.size() < 3 || NfpArea2(base) == 0) return result;
  const TPath eighth = EighthTurn(base);
  std::vector<TPath> kept{base};
  const int step = stepClass == 2 ? 2 : 1;
  for (int k = step; k < 8; k += step) {
    const TPath turned = (k % 2 == 0) ? QuarterTurns(base, k / 2) : QuarterTurns(eighth, k / 2);
    bool congruent = false;
    for (const TPath& p : kept)
      if (CongruentByTranslation(p, turned)) {
        congruent = true;
        break;
      }
    if (!congruent) {
      result.insert(k);
      kept.push_back(turned);
    }
  }
  return result;
}

}  // namespace quorvan
