// Parts that fit on one sheet only when they touch: columns exactly as wide as the room left
// beside the placed ones, a column cut in two along a slant. The first fit puts them all on the
// one sheet, and the checker passes the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"

using namespace quorvan;
using json = nlohmann::json;

namespace {

json Rect(double w, double h) { return json::array({{0, 0}, {w, 0}, {w, h}, {0, h}}); }

// One 1000 × 1000 sheet without margins, parts without turns, first fit only.
json JobOf(const std::vector<json>& outlines) {
  json job;
  job["param"] = {{"AngleStep", 360}, {"RotStep", 360}, {"PartGapDist", 0.0}, {"OptimizeCount", 1}};
  json parts = json::array();
  for (std::size_t i = 0; i < outlines.size(); ++i)
    parts.push_back({{"id", static_cast<int>(i)}, {"outline", {{"outer", outlines[i]}}}, {"amount", 1}});
  job["parts"] = parts;
  job["plates"] = json::array({{{"shape", {{"width", 1000}, {"height", 1000}}},
                                {"amount", 1},
                                {"GapDist", 0.0},
                                {"LGapDist", 0.0},
                                {"RGapDist", 0.0},
                                {"BGapDist", 0.0},
                                {"TGapDist", 0.0}}});
  return job;
}

}  // namespace

TEST(TouchingFits, PartsThatFitOnlyTouchingShareTheOneSheet) {
  const struct {
    const char* Name;
    std::vector<json> Outlines;
  } cases[] = {
      {"two columns", {Rect(500, 900), Rect(500, 800)}},
      {"two columns of two", {Rect(500, 400), Rect(500, 600), Rect(500, 300), Rect(500, 700)}},
      {"a column cut slanted",
       {json::array({{0, 0}, {500, 0}, {500, 400}, {0, 600}}),
        json::array({{0, 600}, {500, 400}, {500, 1000}, {0, 1000}})}},
  };
  for (const auto& c : cases) {
    const TJobModelScope jobModel;
    const TJob job = ReadJob(JobOf(c.Outlines).dump(), ".");
    const std::unique_ptr<TNestResult> result = RunNest(job, 0.0);
    ASSERT_TRUE(result) << c.Name;
    const json out = ResultToJson(*result, job);
    EXPECT_EQ(CheckResult(job, out), std::vector<std::string>()) << c.Name;
    EXPECT_TRUE(out.at("unplaced").empty()) << c.Name << ": " << out.at("unplaced").dump();
    ASSERT_EQ(out.at("plates").size(), 1u) << c.Name;
    EXPECT_EQ(out.at("plates")[0].at("parts").size(), c.Outlines.size()) << c.Name;
  }
}
