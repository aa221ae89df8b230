// A job whose shape analysis ends within the set-up's wait lays the layout of a set-up that
// classifies its shapes one after another (the analysis ahead switched off). A run with a time
// limit tells the job when its stop is due, which bounds that wait.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/AutoNestDispatcher.h"
#include "host/HostJob.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/parts/ShapeAnalysis.h"
#include "platform/rtl/Clock.h"

using namespace quorvan;
using json = nlohmann::json;

namespace {

json Ring(const std::vector<std::pair<double, double>>& points) {
  json ring = json::array();
  for (const auto& [x, y] : points) ring.push_back({x, y});
  return ring;
}

// A star of n corners, every other one pulled in.
json Star(int n, double outer, double inner) {
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * k / n;
    const double r = k % 2 == 0 ? outer + 3.0 * std::sin(7.0 * k) : inner;
    points.emplace_back(100.0 + r * std::cos(a), 100.0 + r * std::sin(a));
  }
  return Ring(points);
}

json Disc(double r, int n) {
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < n; ++k)
    points.emplace_back(r + r * std::cos(2.0 * std::numbers::pi * k / n), r + r * std::sin(2.0 * std::numbers::pi * k / n));
  return Ring(points);
}

// Shapes of every class: paired trapezoids (6), a star (1), a disc (3), a chevron (4), a rectangle (2).
json JobOf(int optimizeCount) {
  const std::vector<json> outlines = {Ring({{0, 0}, {100, 0}, {100, 40}, {0, 100}}),
                                      Ring({{0, 0}, {100, 0}, {40, 100}, {0, 100}}),
                                      Star(60, 80, 40),
                                      Disc(50, 48),
                                      Ring({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}),
                                      Ring({{0, 0}, {120, 0}, {120, 30}, {0, 30}})};
  json job;
  job["param"] = {{"AngleStep", 90}, {"PartGapDist", 1.0}, {"OptimizeCount", optimizeCount}};
  json parts = json::array();
  for (std::size_t i = 0; i < outlines.size(); ++i)
    parts.push_back({{"id", static_cast<int>(i)}, {"outline", {{"outer", outlines[i]}}}, {"amount", 10}});
  job["parts"] = parts;
  job["plates"] = json::array({{{"shape", {{"width", 1000}, {"height", 800}}}, {"amount", 1}}});
  return job;
}

json Layout(const json& jobFile, bool ahead) {
  const TJobModelScope jobModel;
  const TJob job = ReadJob(jobFile.dump(), ".");
  TShapeAnalysis::Ahead.store(ahead);
  const std::unique_ptr<TNestResult> result = RunNest(job, 0.0);
  TShapeAnalysis::Ahead.store(true);
  return result ? ResultToJson(*result, job) : json();
}

}  // namespace

TEST(ShapeAnalysisJobs, AJobAnalysedWithinTheWaitLaysTheSequentialLayout) {
  for (const int optimizeCount : {1, 4}) {
    SCOPED_TRACE(optimizeCount);
    const json job = JobOf(optimizeCount);
    const json sequential = Layout(job, false);
    ASSERT_FALSE(sequential.is_null());
    ASSERT_FALSE(sequential["plates"].empty());
    EXPECT_EQ(Layout(job, true), sequential);
  }
}

TEST(ShapeAnalysisJobs, ARunWithATimeLimitTellsTheJobWhenItsStopIsDue) {
  const TJobModelScope jobModel;
  TJob job = ReadJob(JobOf(1).dump(), ".");
  job.NestTimeGiven = true;  // the job's own limit only: no need to wait for the stop
  std::vector<std::int64_t> seen;
  const std::int64_t before = Clock().NowMs();
  const std::unique_ptr<TNestResult> result = RunNest(
      job, 30.0, [&](const std::string&, std::int32_t, std::int32_t) { seen.push_back(TAutoNestDispatcher::FStopDueMs.load()); });
  const std::int64_t after = Clock().NowMs();
  ASSERT_NE(result, nullptr);
  ASSERT_FALSE(seen.empty());
  for (const std::int64_t due : seen) {
    EXPECT_GE(due, before + 30000);
    EXPECT_LE(due, after + 30000);
    EXPECT_EQ(due, seen.front());
  }
  EXPECT_EQ(TAutoNestDispatcher::FStopDueMs.load(), 0);
  // Without a limit none is announced.
  seen.clear();
  (void)RunNest(job, 0.0, [&](const std::string&, std::int32_t, std::int32_t) { seen.push_back(TAutoNestDispatcher::FStopDueMs.load()); });
  ASSERT_FALSE(seen.empty());
  for (const std::int64_t due : seen) EXPECT_EQ(due, 0);
}
