// Presets that take copies the nesting would need: the presets are the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"

namespace quorvan {
namespace {

TEST(PresetsOnly, ThePresetsAreWrittenAndTheRestListedUnplaced) {
  struct TCase {
    const char* Name;
    int PartAmount, PlateAmount;
    const char* Presets;
    int Unplaced;
  };
  const TCase cases[] = {
      // Both copies preset: nothing is left to nest.
      {"whole amount", 2, 1, R"([{"part": 1, "plate": 0, "x": 10, "y": 10},
                                  {"part": 1, "plate": 0, "x": 60, "y": 10, "rotation": 90}])", 0},
      // One preset on two sheets takes two copies; the third cannot fill both sheets.
      {"too few for the sheets", 3, 2, R"([{"part": 1, "plate": 0, "x": 10, "y": 10}])", 1},
  };
  const TJobModelScope jobModel;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TJob job = ReadJob(std::string(R"({"param": {"NestTime": -1},
      "plates": [{"shape": {"width": 100, "height": 100}, "amount": )") + std::to_string(c.PlateAmount) + R"(}],
      "parts": [{"id": 1, "amount": )" + std::to_string(c.PartAmount) + R"(,
                 "outline": {"outer": [[0, 0], [20, 0], [20, 10], [0, 10]]}}],
      "preset": )" + c.Presets + "}",
                             ".");
    const std::unique_ptr<TNestResult> result = RunNest(job, 5.0);
    ASSERT_TRUE(result);
    const nlohmann::json out = ResultToJson(*result, job);
    EXPECT_FALSE(out["status"]["IsNoResult"].get<bool>());
    ASSERT_EQ(out["plates"].size(), 1u);
    EXPECT_EQ(out["plates"][0]["amount"], c.PlateAmount);
    ASSERT_EQ(out["plates"][0]["parts"].size(), job.Presets.size());
    for (std::size_t i = 0; i < job.Presets.size(); ++i) {
      EXPECT_DOUBLE_EQ(out["plates"][0]["parts"][i]["x"].get<double>(), job.Presets[i].Translation.x);
      EXPECT_DOUBLE_EQ(out["plates"][0]["parts"][i]["rotation"].get<double>(), job.Presets[i].RotationDeg);
    }
    int unplaced = 0;
    for (const auto& u : out["unplaced"]) unplaced += u["amount"].get<int>();
    EXPECT_EQ(unplaced, c.Unplaced);
    EXPECT_EQ(CheckResult(job, out), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace quorvan
