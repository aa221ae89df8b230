// block_modes: nests the job files of bench/block_jobs through the automatic road of the
// command-line host twice, with the strategy's block modes and without them (--no-block-modes),
// for the same time, and prints one JSON line per job and run.
//
//   bench_block_modes [--seconds S] [--dir DIR] [NAME...]
//
// DIR holds the job files (default: bench/block_jobs of the source tree); no NAME runs them all.
// Each run ends after S seconds (default 20) with the best layout found.
// A line: {"job", "block_modes", "placed", "total", "sheets", "area_bound" (the parts' area over
// one sheet's area), "usage" (placed area over the area of the sheets used, the last sheet counted
// by its used length), "seconds", "valid" (the independent checker's verdict), "faults"}; a run
// that fails prints "error". Exit code 1 when a layout is invalid or a run failed.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobFiles.h"
#include "JobRun.h"

#include "host/HostJob.h"
#include "jobmodel/JobModelInit.h"
#include "strategy/UtilStrategy.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;

// Switches the block modes for the scope of one run.
class TBlockModesScope {
 public:
  explicit TBlockModesScope(bool On) { TUtilStrategy::SetBlockModesEnabled(On); }
  ~TBlockModesScope() { TUtilStrategy::SetBlockModesEnabled(true); }
  TBlockModesScope(const TBlockModesScope&) = delete;
  TBlockModesScope& operator=(const TBlockModesScope&) = delete;
};

bool RunJob(const std::filesystem::path& file, double seconds, bool modes) {
  json line;
  line["job"] = file.stem().string();
  line["block_modes"] = modes;
  bool valid = false;
  try {
    const TJobModelScope jobModel;
    const TBlockModesScope scope(modes);
    const TJob job = ReadJobFile(file.string());
    double partArea = 0.0;
    for (const auto& p : job.Parts) partArea += std::fabs(p->FOutline.Area()) * p->FAmount;
    const double sheet = job.Plates.empty() ? 0.0 : job.Plates.front()->FOutline.BoundBox().AreaAbs();
    const TJobRunFigures f = RunJobAndCheck(job, seconds);
    line["placed"] = f.Placed;
    line["total"] = f.Total;
    line["sheets"] = f.Plates;
    line["area_bound"] = sheet > 0.0 ? std::round(partArea / sheet * 100.0) / 100.0 : 0.0;
    line["usage"] = std::round(f.Usage * 10000.0) / 10000.0;
    line["seconds"] = std::round(f.Seconds * 100.0) / 100.0;
    valid = f.Faults.empty();
    line["valid"] = valid;
    if (!f.Faults.empty()) line["faults"] = f.Faults;
  } catch (const std::exception& e) {
    line["error"] = e.what();
  }
  std::cout << line.dump() << std::endl;
  return valid;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20.0;
  std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "bench" / "block_jobs";
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0.0) {
        std::cerr << "--seconds: expected a number above 0\n";
        return 2;
      }
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      names.push_back(a);
    } else {
      std::cerr << "usage: bench_block_modes [--seconds S] [--dir DIR] [NAME...]\n";
      return 2;
    }
  }
  std::vector<std::filesystem::path> files;
  if (!ListJobFiles(dir, names, files)) return 2;
  bool allValid = true;
  for (const auto& f : files)
    for (bool modes : {true, false}) allValid = RunJob(f, seconds, modes) && allValid;
  return allValid ? 0 : 1;
}
