// Prepared outlines for repeated overlap, containment and crossing tests.
//
// A prepared form is built once from an outline and then answers many tests; it is immutable after
// construction, so any number of threads may query one form at once. Every test takes a translation
// of the other operand ("as if the other outline were moved by otherMove"), so outlines cached at
// the origin need not be moved or copied for a test.
//
// Building keeps the straight edges of all rings (every ring is taken as closed: a missing closing
// edge is added), a box per ring and per polygon, a uniform grid over the edges (each edge in the
// cells its box covers) and, per polygon, horizontal slabs for locating points. No test compares
// every edge with every edge: the edges taken are those in the region both boxes share (containment
// takes every edge of the outline it contains), their neighbours come from the other's grid, and a
// point is located through one slab.
//
// Material is what the rings of one polygon enclose by the even-odd rule (ring 0 the outer ring,
// later rings holes; a disjoint extra ring counts as further material), and the union of that over
// the polygons of a list. A ring of zero width (a line taken there and back) encloses nothing; its
// edges still count as boundary. The tests, each with a tolerance tol:
// - material overlap: some point of one boundary lies inside the other material farther than tol
//   from the other boundary, or a deep point of one material (found when building) lies farther than
//   tol inside the other. Outlines that only touch, or lie within tol of one another, never overlap;
//   a zero-width ring overlaps where it passes more than tol deep through material.
// - boundary crossing of rings (TMPolygon::TestOverlap): one boundary has points both inside and
//   outside the other material, each farther than tol from the other boundary; a ring wholly inside
//   (or outside) another does not cross it.
// - local boundary crossing (line-arc IsCrossWith): somewhere one chain of edges passes from one
//   side of the other to its other side, each side by more than tol; it serves open lines made into
//   zero-width rings as well as rings. Lines meeting in a T, touching or running along one another do
//   not cross.
// - containment: no point of the other boundary lies outside this material farther than tol from
//   this boundary, and no point of this boundary lies farther than tol inside the other material (a
//   hole of this outline under the other's material is no containment). An empty operand is never
//   contained and never contains.
// - points: PointIsIn is true for a point inside the ring farther than the tolerance from its edges.
// Boundary points are sampled at the pieces into which the other boundary cuts each edge (midpoints,
// and quarter points of longer pieces), so the tolerances hold up to that sampling.
//
// Tolerances: prepared polygons take theirs (PreparedTolerance, 0.001, by default) when built and use
// it in every test; prepared line-arc lists keep theirs as the default of Contains, while Overlap and
// IsCrossWith take the caller's. Line-arc outlines are flattened when built with the chord error
// LABChordError (0.0002) so that the lines lie inside the exact material: outer rings from inside,
// holes from outside (TLABPolyline::FlattenInside).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

inline constexpr double PreparedTolerance = 0.001;

// The edge store, grid and slabs shared by all prepared forms.
class TMRingIndex {
 public:
  struct TEdge {
    TPoint2D a, b;
    std::uint32_t ring = 0;
  };
  struct TRing {
    std::uint32_t firstEdge = 0, edgeCount = 0, polygon = 0;
    TRect2D box;
  };
  struct TPolygonInfo {
    std::uint32_t firstRing = 0, ringCount = 0, firstEdge = 0, edgeCount = 0;
    TRect2D box;
    double slabY0 = 0.0, slabInvH = 0.0;
    std::uint32_t slabCount = 0, slabBase = 0;  // slab k holds FSlabEdges[FSlabStart[slabBase + k] ...)
    TPoint2D deep;                              // a point of the material far from its rings
    double deepDepth = 0.0;                     // at least its distance from the polygon's rings
  };

  TMRingIndex() = default;
  // Polygons as lists of rings (ring 0 outer); each ring is closed implicitly.
  explicit TMRingIndex(const std::vector<std::vector<TVPoint2DList>>& polygons);
  TMRingIndex Moved(const TPoint2D& v) const;

