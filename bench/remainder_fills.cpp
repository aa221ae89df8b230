// remainder_fills: what the strips and the free-angle fill of a plate's remainder bring, each
// switch on and off, through the command-line host's automatic road:
// - strips: six kinds of chamfered bars (1100 × 150 to 1200 × 300, 10 to 20 each) on sheets of
//   2500 × 1250 (about 8 by area), AngleStep 90, OptimizeCount 9, NestPriority -1;
// - free angle: the parts of shapes0 on 40 × 20 sheets, AngleStep 5, OptimizeCount 9.
//
//   bench_remainder_fills [--seconds S]
//
// Prints per run: placed/total, sheets, usage (placed area over the sheets used, the last one by
// its used length), seconds and the independent checker's verdict. Exit code 1 when a layout is
// invalid or a run failed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "InstanceLoader.h"
#include "JobRun.h"
#include "host/HostJob.h"
#include "jobmodel/JobModelInit.h"
#include "strategy/UtilStrategy.h"

namespace {

using json = nlohmann::json;
using namespace quorvan;

// Count sheet records of one copy each (a record of several copies repeats one layout).
json Sheets(double W, double H, int Count) {
  json out = json::array();
  for (int i = 0; i < Count; ++i) out.push_back({{"shape", {{"width", W}, {"height", H}}}, {"amount", 1}});
  return out;
}

json Bar(int id, double w, double h, int amount) {
  const double c = 20.0;
  const json outer = {{c, 0}, {w - c, 0}, {w, c}, {w, h - c}, {w - c, h}, {c, h}, {0, h - c}, {0, c}};
  return {{"id", id}, {"name", "bar" + std::to_string(id)}, {"outline", {{"outer", outer}}}, {"amount", amount}};
}

json StripJob() {
  json j;
  j["param"] = {{"AngleStep", 90}, {"RotStep", 90}, {"OptimizeCount", 9}, {"NestPriority", -1}};
  j["plates"] = Sheets(2500, 1250, 16);
  const double w[] = {1100, 1120, 1150, 1170, 1190, 1200};
  const double h[] = {150, 180, 210, 240, 270, 300};
  const int n[] = {20, 18, 16, 14, 12, 10};
  j["parts"] = json::array();
  for (int i = 0; i < 6; ++i) j["parts"].push_back(Bar(i + 1, w[i], h[i], n[i]));
  return j;
}

json FreeAngleJob() {
  const bench::TInstance inst =
      bench::LoadInstance(std::string(QV_SOURCE_DIR) + "/../shared/bench/instances/shapes0.json");
  json j;
  j["param"] = {{"AngleStep", 5}, {"RotStep", 5}, {"OptimizeCount", 9}};
  j["plates"] = Sheets(40, 20, 30);
  j["parts"] = json::array();
  int id = 1;
  for (const bench::TInstancePart& p : inst.Parts) {
    json outer = json::array();
    for (const TPoint2D& q : p.Shape.Outer().Points()) outer.push_back({q.x, q.y});
    if (outer.size() > 1 && outer.front() == outer.back()) outer.erase(outer.size() - 1);
    j["parts"].push_back({{"id", id}, {"name", p.Id}, {"outline", {{"outer", outer}}}, {"amount", p.Amount}});
    ++id;
  }
  return j;
}

bool Run(const char* Name, const json& JobFile, bool Strips, bool FreeAngle, double Seconds) {
  TUtilStrategy::SetStripsEnabled(Strips);
  TUtilStrategy::SetFreeAngleFillEnabled(FreeAngle);
  std::printf("%-10s strips %-3s free-angle %-3s: ", Name, Strips ? "on" : "off", FreeAngle ? "on" : "off");
  std::fflush(stdout);
  try {
    const TJobModelScope jobModel;
    const TJob job = ReadJob(JobFile.dump(), std::string(QV_SOURCE_DIR));
    const TJobRunFigures f = RunJobAndCheck(job, Seconds);
    std::printf("placed %d/%d  sheets %d  usage %.4f  %.1f s  %s%s\n", f.Placed, f.Total, f.Plates,
                f.Usage, f.Seconds, f.Faults.empty() ? "valid" : "INVALID: ",
                f.Faults.empty() ? "" : f.Faults.front().c_str());
    std::fflush(stdout);
    return f.Faults.empty();
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds") {
      if (!ReadSecondsArg(argc, argv, i, seconds)) return 2;
    } else {
      std::cerr << "usage: bench_remainder_fills [--seconds S]\n";
      return 2;
    }
  }
  bool ok = true;
  const json strips = StripJob();
  ok = Run("strips", strips, true, true, seconds) && ok;
  ok = Run("strips", strips, false, true, seconds) && ok;
  const json free = FreeAngleJob();
  ok = Run("free-angle", free, true, true, seconds) && ok;
  ok = Run("free-angle", free, true, false, seconds) && ok;
  return ok ? 0 : 1;
}
