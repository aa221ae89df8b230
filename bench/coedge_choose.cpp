// Speed of the common-edge chooser: ChooseCoedgeLocation for one copy standing 2 (the part gap)
// to the right of a placed 40 × 20 rectangle, and for a column of 10 copies there, on a plate
// holding 50 and 200 placed rectangles (rows of 10, 90 apart along a row, 50 between rows). The
// calculator's lines are computed once per fixture; each iteration is one choice with a fresh
// shared-edge map (the engine's NFP caches stay warm). Figures: choices per second
// (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "coedge/CoedgeChooser.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"

using namespace quorvan;

namespace {

constexpr double Gap = 2.0;

struct TFixture {
  TFixture(int placed, int copies) {
    Param.CanCoedge = true;
    Param.PartGapDist = Gap;
    Doc = std::make_unique<TNestDocument>(&Engine, nullptr, Param);
    Host = std::make_shared<THostPart>();
    Host->FOutline = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 40, 20)));
    Host->FLabOutline = TLABHPolygon(Host->FOutline);
    Host->FAmount = 10000;
    Host->BuildGeometry(Engine);
    Part = std::make_unique<TNestPart>(Doc.get(), Host, false, 0.0, false, false);
    Plate = std::make_unique<TNestPlate>(Doc.get(), TRect2D(0, 0, 1000, 1000), 0.0);
    for (int i = 0; i < placed; ++i) {
      Placed.Add(std::make_unique<TNestedPart>(Plate.get(), Part.get(),
                                               TPoint2D(10.0 + (i % 10) * 90.0, 10.0 + (i / 10) * 50.0), 0.0));
      Plate->AddNestedPart(Placed.Last(), false);
    }
    TRect2D search = TRect2D::Invalid();
    for (int k = 0; k < copies; ++k) {
      Transes.emplace_back(50.0 + Gap, 10.0 + 20.0 * k);
      search.Extend(TRect2D(0, 0, 40, 20).Offset(Transes.back()));
    }
    std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
        Engine, *Part->GetGeometricInfo(), Plate.get(), 0.0, 5.0, false);
    calc->SetBoundBox(search.InflatedRect(9.0));
    Lines.AddInfos(*calc->GetResult());
    Legal = Lines.Count();
    Lines.AddInfos(*calc->GetIllegal());
    Chooser = std::make_unique<TCoedgeChooser>(Doc.get(), Gap, 5.0, std::numeric_limits<std::int32_t>::max(), 0,
                                               false, -1.0);
  }
  ~TFixture() { Plate->RemoveAll(false, false); }

  std::int32_t Choose() {
    TCoedgeShareMap map;
    return Chooser->ChooseCoedgeLocation(nullptr, &Lines, Legal - 1, Transes, Part->BoundBoxOfAngle(0.0),
                                         Part->GetGeometricInfo(), Plate.get(), 0, 1, map, nullptr);
  }

  TJobModelScope JobModel;
  TNestEngine Engine{false, "bench"};
  TNsParam Param;
  std::unique_ptr<TNestDocument> Doc;
  std::shared_ptr<THostPart> Host;
  std::unique_ptr<TNestPart> Part;
  std::unique_ptr<TNestPlate> Plate;
  TNestedParts Placed{true};
  TVPoint2DList Transes;
  TAutoCoedgeInfoPack Lines;
  std::int32_t Legal = 0;
  std::unique_ptr<TCoedgeChooser> Chooser;
};

void BM_ChooseCoedgeLocation(benchmark::State& state) {
  TFixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (f.Legal == 0 || f.Choose() != 1) {
    state.SkipWithError("no common-edge location");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(f.Choose());
  state.SetItemsProcessed(state.iterations());
  state.counters["lines"] = f.Lines.Count();
}
BENCHMARK(BM_ChooseCoedgeLocation)
    ->ArgNames({"placed", "copies"})
    ->Args({50, 1})
    ->Args({50, 10})
    ->Args({200, 1})
    ->Args({200, 10});

}  // namespace

BENCHMARK_MAIN();
