/*
 * Answers tolerance-based overlap, crossing, containment and point queries between polygon
 * outlines whose edges are sorted once into lookup tables. The index constructor turns rings into
 * one flat edge list, from which a grid (edges near a box), horizontal slabs for each polygon
 * (point parity) and one deep point for each polygon are derived. The two-outline tests take an
 * offset v for the second outline and shift single edges or points into the other's frame, so
 * neither index is rebuilt. Most of them cut an edge at the other boundary and ask on which side
 * the pieces lie; LocalCross compares the shapes at each contact instead. The prepared classes at
 * the end hold a tolerance with an index and choose one of these tests.
 */
#include "platform/geometry/Prepared.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Caps the memory of the tables: beyond these sizes more edges share a cell or slab, which costs
// time but does not change a result.
constexpr int kMaxGridSide = 1024;
constexpr std::uint32_t kMaxSlabs = 4096;
constexpr int kDeepScanLines = 8;

// Classification flags of boundary pieces against a material.
constexpr int kIn = 1;   // a piece lies inside, deeper than the tolerance
constexpr int kOut = 2;  // a piece lies outside, farther than the tolerance

double PointSegDist2(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const TPoint2D d = b - a;
  const double l2 = d.SqrLength();
  // A segment without length would divide by zero below; its distance is that of its single point.
  if (l2 == 0.0) return (p - a).SqrLength();
  const double t = std::clamp((p - a).DotMul(d) / l2, 0.0, 1.0);
  return (p - (a + d * t)).SqrLength();
}

double PointSegDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  return std::sqrt(PointSegDist2(p, a, b));
}

