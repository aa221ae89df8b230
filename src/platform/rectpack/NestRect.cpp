#include "platform/rectpack/NestRect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double SizeTolerance = 1e-6;
constexpr double AngleTolerance = 1e-6;

bool SameSize(const TRect2D& a, const TRect2D& b) {
  const bool straight =
      std::fabs(a.Width() - b.Width()) <= SizeTolerance && std::fabs(a.Height() - b.Height()) <= SizeTolerance;
  const bool turned =
      std::fabs(a.Width() - b.Height()) <= SizeTolerance && std::fabs(a.Height() - b.Width()) <= SizeTolerance;
  return straight || turned;
}

template <class V>
void CheckIndex(const V& items, std::int32_t i, const char* text) {
  if (i < 0 || static_cast<std::size_t>(i) >= items.size()) throw ENestError(text);
}

}  // namespace

TNestSpace::TNestSpace(const TRect2D& rect, std::int32_t ratio, bool isUdf) : Ratio(ratio), IsUdf(isUdf) {
  if (!rect.IsFinite() || !rect.IsValid()) throw ENestError("TNestSpace: invalid plate rectangle");
  Rect = TRect2D(0.0, 0.0, rect.Width(), rect.Height());
}

const TNestSpace& TNestSpaceList::operator[](std::int32_t i) const {
  CheckIndex(FItems, i, "TNestSpaceList: index out of range");
  return FItems[static_cast<std::size_t>(i)];
}

TNestSpace& TNestSpaceList::operator[](std::int32_t i) {
  CheckIndex(FItems, i, "TNestSpaceList: index out of range");
  return FItems[static_cast<std::size_t>(i)];
}

void TNestSpaceList::Insert(std::int32_t i, const TNestSpace& space) {
  if (i < 0 || i > Count()) throw ENestError("TNestSpaceList: index out of range");
  const TNestSpace copy = space;  // the space may be an item of this list
  FItems.insert(FItems.begin() + i, copy);
}

void TNestSpaceList::InsertBegin(const TNestSpaceList& spaces) {
  const std::vector<TNestSpace> copies = spaces.FItems;  // the list may be this one
  FItems.insert(FItems.begin(), copies.begin(), copies.end());
}

void TNestSpaceList::Delete(std::int32_t i) {
  CheckIndex(FItems, i, "TNestSpaceList: index out of range");
  FItems.erase(FItems.begin() + i);
}

bool TNestSpaceList::HasMultiRatio(bool /*flag*/) const {
  for (const auto& s : FItems)
    if (s.Ratio != FItems.front().Ratio) return true;
  return false;
}

bool TNestSpaceList::HasUdf() const {
  return std::any_of(FItems.begin(), FItems.end(), [](const TNestSpace& s) { return s.IsUdf; });
}

std::int32_t TNestSpaceList::TotalRatio() const {
  std::int64_t sum = 0;
  for (const auto& s : FItems) sum += s.Ratio;
  if (sum > INT32_MAX || sum < INT32_MIN) throw ENestError("TNestSpaceList: plate count out of range");
  return static_cast<std::int32_t>(sum);
}

double TNestSpaceList::TotalArea() const {
  double sum = 0.0;
  for (const auto& s : FItems) sum += s.TotalArea();
  return sum;
}

std::int32_t TNestSpaceList::AvgRatio(std::int32_t k) const {
  const std::int32_t n = std::min(k, Count());
  if (n <= 0) return 0;
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < n; ++i) sum += FItems[static_cast<std::size_t>(i)].Ratio;
  return static_cast<std::int32_t>(sum / n);
}

void TNestSpaceList::Sort(const TComparer& compare) {
  if (!compare) throw ENestError("TNestSpaceList: no comparer");
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&compare](const TNestSpace& a, const TNestSpace& b) { return compare(a, b) < 0; });
}

void TNestSpaceList::SortByArea() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TNestSpace& a, const TNestSpace& b) { return a.Area() > b.Area(); });
}

void TNestSpaceList::SortByTotalArea() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TNestSpace& a, const TNestSpace& b) { return a.TotalArea() > b.TotalArea(); });
}

void TNestSpaceList::MergeSameSizeInPlace() {
  std::vector<TNestSpace> kept;
  kept.reserve(FItems.size());
  for (const auto& s : FItems) {
    auto same = std::find_if(kept.begin(), kept.end(), [&s](const TNestSpace& k) {
      return k.IsUdf == s.IsUdf && SameSize(k.Rect, s.Rect);
    });
    if (same != kept.end()) {
      same->Ratio += s.Ratio;
    } else {
      kept.push_back(s);
    }
  }
  FItems = std::move(kept);
}

TNestedRect::TNestedRect(const TNestRect& rect, const TPoint2D& trans, bool isRotate) : NestRect(rect), Trans(trans) {
  SetIsRotate(isRotate);
}

void TNestedRect::SetIsRotate(bool value) {
  IsRotate = value;
  Rotation = value ? std::numbers::pi / 2.0 : 0.0;
}

TRect2D TNestedRect::BoundBox() const {
  const double w = NestRect.Width();
  const double h = NestRect.Height();
  const double x = Trans.x;
  const double y = Trans.y;
  if (IsRotate) return TRect2D(x - h, y, x, y + w);
  const double r = TMathUtils::NormRad(Rotation);
  if (r <= AngleTolerance || r >= 2.0 * std::numbers::pi - AngleTolerance) return TRect2D(x, y, x + w, y + h);
  const double c = std::cos(r);
  const double s = std::sin(r);
  TRect2D box = TRect2D::Invalid();
  const TPoint2D corners[4] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
  for (const auto& p : corners) box.Extend(TPoint2D(p.x * c - p.y * s + x, p.x * s + p.y * c + y));
  return box;
}

const TNestedRect& TNestedRects::operator[](std::int32_t i) const {
  CheckIndex(FItems, i, "TNestedRects: index out of range");
  return FItems[static_cast<std::size_t>(i)];
}

TNestedRect& TNestedRects::operator[](std::int32_t i) {
  CheckIndex(FItems, i, "TNestedRects: index out of range");
  return FItems[static_cast<std::size_t>(i)];
}

void TNestedRects::AddRange(const TNestedRects& rects) {
  const std::vector<TNestedRect> copies = rects.FItems;  // the list may be this one
  FItems.insert(FItems.end(), copies.begin(), copies.end());
}

void TNestedRects::Delete(std::int32_t i) {
  CheckIndex(FItems, i, "TNestedRects: index out of range");
  FItems.erase(FItems.begin() + i);
}

TRect2D TNestedRects::BoundBox() const {
  TRect2D box = TRect2D::Invalid();
  for (const auto& r : FItems) box.Extend(r.BoundBox());
  return box;
}

}  // namespace quorvan
