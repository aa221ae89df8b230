// Cost of the two pair searches of a part shape with its half-turned copy on a 200-point outline:
// PartPairMinMabb (MABB of every candidate's hull, with and without the refinement in thirds of a
// step) and PartPairMinAABB (box areas through the min-heap). The NFP path is computed once and
// handed in, so the figures are the searches alone. Counters: the path's vertices and the
// candidates one search evaluates (for the MABB search the samples along the edges; the
// refinement adds at most 4 per edge of 5 steps or more, counted as refine_max).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <unordered_set>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/PathUtils.h"

using namespace quorvan;

namespace {

constexpr double Pi = std::numbers::pi;

struct TFixture {
  TFixture() {
    // A 200-point three-lobed outline.
    TVPolyline2D outer;
    for (int i = 0; i <= 200; ++i) {
      const double a = 2.0 * Pi * (i % 200) / 200.0;
      const double r = 50.0 + 10.0 * std::cos(3.0 * a);
      outer.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
    }
    Shape = TNestPart::CreateTemp(&Doc, TVHPolygon(outer), 10, 0.0);
    TNestGeometricPack& pack = *Shape->GetGeometricInfo();
    Path = Engine.CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, false).Paths.front();
    OutlinePoints = static_cast<double>((*Shape->GetPolygons())[0].Outer().Count());

    // Candidates of the MABB search: vertices and samples every sqrt(hull) / 11 along the edges.
    const double step = std::sqrt(Shape->GetHullArea()) / 11.0;
    MabbCandidates = static_cast<double>(Path.size());
    for (std::size_t i = 0; i < Path.size(); ++i) {
      const TIntPoint& p = Path[i];
      const TIntPoint& q = Path[(i + 1) % Path.size()];
      const double k = std::floor(std::hypot(FromIntCoord(q.X - p.X), FromIntCoord(q.Y - p.Y)) / step);
      if (k >= 2) MabbCandidates += k;
      if (k >= 5) RefineMax += 4;
    }
    // Candidates of the box search: the crossings of the aligned edges, then the vertices.
    const TRect2D r0 = Shape->BoundBoxOfAngle(0.0), r180 = Shape->BoundBoxOfAngle(180.0);
    AabbCandidates = static_cast<double>(
        TPathUtils::CalcYByX(Path, RoundEvenInt64((r0.xmin - r180.xmin) * IntScale), 0, true).size() +
        TPathUtils::CalcXByY(Path, RoundEvenInt64((r0.ymax - r180.ymax) * IntScale), 0, true).size() +
        (Path.size() > 550 ? (Path.size() + 1) / 2 : Path.size()));
  }
  TNestEngine Engine{false, "bench"};
  TNestDocument Doc{&Engine, nullptr, TNsParam()};
  std::unique_ptr<TNestPart> Shape;
  TPath Path;
  double OutlinePoints = 0.0;
  double MabbCandidates = 0.0;
  double RefineMax = 0.0;
  double AabbCandidates = 0.0;
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_PartPairMinMabb(benchmark::State& state) {
  TFixture& f = Fixture();
  const bool refine = state.range(0) != 0;
  TVPoint2DList mabb;
  for (auto _ : state) benchmark::DoNotOptimize(f.Shape->PartPairMinMabb(f.Path, mabb, TRect2D::Invalid(), refine));
  state.counters["outline_points"] = f.OutlinePoints;
  state.counters["vertices"] = static_cast<double>(f.Path.size());
  state.counters["candidates"] = f.MabbCandidates;
  if (refine) state.counters["refine_max"] = f.RefineMax;
  state.counters["pair_area"] = std::fabs(TVPolyline2D(mabb).Area());
}
BENCHMARK(BM_PartPairMinMabb)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PartPairMinAABB(benchmark::State& state) {
  TFixture& f = Fixture();
  TRect2D aabb;
  for (auto _ : state) benchmark::DoNotOptimize(f.Shape->PartPairMinAABB(f.Path, aabb));
  state.counters["outline_points"] = f.OutlinePoints;
  state.counters["vertices"] = static_cast<double>(f.Path.size());
  state.counters["candidates"] = f.AabbCandidates;
  state.counters["pair_area"] = aabb.AreaAbs();
}
BENCHMARK(BM_PartPairMinAABB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