// The signs are strict, so segments that only touch, end on one another or run along the same line
// are no proper crossing. Callers get those cases from the end-point distances.
bool ProperCross(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c, const TPoint2D& d) {
  const double o1 = (b - a).CrossMul(c - a), o2 = (b - a).CrossMul(d - a);
  const double o3 = (d - c).CrossMul(a - c), o4 = (d - c).CrossMul(b - c);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// Squared distance of two segments.
double SegSegDist2(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c, const TPoint2D& d) {
  // Segments that do not cross are nearest at an end of one of them, so four point distances are
  // enough once crossing is ruled out.
  if (ProperCross(a, b, c, d)) return 0.0;
  return std::min(std::min(PointSegDist2(a, c, d), PointSegDist2(b, c, d)),
                  std::min(PointSegDist2(c, a, b), PointSegDist2(d, a, b)));
}

// x where the edge crosses the horizontal line at y, computed from the lower end so that an edge and
// its reverse give the same value.
double XAt(const TMRingIndex::TEdge& e, double y) {
  // The edge must not be horizontal, or the division is by zero; callers first check that its ends
  // lie on different sides of y. The edge (0, 0)–(4, 2) at y = 1 gives 0 + 1 · 4 / 2 = 2.
  const TPoint2D& lo = e.a.y < e.b.y ? e.a : e.b;
  const TPoint2D& hi = e.a.y < e.b.y ? e.b : e.a;
  return lo.x + (y - lo.y) * (hi.x - lo.x) / (hi.y - lo.y);
}

TRect2D EdgeBox(const TPoint2D& a, const TPoint2D& b) { return TRect2D(a, b); }

// The comparisons include equality, so boxes that share only a side or a corner meet, and flat
// boxes can meet too.
bool BoxesMeet(const TRect2D& a, const TRect2D& b) {
  return a.IsValid() && b.IsValid() && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Gives a box with min above max when the two do not meet, so callers test BoxesMeet first.
TRect2D Intersection(const TRect2D& a, const TRect2D& b) {
  return {std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax), std::min(a.ymax, b.ymax)};
}

bool BoxInside(const TRect2D& inner, const TRect2D& outer) {
  return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin && inner.ymax <= outer.ymax;
}

// Scratch space of one test call.
struct TScratch {
  // Edges of the other outline within tol of the current segment, and the cut parameters (0 to 1)
  // along it. ClassifyEdge resets both, so one object serves all edges of a test without
  // allocating each time.
  std::vector<std::uint32_t> near;
  std::vector<double> params;
};

// Classifies the pieces of the segment a–b (in x's coordinates) against x's material: kIn when a
// piece lies inside deeper than tol, kOut when one lies outside farther than tol. Stops as soon as
// all flags of want are found.
int ClassifyEdge(const TMRingIndex& x, const TPoint2D& a, const TPoint2D& b, double tol, int want, TScratch& s) {
  s.near.clear();
  // The box query yields candidates only, so the exact distance decides. The callback returns
  // false to keep the search going, because every near edge is needed for the cuts and samples
  // below.
  x.ForEdgesIn(EdgeBox(a, b).InflatedRect(tol), [&](std::uint32_t i) {
    const TMRingIndex::TEdge& g = x.Edge(i);
    if (SegSegDist2(a, b, g.a, g.b) <= tol * tol) s.near.push_back(i);
    return false;
  });
  // With no boundary within tol the segment cannot change sides, so its midpoint speaks for all of
  // it.
  if (s.near.empty()) return x.InMaterial((a + b) * 0.5) ? kIn : kOut;

  // The other boundary cuts the segment into pieces that lie wholly inside or outside.
  const TPoint2D d = b - a;
  const double len2 = d.SqrLength(), len = std::sqrt(len2);
  s.params.assign({0.0, 1.0});
  for (std::uint32_t i : s.near) {
    const TMRingIndex::TEdge& g = x.Edge(i);
    const TPoint2D f = g.b - g.a;
    const double denom = d.CrossMul(f);
    if (denom != 0.0) {
      // Solves a + d·t = g.a + f·u. For the segment (0, 0)–(10, 0) and the edge (4, −1)–(4, 1),
      // denom is 20, t = 8 / 20 = 0.4 and u = 10 / 20 = 0.5. The slack on u keeps a cut through a
      // vertex shared by two edges from being lost to rounding in both.
      const double t = (g.a - a).CrossMul(f) / denom, u = (g.a - a).CrossMul(d) / denom;
      if (t > 0.0 && t < 1.0 && u >= -1e-9 && u <= 1.0 + 1e-9) s.params.push_back(t);
    }
    if (len2 > 0.0) {
      // Parallel edges give no crossing, yet the segment may run along one and then leave it.
      // Cutting at the feet of the edge's ends separates the stretch beside the edge from the
      // rest.
      s.params.push_back(std::clamp((g.a - a).DotMul(d) / len2, 0.0, 1.0));
      s.params.push_back(std::clamp((g.b - a).DotMul(d) / len2, 0.0, 1.0));
    }
  }
  std::sort(s.params.begin(), s.params.end());
  int found = 0;
  for (std::size_t k = 0; k + 1 < s.params.size(); ++k) {
    const double t0 = s.params[k], t1 = s.params[k + 1];
    // Neighbouring edges produce the same cut twice; such empty pieces carry no information.
    if (t1 - t0 <= 1e-12) continue;
    const double pieceLen = (t1 - t0) * len;
    // A longer piece is sampled at 1/4, 1/2 and 3/4 because its middle alone may be within tol of
    // a boundary while another part is clear of it. With tol 0.1 a piece of length 2 is tested at
    // 0.5, 1 and 1.5 from its start, one of length 0.3 only at 0.15.
    const int samples = pieceLen > 4.0 * tol ? 3 : 1;
    for (int j = 0; j < samples; ++j) {
      const double w = samples == 1 ? 0.5 : 0.25 * (j + 1);
      const TPoint2D p = a + d * (t0 + (t1 - t0) * w);
      bool close = false;
      // A sample within tol of the boundary sets no flag, which is why mere touching counts as
      // neither inside nor outside. Searching the near edges is enough: an edge within tol of a
      // point of the segment is within tol of the segment.
      for (std::uint32_t i : s.near) {
        const TMRingIndex::TEdge& g = x.Edge(i);
        if (PointSegDist2(p, g.a, g.b) <= tol * tol) {
          close = true;
          break;
        }
      }
      if (close) continue;
      found |= x.InMaterial(p) ? kIn : kOut;
      // After this early return a flag outside want may be missing or set by chance, so callers
      // look only at the flags they asked for.
      if ((found & want) == want) return found;
    }
  }
  return found;
}

// The local shape of a boundary at a contact: a line through an edge, or a vertex with the points
// before and after it (each farther than the tolerance from the vertex).
struct TLocal {
  // Selects the fields that count: w, prev and next for a vertex, p and q for a line. The other
  // group stays unset.
  bool vertex = false;
  bool valid = true;
  TPoint2D p, q;        // line: the edge's ends
  TPoint2D w, prev, next;  // vertex
};

std::uint32_t PrevEdge(const TMRingIndex& x, std::uint32_t e) {
  const TMRingIndex::TRing& r = x.Ring(x.Edge(e).ring);
  // The edges of a ring are stored in a row and in order, so stepping is modular arithmetic.
  // Adding edgeCount − 1 instead of subtracting 1 avoids unsigned wrap: with firstEdge 10 and 4
  // edges, edge 10 gives 10 + 3 % 4 = 13.
  return r.firstEdge + (e - r.firstEdge + r.edgeCount - 1) % r.edgeCount;
}

std::uint32_t NextEdge(const TMRingIndex& x, std::uint32_t e) {
  const TMRingIndex::TRing& r = x.Ring(x.Edge(e).ring);
  return r.firstEdge + (e - r.firstEdge + 1) % r.edgeCount;
}

// The vertex at the start of edge e, with its neighbours (the nearest ring points farther than tol
// from it), moved by v.
TLocal VertexAt(const TMRingIndex& x, std::uint32_t e, const TPoint2D& v, double tol) {
  TLocal l;
  l.vertex = true;
  const TPoint2D w = x.Edge(e).a;
  const std::uint32_t n = x.Ring(x.Edge(e).ring).edgeCount;
  std::uint32_t j = PrevEdge(x, e), back = 0, ahead = 0;
  // Points closer than tol would give the side an arbitrary direction, so they are stepped over.
  // The limit of n steps ends the walk on a ring that lies wholly near w.
  while (x.Edge(j).a.DistanceTo(w) <= tol && back < n) {
    j = PrevEdge(x, j);
    ++back;
  }
  l.prev = x.Edge(j).a + v;
  j = e;
  while (x.Edge(j).b.DistanceTo(w) <= tol && ahead < n) {
    j = NextEdge(x, j);
    ++ahead;
  }
  l.next = x.Edge(j).b + v;
  l.w = w + v;
  l.valid = back < n && ahead < n;  // a ring wholly within tol of one point has no sides
  return l;
}

// Side of p against a local shape: +1 or −1, 0 within tol of it.
int SideOf(const TLocal& l, const TPoint2D& p, double tol) {
  if (!l.vertex) {
    const TPoint2D d = l.q - l.p;
    const double len = d.Length();
    if (len == 0.0) return 0;
    // Signed distance from the infinite line, positive on the left of p→q, so a point beyond the
    // edge's ends still gets a side. For the line (0, 0)–(10, 0) the point (3, 2) gives 20 / 10 =
    // 2, hence +1 when tol is below 2.
    const double s = d.CrossMul(p - l.p) / len;
    return s > tol ? 1 : (s < -tol ? -1 : 0);
  }
  if (PointSegDistance(p, l.w, l.prev) <= tol || PointSegDistance(p, l.w, l.next) <= tol) return 0;
  // Measures angles counter-clockwise from the side towards next; a point met before the side
  // towards prev is in the sector left of the path and gets +1, matching the sign for a line. With
  // next at 0°, prev at 90° and p at 45°, 45 < 90 gives +1.
  const double alpha = l.next.AngleFrom(l.w), beta = l.prev.AngleFrom(l.w), gamma = p.AngleFrom(l.w);
  return TMathUtils::NormRad(gamma - alpha) < TMathUtils::NormRad(beta - alpha) ? 1 : -1;
}

// The points of a local shape on either side of the contact.
void Ends(const TLocal& l, TPoint2D& before, TPoint2D& after) {
  before = l.vertex ? l.prev : l.p;
  after = l.vertex ? l.next : l.q;
}

// Edge ea (of a, moved into b's frame by −v) and edge eb of b come within tol: does a pass through b
// there?
bool ContactCrosses(const TMRingIndex& a, std::uint32_t ia, const TMRingIndex& b, std::uint32_t ib,
                    const TPoint2D& v, double tol) {
  // Everything below is in b's frame, so a's coordinates are shifted by −v here and again in the
  // VertexAt calls for a.
  const TPoint2D pa = a.Edge(ia).a - v, pb = a.Edge(ia).b - v;
  const TPoint2D qa = b.Edge(ib).a, qb = b.Edge(ib).b;
  // The contact points on both edges.
  TPoint2D x, y;
  if (ProperCross(pa, pb, qa, qb)) {
    const TPoint2D d = pb - pa, f = qb - qa;
    // Both contact points are the intersection itself. The divisor is not zero, since a proper
    // crossing excludes parallel edges.
    x = y = pa + d * ((qa - pa).CrossMul(f) / d.CrossMul(f));
  } else {
    auto closest = [](const TPoint2D& p, const TPoint2D& s0, const TPoint2D& s1) {
      const TPoint2D d = s1 - s0;
      const double l2 = d.SqrLength();
      return l2 == 0.0 ? s0 : s0 + d * std::clamp((p - s0).DotMul(d) / l2, 0.0, 1.0);
    };
    const TPoint2D c1 = closest(pa, qa, qb), c2 = closest(pb, qa, qb), c3 = closest(qa, pa, pb), c4 = closest(qb, pa, pb);
    const double d1 = pa.DistanceTo(c1), d2 = pb.DistanceTo(c2), d3 = qa.DistanceTo(c3), d4 = qb.DistanceTo(c4);
    const double m = std::min(std::min(d1, d2), std::min(d3, d4));
    // m is an unchanged copy of one of the four distances, so the exact comparison finds it. On a
    // tie the ends of a's edge come before those of b's.
    if (m == d1) { x = pa; y = c1; }
    else if (m == d2) { x = pb; y = c2; }
    else if (m == d3) { x = c3; y = qa; }
    else { x = c4; y = qb; }
  }
  TLocal la, lb;
  // A contact at an end of the edge also involves the neighbouring edge, so the whole corner is
  // compared there. The end pb is the start of the next edge, hence NextEdge.
  if (x.DistanceTo(pa) <= tol) {
    la = VertexAt(a, ia, -v, tol);
  } else if (x.DistanceTo(pb) <= tol) {
    la = VertexAt(a, NextEdge(a, ia), -v, tol);
  } else {
    la.p = pa;
    la.q = pb;
  }
  if (y.DistanceTo(qa) <= tol) {
    lb = VertexAt(b, ib, TPoint2D(), tol);
  } else if (y.DistanceTo(qb) <= tol) {
    lb = VertexAt(b, NextEdge(b, ib), TPoint2D(), tol);
  } else {
    lb.p = qa;
    lb.q = qb;
  }
  if (!la.valid || !lb.valid) return false;
  TPoint2D a0, a1, b0, b1;
  Ends(la, a0, a1);
  Ends(lb, b0, b1);
  // Each shape must have its two ends on opposite sides of the other. An end within tol yields 0
  // and makes the product 0, so a touch, or a line that ends on the other, is not a crossing.
  return SideOf(lb, a0, tol) * SideOf(lb, a1, tol) < 0 && SideOf(la, b0, tol) * SideOf(la, b1, tol) < 0;
}

// A deep point of one of a's polygons lies deeper than tol inside b (b moved by v).
bool DeepPointInside(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol) {
  for (const auto& poly : a.Polygons()) {
    // deepDepth is never below the true depth, so a value within tol rules the polygon out without
    // a search.
    if (poly.deepDepth <= tol) continue;
    const TPoint2D q = poly.deep - v;
    if (!b.BoundBox().ContainsPoint(q)) continue;
    // The estimated depth may be too large, so the real distance to both boundaries is checked
    // before the point proves common material.
    if (b.InMaterial(q) && !b.NearBoundary(q, tol) && !a.NearBoundary(poly.deep, tol)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMRingIndex

TMRingIndex::TMRingIndex(const std::vector<std::vector<TVPoint2DList>>& polygons) {
  for (const auto& rings : polygons) {
    TPolygonInfo poly;
    poly.firstRing = static_cast<std::uint32_t>(FRings.size());
    poly.firstEdge = static_cast<std::uint32_t>(FEdges.size());
    poly.box = TRect2D::Invalid();
    for (const auto& pts : rings) {
      TRing ring;
      ring.firstEdge = static_cast<std::uint32_t>(FEdges.size());
      ring.polygon = static_cast<std::uint32_t>(FPolygons.size());
      ring.box = TRect2D::Invalid();
      const auto ringIndex = static_cast<std::uint32_t>(FRings.size());
      const std::size_t n = pts.size();
      for (std::size_t i = 0; i < n; ++i) {
        const TPoint2D& p = pts[i];
        // The modulo closes the ring whether or not its last point repeats its first. A repeated
        // point gives an edge without length, dropped below, so a square given with 4 or 5 points
        // has 4 edges.
        const TPoint2D& q = pts[(i + 1) % n];
        if (p == q) continue;
        FEdges.push_back({p, q, ringIndex});
        ring.box.Extend(p);
        ring.box.Extend(q);
      }
      ring.edgeCount = static_cast<std::uint32_t>(FEdges.size()) - ring.firstEdge;
      // A ring without edges is not stored, and its number goes to the next ring. Stored rings
      // therefore have at least one edge, on which the modulo in PrevEdge and NextEdge relies.
      if (ring.edgeCount == 0) continue;
      poly.box.Extend(ring.box);
      FRings.push_back(ring);
    }
    poly.ringCount = static_cast<std::uint32_t>(FRings.size()) - poly.firstRing;
    poly.edgeCount = static_cast<std::uint32_t>(FEdges.size()) - poly.firstEdge;
    if (poly.ringCount == 0) continue;
    FPolygons.push_back(poly);
  }
  BuildGridAndSlabs();
  FindDeepPoints();
}

TMRingIndex TMRingIndex::Moved(const TPoint2D& v) const {
  TMRingIndex r = *this;
  for (auto& e : r.FEdges) {
    e.a += v;
    e.b += v;
  }
  for (auto& ring : r.FRings) ring.box = ring.box.Offset(v);
  for (auto& poly : r.FPolygons) {
    poly.box = poly.box.Offset(v);
    // The deep point travels with the outline and its depth stays valid, so the scan for deep
    // points is not repeated.
    poly.deep += v;
  }
  // Cells and slabs are laid out from absolute coordinates, so they are built anew for the shifted
  // edges.
  r.BuildGridAndSlabs();
  return r;
}

void TMRingIndex::BuildGridAndSlabs() {
  FBox = TRect2D::Invalid();
  for (const auto& poly : FPolygons) FBox.Extend(poly.box);
  // Moved calls this on a copy whose tables are already filled, so they must be emptied first.
  FCellStart.clear();
  FCellEdges.clear();
  FSlabStart.clear();
  FSlabEdges.clear();
  const std::size_t n = FEdges.size();
  if (n == 0) {
    FNx = FNy = 0;
    return;
  }
  QV_ASSERT(n < std::numeric_limits<std::uint32_t>::max() / 2, "prepared outline too large");

  // Grid of about one cell per edge, shaped like the box.
  const double w = FBox.Width(), h = FBox.Height(), target = static_cast<double>(n);
  auto side = [](double v) { return static_cast<int>(std::clamp(std::nearbyint(v), 1.0, double(kMaxGridSide))); };
  if (w <= 0.0 && h <= 0.0) {
    FNx = FNy = 1;
  } else if (h <= 0.0) {
    FNx = side(target);
    FNy = 1;
  } else if (w <= 0.0) {
    FNx = 1;
    FNy = side(target);
  } else {
    // Aims at roughly square cells: 200 edges in a 20 by 10 box give √(200 · 20 / 10) = 20 columns
    // and 200 / 20 = 10 rows. The flat boxes above would divide by zero here and get a single row
    // or column.
    FNx = side(std::sqrt(target * w / h));
    FNy = side(target / FNx);
  }
  FGridX0 = FBox.xmin;
  FGridY0 = FBox.ymin;
  FInvCellW = w > 0.0 ? FNx / w : 0.0;
  FInvCellH = h > 0.0 ? FNy / h : 0.0;
  const std::size_t cells = static_cast<std::size_t>(FNx) * static_cast<std::size_t>(FNy);
  FCellStart.assign(cells + 1, 0);
  // Visits every cell under the edge's bounding box, including cells a slanting edge does not
  // pass. Cells may thus list too many edges but miss none.
  auto forCells = [&](const TEdge& e, auto&& f) {
    const int cx0 = CellX(std::min(e.a.x, e.b.x)), cx1 = CellX(std::max(e.a.x, e.b.x));
    const int cy0 = CellY(std::min(e.a.y, e.b.y)), cy1 = CellY(std::max(e.a.y, e.b.y));
    for (int cy = cy0; cy <= cy1; ++cy) {
      for (int cx = cx0; cx <= cx1; ++cx) f(static_cast<std::size_t>(cy) * FNx + cx);
    }
  };
  for (const auto& e : FEdges) forCells(e, [&](std::size_t c) { ++FCellStart[c + 1]; });
  // Running sums turn the counts into start positions: counts 2, 0, 3 become 0, 2, 2, 5, and cell
  // c owns the entries from FCellStart[c] up to FCellStart[c + 1].
  for (std::size_t c = 0; c < cells; ++c) FCellStart[c + 1] += FCellStart[c];
  FCellEdges.resize(FCellStart[cells]);
  {
    std::vector<std::uint32_t> fill(FCellStart.begin(), FCellStart.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) forCells(FEdges[i], [&](std::size_t c) { FCellEdges[fill[c]++] = i; });
  }

  // Horizontal slabs per polygon for point location.
  FSlabStart.push_back(0);
  for (auto& poly : FPolygons) {
    const double ph = poly.box.Height();
    const std::uint32_t k = ph > 0.0 ? std::clamp<std::uint32_t>(poly.edgeCount / 2, 1, kMaxSlabs) : 1;
    poly.slabCount = k;
    // All polygons share one start list, where the end of one slab is the start of the next. After
    // a first polygon of 3 slabs the list has 4 entries, so the second begins at 3 and reuses that
    // last entry as its first start.
    poly.slabBase = static_cast<std::uint32_t>(FSlabStart.size()) - 1;
    poly.slabY0 = poly.box.ymin;
    poly.slabInvH = ph > 0.0 ? k / ph : 0.0;
    std::vector<std::uint32_t> counts(k, 0);
    // Counting and filling must use the same range, or entries would spill into a neighbouring
    // slab. PolygonParity locates its point with the same Cell arguments, so the point's slab
    // holds the edges that span its height.
    auto slabRange = [&](const TEdge& e, int& s0, int& s1) {
      s0 = Cell(std::min(e.a.y, e.b.y), poly.slabY0, poly.slabInvH, static_cast<int>(k));
      s1 = Cell(std::max(e.a.y, e.b.y), poly.slabY0, poly.slabInvH, static_cast<int>(k));
    };
    for (std::uint32_t i = poly.firstEdge; i < poly.firstEdge + poly.edgeCount; ++i) {
      int s0, s1;
      slabRange(FEdges[i], s0, s1);
      for (int s = s0; s <= s1; ++s) ++counts[s];
    }
    const std::size_t base = FSlabEdges.size();
    std::vector<std::uint32_t> fill(k);
    std::size_t acc = base;
    for (std::uint32_t s = 0; s < k; ++s) {
      fill[s] = static_cast<std::uint32_t>(acc);
      acc += counts[s];
      FSlabStart.push_back(static_cast<std::uint32_t>(acc));
    }
    FSlabEdges.resize(acc);
    for (std::uint32_t i = poly.firstEdge; i < poly.firstEdge + poly.edgeCount; ++i) {
      int s0, s1;
      slabRange(FEdges[i], s0, s1);
      for (int s = s0; s <= s1; ++s) FSlabEdges[fill[s]++] = i;
    }
  }
}

void TMRingIndex::FindDeepPoints() {
  // Candidates: the middles of the widest inside stretches of a few horizontal lines. Their depth is
  // estimated from above by the half lengths of the horizontal and vertical inside stretches through
  // them; the tests check the true distance before they rely on a deep point.
  std::vector<double> xs;
  for (auto& poly : FPolygons) {
    poly.deepDepth = 0.0;
    poly.deep = poly.box.CenterPoint();
    const double h = poly.box.Height();
    // A flat polygon keeps depth 0 and is passed over by DeepPointInside for every tolerance from
    // 0 up.
    if (!(h > 0.0)) continue;
    const std::uint32_t e0 = poly.firstEdge, e1 = poly.firstEdge + poly.edgeCount;
    for (int k = 0; k < kDeepScanLines; ++k) {
      const double y = poly.box.ymin + h * (k + 0.5) / kDeepScanLines;
      xs.clear();
      for (std::uint32_t i = e0; i < e1; ++i) {
        const TEdge& e = FEdges[i];
        // An edge counts when exactly one end is above y. A vertex on the line is then counted
        // consistently, horizontal edges drop out, and closed rings give an even number of
        // crossings.
        if ((e.a.y > y) != (e.b.y > y)) xs.push_back(XAt(e, y));
      }
      std::sort(xs.begin(), xs.end());
      double width = 0.0, bx = 0.0;
      // Sorted crossings pair up as entry and exit. Hole edges are among them, so a stretch ends
      // where a hole begins.
      for (std::size_t j = 0; j + 1 < xs.size(); j += 2) {
        if (xs[j + 1] - xs[j] > width) {
          width = xs[j + 1] - xs[j];
          bx = (xs[j] + xs[j + 1]) * 0.5;
        }
      }
      // Half the width already limits the depth, so a line that cannot beat the best so far skips
      // the vertical scan.
      if (width * 0.5 <= poly.deepDepth) continue;
      // The vertical stretch through (bx, y): the nearest crossings above and below.
      double above = std::numeric_limits<double>::max(), below = above;
      for (std::uint32_t i = e0; i < e1; ++i) {
        const TEdge& e = FEdges[i];
        if ((e.a.x > bx) == (e.b.x > bx)) continue;
        const TPoint2D& lo = e.a.x < e.b.x ? e.a : e.b;
        const TPoint2D& hi = e.a.x < e.b.x ? e.b : e.a;
        const double cy = lo.y + (bx - lo.x) * (hi.y - lo.y) / (hi.x - lo.x);
        if (cy >= y) above = std::min(above, cy - y);
        else below = std::min(below, y - cy);
      }
      // For a 10 by 10 square the fourth line lies at 4.375: half the width is 5, above 5.625 and
      // below 4.375, so the depth is 4.375. The fifth line only equals it, and the earlier point
      // stays.
      const double depth = std::min({width * 0.5, above, below});
      if (depth > poly.deepDepth) {
        poly.deepDepth = depth;
        poly.deep = TPoint2D(bx, y);
      }
    }
  }
}

bool TMRingIndex::PolygonParity(const TPolygonInfo& poly, const TPoint2D& p) const {
  if (!poly.box.ContainsPoint(p)) return false;
  const int k = Cell(p.y, poly.slabY0, poly.slabInvH, static_cast<int>(poly.slabCount));
  bool in = false;
  for (std::uint32_t j = FSlabStart[poly.slabBase + k]; j < FSlabStart[poly.slabBase + k + 1]; ++j) {
    const TEdge& e = FEdges[FSlabEdges[j]];
    // Counts the edges crossed by a ray to the right. Outer rings and holes toggle alike, so a
    // point in a hole of a square passes two edges and ends up outside. Points on the boundary may
    // fall either way; callers that care also ask NearBoundary.
    if ((e.a.y > p.y) != (e.b.y > p.y) && XAt(e, p.y) > p.x) in = !in;
  }
  return in;
}

bool TMRingIndex::InMaterial(const TPoint2D& p) const {
  for (const auto& poly : FPolygons) {
    // Polygons are joined by "or", not by a common parity, so a point covered by two overlapping
    // polygons is still material.
    if (PolygonParity(poly, p)) return true;
  }
  return false;
}

bool TMRingIndex::NearBoundary(const TPoint2D& p, double tol) const {
  return ForEdgesIn(TRect2D(p.x - tol, p.y - tol, p.x + tol, p.y + tol),
                    [&](std::uint32_t i) { return PointSegDist2(p, FEdges[i].a, FEdges[i].b) <= tol * tol; });
}

bool TMRingIndex::MaterialOverlap(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol) {
  if (a.Empty() || b.Empty()) return false;
  const TRect2D bbox = b.FBox.Offset(v);
  if (!BoxesMeet(a.FBox, bbox)) return false;
  // A piece inside the other's material lies in both boxes, so edges away from the common box need
  // no test.
  const TRect2D r = Intersection(a.FBox, bbox);
  TScratch s;
  // A boundary of either passing deep through the other's material.
  if (a.ForEdgesIn(r, [&](std::uint32_t i) {
        return (ClassifyEdge(b, a.FEdges[i].a - v, a.FEdges[i].b - v, tol, kIn, s) & kIn) != 0;
      })) {
    return true;
  }
  // The roles must be swapped as well: when b lies wholly inside a, no edge of a enters b, but b's
  // edges are inside a. The region is shifted into b's frame.
  if (b.ForEdgesIn(r.Offset(-v), [&](std::uint32_t i) {
        return (ClassifyEdge(a, b.FEdges[i].a + v, b.FEdges[i].b + v, tol, kIn, s) & kIn) != 0;
      })) {
    return true;
  }
  // Materials whose boundaries stay within tol of one another (equal outlines).
  return DeepPointInside(a, b, v, tol) || DeepPointInside(b, a, -v, tol);
}

bool TMRingIndex::BoundaryCross(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol) {
  if (a.Empty() || b.Empty()) return false;
  const TRect2D bbox = b.FBox.Offset(v);
  if (!BoxesMeet(a.FBox, bbox)) return false;
  const TRect2D r = Intersection(a.FBox, bbox).InflatedRect(tol);
  TScratch s;
  auto crosses = [&](const TMRingIndex& x, const TRect2D& xbox, const TMRingIndex& y, const TRect2D& ybox,
                     const TRect2D& region, const TPoint2D& toY) {
    // A vertex of x beyond y's box lies outside y, farther than tol from its boundary.
    int found = BoxInside(xbox, ybox.InflatedRect(tol)) ? 0 : kOut;
    // The flags add up over all edges, so one edge may supply the inside piece and another the
    // outside piece. A square wholly within another gives only kIn one way and only kOut the
    // other, hence no crossing.
    x.ForEdgesIn(region, [&](std::uint32_t i) {
      found |= ClassifyEdge(y, x.FEdges[i].a + toY, x.FEdges[i].b + toY, tol, kIn | kOut, s);
      return found == (kIn | kOut);
    });
    return found == (kIn | kOut);
  };
  return crosses(a, a.FBox, b, bbox, r, -v) || crosses(b, bbox, a, a.FBox, r.Offset(-v), v);
}

bool TMRingIndex::LocalCross(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol) {
  if (a.Empty() || b.Empty()) return false;
  const TRect2D bbox = b.FBox.Offset(v);
  if (!BoxesMeet(a.FBox.InflatedRect(tol), bbox)) return false;
  const TRect2D r = Intersection(a.FBox.InflatedRect(tol), bbox.InflatedRect(tol));
  return a.ForEdgesIn(r, [&](std::uint32_t ia) {
    const TPoint2D pa = a.FEdges[ia].a - v, pb = a.FEdges[ia].b - v;
    return b.ForEdgesIn(EdgeBox(pa, pb).InflatedRect(tol), [&](std::uint32_t ib) {
      // The grid query is coarse; only pairs really within tol have a contact whose shapes can be
      // compared.
      if (SegSegDist2(pa, pb, b.FEdges[ib].a, b.FEdges[ib].b) > tol * tol) return false;
      return ContactCrosses(a, ia, b, ib, v, tol);
    });
  });
}

bool TMRingIndex::Contains(const TMRingIndex& a, const TMRingIndex& b, const TPoint2D& v, double tol) {
  if (a.Empty() || b.Empty()) return false;
  const TRect2D bbox = b.FBox.Offset(v);
  // If b's box sticks out of a's by more than tol, some point of b does too, so the edge tests can
  // be spared.
  if (!BoxInside(bbox, a.FBox.InflatedRect(tol))) return false;
  TScratch s;
  // Every piece of b's boundary inside a, or within tol of a's boundary.
  for (const auto& e : b.FEdges) {
    if (ClassifyEdge(a, e.a + v, e.b + v, tol, kOut, s) & kOut) return false;
  }
  // No boundary of a (a hole) deep inside b's material.
  return !a.ForEdgesIn(bbox.InflatedRect(tol), [&](std::uint32_t i) {
    // Catches a hole that b covers completely: b's own boundary then lies in a's material and
    // passes the loop above, while the hole's edges lie deep inside b.
    return (ClassifyEdge(b, a.FEdges[i].a - v, a.FEdges[i].b - v, tol, kIn, s) & kIn) != 0;
  });
}

// ---------------------------------------------------------------------------------------------
// Prepared forms

namespace {

std::vector<std::vector<TVPoint2DList>> OneRing(const TVPolyline2D& ring) { return {{ring.Points()}}; }

std::vector<std::vector<TVPoint2DList>> RingsOf(const TVHPolygon& polygon) {
  std::vector<TVPoint2DList> rings;
  for (const auto& r : polygon.Rings()) rings.push_back(r.Points());
  return {rings};
}

void CheckTolerance(double tol) {
  // Written as a negation so that NaN, which fails every comparison, is rejected together with
  // negative values.
  if (!(tol >= 0.0)) throw ENestError("[Error] TMRingIndex.Test: tolerance below 0");
}

}  // namespace

TMPolygon::TMPolygon(const TVPolyline2D& ring, double tol) : FRing(ring), FTolerance(tol), FIndex(OneRing(ring)) {
  CheckTolerance(tol);
}

TMPolygon TMPolygon::Moved(const TPoint2D& v) const {
  TMPolygon r;
  r.FRing = FRing;
  r.FRing.Move(v);
  r.FTolerance = FTolerance;
  r.FIndex = FIndex.Moved(v);
  return r;
}

bool TMPolygon::TestOverlap(const TMPolygon& other, const TPoint2D& otherMove) const {
  // Only crossing boundaries count, so a ring wholly inside the other does not overlap here. The
  // tolerance is this object's; the other's is not used.
  return TMRingIndex::BoundaryCross(FIndex, other.FIndex, otherMove, FTolerance);
}

bool TMPolygon::PointIsIn(const TPoint2D& p, const TPoint2D& pointMove) const {
  const TPoint2D q = p + pointMove;
  // Points within the tolerance of the boundary are reported as not in, even when they lie on the
  // material side.
  return FIndex.InMaterial(q) && !FIndex.NearBoundary(q, FTolerance);
}

TMHPolygon::TMHPolygon(const TVHPolygon& polygon, double tol) : FTolerance(tol), FIndex(RingsOf(polygon)) {
  CheckTolerance(tol);
  // Each ring also gets an index of its own, in which a hole is an ordinary filled ring; FIndex
  // holds all rings together and leaves the holes empty.
  for (const auto& r : polygon.Rings()) FRings.emplace_back(r, tol);
}

TMHPolygon TMHPolygon::Moved(const TPoint2D& v) const {
  TMHPolygon r;
  r.FTolerance = FTolerance;
  for (const auto& ring : FRings) r.FRings.push_back(ring.Moved(v));
  r.FIndex = FIndex.Moved(v);
  return r;
}

bool TMHPolygon::IsCrossWith(const TMHPolygon& other, const TPoint2D& otherMove) const {
  // Compares material, so unlike TMPolygon::TestOverlap a polygon wholly inside the other's
  // material counts, while one lying in a hole does not.
  return TMRingIndex::MaterialOverlap(FIndex, other.FIndex, otherMove, FTolerance);
}

TMHPolygonList::TMHPolygonList(const TVHPolygonList& polygons, double tol) : FTolerance(tol) {
  CheckTolerance(tol);
  for (const auto& p : polygons) FItems.emplace_back(p, tol);
}

TMHPolygonList TMHPolygonList::Moved(const TPoint2D& v) const {
  TMHPolygonList r;
  r.FTolerance = FTolerance;
  for (const auto& p : FItems) r.FItems.push_back(p.Moved(v));
  return r;
}

TRect2D TMHPolygonList::BoundBox() const {
  TRect2D r = TRect2D::Invalid();
  for (const auto& p : FItems) r.Extend(p.BoundBox());
  return r;
}

namespace {

// The index knows straight edges only, so the outlines are flattened once here and the tests judge
// the flattened shape. All polygons go into one index, whereas TMHPolygonList keeps one for each
// item.
std::vector<std::vector<TVPoint2DList>> FlattenedRings(const TLABHPolygonList& list) {
  std::vector<std::vector<TVPoint2DList>> polys;
  for (const auto& p : list) {
    std::vector<TVPoint2DList> rings;
    for (std::size_t i = 0; i < p.Count(); ++i) {
      // Material lies inside the outer ring and outside the holes.
      rings.push_back(p[i].FlattenInside(LABChordError, i == 0).Points());
    }
    polys.push_back(std::move(rings));
  }
  return polys;
}

}  // namespace

TMLABHPolygonList::TMLABHPolygonList(const TLABHPolygonList& polygons, double tol)
    : FCount(polygons.Count()), FTolerance(tol), FIndex(FlattenedRings(polygons)) {
  CheckTolerance(tol);
}

TMLABHPolygonList TMLABHPolygonList::Moved(const TPoint2D& v) const {
  TMLABHPolygonList r;
  r.FCount = FCount;
  r.FTolerance = FTolerance;
  r.FIndex = FIndex.Moved(v);
  return r;
}

bool TMLABHPolygonList::Overlap(const TMLABHPolygonList& other, double tol, const TPoint2D& otherMove) const {
  CheckTolerance(tol);
  // The tolerance passed in replaces the stored one for this call, so one prepared list can be
  // tested at several tolerances.
  return TMRingIndex::MaterialOverlap(FIndex, other.FIndex, otherMove, tol);
}

bool TMLABHPolygonList::Contains(const TMLABHPolygonList& other, const TPoint2D& otherMove) const {
  return TMRingIndex::Contains(FIndex, other.FIndex, otherMove, FTolerance);
}

bool TMLABHPolygonList::Contains(const TMLABHPolygonList& other, double tol, const TPoint2D& otherMove) const {
  CheckTolerance(tol);
  return TMRingIndex::Contains(FIndex, other.FIndex, otherMove, tol);
}

bool TMLABHPolygonList::IsCrossWith(const TMLABHPolygonList& other, double tol, const TPoint2D& otherMove) const {
  CheckTolerance(tol);
  // Looks for places where the boundaries pass through each other, not for shared material: a list
  // lying wholly inside the other is no cross here, though Overlap can report it.
  return TMRingIndex::LocalCross(FIndex, other.FIndex, otherMove, tol);
}

}  // namespace quorvan
