/*
 * Finds a tilted placement for one rectangle kind by reading the free room as a profile of depths
 * seen from one side of the plate. LeaningNest tries the bottom side and then the right side, and
 * DealOneDir builds the profile and goes through the kinds from the largest area down. For each
 * kind it first looks for a row of copies in the free rectangles, which also leaves tilt angles in
 * FRadHeap. Only without a row does LeaningNestByNFP draw on those angles to seek a single copy,
 * so the two steps cannot change places.
 */
#include "blocknest/RectLeaningNest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "containers/RTree.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/Intervals.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rectpack/RectUtils.h"

namespace quorvan {

namespace {

double Round5(double v) { return std::nearbyint(v * 100000.0) / 100000.0; }

TRect2D Round5(const TRect2D& r) { return TRect2D(Round5(r.xmin), Round5(r.ymin), Round5(r.xmax), Round5(r.ymax)); }

// Neighbours with equal distances whose intervals touch or overlap become one segment.
TRectLeaningNest::TEdgeSegments MergeSegments(const TRectLeaningNest::TEdgeSegments& In) {
  TRectLeaningNest::TEdgeSegments out;
  for (const auto& seg : In) {
    // Only the last segment written is compared, so the input must be sorted by SegStart. The
    // larger end is kept because the later one may lie inside: 0 to 10 and 2 to 4 at one distance
    // give 0 to 10.
    if (!out.empty() && std::fabs(out.back().Distance - seg.Distance) <= 1e-6 &&
        out.back().SegEnd >= seg.SegStart - 1e-6) {
      out.back().SegEnd = std::max(out.back().SegEnd, seg.SegEnd);
      continue;
    }
    out.push_back(seg);
  }
  return out;
}

}  // namespace

bool TRectLeaningNest::FindLeaningPos(std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D& Plate,
                                      double Gap, std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points) {
  TRectLeaningNest nest(Boxes, Rects, Plate, Gap);
  return nest.LeaningNest(Index, Angle, Points);
}

// Boxes is held by reference and must outlive the object, while the usable kinds are copied. If no
// kind is usable, FMinLength keeps its huge start value, GetEdgeSegments then trims every segment
// away, and the search answers false.
TRectLeaningNest::TRectLeaningNest(std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D& Plate,
                                   double Gap)
    : FBndList(Boxes), FPlate(Plate), FGap(Gap), FMinLength(std::numeric_limits<double>::max()) {
  for (std::size_t i = 0; i < Rects.size(); ++i) {
    if (Rects[i].Amount <= 0) continue;
    TNestRect r = Rects[i];
    // Sorting by area loses the caller's order, so Id remembers the position in Rects that
    // LeaningNest reports.
    r.Id = static_cast<std::int32_t>(i);
    FShapes.push_back(r);
  }
  std::stable_sort(FShapes.begin(), FShapes.end(),
                   [](const TNestRect& a, const TNestRect& b) { return a.Area() > b.Area(); });
  for (const TNestRect& r : FShapes) FMinLength = std::min({FMinLength, r.Width(), r.Height()});
}

std::int64_t TRectLeaningNest::RectSizeCode(const TRect2D& Rect) { return RectangleSizeCode(Rect); }

// Keeps the ten angles with the largest keys. The top of the full heap is the smallest key kept,
// so with areas 1 to 10 stored, 11 pushes out 1, while another 1 changes nothing.
void TRectLeaningNest::CollectRad(double Angle, double Key) {
  if (FRadHeap.Count() < 10) {
    FRadHeap.Add(Angle, Key);
  } else if (Key > FRadHeap.TopKey()) {
    FRadHeap.Pop();
    FRadHeap.Add(Angle, Key);
  }
}

bool TRectLeaningNest::LeaningNest(std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points) {
  // One set of tried sizes per kind, shared by both directions, so the right side skips sizes that
  // already failed from the bottom.
  std::vector<TSizeCodes> codes(FShapes.size());
  std::int32_t s = -1;
  if (!DealOneDir(true, codes, s, Angle, Points) && !DealOneDir(false, codes, s, Angle, Points)) return false;
  const TNestRect& chosen = FShapes[static_cast<std::size_t>(s)];
  if (static_cast<std::int32_t>(Points.size()) > chosen.Amount) Points.resize(static_cast<std::size_t>(chosen.Amount));
  Index = chosen.Id;
  return true;
}

// A kind gets both its row search and its single-copy search before the next one has a turn, so
// one copy of a larger kind wins over a row of a smaller kind.
bool TRectLeaningNest::DealOneDir(bool YDir, std::vector<TSizeCodes>& Codes, std::int32_t& Index, double& Angle,
                                  std::vector<TPoint2D>& Points) {
  const TEdgeSegments segments = GetEdgeSegments(FBndList, FPlate, YDir);
  if (segments.empty()) return false;
  for (std::size_t s = 0; s < FShapes.size(); ++s) {
    const TRect2D rect = FShapes[s].Rect;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      TRect2D r = GetMaxRect(segments, FPlate, static_cast<std::int32_t>(k), YDir);
      // The gap is owed to boxes but not to the plate's edge. Sides on the edge move out by FGap
      // here to cancel the shrinking below: with gap 2, a room from 0 to 30 beside a box becomes
      // -2 to 30, then 0 to 28.
      if (std::fabs(r.xmin - FPlate.xmin) <= 1e-6) r.xmin -= FGap;
      if (std::fabs(r.ymin - FPlate.ymin) <= 1e-6) r.ymin -= FGap;
      if (std::fabs(r.xmax - FPlate.xmax) <= 1e-6) r.xmax += FGap;
      if (std::fabs(r.ymax - FPlate.ymax) <= 1e-6) r.ymax += FGap;
      if (!Codes[s].insert(RectSizeCode(r)).second) continue;
      std::vector<TPoint2D> points;
      double angle = 0.0;
      if (CanNestIn(r.InflatedRect(-FGap), rect, FGap, angle, points)) {
        Index = static_cast<std::int32_t>(s);
        Angle = angle;
        // CanNestIn answers relative to the lower-left corner of the shrunk rectangle, so that
        // corner is added to get plate coordinates.
        const TPoint2D corner(r.xmin + FGap, r.ymin + FGap);
        Points.clear();
        for (const TPoint2D& p : points) Points.push_back(p + corner);
        return true;
      }
    }
    std::vector<TPoint2D> points;
    double angle = 0.0;
    if (LeaningNestByNFP(segments, rect, YDir, angle, points)) {
      Index = static_cast<std::int32_t>(s);
      Angle = angle;
      Points = points;
      return true;
    }
  }
  return false;
}

