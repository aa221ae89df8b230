/*
 * Keeps an ordered list of part shape pointers, answers counts, sums, ratios and positions over
 * it, and sorts it into the orders used for nesting. The class-wise sorts go through OrderByClass,
 * which splits the list by nest priority when the document uses priorities, orders each class by
 * itself and joins them again. The orders are built from SplitOrder and from SortWith with a
 * comparer. FSorted ties the two halves together: while it is set, the position methods rely on
 * falling hull areas instead of scanning. Removing an entry drops the pointer and leaves the shape
 * alone.
 */
#include "jobmodel/parts/PartShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr const char* ArgumentOutOfRange = "Argument out of range";

std::int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// A walk from a start index: negative starts count as 0.
std::size_t WalkStart(std::int32_t StartIdx) { return static_cast<std::size_t>(std::max(StartIdx, 0)); }

// Codes 4 and 5 are the ones the stacking test gives.
bool IsSlender(TNestPartShape* Shape) {
  const std::uint8_t feature = Shape->GetShapeFeature();
  return feature == 4 || feature == 5;
}

// Keys that count as equal go to the hull-area chain; others order by sign(right − left).
std::int32_t KeyOrHull(TNestPartShape* Left, TNestPartShape* Right, double KeyLeft, double KeyRight, bool Equal) {
  if (Equal) return TNestPartShapes::CompareByHullArea(Left, Right);
  // A larger left key gives −1 and so comes first: keys of 30 and 20 sort as 30, 20.
  return Sign(KeyRight - KeyLeft);
}

// |difference| / larger key; 0 when both keys are 0.
double RelativeDiff(double KeyLeft, double KeyRight) {
  const double larger = std::max(KeyLeft, KeyRight);
  const double diff = std::fabs(KeyRight - KeyLeft);
  return larger > 0.0 ? diff / larger : 0.0;
}


// A shape without a measurable arc is ranked by its length, so arcs and other shapes can share one
// order.
double ArcKey(TNestPartShape* Shape) {
  const double arc = Shape->ArcLength();
  return arc < 1e-6 ? Shape->Length() : arc;
}

}  // namespace

// --- The list ---

TNestPartShapes TNestPartShapes::Copy() const {
  // The copy refers to the same shapes and does not take over FSorted.
  TNestPartShapes copy;
  copy.FItems = FItems;
  return copy;
}

TNestPartShape* TNestPartShapes::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)];
}

void TNestPartShapes::Insert(std::int32_t Index, TNestPartShape* Shape) {
  // An index equal to Count is allowed and appends.
  if (Index < 0 || Index > Count()) throw ENestError("Index out of range.");
  FItems.insert(FItems.begin() + Index, Shape);
}

void TNestPartShapes::Delete(std::int32_t Index) {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  FItems.erase(FItems.begin() + Index);
}

