/*
 * Does the arithmetic, index checks and ordering rules of small records shared by the nesters. The
 * comparers answer 1, 0 or -1 through subtraction, and the order of the operands decides the
 * direction of the sort. Placed parts are compared on one axis first, and the other axis counts
 * only when the first is within the tolerance. SortNestedParts hands that rule to the part list's
 * own sort.
 */
#include "blocknest/SharedRecords.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/NestError.h"

namespace quorvan {

double TMovingMean::Move(double Value) {
  // Rebuilds the old sum from the mean, so N must still be the old count here: N 2, Mean 3 and
  // Value 6 give (3 * 2 + 6) / 3 = 4.
  Mean = (Mean * N + Value) / (N + 1);
  ++N;
  if (Value < Min) Min = Value;
  if (Value > Max) Max = Value;
  return Mean;
}

TId2Width* TWdSortedList::operator[](std::int32_t Index) const {
  // Tested while still signed, since a negative index cast to size_t would become a huge one.
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)].get();
}

TId2Width* TWdSortedList::Add(std::unique_ptr<TId2Width> Item) {
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

std::int32_t TWdSortedList::CompareByWidth(const TId2Width& Left, const TId2Width& Right) {
  // Right minus left puts wide entries first: widths 5 and 8 give 3, so 1, and the 5 goes behind
  // the 8.
  const double d = Right.Width - Left.Width;
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

void TWdSortedList::SortbyWidth() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    return CompareByWidth(*a, *b) < 0;
  });
}

void TBuckleArrayInfo::Clear() {
  TransList1.clear();
  TransList2.clear();
  Angle1 = -1.0;
  Angle2 = -1.0;
  ArrayDis = TPoint2D(-1.0, 0.0);
  IsCoedged = false;
  MinAmount = 2;
}

double TBuckleArrayInfo::TransXDiff() const {
  if (TransList1.empty() || TransList2.empty()) return 0.0;
  return std::fabs(TransList2.front().x - TransList1.front().x);
}

bool THeuristicsList::ContainsOrder(std::uint8_t Order) const {
  return std::any_of(begin(), end(), [Order](const TMetaHeuristics& h) { return h.NestOrder == Order; });
}

bool THeuristicsList::ContainsNotDefault(std::int32_t Index) const {
  const std::size_t start = static_cast<std::size_t>(std::max<std::int32_t>(0, Index));
  for (std::size_t i = start; i < size(); ++i) {
    const TMetaHeuristics& h = (*this)[i];
    // An entry with order 255 differs from the default yet does not count, hence both tests.
    if (h.NestOrder < NoOrder && !h.IsDefault()) return true;
  }
  return false;
}

namespace {

std::int32_t SignOf(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

}  // namespace

std::int32_t TXYComparer::Compare(const TNestedPart* Left, const TNestedPart* Right) const {
  const TPoint2D cl = Left->BoundBox().CenterPoint();
  const TPoint2D cr = Right->BoundBox().CenterPoint();
  // Centres (10, 5) and (10.006, 8) tie in x, so y decides: 8 - 5 gives 1 and the left part goes
  // second.
  if (std::fabs(cl.x - cr.x) >= Tolerance) return SignOf(cl.x - cr.x);
  return SignOf(cr.y - cl.y);
}

std::int32_t TYXComparer::Compare(const TNestedPart* Left, const TNestedPart* Right) const {
  const TPoint2D cl = Left->BoundBox().CenterPoint();
  const TPoint2D cr = Right->BoundBox().CenterPoint();
  if (std::fabs(cr.y - cl.y) >= Tolerance) return SignOf(cr.y - cl.y);
  return SignOf(cl.x - cr.x);
}

void SortNestedParts(TNestedParts& Parts, const TXYComparer& Comparer) {
  Parts.Sort([&Comparer](const TNestedPart* l, const TNestedPart* r) { return Comparer.Compare(l, r); });
}

}  // namespace quorvan
