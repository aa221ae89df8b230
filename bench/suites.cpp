// suites: nests the job files of bench/suite_jobs (identical plates listed one by one, parts worth
// several of them) through the automatic road of the command-line host twice, with the suite
// calculator's answer for each plate and with that answer capped at 1 (every sheet nested on its
// own), and prints one JSON line per job and run:
// {"job", "suites" (whether suites were allowed), "records" (plate records), "largest" (the
// largest record amount), "plates" (sheets used), "placed", "total", "usage" (part area over the
// area of the sheets used), "seconds", "valid" (the independent checker's verdict), "faults"}; a
// run that fails prints "error".
//
//   bench_suites [--seconds S] [--dir DIR] [NAME...]
//
// DIR holds the job files (default: bench/suite_jobs of the source tree); no NAME runs them all.
// Each run ends after S seconds (default 20) with the best layout found. Exit code 1 when any
// layout is invalid or any run failed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JobFiles.h"

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "multiplate/NestSuiteCalculater.h"

namespace {

bool RunJob(const std::filesystem::path& file, double seconds, bool suites) {
  nlohmann::json line;
  line["job"] = file.stem().string();
  line["suites"] = suites;
  bool valid = false;
  try {
    const quorvan::TJobModelScope jobModel;
    quorvan::TNestSuiteCalculater::SetCurrentSuiteCap(suites ? 0 : 1);
    const quorvan::TJob job = quorvan::ReadJobFile(file.string());
    int total = 0;
    for (const auto& p : job.Parts) total += p->FAmount;
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<quorvan::TNestResult> result = quorvan::RunNest(job, seconds);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    quorvan::TNestSuiteCalculater::SetCurrentSuiteCap(0);
    const nlohmann::json out = quorvan::ResultToJson(*result, job);
    const std::vector<std::string> faults = quorvan::CheckResult(job, out);
    int sheets = 0, placed = 0, largest = 0;
    double partArea = 0.0, sheetArea = 0.0;
    for (const nlohmann::json& plate : out.at("plates")) {
      const int amount = plate.at("amount").get<int>();
      const double area = job.Plates[plate.at("plate").get<std::size_t>()]->FOutline.Area();
      sheets += amount;
      largest = std::max(largest, amount);
      placed += amount * static_cast<int>(plate.at("parts").size());
      partArea += amount * plate.at("usage").get<double>() * area;
      sheetArea += amount * area;
    }
    valid = faults.empty();
    line["records"] = out.at("plates").size();
    line["largest"] = largest;
    line["plates"] = sheets;
    line["placed"] = placed;
    line["total"] = total;
    line["usage"] = sheetArea > 0.0 ? std::round(partArea / sheetArea * 10000.0) / 10000.0 : 0.0;
    line["seconds"] = std::round(took * 1000.0) / 1000.0;
    line["valid"] = valid;
    if (!faults.empty()) line["faults"] = faults;
  } catch (const std::exception& e) {
    quorvan::TNestSuiteCalculater::SetCurrentSuiteCap(0);
    line["error"] = e.what();
  }
  std::cout << line.dump() << std::endl;
  return valid;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20.0;
  std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "bench" / "suite_jobs";
  std::vector<std::filesystem::path> files;
  if (!ReadJobFolderArgs(argc, argv, "bench_suites", seconds, dir, files)) return 2;
  bool allValid = true;
  for (const auto& f : files)
    for (bool suites : {true, false}) allValid = RunJob(f, seconds, suites) && allValid;
  return allValid ? 0 : 1;
}