  bool Empty() const { return FEdges.empty(); }
  const TRect2D& BoundBox() const { return FBox; }
  std::size_t EdgeCount() const { return FEdges.size(); }
  const TEdge& Edge(std::size_t i) const { return FEdges[i]; }
  const TRing& Ring(std::size_t i) const { return FRings[i]; }
  const std::vector<TPolygonInfo>& Polygons() const { return FPolygons; }

  // Inside the material (even-odd over the rings of a polygon; any polygon of the index).
  bool InMaterial(const TPoint2D& p) const;
  // Some edge lies within tol of p.
  bool NearBoundary(const TPoint2D& p, double tol) const;

  // Calls f(edge index) once for every edge whose box meets q; stops when f answers true and then
  // answers true.
  template <class F>
  bool ForEdgesIn(const TRect2D& q, F&& f) const;

  // The tests between two indexes; other is taken as moved by v.
  static bool MaterialOverlap(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol);
  static bool BoundaryCross(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol);
  static bool LocalCross(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol);
  static bool Contains(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol);

 private:
  void BuildGridAndSlabs();
  void FindDeepPoints();
  bool PolygonParity(const TPolygonInfo& poly, const TPoint2D& p) const;
  static int Cell(double v, double v0, double inv, int n) {
    const double c = (v - v0) * inv;
    if (!(c > 0.0)) return 0;  // below the first cell, or NaN
    return c >= n - 1 ? n - 1 : static_cast<int>(c);  // truncation is the floor here
  }
  int CellX(double x) const { return Cell(x, FGridX0, FInvCellW, FNx); }
  int CellY(double y) const { return Cell(y, FGridY0, FInvCellH, FNy); }

  std::vector<TEdge> FEdges;
  std::vector<TRing> FRings;
  std::vector<TPolygonInfo> FPolygons;
  TRect2D FBox = TRect2D::Invalid();
  // Grid: cell (cx, cy) holds FCellEdges[FCellStart[cy * FNx + cx] ...).
  double FGridX0 = 0.0, FGridY0 = 0.0, FInvCellW = 0.0, FInvCellH = 0.0;
  int FNx = 0, FNy = 0;
  std::vector<std::uint32_t> FCellStart, FCellEdges;
  std::vector<std::uint32_t> FSlabStart, FSlabEdges;
};

// One prepared ring.
template <class F>
bool TMRingIndex::ForEdgesIn(const TRect2D& q, F&& f) const {
  if (FEdges.empty() || q.xmax < FBox.xmin || q.xmin > FBox.xmax || q.ymax < FBox.ymin || q.ymin > FBox.ymax) {
    return false;
  }
  const int cx0 = CellX(q.xmin), cx1 = CellX(q.xmax), cy0 = CellY(q.ymin), cy1 = CellY(q.ymax);
  for (int cy = cy0; cy <= cy1; ++cy) {
    for (int cx = cx0; cx <= cx1; ++cx) {
      const std::size_t cell = static_cast<std::size_t>(cy) * static_cast<std::size_t>(FNx) + static_cast<std::size_t>(cx);
      for (std::uint32_t k = FCellStart[cell]; k < FCellStart[cell + 1]; ++k) {
        const std::uint32_t idx = FCellEdges[k];
        const TEdge& e = FEdges[idx];
        const double exmin = std::min(e.a.x, e.b.x), exmax = std::max(e.a.x, e.b.x);
        const double eymin = std::min(e.a.y, e.b.y), eymax = std::max(e.a.y, e.b.y);
        if (exmax < q.xmin || exmin > q.xmax || eymax < q.ymin || eymin > q.ymax) continue;
        // An edge sits in every cell its box covers: report it only in the cell of the lower-left
        // corner of the shared box, so it comes once.
        if (CellX(std::max(q.xmin, exmin)) != cx || CellY(std::max(q.ymin, eymin)) != cy) continue;
        if (f(idx)) return true;
      }
    }
  }
  return false;
}

class TMPolygon {
 public:
  TMPolygon() = default;
  explicit TMPolygon(const TVPolyline2D& ring, double tol = PreparedTolerance);
  // A copy moved by v.
  TMPolygon Moved(const TPoint2D& v) const;

