// group_choice: the bracket job of examples/group-brackets.json (L brackets, right triangles and
// T pieces, AngleStep 90, OptimizeCount 5) through the host's job reader, the automatic nest and
// the independent checker, with AutoGroup off and on. Per run: placed copies over the job's total,
// sheets used, usage (placed area over the area of the sheets used, the last sheet counted by the
// length its parts use), seconds and the checker's verdict.
//
//   bench_group_choice [--seconds S] [JOB]
//
// S is the time limit of each nesting run (default 20). Exit code 1 when a layout fails the
// checker.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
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

// The largest x of the placed copy's outline in plate coordinates (mirrored about the x axis when
// mirrored, turned counter-clockwise about the outline's origin, then moved).
double RightOf(const THostPart& part, const nlohmann::json& placed) {
  const double a = placed["rotation"].get<double>() * std::numbers::pi / 180.0;
  const bool mirrored = placed["mirrored"].get<bool>();
  const double c = std::cos(a), s = std::sin(a), x0 = placed["x"].get<double>();
  double right = -std::numeric_limits<double>::max();
  for (const TPoint2D& p : part.FOutline.Outer().Points()) {
    const double y = mirrored ? -p.y : p.y;
    right = std::max(right, x0 + c * p.x - s * y);
  }
  return right;
}

// Runs the job; prints one line and answers whether the checker passed it.
bool RunOne(const char* name, const TJob& job, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<TNestResult> result = RunNest(job, seconds);
  const double took = Seconds(start);
  const nlohmann::json out = ResultToJson(*result, job);
  const std::vector<std::string> faults = CheckResult(job, out);
  std::int64_t total = 0;
  for (const auto& part : job.Parts) total += part->FAmount;
  std::int64_t placed = 0, sheets = 0;
  double placedArea = 0.0, usedArea = 0.0;
  const std::int32_t plates = result->Count();
  for (std::int32_t k = 0; k < plates; ++k) {
    const TNestedPlateResult& rec = *(*result)[k];
    const nlohmann::json& plate = out["plates"][static_cast<std::size_t>(k)];
    const std::int64_t amount = plate["amount"].get<std::int64_t>();
    const TRect2D box = rec.Space->GetOutputShape()->BoundBox();
    double right = box.xmin;
    for (const auto& p : plate["parts"]) {
      const THostPart* part = job.FindPart(p["part"]);
      if (part == nullptr) continue;
      placed += amount;
      placedArea += std::fabs(part->FOutline.Area()) * static_cast<double>(amount);
      right = std::max(right, RightOf(*part, p));
    }
    sheets += amount;
    const double area = std::fabs(rec.Space->GetOutputShape()->Area());
    if (k + 1 < plates) {
      usedArea += area * static_cast<double>(amount);
    } else {
      const double length = std::clamp(right - box.xmin, 0.0, box.Width());
      usedArea += area * static_cast<double>(amount - 1) + length * box.Height();
    }
  }
  std::printf("%-14s placed %lld/%lld  sheets %lld  usage %.4f  %.2f s  %s\n", name, static_cast<long long>(placed),
              static_cast<long long>(total), static_cast<long long>(sheets),
              usedArea > 0.0 ? placedArea / usedArea : 0.0, took, faults.empty() ? "valid" : "INVALID");
  for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
  return faults.empty();
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20.0;
  std::string path = (std::filesystem::path(QV_SOURCE_DIR) / "examples" / "group-brackets.json").string();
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
    job.Param.AutoGroup = on;
    allValid = RunOne(on ? "AutoGroup on" : "AutoGroup off", job, seconds) && allValid;
  }
  return allValid ? 0 : 1;
}
