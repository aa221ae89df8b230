#include "engine/EngineUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double DegPerRad = 180.0 / std::numbers::pi;
constexpr double RadPerDeg = std::numbers::pi / 180.0;

}  // namespace

std::int32_t RadianStdToLocal(double radian) {
  if (!std::isfinite(radian)) throw ENestError("[Error] RadianStdToLocal: angle is not finite");
  const double deg = TMathUtils::NormDeg(radian * DegPerRad);
  return RoundEvenInt32(deg * 10000.0);
}

double RadianLocalToStd(std::int32_t local) { return static_cast<double>(local) / 10000.0 * RadPerDeg; }

double RadianStdFixAccuracy(double radian) { return RadianLocalToStd(RadianStdToLocal(radian)); }

double RadianToLocalDeg(double radian) { return TMathUtils::RoundTo(radian * DegPerRad, -4); }

namespace {

// Whether ring P (moved by v) lies inside ring Q, for rings whose boundaries do not cross: the first
// point of P, or when that lies on Q's boundary (within Q's tolerance) the next of P's vertices and
// then of its edge midpoints that does not, decides. A part resting exactly on the plate's edge
// has its first point there. A ring lying wholly along Q's boundary counts as inside.
bool RingLiesIn(const TMPolygon& P, const TMPolygon& Q, const TPoint2D& v) {
  const TMRingIndex& q = Q.Index();
  const TVPolyline2D& ring = P.Ring();
  const std::size_t n = ring.Count();
  auto decide = [&](const TPoint2D& p, bool& inside) {
    const TPoint2D at = p + v;
    if (q.NearBoundary(at, Q.Tolerance())) return false;
    inside = q.InMaterial(at);
    return true;
  };
  bool inside = true;
  for (std::size_t i = 0; i < n; ++i)
    if (decide(ring[i], inside)) return inside;
  for (std::size_t i = 0; i < n; ++i)
    if (decide((ring[i] + ring[(i + 1) % n]) * 0.5, inside)) return inside;
  return true;
}

}  // namespace

bool IsPartPlateInValid(const TMHPolygonList& Parts, const TMHPolygonList& Plates, const TPoint2D& PartsMove) {
  // Every test runs in the frame of the part polygons: a plate outline is taken as moved by −v
  // against them, a point of the part as moved by +v against the plate.
  const TPoint2D v = PartsMove, back = -PartsMove;
  for (const TMHPolygon& p : Parts) {
    if (p.Count() == 0) continue;
    const TMPolygon& pOuter = p.Outer();
    bool insideSome = false;
    for (std::size_t qi = 0; qi < Plates.Count(); ++qi) {
      const TMHPolygon& q = Plates[qi];
      if (q.Count() == 0) continue;
      const TMPolygon& qOuter = q.Outer();
      if (pOuter.TestOverlap(qOuter, back)) return true;
      if (qi == 0 && pOuter.PointIsIn(qOuter.FirstPoint(), back)) return true;
      if (!RingLiesIn(pOuter, qOuter, v)) continue;
      bool inside = true;
      for (std::size_t h = 1; h < q.Count(); ++h) {
        const TMPolygon& hole = q[h];
        for (std::size_t r = 0; r < p.Count(); ++r) {
          if (p[r].TestOverlap(hole, back)) return true;
        }
        const TPoint2D hFirst = hole.FirstPoint();
        if (pOuter.PointIsIn(hFirst, back)) {
          bool inPartHole = false;
          for (std::size_t r = 1; r < p.Count() && !inPartHole; ++r) inPartHole = p[r].PointIsIn(hFirst, back);
          if (!inPartHole) return true;  // the plate's hole lies under the part's material
        }
        if (RingLiesIn(pOuter, hole, v)) {
          inside = false;  // the part lies in this hole, not on the plate
          break;
        }
      }
      insideSome = insideSome || inside;
    }
    if (!insideSome) return true;
  }
  return false;
}

namespace {

bool BoxesOverlapDeeply(const TRect2D& A, const TRect2D& B, double Tol) {
  return A.IsValid() && B.IsValid() && std::min(A.xmax, B.xmax) - std::max(A.xmin, B.xmin) > Tol &&
         std::min(A.ymax, B.ymax) - std::max(A.ymin, B.ymin) > Tol;
}

}  // namespace

bool IsPartPartInValid(const TMHPolygonList& A, const TMHPolygonList& B, const TPoint2D& BMove) {
  const TPoint2D back = -BMove;
  bool nested = false;
  for (const TMHPolygon& a : A) {
    if (a.Count() == 0) continue;
    for (const TMHPolygon& b : B) {
      if (b.Count() == 0) continue;
      if (a.Outer().TestOverlap(b.Outer(), BMove)) return true;
      if (a.Outer().PointIsIn(b.Outer().FirstPoint(), BMove) || b.Outer().PointIsIn(a.Outer().FirstPoint(), back))
        nested = true;
      // Rings that cross nowhere and whose first points lie on the other's boundary (coincident
      // copies, or one ring inside the other from a shared corner) pass both tests above: where the
      // boxes overlap by more than the tolerance, the material test decides.
      else if (BoxesOverlapDeeply(a.Outer().BoundBox(), b.Outer().BoundBox().Offset(BMove),
                                  std::max(a.Tolerance(), b.Tolerance())))
        nested = true;
    }
  }
  if (!nested) return false;
  for (const TMHPolygon& a : A) {
    if (a.Count() == 0) continue;
    for (const TMHPolygon& b : B) {
      if (b.Count() != 0 && a.IsCrossWith(b, BMove)) return true;
    }
  }
  return false;
}

std::optional<TLABHPolygon> OffsetLABHPolygon(const TLABHPolygon& Polygon, double Distance, double S1, double S2,
                                              int JoinType) {
  TLABHPolygon result;
  if (Polygon.Empty()) return result;
  std::vector<TLABPolyline> outer =
      TPolyOffsetter::OffsetLABPolyline(Polygon.Outer(), Distance, JoinType, S2, S1, false);
  // A vanished outer ring leaves no outline, whichever way it was offset: holes alone are no part.
  if (outer.empty()) return std::nullopt;
  if (outer.size() > 1) {
    std::size_t best = 0;
    double bestArea = std::fabs(outer[0].Area());
    for (std::size_t i = 1; i < outer.size(); ++i) {
      const double a = std::fabs(outer[i].Area());
      if (a > bestArea) {
        best = i;
        bestArea = a;
      }
    }
    if (best != 0) {
      TLABPolyline largest = std::move(outer[best]);
      outer.erase(outer.begin() + static_cast<std::ptrdiff_t>(best));
      outer.insert(outer.begin(), std::move(largest));
    }
  }
  for (auto& r : outer) result.Add(std::move(r));
  for (std::size_t h = 1; h < Polygon.Count(); ++h) {
    for (auto& r : TPolyOffsetter::OffsetLABPolyline(Polygon[h], -Distance, JoinType, S2, S1, false)) {
      result.Add(std::move(r));
    }
  }
  return result;
}

std::optional<TLABHPolygonList> OffsetLABHPolygonList(const TLABHPolygonList& List, double Distance, double S1,
                                                      double S2, int JoinType) {
  TLABHPolygonList result;
  for (const TLABHPolygon& p : List) {
    std::optional<TLABHPolygon> o = OffsetLABHPolygon(p, Distance, S1, S2, JoinType);
    if (!o) return std::nullopt;
    result.Add(std::move(*o));
  }
  return result;
}

}  // namespace quorvan
