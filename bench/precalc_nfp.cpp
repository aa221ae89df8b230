// The NFP pre-calculation of a pass against a counting engine: for 40, 300 and 1000 shapes of
// 24 to 323 outline points with four turns each, the requests queued, their cost and the time the
// queueing takes on the pass's thread (the engine's NFP threads do the work later).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "dispatch/AutoNestDispatcher.h"
#include "engine/NestEngine.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"

using namespace quorvan;

namespace {

// A wavy outline of `points` points and a radius that shrinks with the index (largest first).
TVHPolygon Outline(int points, double radius) {
  TVPolyline2D ring;
  for (int k = 0; k <= points; ++k) {
    const double a = 2.0 * std::numbers::pi * (k % points) / points;
    const double r = radius * (1.0 + 0.15 * std::cos(5.0 * a));
    ring.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
  }
  return TVHPolygon(ring);
}

}  // namespace

int main() {
  const TJobModelScope jobModel;
  TNestEngine engine(false, "bench");
  TNsParam param;
  param.Default();
  TNestDocument doc(&engine, nullptr, param);
  std::printf("%8s %10s %12s %12s\n", "shapes", "requests", "cost", "queue ms");
  for (const int n : {40, 300, 1000}) {
    std::vector<std::unique_ptr<TNestPart>> parts;
    std::vector<TNestPartShape*> shapes;
    for (int i = 0; i < n; ++i) {
      parts.push_back(TNestPart::CreateTemp(&doc, Outline(24 + (i * 37) % 300, 200.0 - 150.0 * i / n), 4, 0.0));
      parts.back()->SetRotCount(3);
      shapes.push_back(parts.back().get());
    }
    std::int64_t counted = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto fig = TAutoNestDispatcher::PreCalcNFPOf(
        shapes, 90, 1e6, [&](TNestPartShape&, double, TNestPartShape&, double) { ++counted; });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%8d %10d %12.1f %12.3f\n", n, fig.Count, fig.Cost, ms);
    if (counted != fig.Count) return 1;
  }
  return 0;
}
