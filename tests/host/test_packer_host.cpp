// The constructive packer run by the host (--packer): the first offered plate, its margins, the
// part rules, the result checks and the refusals, in-process and through the program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"
#include "host/RunPacker.h"
#include "jobmodel/JobModelInit.h"
#include "platform/PlatformTestUtil.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Plate 0 is not offered; plate 1 lies away from the origin with four different margins. Part "T"
// may not turn freely.
const char* const kJob = R"({
  "param": {"PartGapDist": 2},
  "plates": [{"shape": {"width": 100, "height": 100}, "amount": 0},
             {"shape": {"outer": [[1000, 500], [1400, 500], [1400, 800], [1000, 800]]}, "amount": 1,
              "PlateGap": {"DiffGapDist": true, "LGapDist": 10, "BGapDist": 20, "RGapDist": 5, "TGapDist": 5}}],
  "parts": [
    {"id": 1, "amount": 3, "outline": {"outer": [[0, 0], [120, 0], [120, 60], [0, 60]]}},
    {"id": "T", "amount": 2, "NotFreeRotate": true, "outline": {"outer": [[0, 0], [80, 0], [0, 80]]}},
    {"id": "none", "amount": 0, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}
  ]
})";

TEST(PackFirstPlate, PacksEveryCopyInsideTheFirstOfferedPlate) {
  const TJobModelScope scope;
  const TJob job = ReadJob(kJob, ".");
  const std::unique_ptr<TNestResult> result = PackFirstPlate(job);
  ASSERT_EQ(result->Count(), 1);
  const TNestedPlateResult& plate = *(*result)[0];
  EXPECT_EQ(plate.Space.get(), job.Plates[1].get());
  ASSERT_EQ(plate.NestedParts.size(), 5u);
  const json out = ResultToJson(*result, job);
  EXPECT_TRUE(CheckResult(job, out).empty());
  EXPECT_TRUE(out["unplaced"].empty());
  // The layout starts at the lower-left corner of the plate less its margins.
  TRect2D box = TRect2D::Invalid();
  for (const json& p : out["plates"][0]["parts"]) {
    const THostPart* part = job.FindPart(p["part"]);
    box.Extend(PlacedOutline(part->FOutline, p["x"], p["y"], p["rotation"], false).BoundBox());
    if (part->FId == "T") {
      EXPECT_TRUE(p["rotation"] == 0.0 || p["rotation"] == 180.0) << p.dump();
    }
    EXPECT_FALSE(p["mirrored"].get<bool>());
  }
  EXPECT_NEAR(box.xmin, 1010.0, 1e-6);
  EXPECT_NEAR(box.ymin, 520.0, 1e-6);
  const TOneResult& info = *result->AbstractInfo();
  EXPECT_TRUE(info.Completed);
  EXPECT_EQ(info.PartCount, 5);
  EXPECT_EQ(info.PlateCount, 1);
  EXPECT_DOUBLE_EQ(info.NestedTotalArea, 3 * 7200.0 + 2 * 3200.0);
  EXPECT_NEAR(info.UsageRate, 28000.0 / (385.0 * 275.0) * 100.0, 1e-9);
}

TEST(PackFirstPlate, Refusals) {
  const TJobModelScope scope;
  const char* const part = R"({"id": "A", "amount": 2, "outline": {"outer": [[0, 0], [100, 0], [100, 50], [0, 50]]}})";
  // Input is an EJobError (the host exits 2); the rest are run errors.
  struct TCase {
    std::string Plates, Extra, Text;
    bool Input;
  } cases[] = {
      {R"([{"shape": {"width": 300, "height": 200}, "amount": 1}])", R"(, "preset": [{"part": "A", "plate": 0, "x": 150, "y": 100}])",
       "--packer: the job has presets", true},
      {R"([{"shape": {"width": 300, "height": 200}, "amount": 0}])", "", "--packer: the job has no plate of an amount above 0", false},
      {R"([{"shape": {"width": 300, "height": 200}, "amount": 1, "GapDist": 100}])", "", "--packer: plates[0]: the margins leave no room", false},
      // The packer does not see the hole in the corner where it starts.
      {R"([{"shape": {"outer": [[0, 0], [300, 0], [300, 200], [0, 200]], "holes": [[[10, 10], [40, 10], [40, 40], [10, 40]]]},
            "amount": 1, "GapDist": 5}])",
       "", "--packer: the packed layout fails the result check: plates[0].parts[", false},
  };
  for (const TCase& c : cases) {
    const TJob job = ReadJob(std::string(R"({"plates": )") + c.Plates + R"(, "parts": [)" + part + "]" + c.Extra + "}", ".");
    try {
      PackFirstPlate(job);
      ADD_FAILURE() << "no error: " << c.Text;
    } catch (const ENestError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.Text, 0), 0u) << e.what();
      EXPECT_EQ(dynamic_cast<const EJobError*>(&e) != nullptr, c.Input) << e.what();
    }
  }
}

int RunCli(const std::string& args, const fs::path& dir) {
  const std::string cmd = std::string("'") + QV_NEST_EXE + "' " + args + " >/dev/null 2>'" + (dir / "err.txt").string() + "'";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PackerCli, WritesACheckedResultWithPictures) {
  quorvan_test::TTempDir dir;
  const fs::path d(dir.Path()), job = d / "job.json", out = d / "out.json", svg = d / "svg";
  quorvan_test::WriteWholeFile(job.string(), kJob);
  const std::string base = "'" + job.string() + "' -o '" + out.string() + "'";
  ASSERT_EQ(RunCli(base + " --svg '" + svg.string() + "' --packer", d), 0) << quorvan_test::ReadWholeFile((d / "err.txt").string());
  const json result = json::parse(quorvan_test::ReadWholeFile(out.string()));
  EXPECT_TRUE(CheckResult(ReadJob(kJob, "."), result).empty());
  EXPECT_EQ(result["plates"][0]["plate"], 1);
  EXPECT_EQ(result["plates"][0]["parts"].size(), 5u);
  EXPECT_EQ(result["summary"].get<std::string>().rfind("Completed: 1;", 0), 0u);
  EXPECT_TRUE(fs::exists(svg / "plate-0.svg"));
  // The packer cannot be stopped: no time limit, no remote run beside it.
  EXPECT_EQ(RunCli(base + " --packer --seconds 5", d), 2);
  EXPECT_EQ(RunCli(base + " --packer --remote-dir '" + (d / "w").string() + "' --remote-command /bin/true", d), 2);
  // Presets are input the packer refuses: exit 2, with the job file named, and the earlier result
  // stays.
  json withPreset = json::parse(kJob);
  withPreset["preset"] = json::array({{{"part", 1}, {"plate", 1}, {"x", 1200}, {"y", 600}}});
  const fs::path presetJob = d / "preset.json";
  quorvan_test::WriteWholeFile(presetJob.string(), withPreset.dump());
  const std::string before = quorvan_test::ReadWholeFile(out.string());
  EXPECT_EQ(RunCli("'" + presetJob.string() + "' -o '" + out.string() + "' --packer", d), 2);
  const std::string err = quorvan_test::ReadWholeFile((d / "err.txt").string());
  EXPECT_NE(err.find(presetJob.string() + ": --packer: the job has presets"), std::string::npos) << err;
  EXPECT_EQ(quorvan_test::ReadWholeFile(out.string()), before);
}

}  // namespace
}  // namespace quorvan
