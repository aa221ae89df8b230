/*
 * Judges layouts against a job's rules and can take out the copies that break them. Outlines are
 * rounded to an integer grid for Clipper; TInsideRule tests one against the plate's usable area,
 * and TPairRule tests two, each first put through Prepare, for overlap and distance. CheckResult
 * and CheckRotationRules answer fault texts and leave the layout alone, while HoldToRules applies
 * the inside and pair rules copy by copy and rewrites the JSON. Checking and dropping share the
 * rule classes, so a changed tolerance moves both.
 */
#include "host/ResultChecker.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

#include "containers/RTree.h"
#include "host/ResultFile.h"
#include "platform/geometry/Line2D.h"

namespace quorvan {

using json = nlohmann::json;

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

constexpr double Scale = 100000.0;
// Chords of the round corners of shrunk outlines lie within this of their arcs (model units).
constexpr double ArcTol = 0.0001;
// An overlap no deeper than this is the rounding of touching parts (model units).
constexpr double RoundingDepth = 0.0001;
// Testing points against rings costs points × ring points; beyond this many the clipping alone
// decides (it sees any area, and a needle's tip wider than the grid where it crosses).
constexpr double PointTestBudget = 4e6;

std::size_t PointCount(const ClipperLib::Paths& paths) {
  std::size_t n = 0;
  for (const ClipperLib::Path& p : paths) n += p.size();
  return n;
}

// The closing point is dropped because Clipper closes a path by itself and the edge loops here
// wrap round with a modulo; kept, it would give an edge of length zero.
Path ToPath(const TVPolyline2D& ring) {
  Path path;
  const std::size_t n = ring.IsClosed() && ring.Count() > 1 ? ring.Count() - 1 : ring.Count();
  for (std::size_t i = 0; i < n; ++i)
    path.push_back(IntPoint(static_cast<ClipperLib::cInt>(std::nearbyint(ring[i].x * Scale)),
                            static_cast<ClipperLib::cInt>(std::nearbyint(ring[i].y * Scale))));
  return path;
}

// Outer ring counter-clockwise, holes clockwise, so that the nonzero rule and offsets see material.
Paths ToPaths(const TVHPolygon& poly) {
  Paths paths;
  for (std::size_t i = 0; i < poly.Count(); ++i) {
    Path p = ToPath(poly[i]);
    if (ClipperLib::Orientation(p) != (i == 0)) ClipperLib::ReversePath(p);
    paths.push_back(std::move(p));
  }
  return paths;
}

TVPolyline2D FromPath(const Path& path) {
  TVPolyline2D ring;
  for (const IntPoint& p : path) ring.Add(TPoint2D(p.X / Scale, p.Y / Scale));
  ring.Close();
  return ring;
}

// A positive delta grows the material and a negative one shrinks it, in model units. Shrinking a
// bar by more than half its width leaves no path, so callers must expect an empty answer.
Paths Offset(const Paths& paths, double delta, ClipperLib::JoinType join) {
  if (delta == 0.0) return paths;
  ClipperLib::ClipperOffset off(2.0, ArcTol * Scale);
  off.AddPaths(paths, join, ClipperLib::etClosedPolygon);
  Paths out;
  off.Execute(out, delta * Scale);
  return out;
}

Paths Clip(const Paths& a, const Paths& b, ClipperLib::ClipType type) {
  ClipperLib::Clipper c;
  c.AddPaths(a, ClipperLib::ptSubject, true);
  c.AddPaths(b, ClipperLib::ptClip, true);
  Paths out;
  c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return out;
}

// No points leave the box inside out (1e300 down to -1e300), which meets no box and holds no
// point. An empty Core relies on this.
TRect2D BoxOf(const Paths& paths) {
  TRect2D r(1e300, 1e300, -1e300, -1e300);
  for (const Path& p : paths)
    for (const IntPoint& q : p) {
      r.xmin = std::min(r.xmin, q.X / Scale);
      r.ymin = std::min(r.ymin, q.Y / Scale);
      r.xmax = std::max(r.xmax, q.X / Scale);
      r.ymax = std::max(r.ymax, q.Y / Scale);
    }
  return r;
}

bool BoxesMeet(const TRect2D& a, const TRect2D& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// The outer ring is cut back by the margins, then the plate's holes are taken out without a margin
// of their own. With DiffGapDist the margins count from the bounding box: a box from 0 to 1000
// with LGapDist 10 and RGapDist 20 leaves x from 10 to 980. Otherwise the contour moves inward by
// GapDist. Margins that use up the plate give an empty answer.
Paths UsablePaths(const THostSpace& plate) {
  const TPlateGapRec& gap = plate.FParam.PlateGap;
  Paths outer{ToPath(plate.FOutline.Outer())};
  if (!ClipperLib::Orientation(outer[0])) ClipperLib::ReversePath(outer[0]);
  Paths usable;
  if (gap.DiffGapDist) {
    const TRect2D box = plate.FOutline.BoundBox();
    const double x1 = box.xmin + gap.LGapDist, x2 = box.xmax - gap.RGapDist;
    const double y1 = box.ymin + gap.BGapDist, y2 = box.ymax - gap.TGapDist;
    if (x1 >= x2 || y1 >= y2) return {};
    Paths inner{ToPath(TVPolyline2D::FromRect(TRect2D(x1, y1, x2, y2)))};
    usable = Clip(outer, inner, ClipperLib::ctIntersection);
  } else {
    usable = Offset(outer, -gap.GapDist, ClipperLib::jtMiter);
  }
  Paths holes;
  for (std::size_t i = 1; i < plate.FOutline.Count(); ++i) holes.push_back(ToPath(plate.FOutline[i]));
  // Turned one way, so that overlapping holes add up under the nonzero rule; with opposite turns
  // their windings would cancel and the shared piece would count as material.
  for (Path& h : holes)
    if (!ClipperLib::Orientation(h)) ClipperLib::ReversePath(h);
  return holes.empty() ? usable : Clip(usable, holes, ClipperLib::ctDifference);
}

// Whether the integer paths (one or more rings, nested as Clipper answers them or as a job's
// outline is) hold the point as material: 1 inside, 0 outside, -1 on a ring.
int PointInMaterial(const IntPoint& p, const Paths& paths) {
  int inside = 0;
  for (const Path& path : paths) {
    const int r = ClipperLib::PointInPolygon(p, path);
    if (r < 0) return -1;
    // Each ring around the point flips the answer: 1 inside the outer ring, 1 ^ 1 = 0 inside its
    // hole, 1 again on an island in that hole.
    inside ^= r;
  }
  return inside;
}

// The callers clip against shapes already grown or shrunk by the tolerance, so any area left over
// is a breach and needs no second threshold.
bool HasArea(const Paths& paths) {
  return std::any_of(paths.begin(), paths.end(), [](const Path& p) { return ClipperLib::Area(p) != 0.0; });
}

bool InBox(const IntPoint& p, const TRect2D& box) {
  const double x = p.X / Scale, y = p.Y / Scale;
  return x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax;
}

// Boxes that share an area (not only an edge).
bool BoxesOverlap(const TRect2D& a, const TRect2D& b) {
  return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

bool Convex(const Path& ring) {
  const std::size_t n = ring.size();
  bool pos = false, neg = false;
  for (std::size_t i = 0; i < n; ++i) {
    const IntPoint& a = ring[i];
    const IntPoint& b = ring[(i + 1) % n];
    const IntPoint& c = ring[(i + 2) % n];
    const double cross = static_cast<double>(b.X - a.X) * static_cast<double>(c.Y - b.Y) -
                         static_cast<double>(b.Y - a.Y) * static_cast<double>(c.X - b.X);
    pos = pos || cross > 0.0;
    neg = neg || cross < 0.0;
  }
  return !(pos && neg);
}

double Cross(const TPoint2D& o, const TPoint2D& a, const TPoint2D& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The clamp holds the nearest point to the segment. For p (7, 4) and the segment (0, 0) to (4, 0),
// t = 28 / 16 becomes 1, and the distance is measured to (4, 0): 5. A segment of length zero takes
// t = 0.
double PointSegmentDistance(const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double SegmentDistance(const TPairRule::TEdge& e, const TPairRule::TEdge& f) {
  // Strictly opposite signs both ways mean a true crossing. Segments that only touch fall through,
  // and the end points give their distance.
  const double d1 = Cross(e.A, e.B, f.A), d2 = Cross(e.A, e.B, f.B);
  const double d3 = Cross(f.A, f.B, e.A), d4 = Cross(f.A, f.B, e.B);
  if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) && ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0)))
    return 0.0;
  return std::min({PointSegmentDistance(e.A, f.A, f.B), PointSegmentDistance(e.B, f.A, f.B),
                   PointSegmentDistance(f.A, e.A, e.B), PointSegmentDistance(f.B, e.A, e.B)});
}

// The edges of a within reach of the box.
std::vector<const TPairRule::TEdge*> EdgesNear(const TPairRule::TShape& a, const TRect2D& box, double reach) {
  // The answer keeps the order of a.Edges, sorted by XMin in Prepare; MaterialDistance's binary
  // search depends on it. The pointers lead into the shape, which must outlive them unchanged.
  std::vector<const TPairRule::TEdge*> near;
  for (const TPairRule::TEdge& e : a.Edges)
    if (e.XMin <= box.xmax + reach && e.XMax >= box.xmin - reach && e.YMin <= box.ymax + reach &&
        e.YMax >= box.ymin - reach)
      near.push_back(&e);
  return near;
}

// Whether the material of other meets core's Core: other reaches into core's part deeper than the
// Core's shrinking. The corners of other that lie in it (a needle's tip), else any area the two share.
bool ReachesInto(const TPairRule::TShape& core, const TPairRule::TShape& other) {
  // An empty Core belongs to a part too thin to be entered that deep, so nothing reaches into it;
  // Fault therefore asks both ways round.
  if (core.Core.empty() || !BoxesOverlap(core.CoreBox, other.Tight)) return false;
  std::vector<const IntPoint*> corners;
  for (const Path& ring : other.Outline)
    for (const IntPoint& p : ring)
      if (InBox(p, core.CoreBox)) corners.push_back(&p);
  if (static_cast<double>(corners.size()) * static_cast<double>(PointCount(core.Core)) <= PointTestBudget)
    for (const IntPoint* p : corners)
      if (PointInMaterial(*p, core.Core) == 1) return true;
  // Still needed after the corner test: two bars crossing like a plus sign share an area although
  // no corner of one lies in the other.
  return HasArea(Clip(other.Outline, core.Core, ClipperLib::ctIntersection));
}

std::string Fmt(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

}  // namespace

// The union into a PolyTree tells which ring lies in which. GetNext visits every depth, so an
// island inside a hole becomes a polygon of its own, and holes go only to the contour directly
// around them.
TVHPolygonList UsableArea(const THostSpace& plate) {
  ClipperLib::Clipper c;
  c.AddPaths(UsablePaths(plate), ClipperLib::ptSubject, true);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  TVHPolygonList list;
  for (ClipperLib::PolyNode* node = tree.GetFirst(); node != nullptr; node = node->GetNext()) {
    if (node->IsHole()) continue;
    TVHPolygon poly(FromPath(node->Contour));
    for (ClipperLib::PolyNode* hole : node->Childs) poly.Add(FromPath(hole->Contour));
    list.Add(std::move(poly));
  }
  return list;
}

// The tolerance is built into the region, which is grown by CheckInsideSlack once, so Breaks
// compares without any. FBox and FConvex are computed from FUsable, so the class must declare
// FUsable before them.
TInsideRule::TInsideRule(const THostSpace& plate)
    : FUsable(Offset(UsablePaths(plate), CheckInsideSlack, ClipperLib::jtMiter)),
      FBox(BoxOf(FUsable)),
      FConvex(FUsable.size() == 1 && Convex(FUsable[0])) {}

// Goes from cheap to costly: the box, the corners, then clipping. An outline without rings breaks
// nothing, even where the plate has no usable area. A corner exactly on the grown boundary is
// still inside.
bool TInsideRule::Breaks(const TVHPolygon& placed) const {
  if (placed.Count() == 0) return false;
  if (FUsable.empty()) return true;
  const Paths material = ToPaths(placed);
  // A corner beyond the grown area (a spike's tip), else any area of material outside it.
  for (const Path& ring : material)
    for (const IntPoint& p : ring)
      if (!InBox(p, FBox)) return true;
  if (static_cast<double>(PointCount(material)) * static_cast<double>(PointCount(FUsable)) <= PointTestBudget) {
    for (const Path& ring : material)
      for (const IntPoint& p : ring)
        if (PointInMaterial(p, FUsable) == 0) return true;
    // With every corner inside a convex region without holes, the edges between them are inside
    // too, so the clipping can be spared. A concave region could cut in between two corners.
    if (FConvex) return false;
  }
  return HasArea(Clip(material, FUsable, ClipperLib::ctDifference));
}

bool CommonCutting(const TNsParam& param) { return param.CanCoedge || param.CoedgeAll; }

// Later members are computed from earlier ones, so their declared order matters. FSafe starts from
// min(0.25, 0.15) = 0.15 for PartGapDist 0.3, and from 0.25 for 4. It is checked only when it
// exceeds the touching distance, else no room lies between touching and too close. Without common
// cutting, FDepth is RoundingDepth or, if larger, the amount by which the slack outweighs the
// spacing. FReach is the farthest distance at which a pair can matter.
TPairRule::TPairRule(const TNsParam& param)
    : FCommon(CommonCutting(param)),
      FGap(param.PartGapDist - CheckGapSlack),
      FSafe(std::min(0.25, param.PartGapDist / 2.0) - CommonCutTouch),
      FCheckSafe(param.CheckSafeGap && FSafe > CommonCutTouch),
      FDepth(FCommon ? 2.0 * CommonCutShrink : std::max(-FGap, RoundingDepth)),
      FReach(FCommon ? std::max(FCheckSafe ? FSafe : 0.0, CommonCutTouch) : std::max(FGap, 0.0)) {}

// Does the costly work once per outline. Shapes compared with each other need rules of equal
// parameters, as Core and Box carry FDepth and FReach.
TPairRule::TShape TPairRule::Prepare(const TVHPolygon& placed) const {
  TShape s;
  s.Outline = ToPaths(placed);
  // Round corners: the core is what lies deeper than FDepth inside the outline.
  s.Core = Offset(s.Outline, -FDepth, ClipperLib::jtRound);
  s.Tight = BoxOf(s.Outline);
  s.CoreBox = BoxOf(s.Core);
  // Half the reach on each side of both boxes makes them meet when the outlines' boxes are within
  // FReach on both axes: with a reach of 4, boxes 3 apart meet and boxes 5 apart do not.
  s.Box = TRect2D(s.Tight.xmin - FReach / 2.0, s.Tight.ymin - FReach / 2.0, s.Tight.xmax + FReach / 2.0,
                  s.Tight.ymax + FReach / 2.0);
  for (const Path& p : s.Outline)
    for (std::size_t i = 0; i < p.size(); ++i) {
      const TPoint2D a(p[i].X / Scale, p[i].Y / Scale);
      const TPoint2D b(p[(i + 1) % p.size()].X / Scale, p[(i + 1) % p.size()].Y / Scale);
      s.Edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)});
      s.WidestEdge = std::max(s.WidestEdge, std::fabs(b.x - a.x));
    }
  std::sort(s.Edges.begin(), s.Edges.end(), [](const TEdge& e, const TEdge& f) { return e.XMin < f.XMin; });
  return s;
}

