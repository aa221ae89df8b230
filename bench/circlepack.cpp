// circlepack: figures of the circle packers, on the real clock.
//
//   bench_circlepack [--quick]
//
// Equal circles (radius 1, gap 0) in rectangles of side ratios 1 to 5 with room for about 10 to
// 2000 circles, and in circles: the count beside the plain square-grid and plain hexagonal counts,
// and the density count × πr² / area. Circles of two to six sizes in a 200 × 100 rectangle (gap
// 0.5, seeded radii and counts): per method, the placed circle area over the plate area against
// min(1, total circle area / plate area), and the ms of the run, at budgets 0, 500 and 5000 ms
// (--quick: 0 and 500). The last line says whether TryMaxFill stayed at or above the better plain
// grid everywhere and Packing at 5000 ms at or above its budget-0 pass on every set.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/circlepack/CirclePacking.h"
#include "platform/circlepack/EqualCircles.h"

using namespace quorvan;

namespace {

constexpr double Pi = std::numbers::pi;

std::int64_t Rows(double len, double pitch) { return len < 0 ? 0 : static_cast<std::int64_t>(std::floor(len / pitch + 1e-10)) + 1; }

// Plain grids in a rectangle of centre region a × b at pitch d.
std::int64_t SquareGrid(double a, double b, double d) { return Rows(a, d) * Rows(b, d); }
std::int64_t HexRows(double a, double b, double d) {
  const std::int64_t rows = Rows(b, d * std::sqrt(3.0) / 2);
  const std::int64_t full = Rows(a, d), shifted = a >= d / 2 ? Rows(a - d / 2, d) : 0;
  return (rows + 1) / 2 * full + rows / 2 * shifted;
}
std::int64_t PlainHex(double a, double b, double d) { return std::max(HexRows(a, b, d), HexRows(b, a, d)); }

// Plain lattices centred on the disc of centre radius rho: square and hexagonal.
std::int64_t DiscLattice(double rho, double d, bool hex) {
  const double rowPitch = hex ? d * std::sqrt(3.0) / 2 : d;
  std::int64_t n = 0;
  const auto j1 = static_cast<std::int64_t>(std::floor(rho / rowPitch + 1e-10));
  for (std::int64_t j = -j1; j <= j1; ++j) {
    const double y = static_cast<double>(j) * rowPitch;
    const double half = std::sqrt(std::max(0.0, rho * rho - y * y)) + 1e-10;
    const double x0 = hex && (j % 2 != 0) ? d / 2 : 0.0;
    n += static_cast<std::int64_t>(std::floor((half - x0) / d)) - static_cast<std::int64_t>(std::ceil((-half - x0) / d)) + 1;
  }
  return n;
}

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  bool fillOk = true, packingOk = true;

  std::printf("Equal circles r 1 in rectangles\n");
  std::printf("%6s %6s %9s %9s %6s %6s %6s %8s %8s\n", "ratio", "room", "width", "height", "count", "square", "hex",
              "density", "ms");
  for (double ratio : {1.0, 2.0, 3.0, 5.0})
    for (int room : {10, 50, 200, 1000, 2000}) {
      // Area of about room circles at the hexagonal density, sides a little off the pitch.
      const double area = room * 2 * std::sqrt(3.0) * 1.03;
      const double h = std::sqrt(area / ratio), w = h * ratio;
      const auto t0 = std::chrono::steady_clock::now();
      TMaxCirclePacking p(TRect2D(0, 0, w, h), 1, 0.0, 0);
      const std::int32_t n = p.TryMaxFill();
      const double ms = Ms(t0);
      const std::int64_t sq = SquareGrid(w - 2, h - 2, 2), hx = PlainHex(w - 2, h - 2, 2);
      if (n < std::max(sq, hx)) fillOk = false;
      std::printf("%6.0f %6d %9.3f %9.3f %6d %6lld %6lld %8.4f %8.3f\n", ratio, room, w, h, n,
                  static_cast<long long>(sq), static_cast<long long>(hx), n * Pi / (w * h), ms);
    }

  std::printf("\nEqual circles r 1 in circles\n");
  std::printf("%6s %9s %6s %6s %6s %8s %8s\n", "room", "R", "count", "square", "hex", "density", "ms");
  for (int room : {10, 50, 200, 1000, 2000}) {
    const double R = std::sqrt(room / 0.85);
    const auto t0 = std::chrono::steady_clock::now();
    TVPoint2DList pts;
    const std::int32_t n = TCircleInCircleNest(R, 1, 0, 0.0).Nest(pts);
    const double ms = Ms(t0);
    std::printf("%6d %9.3f %6d %6lld %6lld %8.4f %8.3f\n", room, R, n, static_cast<long long>(DiscLattice(R - 1, 2, false)),
                static_cast<long long>(DiscLattice(R - 1, 2, true)), n / (R * R), ms);
  }

  std::printf("\nCircles of several sizes in 200 x 100, gap 0.5\n");
  std::printf("%5s %-24s %7s %8s %8s %10s\n", "sizes", "method", "budget", "placed", "bound", "ms");
  const TRect2D plate(0, 0, 200, 100);
  std::vector<int> budgets = quick ? std::vector<int>{0, 500} : std::vector<int>{0, 500, 5000};
  std::mt19937 rng(4242);
  for (int sizes = 2; sizes <= 6; ++sizes) {
    std::uniform_real_distribution<double> radius(1.0, 9.0), unit(0, 1);
    std::vector<double> radii;
    std::vector<std::int32_t> counts;
    double total = 0;
    for (int k = 0; k < sizes; ++k) radii.push_back(radius(rng));
    // Counts share about 1.1 plate areas among the kinds (some sets fit more easily than others).
    const double share = (0.7 + 0.8 * unit(rng)) * plate.AreaAbs() / sizes;
    for (int k = 0; k < sizes; ++k) {
      const double a = Pi * radii[k] * radii[k];
      counts.push_back(std::max(1, static_cast<int>(share / a)));
      total += counts.back() * a;
    }
    const double bound = std::min(1.0, total / plate.AreaAbs());
    for (int method = 0; method < 3; ++method) {
      const char* name = method == 0 ? "Packing(3)" : method == 1 ? "PackingWithSingleCircle(3)" : "CircleNestSpecial";
      double zeroArea = 0;
      for (int budget : budgets) {
        TCirclePacking p(plate, 0.5, radii, counts);
        const auto t0 = std::chrono::steady_clock::now();
        if (method == 0) p.Packing(3, budget);
        if (method == 1) p.PackingWithSingleCircle(3, budget);
        if (method == 2) p.CircleNestSpecial(budget);
        const double ms = Ms(t0);
        const double placed = p.ResultArea() / plate.AreaAbs();
        if (budget == 0) zeroArea = placed;
        if (method == 0 && budget == 5000 && placed < zeroArea - 1e-12) packingOk = false;
        std::printf("%5d %-24s %7d %8.4f %8.4f %10.1f\n", sizes, name, budget, placed, bound, ms);
      }
    }
  }
  std::printf("\nTryMaxFill at or above the better plain grid: %s; Packing at 5000 ms at or above budget 0: %s\n",
              fillOk ? "yes" : "NO", quick ? "not run" : packingOk ? "yes" : "NO");
  return fillOk && packingOk ? 0 : 1;
}
