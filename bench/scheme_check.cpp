// Speed of the collision check of a nest scheme: GenerateNestScheme of 2000 copies of a
// 40-point part on a plate that already holds 500 placed parts. Every copy is tested against the
// plate and its parts, then the copies against each other. Figure: copies checked per second
// (items_per_second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/results/TaskInfo.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/UtilStrategy.h"

using namespace quorvan;

namespace {

class TBenchStrategy : public TUtilStrategy {
 public:
  using TUtilStrategy::TUtilStrategy;
  TVPoint2DList DoScatterNest(TArrayInfo&, TNestPartShape*, double, std::int32_t, const TVPoint2DList*) override {
    return {};
  }
  bool SchemeEvaluate(TNestPartShape*, double, const TVPoint2DList&, TSchemeInfo&) override { return false; }
  bool GroupSchemeEvaluate(TNestPartGroup*, double, const TVPoint2DList&, TSchemeInfo&) override { return false; }
};

// A closed ring of 40 points on a circle of radius 5 around (5, 5).
TVPolyline2D Circle40() {
  TVPolyline2D ring;
  for (int i = 0; i < 40; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 40.0;
    ring.Add({5.0 + 5.0 * std::cos(a), 5.0 + 5.0 * std::sin(a)});
  }
  ring.Add(ring.First());
  return ring;
}

void BM_SchemeCheck(benchmark::State& state) {
  TNsParam param;
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, param);
  std::unique_ptr<TNestPart> part = TNestPart::CreateTemp(&doc, TVHPolygon(Circle40()), 100000, 0.0);
  TNestPlate plate(&doc, TRect2D(0, 0, 1200, 500), 0.0);
  TNestPartShapes parts;
  parts.Add(part.get());
  TNestPlates plates;
  plates.Add(&plate);
  TNestingTaskInfo task(parts, plates, nullptr, param);
  TAddStrategy add(&doc, param, nullptr, nullptr);
  {
    TBenchStrategy st(&doc, &add, &task);
    // 500 placed parts right of the scheme's region.
    TNestedParts placed(true);
    for (int i = 0; i < 500; ++i) {
      placed.Add(std::make_unique<TNestedPart>(&plate, part.get(), TPoint2D(600.0 + 11.0 * (i % 25), 11.0 * (i / 25)), 0.0));
      plate.AddNestedPart(placed.Last(), false);
    }
    st.FCurrPlate = &plate;
    st.FCurrPlateBnd = plate.BoundBox();
    st.FTranses->clear();
    for (int i = 0; i < 2000; ++i) st.FTranses->push_back({11.0 * (i % 50), 11.0 * (i / 50)});
    std::int64_t checked = 0;
    for (auto _ : state) {
      TNestedParts scheme(true);
      st.GenerateNestScheme(part.get(), 0.0, scheme, nullptr);
      if (scheme.Count() != 2000) state.SkipWithError("scheme lost copies");
      checked += 2000;
    }
    state.SetItemsProcessed(checked);
    plate.RemoveAll(false, false);
  }
}

}  // namespace

BENCHMARK(BM_SchemeCheck)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
