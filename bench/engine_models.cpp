// Speed of the engine models on the read paths every NFP question takes, from 1, 4 and 8 threads at
// once: an angle part with its shape id and outline, the cached offset of an angle part, the choice
// of a feasible-region cache on a plate that holds a cache D record, and the cache C lists of a plate
// with 200 placed parts. Figures are items per second (per thread and summed).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/EngineIntf.h"
#include "engine/NestModel.h"

using namespace quorvan;

namespace {

struct TFixture {
  TFixture() {
    TVHPolygonList shape;
    shape.Add(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 5, 5))));
    PartHost = std::make_unique<TNeNestPart>(TLABHPolygonList(shape, true), shape, "bench", false);
    PlateHost = std::make_unique<TNeNestPlate>(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 1000, 1000))), 0.0);
    Manager.UpdatePart(*PartHost, 0.0, Part);
    Manager.UpdatePlate(*PlateHost, Plate);
    for (int i = 0; i < 200; ++i) {
      Plate->AddNestedPart(std::make_shared<TBaseNestedPart>(i, i, Part->GetAnglePart((i % 4) * 900000),
                                                             TPointL2D::FromPoint2D({10.0 + (i % 40) * 20, 10.0 + (i / 40) * 20})),
                           true);
    }
    TCacheDRec rec;
    TVHPolygonList remain;
    Plate->SelectOptimizer(*Part->GetAnglePart(0), 0, true, false, ntExact, TRect2D::Invalid(), rec, remain);
    Plate->AddCacheD(Part->GetShapeId(), 0, 0, true, false,
                     TNFP(TPaths{{{0, 0}, {100000000, 0}, {100000000, 100000000}}}, ntExact), rec.PlacementCount());
  }
  std::unique_ptr<TNeNestPart> PartHost;
  std::unique_ptr<TNeNestPlate> PlateHost;
  TPPModelManager Manager;
  TBasePartPtr Part;
  TBasePlatePtr Plate;
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_AnglePartRead(benchmark::State& state) {
  TBasePart& part = *Fixture().Part;
  std::int64_t angle = state.thread_index() * 900000;
  for (auto _ : state) {
    TAnglePart* ap = part.GetAnglePart(angle);
    benchmark::DoNotOptimize(ap->BasePart()->GetShapeId());
    benchmark::DoNotOptimize(ap->OriHPolygons());
    angle += 900000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnglePartRead)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_AnglePartOffset(benchmark::State& state) {
  TAnglePart* ap = Fixture().Part->GetAnglePart(1800000);
  ap->GetOffsetMLABPolygonsWithFitGap(1.0);
  for (auto _ : state) benchmark::DoNotOptimize(ap->GetOffsetMLABPolygonsWithFitGap(1.0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnglePartOffset)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_SelectOptimizerCacheD(benchmark::State& state) {
  TBasePlate& plate = *Fixture().Plate;
  TAnglePart* ap = Fixture().Part->GetAnglePart(0);
  for (auto _ : state) {
    TCacheDRec rec;
    TVHPolygonList remain;
    benchmark::DoNotOptimize(plate.SelectOptimizer(*ap, 0, true, false, ntExact, TRect2D::Invalid(), rec, remain));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectOptimizerCacheD)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_NestedPartsForNFP(benchmark::State& state) {
  TBasePlate& plate = *Fixture().Plate;
  for (auto _ : state) {
    TBaseNestedPartList singles;
    std::vector<TBaseNestedPartList> groups;
    plate.GetNestedPartsForNFP(singles, groups);
    benchmark::DoNotOptimize(singles.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NestedPartsForNFP)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
