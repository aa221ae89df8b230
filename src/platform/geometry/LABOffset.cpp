// Offsetting a closed line-arc ring (TPolyOffsetter::OffsetLABPolyline).
//
// The offset is the exact one: every point of the region the ring encloses moved out (distance > 0)
// or in (distance < 0) by |distance|, convex corners of a grown ring rounded with the radius
// |distance|. It is computed on lines: the ring is flattened inside its enclosed region with the chord
// error LABChordError (chords for arcs bulging out, tangent lines for arcs bulging in), offset
// through Clipper with round joins whose vertices lie on the exact join arcs, and read back as line
// rings. The result therefore never reaches beyond the exact offset (up to rounding to the integer
// grid, below 2e-5), and lies within LABChordError of it; growth that stands for part spacing can never make
// parts look farther apart than they are. For a hole ring (offset with the negated distance by its
// polygon) the enclosed region is the void, so there the lines may lie up to LABChordError inside
// the material.
//
// Arguments:
// - distance: positive grows the enclosed region, negative shrinks it, whatever the ring's
//   orientation.
// - joinType: 0 (round) or 2 (mitre) are accepted and give the same exact rings: a line-arc offset
//   always rounds its convex corners, since a mitre would reach beyond the exact offset. Other join
//   kinds raise ENestError.
// - angleSetting (the callers pass π/3): the largest turn of one step of a round join.
// - toleranceSetting (the callers pass 0.01): pieces smaller than toleranceSetting², in absolute
//   area, are dropped; they are slivers left where a shrink nearly closes a narrow part.
// - flag: false gives outer rings counter-clockwise and holes clockwise; true gives rings turning
//   the same way as the input ring (all reversed when the input runs clockwise).
// The result is empty when the ring vanishes; a ring that splits gives several rings (holes, where
// grown parts of the ring close around a void, come as clockwise rings with flag false).
#include <cmath>
#include <numbers>

#include <polyclipping/clipper.hpp>

#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

ClipperLib::Path ToIntPath(const TVPolyline2D& lines) {
  ClipperLib::Path path;
  std::size_t n = lines.Count();
  if (n >= 2 && lines.First() == lines.Last()) --n;
  path.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ClipperLib::IntPoint p(ToIntCoord(lines[i].x), ToIntCoord(lines[i].y));
    if (path.empty() || !(path.back() == p)) path.push_back(p);
  }
  while (path.size() >= 2 && path.front() == path.back()) path.pop_back();
  return path;
}

TLABPolyline FromIntPath(const ClipperLib::Path& path) {
  TVPoint2DList pts;
  pts.reserve(path.size() + 1);
  for (const auto& p : path) pts.emplace_back(FromIntCoord(p.X), FromIntCoord(p.Y));
  pts.push_back(pts.front());
  return TLABPolyline(TVPolyline2D(std::move(pts)));
}

}  // namespace

std::vector<TLABPolyline> TPolyOffsetter::OffsetLABPolyline(const TLABPolyline& ring, double distance, int joinType,
                                                            double angleSetting, double toleranceSetting, bool flag) {
  if (joinType != 0 && joinType != 2) {
    throw ENestError("[Error] TPolyOffsetter.OffsetLABPolyline: join type not supported");
  }
  if (!std::isfinite(distance) || !(angleSetting > 0.0) || !(toleranceSetting >= 0.0)) {
    throw ENestError("[Error] TPolyOffsetter.OffsetLABPolyline: invalid offset settings");
  }
  if (ring.Empty()) return {};
  if (!ring.IsClosed(1e-6)) throw ENestError("[Error] TPolyOffsetter.OffsetLABPolyline: ring not closed");

  const ClipperLib::Path path = ToIntPath(ring.FlattenInside(LABChordError, true));
  if (path.size() < 3) return {};

  const double delta = distance * IntScale, ad = std::fabs(delta);
  ClipperLib::ClipperOffset offsetter;
  // Clipper may stretch the last step of a join by half a step, so the nominal step is two thirds of
  // the limits: at most angleSetting per step, chords within LABChordError of the join arc.
  const double byAngle = ad * (1.0 - std::cos(std::min(angleSetting, std::numbers::pi) / 3.0));
  const double byError = LABChordError * IntScale / 2.25;
  const double arcTol = std::min(byAngle, byError);
  offsetter.ArcTolerance = arcTol > 0.0 ? arcTol : 0.25;
  offsetter.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths out;
  offsetter.Execute(out, delta);

  const double minArea = toleranceSetting * toleranceSetting * IntScale * IntScale;
  const bool reverse = flag && ring.Area() < 0.0;
  std::vector<TLABPolyline> rings;
  for (const auto& p : out) {
    if (p.size() < 3 || std::fabs(ClipperLib::Area(p)) < minArea) continue;
    TLABPolyline r = FromIntPath(p);
    if (reverse) r.Reverse();
    rings.push_back(std::move(r));
  }
  return rings;
}

}  // namespace quorvan