std::int32_t TNestPartShapes::IndexOf(const TNestPartShape* Shape) const {
  auto it = std::find(FItems.begin(), FItems.end(), Shape);
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

// --- Counts and flags ---

std::int32_t TNestPartShapes::AvailableCount() const {
  std::int32_t n = 0;
  for (TNestPartShape* s : FItems) {
    if (s->Priority() >= 0 && s->GetAmount() > 0) ++n;
  }
  return n;
}

bool TNestPartShapes::EveryOnlyOne() const {
  return std::all_of(FItems.begin(), FItems.end(), [](TNestPartShape* s) { return s->GetTotal() <= 1; });
}

std::int32_t TNestPartShapes::SlenderCount(double SlenderRatio) const {
  std::int32_t n = 0;
  for (TNestPartShape* s : FItems) {
    if (s->Length() / s->GetWidth() >= SlenderRatio) ++n;
  }
  return n;
}

std::int32_t TNestPartShapes::LArcCount(std::int32_t MinTotal) const {
  std::int32_t n = 0;
  for (TNestPartShape* s : FItems) {
    if (IsSlender(s) && s->GetTotal() >= MinTotal) ++n;
  }
  return n;
}

std::int32_t TNestPartShapes::NotRectCount() const {
  std::int32_t n = 0;
  for (TNestPartShape* s : FItems) {
    if (s->GetShapeFeature() != 2) ++n;
  }
  return n;
}

std::int32_t TNestPartShapes::NotRectShapeCount(std::int32_t CurrIdx, std::int32_t MinAmount) const {
  std::int32_t n = 0;
  for (std::size_t i = WalkStart(CurrIdx); i < FItems.size(); ++i) {
    if (FItems[i]->GetAmount() > MinAmount && FItems[i]->GetShapeFeature() != 2) ++n;
  }
  return n;
}

std::int32_t TNestPartShapes::RectShapeCount() const {
  std::int32_t n = 0;
  for (TNestPartShape* s : FItems) {
    if (s->GetShapeFeature() == 2) ++n;
  }
  return n;
}

std::int32_t TNestPartShapes::RectShapeAmount() const {
  // Summed in 64 bits and capped at the end, so very large totals give the largest 32-bit value
  // instead of overflowing.
  std::int64_t n = 0;
  for (TNestPartShape* s : FItems) {
    if (s->GetShapeFeature() == 2) n += s->GetTotal();
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TNestPartShapes::UnnestedCount(std::int32_t StartIdx) const {
  std::int32_t n = 0;
  for (std::size_t i = WalkStart(StartIdx); i < FItems.size(); ++i) {
    if (FItems[i]->GetAmount() > 0) ++n;
  }
  return n;
}

std::int32_t TNestPartShapes::NestPriorityCount() const {
  // The set drops duplicates: priorities 0, 0 and 2 count as 2.
  std::set<std::int32_t> priorities;
  for (TNestPartShape* s : FItems) priorities.insert(s->GetNestPriority());
  return static_cast<std::int32_t>(priorities.size());
}

bool TNestPartShapes::HasPartHoleBanned() const {
  return std::any_of(FItems.begin(), FItems.end(), [](TNestPartShape* s) { return s->GetHoleBanned(); });
}

bool TNestPartShapes::NestedOver() const { return NestedOver(nullptr); }

// Amounts left on APart itself are ignored. An empty list counts as finished.
bool TNestPartShapes::NestedOver(const TNestPartShape* APart) const {
  return std::none_of(FItems.begin(), FItems.end(),
                      [APart](TNestPartShape* s) { return s != APart && s->GetAmount() > 0; });
}

// Only slaves of MasterPart can make this false; without such slaves the answer is true.
bool TNestPartShapes::AllSlaveHasMirror(const TNestPartShape* MasterPart) const {
  for (TNestPartShape* s : FItems) {
    auto* part = dynamic_cast<TNestPart*>(s);
    if (part == nullptr || !part->IsSlave()) continue;
    if (part->Master().Part == MasterPart && part->Mirror() == nullptr) return false;
  }
  return true;
}

// Compares the pointers position by position, so the same shapes in another order count as
// different.
bool TNestPartShapes::OrderDiffAs(const TNestPartShapes& AList) const { return FItems != AList.FItems; }

// --- Sums ---

double TNestPartShapes::TotalHullArea() const {
  double sum = 0.0;
  for (TNestPartShape* s : FItems) sum += s->GetTotal() * s->GetHullArea();
  return sum;
}

double TNestPartShapes::TotalBoundArea() const {
  double sum = 0.0;
  for (TNestPartShape* s : FItems) sum += s->GetTotal() * s->BoundBox().AreaAbs();
  return sum;
}

double TNestPartShapes::LArcTotalHullArea() const {
  double sum = 0.0;
  for (TNestPartShape* s : FItems) {
    if (IsSlender(s)) sum += s->GetTotal() * s->GetHullArea();
  }
  return sum;
}

double TNestPartShapes::NotRectTotalHullArea() const {
  double sum = 0.0;
  for (TNestPartShape* s : FItems) {
    if (s->GetShapeFeature() != 2) sum += s->GetHullArea() * s->GetTotal();
  }
  return sum;
}

double TNestPartShapes::RectHullTotalArea() const {
  double sum = 0.0;
  for (TNestPartShape* s : FItems) {
    // The stored ratio is asked first, because GetShapeFeature may have to run the engine.
    if (s->GetFillRatio() > 0.95 || s->GetShapeFeature() == 2) sum += s->GetTotal() * s->GetHullArea();
  }
  return sum;
}

double TNestPartShapes::UnnestedRectShapeArea() const {
  double sum = 0.0;
  for (TNestPartShape* s : FItems) {
    const std::int32_t amount = s->GetAmount();
    if (amount > 0 && s->GetShapeFeature() == 2) sum += amount * s->GetArea();
  }
  return sum;
}

double TNestPartShapes::UnnestedArea(std::int32_t StartIdx) const {
  if (FItems.empty()) return 0.0;
  // The first shape's gap stands for the whole list. A gap of 2 raises the areas by 2.7 %, and
  // gaps from 5 upwards by 6.75 %.
  const double f = 1.0 + 0.0135 * std::min(FItems.front()->GetGapDist(), 5.0);
  double sum = 0.0;
  for (std::size_t i = WalkStart(StartIdx); i < FItems.size(); ++i) {
    const std::int32_t amount = FItems[i]->GetAmount();
    if (amount > 0) sum += FItems[i]->GetArea() * f * amount;
  }
  return sum;
}

double TNestPartShapes::UnnestedAreaOccupied(std::int32_t StartIdx, double MinFillRatio) const {
  if (FItems.empty()) return 0.0;
  const double f = 1.0 + 0.01 * std::min(FItems.front()->GetGapDist(), 5.0);
  double sum = 0.0;
  for (std::size_t i = WalkStart(StartIdx); i < FItems.size(); ++i) {
    TNestPartShape* s = FItems[i];
    const std::int32_t amount = s->GetAmount();
    if (amount > 0 && s->GetFillRatio() > MinFillRatio) sum += s->OccupiedArea(true) * f * amount;
  }
  return sum;
}

double TNestPartShapes::UnnestedHoleArea(double MinHole) const {
  const std::int32_t smallest = Smallest();
  if (smallest < 0) return 0.0;
  // Holes no larger than the smallest shape's hull are left out. With a hull of 400 and a MinHole
  // of 300, a hole must exceed 400.1 to count.
  const double bench = std::max(FItems[static_cast<std::size_t>(smallest)]->GetHullArea() + 0.1, MinHole);
  double sum = 0.0;
  for (TNestPartShape* s : FItems) {
    const std::int32_t amount = s->GetAmount();
    if (amount > 0) sum += amount * s->HoleArea(bench);
  }
  return sum;
}

// --- Ratios ---

double TNestPartShapes::RectHullAreaRatio() const {
  double rect = 0.0, all = 0.0;
  for (TNestPartShape* s : FItems) {
    const double w = s->GetTotal() * s->GetHullArea();
    all += w;
    if (s->GetFillRatio() > 0.9 || s->GetShapeFeature() == 2) rect += w;
  }
  // Without any area the ratio is 0, which also keeps an empty list from dividing by zero.
  return all < 1e-12 ? 0.0 : rect / all;
}

double TNestPartShapes::RectHullAreaRemRatio() const {
  double rect = 0.0, all = 0.0;
  for (TNestPartShape* s : FItems) {
    const std::int32_t amount = s->GetAmount();
    if (amount <= 0) continue;
    const double w = amount * s->GetHullArea();
    all += w;
    if (s->GetFillRatio() > 0.9 || s->GetShapeFeature() == 2) rect += w;
  }
  return all < 1e-12 ? 0.0 : rect / all;
}

double TNestPartShapes::MinWidthOfResidue() const {
  double minimum = std::numeric_limits<double>::max();
  for (TNestPartShape* s : FItems) {
    if (s->GetAmount() > 0) minimum = std::min(minimum, s->GetWidth());
  }
  // With nothing left to nest the minimum is still the largest double, which lies above the float
  // range, so 0.1 is answered instead.
  return minimum > static_cast<double>(std::numeric_limits<float>::max()) ? 0.1 : minimum;
}

// --- Positions ---

std::int32_t TNestPartShapes::Biggest() const {
  if (FItems.empty()) return -1;
  // A sorted list has its largest hull in front and its smallest at the end, so Biggest and
  // Smallest need no scan.
  if (FSorted) return 0;
  std::size_t best = 0;
  double hull = FItems[0]->GetHullArea();
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    const double h = FItems[i]->GetHullArea();
    // Strictly larger, so the first of equal hulls wins.
    if (h > hull) {
      hull = h;
      best = i;
    }
  }
  return static_cast<std::int32_t>(best);
}

std::int32_t TNestPartShapes::Smallest() const {
  if (FItems.empty()) return -1;
  if (FSorted) return Count() - 1;
  std::size_t best = 0;
  double hull = FItems[0]->GetHullArea();
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    const double h = FItems[i]->GetHullArea();
    if (h < hull) {
      hull = h;
      best = i;
    }
  }
  return static_cast<std::int32_t>(best);
}

// Answers −1 only for an empty list. When no shape has an amount left, a sorted list answers 0 and
// an unsorted one its last index, so the caller has to check the amount of the shape it gets.
std::int32_t TNestPartShapes::CurrSmallest() const {
  if (FItems.empty()) return -1;
  if (FSorted) {
    std::int32_t i = Count() - 1;
    while (i > 0 && FItems[static_cast<std::size_t>(i)]->GetAmount() == 0) --i;
    return i;
  }
  std::int32_t best = -1;
  double hull = 0.0;
  // Walking from the end with a strict comparison gives equal hulls to the higher index, as the
  // sorted branch does.
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    TNestPartShape* s = FItems[static_cast<std::size_t>(i)];
    if (s->GetAmount() <= 0) continue;
    const double h = s->GetHullArea();
    if (best < 0 || h < hull) {
      hull = h;
      best = i;
    }
  }
  return best < 0 ? Count() - 1 : best;
}