// Builds the outline seen from the side: each box edge, and the plate's far side, offers a
// segment, and whatever is hidden behind nearer boxes is cut out. A box over 10 to 30 at height 20
// in a plate 100 high leaves depth 100, then 20, then 100.
TRectLeaningNest::TEdgeSegments TRectLeaningNest::GetEdgeSegments(std::vector<TRect2D>& Boxes, const TRect2D& APlate,
                                                                 bool YDir) const {
  const TRect2D plate = Round5(APlate);
  TRTree<std::int32_t> tree(8);
  for (std::size_t i = 0; i < Boxes.size(); ++i) {
    TRect2D box = Round5(Boxes[i]);
    // A box touching the side keeps a distance of about 0.001, so the strip in front of it still
    // has thickness after being shrunk below.
    box.ymin = std::max(box.ymin, plate.ymin + 0.001);
    box.xmax = std::min(box.xmax, plate.xmax - 0.001);
    Boxes[i] = box;
    tree.Insert(static_cast<std::int32_t>(i), box);
  }
  TEdgeSegments raw;
  for (const TRect2D& box : Boxes)
    raw.push_back(YDir ? TEdgeSegment{box.xmin, box.xmax, box.ymin - plate.ymin}
                       : TEdgeSegment{box.ymin, box.ymax, plate.xmax - box.xmax});
  raw.push_back(YDir ? TEdgeSegment{plate.xmin, plate.xmax, plate.Height()}
                     : TEdgeSegment{plate.ymin, plate.ymax, plate.Width()});

  TEdgeSegments segments;
  for (const TEdgeSegment& seg : raw) {
    // The strip is the room between the side and the segment. Shrinking it for the search keeps
    // out boxes that merely touch its border, including the segment's own box.
    const TRect2D strip = YDir ? TRect2D(seg.SegStart, plate.ymin, seg.SegEnd, plate.ymin + seg.Distance)
                               : TRect2D(plate.xmax - seg.Distance, seg.SegStart, plate.xmax, seg.SegEnd);
    TIntervals shadow;
    for (std::int32_t i : tree.Search(strip.InflatedRect(-1e-5), 1e-6)) {
      const TRect2D& box = Boxes[static_cast<std::size_t>(i)];
      if (YDir)
        shadow.Add(box.xmin, box.xmax);
      else
        shadow.Add(box.ymin, box.ymax);
    }
    for (const TInterval& piece : shadow.Subtract(seg.SegStart, seg.SegEnd))
      if (piece.Hi - piece.Lo > 1e-12) segments.push_back({piece.Lo, piece.Hi, seg.Distance});
  }
  std::stable_sort(segments.begin(), segments.end(),
                   [](const TEdgeSegment& a, const TEdgeSegment& b) { return a.SegStart < b.SegStart; });
  segments = MergeSegments(segments);

  // Shallow segments are dropped at the two ends only. Those in the middle must stay, as they
  // separate the deeper rooms on either side.
  std::size_t first = 0, last = segments.size();
  while (first < last && segments[first].Distance < FMinLength) ++first;
  while (last > first && segments[last - 1].Distance < FMinLength) --last;
  segments = TEdgeSegments(segments.begin() + static_cast<std::ptrdiff_t>(first),
                           segments.begin() + static_cast<std::ptrdiff_t>(last));

  // A pocket narrower than the shortest side is lowered to its deeper neighbour: with a shortest
  // side of 10, a segment 4 wide at 50 between 20 and 30 becomes 30 and can then merge. A missing
  // neighbour counts as 0.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    TEdgeSegment& seg = segments[i];
    if (seg.SegEnd - seg.SegStart < FMinLength - 1e-6) {
      const double left = i > 0 ? segments[i - 1].Distance : 0.0;
      const double right = i + 1 < segments.size() ? segments[i + 1].Distance : 0.0;
      seg.Distance = std::min(seg.Distance, std::max(left, right));
    }
  }
  segments = MergeSegments(segments);
  // Overlapping neighbours would make the contour of EdgesToPoly run back on itself, so such a
  // profile is given up as having no room.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i)
    if (segments[i].SegEnd > segments[i + 1].SegStart + 1e-4) return {};
  return segments;
}