  const TVPolyline2D& Ring() const { return FRing; }
  // The ring's points as chains (one chain: the ring as given).
  std::size_t ChainCount() const { return FRing.Empty() ? 0 : 1; }
  const TVPolyline2D& Chain(std::size_t) const { return FRing; }
  // Point 0 of the first chain.
  TPoint2D FirstPoint() const { return FRing.Empty() ? TPoint2D() : FRing.First(); }
  TRect2D BoundBox() const { return FIndex.BoundBox(); }
  double Tolerance() const { return FTolerance; }
  const TMRingIndex& Index() const { return FIndex; }

  // The two rings' boundaries cross (see the header comment); a ring wholly inside the other does not
  // overlap it.
  bool TestOverlap(const TMPolygon& other, const TPoint2D& otherMove = TPoint2D()) const;
  // p + pointMove lies inside the ring, farther than the tolerance from its edges.
  bool PointIsIn(const TPoint2D& p, const TPoint2D& pointMove = TPoint2D()) const;

 private:
  TVPolyline2D FRing;
  double FTolerance = PreparedTolerance;
  TMRingIndex FIndex;
};

// A prepared polygon with holes: its rings one by one (item 0 outer, items 1 and up holes) and all of
// them together.
class TMHPolygon {
 public:
  TMHPolygon() = default;
  explicit TMHPolygon(const TVHPolygon& polygon, double tol = PreparedTolerance);
  TMHPolygon Moved(const TPoint2D& v) const;

  std::size_t Count() const { return FRings.size(); }
  const TMPolygon& operator[](std::size_t i) const { return FRings[i]; }
  const TMPolygon& Outer() const { return FRings.front(); }
  TRect2D BoundBox() const { return FIndex.BoundBox(); }
  double Tolerance() const { return FTolerance; }

  // The two materials overlap by area, also without any boundary crossing; lying in a hole is no
  // overlap.
  bool IsCrossWith(const TMHPolygon& other, const TPoint2D& otherMove = TPoint2D()) const;

 private:
  std::vector<TMPolygon> FRings;
  double FTolerance = PreparedTolerance;
  TMRingIndex FIndex;
};

class TMHPolygonList {
 public:
  TMHPolygonList() = default;
  explicit TMHPolygonList(const TVHPolygonList& polygons, double tol = PreparedTolerance);
  TMHPolygonList Moved(const TPoint2D& v) const;

  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  const TMHPolygon& operator[](std::size_t i) const { return FItems[i]; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  TRect2D BoundBox() const;
  double Tolerance() const { return FTolerance; }

 private:
  std::vector<TMHPolygon> FItems;
  double FTolerance = PreparedTolerance;
};

// A prepared list of line-arc polygons with holes.
class TMLABHPolygonList {
 public:
  TMLABHPolygonList() = default;
  explicit TMLABHPolygonList(const TLABHPolygonList& polygons, double tol = PreparedTolerance);
  TMLABHPolygonList Moved(const TPoint2D& v) const;

  std::size_t Count() const { return FCount; }
  bool Empty() const { return FIndex.Empty(); }
  TRect2D BoundBox() const { return FIndex.BoundBox(); }
  double Tolerance() const { return FTolerance; }
  const TMRingIndex& Index() const { return FIndex; }

  // The materials overlap deeper than tol.
  bool Overlap(const TMLABHPolygonList& other, double tol, const TPoint2D& otherMove = TPoint2D()) const;
  // This material contains the other's, with this list's tolerance or with tol.
  bool Contains(const TMLABHPolygonList& other, const TPoint2D& otherMove = TPoint2D()) const;
  bool Contains(const TMLABHPolygonList& other, double tol, const TPoint2D& otherMove = TPoint2D()) const;
  // The boundaries cross by more than tol.
  bool IsCrossWith(const TMLABHPolygonList& other, double tol, const TPoint2D& otherMove = TPoint2D()) const;

 private:
  std::size_t FCount = 0;
  double FTolerance = PreparedTolerance;
  TMRingIndex FIndex;
};

}  // namespace quorvan
