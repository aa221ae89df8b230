// One whole nesting iteration (DoAutoNest(0), OptimizeCount 1, real clock) on a benchmark
// instance set on one plate of its strip height. Prints parts placed, plates used, milliseconds
// and placed parts per second. Usage: bench_iteration [instance name] (default shirts).
// Candidates are scored by the scatter placement's own verdicts.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "../InstanceLoader.h"
#include "scatter/ScatterStrategy.h"

namespace quorvan::bench {
namespace {

int Run(const std::string& name) {
  const std::string path = std::string(QV_SOURCE_DIR) + "/../shared/bench/instances/" + name + ".json";
  const TInstance inst = LoadInstance(path);
  TNsParam param;
  param.OptimizeCount = 1;
  TInstanceJob<TScatterStrategy> job(inst, param);
  TUtilStrategy::FIteratedCount.store(0);
  TUtilStrategy::FGoBreak.store(false);
  const auto t0 = std::chrono::steady_clock::now();
  job.Strategy->DoAutoNest(0);
  const auto t1 = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  const std::int32_t placed = job.Plate->NestedParts().Count();
  const std::int32_t plates = placed > 0 ? 1 : 0;
  std::printf("instance %s: parts %d, placed %d, plates used %d, %.1f ms, %.1f placed parts/s\n", inst.Name.c_str(),
              inst.TotalAmount(), placed, plates, ms, ms > 0.0 ? placed * 1000.0 / ms : 0.0);
  return 0;
}

}  // namespace
}  // namespace quorvan::bench

int main(int argc, char** argv) {
  try {
    return quorvan::bench::Run(argc > 1 ? argv[1] : "shirts");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_iteration: %s\n", e.what());
    return 1;
  }
}
