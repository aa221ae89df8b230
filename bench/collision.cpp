// Speed of the engine's collision tests on a plate with 200 placed parts: one part (a one-part pack
// turned and moved to a candidate position) against the placed parts and the plate edge, in the
// line-arc and the polygon family, with the outlines cached per angle and with new outlines built
// for every test; and the whole-plate test of the 200 placed parts against each other and the edge.
// Figures: tests per second (items_per_second) and the time of one whole-plate test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/rtl/Interface.h"

using namespace quorvan;

namespace {

constexpr double Pi = std::numbers::pi;

// A 40 × 20 rectangle with corners rounded by 4 (line-arc outline) and its polygon form.
TLABHPolygonList RoundedRect() {
  const double w = 40, h = 20, r = 4;
  TLABPolyline ring;
  ring.AddLine({r, 0}, {w - r, 0});
  ring.Add(TLABSegment::Arc({w - r, r}, r, -Pi / 2, Pi / 2));
  ring.AddLine({w, r}, {w, h - r});
  ring.Add(TLABSegment::Arc({w - r, h - r}, r, 0, Pi / 2));
  ring.AddLine({w - r, h}, {r, h});
  ring.Add(TLABSegment::Arc({r, h - r}, r, Pi / 2, Pi / 2));
  ring.AddLine({0, h - r}, {0, r});
  ring.Add(TLABSegment::Arc({r, r}, r, Pi, Pi / 2));
  TLABHPolygonList list;
  list.Add(TLABHPolygon(ring));
  return list;
}

struct TFixture {
  TFixture() {
    const TLABHPolygonList lab = RoundedRect();
    const TVHPolygonList poly = lab.GetLines(0.01);
    Part = std::make_unique<TNeNestPart>(lab, poly, "bench", false);
    Plate = std::make_unique<TNeNestPlate>(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 1000, 400))), 5.0);
    Engine.SetPartOffset(2.0);
    // 20 columns × 10 rows, every other row turned by a half turn.
    for (int i = 0; i < 200; ++i) {
      const int col = i % 20, row = i / 20;
      const bool turned = row % 2 == 1;
      const TPoint2D at(6 + col * 49.4 + (turned ? 40 : 0), 6 + row * 24 + (turned ? 20 : 0));
      Engine.PlacePart(i, *Part, *Plate, turned ? Pi : 0.0, at);
    }
    // Candidate positions: half of them on the grid (colliding), half in the free band above it
    // next to the top row (free), so both outcomes are timed.
    for (int k = 0; k < 64; ++k) {
      if (k % 2 == 0) {
        Positions.push_back({30.0 + (k * 37) % 900, 15.0 + (k * 13) % 200});
      } else {
        Positions.push_back({30.0 + (k * 29) % 900, 245.0 + (k % 5) * 20.0});
      }
    }
    // Build the cached forms once.
    TNestGeometricPack pack(Engine);
    pack.Add(NoRefShared<IENestPart>(Part.get()), {0, 0}, Pi / 2);
    for (bool arc : {true, false}) {
      Engine.DetectCollisionWithNestedPartsPlate(pack, 0, Positions[0], *Plate, true, true, arc, true);
    }
  }
  TNestEngine Engine{false, "bench"};
  std::unique_ptr<TNeNestPart> Part;
  std::unique_ptr<TNeNestPlate> Plate;
  std::vector<TPoint2D> Positions;
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_PartAgainstPlacedParts(benchmark::State& state) {
  TFixture& f = Fixture();
  const bool withArc = state.range(0) != 0, cache = state.range(1) != 0;
  TNestGeometricPack pack(f.Engine);
  pack.Add(NoRefShared<IENestPart>(f.Part.get()), {0, 0}, Pi / 2);
  std::size_t k = 0;
  std::int64_t collisions = 0;
  for (auto _ : state) {
    const TPoint2D& p = f.Positions[k++ % f.Positions.size()];
    collisions += f.Engine.DetectCollisionWithNestedPartsPlate(pack, 0, p, *f.Plate, true, true, withArc, cache);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["collide_share"] = static_cast<double>(collisions) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(withArc ? "line-arc" : "polygon") + (cache ? ", cached outlines" : ", new outlines"));
}
BENCHMARK(BM_PartAgainstPlacedParts)
    ->ArgNames({"arc", "cache"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 0});

void BM_PartAgainstPlacedPartsThreads(benchmark::State& state) {
  TFixture& f = Fixture();
  TNestGeometricPack pack(f.Engine);
  pack.Add(NoRefShared<IENestPart>(f.Part.get()), {0, 0}, Pi / 2);
  std::size_t k = static_cast<std::size_t>(state.thread_index()) * 7;
  for (auto _ : state) {
    const TPoint2D& p = f.Positions[k++ % f.Positions.size()];
    benchmark::DoNotOptimize(
        f.Engine.DetectCollisionWithNestedPartsPlate(pack, 0, p, *f.Plate, true, true, state.range(0) != 0, true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartAgainstPlacedPartsThreads)->ArgName("arc")->Arg(1)->Arg(0)->Threads(4)->UseRealTime();

void BM_WholePlate(benchmark::State& state) {
  TFixture& f = Fixture();
  bool collides = false;
  for (auto _ : state) collides = f.Engine.DetectCollisionWithNestedPartsPlate(*f.Plate, true, true, 0.0);
  state.counters["collides"] = collides ? 1 : 0;
  state.SetLabel("200 placed parts");
}
BENCHMARK(BM_WholePlate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
