/*
 * Keeps the plate list of a job in filling order, answers questions about it, and does the
 * arithmetic on suite counts. SortByRecommendOrder rebuilds the whole order while MoveToFront
 * alters it in place, and queries such as RemnantPlatesArea, FirstCanHold and FirstRectAllNested
 * walk from the front, so their answers depend on the current order. Only the two MoveToFront
 * forms take the list's lock. The suite comparers put large parts first and fall through to finer
 * criteria when areas nearly agree.
 */
#include "jobmodel/plates/NestPlates.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "containers/Dictionary.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

std::int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNestPlates

TNestPlate* TNestPlates::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)];
}

void TNestPlates::Insert(std::int32_t Index, TNestPlate* Plate) {
  if (Index < 0 || Index > Count()) throw ENestError("Index out of range.");
  FItems.insert(FItems.begin() + Index, Plate);
}

void TNestPlates::Delete(std::int32_t Index) {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  FItems.erase(FItems.begin() + Index);
}

std::int32_t TNestPlates::IndexOf(const TNestPlate* Plate) const {
  auto it = std::find(FItems.begin(), FItems.end(), Plate);
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

std::int32_t TNestPlates::CompareByRecommendOrder(TNestPlate* A, TNestPlate* B) {
  // Subtracting as double holds every int32 difference exactly; an int32 subtraction could
  // overflow for orders of opposite sign and flip the result.
  return Sign(static_cast<double>(A->RecommendOrder()) - static_cast<double>(B->RecommendOrder()));
}

std::int32_t TNestPlates::CompareByArea(TNestPlate* A, TNestPlate* B) { return Sign(A->GetArea() - B->GetArea()); }

void TNestPlates::SortByRecommendOrder() {
  std::vector<TNestPlate*> bandA, bandB, bandC;
  for (TNestPlate* plate : FItems) {
    // The continue count must reach 1 to put a rectangular plate in the first band, so one with
    // count 0 is still sorted with the other rectangles.
    if (!plate->IsRect() || plate->ContinueNested() >= 1) bandA.push_back(plate);
    else if (plate->RecommendOrder() >= 0) bandB.push_back(plate);
    else bandC.push_back(plate);
  }
  std::stable_sort(bandB.begin(), bandB.end(),
                   [](TNestPlate* a, TNestPlate* b) { return CompareByRecommendOrder(a, b) < 0; });
  std::stable_sort(bandC.begin(), bandC.end(), [](TNestPlate* a, TNestPlate* b) { return CompareByArea(a, b) < 0; });
  FItems.clear();
  FItems.insert(FItems.end(), bandA.begin(), bandA.end());
  FItems.insert(FItems.end(), bandB.begin(), bandB.end());
  FItems.insert(FItems.end(), bandC.begin(), bandC.end());
}

void TNestPlates::DoMoveToFront(std::int32_t Index) {
  for (std::int32_t i = Index; i > 0; --i) std::swap(FItems[static_cast<std::size_t>(i)], FItems[static_cast<std::size_t>(i - 1)]);
}

std::int32_t TNestPlates::MoveToFront(TNestPlate* Plate) {
  std::lock_guard<std::recursive_mutex> guard(FCriticalSection);
  const std::int32_t index = IndexOf(Plate);
  if (index > 0) DoMoveToFront(index);
  return index;
}

void TNestPlates::MoveToFront(TNestPlate* Plate, std::int32_t n) {
  // The inner MoveToFront locks the same mutex again on this thread, which works only because it
  // is recursive. Holding it throughout keeps i valid for the follower moves.
  std::lock_guard<std::recursive_mutex> guard(FCriticalSection);
  const std::int32_t i = MoveToFront(Plate);
  // At index 0 the followers are already in place, and -1 means not found; the last test keeps i +
  // n a valid index.
  if (n < 1 || i < 1 || i + n >= Count()) return;
  // The followers stand at i + 1 .. i + n still (the plates before the moved one only shifted).
  for (std::int32_t j = 1; j <= n; ++j) {
    // Follower j sits at i + j and moves down to j, shifting only the entries between. With A B C
    // D E F, C moved and n = 2, the list goes C A B D E F, then C D A B E F, then C D E A B F.
    for (std::int32_t p = i + j; p > j; --p)
      std::swap(FItems[static_cast<std::size_t>(p)], FItems[static_cast<std::size_t>(p - 1)]);
  }
}

bool TNestPlates::PlateNestOnlyOne(std::int32_t i) {
  if (FItems.empty()) return false;
  if (i < 0 || i >= Count()) i = 0;
  TNestPlate* plate = FItems[static_cast<std::size_t>(i)];
  // NestedParts is read without the plate's lock, so no other thread may be placing parts on this
  // plate during the call.
  const bool one = plate->NestedParts().Count() == 1;
  if (i == Count() - 1) return one;
  return one && FItems[static_cast<std::size_t>(i + 1)]->IsEmpty();
}

double TNestPlates::RemnantPlatesArea() const {
  double sum = 0.0;
  for (TNestPlate* plate : FItems) {
    // The sum ends at the first rectangular plate instead of skipping it: areas 40 and 60, a
    // rectangle, then 30 give 100.
    if (plate->IsRect()) break;
    sum += plate->AvailArea();
  }
  return sum;
}

std::int32_t TNestPlates::RecommendPlateCount() const {
  std::int32_t sum = 0;
  for (TNestPlate* plate : FItems)
    if (plate->RecommendOrder() >= 0) sum += plate->Ratio();
  return sum;
}

TNestPlates TNestPlates::SizeUniquePlates(bool RectOnly) const {
  TNestPlates result;
  TDictionary<std::int64_t, bool> seen;
  for (TNestPlate* plate : FItems) {
    if (plate->ContinueNested() >= 1) continue;
    const std::int64_t code = plate->SizeCode();
    if (RectOnly && code == -1) continue;
    if (seen.TryAdd(code, true)) result.Add(plate);
  }
  return result;
}

std::int32_t TNestPlates::FirstNested() const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (!FItems[static_cast<std::size_t>(i)]->IsEmpty()) return i;
  return -1;
}

