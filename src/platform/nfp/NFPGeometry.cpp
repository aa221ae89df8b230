/*
 * Turns model polygons into integer rings with a known orientation and supplies the exact tests
 * that depend on that form. NfpToPolygons drives the work: each ring is converted with a range
 * check, then cleaned, measured and oriented by Prepare, and Finish derives the boxes and the
 * convex flag last. That order matters, because the convexity test expects a cleaned ring and
 * reads a clockwise one as not convex. The functions share no state; everything passes through
 * arguments and results.
 */
#include "platform/nfp/NFPGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/geometry/Point2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// b is redundant between a and c: repeated, or on the line through a and c (straight or spike).
bool Redundant(const TIntPoint& a, const TIntPoint& b, const TIntPoint& c) {
  return NfpCross(NfpSub(b, a), NfpSub(c, b)) == 0;
}

// The limit bounds the integers: 1e9 times 100000 is 1e14, so differences reach 2e14 and their
// products 4e28, which is why cross products are taken in TWideInt.
TCInt ToInt(double v) {
  if (!std::isfinite(v) || std::fabs(v) > MaxModelCoord)
    throw ENestError("Coordinate out of range: " + std::to_string(v));
  return static_cast<TCInt>(ToIntCoord(v));
}

// Needs a non-empty outer ring, since Outer[0] seeds the box. HoleBox is rebuilt in the order of
// Holes, so one index serves both.
void Finish(TNfpPolygon& p) {
  p.HoleBox.clear();
  for (const TPath& h : p.Holes) p.HoleBox.push_back(NfpBox(h));
  p.Convex = NfpIsConvexCCW(p.Outer);
  p.MinX = p.MaxX = p.Outer[0].X;
  p.MinY = p.MaxY = p.Outer[0].Y;
  for (const TIntPoint& q : p.Outer) {
    p.MinX = std::min(p.MinX, q.X);
    p.MaxX = std::max(p.MaxX, q.X);
    p.MinY = std::min(p.MinY, q.Y);
    p.MaxY = std::max(p.MaxY, q.Y);
  }
}

// Cleans a ring and gives it the asked orientation; false when it is degenerate.
bool Prepare(TPath& ring, bool ccw, TWideInt& area2) {
  NfpCleanRing(ring);
  if (ring.size() < 3) return false;
  area2 = NfpArea2(ring);
  if (area2 == 0) return false;
  // Reversing only flips the sign of the area, so it is not measured again. A clockwise unit
  // square has area2 = -2; asked for counter-clockwise, it is reversed and answers 2.
  if ((area2 > 0) != ccw) NfpReverse(ring);
  if (area2 < 0) area2 = -area2;
  return true;
}

}  // namespace

