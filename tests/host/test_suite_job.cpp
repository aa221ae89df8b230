// Ten identical single plates and parts worth about six: the strategy nests a plate once for a
// run of identical sheets, and the result stays valid for the independent checker.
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

TEST(SuiteJob, IdenticalPlatesShareOneLayout) {
  const TJobModelScope jobModel;
  const std::filesystem::path path = std::filesystem::path(QV_SOURCE_DIR) / "bench" / "suite_jobs" / "ten_plates.json";
  const TJob job = ReadJobFile(path.string());
  ASSERT_EQ(job.Plates.size(), 10u);
  const std::unique_ptr<TNestResult> result = RunNest(job, 30.0);
  ASSERT_TRUE(result);
  const nlohmann::json out = ResultToJson(*result, job);
  EXPECT_EQ(CheckResult(job, out), std::vector<std::string>());
  int most = 0, sheets = 0;
  for (const nlohmann::json& plate : out.at("plates")) {
    most = std::max(most, plate.at("amount").get<int>());
    sheets += plate.at("amount").get<int>();
  }
  EXPECT_GE(most, 2);
  EXPECT_LE(sheets, 10);
  EXPECT_TRUE(out.at("unplaced").empty());
}