// Widens segment k both ways for as long as the neighbours are about as deep or deeper. With
// depths 20, 50, 30 and k at the last, the result spans the last two at depth 30. k must be a
// valid index.
TRect2D TRectLeaningNest::GetMaxRect(const TEdgeSegments& Segments, const TRect2D& Plate, std::int32_t k, bool YDir) {
  const double d = Segments[static_cast<std::size_t>(k)].Distance;
  std::int32_t hi = k, lo = k;
  while (hi + 1 < static_cast<std::int32_t>(Segments.size()) &&
         Segments[static_cast<std::size_t>(hi + 1)].Distance > d - 0.002)
    ++hi;
  while (lo > 0 && Segments[static_cast<std::size_t>(lo - 1)].Distance > d - 0.002) --lo;
  const double left = Segments[static_cast<std::size_t>(lo)].SegStart;
  const double right = Segments[static_cast<std::size_t>(hi)].SegEnd;
  return YDir ? TRect2D(left, Plate.ymin, right, Plate.ymin + d) : TRect2D(Plate.xmax - d, left, Plate.xmax, right);
}

// Tilts the rectangle until its bounding box is exactly as high as the room. For 3 by 4 in a room
// 4.8 high, the diagonal is 5, alpha about 0.927 and the box 5 wide.
bool TRectLeaningNest::CanLeaningInYDir(const TRect2D& Free, const TRect2D& Rect, double Gap, double& Angle,
                                        std::vector<TPoint2D>& Points, bool& Computed) {
  Computed = false;
  Points.clear();
  const double w = Rect.Width(), h = Rect.Height();
  const double L = std::hypot(w, h);
  const double theta = std::atan2(h, w);
  const double H = Free.Height();
  // A room without height (a free rectangle narrower than twice the gap) holds nothing.
  if (!(H > 0.0) || !(L > H)) return false;
  const double alpha = std::numbers::pi - std::asin(H / L) - theta;
  Angle = alpha;
  Computed = true;
  // This is reached once the room is no higher than w. Computed is already true, so the caller
  // still collects the angle.
  if (alpha >= std::numbers::pi / 2.0) return false;
  const double x = std::fabs(-w * std::cos(alpha) - h * std::sin(alpha));
  if (x > Free.Width() + 1e-6) return false;
  // Neighbours stand w plus the gap apart across their tilted sides, which is longer along the
  // floor. In the example, gap 0.6 gives 3.6 / 0.6 = 6, so a room 17.5 wide takes floor(12.5 / 6)
  // + 1 = 3 copies.
  const double step = std::fabs((w + Gap) / std::cos(alpha));
  const auto n = static_cast<std::int32_t>(std::floor((Free.Width() - x) / step)) + 1;
  for (std::int32_t i = 0; i < n; ++i) Points.emplace_back(step * i, 0.0);
  return true;
}

