// One run of a host job through the automatic road of the command-line host, with the figures the
// benchmarks print: plate copies used, parts placed of the total, the first plate record's usage,
// the seconds taken, the independent checker's faults (empty: the layout is valid) and the result
// file's JSON.
//
// Contract of the unit: the caller holds the job model (TJobModelScope) for the call; errors of the
// run pass to the caller.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"

struct TJobRunFigures {
  int Plates = 0;
  int Placed = 0;
  int Total = 0;
  double FirstUsage = 0.0;
  double Seconds = 0.0;
  std::vector<std::string> Faults;
  nlohmann::json Result;
};

// The value of a "--seconds S" argument at argv[i] (i moves past it): false with a message on
// stderr when it is missing or not a number above 0.
inline bool ReadSecondsArg(int argc, char** argv, int& i, double& Seconds) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  Seconds = std::strtod(argv[++i], &end);
  if (*end != '\0' || !std::isfinite(Seconds) || Seconds <= 0.0) {
    std::cerr << "--seconds: expected a number above 0\n";
    return false;
  }
  return true;
}

inline TJobRunFigures RunJobAndCheck(const quorvan::TJob& Job, double Seconds) {
  TJobRunFigures f;
  for (const auto& p : Job.Parts) f.Total += p->FAmount;
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<quorvan::TNestResult> result = quorvan::RunNest(Job, Seconds);
  f.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const nlohmann::json out = quorvan::ResultToJson(*result, Job);
  f.Faults = quorvan::CheckResult(Job, out);
  for (const nlohmann::json& plate : out.at("plates")) {
    const int amount = plate.at("amount").get<int>();
    f.Plates += amount;
    f.Placed += amount * static_cast<int>(plate.at("parts").size());
  }
  f.FirstUsage = out.at("plates").empty() ? 0.0 : out.at("plates").front().at("usage").get<double>();
  f.Result = out;
  return f;
}
