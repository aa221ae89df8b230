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
// by its used length), "seconds", "valid" (the independent checker's verdict), "faults",
// "workers" (one entry per strategy the run made, at its end: "threads", the number of background
// workers it created; "blocks", per non-empty rectangle-thread dictionary its block count and mean
// usage; "searches", the status of each single-shape search: -2 not run, else its block count)};
// a run that fails prints "error". Exit code 1 when a layout is invalid or a run failed.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobFiles.h"
#include "JobRun.h"

#include "host/HostJob.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/blocks/PartBlockList.h"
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

// Collects what each strategy's workers left, for the scope of one run.
class TWorkerScope {
 public:
  TWorkerScope() {
    TUtilStrategy::SetWorkerReport([this](TUtilStrategy& s) {
      json entry = Describe(s);
      const std::lock_guard<std::mutex> lock(FLock);
      FEntries.push_back(std::move(entry));
    });
  }
  ~TWorkerScope() { TUtilStrategy::SetWorkerReport({}); }
  TWorkerScope(const TWorkerScope&) = delete;
  TWorkerScope& operator=(const TWorkerScope&) = delete;
  json Entries() {
    const std::lock_guard<std::mutex> lock(FLock);
    return FEntries;
  }

 private:
  static json Describe(TUtilStrategy& s) {
    const std::pair<const char*, TDummyThread*> searches[] = {
        {"group", s.FGroupCalcThread.get()},         {"single", s.FSingleBlockCalcThread.get()},
        {"special", s.FSpecialBlockCalcThread.get()}, {"regular0", s.FRegularBlockCalcThread0.get()},
        {"regular1", s.FRegularBlockCalcThread1.get()}, {"regular2", s.FRegularBlockCalcThread2.get()},
        {"mirror", s.FRegularMirrorNestThread.get()}};
    int threads = 0;
    for (const auto& [name, t] : searches)
      if (t != nullptr) {
        ++threads;
        t->WaitFor();
      }
    const void* others[] = {s.FRectNestThreadA,  s.FRectNestThreadB,  s.FRectNestThreadC,    s.FRectNestThreadD,
                            s.FRectNestThreadE,  s.FRectNestThreadF,  s.FRectNestThreadFR,   s.FRectNestThreadG,
                            s.FRectNestThreadP,  s.FRectNestThreadQ,  s.FRectNestThreadX,    s.FRectNestThreadY,
                            s.FRectNestThreadYR, s.FRectNestThreadYS, s.FRectNestThreadYT,   s.FRectNestThreadZ,
                            s.FMultiCircleNester0, s.FMultiCircleNester1, s.FMultiCircleNester2};
    for (const void* t : others) threads += t != nullptr ? 1 : 0;
    json blocks = json::object();
    const std::pair<const char*, TSizeKeyBlockDict*> dicts[] = {
        {"A", s.FNestBlocksA},   {"B", s.FNestBlocksB},   {"C", s.FNestBlocksC},   {"D", s.FNestBlocksD},
        {"E", s.FNestBlocksE},   {"F", s.FNestBlocksF},   {"FR", s.FNestBlocksFR}, {"G", s.FNestBlocksG},
        {"P", s.FNestBlocksP},   {"Q", s.FNestBlocksQ},   {"X", s.FNestBlocksX},   {"Y", s.FNestBlocksY},
        {"YR", s.FNestBlocksYR}, {"YS", s.FNestBlocksYS}, {"YSAddOn", s.FNestBlocksYSAddOn},
        {"YT", s.FNestBlocksYT}, {"YTAddOn", s.FNestBlocksYTAddOn}, {"Z", s.FNestBlocksZ}};
    for (const auto& [name, d] : dicts)
      if (d != nullptr && d->TotalCount() > 0)
        blocks[name] = {{"blocks", d->TotalCount()}, {"usage", std::round(d->AvgUsageRate() * 10000.0) / 10000.0}};
    const json status = {{"special", s.FSpecialNestFlag.load()},
                         {"regular0", s.FSingleRegularNestFlag0.load()},
                         {"regular1", s.FSingleRegularNestFlag1.load()},
                         {"regular2", s.FSingleRegularNestFlag2.load()},
                         {"mirror", s.FMirrorNestFlag.load()}};
    return {{"threads", threads}, {"blocks", blocks}, {"searches", status}};
  }

  std::mutex FLock;
  json FEntries = json::array();
};

bool RunJob(const std::filesystem::path& file, double seconds, bool modes) {
  json line;
  line["job"] = file.stem().string();
  line["block_modes"] = modes;
  bool valid = false;
  try {
    const TJobModelScope jobModel;
    const TBlockModesScope scope(modes);
    TWorkerScope workers;
    const TJob job = ReadJobFile(file.string());
    double partArea = 0.0;
    for (const auto& p : job.Parts) partArea += std::fabs(p->FOutline.Area()) * p->FAmount;
    const double sheet = job.Plates.empty() ? 0.0 : job.Plates.front()->FOutline.BoundBox().AreaAbs();
    const TJobRunFigures f = RunJobAndCheck(job, seconds);
    line["area_bound"] = sheet > 0.0 ? std::round(partArea / sheet * 100.0) / 100.0 : 0.0;
    valid = PutFigures(line, f);
    line["workers"] = workers.Entries();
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
  std::vector<std::filesystem::path> files;
  if (!ReadJobFolderArgs(argc, argv, "bench_block_modes", seconds, dir, files)) return 2;
  bool allValid = true;
  for (const auto& f : files)
    for (bool modes : {true, false}) allValid = RunJob(f, seconds, modes) && allValid;
  return allValid ? 0 : 1;
}
