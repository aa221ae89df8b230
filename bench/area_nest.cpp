// The area nest (shortest plate length by bisection) per packer method.
//
// Sets: seeded random kinds (20, 100 and 400 instances; sides 5-20 % of the plate height, amounts
// 1-10) on plates of height 1000 and width 20000, gap 2. Per set and method 0 to 5 it prints the
// found length (the shortest trial that placed every instance) and the length the packing uses,
// the area bound A / H (A: the instances' area grown by the gap) and the found length's ratio to
// it, whether every instance was placed, the packer runs and ms per search (one core).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"

using namespace quorvan;

namespace {

TNestRectList RandomKinds(std::int32_t instances, std::uint32_t seed, double H) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> side(0.05 * H, 0.2 * H);
  std::uniform_int_distribution<std::int32_t> amount(1, 10);
  TNestRectList kinds;
  for (std::int32_t placed = 0; placed < instances;) {
    const std::int32_t a = std::min(instances - placed, amount(random));
    kinds.emplace_back(a, static_cast<std::int32_t>(kinds.size()), TRect2D(0, 0, side(random), side(random)));
    placed += a;
  }
  return kinds;
}

}  // namespace

int main() {
  const double H = 1000.0;
  const double Gap = 2.0;
  const TRect2D space(0, 0, 20000.0, H);
  std::int64_t runs = 0;
  std::int32_t instancesNow = 0;
  double shortest = 0.0;  // the shortest trial length that placed every instance
  TBlockNester::SetAreaNestRunner([&](std::int32_t method, const TRect2D& plate, const TNestRectList& rects,
                                      double gap, TNestedRects& out) {
    ++runs;
    TBlockNester::RunAreaNestPacker(method, plate, rects, gap, out);
    if (out.Count() == instancesNow) shortest = std::min(shortest, plate.Width());
  });
  std::printf("%-10s %6s %10s %10s %10s %8s %9s %6s %10s\n", "set", "method", "trial", "used", "A/H", "ratio",
              "complete", "runs", "ms/search");
  for (const std::int32_t instances : {20, 100, 400}) {
    const TNestRectList kinds = RandomKinds(instances, 7u + static_cast<std::uint32_t>(instances), H);
    double A = 0.0;
    std::int32_t N = 0;
    for (const TNestRect& r : kinds) {
      A += r.Amount * r.Rect.InflatedRect(Gap).AreaAbs();
      N += r.Amount;
    }
    instancesNow = N;
    for (std::int32_t method = 0; method <= 5; ++method) {
      runs = 0;
      std::int32_t searches = 0;
      TNestedRects packing;
      const auto start = std::chrono::steady_clock::now();
      double elapsed = 0.0;
      do {
        packing.Clear();
        shortest = space.Width();
        TBlockNester::MultiRectBinarySearchAreaNest(kinds, space, Gap, method, packing);
        ++searches;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      } while (elapsed < 0.3 && searches < 20);
      const double length = packing.Empty() ? 0.0 : packing.BoundBox().xmax;
      std::printf("%-10s %6d %10.1f %10.1f %10.1f %8.3f %9s %6.1f %10.2f\n",
                  ("random " + std::to_string(instances)).c_str(), method, shortest, length, A / H,
                  shortest / (A / H), packing.Count() == N ? "yes" : "no",
                  static_cast<double>(runs) / searches, 1000.0 * elapsed / searches);
    }
  }
  TBlockNester::SetAreaNestRunner(nullptr);
  return 0;
}
