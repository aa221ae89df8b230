// What the progress line says of the job's reports: the cycle and the best layout so far, not the
// running count of the cycle (host/HostProgress.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/HostJob.h"
#include "host/HostProgress.h"
#include "host/ResultFile.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/BestResult.h"
#include "platform/rtl/Clock.h"

namespace quorvan {
namespace {

TEST(HostProgress, TheBestLayoutStandsForTheRunningCount) {
  const std::string best = "48 of 52 copies placed, 1 sheet, usage 71.2%";
  struct TCase {
    const char* Text;
    std::int32_t Max, Pos;
    std::string Best;
    std::string Shown;
  };
  const TCase cases[] = {
      {"20 placed", 52, 20, "", "20 placed (20/52)"},  // the first pass, no layout yet
      {"cycle 517, 20 placed", 52, 20, "", "cycle 517, 20 placed (20/52)"},
      {"cycle 517, 20 placed", 52, 20, best, "cycle 517; best so far: " + best},
      {"cycle 517, 120 placed", 152, 120, best, "cycle 517; best so far: " + best},
      {"20 placed", 52, 20, best, "best so far: " + best},
      // Only the count the report holds is left out, never a part of another number.
      {"cycle 517, 120 placed", 152, 20, best, "cycle 517, 120 placed; best so far: " + best},
      {"Starting the nesting engine...", 0, 0, best, "Starting the nesting engine...; best so far: " + best},
      // A report of maximum 0 counts nothing: its text alone.
      {"Starting the nesting engine...", 0, 0, "", "Starting the nesting engine..."},
      {"remote run", 50, 0, "", "remote run (0/50)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ProgressText(c.Text, c.Max, c.Pos, c.Best), c.Shown) << c.Text;
  EXPECT_EQ(HostPlacedText(20), "20 placed");
}

// A job of one 10 x 10 square (3 copies) and a 100 x 100 plate of 2 sheets, and a layout of it.
struct TSquareJob {
  TSquareJob()
      : Job(ReadJob(R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": 2}],
                        "parts": [{"id": "Q", "amount": 3, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
                    ".")) {}
  std::unique_ptr<TNestResult> Layout(std::int32_t copies, std::int32_t sheets) const {
    auto result = std::make_unique<TNestResult>(nullptr);
    TNestedPartResultList parts;
    for (std::int32_t i = 0; i < copies; ++i) {
      auto placed = std::make_shared<TNestedPartResult>();
      placed->FPart = Job.Parts[0];
      placed->FTranslation = TPoint2D(20.0 * i, 0.0);
      parts.push_back(std::move(placed));
    }
    auto record = std::make_unique<TNestedPlateResult>(Job.Plates[0], std::move(parts), nullptr);
    record->Amount = sheets;
    result->Add(std::move(record));
    return result;
  }
  const TJobModelScope JobModel;
  const TJob Job;
};

TEST(HostProgress, TheBestSoFarIsTheLayoutTheJobKept) {
  const TSquareJob s;
  ASSERT_NE(BestResultInfo, nullptr);
  BestResultInfo->Initialize();
  TBestSoFar best(s.Job);
  EXPECT_EQ(best.Text(), "");  // nothing kept yet
  BestResultInfo->KeepResult(s.Layout(1, 1));
  EXPECT_EQ(best.Text(), "1 of 3 copies placed, 1 sheet, usage 1.0%");
  // One layout cut on both sheets: 2 copies.
  BestResultInfo->KeepResult(s.Layout(1, 2));
  EXPECT_EQ(best.Text(), "2 of 3 copies placed, 2 sheets, usage 1.0%");
  // Taken by the host at the stop: the figures stay.
  EXPECT_NE(BestResultInfo->TakeResult(), nullptr);
  EXPECT_EQ(best.Text(), "2 of 3 copies placed, 2 sheets, usage 1.0%");

  // The run's callback posts the composed text; a new layout kept shows at the next report.
  TFakeClock clock(1000);
  const TClockGuard guard(&clock);
  std::string out;
  const TAnProgressEvent progress =
      HostProgress(s.Job, std::make_shared<TProgressLine>(false, [&](const std::string& bytes) { out += bytes; }));
  progress("cycle 4, 1 placed", 3, 1);  // none kept now
  BestResultInfo->KeepResult(s.Layout(3, 1));
  clock.Advance(TProgressLine::LineMs);
  progress("cycle 5, 1 placed", 3, 1);
  EXPECT_EQ(out,
            "quorvan-nest: progress: cycle 4, 1 placed (1/3)\n"
            "quorvan-nest: progress: cycle 5; best so far: 3 of 3 copies placed, 1 sheet, usage 3.0%\n");
}

TEST(HostProgress, FiguresOfAResultFile) {
  const TSquareJob s;
  const TLayoutFigures f = LayoutFigures(ResultToJson(*s.Layout(1, 2), s.Job), s.Job);
  EXPECT_EQ(f.Placed, 2);
  EXPECT_EQ(f.Total, 3);
  EXPECT_EQ(f.Sheets, 2);
  EXPECT_DOUBLE_EQ(f.Usage, 0.01);
  EXPECT_EQ(FiguresText(f), "2 of 3 copies placed, 2 sheets, usage 1.0%");
  EXPECT_EQ(FiguresText(TLayoutFigures{0, 3, 0, 0.0}), "0 of 3 copies placed, 0 sheets, usage 0.0%");
}

}  // namespace
}  // namespace quorvan
