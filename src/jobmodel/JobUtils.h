// Small routines of the job model shared by the part shapes and the nesters: the common-edge mode
// of a parameter record, the part counts of placed parts, tests on array vectors, angles and
// outlines, the second array vector of a shape and a spreading visiting order.
//
// Contract of the unit:
// - GetCoedgeType answers −1 (no common edges), 0 (all parts, safety gap checked), 1 (some parts,
//   the standard two-part mode), 2 (all parts) or 3 (some parts, another mode).
// - PolySimilarToCircle reads the polyline as a ring (a repeated closing point changes nothing);
//   fewer than three points, a box without height or without width, or any quantity that is not
//   finite answer false. It never raises.
// - CollectAmount adds, for every placed part whose shape is an input part (TNestPart), 1 to the
//   count of its origin part (the unmirrored part of a mirror part); a placed part group adds the
//   counts of its members, walked recursively; other shapes add nothing.
// - Angles of the angle tests are degrees, normalised to [0, 360) first; rounding is halves to
//   even.
// - IsNearlyXYAlign answers false for a rectangle without width or height. CalcSecondArrayTrans
//   raises ENestError "Error Input!!!" for a first vector shorter than 1e-6 and for a row that
//   would need more than MaxSecondArrayRow copies; it passes the engine's exceptions on and frees
//   its packs on every path. CalcRot2X raises ENestError for fewer than three points.
// - GenerateIntervalOrder answers every index 0 .. n exactly once (an empty list for n < 0).
// All are free of state and safe on any thread (CollectAmount for a counts dictionary of its own).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ArrayInfo.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

std::int32_t GetCoedgeType(const TNsParam& Param);

// True when the ring is a circle within tolerance: a box square within 1 %, an area ratio to the
// box strictly between 0.785 and 0.7856, a smallest enclosing circle of radius R above 0.01 whose
// radius agrees with a quarter of width plus height within 0.02 and 0.005 R, and an area within
// 1 % of π R².
bool PolySimilarToCircle(const TVPolyline2D& Poly);

void CollectAmount(const TNestedParts& Parts, TShapeCountDict& Counts);

class TGroupClusterDict;
class TNestPartShape;

// The most copies of a row that CalcSecondArrayTrans builds.
inline constexpr std::int32_t MaxSecondArrayRow = 10000;

// --- Array vectors ---
// The second array vector of the shape at Angle (degrees) for the first vector T1: the engine's
// array translation (Mode, NFP type 2, with spacing) of a row of copies along T1 that spans the
// shape's turned box.
TPoint2D CalcSecondArrayTrans(TNestPartShape& Shape, double Angle, const TPoint2D& T1, std::int32_t Mode);
// The lattice lies along an axis and its second vector is longer than 0.1.
bool IsArrayMode1(const TArrayInfo& Info);
// An axis-aligned lattice whose rows nearly fill the rectangle across (slack ratio 0.025).
bool IsNearlyXYAlign(const TArrayInfo& Info, const TRect2D& Rect, double Gap);
// Some step between consecutive points (from the third point on) is neither the first step nor
// the first step lengthened by Step.
bool IsMultiArray(const TVPoint2DList& Points, double Step);
// The turn (radians) that lays the longer of the first two steps of the points onto the x axis.
double CalcRot2X(const TVPoint2DList& Points);

// --- Angles (degrees) ---
bool IsRegularAngle(double Angle, double Tol);
bool Is180Angle(double Angle, double Tol);
// The angle between the direction and the nearest axis, in [0, 45].
double MinAngleBetweenAxis(double Angle);

// --- Outlines ---
// The rectangle Rect with its four corners cut away: the poly leaves small corner windows almost
// empty (see the implementation).
bool IsOpenCornerRectangle(const TVPolyline2D& Poly, const TRect2D& Rect, double Gap);
// Some NFP of the list holds more than one path.
bool NFPHasHole(const TPathsList& List);

// --- Other ---
// The indices 0 .. n in a spread order: every third from 0, every fourth from 4, then the rest
// ascending.
std::vector<std::int32_t> GenerateIntervalOrder(std::int32_t n);
// Writes nothing.
void OutputAllPartGroups(const TNestPartShapes& Shapes, const TGroupClusterDict* Dict);

}  // namespace quorvan
