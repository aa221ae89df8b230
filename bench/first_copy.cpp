// first_copy: how soon a job's first copy is placed. Each job file on the command line is nested
// through the automatic road of the command-line host, with its time limit, and one JSON line per
// job is printed.
//
//   bench_first_copy [--seconds S] JOB.json...
//
// For the jobs of many distinct many-cornered shapes, e.g. (their files in a folder of one's own):
//   d=$(mktemp -d); for k in 30 80; do python3 ../shared/repro/many-stars.py $k > $d/many-stars-$k.json; done
//   build/bench_first_copy --seconds 20 $d/many-stars-30.json $d/many-stars-80.json
//
// A line: {"name" (the file's stem), "first_copy" (seconds from the start of the nesting call to
// the first layout the job handed over with a copy placed, read every 5 ms; the whole call's time
// when the call ended with copies placed before a reading saw one; null when none came),
// "placed", "total", "seconds" (the whole call), "valid" (the independent checker's verdict; a run
// that placed nothing has no layout and is not valid)}; a run that fails prints "error" instead.
// The time limit S defaults to 20. Nothing is written but the lines. Exit code 1 when any run
// failed or placed nothing.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/BestResult.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;
using Steady = std::chrono::steady_clock;

double Rounded(double s) { return std::round(s * 100.0) / 100.0; }

bool RunJob(const std::filesystem::path& file, double seconds) {
  json line;
  line["name"] = file.stem().string();
  bool placedSome = false;
  try {
    const TJobModelScope jobModel;
    const TJob job = ReadJobFile(file.string());
    int total = 0;
    for (const auto& p : job.Parts) total += p->FAmount;

    std::atomic<bool> done{false};
    std::atomic<double> first{-1.0};
    const Steady::time_point start = Steady::now();
    // The mailbox keeps only layouts with a copy placed: its first one marks the first copy.
    std::thread watch([&] {
      while (!done.load()) {
        if (BestResultInfo != nullptr && BestResultInfo->KeptCount() > 0) {
          first.store(std::chrono::duration<double>(Steady::now() - start).count());
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    std::unique_ptr<TNestResult> result;
    try {
      result = RunNestWaiting(job, seconds, HostWaitSeconds(seconds));
    } catch (...) {
      done.store(true);
      watch.join();
      throw;
    }
    const double elapsed = std::chrono::duration<double>(Steady::now() - start).count();
    done.store(true);
    watch.join();

    int placed = 0;
    bool valid = false;
    if (result != nullptr) {
      const json out = ResultToJson(*result, job);
      for (const json& plate : out.at("plates")) placed += plate.at("amount").get<int>() * static_cast<int>(plate.at("parts").size());
      valid = CheckResult(job, out).empty();
    }
    if (first.load() < 0.0 && placed > 0) first.store(elapsed);
    line["first_copy"] = first.load() >= 0.0 ? json(Rounded(first.load())) : json(nullptr);
    line["placed"] = placed;
    line["total"] = total;
    line["seconds"] = Rounded(elapsed);
    line["valid"] = valid && placed > 0;
    placedSome = placed > 0;
  } catch (const std::exception& e) {
    line["error"] = e.what();
  }
  std::cout << line.dump() << std::endl;
  return placedSome;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20.0;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0.0) {
        std::cerr << "--seconds: expected a number above 0\n";
        return 2;
      }
    } else if (!a.empty() && a[0] != '-') {
      files.emplace_back(a);
    } else {
      files.clear();
      break;
    }
  }
  if (files.empty()) {
    std::cerr << "usage: bench_first_copy [--seconds S] JOB.json...\n";
    return 2;
  }
  bool all = true;
  for (const auto& f : files) all = RunJob(f, seconds) && all;
  return all ? 0 : 1;
}
