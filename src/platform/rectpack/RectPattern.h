// A cutting pattern of the rectangle packers: one plate layout (placed rectangles on a plate
// rectangle), as the column-generation and SVC packers hand it out in a TBCPSolution.
//
// The six operations the solution holder uses:
// - Copy: an independent pattern with the same rectangles, plate and no-jostle flag;
// - Cost: the plate's area;
// - PartialCost: the area of the placed rectangles' common box (0 without rectangles);
// - IsEqual: the same plate size (within 1e-6) and the same column (as many placed rectangles of
//   every id); a pattern of another type is never equal;
// - CompareCost: by cost, then by partial cost (exact comparisons, a strict weak order);
// - GetColumn: entry i is the number of placed rectangles with id i, for 0 <= i < vecSize; ids
//   outside that range are not counted.
// The no-jostle flag tells the caller not to compact the layout. An invalid or non-finite plate
// rectangle raises ENestError. Not synchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rectpack/BCPSolution.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TRectPattern : public TBCPPattern {
 public:
  TRectPattern(TNestedRects rects, const TRect2D& plateRect);

  std::unique_ptr<TBCPPattern> Copy() const override;
  double Cost() const override;
  double PartialCost() const override;
  bool IsEqual(const TBCPPattern& other) const override;
  int CompareCost(const TBCPPattern& other) const override;
  void GetColumn(std::vector<double>& column, std::int32_t vecSize) const override;

  TNestedRects& Rects() { return FRects; }
  const TNestedRects& Rects() const { return FRects; }
  const TRect2D& PlateRect() const { return FPlateRect; }
  bool NoJostle() const { return FNoJostle; }
  void SetNoJostle(bool value) { FNoJostle = value; }

 private:
  // (id, count) pairs ordered by id.
  std::vector<std::pair<std::int32_t, std::int32_t>> CountById() const;

  TNestedRects FRects;
  TRect2D FPlateRect;
  bool FNoJostle = false;
};

}  // namespace quorvan
