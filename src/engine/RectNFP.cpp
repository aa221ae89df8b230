/*
 * Provides a shortcut for outlines that are axis-parallel rectangles: their NFP follows from
 * adding two boxes. TRectOutlines remembers the answer, including a negative one, per shape id,
 * quarter turn and fit-gap flag, under a read-write lock. An empty answer means the shortcut does
 * not apply.
 */
#include "engine/RectNFP.h"

#include <cmath>

#include "engine/EngineUtils.h"
#include "engine/PartModel.h"
#include "platform/geometry/Point2D.h"
#include "platform/nfp/NFPGeometry.h"

namespace quorvan {
namespace {

constexpr std::int32_t QuarterTurn = LocalFullTurn / 4;

}  // namespace

std::optional<TRectBox> TRectNFP::AxisRectBox(const TVHPolygonList& Outline) {
  if (Outline.Count() != 1 || Outline[0].Count() != 1) return std::nullopt;
  const TVPolyline2D& ring = Outline[0].Outer();
  std::size_t n = ring.Count();
  if (n >= 2 && ring.First() == ring.Last()) --n;  // the calculator drops the closing point too
  if (n != 4) return std::nullopt;
  std::array<TIntPoint, 4> p;
  for (std::size_t i = 0; i < 4; ++i) {
    const TPoint2D& q = ring[i];
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > MaxModelCoord ||
        std::fabs(q.y) > MaxModelCoord)
      return std::nullopt;  // the calculator's own path reports it
    // From here on all tests are exact, on integer coordinates.
    p[i] = TIntPoint(ToIntCoord(q.x), ToIntCoord(q.y));
  }
  TRectBox b{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const TIntPoint& q : p) {
    b.MinX = std::min(b.MinX, q.X);
    b.MaxX = std::max(b.MaxX, q.X);
    b.MinY = std::min(b.MinY, q.Y);
    b.MaxY = std::max(b.MaxY, q.Y);
  }
  if (b.MaxX - b.MinX < MinSide || b.MaxY - b.MinY < MinSide) return std::nullopt;
  // Four corners, each step along one side: the ring is the rectangle, walked either way.
  for (std::size_t i = 0; i < 4; ++i) {
    const TIntPoint& a = p[i];
    const TIntPoint& c = p[(i + 1) % 4];
    if ((a.X != b.MinX && a.X != b.MaxX) || (a.Y != b.MinY && a.Y != b.MaxY)) return std::nullopt;
    // Exactly one coordinate must change per step; equal truth values mean both changed or neither
    // did.
    if ((a.X == c.X) == (a.Y == c.Y)) return std::nullopt;  // a diagonal step or a repeated corner
  }
  return b;
}

TNFP TRectNFP::NFPOf(const TRectBox& Sub, const TRectBox& Obj) {
  // The object around the subject turned by half a turn: their boxes add up.
  const TCInt x0 = Obj.MinX - Sub.MaxX, x1 = Obj.MaxX - Sub.MinX;
  const TCInt y0 = Obj.MinY - Sub.MaxY, y1 = Obj.MaxY - Sub.MinY;
  return TNFP(TPaths{TPath{TIntPoint(x0, y0), TIntPoint(x1, y0), TIntPoint(x1, y1), TIntPoint(x0, y1)}}, ntExact);
}

std::optional<TRectBox> TRectOutlines::Of(TBasePart& Part, std::int64_t ShapeId, std::int32_t Angle,
                                          bool WithFitGap) {
  if (Angle < 0 || Angle >= LocalFullTurn || Angle % QuarterTurn != 0) return std::nullopt;
  // Two slots per quarter turn: three quarter turns with fit gap give 3 * 2 + 1 = 7, the highest
  // slot.
  const std::size_t slot = static_cast<std::size_t>(Angle / QuarterTurn) * 2 + (WithFitGap ? 1 : 0);
  {
    TReadGuard<TRWLock> guard(FLock);
    const auto it = FShapes.find(ShapeId);
    if (it != FShapes.end() && it->second.State[slot] != rsUnknown) {
      if (it->second.State[slot] == rsNone) return std::nullopt;
      return it->second.Box[slot];
    }
  }
  // Computed with no lock held, so two threads may do the same work; each then stores its own
  // result.
  const TAnglePart* at = Part.GetAnglePart(Angle);
  const TVHPolygonListPtr outline = WithFitGap ? at->OriHPolygonsWithFitGap() : at->OriHPolygons();
  const std::optional<TRectBox> box = outline ? TRectNFP::AxisRectBox(*outline) : std::nullopt;
  if (Part.GetShapeId() != ShapeId) return box;  // renewed meanwhile: answered, not kept
  TWriteGuard<TRWLock> guard(FLock);
  TShape& shape = FShapes[ShapeId];
  shape.State[slot] = box ? rsRect : rsNone;
  if (box) shape.Box[slot] = *box;
  return box;
}

// A later request for this id examines the outline afresh.
void TRectOutlines::Remove(std::int64_t ShapeId) {
  TWriteGuard<TRWLock> guard(FLock);
  FShapes.erase(ShapeId);
}

void TRectOutlines::Clear() {
  TWriteGuard<TRWLock> guard(FLock);
  FShapes.clear();
}

}  // namespace quorvan
