// group_gain: what automatic part groups bring on examples/brackets-triangles.json (L brackets and
// right triangles): the job nested through the command-line host's automatic road with AutoGroup
// off and on (the job's "param" member), at AngleStep 90 and at AngleStep 45 with OptimizeCount 8.
//
//   bench_group_gain [--seconds S] [--job FILE]
//
// Prints one line per run: plates used, first-plate usage, placed count of the total, seconds and
// the independent checker's verdict (with its first fault). Exit code 1 when a layout is invalid
// or a run failed.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;

bool Run(const json& base, const std::filesystem::path& dir, bool autoGroup, int angleStep, int optimizeCount,
         double seconds) {
  json jobFile = base;
  jobFile["param"]["AutoGroup"] = autoGroup;
  jobFile["param"]["AngleStep"] = angleStep;
  jobFile["param"]["RotStep"] = angleStep;
  if (optimizeCount > 0) jobFile["param"]["OptimizeCount"] = optimizeCount;
  std::printf("AutoGroup %-3s AngleStep %2d OptimizeCount %d: ", autoGroup ? "on" : "off", angleStep,
              optimizeCount > 0 ? optimizeCount : jobFile["param"].value("OptimizeCount", 1));
  try {
    const TJobModelScope jobModel;
    const TJob job = ReadJob(jobFile.dump(), dir.string());
    int total = 0;
    for (const auto& p : job.Parts) total += p->FAmount;
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<TNestResult> result = RunNest(job, seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const json out = ResultToJson(*result, job);
    const std::vector<std::string> faults = CheckResult(job, out);
    int plates = 0, placed = 0;
    for (const json& plate : out.at("plates")) {
      const int amount = plate.at("amount").get<int>();
      plates += amount;
      placed += amount * static_cast<int>(plate.at("parts").size());
    }
    const double firstUsage = out.at("plates").empty() ? 0.0 : out.at("plates")[0].at("usage").get<double>();
    std::printf("plates %d  first-plate usage %.4f  placed %d/%d  %.1f s  %s%s\n", plates, firstUsage, placed, total,
                elapsed, faults.empty() ? "valid" : "INVALID: ", faults.empty() ? "" : faults.front().c_str());
    std::fflush(stdout);
    return faults.empty();
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60.0;
  std::filesystem::path file = std::filesystem::path(QV_SOURCE_DIR) / "examples" / "brackets-triangles.json";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0.0) {
        std::cerr << "--seconds: expected a number above 0\n";
        return 2;
      }
    } else if (a == "--job" && i + 1 < argc) {
      file = argv[++i];
    } else {
      std::cerr << "usage: bench_group_gain [--seconds S] [--job FILE]\n";
      return 2;
    }
  }
  std::ifstream in(file);
  if (!in) {
    std::cerr << "cannot read " << file.string() << "\n";
    return 2;
  }
  const json base = json::parse(in, nullptr, false);
  if (base.is_discarded()) {
    std::cerr << file.string() << " is no JSON\n";
    return 2;
  }
  bool ok = true;
  for (const auto& [step, optimize] : std::vector<std::pair<int, int>>{{90, 0}, {45, 8}})
    for (bool autoGroup : {false, true})
      ok = Run(base, file.parent_path(), autoGroup, step, optimize, seconds) && ok;
  return ok ? 0 : 1;
}
