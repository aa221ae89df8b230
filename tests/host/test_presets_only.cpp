// Presets that take copies the nesting would need: the presets are the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunNest.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/OneResult.h"

namespace quorvan {
namespace {

TEST(PresetsOnly, ThePresetsAreWrittenAndTheRestListedUnplaced) {
  // The summary figures as the nesting gives them: usage and box rate in percent of the usable
  // area, averaged over the sheets; the last plate's parts, rate, box height and remnant.
  struct TFigures {
    bool Completed;
    double Usage, BoxRate, Area;
    int Sheets, Placed, Kinds, LastParts;
    double LastArea, LastRate, LastBoxRate, LastHeight, LastWidth, Remnant, Priority, TotalArea;
  };
  struct TCase {
    const char* Name;
    int PartAmount;
    const char* Plates;
    const char* Presets;
    int Unplaced;
    std::vector<int> Amounts;  // per plate record
    TFigures Figures;
  };
  const char* onePlate = R"([{"shape": {"width": 100, "height": 100}, "amount": 1}])";
  // The usable areas within the default margin of 1, and a part's box grown by 0.1.
  const double big = 98.0 * 98.0, small = 48.0 * 48.0, huge = 298.0 * 298.0, grownBox = 20.2 * 10.2;
  const double bigRate = 200.0 * 100.0 / big, smallRate = 200.0 * 100.0 / small, hugeRate = 200.0 * 100.0 / huge;
  const TCase cases[] = {
      // Both copies preset: nothing is left to nest. The box runs from (10, 10) to (60, 30) and
      // counts the plate's whole height.
      {"whole amount", 2, onePlate, R"([{"part": 1, "plate": 0, "x": 10, "y": 10},
                                         {"part": 1, "plate": 0, "x": 60, "y": 10, "rotation": 90}])", 0, {1},
       {true, 2 * bigRate, 50e4 / big, 400.0, 1, 2, 1, 2, big, 2 * bigRate, 50e4 / big, 20.0, 50.0, big - 2 * grownBox,
        2 * bigRate, 400.0}},
      // One preset on two sheets takes two copies; the third cannot fill both sheets. The plate
      // is high enough for the box to count its own height.
      {"too few for the sheets", 3, R"([{"shape": {"width": 300, "height": 300}, "amount": 2}])",
       R"([{"part": 1, "plate": 0, "x": 10, "y": 10}])", 1, {2},
       {false, hugeRate, 2e4 / huge, 400.0, 2, 2, 1, 1, huge, hugeRate, 2e4 / huge, 10.0, 20.0, huge - grownBox,
        hugeRate, 400.0}},
      // Presets on two plates: the last plate is the second; the other plate counts whole in the
      // plate area, and the last one weighs a little more in the priority rate.
      {"two plates", 2, R"([{"shape": {"width": 100, "height": 100}, "amount": 1},
                            {"shape": {"width": 50, "height": 50}, "amount": 1}])",
       R"([{"part": 1, "plate": 1, "x": 5, "y": 5}, {"part": 1, "plate": 0, "x": 10, "y": 10}])", 0, {1, 1},
       {true, (bigRate + smallRate) / 2, (20e4 / big + 10e4 / small) / 2, 400.0, 2, 2, 2, 1, small, smallRate,
        10e4 / small,
        10.0, 20.0, small - grownBox, (smallRate * 999 + bigRate * 998) / (999 + 998), 10200.0}},
  };
  const TJobModelScope jobModel;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TJob job = ReadJob(std::string(R"({"param": {"NestTime": -1}, "plates": )") + c.Plates + R"(,
      "parts": [{"id": 1, "amount": )" + std::to_string(c.PartAmount) + R"(,
                 "outline": {"outer": [[0, 0], [20, 0], [20, 10], [0, 10]]}}],
      "preset": )" + c.Presets + "}",
                             ".");
    const std::unique_ptr<TNestResult> result = RunNest(job, 5.0);
    ASSERT_TRUE(result);
    const nlohmann::json out = ResultToJson(*result, job);
    EXPECT_FALSE(out["status"]["IsNoResult"].get<bool>());
    ASSERT_EQ(out["plates"].size(), c.Amounts.size());
    std::size_t seen = 0;
    for (std::size_t k = 0; k < c.Amounts.size(); ++k) {
      const nlohmann::json& rec = out["plates"][k];
      EXPECT_EQ(rec["plate"], k) << "in job order";
      EXPECT_EQ(rec["amount"], c.Amounts[k]);
      for (const nlohmann::json& placed : rec["parts"]) {
        const THostPreset* match = nullptr;
        for (const THostPreset& p : job.Presets)
          if (p.PlateIdx == static_cast<int>(k) && p.Translation.x == placed["x"].get<double>() &&
              p.Translation.y == placed["y"].get<double>())
            match = &p;
        ASSERT_NE(match, nullptr) << placed.dump();
        EXPECT_DOUBLE_EQ(placed["rotation"].get<double>(), match->RotationDeg);
        ++seen;
      }
    }
    EXPECT_EQ(seen, job.Presets.size());
    int unplaced = 0;
    for (const auto& u : out["unplaced"]) unplaced += u["amount"].get<int>();
    EXPECT_EQ(unplaced, c.Unplaced);
    EXPECT_EQ(CheckResult(job, out), std::vector<std::string>());

    const std::unique_ptr<TOneResult> s = TOneResult::ParseFromString(out["summary"].get<std::string>());
    const TFigures& f = c.Figures;
    EXPECT_EQ(s->Completed, f.Completed);
    EXPECT_NEAR(s->UsageRate, f.Usage, 1e-3);
    EXPECT_NEAR(s->BoundBoxRate, f.BoxRate, 1e-3);
    EXPECT_NEAR(s->NestedTotalArea, f.Area, 1e-3);
    EXPECT_EQ(s->PlateCount, f.Sheets);
    EXPECT_EQ(s->PartCount, f.Placed);
    EXPECT_EQ(s->PlateKinds, f.Kinds);
    EXPECT_EQ(s->LastPartCount, f.LastParts);
    EXPECT_NEAR(s->LastPlateRate, f.LastRate, 1e-3);
    EXPECT_NEAR(s->LastPlateBoxRate, f.LastBoxRate, 1e-3);
    EXPECT_NEAR(s->LastPlateNestedBoxHeight, f.LastHeight, 1e-3);
    EXPECT_NEAR(s->LastNestedWidth, f.LastWidth, 1e-3);
    EXPECT_NEAR(s->GetLastPlateRemnantArea(), f.Remnant, 0.01);
    EXPECT_NEAR(s->PriorityUsageRate, f.Priority, 1e-3);
    EXPECT_NEAR(s->TotalPlateArea, f.TotalArea, 1e-3);
    EXPECT_NEAR(s->LastPlateArea, f.LastArea, 1e-3);
  }
}

}  // namespace
}  // namespace quorvan
