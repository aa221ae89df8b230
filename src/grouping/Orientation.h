// Orientation of parts before they are placed: the start turn of a part scored by the empty space
// beside the sides of its box, the extra turn that puts the larger empty space at the bottom, the
// regular angles of packs and shapes, and the tilt that lays a long part across a plate's short
// side.
//
// Contract of the unit:
// - Free functions of namespace quorvan::orientation; they keep no state. Angles are degrees,
//   counter-clockwise positive, unless a name says radians. Outlines and rectangles are read, not
//   changed; TryNestAngle makes the plate outline it is given run clockwise.
// - Integer geometry is at model × 100000; integer areas / 1e10 give model areas.
// - Empty-side scoring: the four side spaces are measured once per call; a call costs four
//   offset-and-union operations and one more union for the first tie at a mirror turn.
// - Engine calls (array translations, array information, pair recommendations) go to the shape's
//   pack on its document's engine; their exceptions pass to the caller, except inside the
//   symmetry step of the start angle, where any exception is logged ("Error in Sysmmetry
//   Calc!!!", TCerr) and the routine goes on without an attach angle.
// - The start angle lowers the shape's unit angle (an atomic field) to 360 / m for a shape with
//   m-fold rotational symmetry when that is smaller; nothing else of the shape changes.
// - Tilts are counted in hundredths of a degree, so every tilt found lies on the 0.02° grid.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestGeometricPack;
class TNestPartShape;

namespace orientation {

// The empty space beside the four sides of an outline's box (0 right, 1 top, 2 left, 3 bottom).
struct TSideSpace {
  std::array<double, 4> E1{};  // largest empty piece beside the side, model area, at least 1e-12
  std::array<double, 4> E2{};  // second largest, at least 1e-13
  double Q = 0.0;              // the second-smallest E1
  double Area = 0.0;           // signed integer area of the outline as passed in
  TPath Path;                  // the outline as a clockwise integer path
  TIntRect Box{};              // its integer box
};

// The signed turn in radians, in (-pi, pi], that brings the direction of From onto that of To.
inline double TurnRadian(const TPoint2D& From, const TPoint2D& To) {
  return std::atan2(From.CrossMul(To), From.DotMul(To));
}
// The outer outline of the shape's first polygon; ENestError naming Func when there is none.
const TVPolyline2D& FirstOutline(TNestPartShape* Shape, const char* Func);

// The side spaces of an outline (which must enclose an area).
TSideSpace CalcSideSpace(const TVPolyline2D& Outline);
// The score of the quarter turn Theta (a multiple of 90) and its Mode (0, 1 mirror turn, 2).
double CalcTurnScore(const TSideSpace& Space, std::int32_t Theta, std::int32_t& Mode);
// More of the outline's area lies in the lower half of its box than in the upper half.
bool IsLowerHalfHeavier(const TSideSpace& Space);

// The best of the turns 0, 90, 180, 270 (QuarterTurns) or 0, 180, at most TurnCount turns beyond
// 0; Score receives its score, SecondAngle -1 or a second good turn at 90 degrees to it.
std::int32_t GetSmartRotation(const TVPolyline2D& Outline, bool QuarterTurns, std::int32_t TurnCount, double& Score,
                              std::int32_t& SecondAngle);

// The extra turn (0, 180, -90 or 90) that puts the larger empty space of the shape at Angle,
// together with its array neighbour, at the bottom.
std::int32_t GetSmartRotationX(TNestPartShape* Shape, double Angle);

// The symmetry queries of the start angle (the geometry layer's by default).
struct TSymmetryKit {
  std::function<bool(const TVPolyline2D&, int&, std::vector<TLine2D>&)> AxisSymmetry;
  std::function<bool(const TVPolyline2D&, int&, TPoint2D&)> RotateSymmetry;
  static TSymmetryKit Default();
};

// The start turn of a shape, relative to PreTurn (90 and -90 turn the outline first, any other
// value counts as 0), for the job's AngleStep. AttachAngle receives 0 or the free turn that sets
// the array direction or a symmetry axis upright, SymAngle 0 or the symmetry turn that did not win.
// A shape without an outline raises ENestError.
std::int32_t GetSmartRotation(TNestPartShape* Shape, std::int32_t AngleStep, std::int32_t PreTurn,
                              double& AttachAngle, double& SymAngle, const TSymmetryKit& Kit = TSymmetryKit::Default());

// The second-turn check of the start angle: R1 or R2 (turns relative to PreTurn), after comparing
// how many array pitches the shape's height spans at each turn and, when that does not decide,
// the best pair groups of short columns of copies at both turns.
std::int32_t CheckSecondTurn(TNestPartShape* Shape, std::int32_t R1, std::int32_t R2, std::int32_t PreTurn);

// The regular angle of a pack in [0, 360), -1 for no pack, no member or no outline.
double CalcRegularAngle(const TNestGeometricPack* Pack);
// The regular angle of a shape in radians, not above 2 pi (it may be negative); 0 when its pack
// has no regular angle.
double CalcShapeRegularAng(TNestPartShape* Shape, bool WithGap);

// The angle that lays the outline's long edge across the rectangle's short side, tilted by the
// smallest tilt from 0 upwards that makes it fit; the untilted angle when it fits already; -1 when
// no tilt fits.
double CalcTiltAngle(const TVPolyline2D& Outline, const TRect2D& Rect);
// As CalcTiltAngle with the tilt searched from -45 to 0.
double CalcTiltAngleCcw(const TVPolyline2D& Outline, const TRect2D& Rect);
// The turn (degrees in [0, 360)) at which the outline's extent across the rectangle's short side
// just stays below that side, searched from the alignment of its MABB's long edge across the side
// (answered itself when that edge fits) by tilts from -80 degrees upward (Ccw) or from +80 degrees
// downward (Cw) in scans of 20 steps of 4, 0.2 and 0.01 degrees; the last fitting tilt t gives the
// alignment turn less t. -1 when the tilt of 80 degrees does not fit, or without a box.
double CalcFitTiltCcw(const TVPolyline2D& Outline, const TRect2D& Rect);
double CalcFitTiltCw(const TVPolyline2D& Outline, const TRect2D& Rect);
// The outline turned by Angle fits inside the plate outline: its inner no-fit polygon has a path
// (Paths receives it, else stays empty). The plate outline is made clockwise.
bool TryNestAngle(const TVPolyline2D& Outline, TVPolyline2D& PlateOutline, double Angle, TPaths& Paths);
// CalcTiltAngle when it is 0 or more and TryNestAngle confirms it; -1 otherwise (Paths empty).
double CalcRectTiltAngle(const TVPolyline2D& Outline, const TRect2D& Rect, TVPolyline2D& PlateOutline, TPaths& Paths);

}  // namespace orientation
}  // namespace quorvan
