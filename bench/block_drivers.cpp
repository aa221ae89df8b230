// block_drivers: the block drivers with the real generators and packers on
//   job12      a seeded job of 12 rectangle kinds, sides 60-400, amounts 5-60, gap 5, on 2500 x 1250
//   terashima  the bin instances terashima1_* and terashima2_* of the shared instances, each part
//              as its box, on the instance's sheet (gap 0)
// with one plate space of ratio 1 per sheet (as many as 2 x the area bound + 2). Drivers: the strip
// driver and the per-space driver with method codes 0, 1, 3, 5, 6 and 7. One line per driver and
// instance: the plates used (each block on FCutRatio + FCopyNum plates), the area bound
// ceil(sum amount x (w + g)(h + g) / plate area), copies left unplaced, the last block's usage,
// milliseconds and the checker's verdict on the job12 blocks. A sum line per driver follows, and the
// number of instances on which the best driver placed everything within one plate of the bound.
// Exit code 1 when a block fails the checker.
//
// Options: --instances DIR (default ../shared/bench/instances), --sets N (at most N instances).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BlockGenJobs.h"

using namespace quorvan;
using namespace quorvan::bench;

namespace {

struct TOutcome {
  std::int32_t Plates = 0;
  std::int32_t Bound = 0;
  std::int64_t Unplaced = 0;
  double LastUsage = 0.0;
  double Ms = 0.0;
  std::int32_t Faults = -1;  // -1: not checked
};

std::int32_t AreaBound(const TRectJob& job, const TRect2D& plate) {
  double area = 0.0;
  for (const TNestRect& r : job.Rects) area += r.Amount * (r.Width() + job.Gap) * (r.Height() + job.Gap);
  return static_cast<std::int32_t>(std::ceil(area / plate.AreaAbs() - 1e-9));
}

void FillSpaces(TRectJob& job, const TRect2D& plate) {
  job.Spaces.Clear();
  const std::int32_t n = 2 * AreaBound(job, plate) + 2;
  for (std::int32_t i = 0; i < n; ++i) job.Spaces.Add(TNestSpace(plate, 1, false));
}

// method < 0: the strip driver; 100 + f / 200 + f: the depth-first / RSKF multi-plate driver with
// first try f; otherwise the per-space driver with that method code.
TOutcome RunDriver(std::int32_t method, TRectJob& job, const TRect2D& plate, bool check) {
  TBlockNester::Initialize();
  TOutcome o;
  o.Bound = AreaBound(job, plate);
  TNestRectList rects = job.Rects;
  TNestSpaceList spaces = job.Spaces;
  TNestPartBlockList blocks;
  const auto t0 = std::chrono::steady_clock::now();
  if (method < 0) {
    TBlockNester::MultiRectStripNest(rects, spaces, job.Gap, job.Attach, job.RectMap, true, blocks);
  } else {
    TNestingRectMap map;
    for (const auto& [k, shape] : job.RectMap) map.Add(k, shape);
    if (method >= 200)
      TBlockNester::MultiRectMultiPlateRSKF(rects, spaces, job.Gap, job.Attach, map, job.Param, blocks, method - 200);
    else if (method >= 100)
      TBlockNester::MultiRectMultiPlateDFS(rects, spaces, job.Gap, job.Attach, map, job.Param, blocks, method - 100);
    else
      TBlockNester::MultiRectMultiNest(method, rects, spaces, job.Gap, job.Attach, map, blocks);
  }
  o.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (TNestPartBlock* b : blocks.Blocks()) o.Plates += std::max(1, b->CutRatio()) + b->FCopyNum;
  for (const TNestRect& r : rects) o.Unplaced += std::max(0, r.Amount);
  if (blocks.BlockCount() > 0) o.LastUsage = blocks.Block(blocks.BlockCount() - 1)->GetUsageRate();
  if (check) o.Faults = static_cast<std::int32_t>(MultiPlateFaults(job, blocks).size());
  TBlockNester::Finalize();
  return o;
}

std::unique_ptr<TRectJob> InstanceJob(const std::filesystem::path& file, TRect2D& plate, std::string& name) {
  std::ifstream in(file);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || j.value("kind", "") != "bin" || j.at("bins").empty()) return nullptr;
  name = j.value("name", file.stem().string());
  const auto& bin = j.at("bins").at(0);
  plate = TRect2D(0, 0, bin.at("width").get<double>(), bin.at("height").get<double>());
  auto job = std::make_unique<TRectJob>(plate, 1, 0.0);
  for (const auto& p : j.at("parts")) {
    TRect2D box = TRect2D::Invalid();
    for (const auto& pt : p.at("outline")) box.Extend(TPoint2D(pt.at(0).get<double>(), pt.at(1).get<double>()));
    job->Add(box.Width(), box.Height(), p.at("amount").get<std::int32_t>());
  }
  return job;
}

