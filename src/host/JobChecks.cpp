#include "host/JobChecks.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <map>
#include <numbers>
#include <sstream>

#include "containers/RTree.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/SimpleRing.h"
#include "platform/nfp/NFPCalculator.h"

namespace quorvan {

namespace {

std::string Num(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

// Area on integer coordinates (units²) of paths as Clipper answers them (holes negative).
double AreaOf(const TPaths& paths) {
  double a = 0.0;
  for (const TPath& p : paths) a += ClipperLib::Area(p);
  return a;
}

// Whether an area (units²) is nothing beside a reference area: a millionth of it, or a square
// of a hundredth of a model unit.
bool Negligible(double area, double reference) {
  return std::fabs(area) <= std::max(1e-6 * std::fabs(reference), 1e6);
}

std::string RingName(const std::string& prefix, std::size_t ring) {
  return ring == 0 ? prefix + ".outer" : prefix + ".holes[" + std::to_string(ring - 1) + "]";
}

// The engine places a part no more than about 0.0001 wider or taller than the room it has: half
// of that on each side.
constexpr double FitSlack = 0.00005;

}  // namespace

std::optional<std::string> RangeFault(double value, double lo, double hi) {
  if (!std::isfinite(value) || value < lo || value > hi)
    return "expected a number from " + Num(lo) + " to " + Num(hi);
  return std::nullopt;
}

std::optional<TJobFault> OutlineFault(const TVHPolygon& outline, const std::string& prefix) {
  std::size_t points = 0;
  for (std::size_t r = 0; r < outline.Count(); ++r) {
    const TVPolyline2D& ring = outline[r];
    // The closing repetition of the first point is no point of its own.
    points += ring.Count() > 1 && ring.First() == ring.Last() ? ring.Count() - 1 : ring.Count();
    for (std::size_t i = 0; i < ring.Count(); ++i)
      if (RangeFault(ring[i].x, -MaxJobCoord, MaxJobCoord) || RangeFault(ring[i].y, -MaxJobCoord, MaxJobCoord))
        return TJobFault{RingName(prefix, r), "a coordinate lies beyond ±" + Num(MaxJobCoord)};
  }
  if (points > MaxOutlinePoints)
    return TJobFault{prefix, std::to_string(points) + " points, more than the " + std::to_string(MaxOutlinePoints) +
                                 " an outline may have"};
  if (outline.Count() == 0) return TJobFault{prefix, "no outer ring"};
  std::vector<TPath> paths;
  std::vector<double> areas;
  for (std::size_t r = 0; r < outline.Count(); ++r) {
    TPath path = TPathUtils::CreatePath(outline[r]);
    const double area = std::fabs(ClipperLib::Area(path));
    if (Negligible(area, 0.0)) return TJobFault{RingName(prefix, r), "the ring has no area"};
    switch (RingContact(path)) {
      case rcCrossing: return TJobFault{RingName(prefix, r), "the ring crosses itself"};
      case rcTouching: return TJobFault{RingName(prefix, r), "the ring touches itself"};
      case rcNone: break;
    }
    paths.push_back(std::move(path));
    areas.push_back(area);
  }
  const TPaths outer{paths[0]};
  double holes = 0.0;
  for (std::size_t r = 1; r < paths.size(); ++r) {
    if (!Negligible(AreaOf(TClipperUtils::Difference({paths[r]}, outer)), areas[r]))
      return TJobFault{RingName(prefix, r), "the hole is not inside the outer ring"};
    holes += areas[r];
  }
  if (paths.size() > 2) {
    const TPaths holePaths(paths.begin() + 1, paths.end());
    if (!Negligible(AreaOf(TClipperUtils::Union(holePaths)) - holes, holes)) {
      // Name the first pair that overlaps.
      for (std::size_t a = 1; a < paths.size(); ++a)
        for (std::size_t b = a + 1; b < paths.size(); ++b)
          if (!Negligible(AreaOf(TClipperUtils::Intersection({paths[a]}, {paths[b]})), std::min(areas[a], areas[b])))
            return TJobFault{RingName(prefix, b), "the hole overlaps " + RingName(prefix, a)};
      return TJobFault{prefix + ".holes", "the holes overlap each other"};
    }
  }
  if (Negligible(areas[0] - holes, areas[0])) return TJobFault{prefix, "the holes leave no material"};
  return std::nullopt;
}

std::optional<TJobFault> PresetFault(const TJob& job) {
  // Per plate: its usable area, and the presets placed on it so far indexed by their boxes.
  struct TPlateSet {
    std::optional<TInsideRule> Inside;
    TRTree<std::size_t> Boxes{8};
    std::vector<TPairRule::TShape> Shapes;  // by preset index on this plate, in order
    std::vector<std::size_t> Index;
  };
  // The presets are held to the spacing the result check holds every layout to.
  const TPairRule rule(job.Param);
  std::map<std::int32_t, TPlateSet> byPlate;
  std::vector<std::int64_t> copies(job.Parts.size(), 0);
  for (std::size_t i = 0; i < job.Presets.size(); ++i) {
    const THostPreset& p = job.Presets[i];
    const std::string name = "preset[" + std::to_string(i) + "]";
    const THostPart& part = *job.Parts[p.PartIdx];
    THostSpace& plate = *job.Plates[p.PlateIdx];
    copies[p.PartIdx] += std::max(1, plate.GetAmount());
    if (copies[p.PartIdx] > part.FAmount)
      return TJobFault{name, "the presets of part " + IdText(part.FId) + " exceed its amount " +
                                 std::to_string(part.FAmount)};
    const TVHPolygon placed =
        PlacedOutline(part.FOutline, p.Translation.x, p.Translation.y, p.RotationDeg, p.Mirrored);
    auto [at, first] = byPlate.try_emplace(p.PlateIdx);
    TPlateSet& set = at->second;
    if (first) set.Inside.emplace(plate);
    // Held to the plate as the result check holds every layout: within its inside slack.
    if (set.Inside->Breaks(placed))
      return TJobFault{name, "the part does not lie inside the usable area of plates[" +
                                 std::to_string(p.PlateIdx) + "]"};
    // Only presets whose boxes (widened by the reach of the spacing rule) meet this one's can
    // overlap it or come too close; the earliest such preset is named.
    TPairRule::TShape shape = rule.Prepare(placed);
    std::vector<std::size_t> near = set.Boxes.Search(shape.Box, 0.0);
    std::sort(near.begin(), near.end());
    for (const std::size_t k : near) {
      const std::string other = "preset[" + std::to_string(set.Index[k]) + "]";
      switch (rule.Fault(shape, set.Shapes[k])) {
        case TPairRule::pfNone:
          break;
        case TPairRule::pfOverlap:
          return TJobFault{name, "the part overlaps " + other};
        case TPairRule::pfCloser:
          return TJobFault{name, "the part lies closer to " + other + " than the spacing " +
                                     Num(job.Param.PartGapDist) + " (PartGapDist)"};
        case TPairRule::pfCloserUntouched:
          return TJobFault{name, "the part lies closer to " + other + " than " + Num(rule.Gap()) +
                                     " without touching it (the safe gap of common cutting)"};
      }
    }
    set.Boxes.Insert(set.Shapes.size(), shape.Box);
    set.Shapes.push_back(std::move(shape));
    set.Index.push_back(i);
  }
  return std::nullopt;
}

std::optional<bool> PartFitsAPlate(const TJob& job, const THostPart& part,
                                   std::chrono::steady_clock::time_point until) {
  // The turns tried: where the part turns freely first those that lay its smallest box along the
  // axes, then every whole degree; else those its rule allows.
  const TRotationRule rule = RotationRuleOf(job, part);
  std::vector<double> turns;
  if (rule.Free) {
    TVPolyline2D corners;
    if (TPolygonBasicAlgo::SimpleMABB(part.FOutline.Outer(), corners) > 0.0 && corners.Count() >= 2) {
      const TPoint2D edge = corners[1] - corners[0];
      const double a = -std::atan2(edge.y, edge.x) * 180.0 / std::numbers::pi;
      for (int q = 0; q < 4; ++q) turns.push_back(a + 90.0 * q);
    }
  }
  const double step = rule.Free ? 1.0 : rule.Step;
  for (double t = 0.0; t < 360.0 - 1e-9; t += step) turns.push_back(rule.Free ? t : t + rule.Offset);
  struct TPlateArea {
    TVHPolygonList Usable;
    TRect2D Box;
  };
  std::vector<TPlateArea> plates;
  for (const auto& plate : job.Plates) {
    if (plate->FAmount <= 0) continue;
    // The usable area with the engine's own slack, so that a part that fills it exactly fits and
    // one the engine cannot place does not.
    std::optional<TVHPolygonList> usable = TPolyOffsetter::OffsetHPolygons(UsableArea(*plate), FitSlack, 2, 0.0);
    if (!usable || usable->Empty()) continue;
    const TRect2D box = usable->BoundBox();
    plates.push_back({std::move(*usable), box});
  }
  TVHPolygonList subject;
  for (const double turn : turns) {
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    TVHPolygon turned = part.FOutline;
    turned.Rotate(turn * std::numbers::pi / 180.0);
    const TRect2D box = turned.BoundBox();
    for (const TPlateArea& plate : plates) {
      // A part wider or taller than the plate's usable box fits nowhere in it.
      if (box.Width() > plate.Box.Width() || box.Height() > plate.Box.Height()) continue;
      subject.Clear();
      subject.Add(turned);
      if (!TNFPCalculator::CalcNFP(subject, plate.Usable, true, ntExact, "part", "plate").Paths.empty()) return true;
    }
  }
  return false;
}

}  // namespace quorvan
