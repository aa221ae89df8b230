// The checker's common-cut rules (overlap, safe distance, shared cuts and their groups) and the
// common-edge example job end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"

namespace quorvan {
namespace {

using json = nlohmann::json;

TJob SquaresJob(const std::string& param) {
  return ReadJob(R"({"param": {)" + param + R"(},
    "plates": [{"shape": {"width": 200, "height": 100}, "amount": 1, "GapDist": 0}],
    "parts": [{"id": "S", "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}, "amount": 3}]})",
                 ".");
}

json AtX(const std::vector<double>& xs) {
  json parts = json::array();
  for (double x : xs) parts.push_back({{"part", "S"}, {"x", x}, {"y", 0.0}, {"rotation", 0.0}, {"mirrored", false}});
  return json{{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.01}, {"parts", parts}}}}};
}

}  // namespace

TEST(CommonCutChecker, RulesWithCommonCutting) {
  const TJob on = SquaresJob(R"("PartGapDist": 10, "CanCoedge": true, "MaxCommonCount": 2)");
  // A shared cut of 10 between two parts.
  EXPECT_EQ(CheckResult(on, AtX({0, 10})), std::vector<std::string>{});
  const std::vector<TSharedCutFigures> f = SharedCutFigures(on, AtX({0, 10, 40}));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Cuts, 1);
  EXPECT_NEAR(f[0].Length, 10.0, 1e-6);
  EXPECT_EQ(f[0].LargestGroup, 2);
  // Three in a row make a group over the limit; with common cutting for all there is no limit.
  const std::vector<std::string> three = CheckResult(on, AtX({0, 10, 20}));
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0], "a common-cut group of 3 parts, more than 2");
  EXPECT_EQ(CheckResult(SquaresJob(R"("PartGapDist": 10, "CoedgeAll": true)"), AtX({0, 10, 20})),
            std::vector<std::string>{});
  // Overlap beyond the slack.
  const std::vector<std::string> deep = CheckResult(on, AtX({0, 9.98}));
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_NE(deep[0].find(": overlap"), std::string::npos);
  // Not touching but nearer than the safe distance Min(0.25, 10 / 2) − 0.01.
  EXPECT_EQ(CheckResult(on, AtX({0, 10.1})).size(), 1u);
  EXPECT_EQ(CheckResult(on, AtX({0, 10.3})), std::vector<std::string>{});
  const TJob noSafe = SquaresJob(R"("PartGapDist": 10, "CanCoedge": true, "CheckSafeGap": false)");
  EXPECT_EQ(CheckResult(noSafe, AtX({0, 10.1})), std::vector<std::string>{});
  // Without common cutting the spacing rule stands.
  EXPECT_EQ(CheckResult(SquaresJob(R"("PartGapDist": 10)"), AtX({0, 10})).size(), 1u);
}

TEST(CommonCutChecker, ExampleJobSharesCutsInPairs) {
  const TJobModelScope jobModel;
  TJob job = ReadJobFile((std::filesystem::path(QV_SOURCE_DIR) / "examples" / "common-edge-rectangles.json").string());
  job.NestTimeGiven = true;  // the job's own minute limit only: no need to wait for the stop
  const std::unique_ptr<TNestResult> result = RunNest(job, 30.0);
  const json out = ResultToJson(*result, job);
  EXPECT_EQ(CheckResult(job, out), std::vector<std::string>{});
  const std::vector<TSharedCutFigures> figures = SharedCutFigures(job, out);
  ASSERT_FALSE(figures.empty());
  EXPECT_GT(figures[0].Cuts, 0);
  for (const TSharedCutFigures& f : figures) EXPECT_LE(f.LargestGroup, 2);
  // Every pair is in contact or at least the spacing apart (the parts are axis-parallel boxes).
  const double g = job.Param.PartGapDist;
  for (const json& plate : out["plates"]) {
    std::vector<TRect2D> boxes;
    for (const json& p : plate["parts"])
      boxes.push_back(PlacedOutline(job.FindPart(p["part"])->FOutline, p["x"], p["y"], p["rotation"], p["mirrored"])
                          .BoundBox());
    for (std::size_t a = 0; a < boxes.size(); ++a)
      for (std::size_t b = a + 1; b < boxes.size(); ++b) {
        const double dx = std::max({0.0, boxes[a].xmin - boxes[b].xmax, boxes[b].xmin - boxes[a].xmax});
        const double dy = std::max({0.0, boxes[a].ymin - boxes[b].ymax, boxes[b].ymin - boxes[a].ymax});
        const double d = std::hypot(dx, dy);
        EXPECT_TRUE(d <= 0.01 || d >= g - 0.02) << a << " " << b << " " << d;
      }
  }
}

}  // namespace quorvan
