// The steps the single-plate block generators share (see BlockNester.h).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/GridCounts.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "jobmodel/groups/UdfGroup.h"

namespace quorvan {

namespace {

// Stop after a kind when more than N kinds are taken, q exceeds Q and, when NQ is set, n × q
// exceeds NQ.
struct TStopRule {
  std::int32_t N;
  double Q;
  double NQ;
};

struct TBand {
  std::int32_t MinKinds;  // the band holds lists of at least this many kinds
  // K is how many padded space areas of parts make q equal 1.
  double K;
  std::vector<TStopRule> Rules;
};

const std::vector<TBand>& BandsOf(TBlockNester::TLeadingBands Bands) {
  // Bands stand in ascending MinKinds, because SelectLeadingKinds keeps the last one that fits: a
  // list of 70 kinds meets both entries and gets the second.
  static const std::vector<TBand> fourDivision = {
      {46, 13.0, {{30, 1.0, 0.0}}},
      {65,
       15.0,
       {{35, 1.6, 0.0},
        {40, 1.4, 0.0},
        {45, 1.0, 0.0},
        {60, 0.9, 0.0},
        {70, 0.8, 0.0},
        {78, 0.75, 0.0},
        {88, 0.7, 0.0},
        {120, 0.4, 38.0}}},
  };
  static const std::vector<TBand> threeDivision = {
      {53, 13.0, {{34, 1.0, 0.0}}},
      {82,
       16.0,
       {{35, 1.6, 0.0},
        {42, 1.4, 0.0},
        {48, 1.2, 0.0},
        {52, 1.0, 0.0},
        {60, 0.9, 0.0},
        {70, 0.8, 0.0},
        {78, 0.7, 0.0},
        {88, 0.65, 0.0},
        {99, 0.35, 38.0}}},
  };
  return Bands == TBlockNester::TLeadingBands::FourDivision ? fourDivision : threeDivision;
}

}  // namespace

double TBlockNester::SpaceFillRatio(const TNestRectList& PartRects, const TNestSpace& Space, double Gap) {
  // A ratio below 1 counts as 1, so a zero never divides. Parts worth 6 plate areas over a ratio
  // of 3 give 2.
  return TotalAreaRatio(PartRects, Space.Rect, Gap) / std::max<std::int32_t>(1, Space.Ratio);
}

double TBlockNester::LadderUsage(double R, std::int32_t T) {
  // The tests run from the top and the first hit wins, so a low R holds the usage down however
  // large T is: T = 40 gives 0.9 at R = 0.6 and 0.93 at R = 0.8.
  if (T < 7 || R < 0.5) return 0.86;
  if (T < 10 || R < 0.75) return 0.9;
  if (T <= 50) return 0.93;
  if (T <= 100) return 0.94;
  if (T <= 150) return 0.945;
  if (T <= 200) return 0.952;
  if (T <= 300) return 0.96;
  // Above 300 the usage climbs slowly and reaches its cap of 0.98 at T = 480.
  return std::min(0.98, 0.965 + (T - 300) / 12000.0);
}

bool TBlockNester::ShortenByLadder(TRect2D& Plate, double R, double R0, std::int32_t T, bool& IsFull) {
  if (!(R < R0)) return false;
  IsFull = false;
  // Width times R is the length needed at full usage; dividing by the expected usage adds the
  // slack. A width of 1000 with R = 0.4 and T = 20 becomes 1000 * 0.4 / 0.86, about 465.
  Plate.xmax = Plate.xmin + Plate.Width() * R / LadderUsage(R, T);
  return true;
}

bool TBlockNester::IsSparseSpace(double R, std::int32_t T, double RMin, double RFew, double RLow) {
  // The last test does not depend on the caller's limits: R = 0.4 with T = 3 gives 1.2 and counts
  // as sparse, while T = 6 gives 2.4 and is left to the other tests.
  return R < RMin || (R < RFew && T < 9) || (R < RLow && R * T < 5.0) || (R < 0.5 && R * T < 2.0);
}

double TBlockNester::RaiseTargetUsage(double Target, double R) {
  // The raise is capped at 0.0125, reached at R = 7. A target of 0.9 with R = 4 becomes 0.905.
  if (R > 2.0 && Target < 0.925) return Target + std::min(R - 2.0, 5.0) * 0.0025;
  return Target;
}

// The result is a prefix of Rects, so positions in it still match positions in the full list, and
// the caller's order decides which kinds get in. Lists too short for the first band come back
// whole.
TNestRectList TBlockNester::SelectLeadingKinds(const TNestRectList& Rects, const TRect2D& SpaceRect, double Gap,
                                               TLeadingBands Bands) {
  const TBand* band = nullptr;
  for (const TBand& b : BandsOf(Bands))
    if (static_cast<std::int32_t>(Rects.size()) >= b.MinKinds) band = &b;
  if (band == nullptr) return Rects;
  const double denom = band->K * (SpaceRect.Width() + Gap) * (SpaceRect.Height() + Gap);
  TNestRectList out;
  double sum = 0.0;
  for (const TNestRect& r : Rects) {
    out.push_back(r);
    sum += r.Amount * (r.Width() + Gap) * (r.Height() + Gap);
    const double q = denom > 0.0 ? sum / denom : 0.0;
    const auto n = static_cast<std::int32_t>(out.size());
    // One satisfied rule is enough. Later rules accept a smaller q once more kinds are in. The
    // product test can be the stricter one: in the last three-division rule, 100 kinds need q
    // above 0.38, not just 0.35.
    const bool stop = std::any_of(band->Rules.begin(), band->Rules.end(), [&](const TStopRule& rule) {
      return n > rule.N && q > rule.Q && (rule.NQ <= 0.0 || n * q > rule.NQ);
    });
    if (stop) break;
  }
  return out;
}

std::int32_t TBlockNester::SingleKindTrialKind(bool IsFull, bool TrySingle, std::int32_t SpaceRatio, double R,
                                              const TNestRectList& Rects, double U, const TRect2D& WorkingPlate) {
  if (!IsFull || !TrySingle || SpaceRatio != 1 || !(R < 4.0) || Rects.size() >= 10 || !(U < 0.75)) return -1;
  const std::int32_t k = FindRectAreaMax(Rects);
  if (k < 0) return -1;
  const TNestRect& r = Rects[static_cast<std::size_t>(k)];
  const double area = r.Rect.AreaAbs();
  const double plateArea = WorkingPlate.AreaAbs();
  // The largest kind must exceed a twentieth of the plate, and its copies together must beat U by
  // a tenth of the plate. With U = 0.6 and a plate area of 100, nine copies of area 8 pass (72 >
  // 70) and eight do not.
  if (!(area > plateArea / 20.0) || !(area * r.Amount > (U + 0.1) * plateArea)) return -1;
  return k;
}

// Selected and the returned index grow in step: entry k of the index is the position in Rects of
// Selected[k]. The caller needs it to map results back, since the kinds are not taken in list
// order.
std::vector<std::int32_t> TBlockNester::SelectIterativeKinds(const TNestRectList& Rects, const TRect2D& SpaceRect,
                                                            double Gap, TNestRectList& Selected) {
  constexpr std::int32_t limit = 50;
  Selected.clear();
  std::vector<std::int32_t> index;
  const auto n = static_cast<std::int32_t>(Rects.size());
  double sum = 0.0;
  double denom = 0.0;
  // Takes kind i and answers the q after it.
  auto take = [&](std::int32_t i) {
    Selected.push_back(Rects[static_cast<std::size_t>(i)]);
    index.push_back(i);
    const TNestRect& r = Selected.back();
    sum += r.Amount * (r.Width() + Gap) * (r.Height() + Gap);
    // The short-list branch leaves denom at 0 and ignores the answer, as it takes every kind.
    return denom > 0.0 ? sum / denom : 0.0;
  };
  const double padded = (SpaceRect.Width() + Gap) * (SpaceRect.Height() + Gap);
  if (n <= limit) {
    for (std::int32_t i = 0; i < n; ++i) take(i);
  } else if (n < 2 * limit) {
    denom = 12.0 * padded;
    // Integer division gives 33, so the earliest stop comes with the 34th kind.
    constexpr std::int32_t threshold = 2 * limit / 3;
    auto stop = [&](double q) {
      const auto m = static_cast<std::int32_t>(index.size());
      return (q > 1.0 && m > threshold) || (m > 40 && q > 1.5);
    };
    for (std::int32_t i = 0; i < n; i += 2)
      if (stop(take(i))) break;
    // Starts at the largest odd index (79 for n = 80 or 81) and walks down. Count and sum carry
    // over, so after an early stop above, this pass adds one kind and stops too.
    for (std::int32_t i = (n - 1) % 2 == 1 ? n - 1 : n - 2; i >= 1; i -= 2)
      if (stop(take(i))) break;
  } else {
    denom = 15.0 * padded;
    for (const std::int32_t i : GenerateIntervalOrder(n - 1)) {
      const double q = take(i);
      const auto m = static_cast<std::int32_t>(index.size());
      if ((q > 1.0 && m > 50) || (m > 42 && q > 1.6) || (m > 48 && q > 1.4) || (m > 53 && q > 1.2) ||
          (m > 60 && q > 0.95) || (m > 65 && q > 0.91) || (m > 75 && q > 0.86))
        break;
    }
  }
  return index;
}

bool TBlockNester::IsNearlyComplete(const TNestedRects& Packing, const TNestRectList& Rects) {
  const TDictionary<std::int32_t, std::int32_t> counts = Counting(Packing);
  std::int32_t nearly = 0;
  for (std::size_t i = 0; i < Rects.size(); ++i) {
    std::int32_t c = 0;
    // Kinds are matched by position: the packing must use the index in Rects as rectangle id. A
    // kind with no placed copy is not counted.
    if (Rects[i].Amount < 10 && counts.TryGetValue(static_cast<std::int32_t>(i), c) && Rects[i].Amount - c <= 1)
      ++nearly;
  }
  // For three kinds the share below would ask for two nearly placed kinds (1.05); here one is
  // enough.
  if (Rects.size() == 3 && nearly > 0) return true;
  return nearly > 0.35 * static_cast<double>(Rects.size());
}

TNestRectList TBlockNester::WorkingList(const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                                        const TNestSpace& Space, bool Condition) {
  TNestPartShape* first = nullptr;
  const bool udfFirst = rectMap.TryGetValue(0, first) && dynamic_cast<TUdfGroup*>(first) != nullptr;
  if (Space.Ratio >= 2 || (udfFirst && Condition)) return GetDeduceRects(PartRects, Space.Ratio, Space.Rect, &rectMap);
  return PartRects;
}

bool TBlockNester::HasKindBelowRowCount(const TNestRectList& Rects, const TRect2D& SpaceRect, double Gap) {
  // One kind short of a row is enough, and an empty list gives false.
  return std::any_of(Rects.begin(), Rects.end(), [&](const TNestRect& r) {
    return r.Amount < GetMinRowNum(SpaceRect.Height(), SpaceRect.Width(), r.Height(), r.Width(), Gap);
  });
}

}  // namespace quorvan
