#include "host/ResultChecker.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

#include "host/ResultFile.h"
#include "platform/geometry/Line2D.h"

namespace quorvan {

using json = nlohmann::json;

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

constexpr double Scale = 100000.0;
// Overlaps of less area than this (square model units) are rounding, not material.
constexpr double AreaEps = 1e-6;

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

double AreaOf(const Paths& paths) {
  double a = 0.0;
  for (const Path& p : paths) a += ClipperLib::Area(p);
  return a / (Scale * Scale);
}

Paths Offset(const Paths& paths, double delta, ClipperLib::JoinType join) {
  if (delta == 0.0) return paths;
  ClipperLib::ClipperOffset off(2.0, 0.001 * Scale);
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
  for (Path& h : holes)
    if (!ClipperLib::Orientation(h)) ClipperLib::ReversePath(h);
  return holes.empty() ? usable : Clip(usable, holes, ClipperLib::ctDifference);
}

bool Meet(const Paths& a, const Paths& b) { return AreaOf(Clip(a, b, ClipperLib::ctIntersection)) > AreaEps; }

std::string Fmt(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

}  // namespace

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

TInsideRule::TInsideRule(const THostSpace& plate)
    : FUsable(Offset(UsablePaths(plate), CheckInsideSlack, ClipperLib::jtMiter)) {}

double TInsideRule::Outside(const TVHPolygon& placed) const {
  if (placed.Count() == 0) return 0.0;
  Path outer = ToPath(placed.Outer());
  if (!ClipperLib::Orientation(outer)) ClipperLib::ReversePath(outer);
  const double outside = AreaOf(Clip(Paths{outer}, FUsable, ClipperLib::ctDifference));
  return outside > AreaEps ? outside : 0.0;
}

bool CommonCutting(const TNsParam& param) { return param.CanCoedge || param.CoedgeAll; }

TPairRule::TPairRule(const TNsParam& param)
    : FCommon(CommonCutting(param)),
      FGap(param.PartGapDist - CheckGapSlack),
      FSafe(std::min(0.25, param.PartGapDist / 2.0) - CommonCutTouch),
      FCheckSafe(param.CheckSafeGap && FSafe > CommonCutTouch),
      FReach(std::max(FCheckSafe ? FSafe : 0.0, CommonCutTouch)) {}

TPairRule::TShape TPairRule::Prepare(const TVHPolygon& placed) const {
  TShape s;
  s.Outline = ToPaths(placed);
  if (!FCommon) {
    // Half the least distance on each part; a least distance below 0 (spacing 0) lets the parts
    // overlap by the slack.
    s.Grown = Offset(s.Outline, FGap / 2.0, ClipperLib::jtRound);
    s.Box = BoxOf(s.Grown);
    return s;
  }
  s.Shrunk = Offset(s.Outline, -CommonCutShrink, ClipperLib::jtMiter);
  s.Touch = Offset(s.Outline, CommonCutTouch / 2.0, ClipperLib::jtRound);
  if (FCheckSafe) s.Safe = Offset(s.Outline, FSafe / 2.0, ClipperLib::jtRound);
  const TRect2D b = BoxOf(s.Outline);
  s.Box = TRect2D(b.xmin - FReach, b.ymin - FReach, b.xmax + FReach, b.ymax + FReach);
  return s;
}

TPairRule::TFault TPairRule::Fault(const TShape& a, const TShape& b, bool* touching) const {
  if (touching != nullptr) *touching = false;
  if (!BoxesMeet(a.Box, b.Box)) return pfNone;
  if (!FCommon) return Meet(a.Grown, b.Grown) ? pfCloser : pfNone;
  if (Meet(a.Shrunk, b.Shrunk)) return pfOverlap;
  if (Meet(a.Touch, b.Touch)) {
    if (touching != nullptr) *touching = true;
    return pfNone;
  }
  return FCheckSafe && Meet(a.Safe, b.Safe) ? pfCloserUntouched : pfNone;
}

bool TRotationRule::Allows(double degrees) const {
  if (Free) return true;
  if (!std::isfinite(degrees)) return false;
  const double k = (degrees - Offset) / Step;
  return std::fabs(k - std::nearbyint(k)) * Step <= RotationTolerance;
}

std::string TRotationRule::Text() const {
  if (Free) return "any angle";
  if (Step >= 180.0) return Offset == 0.0 ? "0 or 180 degrees" : "90 or 270 degrees";
  return "multiples of " + Fmt(Step) + " degrees";
}

TRotationRule RotationRuleOf(const TJob& job, const THostPart& part) {
  TRotationRule rule;
  rule.Mirror = job.Param.MirrorNest && part.FParam.MirrorNest;
  if (part.FParam.NotFreeRotate) {
    rule.Step = 180.0;
    rule.Offset = job.Param.IsViewCw90 ? 90.0 : 0.0;
    return rule;
  }
  rule.Free = job.Param.AngleStep < 90;
  rule.Step = static_cast<double>(std::gcd(std::max(1, job.Param.RotStep), 90));
  return rule;
}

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

std::size_t FindRoot(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// The common-cut rules on one plate record's outlines (see the header).
void CheckCommonCuts(const TNsParam& param, const std::vector<TVHPolygon>& placed,
                     const std::vector<std::string>& names, std::vector<std::string>& faults,
                     TSharedCutFigures* figures) {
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
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) {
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
      if (const double outside = inside.Outside(placed); outside > 0.0)
        faults.push_back(pw + " (id " + IdText(part->FId) + "): outside the usable area by " + Fmt(outside) +
                         " square units");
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
    for (std::size_t a = 0; a < shapes.size(); ++a)
      for (std::size_t b = a + 1; b < shapes.size(); ++b)
        if (rule.Fault(shapes[a], shapes[b]) != TPairRule::pfNone)
          faults.push_back(names[a] + " and " + names[b] + ": closer than " + Fmt(rule.Gap()));
  }
  for (const auto& [idx, used] : partUse)
    if (used > job.Parts[idx]->FAmount)
      faults.push_back("part " + IdText(job.Parts[idx]->FId) + ": " + std::to_string(used) + " copies placed, " +
                       std::to_string(job.Parts[idx]->FAmount) + " asked");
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

std::vector<std::string> CheckResult(const TJob& job, const json& result) {
  try {
    return CheckWellFormed(job, result);
  } catch (const json::exception& e) {
    return {std::string("the result is malformed: ") + e.what()};
  }
}

}  // namespace quorvan
