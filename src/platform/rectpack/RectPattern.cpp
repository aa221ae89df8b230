/*
 * Answers cost, equality and column queries about one plate layout through the TBCPPattern
 * interface. Results are worked out afresh from the stored rectangles on each call, so changes
 * made through Rects() show in the next answer. Equality and the column depend on ids and counts,
 * not on where the rectangles lie.
 */
#include "platform/rectpack/RectPattern.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double SizeTolerance = 1e-6;

int Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

TRectPattern::TRectPattern(TNestedRects rects, const TRect2D& plateRect)
    : FRects(std::move(rects)), FPlateRect(plateRect) {
  // A NaN area would make Sign answer 0 against any cost, so non-finite corners must stop here.
  const bool finite = std::isfinite(plateRect.xmin) && std::isfinite(plateRect.ymin) &&
                      std::isfinite(plateRect.xmax) && std::isfinite(plateRect.ymax);
  if (!finite || !plateRect.IsValid()) throw ENestError("TRectPattern: invalid plate rectangle");
}

std::unique_ptr<TBCPPattern> TRectPattern::Copy() const { return std::make_unique<TRectPattern>(*this); }

double TRectPattern::Cost() const { return FPlateRect.AreaAbs(); }

double TRectPattern::PartialCost() const { return FRects.BoundBox().AreaAbs(); }

bool TRectPattern::IsEqual(const TBCPPattern& other) const {
  const auto* o = dynamic_cast<const TRectPattern*>(&other);
  if (o == nullptr) return false;
  if (std::fabs(FPlateRect.Width() - o->FPlateRect.Width()) > SizeTolerance) return false;
  if (std::fabs(FPlateRect.Height() - o->FPlateRect.Height()) > SizeTolerance) return false;
  if (FRects.Count() != o->FRects.Count()) return false;
  // Both lists come in id order, so placing order is irrelevant: ids 3, 1, 3 and 1, 3, 3 both give
  // (1,1), (3,2).
  return CountById() == o->CountById();
}

int TRectPattern::CompareCost(const TBCPPattern& other) const {
  const int byCost = Sign(Cost(), other.Cost());
  if (byCost != 0) return byCost;
  return Sign(PartialCost(), other.PartialCost());
}

void TRectPattern::GetColumn(std::vector<double>& column, std::int32_t vecSize) const {
  if (vecSize < 0) throw ENestError("TRectPattern: negative column length");
  column.assign(static_cast<std::size_t>(vecSize), 0.0);
  for (const auto& r : FRects) {
    const std::int32_t id = r.NestRect.Id;
    // The range test precedes the cast, since a negative id would turn into a huge index.
    if (id >= 0 && id < vecSize) column[static_cast<std::size_t>(id)] += 1.0;
  }
}

std::vector<std::pair<std::int32_t, std::int32_t>> TRectPattern::CountById() const {
  std::map<std::int32_t, std::int32_t> counts;
  for (const auto& r : FRects) ++counts[r.NestRect.Id];
  return {counts.begin(), counts.end()};
}

}  // namespace quorvan
