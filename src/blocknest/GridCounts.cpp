/*
 * Counts how many pieces of one or two lengths fill a length or a rectangle, and reduces rectangle
 * lists to one plate's share. The two fill searches pass FillPossible first, then step through the
 * counts of the outer piece, let FitsCount fill the rest with the other, and restore the (a, b)
 * order through HandBackCounts. The counts add FitSlack to the room, so fills and grids agree on
 * what an exact fit is. The list reduction works on a copy and leaves the caller's list as it was.
 */
#include "blocknest/GridCounts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/groups/UdfGroup.h"

namespace quorvan {

namespace {

constexpr double MaxCount = 2147483647.0;
// Model units a length may fall short of a fit by rounding (an exact fit in decimal sizes, as
// 7 × (142.6 + 0.3) = 1000 + 0.3, divides to 6.999999999999999).
constexpr double FitSlack = 1e-6;

// A floored count as an integer, saturated at 2147483647 (and at its negative), NaN as 0.
std::int32_t SaturatedCount(double v) {
  // NaN is caught first because std::clamp would let it through, and casting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::floor(v), -MaxCount, MaxCount));
}

// How many pieces (each with its spacing) go into a room (with one spacing added), floored.
double Fits(double Room, double Piece) { return std::floor((Room + FitSlack) / Piece); }
std::int32_t FitsCount(double Room, double Piece) { return SaturatedCount((Room + FitSlack) / Piece); }

// The gates common to both fills on the augmented lengths; RatioLow < a' / b' < RatioHigh.
bool FillPossible(double L1, double a1, double b1, double RatioLow, double RatioHigh) {
  if (a1 < 0.1 || b1 < 0.1) return false;
  if (L1 < a1 + b1) return false;
  // Bounds the work of both fills: with each piece above a twentieth of the length, the outer loop
  // runs about 20 steps at most.
  if (!(std::min(a1, b1) / L1 > 0.05)) return false;
  const double r = a1 / b1;
  return r > RatioLow && r < RatioHigh;
}

// The counts of the outer piece (Outer) and the filling piece (Fill) as (count of a, count of b).
void HandBackCounts(bool OuterIsB, std::int32_t Outer, std::int32_t Fill, std::int32_t& ca, std::int32_t& cb) {
  ca = OuterIsB ? Fill : Outer;
  cb = OuterIsB ? Outer : Fill;
}

}  // namespace

double GetMinRemnant(double L, double a, double b, double g, std::int32_t& ca, std::int32_t& cb) {
  const double L1 = L + g, a1 = a + g, b1 = b + g;
  if (!FillPossible(L1, a1, b1, 0.05, 20.0)) return -1.0;
  const std::int32_t na = FitsCount(L1, a1);
  const std::int32_t nb = FitsCount(L1, b1);
  // With L = 100, g = 0, a = 30 and b = 35 the counts are 3 and 2, so b is the outer piece. Zero,
  // one and two b leave remnants of 10, 5 and 0, and the answer is one a and two b.
  const bool outerIsB = na > nb;
  const double p1 = outerIsB ? b1 : a1;
  const double q1 = outerIsB ? a1 : b1;
  double best = std::numeric_limits<double>::max();
  std::int32_t bi = 0, bj = 0;
  const std::int32_t last = std::min(na, nb);
  for (std::int32_t i = 0; i <= last; ++i) {
    const double left = L1 - i * p1;
    const std::int32_t j = FitsCount(left, q1);
    const double rem = std::max(0.0, left - j * q1);
    const bool oneKind = i == 0 || j == 0;
    // The first candidate enters by the second test, as best starts at the largest double. With g
    // = 0 the first test cannot hold, so only a strictly smaller remnant wins.
    if ((oneKind && std::fabs(rem - best) < g / 2.0) || rem < best) {
      best = rem;
      bi = i;
      bj = j;
    }
  }
  HandBackCounts(outerIsB, bi, bj, ca, cb);
  return best;
}

double GetMaxWeight(double L, double a, double b, double g, double wa, double wb, std::int32_t maxA,
                    std::int32_t maxB, std::int32_t& ca, std::int32_t& cb) {
  const double L1 = L + g, a1 = a + g, b1 = b + g;
  if (!FillPossible(L1, a1, b1, 0.1, 10.0)) return -1.0;
  const std::int32_t na = std::min(FitsCount(L1, a1), maxA);
  const std::int32_t nb = std::min(FitsCount(L1, b1), maxB);
  // The roles are chosen after capping, so a cap can change which piece is stepped through. A
  // negative cap skips the loop and gives 0 with both counts 0.
  const bool outerIsB = na > nb;
  const double outer1 = outerIsB ? b1 : a1;
  const double fill1 = outerIsB ? a1 : b1;
  const double outerW = outerIsB ? wb : wa;
  const double fillW = outerIsB ? wa : wb;
  const std::int32_t last = outerIsB ? nb : na;
  double best = 0.0;
  std::int32_t bi = 0, bj = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    const std::int32_t j = FitsCount(L1 - i * outer1, fill1);
    const double value = i * outer1 * outerW + j * fill1 * fillW;
    if (value > best) {
      best = value;
      bi = i;
      bj = j;
    }
  }
  HandBackCounts(outerIsB, bi, bj, ca, cb);
  return best;
}

std::int32_t GetMaxNum(double W, double H, double w, double h, double g) {
  const double W1 = W + g, H1 = H + g, w1 = w + g, h1 = h + g;
  if (w1 <= 1e-12 || h1 <= 1e-12) return 0;
  // The products stay in double, so a huge grid saturates at the end instead of overflowing. For
  // 30 × 20 in 100 × 50 without a gap, upright gives 3 × 2 = 6 and turned 5 × 1 = 5.
  const double upright = Fits(W1, w1) * Fits(H1, h1);
  const double turned = Fits(W1, h1) * Fits(H1, w1);
  return SaturatedCount(std::max(upright, turned));
}

std::int32_t GetMinRowNum(double W, double H, double w, double h, double g) {
  const double W1 = W + g, H1 = H + g, w1 = w + g, h1 = h + g;
  if (w1 <= 1e-12 || h1 <= 1e-12) return 0;
  const double shortRows = Fits(std::min(W1, H1), std::min(w1, h1));
  const double longRows = Fits(std::max(W1, H1), std::max(w1, h1));
  return SaturatedCount(std::min(shortRows, longRows));
}

std::int32_t FitCount(double L, double a, double g) { return FitsCount(L + g, a + g); }

TNestRectList GetDeduceRects(const TNestRectList& Rects, std::int32_t N) {
  TNestRectList list = Rects;
  if (N >= 2) {
    for (TNestRect& r : list) r.Amount /= N;
  }
  return list;
}

TNestRectList GetDeduceRects(const TNestRectList& Rects, std::int32_t N, const TRect2D& Plate,
                             const TNestingRectMap* RectMap) {
  TNestRectList list = GetDeduceRects(Rects, N);
  if (RectMap == nullptr || !Plate.IsValid()) return list;
  TGroupClusterDict* dict = TGroupClusterDict::GlobalDict.load();
  if (dict != nullptr && dict->UdfGroups().FCanNestedOver) return list;
  std::unique_ptr<TNestRectList> first = TBlockNester::FentchUdfGroupFirst(list, *RectMap, Plate);
  if (first && !first->empty()) return std::move(*first);
  return list;
}

}  // namespace quorvan
