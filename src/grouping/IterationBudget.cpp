/*
 * Turns counts into iteration budgets, recognises a column layout in a list of translations, and
 * writes jittered test rectangles for debugging. The layout tests all rest on ArrayRunEnd, which
 * finds where one column ends; the next column is then sought from the following index. The
 * functions share no state, so they can be called in any order.
 */
#include "grouping/IterationBudget.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/geometry/GeometryLog.h"

namespace quorvan {

std::int32_t EvaluateIterTimes(std::int32_t Count) {
  struct TRow {
    std::int32_t Upto, Iterations;
  };
  // The first row whose bound is not exceeded wins, so the bounds must stay ascending: 12 gives
  // 16, 13 gives 15, and 550 falls through to 7.
  static constexpr TRow Rows[] = {{12, 16},  {16, 15},  {22, 14},  {25, 13},  {30, 12}, {66, 11},
                                  {100, 8},  {120, 12}, {220, 11}, {349, 10}, {549, 9}};
  for (const TRow& row : Rows) {
    if (Count <= row.Upto) return row.Iterations;
  }
  return 7;
}

std::int32_t SinglePartIterTimes(std::int64_t Count) {
  const double a = static_cast<double>(Count);
  // A negative count makes this line grow without limit, so it is capped before the cast, which
  // would otherwise be undefined. A count of 0 gives 160, 19 gives 65.
  if (Count < 20) return static_cast<std::int32_t>(std::min((20.0 - a) * 5.0 + 60.0, 2147483647.0));
  if (Count < 30) return static_cast<std::int32_t>((30 - Count) * 2 + 40);
  if (Count < 40) return static_cast<std::int32_t>(70 - Count);
  if (Count < 50) return RoundEvenInt32(50.0 - 0.6 * a);
  if (Count < 60) return RoundEvenInt32(44.0 - 0.4 * a);
  if (Count < 80) return RoundEvenInt32(35.0 - 0.25 * a);
  if (Count < 100) return 12;
  if (Count < 150) return 11;
  if (Count < 250) return 10;
  if (Count < 400) return 9;
  if (Count < 600) return 8;
  if (Count < 850) return 7;
  return 6;
}

std::int32_t ArrayRunEnd(const TVPoint2DList& Trans, std::int32_t Start) {
  const auto n = static_cast<std::int64_t>(Trans.size());
  // For an empty list n - 1 is -1, so even Start 0 ends here and the index below stays in range.
  if (Start < 0 || Start > n - 1) return -1;
  const auto s = static_cast<std::size_t>(Start);
  if (Start == n - 1) return Start;
  if (std::fabs(Trans[s + 1].y - Trans[s].y) <= 1e-6) return Start;
  // Only the first step is tested in y. Each x is compared with its neighbour, not with the
  // column's first x.
  std::size_t i = s + 1;
  while (i < Trans.size() && std::fabs(Trans[i].x - Trans[i - 1].x) < 1e-9) ++i;
  return static_cast<std::int32_t>(i - 1);
}

std::int32_t ArrayRowCount(const TVPoint2DList& Trans) {
  if (Trans.empty()) return -1;
  return ArrayRunEnd(Trans, 0) + 1;
}

std::int32_t ArrayNestLayout0(const TVPoint2DList& Trans) {
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(Trans.size(), 2147483647));
  const std::int32_t k = ArrayRunEnd(Trans, 0);
  // Ten translations in columns of 4, 4 and 2 give k = 3, below 10 / 3 + 1 = 4, then e2 = 7 and e3
  // = 9, so the answer is 3. A full third column fails the last test.
  if (k < 3 || !(k < n / 3 + 1)) return -1;
  const std::int32_t e2 = ArrayRunEnd(Trans, k + 1);
  if (e2 - k - 1 != k) return -1;
  const std::int32_t e3 = ArrayRunEnd(Trans, e2 + 1);
  if (!(e3 - e2 - 1 < k)) return -1;
  return k;
}

std::int32_t GenerateRectangle(double Scale, std::uint32_t Seed) {
  if (!TGeometryLog::Enabled()) return 0;
  std::mt19937 generator(Seed);
  // Both bounds are inclusive, so the ratio moves by -2 % to +1.8 %.
  std::uniform_int_distribution<int> jitter(-10, 9);
  std::int32_t written = 0;
  for (int m = 0;; ++m) {
    const double v = 1.0 + 0.5 * m;
    if (!(v < 9.1)) break;
    const double r = v + v * jitter(generator) / 500.0;
    const std::int32_t count = RoundEvenInt32(10.0 - v);
    for (std::int32_t i = 1; i <= count; ++i) {
      const double w = i * Scale;
      const double h = r * i * Scale;
      TVPolyline2D rect;
      rect.Add(TPoint2D(0.0, 0.0));
      rect.Add(TPoint2D(w, 0.0));
      rect.Add(TPoint2D(w, h));
      rect.Add(TPoint2D(0.0, h));
      rect.Add(TPoint2D(0.0, 0.0));
      const std::string name = std::to_string(RoundEvenInt32(w)) + "#" + std::to_string(RoundEvenInt32(h));
      if (!TGeometryLog::OutputDebugGeometry(std::vector<TVPolyline2D>{rect}, name).empty()) ++written;
    }
  }
  return written;
}

std::int32_t GenerateRectangle(double Scale) { return GenerateRectangle(Scale, std::random_device()()); }

}  // namespace quorvan
