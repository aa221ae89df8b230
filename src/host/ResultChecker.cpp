#include "host/ResultChecker.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <map>
#include <sstream>

#include "host/ResultFile.h"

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

namespace {

std::vector<std::string> CheckWellFormed(const TJob& job, const json& result) {
  std::vector<std::string> faults;
  const double gap = job.Param.PartGapDist - CheckGapSlack;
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
    plateUse[plate.FIndex] += amount;

    const Paths usable = Offset(UsablePaths(plate), CheckInsideSlack, ClipperLib::jtMiter);
    std::vector<Paths> grown;  // each part grown (or shrunk) by half the least distance
    std::vector<TRect2D> boxes;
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
      const Paths shape = ToPaths(placed);
      const double outside = AreaOf(Clip(Paths{shape[0]}, usable, ClipperLib::ctDifference));
      if (outside > AreaEps)
        faults.push_back(pw + " (id " + IdText(part->FId) + "): outside the usable area by " + Fmt(outside) +
                         " square units");
      // Half the least distance on each part; a least distance below 0 (spacing 0) lets the parts
      // overlap by the slack.
      grown.push_back(Offset(shape, gap / 2.0, ClipperLib::jtRound));
      boxes.push_back(BoxOf(grown.back()));
      names.push_back(pw + " (id " + IdText(part->FId) + ")");
    }
    for (std::size_t a = 0; a < grown.size(); ++a)
      for (std::size_t b = a + 1; b < grown.size(); ++b) {
        if (!BoxesMeet(boxes[a], boxes[b])) continue;
        const double overlap = AreaOf(Clip(grown[a], grown[b], ClipperLib::ctIntersection));
        if (overlap > AreaEps)
          faults.push_back(names[a] + " and " + names[b] + ": closer than " + Fmt(gap));
      }
  }
  for (const auto& [idx, used] : partUse)
    if (used > job.Parts[idx]->FAmount)
      faults.push_back("part " + IdText(job.Parts[idx]->FId) + ": " + std::to_string(used) + " copies placed, " +
                       std::to_string(job.Parts[idx]->FAmount) + " asked");
  for (const auto& [idx, used] : plateUse)
    if (used > job.Plates[idx]->FAmount)
      faults.push_back("plates[" + std::to_string(idx) + "]: " + std::to_string(used) + " used, " +
                       std::to_string(job.Plates[idx]->FAmount) + " available");
  return faults;
}

}  // namespace

std::vector<std::string> CheckResult(const TJob& job, const json& result) {
  try {
    return CheckWellFormed(job, result);
  } catch (const json::exception& e) {
    return {std::string("the result is malformed: ") + e.what()};
  }
}

}  // namespace quorvan
