// The array placement of the scatter strategy: the first line along the first array vector from a
// start point, walked one integer step at a time through the grown feasible region.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "scatter/ScatterStrategy.h"

namespace quorvan {

namespace {

// Lays copies of a shape in a line and returns their positions. ArrayNest takes the start from
// FArrayStart, or from a corner of the first path when that is unset, and turns the first array
// vector into an integer step. It grows the paths into a test region, and ExtendRow steps through
// that until a position falls outside or the count is reached. TArrayWalk carries step, cursor,
// region and boxes to each helper. Except in array mode 2, refinement and a fill along the second
// vector follow. FArrayNestMode, FArrayAmountEnough and, in mode 2, FSchemeCoedge keep their
// values after the call.
constexpr std::int32_t NoCoedgeLimit = 2147483647;

// Pieces with more vertices than this are simplified before they are grown, with the tolerance in
// model units; the simplified outline may pass the piece by the tolerance, so the growth takes it
// off again.
constexpr std::size_t SimplifyAbovePoints = 100000;
constexpr double BigPieceTolerance = 0.01;

// The first vector turned into an axis-aligned step (the axis test placed it on neither axis).
TPoint2D AxisArrayVector(const TPoint2D& v) {
  // A near-vertical vector is turned downwards and a near-horizontal one to the right: (0, 5)
  // gives (0, -5) and (-7, 0) gives (7, 0). A slanted vector passes neither test and ends in the
  // throw.
  if (std::fabs(v.x) < 1e-6) return {v.x, -std::fabs(v.y)};
  if (std::fabs(v.y) < 1e-6) return {std::fabs(v.x), v.y};
  throw ENestError("Error In ArrayNest[阵列方向错误]");
}

TIntPoint Add(const TIntPoint& a, const TIntPoint& b, bool forward) {
  return forward ? TIntPoint(a.X + b.X, a.Y + b.Y) : TIntPoint(a.X - b.X, a.Y - b.Y);
}

}  // namespace

bool TScatterStrategy::InRegion(const TArrayWalk& Walk, const TIntPoint& P) const {
  std::int32_t index = -1;
  return InRegion(Walk, P, index);
}

bool TScatterStrategy::InRegion(const TArrayWalk& Walk, const TIntPoint& P, std::int32_t& Index,
                                bool NoBoxes) const {
  Index = -1;
  // Boxes run parallel to Region by index, so they can only be used once ArrayNest has filled
  // them; NoBoxes forces the plain test even then. Any nonzero answer counts as inside.
  if (Walk.UseBoxes && !NoBoxes) return TPathUtils::PointInPolygons(P, Walk.Region, Walk.Boxes, Index) != 0;
  return TPathUtils::PointInPolygons(P, Walk.Region, Index) != 0;
}

void TScatterStrategy::ExtendRow(TArrayWalk& Walk, TVPoint2DList& List, bool Forward) {
  const TIntPoint step = Walk.Step;
  // A step under 10 integer units on both axes is refused, since a zero step would list the same
  // point again and again until N is reached.
  if (std::llabs(static_cast<long long>(step.X)) < 10 && std::llabs(static_cast<long long>(step.Y)) < 10) return;
  TNestPartShape* shape = Walk.Shape;
  const bool coedge = FSchemeCoedge != 0;
  TIntPoint brk = step;
  if (coedge) {
    const double len = std::hypot(static_cast<double>(step.X), static_cast<double>(step.Y));
    const double ux = static_cast<double>(step.X) / len;
    const double uy = static_cast<double>(step.Y) / len;
    const double gap = FNestParam.PartGapDist * IntScale;
    // The wider step taken when a coedge run is full: the normal step lengthened by the part gap
    // in the same direction.
    brk = TIntPoint(step.X + RoundEvenInt64(ux * gap), step.Y + RoundEvenInt64(uy * gap));
    const bool vertical = std::llabs(static_cast<long long>(step.X)) < 10;
    const bool horizontal = step.Y == 0 && !vertical;
    const double w = FAnglePartBnd.Width();
    const double h = FAnglePartBnd.Height();
    bool pitch = false;
    if (shape->GetFillRatio() < 0.99 && FMaxCoedgeAmount != NoCoedgeLimit) {
      if (vertical) {
        // The computed pitch is considered only if the widened step is still shorter than the
        // part's extent and the plate holds more steps than one run may have. A plate of 1000 with
        // a step of 100 gives 10, which passes for a limit of 8.
        pitch = std::fabs(static_cast<double>(brk.Y)) / IntScale < h - 0.01 &&
                std::ceil(FCurrPlateHeight * IntScale / std::fabs(static_cast<double>(step.Y))) > FMaxCoedgeAmount;
      } else if (horizontal) {
        pitch = std::fabs(static_cast<double>(brk.X)) / IntScale < w - 0.01 &&
                std::ceil(FCurrPlateWidth * IntScale / std::fabs(static_cast<double>(step.X))) > FMaxCoedgeAmount;
      }
    }
    TNestGeometricPack* pack = pitch ? shape->GetGeometricInfo() : nullptr;
    if (pack != nullptr) {
      const TPoint2D t = shape->GetNestEngine().CalcArrayTrans(*pack, _ArrayNestAngle * std::numbers::pi / 180.0,
                                                               vertical ? 2 : 1, false, ntFine, true);
      const double tl = t.Length() * IntScale;
      // Only the length of the computed vector is used; the direction stays that of the step, so
      // the row remains straight.
      brk = TIntPoint(RoundEvenInt64(ux * tl), RoundEvenInt64(uy * tl));
    }
  }
  // Positions already listed count towards the first run. With one listed, a limit of 3 and a
  // growth of 1, two normal steps follow, then a wide one, so the gap falls after every third
  // position.
  std::int64_t run = static_cast<std::int64_t>(List.size());
  if (auto* group = dynamic_cast<TNestPartGroup*>(shape); group != nullptr && group->IsCommoned()) {
    run *= shape->PartCount();
  }
  const std::int64_t grow = (FSchemeCoedge == 2 || FSchemeCoedge == 4) ? shape->PartCount() : 1;
  while (static_cast<std::int64_t>(List.size()) < Walk.N) {
    if (!coedge || run < FMaxCoedgeAmount) {
      Walk.Cursor = Add(Walk.Cursor, step, Forward);
    } else {
      Walk.Cursor = Add(Walk.Cursor, brk, Forward);
      run = 0;
    }
    // The row ends at the first position outside and does not look for room beyond a hole. The
    // cursor is then left on the rejected position, not on the last listed one.
    if (!InRegion(Walk, Walk.Cursor)) break;
    List.push_back(TPathUtils::CreatePoint2D(Walk.Cursor));
    run += grow;
  }
}

TVPoint2DList TScatterStrategy::ArrayNest(const TPaths& Paths, const TArrayInfo& ArrayInfo, TNestPartShape* Shape,
                                          std::int32_t Count, std::uint8_t CornerMode, std::uint8_t ArrayMode,
                                          bool Refine) {
  const TPoint2D t1 = ArrayInfo.ArrayTrans1;
  TPoint2D t2 = ArrayInfo.ArrayTrans2;
  TVPoint2DList result;
  if (Count < 1) return result;
  if (Shape == nullptr) throw ENestError("Error in FUNC[ArrayNest]");
  const std::size_t pathCount = Paths.size();
  FArrayAmountEnough = true;
  if (pathCount == 0) return result;

  TArrayWalk walk;
  walk.Shape = Shape;
  walk.N = Count;
  walk.PathCount = pathCount;
  walk.Paths = &Paths;
  walk.Cursor = TIntPoint(std::numeric_limits<TCInt>::max(), std::numeric_limits<TCInt>::min());
  if (ArrayMode != 1) FArrayNestMode = ArrayMode;

  const TPath& first = Paths.front();
  // An x of MaxSingle or more marks the start as unset. A given start is listed as it is, without
  // a region test, while the walk goes on from its integer form.
  if (FArrayStart.x >= MaxSingle) {
    std::int32_t index = -1;
    if (CornerMode == 1) {
      walk.Cursor = TPathUtils::TopLeftPoint(first, index, 100);
    } else if (CornerMode == 2) {
      walk.Cursor = TPathUtils::RightBottomPoint(first, index, 100);
    } else {
      walk.Cursor = TPathUtils::LeftTopPoint(first, index);
    }
    result.push_back(TPathUtils::CreatePoint2D(walk.Cursor));
  } else {
    walk.Cursor = TPathUtils::CreateIntPoint(FArrayStart);
    result.push_back(FArrayStart);
  }
  // For a single copy, or an outline of more than 500000 points, the start alone is the answer and
  // the costly growth is skipped.
  if (Count == 1 || first.size() > 500000) return result;

  walk.Axis = AlongAxis(t1);
  TPoint2D step;
  if (walk.Axis == -1) {
    step = ArrayMode == 1 ? TPoint2D(t1.Length(), 0.0) : t1;
  } else if (walk.Axis == 1) {
    // A vertical row runs down from the start, but up for corner mode 2, whose own start is the
    // right-bottom point.
    step = CornerMode == 2 ? TPoint2D(0.0, t1.Length()) : TPoint2D(0.0, -t1.Length());
  } else {
    step = AxisArrayVector(t1);
  }
  walk.Step = TPathUtils::CreateIntPoint(step);

  // The test region: the piece grown by a hair, never by more than the spacing check allows.
  const TPaths* source = &Paths;
  TPaths simplified;
  double delta = ArrayRegionGrowth;
  if (first.size() > SimplifyAbovePoints) {
    simplified = TPathUtils::SimplifyTPaths(Paths, BigPieceTolerance);
    source = &simplified;
    // The walk now points to a local list, so it must not be kept beyond this call.
    walk.Paths = &simplified;
    delta = ArrayRegionGrowth - BigPieceTolerance * IntScale;
  }
  ClipperLib::ClipperOffset offsetter(2.0, 0.25);
  offsetter.AddPaths(*source, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
  offsetter.Execute(walk.Region, delta);
  if (Count > 99 && ArrayMode != 0 && pathCount > 2) {
    walk.UseBoxes = true;
    walk.Boxes.reserve(walk.Region.size());
    for (const TPath& p : walk.Region) walk.Boxes.push_back(TPathUtils::IntBoundbox(p));
  }

  // Mode 2 yields one plain row, without refinement or second vector. FSchemeCoedge has to be
  // cleared before ExtendRow, which reads it to decide on wide steps.
  if (ArrayMode == 2) {
    if (FUseRectArray != 6) FSchemeCoedge = 0;
    if (walk.Axis == 0 && AlongAxis(t2) == -1) walk.Step = TPathUtils::CreateIntPoint(TPoint2D(t2.Length(), 0.0));
    if (CornerMode == 2) walk.Step = TIntPoint(-walk.Step.X, -walk.Step.Y);
    ExtendRow(walk, result, true);
    return result;
  }

  ExtendRow(walk, result, true);
  // Step.X is an integer, so this admits zero and negative values: vertical rows and rows running
  // left.
  if (Refine && static_cast<double>(walk.Step.X) < 1e-6) {
    RefineColumnFirstStage(walk, result, t1, t2, CornerMode, ArrayMode);
  }
  // The number of positions of pitch |T1.Y| in the plate height; none for a horizontal vector.
  const double h = FAnglePartBnd.Height();
  std::int32_t capacity = 0;
  if (std::fabs(t1.y) >= 1e-6) {
    // Height 100, part height 20 and pitch 10 give floor(80 / 10) + 1 = 9. The limits are applied
    // before the cast because converting an out-of-range double to an integer is undefined.
    const double c = std::floor((FCurrPlateHeight - h) / std::fabs(t1.y)) + 1.0;
    capacity = c > 2147483647.0 ? 2147483647 : (c < -2147483647.0 ? -2147483647 : static_cast<std::int32_t>(c));
  }
  RefineColumnSecondStage(walk, result, t1, t2, CornerMode, ArrayMode, Refine, capacity);

  while (result.size() > static_cast<std::size_t>(Count)) result.pop_back();
  if (result.size() == static_cast<std::size_t>(Count) && ArrayMode == 0 && CornerMode < 2) {
    // With exactly Count positions found, one further step is probed; if it is inside, the amount
    // and not the region ended the line, and the flag is cleared.
    walk.Cursor = Add(walk.Cursor, walk.Step, true);
    if (InRegion(walk, walk.Cursor)) FArrayAmountEnough = false;
  }
  const std::size_t lineCount = result.size();
  // The fill must run before the size is compared, so the mode changes only when positions were
  // really added.
  if (FillAlongSecondVector(walk, result, t1, t2, CornerMode, ArrayMode, Refine) && result.size() > lineCount) {
    FArrayNestMode = std::fabs(t1.x) >= 1e-6 ? 3 : 1;
  }
  return result;
}

}  // namespace quorvan
