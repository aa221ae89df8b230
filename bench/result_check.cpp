// result_check: how long the result check takes on a written layout, as the command-line host runs
// it before writing (HoldToRules) and as benchmarks and tests run it (CheckResult).
//
//   bench_result_check JOB.json RESULT.json [REPEAT]
//
// Reads the job and a result file of it (quorvan-nest -o), then times REPEAT runs (default 3) of
// each check on the result; prints one JSON line: {"copies", "hold_ms", "check_ms" (the fastest
// run of each), "left_out" (copies HoldToRules leaves out), "faults" (lines CheckResult answers)}.
// Exit code 2 on a bad command line or unreadable files.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/JobModelInit.h"

int main(int argc, char** argv) {
  using namespace quorvan;
  using json = nlohmann::json;
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: bench_result_check JOB.json RESULT.json [REPEAT]\n";
    return 2;
  }
  const int repeat = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  try {
    const TJobModelScope jobModel;
    const TJob job = ReadJobFile(argv[1]);
    std::ifstream in(argv[2]);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[2]);
    const json result = json::parse(in);
    std::size_t copies = 0;
    for (const json& rec : result.at("plates")) copies += rec.at("parts").size();
    double hold = std::numeric_limits<double>::max(), check = hold;
    std::size_t leftOut = 0, faults = 0;
    for (int k = 0; k < repeat; ++k) {
      json copy = result;
      auto t0 = std::chrono::steady_clock::now();
      leftOut = HoldToRules(job, copy).size();
      auto t1 = std::chrono::steady_clock::now();
      faults = CheckResult(job, result).size();
      auto t2 = std::chrono::steady_clock::now();
      hold = std::min(hold, std::chrono::duration<double, std::milli>(t1 - t0).count());
      check = std::min(check, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::cout << json{{"copies", copies}, {"hold_ms", hold}, {"check_ms", check}, {"left_out", leftOut},
                      {"faults", faults}}
                     .dump()
              << "\n";
  } catch (const std::exception& e) {
    std::cerr << "bench_result_check: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
