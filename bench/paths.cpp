// Throughput of the integer path conversions and offsets on outlines of about 60 and 250 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"

using namespace quorvan;

namespace {

// A star-like outline of n points (convex and concave corners) with one hole.
TVHPolygon Outline(int n) {
  TVPolyline2D outer;
  for (int i = 0; i < n; ++i) {
    // Even steps lie on radius 100 and odd ones on 80, so corners alternate between convex and
    // concave. For n = 60, point 0 is (100, 0) and point 1 sits at 6 degrees on radius 80. An odd
    // n would put two outer points side by side at the seam.
    double a = 2 * std::numbers::pi * i / n, r = (i % 2 == 0) ? 100.0 : 80.0;
    outer.Add({r * std::cos(a), r * std::sin(a)});
  }
  // The loop stops one step before the full turn, so the ring still needs closing.
  outer.Close();
  TVPolyline2D hole = TVPolyline2D::FromRect({-20, -20, 20, 20});
  // The outer ring runs counter-clockwise with the growing angle, and the hole must wind the other
  // way.
  hole.SetIsClockwise(true);
  return TVHPolygon({outer, hole});
}

void BM_CreatePaths(benchmark::State& st) {
  TVHPolygon p = Outline(static_cast<int>(st.range(0)));
  // DoNotOptimize keeps the compiler from dropping the unused result.
  for (auto _ : st) benchmark::DoNotOptimize(TPathUtils::CreatePaths(p));
}
BENCHMARK(BM_CreatePaths)->Arg(60)->Arg(250);

void BM_CreateHPolygons(benchmark::State& st) {
  // Converted before the loop, so only the way back to polygons is timed.
  TPaths paths = TPathUtils::CreatePaths(Outline(static_cast<int>(st.range(0))));
  for (auto _ : st) benchmark::DoNotOptimize(TPathUtils::CreateHPolygons(paths));
}
BENCHMARK(BM_CreateHPolygons)->Arg(60)->Arg(250);

void BM_OffsetFitGapMitre(benchmark::State& st) {
  TVHPolygon p = Outline(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(TPolyOffsetter::OffsetHPolygon(p, -0.0015, 2, 0.03490658503988659));
}
BENCHMARK(BM_OffsetFitGapMitre)->Arg(60)->Arg(250);

void BM_OffsetSpacingRound(benchmark::State& st) {
  TVHPolygon p = Outline(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(TPolyOffsetter::OffsetHPolygon(p, 2.5, 0, 0.03490658503988659));
}
BENCHMARK(BM_OffsetSpacingRound)->Arg(60)->Arg(250);

void BM_OffsetPathsKind3(benchmark::State& st) {
  // Starts from ready integer paths, which keeps the CreatePaths cost out of the figure.
  TPaths paths = TPathUtils::CreatePaths(Outline(static_cast<int>(st.range(0))));
  for (auto _ : st)
    benchmark::DoNotOptimize(TPolyOffsetter::OffsetPathsToPaths(paths, 250000, 3, 1.5707973267948965));
}
BENCHMARK(BM_OffsetPathsKind3)->Arg(60)->Arg(250);

void BM_CalcYByX(benchmark::State& st) {
  TPaths paths = TPathUtils::CreatePaths(Outline(static_cast<int>(st.range(0))));
  for (auto _ : st) benchmark::DoNotOptimize(TPathUtils::CalcYByX(paths, 1234567));
}
BENCHMARK(BM_CalcYByX)->Arg(60)->Arg(250);

}  // namespace

BENCHMARK_MAIN();