std::int32_t TNestPlates::FirstCanHold(TNestPartShape* Part) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)]->CanHold(Part)) return i;
  return -1;
}

bool TNestPlates::FirstCanNestIsRect(TNestPartShape* Shape) const {
  const std::int32_t i = FirstCanHold(Shape);
  return i >= 0 && FItems[static_cast<std::size_t>(i)]->IsRect();
}

TNestPlate* TNestPlates::GetPlate(std::int64_t Id) const {
  for (TNestPlate* plate : FItems)
    if (plate->GetId() == Id) return plate;
  return nullptr;
}

TNestSpaceList TNestPlates::GetRectPlateSet() const {
  TNestSpaceList spaces;
  TDictionary<std::int64_t, std::int32_t> indexOfCode;
  for (TNestPlate* plate : FItems) {
    if (!plate->IsRect() || plate->ContinueNested() >= 0) continue;
    const TRect2D box = plate->BoundBox();
    const std::int64_t code = RectangleSizeCode(box);
    if (const std::int32_t* index = indexOfCode.Find(code)) {
      spaces[*index].Ratio += plate->Ratio();
    } else {
      // Count is read before the space is added and is therefore the index it will get. Later
      // plates of the same code only raise that space's ratio: ratios 2 and 3 end as one space
      // with 5.
      indexOfCode.Add(code, spaces.Count());
      spaces.Add(TNestSpace(box, plate->Ratio(), false));
    }
  }
  return spaces;
}

bool TNestPlates::HasMultiRatioPlate() const {
  return std::any_of(FItems.begin(), FItems.end(), [](TNestPlate* p) { return p->Ratio() > 1; });
}

