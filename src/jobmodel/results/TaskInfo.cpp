/*
 * Sums up the parts and plates of one nesting task and decides from the sums whether to nest plate
 * by plate. The constructor's order matters: the smallest plate height must be known before a
 * shape can be judged small, and the part totals must be complete before the means are taken.
 * IteratePlateByPlate works from these stored figures and returns to the shape list only to
 * measure how much the amounts differ.
 */
#include "jobmodel/results/TaskInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"

namespace quorvan {

namespace {

constexpr double kDivisorFloor = 1e-12;
// The start of the smallest plate height: the largest single-precision value.
constexpr double kMaxSingle = 3.4028234663852886e38;

// Small parts: plate height over part length beyond these, with the totals below.
constexpr double kSmallRatioAlways = 11.0;
constexpr double kSmallRatioFew = 9.0;
constexpr double kSmallFewFactor = 3.0;
constexpr double kSmallRatioVeryFew = 6.0;

// IteratePlateByPlate.
constexpr std::int32_t kTwoShapes = 2;
constexpr double kTwoShapesAreaFactor = 2.0;
constexpr double kPlatePartAreaFactor = 20.0;
constexpr double kMinMeanAmount = 20.0;
constexpr double kMaxSpreadRatio = 0.25;
constexpr std::int32_t kManyShapes = 5;

std::optional<double> Quot(double num, double den) {
  if (!(den > kDivisorFloor)) return std::nullopt;
  return num / den;
}

}  // namespace

TNestingTaskInfo::TNestingTaskInfo(const TNestPartShapes& Parts, const TNestPlates& Plates,
                                   const TNestedPartParamList* Presets, const TNsParam& Params)
    : FNestingParts(&Parts), FNestingPlates(&Plates), FNestedPartParams(Presets), FParams(Params) {
  // 1. Plate sizes.
  FBiggestPlateArea = 0.0;
  // Both minima start at huge values and keep them when there are no plates; a shape of ordinary
  // length then has an enormous ratio and counts as small.
  FSmallestPlateArea = std::numeric_limits<double>::max();
  FSmallestPlateHeight = kMaxSingle;
  for (TNestPlate* plate : Plates) {
    const double area = plate->GetArea();
    FBiggestPlateArea = std::max(FBiggestPlateArea, area);
    FSmallestPlateArea = std::min(FSmallestPlateArea, area);
    FSmallestPlateHeight = std::min(FSmallestPlateHeight, plate->GetWidth());
  }

  // 2. and 3. Amounts and areas.
  std::int64_t amount = 0;
  double smallHull = 0.0;
  for (TNestPartShape* shape : Parts) {
    const std::int32_t total = shape->GetTotal();
    amount += total;
    const double hullTotal = shape->GetHullArea() * total;
    FNestingPartTotalHullArea += hullTotal;
    if (const std::optional<double> r = Quot(FSmallestPlateHeight, shape->Length())) {
      // A lower ratio needs a smaller total to count as small: at ratio 10 a shape counts with up
      // to 29 copies (the limit is 3 * 10, exclusive), at ratio 7 with up to 6.
      if (*r > kSmallRatioAlways || (*r > kSmallRatioFew && total < kSmallFewFactor * *r) ||
          (*r > kSmallRatioVeryFew && total < *r))
        smallHull += hullTotal;
    }
    FNestingPartTotalArea += shape->GetArea() * total;
  }
  // The sum runs in 64 bits and is clamped, so a huge job gives the 32-bit limit instead of a
  // wrapped amount.
  FNestingPartAmount = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(amount, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));

  // 4. Share of the small parts.
  FNestingSmallPartsRatio = Quot(smallHull, FNestingPartTotalHullArea).value_or(0.0);

  // 5. Means per part copy.
  if (FNestingPartAmount != 0) {
    FAvgPartArea = FNestingPartTotalArea / FNestingPartAmount;
    FAvgPartHullArea = FNestingPartTotalHullArea / FNestingPartAmount;
  }

  // 6. Ratio-weighted mean available plate area.
  double weighted = 0.0;
  double ratios = 0.0;
  for (TNestPlate* plate : Plates) {
    weighted += plate->AvailArea() * plate->Ratio();
    ratios += plate->Ratio();
  }
  FAvgPlateArea = Quot(weighted, ratios).value_or(0.0);

  // 7.
  FRepeatFisrt = false;
}

std::int32_t TNestingTaskInfo::IteratePlateByPlate() const {
  if (FNestedPartParams != nullptr || FNestingPlates->Count() < 2) return 0;
  const std::int32_t n = FNestingParts->Count();
  // Two shapes that miss the area test are not rejected here; they go on to the general test and
  // can still give 2.
  if (n == kTwoShapes) {
    const std::optional<double> q = Quot(FNestingPartTotalArea, FBiggestPlateArea);
    if (q && *q > kTwoShapesAreaFactor) return 1;
  }
  if (n == 0) return 0;
  const double mean = static_cast<double>(FNestingPartAmount) / n;
  const std::optional<double> partArea = Quot(FNestingPartTotalArea, FNestingPartAmount);
  if (!(partArea && FAvgPlateArea / kPlatePartAreaFactor > *partArea && mean > kMinMeanAmount)) return 0;
  double sum = 0.0;
  for (TNestPartShape* shape : *FNestingParts) {
    const double d = shape->GetAmount() - mean;
    sum += d * d;
  }
  // Amounts 20, 25 and 30 have mean 25 and a standard deviation of about 4.08, so the relative
  // spread is 0.16 and passes. The mean is above 20 here, so the division below is defined.
  const double spread = std::sqrt(sum / n);
  if (!(spread / mean < kMaxSpreadRatio)) return 0;
  return n > kManyShapes ? 3 : 2;
}

}  // namespace quorvan
