// Part-to-part NFP answers per second of the NFP manager: direct cache hits, inverse hits (the
// swapped pair answered from the stored one, turned by the extra half turn) and misses (the raw NFP
// computed, stored and turned). Hits are measured from 1 and 4 threads at once; every answer is
// read at the object's angle and grown by a spacing of 0.2 model units.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/EngineIntf.h"
#include "engine/NestEngine.h"

using namespace quorvan;

namespace {

constexpr std::int32_t Spacing = 20000;  // 0.2 model units

TVHPolygonList LShape() {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}})));
  return list;
}

TVHPolygonList Gear(int teeth) {
  TVPolyline2D ring;
  for (int i = 0; i <= 2 * teeth; ++i) {
    const double a = std::numbers::pi * (i % (2 * teeth)) / teeth;
    const double r = i % 2 == 0 ? 12.0 : 9.0;
    ring.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
  }
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

struct TFixture {
  TFixture() {
    const TVHPolygonList l = LShape(), gear = Gear(12);
    LHost = std::make_unique<TNeNestPart>(TLABHPolygonList(l, true), l, "L", false);
    GearHost = std::make_unique<TNeNestPart>(TLABHPolygonList(gear, true), gear, "gear", false);
    L = Engine.GetBasePart(*LHost);
    G = Engine.GetBasePart(*GearHost);
    // The stored pair (L at 30 degrees around the gear at 90 degrees).
    Engine.NFPManager().CalcNFP(*L->GetAnglePart(300000), *G->GetAnglePart(900000), Spacing, ntExact, false);
  }
  TNestEngine Engine{false, "bench"};
  std::unique_ptr<TNeNestPart> LHost, GearHost;
  TBasePartPtr L, G;
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_DirectHit(benchmark::State& state) {
  TFixture& f = Fixture();
  TNFPManager& manager = f.Engine.NFPManager();
  const TAnglePart& sub = *f.L->GetAnglePart(300000);
  const TAnglePart& obj = *f.G->GetAnglePart(900000);
  for (auto _ : state) benchmark::DoNotOptimize(manager.CalcNFP(sub, obj, Spacing, ntExact, false));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectHit)->Threads(1)->Threads(4)->UseRealTime();

void BM_InverseHit(benchmark::State& state) {
  TFixture& f = Fixture();
  TNFPManager& manager = f.Engine.NFPManager();
  const TAnglePart& sub = *f.G->GetAnglePart(900000);
  const TAnglePart& obj = *f.L->GetAnglePart(300000);
  for (auto _ : state) benchmark::DoNotOptimize(manager.CalcNFP(sub, obj, Spacing, ntExact, false));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InverseHit)->Threads(1)->Threads(4)->UseRealTime();

void BM_Miss(benchmark::State& state) {
  TFixture& f = Fixture();
  TNFPManager& manager = f.Engine.NFPManager();
  const TAnglePart& obj = *f.G->GetAnglePart(0);
  std::int64_t angle = 1;  // every iteration a relative angle never asked before
  for (auto _ : state) {
    const TAnglePart& sub = *f.L->GetAnglePart(angle);
    benchmark::DoNotOptimize(manager.CalcNFP(sub, obj, Spacing, ntExact, false));
    angle += 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Miss)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
