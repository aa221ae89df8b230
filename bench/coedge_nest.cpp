// coedge_nest: the common-edge example job (examples/common-edge-rectangles.json) through the
// host's job reader, the automatic nest and the independent checker, with common cutting off, on
// as the job asks, and on for every part (CoedgeAll with CheckSafeGap). One line per run: parts on
// plate 1 (the first plate record), its usage, the shared cuts (pairs and length) and the largest
// group of parts linked by them on that plate, the seconds and the checker's verdict.
//
//   bench_coedge_nest [--seconds S] [--amount N] [JOB]
//
// S is the time limit of each run (default 10); N, when given, replaces every part's amount (more
// parts than the sheets hold show how many one sheet takes). Then the block rows: a block of 6 × 4
// rectangles 100 × 50 at the spacing 10 after the common-cut adjustment, placed on a 1010 × 510
// plate (units before and after, largest group, shared cuts and the checker's verdict). A run that
// ends on an error prints "FAILED" with the error's text. Exit code 1 when a run fails or a layout
// fails the checker.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CoedgeBlockCase.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"

using namespace quorvan;

int main(int argc, char** argv) {
  double seconds = 10.0;
  int amount = -1;
  std::string path = (std::filesystem::path(QV_SOURCE_DIR) / "examples" / "common-edge-rectangles.json").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "--amount" && i + 1 < argc)
      amount = std::atoi(argv[++i]);
    else
      path = a;
  }
  const TJobModelScope jobModel;
  bool allValid = true;
  enum TRun { Off, On, All };
  for (const TRun run : {Off, On, All}) {
    TJob job = ReadJobFile(path);
    job.Param.CanCoedge = run != Off;
    if (run == All) {
      job.Param.CoedgeAll = true;
      job.Param.CheckSafeGap = true;
    }
    if (amount >= 0)
      for (const auto& part : job.Parts) part->FAmount = amount;
    const char* name = run == Off ? "off" : run == On ? "CanCoedge" : "CoedgeAll";
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TNestResult> result;
    try {
      result = RunNest(job, seconds);
    } catch (const std::exception& e) {
      // A run that ends on an error is a row of its own; the other runs still go.
      std::printf("%-10s  FAILED: %s\n", name, e.what());
      allValid = false;
      continue;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const nlohmann::json out = ResultToJson(*result, job);
    const std::vector<std::string> faults = CheckResult(job, out);
    const std::vector<TSharedCutFigures> figures = SharedCutFigures(job, out);
    const nlohmann::json& plates = out["plates"];
    const std::size_t parts = plates.empty() ? 0 : plates[0]["parts"].size();
    const double usage = plates.empty() ? 0.0 : plates[0]["usage"].get<double>();
    const TSharedCutFigures first = figures.empty() ? TSharedCutFigures{} : figures[0];
    std::printf("%-10s  plate 1: %3zu parts  usage %.4f  shared cuts %3d (length %.1f)  largest group %d  "
                "%.2f s  %s\n",
                name, parts, usage, first.Cuts, first.Length,
                first.LargestGroup, took, faults.empty() ? "valid" : "INVALID");
    for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
    allValid = allValid && faults.empty();
  }
  struct TBlockRun {
    std::int32_t MaxCommon;
    bool All;
    const char* Name;
  } blockRuns[] = {{2, false, "block 2"}, {6, false, "block 6"}, {2, true, "block all"}};
  for (const TBlockRun& run : blockRuns) {
    TCoedgeBlockCase c(4, 6, 100, 50, 10, run.MaxCommon, run.All);
    const std::int32_t before = c.Units();
    const double took = c.Adjust();
    const TCoedgeBlockCheck check = c.CheckOnPlate();
    std::printf("%-10s  units %2d -> %2d  largest group %d  shared cuts %3d  %.2f s  %s\n", run.Name, before,
                c.Units(), c.LargestGroup(), check.Cuts, took, check.Faults.empty() ? "valid" : "INVALID");
    for (const std::string& f : check.Faults) std::printf("  %s\n", f.c_str());
    allValid = allValid && check.Faults.empty();
  }
  return allValid ? 0 : 1;
}
