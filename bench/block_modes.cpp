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
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobFiles.h"

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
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

// The right-most x of a placed copy (outline mirrored, turned, moved as the result file says).
double PlacedRight(const TVHPolygon& Outline, const json& Part) {
  const double a = Part.at("rotation").get<double>() * std::numbers::pi / 180.0;
  const bool mirrored = Part.at("mirrored").get<bool>();
  const double tx = Part.at("x").get<double>();
  double right = -1e300;
  for (const TPoint2D& p : Outline.Outer().Points()) {
    const double y = mirrored ? -p.y : p.y;
    right = std::max(right, p.x * std::cos(a) - y * std::sin(a) + tx);
  }
  return right;
}

bool RunJob(const std::filesystem::path& file, double seconds, bool modes) {
  json line;
  line["job"] = file.stem().string();
  line["block_modes"] = modes;
  bool valid = false;
  try {
    const TJobModelScope jobModel;
    const TBlockModesScope scope(modes);
    const TJob job = ReadJobFile(file.string());
    std::map<std::string, const THostPart*> byId;
    double partArea = 0.0;
    int total = 0;
    for (const auto& p : job.Parts) {
      byId[p->FId.dump()] = p.get();
      partArea += std::fabs(p->FOutline.Area()) * p->FAmount;
      total += p->FAmount;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<TNestResult> result = RunNest(job, seconds);
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const json out = ResultToJson(*result, job);
    const std::vector<std::string> faults = CheckResult(job, out);
    int placed = 0, sheets = 0;
    double placedArea = 0.0, sheetArea = 0.0, lastUsed = 0.0, lastFull = 0.0;
    for (const json& plate : out.at("plates")) {
      const int amount = plate.at("amount").get<int>();
      const TRect2D box = job.Plates.at(plate.at("plate").get<std::size_t>())->FOutline.BoundBox();
      double area = 0.0, right = box.xmin;
      for (const json& p : plate.at("parts")) {
        const THostPart* part = byId.at(p.at("part").dump());
        area += std::fabs(part->FOutline.Area());
        right = std::max(right, PlacedRight(part->FOutline, p));
      }
      placed += amount * static_cast<int>(plate.at("parts").size());
      placedArea += amount * area;
      sheets += amount;
      sheetArea += amount * box.AreaAbs();
      lastFull = box.AreaAbs();
      lastUsed = (std::min(right, box.xmax) - box.xmin) * box.Height();
    }
    if (sheets > 0) sheetArea += lastUsed - lastFull;
    const double sheet = job.Plates.empty() ? 0.0 : job.Plates.front()->FOutline.BoundBox().AreaAbs();
    line["placed"] = placed;
    line["total"] = total;
    line["sheets"] = sheets;
    line["area_bound"] = sheet > 0.0 ? std::round(partArea / sheet * 100.0) / 100.0 : 0.0;
    line["usage"] = sheetArea > 0.0 ? std::round(placedArea / sheetArea * 10000.0) / 10000.0 : 0.0;
    line["seconds"] = std::round(taken * 100.0) / 100.0;
    valid = faults.empty();
    line["valid"] = valid;
    if (!faults.empty()) line["faults"] = faults;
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
