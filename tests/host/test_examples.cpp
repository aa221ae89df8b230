// Every example job through the nesting call: a result that the independent checker accepts,
// with at least one plate result, and one SVG per plate result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "platform/PlatformTestUtil.h"

using namespace quorvan;

// The example jobs, one test each, so that CTest runs them side by side.
std::vector<std::filesystem::path> ExampleJobs() {
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "examples";
  std::vector<std::filesystem::path> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json") jobs.push_back(entry.path());
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

class EveryExample : public ::testing::TestWithParam<std::filesystem::path> {};

TEST(Examples, TheExamplesFolderHoldsJobs) { EXPECT_GE(ExampleJobs().size(), 10u); }

TEST_P(EveryExample, NestsAndPassesTheChecker) {
  const TJobModelScope jobModel;
  const std::filesystem::path& path = GetParam();
  TJob job = ReadJobFile(path.string());
  job.NestTimeGiven = true;  // the job's own minute limit only: no need to wait for the stop
  const std::unique_ptr<TNestResult> result = RunNest(job, 30.0);
  ASSERT_TRUE(result);
  const nlohmann::json out = ResultToJson(*result, job);
  EXPECT_FALSE(out["plates"].empty());
  EXPECT_EQ(CheckResult(job, out), std::vector<std::string>());
  const quorvan_test::TTempDir dir;  // the test's own folder: copies of it may run side by side
  ASSERT_FALSE(dir.Path().empty());
  const std::filesystem::path svg = std::filesystem::path(dir.Path()) / "svg";
  EXPECT_EQ(WriteResultSvgs(out, job, svg.string()), static_cast<int>(out["plates"].size()));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(svg)) ++files;
  EXPECT_EQ(files, out["plates"].size());
}

INSTANTIATE_TEST_SUITE_P(Examples, EveryExample, ::testing::ValuesIn(ExampleJobs()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Parts as wide or as high as the plate, without margins or spacing: each is placed, and no
// corner leaves the plate by more than the engine's fit gap, a sharp one neither.
TEST(Examples, PartsSpanningThePlateArePlacedOnIt) {
  const TJobModelScope jobModel;
  const char* const outlines[] = {
      "[[368, 1000], [0, 1000], [0, 0], [516, 0]]",                      // full height, first point on the top
      "[[0, 128], [786, 0], [1000, 0], [1000, 120]]",                    // full width, a sharp corner
      "[[510, 576], [860, 0], [1000, 0], [1000, 1000], [0, 1000], [0, 754]]",  // the whole plate box
  };
  for (const char* outer : outlines) {
    SCOPED_TRACE(outer);
    const TJob job = ReadJob(std::string(R"({"param": {"PartGapDist": 0, "AngleStep": 360, "RotStep": 360, "NestTime": -1},
      "plates": [{"shape": {"width": 1000, "height": 1000}, "amount": 1, "GapDist": 0}],
      "parts": [{"id": 1, "amount": 1, "outline": {"outer": )") + outer + "}}]}",
                             ".");
    const std::unique_ptr<TNestResult> result = RunNest(job, 30.0);
    const nlohmann::json out = ResultToJson(*result, job);
    ASSERT_EQ(out["plates"].size(), 1u);
    ASSERT_EQ(out["plates"][0]["parts"].size(), 1u);
    EXPECT_EQ(CheckResult(job, out), std::vector<std::string>());
    const nlohmann::json& p = out["plates"][0]["parts"][0];
    const TRect2D box = PlacedOutline(job.Parts[0]->FOutline, p["x"], p["y"], p["rotation"], p["mirrored"]).BoundBox();
    EXPECT_GE(box.xmin, -0.002);
    EXPECT_GE(box.ymin, -0.002);
    EXPECT_LE(box.xmax, 1000.002);
    EXPECT_LE(box.ymax, 1000.002);
  }
}

// The host's progress callback hears the job on the calling thread, placed counts within the total.
TEST(Examples, ProgressReachesTheHost) {
  const TJobModelScope jobModel;
  TJob job = ReadJobFile((std::filesystem::path(QV_SOURCE_DIR) / "examples" / "rectangles.json").string());
  job.NestTimeGiven = true;  // the job's own minute limit only: no need to wait for the stop
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::pair<std::int32_t, std::int32_t>> reports;  // position, maximum
  bool sameThread = true;
  RunNest(job, 30.0, [&](const std::string&, std::int32_t max, std::int32_t pos) {
    sameThread = sameThread && std::this_thread::get_id() == caller;
    reports.emplace_back(pos, max);
  });
  ASSERT_GE(reports.size(), 2u);
  EXPECT_TRUE(sameThread);
  for (const auto& [pos, max] : reports) EXPECT_LE(pos, max);
  EXPECT_GT(reports.back().first, 0);
}
