// Free routines of the job model on plates, plain rectangles and the rectangle-packer records:
// rectangle comparisons, the kind with the most area, alterable plates and narrow plates, the
// positions at which a bound box may stand on a plate, a first-fit regular array from the top-left
// corner of a rectangular plate, a band test, one-column counts and points on a plate outline at
// the middle and the upper quarter of its height. They hold no state.
//
// Contract of the unit:
// - Angles: XFirstNest takes degrees; CalcBoundBoxNFP turns by a quarter turn only.
// - CompareRectArea answers 0 when the absolute areas differ by less than 0.001, 1 when A is the
//   smaller and −1 when A is the larger, so that a sort by it puts the larger first.
// - FindRectAreaMax: the index of the kind with the largest rectangle area × amount, the first one
//   on ties; −1 for an empty list or when no product is positive.
// - AddAlterablePlates appends the plates of TNestPlate::CreateAlterablePlates to the plate list
//   and hands their ownership to Owned (the list never owns its plates); the owner must keep them
//   while the list refers to them.
// - CreatePlateForRatio: null for a ratio below 1e-6 (or not a number); otherwise a new rectangular
//   plate on the plate's document over its BoundBox cut to the first ratio of its width, gap 0, no
//   mirror, radian 0, no host space. The caller owns it.
// - CalcBoundBoxNFP, shape form: R := the shape's BoundBox, shrunk on every side by Shrink when
//   1e-12 < Shrink ≤ 0.015. On an empty rectangular plate the inner-fit region of R (turned a
//   quarter turn with Turn90) in the plate's BoundBox (TPartNFP::CalcRectInnerNfp; no spacing);
//   otherwise the engine's feasible region of a temporary rectangle part over R at angle 0 (π/2
//   with Turn90) on the plate, NFP type 1, with the part and the plate offsets. Rectangle form:
//   with InnerOnly, or on an empty rectangular plate, the inner-fit region of the rectangle in the
//   plate's BoundBox; otherwise the engine's feasible region of a temporary part over it at angle
//   0, NFP type 2, with the plate offset only. The temporary parts live only for the call.
// - XFirstNest: empty for a plate that is not rectangular or a shape without geometric pack; else
//   the positions of the shape's array (vectors of CalcArrayInfo with x direction, spacing when
//   Gap > 1e-6) in the engine's inner-fit region of its pack inside the plate, from the region's
//   left-top point, lines from the top down (ArrayNest of NestAlgo.h). The counting form answers
//   the number of positions and, when there is at least one, writes RestHeight := height of the
//   plate's BoundBox − height of the union of the shape's boxes at the angle at the positions.
// - OneColumnNest answers 0 when the shape's box does not fit Rect by size (Rect2DHolds code 3,
//   tolerance 1e-6), when Rect's width over the shape's Length is not above 2, or when the length
//   or the row pitch (h + the shape's gap) is not positive and finite.
// - PlateMidLeftPoint / PlateQuarterLeftPoint: the left-most point of the path near the middle
//   (upper quarter) of Rect's height, within a band of |Vec| × 0.75 + 0.5 (LeftTopPoint of
//   NestAlgo.h); false and Pt untouched when the path has no point in the band.
// - The plate routines read a plate that no other thread changes meanwhile; engine errors pass on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class INestSpace;
class TNestDocument;
class TNestPartShape;
class TNestPlate;
class TNestPlates;

std::int32_t CompareRectArea(const TRect2D& A, const TRect2D& B);
std::int32_t CompareRectSpace(const TNestSpace& A, const TNestSpace& B);
std::int32_t FindRectAreaMax(const TNestRectList& Rects);

void AddAlterablePlates(TNestPlates& Plates, std::vector<std::unique_ptr<TNestPlate>>& Owned,
                        TNestDocument* NestDocument, const std::shared_ptr<INestSpace>& Plate, bool AdditionalMirror,
                        double AdditionalRadian);
std::unique_ptr<TNestPlate> CreatePlateForRatio(TNestPlate& Plate, double Ratio);

TPaths CalcBoundBoxNFP(TNestPartShape& Shape, TNestPlate& Plate, double Shrink, bool Turn90);
TPaths CalcBoundBoxNFP(const TRect2D& Rect, TNestPlate& Plate, bool InnerOnly);

TVPoint2DList XFirstNest(TNestPartShape& Shape, TNestPlate& Plate, double Angle, double Gap);
std::int32_t XFirstNest(TNestPartShape& Shape, TNestPlate& Plate, double Angle, double Gap, double& RestHeight);

// L := long side, S := short side of Rect: the band above Occupied takes Rect lying across it
// (container height − occupied height > S and the hypotenuse of that band height and the
// container width > L), or else the band beside it does (the same with widths and heights
// exchanged).
bool MayNestIn(const TRect2D& Rect, const TRect2D& Occupied, const TRect2D& Container);
std::int32_t OneColumnNest(const TRect2D& Rect, TNestPartShape& Shape, bool UseWidth);

bool PlateMidLeftPoint(const TPath& Path, const TRect2D& Rect, const TPoint2D& Vec, TPoint2D& Pt);
bool PlateQuarterLeftPoint(const TPath& Path, const TRect2D& Rect, const TPoint2D& Vec, TPoint2D& Pt);

}  // namespace quorvan