bool TNestPlates::FirstRectAllNested(const TNestPartShape* Shape, std::int32_t n) const {
  for (TNestPlate* plate : FItems) {
    if (!plate->IsRect()) continue;
    const TNestedParts& parts = plate->NestedParts();
    if (parts.Empty() || !parts.IsFromPart(Shape)) return false;
    // The first rectangular plate decides alone; later ones are not looked at. An n of 0 or less
    // acts as 1.
    return parts.Count() >= std::max(1, n);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Suites

double TNestPartSuiteList::AvgSuite() const {
  double weighted = 0.0, total = 0.0;
  for (const TNestPartSuite& entry : *this) {
    const double hull = entry.Part->GetHullArea();
    // Hull areas 100 and 300 with suites 2 and 4 give (200 + 1200) / 400 = 3.5.
    weighted += hull * entry.Suite;
    total += hull;
  }
  return total == 0.0 ? 0.0 : weighted / total;
}

std::int32_t TNestPartSuiteList::MaxSuite() const {
  std::int32_t result = 0;
  for (const TNestPartSuite& entry : *this) result = std::max(result, entry.Suite);
  return result;
}

void TNestPartSuiteList::DeleteZero() {
  erase(std::remove_if(begin(), end(), [](const TNestPartSuite& e) { return e.Suite < 1; }), end());
}

TNestPartSuiteList TNestPartSuiteList::GetNonZeroParts() const {
  TNestPartSuiteList result;
  for (const TNestPartSuite& entry : *this)
    if (entry.Suite > 0) result.push_back(entry);
  return result;
}

TNestPartSuiteList TNestPartSuiteList::GetNestPriorityParts(std::int32_t p) const {
  TNestPartSuiteList result;
  for (const TNestPartSuite& entry : *this)
    if (entry.Suite > 0 && entry.Part->GetNestPriority() == p) result.push_back(entry);
  return result;
}

std::int32_t TNestPartSuiteList::CompareByHullArea(const TNestPartSuite& L, const TNestPartSuite& R) {
  const double l = L.Part->GetHullArea(), r = R.Part->GetHullArea();
  const double d = r - l;
  // Both limits must be exceeded for hull area to decide: 1000000 against 1000000.5 differs by
  // more than 0.001 but only by 5e-7 relative, so box area is compared next. The absolute test
  // comes first, so two zero areas never reach the division.
  if (std::fabs(d) > 0.001 && std::fabs(d) / l > 1e-6) return Sign(d);
  const double lb = L.Part->BoundBox().AreaAbs(), rb = R.Part->BoundBox().AreaAbs();
  if (std::fabs(rb - lb) > 0.01) return Sign(rb - lb);
  return Sign(static_cast<double>(R.Suite) - static_cast<double>(L.Suite));
}

std::int32_t TNestPartSuiteList::CompareByTotalHullArea(const TNestPartSuite& L, const TNestPartSuite& R) {
  const double tl = L.Part->GetHullArea() * L.Suite, tr = R.Part->GetHullArea() * R.Suite;
  const double m = std::max(tl, tr);
  // Totals of 100 × 5 = 500 and 230 × 2 = 460 differ by 8 %, so the larger single hull, 230, goes
  // first; with 100 × 6 = 600 the gap is 23 % and the 100 part leads. The test on m avoids
  // dividing by zero.
  if (m >= 1e-6 && std::fabs(tr - tl) / m >= 0.1) return Sign(tr - tl);
  return CompareByHullArea(L, R);
}

void TNestPartSuiteList::SortByHullArea() {
  std::stable_sort(begin(), end(), [](const TNestPartSuite& a, const TNestPartSuite& b) {
    return CompareByHullArea(a, b) < 0;
  });
}

void TNestPartSuiteList::SortByTotalHullArea() {
  std::stable_sort(begin(), end(), [](const TNestPartSuite& a, const TNestPartSuite& b) {
    return CompareByTotalHullArea(a, b) < 0;
  });
}

std::int32_t TNestPlateSuiteList::TotalSuite() const {
  std::int32_t sum = 0;
  for (const TNestPlateSuite& entry : *this) sum += entry.Suite;
  return sum;
}

std::int32_t TNestPlateSuiteList::GetSuiteIndex(std::int32_t k) const {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < size(); ++i) {
    // Maps copy number k, counted from 0, to its entry: suites 2, 0, 3 send k = 0 and 1 to index
    // 0, k = 2 to 4 to index 2, and k = 5 to -1. The 64-bit sum cannot wrap on the way.
    sum += (*this)[i].Suite;
    if (sum > k) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace quorvan
