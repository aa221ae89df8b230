// Free routines of the job model on plates, rectangles and outlines: the size key of equal-sized
// plates and blocks, and a point well inside a closed polyline.
//
// Contract of the unit:
// - RectangleSizeCode(rect): s := min(width, height); k := nearbyint(s × 1000) when s < 10001.0,
//   else nearbyint(s × 100); code := k × 100000000007 + nearbyint(|area| × 100), computed in
//   unsigned 64-bit arithmetic (so a wrap is defined) and answered as a signed 64-bit value.
//   Rectangles of the same short side and area share a code, whatever their orientation. A side
//   or area that is not finite, or a term beyond the signed 64-bit range, raises ENestError.
// - FindInnerPoint(poly, pt) sets the polyline clockwise (it changes the caller's polyline), then
//   tries squares of side 2, 0.2, 0.02 and 0.002 with their corner at the origin, inside the
//   polyline by the exact inner-fit NFP; at the first square that fits, pt := the first point of
//   the first path plus the square's centre and the answer is true. When none fits the answer is
//   false and pt is not written. Free of state; safe on any thread.
// - RectCanHold(a, b) compares the sorted sides of two rectangles with room to spare: b fits
//   inside a, turned by a quarter turn if need be, when short side of b + 0.0001 < short side of a
//   and long side of b + 0.0001 < long side of a; equal rectangles do not fit, and an invalid
//   rectangle neither holds nor is held.
// - CreateAABB(points) reads the first three points p0, p1, p2 of consecutive corners of a turned
//   box and answers the rectangle from (0, 0) to (|p2 − p1|, |p1 − p0|); a list of fewer than
//   three points raises ENestError "Error in FUNC[CreateAABB]".
#pragma once

#include <cstdint>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

std::int64_t RectangleSizeCode(const TRect2D& Rect);

bool FindInnerPoint(TVPolyline2D& Poly, TPoint2D& Pt);

// --- Rectangle fit tests ---
bool RectCanHold(const TRect2D& A, const TRect2D& B);
TRect2D CreateAABB(const TVPoint2DList& Points);
TRect2D CreateAABB(const TVPolyline2D& Points);

}  // namespace quorvan