// Binary search that needs falling hull areas between the two indexes. For areas 900, 500, 300,
// 100 and a Bench of 400, mid 1 moves lo to 2, mid 2 moves hi to 1, and 2 is the answer.
std::int32_t TNestPartShapes::FirstAreaLessThan(std::int32_t StartIndex, std::int32_t EndIndex, double Bench) const {
  if (StartIndex < 0 || StartIndex >= Count() || EndIndex < 0 || EndIndex >= Count())
    throw ENestError(ArgumentOutOfRange);
  std::int32_t lo = StartIndex, hi = EndIndex;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (FItems[static_cast<std::size_t>(mid)]->GetHullArea() >= Bench) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // When no area in the range is below Bench, lo ends one past EndIndex, so it is checked against
  // the list before it is read.
  if (lo < Count() && FItems[static_cast<std::size_t>(lo)]->GetHullArea() < Bench) return lo;
  return -1;
}

// A plain scan that needs no sorted list. It skips shapes with nothing left and shapes whose hull
// equals the one at StartIndex.
std::int32_t TNestPartShapes::FirstAreaLessThan(std::int32_t StartIndex) const {
  if (StartIndex < 0 || StartIndex >= Count()) return -1;
  const double bench = FItems[static_cast<std::size_t>(StartIndex)]->GetHullArea();
  for (std::size_t i = static_cast<std::size_t>(StartIndex) + 1; i < FItems.size(); ++i) {
    if (FItems[i]->GetAmount() > 0 && FItems[i]->GetHullArea() < bench) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool TNestPartShapes::HasLitPart(double Area, std::int32_t Start) const {
  // A Start outside the list, as with an empty one, makes the binary search throw; the handler
  // turns that into the plain answer that there is no smaller part.
  try {
    if (FSorted) return FirstAreaLessThan(Start, Count() - 1, Area) >= 0;
    for (std::int32_t i = Start; i < Count(); ++i) {
      if ((*this)[i]->GetHullArea() < Area) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

std::int32_t TNestPartShapes::FindShape(std::int32_t N) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    TNestPartShape* s = FItems[i];
    // The feature is asked last, since it may need the engine.
    if (s->GetFillRatio() < 0.99 && s->GetTotal() > N && s->GetShapeFeature() != 3)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Sorts a temporary list by hull area and takes its middle: of four matching shapes the third
// largest. IndexOf then turns it into a position in this list, whose order is not touched.
std::int32_t TNestPartShapes::FindMidHull(std::int32_t StartIdx, double LessThan) const {
  TNestPartShapes selected;
  for (std::size_t i = WalkStart(StartIdx); i < FItems.size(); ++i) {
    if (FItems[i]->GetAmount() > 0 && FItems[i]->GetHullArea() < LessThan) selected.Add(FItems[i]);
  }
  if (selected.Empty()) return -1;
  if (selected.Count() > 1) selected.SortByArea(false);
  return IndexOf(selected.FItems[static_cast<std::size_t>(selected.Count() / 2)]);
}

// The lowest priority number wins, and the first shape among equals. 0 is also the answer when
// nothing is left, so it does not prove that a shape remains.
std::int32_t TNestPartShapes::FirstNestPriorityId() const {
  std::int32_t best = -1, priority = 0;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i]->GetAmount() <= 0) continue;
    const std::int32_t p = FItems[i]->GetNestPriority();
    if (best < 0 || p < priority) {
      best = static_cast<std::int32_t>(i);
      priority = p;
    }
  }
  return best < 0 ? 0 : best;
}

// Takes the leading run of one priority, not every shape that has it: priorities 1, 1, 2, 1 give
// the first two. Shapes with nothing left are passed over without ending the run. The caller owns
// the new list but not the shapes in it.
std::unique_ptr<TNestPartShapes> TNestPartShapes::FirstPriorityParts() const {
  auto result = std::make_unique<TNestPartShapes>();
  bool started = false;
  std::int32_t priority = 0;
  for (TNestPartShape* s : FItems) {
    if (s->GetAmount() <= 0) continue;
    const std::int32_t p = s->GetNestPriority();
    if (!started) {
      started = true;
      priority = p;
    } else if (p != priority) {
      break;
    }
    result->Add(s);
  }
  return result;
}

// Adds up occupied area from the end of the list until it exceeds the plate. For single shapes of
// 50, 40 and 30 and a plate of 60, 30 + 40 = 70 stops at index 1. If the plate is never exceeded,
// StartIdx comes back unchanged.
std::int32_t TNestPartShapes::UnnestedBigThan(double PlateArea, std::int32_t StartIdx) const {
  double sum = 0.0;
  for (std::int32_t i = Count() - 1; i >= std::max(StartIdx, 0); --i) {
    TNestPartShape* s = FItems[static_cast<std::size_t>(i)];
    const std::int32_t amount = s->GetAmount();
    if (amount <= 0) continue;
    sum += amount * s->OccupiedArea(true);
    if (sum > PlateArea) return i;
  }
  return StartIdx;
}

// --- Other ---

void TNestPartShapes::AmountDict(TDictionary<TNestPartShape*, std::int32_t>& ADict, bool OnlyMaster) const {
  for (TNestPartShape* s : FItems) {
    const bool master = OnlyMaster && s->IsMaster() && !s->GetIsAllSlave00();
    ADict.AddOrSetValue(s, master ? s->GetMasterAmount() : s->GetAmount());
  }
}

void TNestPartShapes::Swap(std::int32_t I, std::int32_t J) {
  if (I == J) return;
  // Both reads go through the checked operator before anything is written, so a bad index throws
  // and leaves the list as it was.
  TNestPartShape* a = (*this)[I];
  TNestPartShape* b = (*this)[J];
  FItems[static_cast<std::size_t>(I)] = b;
  FItems[static_cast<std::size_t>(J)] = a;
}

bool TNestPartShapes::MoveTo(TNestPartShape* AShape, std::int32_t NewPos) {
  const std::int32_t old = IndexOf(AShape);
  if (old < 0) return false;
  if (NewPos < 0 || NewPos >= Count()) throw ENestError(ArgumentOutOfRange);
  // Neighbouring swaps keep the other shapes in their relative order; only one of the two loops
  // runs. Moving D to 1 in A B C D gives A D B C.
  for (std::int32_t i = old; i > NewPos; --i) Swap(i, i - 1);
  for (std::int32_t i = old; i < NewPos; ++i) Swap(i, i + 1);
  return old != NewPos;
}

// Moves the shape towards the end, past neighbours with a larger hull, and stops at the first that
// is not larger. In 300, 500, 400, 200 the 300 ends at index 2. It does not move a shape forward.
void TNestPartShapes::MoveNextUntil(TNestPartShape* AShape) {
  std::int32_t i = IndexOf(AShape);
  if (i < 0) return;
  while (i + 1 < Count() &&
         FItems[static_cast<std::size_t>(i) + 1]->GetHullArea() > FItems[static_cast<std::size_t>(i)]->GetHullArea()) {
    Swap(i, i + 1);
    ++i;
  }
}

std::int32_t TNestPartShapes::RemoveSlaveParts() {
  std::int32_t removed = 0;
  // Goes backwards, so a deletion does not shift the entries still to be visited.
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    if (FItems[static_cast<std::size_t>(i)]->IsSlave()) {
      Delete(i);
      ++removed;
    }
  }
  return removed;
}

// An empty list has a ratio of 0 and therefore answers true.
bool TNestPartShapes::NeedAnotherDirection() const { return RectHullAreaRatio() <= 0.75; }

bool TNestPartShapes::NeedSortByLength(double PlateHeight) const {
  if (Count() < 3) return false;
  std::int32_t n = 0;
  double area = 0.0;
  for (TNestPartShape* s : FItems) {
    if (s->Length() > PlateHeight) {
      ++n;
      area += s->GetTotal() * s->GetHullArea();
    }
  }
  const double total = TotalHullArea();
  // Either more than half of the shapes or more than half of the hull area has to be longer than
  // the plate is high.
  const bool manyLong = static_cast<double>(n) / Count() > 0.5 || (total > 0.0 && area / total > 0.5);
  if (!manyLong) return false;
  // Short lists are sorted on a copy, and the answer is true only when that changes the order;
  // from 20 shapes on, this trial is left out.
  if (Count() < 20) {
    TNestPartShapes copy = Copy();
    copy.SortByLength(false);
    return copy.OrderDiffAs(*this);
  }
  return true;
}

std::int32_t TNestPartShapes::NeedSortByLength(const TRect2D& PlateRect) const {
  if (Count() < 2) return 0;
  // Half the side of a square with the plate's area: a 3000 × 1500 plate gives about 1061. A shape
  // counts as long above that, or above 530 when it is more than six times as long as wide.
  const double side = std::sqrt(PlateRect.Width() * PlateRect.Height()) / 2.0;
  std::int32_t n = 0;
  double area = 0.0, all = 0.0;
  for (TNestPartShape* s : FItems) {
    const double w = s->GetTotal() * s->GetHullArea();
    all += w;
    const double length = s->Length();
    if (length > side || (length > side / 2.0 && length / s->GetWidth() > 6.0)) {
      ++n;
      area += w;
    }
  }
  const double share = all > 0.0 ? area / all : 0.0;
  const double countShare = static_cast<double>(n) / Count();
  const bool worth = (n > 1 && share > 0.4) || (countShare > 0.3 && n > 2 && share > 0.33) ||
                     (countShare > 0.25 && n > 8 && share > 0.35);
  if (!worth) return 0;
  const double total = TotalHullArea();
  // Four long shapes holding half the hull area give √3.6 × √2, about 2.68, which rounds to 3. The
  // first factor is capped at 5 and the second cannot pass 2, so the result stays within 10.
  const double value = std::min(5.0, std::sqrt(0.9 * n)) * std::sqrt(total > 0.0 ? 4.0 * area / total : 0.0);
  std::int32_t result = RoundEvenInt32(value);
  if (Count() < 20) {
    TNestPartShapes copy = Copy();
    copy.SortByLength(false);
    // When sorting by length would change nothing, the worth is 0.
    if (!copy.OrderDiffAs(*this)) result = 0;
  }
  return result;
}

bool TNestPartShapes::NeedNestOrder6() const {
  TNestPartShapes copy = Copy();
  copy.SortByArea(false);
  for (std::size_t i = 0; i + 1 < copy.FItems.size(); ++i) {
    TNestPartShape* a = copy.FItems[i];
    TNestPartShape* b = copy.FItems[i + 1];
    // Looks for a smaller shape whose total area outweighs its larger neighbour's by more than a
    // tenth. Hulls of 500 × 3 and 100 × 20 compare 2000 with 1650 and answer true, unless both are
    // rectangles.
    if (b->GetHullArea() * b->GetTotal() > 1.1 * a->GetHullArea() * a->GetTotal() &&
        (a->GetShapeFeature() != 2 || b->GetShapeFeature() != 2))
      return true;
  }
  return false;
}

// --- Priority classes ---

bool TNestPartShapes::PrioritySwitch() const {
  if (FItems.empty()) return false;
  // The first shape's document decides for the whole list.
  TNestDocument* doc = FItems.front()->NestDocument();
  return doc != nullptr && doc->FNestParam.NestPriority >= 0;
}

// Checks each priority before building anything, since the priority is used as an index below.
// Shapes keep their relative order within a class. With DelEmpty the position of a class no longer
// tells its priority.
TNestPartShapesList TNestPartShapes::ClassifyByPriority(bool DelEmpty) const {
  const std::int32_t maxPriority = MAX_NestPriority();
  for (TNestPartShape* s : FItems) {
    const std::int32_t p = s->GetNestPriority();
    if (p < 0 || p > maxPriority)
      throw ENestError(Format("ClassifyByPriority: nest priority %d of shape %lld outside 0..%d", p,
                              static_cast<long long>(s->GetID()), maxPriority));
  }
  TNestPartShapesList classes;
  for (std::int32_t p = 0; p <= maxPriority; ++p) classes.push_back(std::make_unique<TNestPartShapes>());
  for (TNestPartShape* s : FItems) classes[static_cast<std::size_t>(s->GetNestPriority())]->Add(s);
  if (DelEmpty) {
    std::erase_if(classes, [](const std::unique_ptr<TNestPartShapes>& c) { return c->Empty(); });
  }
  return classes;
}

// Appends to Target without clearing it and skips null lists. The order of the lists becomes the
// order of the priorities.
void MergeToOneList(const TNestPartShapesList& Lists, TNestPartShapes& Target) {
  for (const std::unique_ptr<TNestPartShapes>& list : Lists) {
    if (!list) continue;
    for (TNestPartShape* s : *list) Target.Add(s);
  }
}

// --- Comparers ---

std::int32_t TNestPartShapes::CompareByHullArea(TNestPartShape* Left, TNestPartShape* Right) {
  const double hl = Left->HullArea();
  const double d = Right->HullArea() - hl;
  // The difference has to pass both limits. Hulls of 2000000 and 2000001 differ by 1, below the
  // relative limit of 2, so they count as equal and the box area decides, then the amount left.
  if (std::fabs(d) > 0.001 && std::fabs(d) > 1e-6 * std::fabs(hl)) return Sign(d);
  const double e = Right->BoundBox().AreaAbs() - Left->BoundBox().AreaAbs();
  if (std::fabs(e) > 0.01) return Sign(e);
  const std::int32_t al = Left->GetAmount(), ar = Right->GetAmount();
  return ar > al ? 1 : (ar < al ? -1 : 0);
}

std::int32_t TNestPartShapes::CompareByLength(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->Length(), r = Right->Length();
  return KeyOrHull(Left, Right, l, r, std::fabs(r - l) <= 0.1);
}

std::int32_t TNestPartShapes::CompareByArcLength(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = ArcKey(Left), r = ArcKey(Right);
  return KeyOrHull(Left, Right, l, r, std::fabs(r - l) <= 0.1);
}

std::int32_t TNestPartShapes::CompareByTotalArea(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->GetHullArea() * Left->GetTotal(), r = Right->GetHullArea() * Right->GetTotal();
  // Totals within a tenth count as equal: 1000 against 950 goes to the hull comparison, 1000
  // against 800 is decided by the totals.
  return KeyOrHull(Left, Right, l, r, std::max(l, r) < 1e-6 || RelativeDiff(l, r) < 0.1);
}

std::int32_t TNestPartShapes::CompareByWidth(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->GetWidth(), r = Right->GetWidth();
  return KeyOrHull(Left, Right, l, r, std::fabs(r - l) < 0.01);
}

std::int32_t TNestPartShapes::CompareByWidthFirst(TNestPartShape* Left, TNestPartShape* Right) {
  const double wl = Left->GetWidth(), wr = Right->GetWidth();
  // Width weighs more than area here. Width 100 with hull 40000 gives 200000, while width 50 with
  // hull 80000 gives only 100000.
  const double l = wl * std::sqrt(wl * Left->GetHullArea()), r = wr * std::sqrt(wr * Right->GetHullArea());
  const double diff = std::fabs(r - l);
  return KeyOrHull(Left, Right, l, r, diff < Right->GetGapDist() || RelativeDiff(l, r) < 0.001);
}

std::int32_t TNestPartShapes::CompareByAmountArea(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->GetHullArea() * Left->GetAmount(), r = Right->GetHullArea() * Right->GetAmount();
  return KeyOrHull(Left, Right, l, r, std::max(l, r) < 1e-6 || RelativeDiff(l, r) < 0.1);
}

// Coarser than CompareByAmountArea: two sums below 1000 count as equal, and so do sums within 15 %
// of each other.
std::int32_t TNestPartShapes::CompareByAmountAreaFix(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->GetHullArea() * Left->GetAmount(), r = Right->GetHullArea() * Right->GetAmount();
  return KeyOrHull(Left, Right, l, r, std::max(l, r) < 1000.0 || RelativeDiff(l, r) < 0.15);
}

std::int32_t TNestPartShapes::CompareByContactRatio(TNestPartShape* Left, TNestPartShape* Right) {
  const double l = Left->ContactRatio(), r = Right->ContactRatio();
  const double diff = std::fabs(r - l);
  // When both ratios lie above 2.5 the tolerance widens from 0.001 to 0.05.
  return KeyOrHull(Left, Right, l, r, diff < 0.001 || (l > 2.5 && r > 2.5 && diff < 0.05));
}

// --- Nest orders ---

void TNestPartShapes::SortWith(TShapeComparer Comparer) {
  if (FItems.size() < 2) return;
  // Sorted aside, so that a comparer that raises leaves the list as it was.
  std::vector<TNestPartShape*> items = FItems;
  // Stable, so shapes the comparer holds equal keep their former order and repeated sorts build on
  // each other.
  std::stable_sort(items.begin(), items.end(),
                   [Comparer](TNestPartShape* a, TNestPartShape* b) { return Comparer(a, b) < 0; });
  FItems = std::move(items);
}

// Runs an order on the whole list or, when the document uses priorities, on each class by itself,
// with class 0 in front. An order must only rearrange the list it gets, because the merged classes
// replace this list.
template <class TOrder>
void TNestPartShapes::OrderByClass(TOrder Order) {
  if (FItems.size() < 2) return;
  if (!PrioritySwitch()) {
    Order(*this);
  } else {
    TNestPartShapesList classes = ClassifyByPriority(false);
    for (const std::unique_ptr<TNestPartShapes>& c : classes) {
      if (c->Count() > 1) Order(*c);
    }
    TNestPartShapes merged;
    MergeToOneList(classes, merged);
    FItems = std::move(merged.FItems);
  }
  // The result need not run by falling hull area, so the position methods have to scan again.
  FSorted = false;
}

// Shapes that pass Test go in front of all others. Both halves keep their incoming order until
// their own order runs on them.
template <class TTest, class TFirst, class TRest>
void TNestPartShapes::SplitOrder(TTest Test, TFirst OrderFirst, TRest OrderRest) {
  TNestPartShapes first, rest;
  for (TNestPartShape* s : FItems) (Test(s) ? first : rest).Add(s);
  OrderFirst(first);
  OrderRest(rest);
  first.FItems.insert(first.FItems.end(), rest.FItems.begin(), rest.FItems.end());
  FItems = std::move(first.FItems);
}

void TNestPartShapes::FeatureOrder(bool StrictRect) {
  if (!StrictRect) {
    AreaOrder();
    return;
  }
  SplitOrder([](TNestPartShape* s) { return s->GetShapeFeature() == 2 || s->CanNestAsRect(); },
             [](TNestPartShapes& l) { l.AreaOrder(); }, [](TNestPartShapes& l) { l.AreaOrder(); });
}

void TNestPartShapes::NestOrder6() {
  // Both halves use the same comparer; the split alone puts the rectangles in front.
  SplitOrder([](TNestPartShape* s) { return s->GetShapeFeature() == 2; },
             [](TNestPartShapes& l) { l.SortWith(&CompareByTotalArea); },
             [](TNestPartShapes& l) { l.SortWith(&CompareByTotalArea); });
}

void TNestPartShapes::NestOrder7RectFirst() {
  SplitOrder(
      [](TNestPartShape* s) {
        // The ratio test comes first and is stricter than CanNestAsRect, which can accept general
        // shapes from 0.815 on.
        return s->GetShapeFeature() == 2 || (s->GetFillRatio() > 0.85 && s->CanNestAsRect());
      },
      [](TNestPartShapes& l) { l.SortWith(&CompareByAmountAreaFix); },
      [](TNestPartShapes& l) { l.SortWith(&CompareByAmountAreaFix); });
}

// Shapes whose remaining hull area exceeds TotalArea move to the front and keep their incoming
// order, since their half gets an empty order; only the others are sorted.
void TNestPartShapes::NestOrder07(double TotalArea) {
  SplitOrder([TotalArea](TNestPartShape* s) { return s->GetAmount() * s->GetHullArea() > TotalArea; },
             [](TNestPartShapes&) {}, [](TNestPartShapes& l) { l.SortWith(&CompareByAmountAreaFix); });
}

void TNestPartShapes::NestOrder9() {
  SplitOrder([](TNestPartShape* s) { return s->GetIsArc(); },
             [](TNestPartShapes& l) { l.SortWith(&CompareByArcLength); },
             [](TNestPartShapes& l) { l.AreaOrder(); });
}

void TNestPartShapes::LArcFirstOrder() {
  SplitOrder([](TNestPartShape* s) { return IsSlender(s); }, [](TNestPartShapes& l) { l.AreaOrder(); },
             [](TNestPartShapes& l) { l.AreaOrder(); });
}

void TNestPartShapes::SortByArea(bool PriorityFirst) {
  if (FItems.size() < 2) {
    // A list of fewer than two shapes is in order by itself, so the flag can be set without
    // sorting.
    FSorted = true;
    return;
  }
  if (PriorityFirst && PrioritySwitch()) {
    // FSorted stays off on this path: the largest hull may belong to a later class, so it need not
    // be in front.
    OrderByClass([](TNestPartShapes& l) { l.AreaOrder(); });
    return;
  }
  AreaOrder();
  FSorted = true;
}

void TNestPartShapes::SortByLength(bool BigNotFirst) {
  if (FItems.size() < 2) return;
  // Cleared by the order, so that Biggest scans.
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByLength); });
  // Puts the second longest shape first when the longest is also the biggest. The swap is made
  // only within one priority, so the class order holds.
  if (BigNotFirst && FItems.size() > 1 && Biggest() == 0 &&
      FItems[0]->GetNestPriority() == FItems[1]->GetNestPriority())
    Swap(0, 1);
}

