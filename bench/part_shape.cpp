// Cost of the cached per-angle reads of one part shape shared by many nester threads: a
// BoundBoxOfAngle hit and an XGravity hit at angles that are all in the caches, from 1 thread and
// from every core at once. Figures are time per hit (real time per iteration; with several threads
// the lock of the shape is contended).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"

using namespace quorvan;

namespace {

constexpr int Angles = 72;  // every 5 degrees

struct TFixture {
  TFixture() {
    // A 200-point outline with a hole.
    TVPolyline2D outer;
    for (int i = 0; i <= 200; ++i) {
      const double a = 2.0 * std::numbers::pi * (i % 200) / 200.0;
      const double r = 50.0 + 10.0 * std::cos(3.0 * a);
      outer.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
    }
    TVHPolygon polygon(outer);
    TVPolyline2D hole = TVPolyline2D::FromRect(TRect2D(-5, -5, 5, 5));
    hole.SetIsClockwise(true);
    polygon.Add(hole);
    Shape = TNestPart::CreateTemp(&Doc, polygon, 10, 1.0);
    for (int i = 0; i < Angles; ++i) {
      Shape->BoundBoxOfAngle(i * 5.0);
      Shape->XGravity(i * 5.0);
    }
  }
  TNestEngine Engine{false, "bench"};
  TNestDocument Doc{&Engine, nullptr, TNsParam()};
  std::unique_ptr<TNestPart> Shape;
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_BoundBoxOfAngleHit(benchmark::State& state) {
  TNestPartShape& shape = *Fixture().Shape;
  int i = state.thread_index() * 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shape.BoundBoxOfAngle((i % Angles) * 5.0));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_XGravityHit(benchmark::State& state) {
  TNestPartShape& shape = *Fixture().Shape;
  int i = state.thread_index() * 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shape.XGravity((i % Angles) * 5.0));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

const int AllCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK(BM_BoundBoxOfAngleHit)->Threads(1)->Threads(AllCores)->UseRealTime();
BENCHMARK(BM_XGravityHit)->Threads(1)->Threads(AllCores)->UseRealTime();

BENCHMARK_MAIN();
