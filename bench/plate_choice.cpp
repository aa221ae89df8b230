// plate_choice: the plate-mix example job (examples/plate-mix.json) through the host's job reader,
// the automatic nest and the independent checker, with AutoRecommendation off and on, and an
// alterable-size variant of it (the first plate, its length from 600 up to its own 1500). Per run: the recommendation alone
// (a NestDemand 1 run: ms and the recommended sheets per size), the sheets used per size, the
// overall usage (placed area over the area of the sheets used), seconds and the checker's verdict.
//
//   bench_plate_choice [--seconds S] [JOB]
//
// S is the time limit of each nesting run (default 10). Exit code 1 when a layout fails the
// checker.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/NestResult.h"

using namespace quorvan;

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

std::string SizeText(double w, double h) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0fx%.0f", w, h);
  return buf;
}

// Runs the job; prints one line and answers whether the checker passed it.
bool RunOne(const char* name, TJob job, double seconds) {
  // The recommendation alone.
  std::string recommended = "-";
  double recMs = 0.0;
  if (job.Param.AutoRecommendation) {
    TJob only = job;
    only.Param.NestDemand = 1;
    const auto t0 = std::chrono::steady_clock::now();
    const std::unique_ptr<TNestResult> r = RunNest(only, seconds);
    recMs = Seconds(t0) * 1000.0;
    recommended.clear();
    for (const TNestSpace& s : r->PlatesRecommanded())
      recommended += SizeText(s.Width(), s.Height()) + ":" + std::to_string(s.Ratio) + " ";
    if (recommended.empty()) recommended = "(none)";
  }
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<TNestResult> result = RunNest(job, seconds);
  const double took = Seconds(start);
  const nlohmann::json out = ResultToJson(*result, job);
  const std::vector<std::string> faults = CheckResult(job, out);
  std::map<std::string, std::int64_t> sheets;
  double placed = 0.0;
  double used = 0.0;
  for (std::int32_t k = 0; k < result->Count(); ++k) {
    const TNestedPlateResult& rec = *(*result)[k];
    const TRect2D box = rec.Space->GetOutputShape()->BoundBox();
    sheets[SizeText(box.Width(), box.Height())] += rec.Amount;
    used += rec.Space->GetOutputShape()->Area() * rec.Amount;
  }
  for (const auto& plate : out["plates"]) {
    const std::int64_t amount = plate["amount"].get<std::int64_t>();
    for (const auto& p : plate["parts"]) {
      const THostPart* part = job.FindPart(p["part"]);
      if (part != nullptr) placed += part->FOutline.Area() * amount;
    }
  }
  std::string perSize;
  for (const auto& [size, n] : sheets) perSize += size + ":" + std::to_string(n) + " ";
  std::printf("%-22s recommendation %7.1f ms [%s]  sheets [%s]  usage %.4f  unplaced %zu  %.2f s  %s\n", name, recMs,
              recommended.c_str(), perSize.c_str(), used > 0.0 ? placed / used : 0.0, out["unplaced"].size(), took,
              faults.empty() ? "valid" : "INVALID");
  for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
  return faults.empty();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  std::string path = (std::filesystem::path(QV_SOURCE_DIR) / "examples" / "plate-mix.json").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else
      path = a;
  }
  const TJobModelScope jobModel;
  bool allValid = true;
  for (const bool on : {false, true}) {
    TJob job = ReadJobFile(path);
    job.Param.AutoRecommendation = on;
    allValid = RunOne(on ? "fixed, recommend on" : "fixed, recommend off", job, seconds) && allValid;
  }
  // Alterable size: the first plate's length may run from 600 to its own 1500 in steps of 100.
  for (const bool on : {false, true}) {
    TJob job = ReadJobFile(path);
    job.Plates.resize(1);
    job.Plates[0]->FParam.AlterableSize = 0;
    job.Plates[0]->FAmount = 8;
    job.Param.AlterableSize = 0;
    job.Param.MinSize = 600;
    job.Param.MaxSize = 1500;
    job.Param.SizeStep = 100;
    job.Param.AutoRecommendation = on;
    allValid = RunOne(on ? "alterable, recommend on" : "alterable, recommend off", job, seconds) && allValid;
  }
  return allValid ? 0 : 1;
}
