/*
 * Turns a measured cycle time and the job's size into cycle counts, by threshold chains in which
 * the first matching row decides. The four functions share no state and do not call each other, so
 * the caller picks the one that fits the time range and combines the results. Row order is
 * therefore part of the logic.
 */
#include "dispatch/IterationBudget.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/Point2D.h"

namespace quorvan {

namespace {

// One plain row of a time table: below UpTo (and at or above the previous row's), n becomes
// Max(n, Floor), or Floor in the table of continued jobs.
struct TTimeBudgetRow {
  double UpTo;
  std::int32_t Floor;
};

// The plain rows between the two formula rows at the top (t < 12) and the two at the bottom.
constexpr TTimeBudgetRow kTimeRows[] = {{13, 42}, {14, 40}, {16, 38}, {18, 36}, {22, 34}, {26, 32},
                                        {30, 30}, {40, 29}, {48, 28}, {55, 27}, {70, 25}, {80, 24},
                                        {90, 23}, {100, 21}, {120, 20}};

// Budget of a continued job: below UpTo, n is Floor.
constexpr TTimeBudgetRow kContinueRows[] = {{10, 16},  {15, 15},  {22, 14},  {30, 13},  {40, 12}, {55, 11},
                                            {70, 10},  {85, 9},   {135, 8},  {190, 7},  {250, 6}, {320, 5},
                                            {450, 4},  {620, 3},  {800, 2},  {1100, 1}};

std::int32_t CeilInt(double X) { return RoundEvenInt32(std::ceil(X)); }

}  // namespace

std::int32_t TimeTableBudget(double t, std::int32_t n) {
  if (t < 5) return 58;
  // Falls from 55 at t = 5 towards 44 just below 12. Like the row above, it ignores n, so a larger
  // incoming n is lowered here.
  if (t < 12) return 55 - RoundEvenInt32((t - 5) * 11 / 7);
  // The bound is exclusive and the rows must stay ascending: t = 13 skips the first row and gets
  // floor 40, while n = 45 stays 45.
  for (const TTimeBudgetRow& row : kTimeRows)
    if (t < row.UpTo) return std::max(n, row.Floor);
  if (t < 180) return std::max(n, 20 - RoundEvenInt32((t - 120) / 20));
  // Joins the previous formula at t = 180, where both give 17.
  if (t < 250) return std::max(n, 17 - RoundEvenInt32((t - 180) / 25));
  return n;
}

std::int32_t WideTimeBudget(double t, std::int32_t n, std::int32_t A, std::int32_t K) {
  const double perKind = static_cast<double>(A) / static_cast<double>(K);
  if (perKind < 10) {
    // A job too slow for its size row drops to a later one: A = 300, K = 40 yields 5 at t = 4000,
    // but 7000 / 6000, so 1, at t = 6000.
    if (A > 200 && K > 35 && t < 5000)
      n = std::max(n, RoundEvenInt32(19000 / t));
    else if (A > 100 && K > 20 && t < 3500)
      n = std::max(n, RoundEvenInt32(16000 / t));
    else if (A > 50 && K > 12 && t < 1500)
      n = std::max(n, RoundEvenInt32(12000 / t));
    else
      n = std::max(n, RoundEvenInt32(7000 / t));
  } else {
    if (K > 20 && t < 5000)
      n = std::max(n, RoundEvenInt32(26000 / t));
    else if (K > 10 && t < 3200)
      n = std::max(n, RoundEvenInt32(17000 / t));
    else if (K > 5 && t < 2000)
      n = std::max(n, RoundEvenInt32(13000 / t));
    else if (t < 2000)
      n = std::max(n, CeilInt(8000 / t));
    else
      n += RoundEvenInt32(6600 / t);
  }
  // Also lowers an n that came in above 40.
  return std::min(40, n);
}

std::int32_t ExtraKindCycles(std::int32_t K, double t, std::int32_t I) {
  const double k = static_cast<double>(K);
  std::int32_t e = 0, cap = 0;
  if (K > 4 && t < 90) {
    e = std::min(35, CeilInt(95 / t * std::sqrt(k)));
    cap = 25;
  } else if (K > 9 && t < 220) {
    e = std::min(30, CeilInt(200 / t * std::log2(k / 1.2) * std::sqrt(k)));
    cap = 20;
  } else if (K > 20 && t < 350) {
    e = std::min(25, CeilInt(300 / t * std::log2(k / 1.1) * std::sqrt(k / 1.1)));
    cap = 15;
  } else if (K > 30 && t < 500) {
    // Taken in single precision, unlike the other rows; widening it could shift a product across
    // an integer and change the ceiling.
    const double lg = static_cast<double>(std::log2(static_cast<float>(K)));
    e = std::min(25, CeilInt(400 / t * lg * std::sqrt(k / 1.1)));
    cap = 15;
  } else if (K > 10 && t < 680) {
    e = std::min(20, CeilInt(600 / t * std::sqrt(k)));
    cap = 12;
  } else if (K > 35 && t < 3500) {
    e = std::min(30, CeilInt(std::sqrt(k) * 1.25));
    cap = 10;
  } else if (K > 10 && t < 2600) {
    e = std::min(25, CeilInt(std::sqrt(k) * 1.15));
    cap = 10;
  }
  // K = 25, t = 300 gives e = 22, or 11 on a later pass. Halving truncates, and only the two rows
  // with cap 10 can still exceed their cap afterwards.
  if (I > 1) e = std::min(cap, e / 2);
  return e;
}

std::int32_t ContinueBudget(double t) {
  for (const TTimeBudgetRow& row : kContinueRows)
    if (t < row.UpTo) return row.Floor;
  return 0;
}

}  // namespace quorvan
