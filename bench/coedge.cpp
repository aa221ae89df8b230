// Speed of the common-edge calculators: the array steps of a rectangle (GetArrayInfo, both
// directions), the lines against the half-turned copy (GetGroupResult) of a rectangle and of a
// 60-point outline, the lines against the placed parts of a plate holding 50 and 200 rectangles
// (GetResult, search box 140 × 80 among them), and the pairwise test (TryGeoPackCoedge) of a
// rectangle against its half turn. Each iteration makes a new calculator, so every figure
// includes one calculation (the engine's NFP caches stay warm). Figures: calculations per second
// (items_per_second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeCaculator.h"
#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/rtl/Interface.h"

using namespace quorvan;

namespace {

constexpr double Pi = std::numbers::pi;

TVHPolygonList Outline(const TVPolyline2D& ring) {
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

// A 60-point outline: a 40 × 20 rectangle whose top side is a shallow wave.
TVPolyline2D Wavy() {
  TVPolyline2D ring{{0, 0}, {40, 0}};
  for (int i = 0; i <= 57; ++i) {
    const double x = 40.0 - 40.0 * i / 57.0;
    ring.Add({x, 20.0 + 0.5 * std::sin(x)});
  }
  ring.Close();
  return ring;
}

struct TFixture {
  explicit TFixture(int placed) {
    const TVHPolygonList rect = Outline(TVPolyline2D::FromRect(TRect2D(0, 0, 40, 20)));
    Rect = std::make_unique<TNeNestPart>(TLABHPolygonList(rect, true), rect, "rect", true);
    const TVHPolygonList wavy = Outline(Wavy());
    Wave = std::make_unique<TNeNestPart>(TLABHPolygonList(wavy, true), wavy, "wave", true);
    Plate = std::make_unique<TNeNestPlate>(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 1000, 1000))), 0.0);
    // Rows of 10 rectangles, 50 apart along a row and 30 between the rows.
    for (int i = 0; i < placed; ++i)
      Engine.PlacePart(i + 1, *Rect, *Plate, 0.0, {10.0 + (i % 10) * 90.0, 10.0 + (i / 10) * 50.0});
  }
  std::unique_ptr<TNestGeometricPack> PackOf(TNeNestPart& p) {
    auto pack = std::make_unique<TNestGeometricPack>(Engine);
    pack->Add(NoRefShared<IENestPart>(&p), {0, 0}, 0.0);
    return pack;
  }
  TNestEngine Engine{false, "bench"};
  std::unique_ptr<TNeNestPart> Rect, Wave;
  std::unique_ptr<TNeNestPlate> Plate;
};

void BM_GetArrayInfo(benchmark::State& state) {
  TFixture f(0);
  auto pack = f.PackOf(*f.Rect);
  for (auto _ : state) {
    auto calc = TAutoCoedgeNFPCalculator::Create(f.Engine, *pack, nullptr, 0.0, 10.0, false);
    calc->SetArrayInfo(TArrayInfo::Create({1, 0}, {0, 1}));
    benchmark::DoNotOptimize(calc->GetArrayInfo());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetArrayInfo);

void BM_GetGroupResult(benchmark::State& state) {
  TFixture f(0);
  auto pack = f.PackOf(state.range(0) == 0 ? *f.Rect : *f.Wave);
  for (auto _ : state) {
    auto calc = TAutoCoedgeNFPCalculator::Create(f.Engine, *pack, nullptr, 0.0, 10.0, false);
    benchmark::DoNotOptimize(calc->GetGroupResult()->Count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "rectangle" : "60-point outline");
}
BENCHMARK(BM_GetGroupResult)->ArgName("wavy")->Arg(0)->Arg(1);

void BM_GetResult(benchmark::State& state) {
  TFixture f(static_cast<int>(state.range(0)));
  auto pack = f.PackOf(*f.Rect);
  std::int64_t lines = 0;
  for (auto _ : state) {
    auto calc = TAutoCoedgeNFPCalculator::Create(f.Engine, *pack, f.Plate.get(), 0.0, 10.0, false);
    calc->SetBoundBox(TRect2D(280, 50, 420, 130));
    lines += calc->GetResult()->Count();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetResult)->ArgName("placed")->Arg(50)->Arg(200);

void BM_TryGeoPackCoedge(benchmark::State& state) {
  TFixture f(0);
  auto pack = f.PackOf(*f.Rect);
  for (auto _ : state) benchmark::DoNotOptimize(TCoedgeCaculator::TryGeoPackCoedge(*pack, *pack, 0.0, Pi, 10.0, false));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TryGeoPackCoedge);

}  // namespace

BENCHMARK_MAIN();
