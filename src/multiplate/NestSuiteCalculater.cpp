// The suite calculator (see NestSuiteCalculater.h).
#include "multiplate/NestSuiteCalculater.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"

namespace quorvan {

namespace {

std::int32_t RoundInt(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
std::int32_t FloorInt(double v) { return static_cast<std::int32_t>(std::floor(v)); }
std::int32_t CeilInt(double v) { return static_cast<std::int32_t>(std::ceil(v)); }

}  // namespace

// Shared by all calculators and read in CalcCurrentSuite, where zero or a negative value means no
// cap.
std::atomic<std::int32_t> TNestSuiteCalculater::FCurrentSuiteCap{0};

// Common start of both constructors: fills the part counts and the shape-to-index map that
// DeductPartsNum needs, and answers the last plate index worth looking at. With 10 plates and 7
// parts that is min(9, 3) = 3, so at most four plates are considered; with no plates it is -1 and
// the callers' loops do not run.
std::int32_t TNestSuiteCalculater::CountParts(
    const std::vector<std::pair<TNestPartShape*, std::int32_t>>& Counted, const TNestPlates& Plates) {
  FWithGap = GetCoedgeType(FNestParam) != 2;
  FSmallestArea = 3.4028234663852886e38;
  FPartsNum.reserve(Counted.size());
  FPlates.reserve(static_cast<std::size_t>(Plates.Count()));
  for (const auto& [shape, count] : Counted) {
    FPartsDict[shape] = static_cast<std::int32_t>(FPartsNum.size());
    FPartsNum.emplace_back(shape, count);
    FTotalPartAmount += count;
    FSmallestArea = std::min(FSmallestArea, shape->GetHullArea());
  }
  // Kept a little below the real smallest hull, since DeductPartsNum uses it as the limit under
  // which the remaining area counts as full.
  FSmallestArea *= 0.9;
  return std::min(Plates.Count() - 1, FTotalPartAmount / 2);
}

TNestSuiteCalculater::TNestSuiteCalculater(const TNestPartShapes& Parts, const TNestPlates& Plates,
                                           const TNsParam& Param)
    : FNestParam(Param) {
  std::vector<std::pair<TNestPartShape*, std::int32_t>> counted;
  for (TNestPartShape* shape : Parts) counted.emplace_back(shape, shape->GetTotal());
  const std::int32_t last = CountParts(counted, Plates);
  FCurrUsage = 0.99;
  for (std::int32_t i = 0; i <= last; ++i) {
    TNestPlate* plate = Plates[i];
    // Plates that are not rectangles or already continue a nest are skipped here, and the scan
    // goes on behind them.
    if (!plate->IsRect() || plate->ContinueNested() >= 0) continue;
    // Comparison is with the last entry alone, so equal plates separated by a different one stay
    // separate entries and the plate order is kept. A plate with a ratio of 2 or more opens its
    // own entry.
    if (!FPlates.empty() && FPlates.back().Plate->SameAs(*plate, true) && plate->Ratio() < 2)
      FPlates.back().IncSuite(1);
    else
      FPlates.emplace_back(plate, plate->Ratio());
  }
  FRecommendPlateCount = -1;
  if (FNestParam.AutoRecommendation && FPlates.size() > 1) FRecommendPlateCount = Plates.RecommendPlateCount();
}

// Looks at one run of equal single plates from StartIndex on, counting the parts' GetAmount
// instead of GetTotal. FPlates therefore ends with at most one entry.
TNestSuiteCalculater::TNestSuiteCalculater(const TNestPartShapes& Parts, const TNestPlates& Plates,
                                           const TNsParam& Param, std::int32_t StartIndex)
    : FNestParam(Param) {
  std::vector<std::pair<TNestPartShape*, std::int32_t>> counted;
  for (TNestPartShape* shape : Parts)
    if (shape->GetAmount() > 0) counted.emplace_back(shape, shape->GetAmount());
  const std::int32_t last = CountParts(counted, Plates);
  if (FTotalPartAmount > 0) {
    double fill = 0.0;
    // Mean fill ratio weighted by count: three parts at 0.9 and one at 0.5 give 3.2 / 4 = 0.8.
    // CalcOneMaxSuite picks its reduction from it.
    for (const auto& [shape, count] : counted) fill += count * shape->GetFillRatio();
    FAvgFillRatio = fill / FTotalPartAmount;
  }
  FCurrUsage = 0.98;
  FRecommendPlateCount = 0;
  for (std::int32_t i = std::max(0, StartIndex); i <= last; ++i) {
    TNestPlate* plate = Plates[i];
    // Unlike the other constructor this ends the scan, because the answer must describe
    // consecutive plates beginning at StartIndex.
    if (!plate->IsRect() || plate->ContinueNested() >= 0 || plate->Ratio() > 1) break;
    if (FPlates.empty()) {
      FPlates.emplace_back(plate, plate->Ratio());
    } else {
      if (!FPlates.front().Plate->SameAs(*plate, true)) break;
      FPlates.front().IncSuite(1);
    }
  }
}

// Answers copies of the entries, so callers may change the counts without touching FPartsNum.
TNestPartSuiteList TNestSuiteCalculater::GetPartList(const TNestPartSuiteList& Parts, TNestPlate* Plate,
                                                     std::int32_t n) const {
  TNestPartSuiteList list;
  const TRect2D box = Plate->BoundBox();
  for (const TNestPartSuite& entry : Parts) {
    if (entry.Suite < n || !entry.Part->HoldBy(box)) continue;
    TNestPartSuite copy = entry;
    // Rounds down to a multiple of n, as n identical sheets use each part in groups of n: 17
    // copies with n = 5 count as 15.
    if (n != 1) copy.Suite = FloorInt(static_cast<double>(copy.Suite) / n + 1e-9) * n;
    list.push_back(copy);
  }
  return list;
}

// Estimates by area how many sheets the parts with at least n copies would fill. With n = 1 it is
// the plain demand; with n = k it tells CalcSuite whether k identical sheets can be filled.
std::int32_t TNestSuiteCalculater::EvaluatePlateNum(const TNestPartSuiteList& Parts, TNestPlate* Plate,
                                                    std::int32_t n) {
  TNestPartSuiteList list = GetPartList(Parts, Plate, n);
  if (list.empty()) return 0;
  list.SortByHullArea();
  const std::int32_t count = static_cast<std::int32_t>(list.size());
  // Copies that fit into the holes of the largest parts no longer take plate area.
  for (std::int32_t i = 0; i <= std::min(count - 1, count / 3); ++i) {
    std::int32_t j = count - 1;
    const double maxHole = list[i].Part->GetMaxHole();
    double hole = maxHole * list[i].Suite;
    // Works from the far end of the sorted list towards i. Since j drops on every pass, the loop
    // ends even if a part leaves hole area over.
    while (hole > 100.0 && j > i && maxHole > 1.01 * list[j].Part->GetHullArea()) {
      if (list[j].Suite == 0) {
        --j;
        continue;
      }
      std::int32_t k =
          list[j].Suite == 1 ? 1 : std::min(list[j].Suite, list[j].Part->NestedEvaluate(maxHole, FWithGap));
      // Copies per hole times the number of holed parts: 3 per hole in 4 parts take 12, or fewer
      // if fewer are left. The product is formed in 64 bits so that large counts cannot overflow
      // before the cap.
      k = static_cast<std::int32_t>(
          std::min<std::int64_t>(list[j].Suite, static_cast<std::int64_t>(k) * list[i].Suite));
      list[j].Suite -= k;
      hole -= k * list[j].Part->OccupiedArea(FWithGap);
      --j;
    }
  }
  double area = 0.0;
  for (std::int32_t i = 0; i < count; ++i) {
    const TNestPartSuite& entry = list[i];
    // The hole step may have brought a count below n, and such a rest can no longer supply n equal
    // sheets.
    if (entry.Suite < n) continue;
    TNestPartShape* shape = entry.Part;
    const double fill = shape->GetFillRatio();
    double f = 1.0;
    // Poorly filling shapes get a small area surcharge for waste between them, at most 0.7 %; the
    // first entry of the list gets none.
    if (i != 0 && fill < 0.9) {
      if (fill > 0.78)
        f = 1.0 + std::min(2.0, std::sqrt(1.0 / fill)) * 0.002;
      else
        f = 1.0 + std::min(2.0, std::sqrt(1.0 / shape->MabbRatio())) * 0.0035;
    }
    area += f * entry.Suite * shape->OccupiedArea(FWithGap);
  }
  const double available = Plate->AvailArea();
  // Written as a negation so that a NaN area also answers 0 instead of reaching the division.
  if (!(available > 0.0)) return 0;
  const double ratio = area / (std::max(FCurrUsage, 0.9) * available);
  const double floored = std::floor(ratio);
  // Clamped before the cast, as converting a double outside the int range is undefined.
  std::int32_t result = floored >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(floored);
  // A nearly full sheet counts as one once the usage has dropped: at usage 0.94 a ratio of 0.95
  // gives 1, while at 0.98 a ratio of 0.99 stays 0.
  if (result == 0 && ratio > FCurrUsage && FCurrUsage < 0.96) result = 1;
  return result;
}

// Books the parts that n identical sheets are expected to use out of FPartsNum and then adjusts
// FCurrUsage, so each later estimate in CalcSuite sees the reduced demand.
void TNestSuiteCalculater::DeductPartsNum(TNestPlate* Plate, std::int32_t n) {
  double A = n * Plate->AvailArea();
  if (A < 0.1) return;
  TNestPartSuiteList list = GetPartList(FPartsNum, Plate, n);
  list.SortByTotalHullArea();
  FRatioList.assign(list.size(), 0.0);
  double total = 0.0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The integer division gives whole copies per sheet; the shares are then scaled so that
    // together they make up one sheet's area.
    FRatioList[i] = (list[i].Suite / n) * list[i].Part->OccupiedArea(FWithGap);
    total += FRatioList[i];
  }
  if (!(total > 0.0)) return;
  for (double& share : FRatioList) share = share / total * Plate->AvailArea();
  // Usable part of the area, reduced further for larger n: usage 0.98 and n = 4 give 0.9702 -
  // 0.012 = 0.9582.
  A *= std::max(0.92, FCurrUsage * 0.99) - std::min(10.0, std::sqrt(static_cast<double>(n))) * 0.006;
  std::int64_t used = 0;
  for (std::size_t i = 0; i < list.size() && A > FSmallestArea; ++i) {
    TNestPartShape* shape = list[i].Part;
    const double occ = shape->OccupiedArea(FWithGap);
    if (!(occ > 0.0)) continue;
    const double perPlate = FRatioList[i] / occ;
    std::int32_t take = std::min(CeilInt(perPlate * n), list[i].Suite);
    A -= take * occ;
    if (A < FSmallestArea) {
      const std::int32_t over = FloorInt((FSmallestArea - A) / occ);
      // Gives back copies that overshoot the area, but not below the whole copies per sheet. With
      // perPlate 2.3 and n = 4, take is 10; an overshoot of 4 would leave 7, so 8 is kept.
      if (over > 1) take = std::max(FloorInt(perPlate) * n, take - over + 1);
      // Just below the limit, so the loop condition ends the deduction after this part.
      A = FSmallestArea - 0.1;
    }
    FPartsNum[static_cast<std::size_t>(FPartsDict.at(shape))].Suite -= take;
    used += take;
  }
  // Roughly the parts per sheet plus a bonus for n; few parts per sheet lower the expected usage.
  // 10 parts on 4 sheets give 3 + 4 = 7, hence the middle step of 0.0035.
  const std::int32_t k =
      CeilInt(static_cast<double>(used) / n) +
      RoundInt(static_cast<double>(used % n) / n * 5.0 + std::sqrt(static_cast<double>(n)));
  if (k < 6)
    FCurrUsage = std::max(0.65, FCurrUsage - 0.005);
  else if (k < 10)
    FCurrUsage = std::max(0.69, FCurrUsage - 0.0035);
  else if (k < 15)
    FCurrUsage = std::max(0.71, FCurrUsage - 0.002);
}

// Trims a proposed run length k so that demand is spread over more, shorter runs; k is changed in
// place and never raised. Small k, or more than six suites already made, leave it as it is.
void TNestSuiteCalculater::DeductSuite(std::int32_t& k, const TNestPlateSuiteList& Suites) const {
  const std::int32_t c = static_cast<std::int32_t>(Suites.size());
  const double avg = FPartsNum.AvgSuite();
  if (k < 4 || c > 6) return;
  const double root = std::sqrt(c + 1.0);
  const double w = std::min(2.5, 0.4 * root + 0.6 * std::sqrt(0.4 * root));
  if (k < CeilInt(avg / 2.0) && c < 3) return;
  if (k <= 12) {
    if (c == 0 && k < FloorInt(avg / 2.0)) return;
    // With one suite made, w is about 1.02, so k = 8 stays untouched and 9 goes on to be trimmed.
    if (c >= 1 && !(k * w > 9.0)) return;
  }
  std::int32_t t;
  if (k > std::max(18.0, avg * 1.5))
    t = std::min(FloorInt(k / 2.5), FloorInt(avg / 2.5));
  else
    t = std::min(k / 2, FloorInt(avg / 2.1));
  // The more suites exist, the weaker the trim: from four on, k = 30 keeps at least 25.
  if (c >= 4)
    t = std::max(t, FloorInt(k / 1.2));
  else if (c == 3)
    t = std::max(t, FloorInt(k / 1.3));
  else if (c == 2)
    t = std::max(t, FloorInt(k / 1.5));
  // Keeps at least a third of k. For k = 30, an average of 16 and no suite yet, t is 6 above and
  // is raised to 10 here.
  t = std::max(std::max(2, k / 3), t);
  if (c >= 4 && k >= 7)
    t = std::max(4, t);
  else if (c >= 5 && k >= 6)
    t = std::max(3, t);
  else if (c < 5 && k >= 5)
    t = std::max(2, t);
  k = std::min(k, t);
}

// Appends spare single sheets after the planned suites, a reserve for estimates by area that turn
// out too tight.
std::int32_t TNestSuiteCalculater::AddPlateSuite(TNestPlateSuiteList& Suites) {
  if (FTotalPartAmount < 10 || Suites.TotalSuite() <= 3) return 0;
  std::int32_t total = Suites.TotalSuite();
  const std::int32_t per = FloorInt(static_cast<double>(total) / FTotalPartAmount);
  double extra = 0.0;
  if (total <= 8) {
    if (per < 3)
      extra = 1.8;
    else if (per < 6 && total > 6)
      extra = 1.5;
    else
      extra = 0.9;
  } else {
    double factor;
    std::int32_t step;
    if (per <= 1) {
      factor = 1.0 + (20 - per) * 0.035;
      step = per == 0 ? 5 : 10;
    } else if (per <= 3) {
      factor = 1.0 + (20 - per) * 0.026;
      step = 12;
    } else if (per <= 6) {
      factor = 1.0 + (20 - per) * 0.022;
      step = 15;
    } else if (per < 12) {
      factor = 1.0 + (20 - per) * 0.018;
      step = 20;
    } else if (per < 16) {
      factor = 1.0 + (20 - per) * 0.016;
      step = 22;
    } else if (per < 20) {
      factor = 1.0 + (20 - per) * 0.012;
      step = 25;
    } else {
      factor = 1.0;
      step = 28;
    }
    // Adds a factor per step of sheets until 10 or fewer remain. A total of 25 with factor 1.7 and
    // step 5 adds three times 1.7, and 25 / 20 below brings it to 6.35, so 7 sheets.
    if (total > 10) {
      std::int32_t rest = total;
      do {
        extra += rest >= step ? factor : factor * rest / step;
        rest -= step;
      } while (rest > 10);
    }
    if (per < 5)
      extra += total / 20.0;
    else if (per < 10)
      extra += total / 25.0;
    else if (per < 20)
      extra += total / 35.0;
    else if (per < 35)
      extra += total / 45.0;
  }
  const std::int32_t count = CeilInt(extra);
  for (std::int32_t i = 0; i < count; ++i) {
    // A negative index means there is no entry for one more sheet, which ends the top-up early.
    const std::int32_t idx = FPlates.GetSuiteIndex(total + 1);
    if (idx < 0) break;
    Suites.emplace_back(FPlates[static_cast<std::size_t>(idx)].Plate, 1);
    ++total;
  }
  if (FNestParam.AutoRecommendation && FPlates.size() > 1) {
    // Raises the plan to the recommended plate count; the -1 or 0 set by the constructors keeps
    // this loop from running.
    while (total < FRecommendPlateCount) {
      const std::int32_t idx = FPlates.GetSuiteIndex(total + 1);
      if (idx < 0) break;
      Suites.emplace_back(FPlates[static_cast<std::size_t>(idx)].Plate, 1);
      ++total;
    }
  }
  return count;
}

// Goes through the plate entries in order and splits each into suites of identical sheets. It uses
// up FPartsNum and lowers FCurrUsage without restoring them, so a calculator is good for one call.
TNestPlateSuiteList TNestSuiteCalculater::CalcSuite(bool Reduce, bool OnlyFirst) {
  TNestPlateSuiteList suites;
  if (FPartsNum.empty()) return suites;
  bool stop = false;
  const auto suiteCount = [&suites]() { return std::sqrt(static_cast<double>(suites.size())); };
  for (std::size_t r = 0; r < FPlates.size(); ++r) {
    std::int32_t left = FPlates[r].Suite;
    TNestPlate* plate = FPlates[r].Plate;
    while (left > 0 && !(OnlyFirst && !suites.empty())) {
      // A last single sheet, or an entry still holding exactly its plate's ratio, is taken whole
      // without an estimate.
      if (left == 1 || left == plate->Ratio()) {
        DeductPartsNum(plate, left == 1 ? 1 : plate->Ratio());
        suites.emplace_back(plate, plate->Ratio());
        suites.back().IsUdf = plate->Ratio() > 1 || plate->GetIsContinue();
        left = 0;
        FCurrUsage -= 0.008;
        continue;
      }
      // Upper bound from the plain demand; the loop below then checks whether k sheets can really
      // be identical.
      std::int32_t k = std::min(EvaluatePlateNum(FPartsNum, plate, 1), left);
      if (Reduce && k > 2 && suites.size() < 20) DeductSuite(k, suites);
      if (k == 0) {
        stop = true;
        break;
      }
      if (k == 1) {
        DeductPartsNum(plate, 1);
        --left;
        suites.emplace_back(plate, 1);
        FCurrUsage -= 0.009 + suiteCount() * 0.001;
        continue;
      }
      bool first = true;
      bool accepted = false;
      // Shrinks k until parts in groups of k fill k sheets. If 12 is tried and 5 comes back, k
      // becomes max(5, 6) = 6 and is tested again. Each retry is smaller than the last, so the
      // search ends, at the latest when k = 1 yields nothing.
      for (;;) {
        const std::int32_t e = std::min(EvaluatePlateNum(FPartsNum, plate, k), k);
        if (e >= k) {
          accepted = true;
          break;
        }
        const double avg = FPartsNum.AvgSuite();
        if (e > 0) {
          if (k == 2)
            k = 1;
          else if (k < 6)
            k = std::max(e, RoundInt(2.0 * k / 3.0));
          else
            k = std::max(e, k / 2);
        } else if (suites.empty() && k > 3) {
          if (OnlyFirst)
            k = std::min(RoundInt(FPartsNum.MaxSuite() * 0.65), 3 * k / 4);
          else
            k = std::min(FPartsNum.MaxSuite() / 2, 2 * k / 3);
          k = avg > 2.0 ? std::max(2, k) : std::max(1, k);
        } else if (k > 5) {
          k = std::min(FPartsNum.MaxSuite() / 2, k / 2);
          k = avg > 2.0 ? std::max(2, k) : std::max(1, k);
        } else if (first && k > 2) {
          k = avg < 2.0 ? 1 : 2;
          first = false;
        } else if (k > 1) {
          k = 1;
        } else {
          stop = true;
          break;
        }
      }
      // Reached with stop set, so the loop over the plate entries ends too.
      if (!accepted) break;
      DeductPartsNum(plate, k);
      left -= k;
      suites.emplace_back(plate, k);
      // Later sheets are expected to fill less well. A first suite of 9 costs 0.0112 here and
      // 0.009 in the next line.
      FCurrUsage -= 0.01 + suiteCount() * 0.0012;
      if (k > 2) FCurrUsage -= std::min(5.0, std::sqrt(static_cast<double>(k))) * 0.003;
    }
    if (stop || OnlyFirst) break;
    FCurrUsage -= 0.015 + suiteCount() * 0.002;
  }
  if (!OnlyFirst) AddPlateSuite(suites);
  return suites;
}

// Takes the length of the first suite and shortens it for badly filling parts, as area alone
// overrates them: 10 sheets become 7 at a fill of 0.5 and 8 at 0.8. Lengths 0 and 1 pass
// unchanged.
std::int32_t TNestSuiteCalculater::CalcOneMaxSuite() {
  const TNestPlateSuiteList suites = CalcSuite(false, true);
  const std::int32_t first = suites.empty() ? 0 : suites.front().Suite;
  if (first < 2) return first;
  const double r = FAvgFillRatio;
  if (r < 0.25) return RoundInt(first * 0.7);
  if (r < 0.75) return 3 * first / 4;
  if (r < 0.85) return 4 * first / 5;
  if (r < 0.9 && first >= 6) return first - 1;
  return first <= 9 ? first : first - 2;
}

std::int32_t TNestSuiteCalculater::CalcCurrentSuite(const TNestPartShapes& Parts, const TNestPlates& Plates,
                                                    const TNsParam& Param, std::int32_t PlateIndex) {
  std::int32_t result;
  if (Param.NestPriority >= 0) {
    // Owns the filtered list and is declared before the calculator, so it outlives it.
    const std::unique_ptr<TNestPartShapes> first = Parts.FirstPriorityParts();
    TNestSuiteCalculater calc(*first, Plates, Param, PlateIndex);
    result = calc.CalcOneMaxSuite();
  } else {
    TNestSuiteCalculater calc(Parts, Plates, Param, PlateIndex);
    result = calc.CalcOneMaxSuite();
  }
  // Read once, so the test and the minimum use the same value even if another thread changes the
  // cap.
  const std::int32_t cap = FCurrentSuiteCap.load();
  return cap > 0 ? std::min(result, cap) : result;
}

}  // namespace quorvan