// Overlap is tested before distance because MaterialDistance answers 0 for overlapping parts as
// well as touching ones, and under common cutting a 0 passes as touching. Without common cutting
// the touching flag stays false.
TPairRule::TFault TPairRule::Fault(const TShape& a, const TShape& b, bool* touching) const {
  if (touching != nullptr) *touching = false;
  if (!BoxesMeet(a.Box, b.Box)) return pfNone;
  if (ReachesInto(a, b) || ReachesInto(b, a)) return pfOverlap;
  if (!FCommon) return FGap > 0.0 && MaterialDistance(a, b, FGap) < FGap ? pfCloser : pfNone;
  // FReach is at least CommonCutTouch and, when the safe gap is checked, at least FSafe. A pair
  // farther apart comes back as FReach itself and so passes both comparisons.
  const double d = MaterialDistance(a, b, FReach);
  if (d < CommonCutTouch) {
    if (touching != nullptr) *touching = true;
    return pfNone;
  }
  return FCheckSafe && d < FSafe ? pfCloserUntouched : pfNone;
}

// Answers the smaller of cap and the distance, so a result equal to cap says only that nothing
// nearer was found.
double MaterialDistance(const TPairRule::TShape& a, const TPairRule::TShape& b, double cap) {
  double best = cap;
  // The edges of each within cap of the other's box; those of b in order of xmin, so that only
  // those that may come within cap of an edge of a are measured.
  const std::vector<const TPairRule::TEdge*> ea = EdgesNear(a, b.Tight, cap);
  const std::vector<const TPairRule::TEdge*> eb = EdgesNear(b, a.Tight, cap);
  for (const TPairRule::TEdge* e : ea) {
    // An edge of b that starts before this also ends too far left, since none is wider than
    // WidestEdge. With XMin 100, cap 4 and WidestEdge 30 the search begins at 66; an edge starting
    // at 65 ends at 95 at most, 5 away.
    const double from = e->XMin - cap - b.WidestEdge;
    auto it = std::lower_bound(eb.begin(), eb.end(), from,
                               [](const TPairRule::TEdge* f, double x) { return f->XMin < x; });
    for (; it != eb.end() && (*it)->XMin <= e->XMax + best; ++it) {
      const TPairRule::TEdge& f = **it;
      if (f.XMax < e->XMin - best || f.YMin > e->YMax + best || f.YMax < e->YMin - best) continue;
      best = std::min(best, SegmentDistance(*e, f));
      if (best <= 0.0) return 0.0;
    }
  }
  // Boundaries apart: the parts still meet where one holds a ring of the other.
  if (BoxesMeet(a.Tight, b.Tight)) {
    // With no boundaries in contact, a ring lies wholly inside or wholly outside the other's
    // material, so its first point speaks for it. A part lying in a hole of the other gives 0 here
    // and keeps the distance measured above.
    for (const Path& ring : b.Outline)
      if (!ring.empty() && InBox(ring[0], a.Tight) && PointInMaterial(ring[0], a.Outline) != 0) return 0.0;
    for (const Path& ring : a.Outline)
      if (!ring.empty() && InBox(ring[0], b.Tight) && PointInMaterial(ring[0], b.Outline) != 0) return 0.0;
  }
  return best;
}

