// Block measures: area ratios and amounts of rectangle lists and packings, the ranking of two
// blocks, the estimate of the plates a rectangle list needs and the first subsets.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/rectpack/RectUtils.h"

namespace quorvan {

namespace {

double PaddedPlateArea(const TRect2D& APlate, double Gap) { return (APlate.Width() + Gap) * (APlate.Height() + Gap); }

double Score(TNestPartBlock& Block) { return Block.GetUsageRate() - Block.GetWasteRate(); }

double BoxArea(TNestPartBlock& Block) { return Block.BoundBox().AreaAbs(); }

std::int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
std::int32_t NearestEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// The count after merging the plates of equal layouts (count ≥ 2, f = count / kinds).
std::int32_t MergedCount(std::int32_t count, double f, std::int32_t distinct) {
  const double c = count;
  const double dm = distinct - 1;
  // Down to a count of 101 the divisor is limited by the plates per kind: 400 plates for 200 kinds
  // have f = 2 and merge to 200, not to the 133 that a divisor of 3 would give.
  if (count > 500) return NearestEven(c / std::min(3.5, f));
  if (count > 450) return NearestEven(c / std::min(3.25, f));
  if (count > 300) return NearestEven(c / std::min(3.0, f));
  if (count > 200) return NearestEven(c / std::min(2.8, f));
  if (count > 150) return NearestEven(c / std::min(2.6, f));
  if (count > 120) return NearestEven(c / std::min(2.5, f));
  if (count > 100) return NearestEven(c / std::min(2.4, f));
  // From here on each further distinct area lowers the divisor, and the floor of 1 keeps the
  // merged count from exceeding the input. 90 plates of 6 areas divide by 2.2 - 0.2 = 2 and give
  // 45.
  if (count > 80) return NearestEven(c / std::max(1.0, 2.2 - dm * 0.04));
  if (count > 70) return NearestEven(c / std::max(1.0, 2.0 - dm * 0.04));
  if (count > 60) return NearestEven(c / std::max(1.0, 1.8 - dm * 0.045));
  if (count > 50) return NearestEven(c / std::max(1.0, 1.7 - dm * 0.045));
  if (count > 44) return NearestEven(c / std::max(1.0, 1.6 - dm * 0.045));
  if (count > 38) return NearestEven(c / std::max(1.0, 1.5 - dm * 0.045));
  if (count > 30) return NearestEven(c / std::max(1.0, 1.4 - dm * 0.045));
  if (count > 20) return NearestEven(c / std::max(1.0, 1.3 - dm * 0.05));
  if (count > 8) return NearestEven(c / std::max(1.0, 1.2 - dm * 0.06));
  if (count > 4) {
    // Small counts merge only when layouts repeat enough: 8 plates of two areas have 4 per layout
    // and become 7, while 6 plates of two areas stay 6.
    const double perLayout = c / distinct;
    if (perLayout > 5.0) return NearestEven(c / 1.2);
    if (perLayout > 3.5) return NearestEven(c / 1.1);
  }
  return count;
}

}  // namespace

double TBlockNester::TotalAreaRatio(const TNestRectList& Rects, const TRect2D& APlate, double Gap) {
  double sum = 0.0;
  for (const TNestRect& r : Rects) sum += r.Amount * (r.Width() + Gap) * (r.Height() + Gap);
  // The amounts are included, so the result may exceed 1 and then reads as a number of plates.
  return sum / PaddedPlateArea(APlate, Gap);
}

double TBlockNester::UsageRatio(const TNestedRects& Rects, const TRect2D& APlate, double Gap) {
  // Each placed rectangle is one copy, so Amount plays no part here.
  double sum = 0.0;
  for (const TNestedRect& r : Rects) sum += (r.NestRect.Width() + Gap) * (r.NestRect.Height() + Gap);
  return sum / PaddedPlateArea(APlate, Gap);
}

double TBlockNester::WasteRatio(const TNestedRects& Rects, const TRect2D& APlate) {
  // Works on bare areas without the gap, so it is not the complement of UsageRatio when a gap is
  // set.
  double sum = 0.0;
  for (const TNestedRect& r : Rects) sum += r.NestRect.Width() * r.NestRect.Height();
  return 1.0 - sum / (APlate.Width() * APlate.Height());
}

double TBlockNester::GetGapArea(const TRect2D& Rect, double Gap) { return (Rect.Height() + Gap) * (Rect.Width() + Gap); }

double TBlockNester::GetTotalGapArea(const TNestedRects& Rects, double Gap) {
  double sum = 0.0;
  // A gap below 0.01 counts as none and the plain area is used.
  for (const TNestedRect& r : Rects) sum += Gap < 0.01 ? r.NestRect.Area() : GetGapArea(r.NestRect.Rect, Gap);
  return sum;
}

double TBlockNester::GetTotalGapArea(const TNestRectList& Rects, double Gap) {
  double sum = 0.0;
  for (const TNestRect& r : Rects) sum += r.Amount * (Gap < 0.01 ? r.Area() : GetGapArea(r.Rect, Gap));
  return sum;
}

std::int32_t TBlockNester::TotalAmount(const TNestRectList& Rects, std::int32_t ratio) {
  std::int32_t sum = 0;
  // The division truncates per kind: amounts 5 and 4 with ratio 3 give 1 + 1 = 2, not 9 / 3 = 3.
  for (const TNestRect& r : Rects) sum += ratio < 2 ? r.Amount : r.Amount / ratio;
  return sum;
}

std::int32_t TBlockNester::NotAmountZero(const TNestRectList& Rects) {
  // Amounts below zero are left out too; DeductRectNum can produce them, as it does not clamp.
  return static_cast<std::int32_t>(std::count_if(Rects.begin(), Rects.end(), [](const TNestRect& r) { return r.Amount > 0; }));
}

bool TBlockNester::IsAllLongShapes(const std::vector<TNestPartShape*>& Shapes, double plateMinWidth,
                                   double plateLength) {
  // The limit is the larger of half the length and the minimum width: 3000 and 1200 give 1500.
  // Only shapes of feature 2 are held to it, so a list without them gives true.
  const double limit = std::max(plateLength / 2.0, plateMinWidth);
  for (TNestPartShape* shape : Shapes)
    if (shape->GetShapeFeature() == 2 && !(shape->Length() > limit)) return false;
  return true;
}

bool TBlockNester::IsAllLongRects(const TNestRectList& Rects, double plateMinWidth, double plateLength) {
  const double limit = std::max(plateLength / 2.0, plateMinWidth);
  // Unlike the shape version, this tests every kind, by its longer side. A side equal to the limit
  // fails, and an empty list gives true.
  for (const TNestRect& r : Rects)
    if (!(std::max(r.Width(), r.Height()) > limit)) return false;
  return true;
}

TDictionary<std::int32_t, std::int32_t> TBlockNester::Counting(const TNestedRects& Rects) {
  TDictionary<std::int32_t, std::int32_t> counts;
  for (const TNestedRect& r : Rects) {
    // Find points at the stored count, so a repeated id is raised in place and Add runs only for a
    // new one.
    if (std::int32_t* n = counts.Find(r.NestRect.Id))
      ++*n;
    else
      counts.Add(r.NestRect.Id, 1);
  }
  return counts;
}

void TBlockNester::DeductRectNum(TNestRectList& Rects, const TShapeCountDict& used, const TShapeCountDict& shapeIndex,
                                 std::int32_t times) {
  for (const auto& [shape, n] : used) {
    const std::int32_t* index = shapeIndex.Find(shape);
    // Shapes without a valid index are skipped silently, whereas IsRectNumEnough answers false for
    // them. Call that first where a shortage matters, and note that it checks one use of the
    // layout, not several times.
    if (index == nullptr || *index < 0 || *index >= static_cast<std::int32_t>(Rects.size())) continue;
    Rects[static_cast<std::size_t>(*index)].Amount -= n * times;
  }
}

bool TBlockNester::IsRectNumEnough(const TNestRectList& Rects, const TShapeCountDict& used,
                                   const TShapeCountDict& shapeIndex) {
  for (const auto& [shape, n] : used) {
    const std::int32_t* index = shapeIndex.Find(shape);
    if (index == nullptr || *index < 0 || *index >= static_cast<std::int32_t>(Rects.size())) return false;
    if (Rects[static_cast<std::size_t>(*index)].Amount < n) return false;
  }
  return true;
}

bool TBlockNester::BetterThan(TNestPartBlock* A, TNestPartBlock* B, bool byBoundBoxRate) {
  // A block beats a missing one, and two missing blocks give false.
  if (A == nullptr || B == nullptr) return A != nullptr;
  const double d = byBoundBoxRate ? A->GetBoundBoxRate() - B->GetBoundBoxRate() : Score(*A) - Score(*B);
  // A clear difference decides, and so does any difference once a full block is involved. Only
  // near ties between two blocks that are not full go to the smaller bounding box.
  if (std::fabs(d) >= 5e-5 || A->FIsFull || B->FIsFull) return d > 0.0;
  return BoxArea(*A) < BoxArea(*B);
}

std::int32_t TBlockNester::CompareWith(TNestPartBlock* A, TNestPartBlock* B) {
  if (A == nullptr || B == nullptr) return A != nullptr ? 1 : (B != nullptr ? -1 : 0);
  const double d = Score(*A) - Score(*B);
  // The operands are swapped so that the smaller box of A gives 1, in line with BetterThan.
  if (std::fabs(d) < 5e-5 && !A->FIsFull && !B->FIsFull) return Sign(BoxArea(*B) - BoxArea(*A));
  if (std::fabs(d) < 1e-5) return 0;
  return Sign(d);
}

// Walks the spaces in the given order, takes the usable area of each off the remaining load T and
// counts the spaces used. With T = 250 and spaces of area 100 and ratio 1, the first takes 96 and
// the second 95.95; the remaining 58 does not fill a third, so the count is 2.
std::int32_t TBlockNester::EvaluatePlateCount(const TNestRectList& PartRects, const TNestSpaceList& Spaces,
                                              bool MergeSame) {
  double T = 0.0;
  std::vector<double> loads;
  loads.reserve(PartRects.size());
  for (const TNestRect& r : PartRects) {
    loads.push_back(r.Amount * r.Area());
    T += loads.back();
  }
  double u = 0.96;
  std::int32_t count = 0;
  std::int32_t distinct = 0;
  double lastArea = 0.0;
  double S = 0.0;
  double R = 0.0;
  auto countSpace = [&](const TNestSpace& space) {
    ++count;
    const double A = space.Area();
    // Only neighbours are compared, so spaces of equal area must stand together to count as one:
    // areas 5, 3, 5 give three.
    if (count == 1 || std::fabs(A - lastArea) > 0.01) ++distinct;
    lastArea = A;
    R += space.Ratio;
    S += A * space.Ratio;
  };
  for (const TNestSpace& space : Spaces) {
    const double cap = u * space.Area() * space.Ratio;
    // A later space counts only if the load exceeds its capacity; for the first, more than half is
    // enough.
    if (cap < T || (count == 0 && 0.5 * cap < T)) {
      countSpace(space);
      // The assumed usage drops a little after each counted space, more slowly and to a higher
      // floor while much load remains.
      const double q = T / cap;
      if (q > 60.0)
        u = std::max(0.92, u - 0.00025);
      else if (q > 30.0)
        u = std::max(0.9, u - 0.00035);
      else
        u = std::max(0.85, u - 0.0005);
    } else if (T < cap) {
      // A first space that holds the whole load with room to spare still carries it.
      if (count == 0 && T > 0.0) countSpace(space);
      break;
    }
    // After a partly filled first space T is negative, so the next space ends the walk.
    T -= cap;
  }
  if (!MergeSame || count < 2) return count;

  const double f = PartRects.empty() ? 0.0 : static_cast<double>(count) / static_cast<double>(PartRects.size());
  std::int32_t merged = MergedCount(count, f, distinct);
  if (merged > 3 && R > 0.0 && S > 0.0) {
    // M is the mean plate area and m the mean load per kind in such plates. The estimate e only
    // tightens the result: 20 plates with m = 5 give 20 / (5 / 1.42) = 5.7, rounded up to 6.
    const double M = S / R;
    double m = 0.0;
    for (double load : loads) m += load / M;
    m /= static_cast<double>(loads.size());
    const double c = count;
    std::int32_t e = 0;
    if (m > 4.5)
      e = static_cast<std::int32_t>(std::ceil(c / (m / 1.42)));
    else if (m > 3.5)
      e = static_cast<std::int32_t>(std::ceil(c / (m / 1.48)));
    else if (m > 3.0)
      e = static_cast<std::int32_t>(std::ceil(c / (m / 1.55)));
    else if (m > 2.5)
      e = static_cast<std::int32_t>(std::ceil(c / (m / 1.65)));
    else if (m > 1.8)
      e = static_cast<std::int32_t>(std::ceil(c / (m / 1.8)));
    if (e > 1 && e < merged) merged = e;
  }
  return merged;
}

std::vector<std::int32_t> TBlockNester::FentchOutRects(const TNestRectList& Rects, TNestRectList& Out,
                                                       double areaLimit) {
  std::vector<std::int32_t> picked;
  const std::int32_t n = static_cast<std::int32_t>(Rects.size());
  // Returning here or at the spread test below leaves Out untouched.
  if (!(n > 3 && areaLimit >= 1e-6)) return picked;
  std::vector<std::int32_t> amounts;
  amounts.reserve(Rects.size());
  for (const TNestRect& r : Rects) amounts.push_back(r.Amount);
  std::sort(amounts.begin(), amounts.end());
  const std::int32_t med = amounts[static_cast<std::size_t>(n / 2)];
  const std::int32_t largest = amounts.back();
  // The midpoint of the smallest and the median amount separates low from high amounts. Sorted
  // amounts 1, 1, 2, 8, 9, 9, 10 have median 8 and lo = 4. If all amounts are equal, the next test
  // finds no spread and nothing is picked.
  const std::int32_t lo = (amounts.front() + med) / 2;
  if (!(lo < largest - 1)) return picked;

  double F = 0.0;
  std::vector<bool> taken(Rects.size(), false);
  auto pick = [&](std::int32_t i) {
    // The second walk also meets the kinds picked by the first; without this test they would enter
    // Out twice.
    if (taken[static_cast<std::size_t>(i)]) return;
    taken[static_cast<std::size_t>(i)] = true;
    const TNestRect& r = Rects[static_cast<std::size_t>(i)];
    Out.push_back(r);
    picked.push_back(i);
    F += r.Amount * r.Area();
  };
  // Out must come in empty: its size counts here, and a failed pick clears it.
  auto enough = [&](double bound) { return F / areaLimit > bound && Out.size() > 6; };
  auto walk = [&](auto qualifies) {
    // Walks from both ends towards the middle, so an early stop leaves a mix of the list's front
    // and back.
    for (std::int32_t i = 0, j = n - 1; i <= j; ++i, --j) {
      if (qualifies(Rects[static_cast<std::size_t>(i)].Amount)) pick(i);
      if (j != i && qualifies(Rects[static_cast<std::size_t>(j)].Amount)) pick(j);
      if (enough(2.0)) break;
    }
  };
  if (med > lo + 1 && med >= largest - 2) walk([med](std::int32_t a) { return a >= med; });
  if (!enough(1.5)) walk([lo](std::int32_t a) { return a > lo; });
  // A choice that does not reach one areaLimit is dropped, and the empty index tells the caller.
  if (F < areaLimit) {
    picked.clear();
    Out.clear();
  }
  return picked;
}

std::unique_ptr<TNestRectList> TBlockNester::FentchUdfGroupFirst(const TNestRectList& Rects,
                                                                 const TNestingRectMap& rectMap, const TRect2D& APlate) {
  auto isUdf = [&rectMap](std::int32_t i) {
    TNestPartShape* shape = nullptr;
    return rectMap.TryGetValue(i, shape) && dynamic_cast<TUdfGroup*>(shape) != nullptr;
  };
  if (Rects.empty() || !isUdf(0)) return nullptr;
  const double P = APlate.AreaAbs();
  auto list = std::make_unique<TNestRectList>();
  double V = 0.0;
  const std::int32_t n = static_cast<std::int32_t>(Rects.size());
  std::int32_t i = 0;
  while (i < n && isUdf(i)) {
    const TNestRect& r = Rects[static_cast<std::size_t>(i)];
    list->push_back(r);
    ++i;
    // A group for which the test gives 0 stays in the list but adds nothing to V, so it does not
    // use up the area meant for the others.
    if (Rect2DHolds90(APlate, r.Rect) != 0) {
      V += r.Amount * r.Area();
      if (V > P) break;
    }
  }
  if (V > 0.95 * P) return list;
  // Goes on from the first kind not yet taken, so none is added twice, and tops the list up in
  // order to 95% of the plate area. Whole kinds are added, so V may overshoot.
  for (; i < n && !(V > 0.95 * P); ++i) {
    const TNestRect& r = Rects[static_cast<std::size_t>(i)];
    list->push_back(r);
    V += r.Amount * r.Area();
  }
  return list;
}

}  // namespace quorvan