bool TRectLeaningNest::CanNestIn(const TRect2D& Free, const TRect2D& Rect, double Gap, double& Angle,
                                 std::vector<TPoint2D>& Points) {
  Points.clear();
  if (!(Free.Width() > 0.0) || !(Free.Height() > 0.0)) return false;
  if (Rect2DHolds(Free, Rect, 1e-6) == 3 || Rect2DHolds90(Free, Rect) == 3) return false;
  bool result = false;
  bool computed = false;
  double first = 0.0;
  if (CanLeaningInYDir(Free, Rect, Gap, first, Points, computed)) {
    result = true;
    Angle = first;
  }
  // The angle is kept even when the row did not fit, since a single copy at that tilt may still
  // fit the whole contour.
  if (computed) CollectRad(first, Free.AreaAbs());

  const TRect2D turned = Rect2DRotateAABB(Free, std::numbers::pi / 2.0);
  std::vector<TPoint2D> second;
  double angle2 = 0.0;
  // The same test on the room turned by a quarter gives a row stacked along the height. It must
  // hold more copies to win, so a tie keeps the first row.
  if (CanLeaningInYDir(turned, Rect, Gap, angle2, second, computed) && second.size() > Points.size()) {
    result = true;
    Angle = angle2 - std::numbers::pi / 2.0;
    const double c = std::fabs(-Rect.Width() * std::cos(angle2) - Rect.Height() * std::sin(angle2));
    Points.clear();
    // Turning back makes the row run down from the top, with c as each copy's extent along it:
    // height 17.5, c = 5 and offsets 0, 6, 12 give y = 12.5, 6.5, 0.5.
    for (const TPoint2D& p : second) Points.emplace_back(0.0, Free.Height() - p.x - c);
  }
  if (computed) CollectRad(angle2 - std::numbers::pi / 2.0, turned.AreaAbs());
  if (!result) Points.clear();
  return result;
}

TVPolyline2D TRectLeaningNest::EdgesToPoly(const TEdgeSegments& Segments, bool YDir) const {
  TVPolyline2D poly;
  if (Segments.empty()) return poly;
  TEdgeSegments segs = Segments;
  const double lower = YDir ? FPlate.xmin : FPlate.ymin;
  const double upper = YDir ? FPlate.xmax : FPlate.ymax;
  const double depth = YDir ? FPlate.Height() : FPlate.Width();
  // Stretches lying on the plate's edge move out by FGap because LeaningNestByNFP shrinks the
  // contour by the same amount. An empty 100 by 60 plate with gap 2 runs from -2 to 102 and -2 to
  // 62, and shrinks back to the plate.
  if (std::fabs(segs.front().SegStart - lower) <= 1e-6) segs.front().SegStart -= FGap;
  if (std::fabs(segs.back().SegEnd - upper) <= 1e-6) segs.back().SegEnd += FGap;
  for (TEdgeSegment& seg : segs) {
    if (std::fabs(seg.Distance - depth) <= 1e-6)
      seg.Distance += FGap;
    else if (std::fabs(seg.Distance) <= 1e-6)
      seg.Distance = 0.002;
  }
  auto at = [&](double along, double depthFromSide) {
    return YDir ? TPoint2D(along, FPlate.ymin + depthFromSide) : TPoint2D(FPlate.xmax - depthFromSide, along);
  };
  poly.Add(at(segs.front().SegStart, -FGap));
  for (const TEdgeSegment& seg : segs) {
    poly.Add(at(seg.SegStart, seg.Distance));
    poly.Add(at(seg.SegEnd, seg.Distance));
  }
  poly.Add(at(segs.back().SegEnd, -FGap));
  poly.Close();
  return poly;
}

bool TRectLeaningNest::LeaningNestByNFP(const TEdgeSegments& Segments, const TRect2D& Rect, bool YDir, double& Angle,
                                        std::vector<TPoint2D>& Points) {
  // The part is made slightly smaller so that an exact fit keeps a little play.
  TVPolyline2D part = TVPolyline2D::FromRect(Rect.InflatedRect(-0.0005));
  part.SetIsClockwise(false);
  TVPolyline2D contour = EdgesToPoly(Segments, YDir);
  // Repeated corners and points along straight stretches of the profile would only make slivers.
  contour.Prepare();
  TVPolyline2DList inner;
  if (TPolyOffsetter::OffsetSimplePolyline2(contour, -FGap, inner, 2, false, std::numbers::pi / 90.0) == 0)
    return false;
  TVPolyline2D container = inner.front();
  container.SetIsClockwise(true);
  const TPartNFP calculator(ntExact);
  // Each angle is removed as it is tried, in both leaning directions, so a search that runs to the
  // end leaves none of them for the next kind.
  while (FRadHeap.Count() > 0) {
    const double a = FRadHeap.Pop();
    for (const double angle : {a, -a}) {
      TVPolyline2D turned = part;
      turned.Rotate(angle);
      TPaths paths;
      calculator.Nfp(container, turned, true, paths);
      if (paths.empty() || paths.front().empty()) continue;
      const TIntPoint lt = TPathUtils::LeftTopPoint(paths.front());
      const TRect2D box = turned.BoundBox();
      Angle = angle;
      // The NFP gives the place of the part's origin in units of 1/100000, and the turned box's
      // corner is added to it: 1250000 with xmin -3 gives 12.5 - 3 = 9.5.
      Points = {TPoint2D(lt.X / 100000.0 + box.xmin, lt.Y / 100000.0 + box.ymin)};
      return true;
    }
  }
  return false;
}

}  // namespace quorvan