bool TRotationRule::Allows(double degrees) const {
  if (Free) return true;
  if (!std::isfinite(degrees)) return false;
  // k counts steps from Offset; its distance from the nearest whole number, times Step, is the
  // error in degrees. With Step 90 and Offset 0, 270.9 gives k = 3.01 and an error of 0.9. Step
  // must not be 0.
  const double k = (degrees - Offset) / Step;
  return std::fabs(k - std::nearbyint(k)) * Step <= RotationTolerance;
}

std::string TRotationRule::Text() const {
  if (Free) return "any angle";
  if (Step >= 180.0) return Offset == 0.0 ? "0 or 180 degrees" : "90 or 270 degrees";
  return "multiples of " + Fmt(Step) + " degrees";
}

// A part marked NotFreeRotate keeps two opposite directions: 90 and 270 degrees when the job has
// IsViewCw90, else 0 and 180. Mirroring needs the consent of both job and part.
TRotationRule RotationRuleOf(const TJob& job, const THostPart& part) {
  TRotationRule rule;
  rule.Mirror = job.Param.MirrorNest && part.FParam.MirrorNest;
  if (part.FParam.NotFreeRotate) {
    rule.Step = 180.0;
    rule.Offset = job.Param.IsViewCw90 ? 90.0 : 0.0;
    return rule;
  }
  rule.Free = job.Param.AngleStep < 90;
  // Turns by RotStep combined with quarter turns reach the multiples of their greatest common
  // divisor: RotStep 60 gives 30, 45 gives 45, 7 gives 1. A RotStep of 0 or less counts as 1.
  rule.Step = static_cast<double>(std::gcd(std::max(1, job.Param.RotStep), 90));
  return rule;
}