// The ring must have at least one point, as the first one seeds the box.
TNfpBox NfpBox(const TPath& ring) {
  TNfpBox b{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
  for (const TIntPoint& q : ring) {
    b.MinX = std::min(b.MinX, q.X);
    b.MaxX = std::max(b.MaxX, q.X);
    b.MinY = std::min(b.MinY, q.Y);
    b.MaxY = std::max(b.MaxY, q.Y);
  }
  return b;
}

// Sums a fan of triangles from the first point; parts outside the ring cancel by sign. The
// rectangle (0,0), (4,0), (4,3), (0,3) gives 12 + 12 = 24, twice its area.
TWideInt NfpArea2(const TPath& ring) {
  const std::size_t n = ring.size();
  if (n < 3) return 0;
  TWideInt s = 0;
  const TIntPoint o = ring[0];
  for (std::size_t i = 1; i + 1 < n; ++i) s += NfpCross(NfpSub(ring[i], o), NfpSub(ring[i + 1], o));
  return s;
}

// Works on out as a stack, since dropping a vertex can make the one before it redundant. After
// (0,0), (4,0), (4,5), (4,0) the spike tip goes first, then the repeated (4,0), leaving two
// points.
void NfpCleanRing(TPath& ring) {
  TPath out;
  out.reserve(ring.size());
  for (const TIntPoint& p : ring) {
    if (!out.empty() && out.back() == p) continue;
    out.push_back(p);
    while (out.size() >= 3 && Redundant(out[out.size() - 3], out[out.size() - 2], out.back()))
      out.erase(out.end() - 2);
  }
  // The seam: the last points against the first ones.
  std::size_t head = 0;
  bool changed = true;
  // Each removal at the seam can expose another, so this repeats until a pass changes nothing.
  // Front points are skipped by advancing head, which spares shifting the vector.
  while (changed && out.size() - head >= 3) {
    changed = false;
    if (out.back() == out[head]) { out.pop_back(); changed = true; continue; }
    if (Redundant(out[out.size() - 2], out.back(), out[head])) { out.pop_back(); changed = true; continue; }
    if (Redundant(out.back(), out[head], out[head + 1])) { ++head; changed = true; }
  }
  if (out.size() - head < 3) {
    ring.clear();
    return;
  }
  ring.assign(out.begin() + static_cast<std::ptrdiff_t>(head), out.end());
}

bool NfpIsConvexCCW(const TPath& ring) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const TIntPoint& a = ring[(i + n - 1) % n];
    const TIntPoint& b = ring[i];
    const TIntPoint& c = ring[(i + 1) % n];
    if (NfpCross(NfpSub(b, a), NfpSub(c, b)) <= 0) return false;
  }
  // Turning left everywhere with a total turn of one lap: a ring that winds twice is no convex
  // ring. The edge directions of a once-around ring cross the +x direction exactly once.
  int laps = 0;
  // A pentagram turns left by 144 degrees at five vertices, 720 in all, and so gets laps = 2 and
  // is refused.
  for (std::size_t i = 0; i < n; ++i) {
    TIntPoint e1 = NfpSub(ring[i], ring[(i + n - 1) % n]);
    TIntPoint e2 = NfpSub(ring[(i + 1) % n], ring[i]);
    // Counts passes through the direction (1, 0) when turning from e1 to e2 counter-clockwise.
    bool before = e1.Y < 0 || (e1.Y == 0 && e1.X < 0);
    bool after = e2.Y > 0 || (e2.Y == 0 && e2.X > 0);
    if (before && after) ++laps;
  }
  return laps == 1;
}

void NfpReverse(TPath& ring) { std::reverse(ring.begin(), ring.end()); }

TPath NfpToIntRing(const TVPolyline2D& ring) {
  TPath out;
  std::size_t n = ring.Count();
  // Compares the model values exactly. End points that differ there but round to the same integers
  // stay in the result, and NfpCleanRing removes the repeat.
  if (n >= 2 && ring.First() == ring.Last()) --n;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(ToInt(ring[i].x), ToInt(ring[i].y));
  return out;
}

std::vector<TNfpPolygon> NfpToPolygons(const TVHPolygonList& list) {
  std::vector<TNfpPolygon> result;
  result.reserve(list.Count());
  for (const TVHPolygon& poly : list) {
    if (poly.Empty()) continue;
    TNfpPolygon p;
    p.Outer = NfpToIntRing(poly.Outer());
    if (!Prepare(p.Outer, true, p.OuterArea2)) continue;
    // Area and hole are added together, so HoleArea2[h] belongs to Holes[h] even when degenerate
    // holes are skipped.
    for (std::size_t h = 1; h < poly.Count(); ++h) {
      TPath hole = NfpToIntRing(poly[h]);
      TWideInt a2 = 0;
      if (!Prepare(hole, false, a2)) continue;
      p.Holes.push_back(std::move(hole));
      p.HoleArea2.push_back(a2);
    }
    Finish(p);
    result.push_back(std::move(p));
  }
  return result;
}

std::vector<TNfpPolygon> NfpToPolygons(const TVPolyline2D& ring) {
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return NfpToPolygons(list);
}

TNfpPolygon NfpReflect(const TNfpPolygon& p) {
  TNfpPolygon r = p;
  for (TIntPoint& q : r.Outer) q = TIntPoint(-q.X, -q.Y);
  for (TPath& h : r.Holes)
    for (TIntPoint& q : h) q = TIntPoint(-q.X, -q.Y);
  // Negation swaps the roles of minimum and maximum. Areas and the convex flag stay valid as
  // copied, because a point reflection is a half turn.
  r.MinX = -p.MaxX;
  r.MaxX = -p.MinX;
  r.MinY = -p.MaxY;
  r.MaxY = -p.MinY;
  for (TNfpBox& b : r.HoleBox) b = {-b.MaxX, -b.MaxY, -b.MinX, -b.MinY};
  return r;
}

}  // namespace quorvan
