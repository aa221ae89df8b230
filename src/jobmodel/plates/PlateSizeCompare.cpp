/*
 * Weighs two plate sizes by comparing usage gain with extra area, and selects the rectangle kinds
 * that waste much of a plate when packed alone. ComparePlateResult only orders its candidates by
 * area and leaves the verdict to SmallerWins, where the first rule that returns decides, so the
 * order of the rules is part of the result. FindBigRectShapes gathers distinct plates and area
 * totals first, filters kinds with increasingly costly tests, and falls back to one dominant kind
 * when none passes. Both work on their arguments alone and share no state.
 */
#include "jobmodel/plates/PlateSizeCompare.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "jobmodel/plates/PlateUtils.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr std::int32_t MaxBigShapes = 10;

// The ladder for the ordered candidates: true when the smaller plate A wins.
bool SmallerWins(double A, double B, double pA, double pB, std::int32_t c1, std::int32_t c2,
                 const TNestSpaceList& Spaces, double W) {
  const double UA = A * pA, UB = B * pB;
  // dP is the usage the smaller plate gains, q the share of area it saves and WB the parts area in
  // units of the larger plate. For A = 8, B = 10, pA = 0.84 and pB = 0.80, dP is 0.04 and q is
  // 0.2, so rule 15 is the first to answer and the smaller plate wins.
  const double dP = pA - pB;
  const double q = B > 0.0 ? (B - A) / B : 0.0;
  const double WB = B > 0.0 ? W / B : 0.0;
  const double relUsed = std::fabs(UA - UB) / std::max(UA, 1e-12);
  const std::int32_t n = Spaces.Count();
  const std::int32_t cMin = std::min(c1, c2);
  const std::int64_t cSum = static_cast<std::int64_t>(c1) + c2;

  // Must stay first: the later rules take for granted that the smaller plate has the better usage.
  if (dP < 0.0002) return false;                                     // 1
  if (c1 == c2 && relUsed < 0.0001) return true;                     // 2
  const bool rule3 = q < 0.088 && dP <= 0.01;
  if (rule3) return UB < UA;                                         // 3
  if (q < 0.11 && dP < 0.06 && WB > 4.0 && n > 2 && cMin < 16 && cSum < 42) return UB < UA;  // 4
  if (q < 0.12 && dP <= 0.013 && WB > 2.8 && n > 3 && cMin < 25 && cSum < 60 &&
      relUsed > std::max(0.015, 2.0 * dP))
    return UB < UA;                                                  // 5
  if (q < 0.1 || dP <= 0.01) {
    // The test of n guards the index. Rules 6a to 6c need the last space in the list to have the
    // larger plate's area.
    const bool lastIsB = n > 0 && std::fabs(Spaces[n - 1].Area() - B) <= 0.01;
    if (dP < 0.02 && WB > 4.0 && n > 1 && lastIsB) return UB < UA;                 // 6a
    if (q < 0.07 && dP < 0.023 && WB > 5.0 && n > 1 && lastIsB) return UB < UA;    // 6b
    if (q < 0.08 && dP < 0.055 && WB > 5.0 && n > 1 && lastIsB) return UB < UA;    // 6c
    // Compares the unused area left on one plate of each size.
    return A * (1.0 - pA) < B * (1.0 - pB);                                         // 6d
  }
  if (dP > 0.08) return true;                   // 7
  if (dP > 0.071 && q < 9.1 * dP) return true;  // 8
  if (dP > 0.07 && q < 0.7) return true;        // 9
  if (dP > 0.065 && q < 0.64) return true;      // 10
  if (dP > 0.06 && q < 0.58) return true;       // 11
  if (dP > 0.055 && q < 0.52) return true;      // 12
  if (dP > 0.05 && q < 0.45) return true;       // 13
  if (dP > 0.042 && q < 0.38) return true;      // 14
  if (dP > 0.03 && q < 0.3) return true;        // 15
  if (dP > 0.02 && q < 0.22) return true;       // 16
  if (dP > 0.012 && q < 0.16) return true;      // 17
  // The required gain grows as k shrinks, and k shrinks when the parts fill many plates. With A =
  // 5, B = 10 and dP = 0.04, W = 20 keeps k at 11 and needs 0.030, so A wins; W = 40 gives k =
  // 7.07 and needs 0.047, so B wins.
  double k = 11.0;                              // 18
  const double root = B > 0.0 ? std::sqrt(A / B) : 0.0;
  if (W > 3.0 * B && W > 6.0 * A) {
    k = std::max(10.0 * root, 6.5);
  } else if (W > B + 2.0 * A) {
    k = std::max(10.5 * root, 7.5);
  }
  return (B - A) / k / (A + B) < dP;
}

}  // namespace

bool ComparePlateResult(double Area1, double Area2, double Rate1, double Rate2, std::int32_t Count1,
                        std::int32_t Count2, const TNestSpaceList& Spaces, double PartsArea) {
  // Rates and counts are exchanged together with the areas. Equal areas take the second return,
  // where equal rates make SmallerWins false, so a full tie answers true and candidate 1 stands.
  if (Area2 > Area1) return SmallerWins(Area1, Area2, Rate1, Rate2, Count1, Count2, Spaces, PartsArea);
  return !SmallerWins(Area2, Area1, Rate2, Rate1, Count1, Count2, Spaces, PartsArea);
}