// An absent rotation counts as 0 and an absent mirrored as false. A field of the wrong kind throws
// and ends the walk; the faults found so far stay, with one more line for the malformed result.
std::vector<std::string> CheckRotationRules(const TJob& job, const json& result) {
  std::vector<std::string> faults;
  try {
    if (!result.is_object() || !result.contains("plates") || !result["plates"].is_array()) return faults;
    const json& plates = result["plates"];
    for (std::size_t k = 0; k < plates.size(); ++k) {
      const json& rec = plates[k];
      if (!rec.contains("parts") || !rec["parts"].is_array()) continue;
      for (std::size_t i = 0; i < rec["parts"].size(); ++i) {
        const json& p = rec["parts"][i];
        const THostPart* part = p.contains("part") ? job.FindPart(p["part"]) : nullptr;
        if (part == nullptr) continue;  // CheckResult names it
        const std::string name =
            "plates[" + std::to_string(k) + "].parts[" + std::to_string(i) + "] (id " + IdText(part->FId) + ")";
        const TRotationRule rule = RotationRuleOf(job, *part);
        const double rotation = p.value("rotation", 0.0);
        if (!rule.Allows(rotation))
          faults.push_back(name + ": rotation " + Fmt(rotation) + ", the part turns by " + rule.Text() +
                           (part->FParam.NotFreeRotate ? " (NotFreeRotate)" : ""));
        if (p.value("mirrored", false) && !rule.Mirror)
          faults.push_back(name + ": mirrored, where the job or the part does not mirror (MirrorNest)");
      }
    }
  } catch (const json::exception& e) {
    faults.push_back(std::string("the result is malformed: ") + e.what());
  }
  return faults;
}

