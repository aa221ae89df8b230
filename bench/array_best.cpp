// The array-best pair of a part shape with its half-turned copy, per shape and spacing: the time
// of one CalcArrayBestGroup call, the lattice calculations and skipped positions of its candidate
// search, and the density of the stored pair's lattice (2 × area / |T1 × T2|) beside the densest
// lattice of the single part over turns in steps of 5 degrees. The count estimate is 300 parts
// per plate. Prints one line per case.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "InstanceLoader.h"
#include "grouping/PartGrouper.h"
#include "grouping/ArrayBestPair.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/log/ErrorLog.h"

using namespace quorvan;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double K = 300.0;

TVHPolygon Ring(std::vector<TPoint2D> points) {
  points.push_back(points.front());
  return TVHPolygon(TVPolyline2D(std::move(points)));
}

void RunCase(const std::string& name, const TVHPolygon& outline, double gap) {
  TNestEngine engine(false, "bench");
  engine.SetPartOffset(gap);
  TNestDocument doc(&engine, nullptr, TNsParam());
  std::unique_ptr<TNestPart> part = TNestPart::CreateTemp(&doc, outline, 200, gap);
  const double divisor =
      std::sqrt(part->GetHullArea() * std::sqrt(part->BoundBox().AreaAbs() * std::fabs(part->GetMabb().Area())));
  const double plateArea = K * divisor;
  const double areaLimit = 2.0 * part->BoundBox().AreaAbs();

  // The candidate search alone, set up as the call does, for its figures.
  TNestGeometricPack& pack = *part->GetGeometricInfo();
  TNFP nfp = engine.CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, true);
  std::int32_t calls = 0;
  std::int32_t skipped = 0;
  if (!nfp.Paths.empty()) {
    const TPath path = DPSimplify(nfp.Paths[0], 0.005, true);
    const double step = std::sqrt(part->GetHullArea()) / 9.0;
    const double limit = areaLimit * (part->OutlinePoints() < 30 ? 1.1 : 1.0) * 1.75;
    TArrayBestSearch search(*part, path, step, std::min(step / 24.0, gap), limit, static_cast<std::int64_t>(K));
    search.Run();
    calls = search.ArrayCalls;
    skipped = search.SkippedPositions;
  }

  // The whole call, timed (the engine's caches warm from the run above are cleared first).
  engine.ReduceMemory();
  TGroupCluster cluster;
  const auto t0 = std::chrono::steady_clock::now();
  TPartGrouper::CalcArrayBestGroup(part.get(), cluster, areaLimit, plateArea);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double pairDensity = 0.0;
  if (TFreeRotGroup* g = cluster.BestArrayGroup(); g != nullptr) {
    const double cell = std::fabs(g->GetBestArray().CrossProduct());
    if (cell > 0.0) pairDensity = 2.0 * part->GetArea() / cell;
  }
  double singleDensity = 0.0;
  for (int a = 0; a < 180; a += 5) {
    const TArrayInfo info =
        engine.CalcArrayInfo(pack, a * Pi / 180.0, false, false, false, ntFine, TPaths(), 1e-6, true);
    const double cell = std::fabs(info.CrossProduct());
    if (cell > 1e-9) singleDensity = std::max(singleDensity, part->GetArea() / cell);
  }
  std::printf("%-14s gap %-3g points %4d  %9.1f ms/call  array calls %5d  skipped %5d  pair %.4f  single %.4f\n",
              name.c_str(), gap, part->OutlinePoints(), ms, calls, skipped, pairDensity, singleDensity);
}

}  // namespace

int main() {
  TCerr::SetSink([](const std::string&) {});
  std::vector<std::pair<std::string, TVHPolygon>> shapes = {
      {"right-triangle", Ring({{0, 0}, {100, 0}, {0, 60}})},
      {"L-bracket", Ring({{0, 0}, {60, 0}, {60, 15}, {15, 15}, {15, 40}, {0, 40}})},
  };
  const char* instances[] = {"albano", "dagli", "fu", "jakobs1", "jakobs2", "mao", "marques", "shapes0", "shirts",
                             "trousers"};
  for (const char* name : instances) {
    try {
      const bench::TInstance inst =
          bench::LoadInstance(std::string(QV_SOURCE_DIR) + "/../shared/bench/instances/" + name + ".json");
      shapes.emplace_back(std::string(name) + "#0", inst.Parts.front().Shape);
    } catch (const std::exception&) {
      std::printf("%s: not found\n", name);
    }
  }
  for (const double gap : {0.0, 2.0})
    for (const auto& [name, outline] : shapes) RunCase(name, outline, gap);
  return 0;
}