TNestPartShapes FindBigRectShapes(const TNestRectList& Rects, const TNestSpaceList& Spaces,
                                  const TRectShapeMap& Shapes, double Gap) {
  TNestPartShapes result;
  const auto kinds = static_cast<std::int32_t>(Rects.size());
  if (kinds <= 2 || Spaces.Empty()) return result;

  std::vector<TRect2D> plates;
  std::unordered_set<std::int64_t> codes;
  double minA = 0.0, maxA = 0.0;
  for (const TNestSpace& space : Spaces) {
    // A repeated size is skipped, so each size is tried once below, in the order of the list.
    if (!codes.insert(RectangleSizeCode(space.Rect)).second) continue;
    const double a = space.Area();
    if (plates.empty()) {
      minA = maxA = a;
    } else {
      minA = std::min(minA, a);
      maxA = std::max(maxA, a);
    }
    plates.push_back(space.Rect);
  }

  std::vector<double> amountArea(Rects.size());
  double total = 0.0;
  double pieces = 0.0;
  for (std::size_t i = 0; i < Rects.size(); ++i) {
    amountArea[i] = Rects[i].Amount * Rects[i].Area();
    total += amountArea[i];
    pieces += Rects[i].Amount;
  }
  // Written as negated comparisons so that a NaN total also leaves here. The pieces test protects
  // the division for avg.
  if (!(2.0 * minA + maxA <= total) || !(pieces > 0.0)) return result;

  auto shapeOf = [&Shapes](std::int32_t i) {
    TNestPartShape* shape = nullptr;
    if (!Shapes.TryGetValue(i, shape) || shape == nullptr)
      throw ENestError("FindBigRectShapes: no shape for rectangle " + std::to_string(i));
    return shape;
  };

  const double avg = total / pieces;
  const double meanKindArea = total / kinds;
  // At least three kinds are present here, so kinds / 2 is a valid index.
  for (std::int32_t i = 0; i <= kinds / 2 && result.Count() < MaxBigShapes; ++i) {
    const TNestRect& rect = Rects[static_cast<std::size_t>(i)];
    const double ar = rect.Area();
    const double ai = amountArea[static_cast<std::size_t>(i)];
    if (rect.Amount <= 3 || !(ar > 0.0) || ar < avg || ar > maxA / 4.0) continue;
    const double ratio = maxA / ar;
    const double share = ar * rect.Amount / meanKindArea;
    // A smaller piece needs a larger share of the total. With maxA = 100 and ar = 3.7 the ratio is
    // about 27, so the kind needs more than 3 times the mean kind area.
    const bool big = ar > maxA / 25.0 || (ratio < 26.5 && share > 2.5) || (ratio < 28.0 && share > 3.0) ||
                     (ratio < 30.0 && share > 3.5);
    if (!big) continue;
    const TRect2D* plate = nullptr;
    for (const TRect2D& p : plates)
      if (Rect2DHolds90(p, rect.Rect) == 3) {
        plate = &p;
        break;
      }
    if (plate == nullptr) continue;
    const double pa = plate->AreaAbs();
    // Between 1.6 and 2.4 plates' worth, the share of the total decides, and a lower share needs
    // more plates overall. For pa = 10, total = 120 and ai = 17, the 0.15 test fails (18) but the
    // 0.12 test passes (14.4) with 12 plates' worth.
    const bool fills = ai > 2.4 * pa || (ai > 1.6 * pa && (ai > 0.15 * total || (ai > 0.12 * total && total / pa > 10.0) ||
                                                           (ai > 0.1 * total && total / pa > 15.0)));
    if (!fills) continue;
    const std::int32_t ub =
        TRecursiveFiveblockNest::BarnesUpbound(plate->Width(), plate->Height(), rect.Width() + Gap, rect.Height() + Gap);
    if (ub <= 2 || ub >= 26) continue;
    const double u = TRectangleNest::NestUsageRatio(*plate, rect.Rect, Gap);
    // The usage limit rises with the bound: u = 0.795 is rejected at ub = 18 but chosen at ub =
    // 21.
    if (u < 0.78 || (ub > 17 && u < 0.79) || (ub > 20 && u < 0.8) || (ub > 22 && u < 0.81)) result.Add(shapeOf(i));
  }

  // The fallback searches all kinds, not just the first half. The strict comparison keeps the
  // earliest on ties, and the result stays empty if none qualifies.
  if (result.Empty()) {
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < kinds; ++i) {
      const TNestRect& rect = Rects[static_cast<std::size_t>(i)];
      if (rect.Amount <= 2 || !(rect.Area() > minA / 100.0)) continue;
      if (best < 0 || amountArea[static_cast<std::size_t>(i)] > amountArea[static_cast<std::size_t>(best)]) best = i;
    }
    if (best >= 0) result.Add(shapeOf(best));
  }
  return result;
}

}  // namespace quorvan
