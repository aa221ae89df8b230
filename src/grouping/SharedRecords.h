// Small records and lists that the strategy driver, the scatter placement and the job driver
// share with the grouping routines: a running mean, the width-sorted list of shape indexes, and
// the cached description of a buckled (two-row) array.
//
// Contract of the unit:
// - TMovingMean is a plain value. A new one has N 0, Mean 0, Max the lowest finite double and Min
//   the largest; Move tests both extremes on every value, so the first value sets both.
// - TWdSortedList owns its entries. SortbyWidth puts the widest first; equal widths keep no
//   particular order (the sort is stable, so they keep the order they had).
// - TBuckleArrayInfo owns its two translation lists. Clear empties both and resets the angles to
//   -1, ArrayDis to (-1, 0), IsCoedged to false and MinAmount to 2, as a new record has them.
// - None of these lock: each is used by one thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

struct TMovingMean {
  std::int32_t N = 0;
  double Mean = 0.0;
  double Max = std::numeric_limits<double>::lowest();
  double Min = std::numeric_limits<double>::max();

  static TMovingMean Create() { return TMovingMean(); }
  // Adds one value and answers the new mean.
  double Move(double Value);
};

class TId2Width {
 public:
  TId2Width(std::int32_t AId, double AWidth) : Id(AId), Width(AWidth) {}
  std::int32_t Id;
  double Width;
};

class TWdSortedList {
 public:
  TWdSortedList() = default;
  TWdSortedList(const TWdSortedList&) = delete;
  TWdSortedList& operator=(const TWdSortedList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The entry at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TId2Width* operator[](std::int32_t Index) const;
  TId2Width* Add(std::unique_ptr<TId2Width> Item);
  void Clear() { FItems.clear(); }
  // Widest first.
  void SortbyWidth();
  // Sign(Right.Width - Left.Width).
  static std::int32_t CompareByWidth(const TId2Width& Left, const TId2Width& Right);

 private:
  std::vector<std::unique_ptr<TId2Width>> FItems;
};

class TBuckleArrayInfo {
 public:
  TBuckleArrayInfo() = default;
  TBuckleArrayInfo(const TBuckleArrayInfo&) = delete;
  TBuckleArrayInfo& operator=(const TBuckleArrayInfo&) = delete;

  void Clear();
  // Both lists hold the same number of translations.
  bool SameAmount() const { return TransList1.size() == TransList2.size(); }
  // |x of the first translation of TransList2 - x of the first of TransList1|; 0 when either is
  // empty.
  double TransXDiff() const;

  TVPoint2DList TransList1;
  TVPoint2DList TransList2;
  double Angle1 = -1.0;
  double Angle2 = -1.0;
  TPoint2D ArrayDis{-1.0, 0.0};
  bool IsCoedged = false;
  std::int32_t MinAmount = 2;
};

}  // namespace quorvan
