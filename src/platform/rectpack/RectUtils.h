// Rectangle routines of the rectangle packers.
//
// - Rect2DHolds90(outer, inner): 3 when inner fits into outer by size, straight or turned by 90
//   degrees (each side within 1e-6), 0 otherwise (also for invalid or non-finite rectangles).
//   Positions are not compared.
// - Rect2DHolds(outer, inner, tolerance): the same size test without the turn: 3 when inner's
//   width and height are each at most outer's plus the tolerance, 0 otherwise (also for invalid
//   or non-finite rectangles).
// - Rect2DSizeEquals(a, b, tolerance): true when the widths and the heights each differ by at most
//   the tolerance (not crosswise: a 10 x 20 and a 20 x 10 rectangle differ); false for invalid or
//   non-finite rectangles or a tolerance that is not a number.
// - Rect2DRotateAABB(rect, radian): the axis-aligned box of the rectangle turned by the radian
//   about the origin (a quarter turn of (0, 0)-(w, h) gives (−h, 0)-(0, w)); the invalid
//   rectangle for an invalid one.
// - CalcCoedgeLength(rects): the total length along which the boxes of two placed rectangles
//   touch (one's right edge on the other's left edge, or one's top edge on the other's bottom
//   edge, within the tolerance), each touching pair counted once.
// - WriteRectsToFile(rects, plate, text): writes the kinds and the plate into a new debug geometry
//   file (TDebugGeometryFile, so only into the folder the debug switch names; nothing at all when
//   it is off): a "# " line with the text (line breaks become blanks), the plate as a polyline and
//   per kind a "# rect <position> id <id> amount <amount> value <value>" line and its rectangle.
//   Answers the file written, empty when none was. Never fails the work it watches.
#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

std::int32_t Rect2DHolds90(const TRect2D& outer, const TRect2D& inner);
std::int32_t Rect2DHolds(const TRect2D& outer, const TRect2D& inner, double tolerance);
bool Rect2DSizeEquals(const TRect2D& a, const TRect2D& b, double tolerance);
TRect2D Rect2DRotateAABB(const TRect2D& rect, double radian);

double CalcCoedgeLength(const TNestedRects& rects, double tolerance = 1e-4);

std::string WriteRectsToFile(const TNestRectList& rects, const TRect2D& plate, const std::string& text);

}  // namespace quorvan
