// Every example job through the nesting call: a result that the independent checker accepts,
// with at least one plate result, and one SVG per plate result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"

using namespace quorvan;

TEST(Examples, EveryExampleNestsAndPassesTheChecker) {
  const TJobModelScope jobModel;
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "examples";
  std::vector<std::filesystem::path> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json") jobs.push_back(entry.path());
  ASSERT_FALSE(jobs.empty());
  for (const std::filesystem::path& path : jobs) {
    SCOPED_TRACE(path.filename().string());
    const TJob job = ReadJobFile(path.string());
    const std::unique_ptr<TNestResult> result = RunNest(job, 30.0);
    ASSERT_TRUE(result);
    const nlohmann::json out = ResultToJson(*result, job);
    EXPECT_FALSE(out["plates"].empty());
    EXPECT_EQ(CheckResult(job, out), std::vector<std::string>());
    const std::filesystem::path svg = std::filesystem::temp_directory_path() / ("qv-svg-" + path.stem().string());
    std::filesystem::remove_all(svg);
    EXPECT_EQ(WriteResultSvgs(out, job, svg.string()), static_cast<int>(out["plates"].size()));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(svg)) ++files;
    EXPECT_EQ(files, out["plates"].size());
    std::filesystem::remove_all(svg);
  }
}