void TNestPartShapes::SortByFeature(bool StrictRect) {
  OrderByClass([StrictRect](TNestPartShapes& l) { l.FeatureOrder(StrictRect); });
}

void TNestPartShapes::SortByNestOrder6() {
  OrderByClass([](TNestPartShapes& l) { l.NestOrder6(); });
}

void TNestPartShapes::SortByNestOrder7() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByAmountArea); });
}

void TNestPartShapes::SortByNestOrder7Fix() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByAmountAreaFix); });
}

void TNestPartShapes::SortByNestOrder7RectFirst() {
  OrderByClass([](TNestPartShapes& l) { l.NestOrder7RectFirst(); });
}

void TNestPartShapes::SortByNestOrder07(double TotalArea) {
  OrderByClass([TotalArea](TNestPartShapes& l) { l.NestOrder07(TotalArea); });
}

void TNestPartShapes::SortByNestOrder9() {
  OrderByClass([](TNestPartShapes& l) { l.NestOrder9(); });
}

void TNestPartShapes::SortByLArcFirst() {
  OrderByClass([](TNestPartShapes& l) { l.LArcFirstOrder(); });
}

void TNestPartShapes::SortByTotalArea() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByTotalArea); });
}

void TNestPartShapes::SortByWeightedPerimeter() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&TNestPartShape::CompareByWeightedPerimeter); });
}

void TNestPartShapes::SortByWidth() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByWidth); });
}

void TNestPartShapes::SortByWidthFirst() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByWidthFirst); });
}

// Sorts straight across the priorities, without the split into classes.
void TNestPartShapes::SortByAmountArea(bool Fix) { SortWith(Fix ? &CompareByAmountAreaFix : &CompareByAmountArea); }

void TNestPartShapes::SortByArcLength() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByArcLength); });
}

void TNestPartShapes::SortByContactRatio() {
  OrderByClass([](TNestPartShapes& l) { l.SortWith(&CompareByContactRatio); });
}

void TNestPartShapes::SortByNestPriority() {
  // A filled list whose document does not use priorities keeps its order.
  if (!FItems.empty() && !PrioritySwitch()) return;
  SortWith(&TNestPartShape::CompareByNestPriority);
}

}  // namespace quorvan
