// Small records and lists that the block nesters, the grouping routines, the regular nesters, the
// strategy driver, the scatter placement and the job driver share: a running mean, the
// width-sorted list of shape indexes, the cached description of a buckled (two-row) array, the
// heuristic choice record with its list, and two orderings of placed parts by position.
//
// Contract of the unit:
// - TMovingMean is a plain value. A new one has N 0, Mean 0, Max the lowest finite double and Min
//   the largest; Move tests both extremes on every value, so the first value sets both.
// - TWdSortedList owns its entries. SortbyWidth puts the widest first; equal widths keep no
//   particular order (the sort is stable, so they keep the order they had).
// - TBuckleArrayInfo owns its two translation lists. Clear empties both and resets the angles to
//   -1, ArrayDis to (-1, 0), IsCoedged to false and MinAmount to 2, as a new record has them.
// - TMetaHeuristics is a plain value; equality compares all six fields, Node (a result-tree node
//   it borrows) by address, and IsDefault is equality with Create. THeuristicsList holds values.
// - TXYComparer and TYXComparer order placed parts by the centres of their bound boxes, taking
//   coordinates within 0.01 as equal. That tolerance is not transitive (0, 0.006, 0.012), so they
//   are no strict weak order: sort with them only through SortNestedParts (a stable merge sort that
//   stays in bounds and gives one order for one input), never std::sort.
// - None of these lock: each is used by one thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "jobmodel/results/NestedPart.h"

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TResultTree;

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

struct TMetaHeuristics {
  std::uint8_t Placement = 0;
  std::uint8_t Selection = 0;
  std::uint8_t NestOrder = 0;  // 255: no order
  std::int32_t IterPlate = -1;
  std::int64_t PlateId = -1;
  TResultTree* Node = nullptr;  // borrowed

  static TMetaHeuristics Create() { return TMetaHeuristics(); }
  bool IsDefault() const { return *this == Create(); }
  bool operator==(const TMetaHeuristics&) const = default;
};

class THeuristicsList : public std::vector<TMetaHeuristics> {
 public:
  using std::vector<TMetaHeuristics>::vector;
  static constexpr std::uint8_t NoOrder = 255;

  // Some entry has the nest order.
  bool ContainsOrder(std::uint8_t Order) const;
  // Some entry from position max(0, Index) on has a nest order below 255 and is not default;
  // false when the start lies past the end.
  bool ContainsNotDefault(std::int32_t Index) const;
};

// Smaller x first; centres within 0.01 in x: larger y first.
class TXYComparer {
 public:
  static constexpr double Tolerance = 0.01;
  virtual ~TXYComparer() = default;
  virtual std::int32_t Compare(const TNestedPart* Left, const TNestedPart* Right) const;
};

// Larger y first; centres within 0.01 in y: smaller x first.
class TYXComparer : public TXYComparer {
 public:
  std::int32_t Compare(const TNestedPart* Left, const TNestedPart* Right) const override;
};

// Sorts the placed parts by the comparer (stable; see the header comment).
void SortNestedParts(TNestedParts& Parts, const TXYComparer& Comparer);

}  // namespace quorvan