void Print(const std::string& name, const char* driver, const TOutcome& o) {
  std::printf("%-22s %-8s plates %4d  bound %4d  unplaced %5lld  last usage %.3f  %9.1f ms  %s\n", name.c_str(),
              driver, o.Plates, o.Bound, static_cast<long long>(o.Unplaced), o.LastUsage, o.Ms,
              o.Faults < 0 ? "-" : (o.Faults == 0 ? "sound" : "FAULTS"));
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = std::string(QV_SOURCE_DIR) + "/../shared/bench/instances";
  std::int32_t maxSets = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--instances") == 0) dir = argv[i + 1];
    if (std::strcmp(argv[i], "--sets") == 0) maxSets = std::atoi(argv[i + 1]);
  }
  struct TDriver {
    const char* Name;
    std::int32_t Method;
  };
  const TDriver drivers[] = {{"strip", -1}, {"m0", 0}, {"m1", 1}, {"m3", 3}, {"m5", 5}, {"m6", 6}, {"m7", 7},
                             {"dfs0", 100}, {"dfs1", 101}, {"dfs2", 102}, {"dfs3", 103}, {"rskf0", 200},
                             {"rskf1", 201}};
  constexpr std::size_t D = sizeof(drivers) / sizeof(drivers[0]);
  bool faulty = false;
  std::int64_t plates[D] = {}, unplaced[D] = {}, within[D] = {}, bound = 0, bestWithin = 0, count = 0;

  const TRect2D plate12(0, 0, 2500, 1250);
  std::unique_ptr<TRectJob> job12 = RandomRectJob(12, 12, 60, 400, 5, 60, plate12, 1, 5.0);
  FillSpaces(*job12, plate12);
  for (const TDriver& d : drivers) {
    const TOutcome o = RunDriver(d.Method, *job12, plate12, true);
    Print("job12", d.Name, o);
    faulty = faulty || o.Faults > 0;
  }

  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string stem = e.path().stem().string();
      if (e.path().extension() == ".json" && (stem.rfind("terashima1_", 0) == 0 || stem.rfind("terashima2_", 0) == 0))
        files.push_back(e.path());
    }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    if (count >= maxSets) break;
    TRect2D plate;
    std::string name;
    std::unique_ptr<TRectJob> job = InstanceJob(f, plate, name);
    if (!job) continue;
    FillSpaces(*job, plate);
    bool best = false;
    std::int32_t b = 0;
    for (std::size_t k = 0; k < D; ++k) {
      const TOutcome o = RunDriver(drivers[k].Method, *job, plate, false);
      Print(name, drivers[k].Name, o);
      b = o.Bound;
      plates[k] += o.Plates;
      unplaced[k] += o.Unplaced;
      const bool ok = o.Unplaced == 0 && o.Plates <= o.Bound + 1;
      within[k] += ok ? 1 : 0;
      best = best || ok;
    }
    bound += b;
    bestWithin += best ? 1 : 0;
    ++count;
  }
  for (std::size_t k = 0; k < D; ++k)
    std::printf("terashima %lld instances, %-6s plates %5lld  bound %5lld  unplaced %6lld  complete within one plate %lld\n",
                static_cast<long long>(count), drivers[k].Name, static_cast<long long>(plates[k]),
                static_cast<long long>(bound), static_cast<long long>(unplaced[k]),
                static_cast<long long>(within[k]));
  std::printf("terashima: best driver complete within one plate of the bound on %lld of %lld\n",
              static_cast<long long>(bestWithin), static_cast<long long>(count));
  return faulty ? 1 : 0;
}