namespace {

// The edges of the outline in model units.
std::vector<TLine2D> EdgesOf(const Paths& paths) {
  std::vector<TLine2D> edges;
  for (const Path& p : paths)
    for (std::size_t i = 0; i < p.size(); ++i) {
      const IntPoint& a = p[i];
      const IntPoint& b = p[(i + 1) % p.size()];
      edges.emplace_back(a.X / Scale, a.Y / Scale, b.X / Scale, b.Y / Scale);
    }
  return edges;
}

// Length along which two boundaries run within CommonCutTouch of each other, edges parallel within
// 0.001 (the stretch of each edge of a over which an edge of b lies beside it).
double SharedLength(const std::vector<TLine2D>& a, const std::vector<TLine2D>& b) {
  // Each edge of b is projected onto e. If e runs from 0 to 100 and f covers 80 to 150 along it,
  // the stretch is clipped to 80..100 and adds 20. The fabs lets edges running opposite ways
  // count, as those of neighbouring parts do.
  double total = 0.0;
  for (const TLine2D& e : a) {
    const double len = e.Length();
    if (len <= 0.0) continue;
    const TPoint2D u = e.Vector() / len;
    for (const TLine2D& f : b) {
      const double lf = f.Length();
      if (lf <= 0.0 || std::fabs(u.CrossMul(f.Vector() / lf)) > 0.001) continue;
      if (std::fabs(u.CrossMul(f.P1 - e.P1)) > CommonCutTouch || std::fabs(u.CrossMul(f.P2 - e.P1)) > CommonCutTouch)
        continue;
      const double t1 = u.DotMul(f.P1 - e.P1), t2 = u.DotMul(f.P2 - e.P1);
      const double lo = std::max(std::min(t1, t2), 0.0), hi = std::min(std::max(t1, t2), len);
      if (hi > lo) total += hi - lo;
    }
  }
  return total;
}

// Union-find with path halving: each step points i at its grandparent, which shortens later
// searches. It ends because a root is its own parent, so new entries must start that way.
std::size_t FindRoot(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The pairs (a, b), a < b, of boxes that meet, in order: found through an R-tree, not by trying
// every pair.
std::vector<std::pair<std::size_t, std::size_t>> NearPairs(const std::vector<TPairRule::TShape>& shapes) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  TRTree<std::size_t> boxes(8);
  for (std::size_t b = 0; b < shapes.size(); ++b) {
    // Searched before b itself goes in, so b does not pair with itself and a pair turns up once,
    // with a < b.
    for (const std::size_t a : boxes.Search(shapes[b].Box, 0.0)) pairs.emplace_back(a, b);
    boxes.Insert(b, shapes[b].Box);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// The common-cut rules on one plate record's outlines (see the header).
void CheckCommonCuts(const TNsParam& param, const std::vector<TVHPolygon>& placed,
                     const std::vector<std::string>& names, std::vector<std::string>& faults,
                     TSharedCutFigures* figures) {
  // Pairs that overlap or lie too close are faulted and join no group. A touching pair links its
  // parts only if the shared length exceeds CommonCutMinLength. Groups are chained: cuts A-B and
  // B-C make Cuts 2 and one group of 3.
  const TPairRule rule(param);
  const std::size_t n = placed.size();
  std::vector<TPairRule::TShape> shapes;
  std::vector<std::vector<TLine2D>> edges;
  for (const TVHPolygon& p : placed) {
    shapes.push_back(rule.Prepare(p));
    edges.push_back(EdgesOf(shapes.back().Outline));
  }
  std::vector<std::size_t> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  TSharedCutFigures fig;
  for (const auto& [a, b] : NearPairs(shapes)) {
    bool touching = false;
    switch (rule.Fault(shapes[a], shapes[b], &touching)) {
      case TPairRule::pfOverlap:
        faults.push_back(names[a] + " and " + names[b] + ": overlap");
        continue;
      case TPairRule::pfCloser:
      case TPairRule::pfCloserUntouched:
        faults.push_back(names[a] + " and " + names[b] + ": closer than " + Fmt(rule.Gap()) + " without touching");
        continue;
      case TPairRule::pfNone:
        break;
    }
    if (!touching) continue;
    const double shared = SharedLength(edges[a], edges[b]);
    if (shared <= CommonCutMinLength) continue;
    ++fig.Cuts;
    fig.Length += shared;
    parent[FindRoot(parent, a)] = FindRoot(parent, b);
  }
  std::map<std::size_t, std::int32_t> groupSize;
  for (std::size_t i = 0; i < n; ++i) ++groupSize[FindRoot(parent, i)];
  for (const auto& [root, size] : groupSize) fig.LargestGroup = std::max(fig.LargestGroup, size);
  // HoldToRules tests the same condition for its groups; the two must change together, or it would
  // leave layouts that CheckResult faults.
  if (!param.CoedgeAll && param.PartGapDist > 0.02 && fig.LargestGroup > param.MaxCommonCount)
    faults.push_back("a common-cut group of " + std::to_string(fig.LargestGroup) + " parts, more than " +
                     std::to_string(param.MaxCommonCount));
  if (figures != nullptr) *figures = fig;
}

bool SameOutline(const TVHPolygon& a, const TVHPolygon& b) {
  if (a.Rings().size() != b.Rings().size()) return false;
  for (std::size_t r = 0; r < a.Rings().size(); ++r) {
    const TVPolyline2D& ra = a.Rings()[r];
    const TVPolyline2D& rb = b.Rings()[r];
    if (ra.Count() != rb.Count()) return false;
    for (std::size_t i = 0; i < ra.Count(); ++i)
      if (ra[i].x != rb[i].x || ra[i].y != rb[i].y) return false;
  }
  return true;
}

// The first job plate of the same stock as plate idx: listed plates of one outline and one
// parameter record that carry no fixed parts are interchangeable sheets, so a layout repeated on
// several of them may name any one.
std::size_t StockOf(const TJob& job, std::size_t idx) {
  const THostSpace& p = *job.Plates[idx];
  if (p.FContinue) return idx;
  for (std::size_t j = 0; j < idx; ++j) {
    const THostSpace& q = *job.Plates[j];
    if (!q.FContinue && q.FParam == p.FParam && SameOutline(q.FOutline, p.FOutline)) return j;
  }
  return idx;
}

// Checks record by record and compares the summed use with the job's amounts at the end. A record
// stands for amount equal sheets, so a part placed twice in a record of amount 3 uses 6 copies.
// Placements and records that name nothing known are reported and skipped.
std::vector<std::string> CheckWellFormed(const TJob& job, const json& result) {
  std::vector<std::string> faults;
  std::map<std::int32_t, std::int64_t> partUse;   // job part index -> copies
  std::map<std::int32_t, std::int64_t> plateUse;  // job plate index -> copies
  if (!result.is_object() || !result.contains("plates") || !result["plates"].is_array())
    return {"the result has no \"plates\" array"};
  const json& plates = result["plates"];
  for (std::size_t k = 0; k < plates.size(); ++k) {
    const json& rec = plates[k];
    const std::string where = "plates[" + std::to_string(k) + "]";
    if (!rec.contains("plate") || !rec["plate"].is_number_integer() || rec["plate"].get<std::int64_t>() < 0 ||
        rec["plate"].get<std::int64_t>() >= static_cast<std::int64_t>(job.Plates.size())) {
      faults.push_back(where + ": names no job plate");
      continue;
    }
    const THostSpace& plate = *job.Plates[rec["plate"].get<std::size_t>()];
    const std::int64_t amount = rec.value("amount", json(0)).is_number_integer() ? rec["amount"].get<std::int64_t>() : 0;
    if (amount < 1) faults.push_back(where + ": amount below 1");
    plateUse[static_cast<std::int32_t>(StockOf(job, static_cast<std::size_t>(plate.FIndex)))] += amount;

    const TInsideRule inside(plate);
    std::vector<TVHPolygon> outlines;
    std::vector<std::string> names;
    const json& parts = rec.contains("parts") && rec["parts"].is_array() ? rec["parts"] : json::array();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const json& p = parts[i];
      const std::string pw = where + ".parts[" + std::to_string(i) + "]";
      const THostPart* part = p.contains("part") ? job.FindPart(p["part"]) : nullptr;
      if (part == nullptr) {
        faults.push_back(pw + ": names no job part");
        continue;
      }
      partUse[part->FIndex] += amount;
      const TVHPolygon placed =
          PlacedOutline(part->FOutline, p.value("x", 0.0), p.value("y", 0.0), p.value("rotation", 0.0),
                        p.value("mirrored", false));
      if (inside.Breaks(placed))
        faults.push_back(pw + " (id " + IdText(part->FId) + "): outside the usable area: reaches more than " +
                         Fmt(CheckInsideSlack) + " beyond it");
      // Kept even when it lies outside the usable area, so that its pairs are still checked; names
      // stays in step with outlines by index.
      outlines.push_back(placed);
      names.push_back(pw + " (id " + IdText(part->FId) + ")");
    }
    if (CommonCutting(job.Param)) {
      CheckCommonCuts(job.Param, outlines, names, faults, nullptr);
      continue;
    }
    const TPairRule rule(job.Param);
    std::vector<TPairRule::TShape> shapes;
    for (const TVHPolygon& o : outlines) shapes.push_back(rule.Prepare(o));
    for (const auto& [a, b] : NearPairs(shapes))
      if (rule.Fault(shapes[a], shapes[b]) != TPairRule::pfNone)
        faults.push_back(names[a] + " and " + names[b] + ": closer than " + Fmt(rule.Gap()));
  }
  for (const auto& [idx, used] : partUse)
    if (used > job.Parts[idx]->FAmount)
      faults.push_back("part " + IdText(job.Parts[idx]->FId) + ": " + std::to_string(used) + " copies placed, " +
                       std::to_string(job.Parts[idx]->FAmount) + " asked");
  // Counted per stock: with two alike plates offering 2 and 3 sheets, a layout may name the first
  // one 5 times.
  for (const auto& [idx, used] : plateUse) {
    std::int64_t available = 0;
    for (std::size_t j = 0; j < job.Plates.size(); ++j)
      if (StockOf(job, j) == static_cast<std::size_t>(idx)) available += job.Plates[j]->FAmount;
    if (used > available)
      faults.push_back("plates[" + std::to_string(idx) + "]: " + std::to_string(used) + " used, " +
                       std::to_string(available) + " available");
  }
  return faults;
}

}  // namespace

// Gives one entry per plate record in the records' order, also for a record without parts, so the
// indexes match. Fault texts from the common-cut check are dropped.
std::vector<TSharedCutFigures> SharedCutFigures(const TJob& job, const json& result) {
  std::vector<TSharedCutFigures> out;
  if (!result.is_object() || !result.contains("plates") || !result["plates"].is_array()) return out;
  for (const json& rec : result["plates"]) {
    std::vector<TVHPolygon> outlines;
    std::vector<std::string> names;
    const json& parts = rec.contains("parts") && rec["parts"].is_array() ? rec["parts"] : json::array();
    for (const json& p : parts) {
      const THostPart* part = p.contains("part") ? job.FindPart(p["part"]) : nullptr;
      if (part == nullptr) continue;
      outlines.push_back(PlacedOutline(part->FOutline, p.value("x", 0.0), p.value("y", 0.0),
                                       p.value("rotation", 0.0), p.value("mirrored", false)));
      names.push_back(IdText(part->FId));
    }
    std::vector<std::string> faults;
    TSharedCutFigures fig;
    CheckCommonCuts(job.Param, outlines, names, faults, &fig);
    out.push_back(fig);
  }
  return out;
}

namespace {

// Whether the layout has the form HoldToRules works on: records naming job plates, placements
// naming job parts, numbers where numbers go.
bool HoldsItsForm(const TJob& job, const json& result) {
  // Each type is tested before its value is read, relying on the short circuit of ||. After a true
  // answer HoldToRules indexes job.Plates and dereferences FindPart without further tests. Absent
  // x, y, rotation and mirrored pass, since they have defaults there.
  if (!result.is_object() || !result.contains("plates") || !result["plates"].is_array() ||
      !result.contains("unplaced") || !result["unplaced"].is_array())
    return false;
  for (const json& rec : result["plates"]) {
    if (!rec.is_object() || !rec.contains("plate") || !rec["plate"].is_number_integer() ||
        rec["plate"].get<std::int64_t>() < 0 ||
        rec["plate"].get<std::int64_t>() >= static_cast<std::int64_t>(job.Plates.size()) ||
        !rec.contains("amount") || !rec["amount"].is_number_integer() || rec["amount"].get<std::int64_t>() < 1 ||
        !rec.contains("parts") || !rec["parts"].is_array())
      return false;
    for (const json& p : rec["parts"]) {
      if (!p.is_object() || !p.contains("part") || job.FindPart(p["part"]) == nullptr) return false;
      for (const char* key : {"x", "y", "rotation"})
        if (p.contains(key) && !p[key].is_number()) return false;
      if (p.contains("mirrored") && !p["mirrored"].is_boolean()) return false;
    }
  }
  return true;
}

}  // namespace

// Walks the copies in order and keeps one only if it holds the rules beside those already kept, so
// of two overlapping copies the later one goes. A dropped copy takes no room and no amount. There
// is one line per dropped copy; with no lines, result is unchanged, which also covers a layout not
// in the expected form.
std::vector<std::string> HoldToRules(const TJob& job, json& result) {
  std::vector<std::string> lines;
  try {
    if (!HoldsItsForm(job, result)) return lines;
  } catch (const json::exception&) {
    return lines;
  }
  const TNsParam& param = job.Param;
  const TPairRule rule(param);
  const bool groups = rule.CommonCut() && !param.CoedgeAll && param.PartGapDist > 0.02;
  std::vector<std::int64_t> used(job.Parts.size(), 0);
  json& plates = result["plates"];
  for (std::size_t k = 0; k < plates.size(); ++k) {
    json& rec = plates[k];
    const THostSpace& plate = *job.Plates[rec["plate"].get<std::size_t>()];
    const std::int64_t amount = rec["amount"].get<std::int64_t>();
    const std::string where = "plates[" + std::to_string(k) + "]";
    const std::string on = " on plates[" + std::to_string(plate.FIndex) + "]: ";
    const TInsideRule inside(plate);
    // The copies kept so far on this record: their shapes, boxes, names, and with the group rule
    // their edges and groups of shared cuts.
    std::vector<TPairRule::TShape> shapes;
    std::vector<std::string> names;
    std::vector<std::vector<TLine2D>> edges;
    // parent, size, edges, names and shapes share one index, the position among the kept copies,
    // which falls behind i once a copy is dropped; boxes stores it too. size holds good only at a
    // root.
    std::vector<std::size_t> parent, size;
    TRTree<std::size_t> boxes(8);
    json parts = json::array();
    double area = 0.0;
    bool dropped = false;
    for (std::size_t i = 0; i < rec["parts"].size(); ++i) {
      const json& p = rec["parts"][i];
      const THostPart& part = *job.FindPart(p["part"]);
      const std::string name = where + ".parts[" + std::to_string(i) + "] (id " + IdText(part.FId) + ")";
      const TVHPolygon placed = PlacedOutline(part.FOutline, p.value("x", 0.0), p.value("y", 0.0),
                                              p.value("rotation", 0.0), p.value("mirrored", false));
      std::string why;
      TPairRule::TShape shape;
      std::vector<std::size_t> cuts;  // kept copies this one shares a cut with
      std::vector<TLine2D> own;        // its edges, with the group rule
      // The copy goes onto all sheets of the record or none: with FAmount 10, 8 used and amount 3,
      // the sum 11 is too many and the copy is dropped whole.
      if (used[part.FIndex] + amount > part.FAmount) {
        why = "beyond the amount " + std::to_string(part.FAmount) + " of its part";
      } else if (inside.Breaks(placed)) {
        why = "reaches more than " + Fmt(CheckInsideSlack) + " beyond the usable area";
      } else {
        shape = rule.Prepare(placed);
        std::vector<std::size_t> near = boxes.Search(shape.Box, 0.0);
        std::sort(near.begin(), near.end());
        for (const std::size_t j : near) {
          bool touching = false;
          switch (rule.Fault(shapes[j], shape, &touching)) {
            case TPairRule::pfNone:
              break;
            case TPairRule::pfOverlap:
              why = "overlaps " + names[j];
              if (rule.CommonCut() || rule.Gap() <= 0.0) why += " deeper than " + Fmt(rule.Depth());
              break;
            case TPairRule::pfCloser:
              why = "lies closer than " + Fmt(rule.Gap()) + " to " + names[j] + " (PartGapDist " +
                    Fmt(param.PartGapDist) + ")";
              break;
            case TPairRule::pfCloserUntouched:
              why = "lies closer than " + Fmt(rule.Gap()) + " to " + names[j] +
                    " without touching it (the safe gap of common cutting)";
              break;
          }
          if (!why.empty()) break;
          if (!groups || !touching) continue;
          if (own.empty()) own = EdgesOf(shape.Outline);
          if (SharedLength(edges[j], own) > CommonCutMinLength) cuts.push_back(j);
        }
        if (why.empty() && !cuts.empty()) {
          std::vector<std::size_t> roots;
          for (const std::size_t j : cuts) roots.push_back(FindRoot(parent, j));
          // A group reached through several neighbours must count once. Touching two copies of one
          // group of 3 makes a group of 4, not 7.
          std::sort(roots.begin(), roots.end());
          roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
          std::size_t joined = 1;
          for (const std::size_t r : roots) joined += size[r];
          // The max comes before the cast because a negative limit would turn into a huge unsigned
          // one.
          if (joined > static_cast<std::size_t>(std::max(0, param.MaxCommonCount)))
            why = "would join a common-cut group of " + std::to_string(joined) + " parts, more than " +
                  std::to_string(param.MaxCommonCount) + " (MaxCommonCount)";
        }
      }
      if (!why.empty()) {
        lines.push_back(name + on + why + "; left unplaced");
        dropped = true;
        continue;
      }
      // Kept.
      const std::size_t self = shapes.size();
      used[part.FIndex] += amount;
      area += part.FOutline.Area();
      parent.push_back(self);
      size.push_back(1);
      for (const std::size_t j : cuts) {
        // The new copy becomes the root of the groups it joins and takes over their sizes. A
        // neighbour already under it is passed over, else its group would be added twice.
        const std::size_t r = FindRoot(parent, j), me = FindRoot(parent, self);
        if (r == me) continue;
        parent[r] = me;
        size[me] += size[r];
      }
      // Later copies may share a cut with this one, so its edges are needed even if it touched
      // nothing. Without the group rule an empty list keeps the indexes level.
      if (groups && own.empty()) own = EdgesOf(shape.Outline);
      edges.push_back(std::move(own));
      boxes.Insert(self, shape.Box);
      shapes.push_back(std::move(shape));
      names.push_back(name);
      parts.push_back(p);
    }
    if (!dropped) continue;
    // "usage" as the result file measures it: the placed material over the plate's.
    const double plateArea = plate.FOutline.Area();
    rec["usage"] = plateArea > 0.0 ? area / plateArea : 0.0;
    rec["parts"] = std::move(parts);
  }
  if (lines.empty()) return lines;
  // A record left with no copy uses no sheet.
  json kept = json::array();
  for (json& rec : plates)
    if (!rec["parts"].empty()) kept.push_back(std::move(rec));
  result["plates"] = std::move(kept);
  json unplaced = json::array();
  // Rebuilt from the amounts rather than amended: 10 asked and 7 kept gives 3, and a part placed
  // in full is not listed.
  for (const auto& part : job.Parts)
    if (const std::int64_t left = part->FAmount - used[part->FIndex]; left > 0)
      unplaced.push_back({{"part", part->FId}, {"amount", left}});
  result["unplaced"] = std::move(unplaced);
  return lines;
}

// A json exception throws away the faults CheckWellFormed had gathered, so a malformed result is
// answered with that one line.
std::vector<std::string> CheckResult(const TJob& job, const json& result) {
  try {
    return CheckWellFormed(job, result);
  } catch (const json::exception& e) {
    return {std::string("the result is malformed: ") + e.what()};
  }
}

}  // namespace quorvan
