// The nesting pass as a job sees it: when a second pass in the other direction runs, which of the
// two results is kept, preset placements in a mirrored or turned pass, the priority switch of
// single-priority jobs and the first progress text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/OneResult.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

struct TPasses {
  std::vector<TNestResult*> Results;  // each pass's result, as the job held it
  std::vector<std::uint32_t> StopLimits;
};

// Counts the passes of a job and lets Tamper change each pass's result before the pass takes it.
template <class F>
std::unique_ptr<TNestResult> RunPasses(TDispatchJob& job, const TNsParam& p, TPasses& passes, F Tamper,
                                       const TNestedPartParamList* presets = nullptr) {
  TAutoNestDispatcher d;
  d.FOnJobDone = [&](TAutoNester& n) {
    passes.Results.push_back(n.BestResult());
    passes.StopLimits.push_back(n.FStopTimeLimit);
    Tamper(static_cast<std::int32_t>(passes.Results.size()) - 1, *n.BestResult());
  };
  return job.Run(d, p, presets);
}

TEST(NestingPass, SecondDirectionRunsOnlyWhenItsRulesHold) {
  struct TCase {
    const char* Name;
    bool Smart;
    std::int32_t NestTime;
    std::uint8_t Another;
    std::int32_t Alterable;
    bool Preset;
    std::size_t Passes;
  };
  const TCase cases[] = {
      {"time left, smart direction", true, 5, 3, -1, false, 2},
      {"time left with presets", true, 5, 3, -1, true, 2},
      {"smart direction off", false, 5, 3, -1, false, 1},
      {"another direction 8", true, 5, 8, -1, false, 1},
      {"no time limit with presets", true, -1, 3, -1, true, 1},
      {"alterable plate size", true, 5, 3, 0, false, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    job.Part(10, 10, 3);
    job.Space(100, 100);
    TNsParam p = JobParam();
    p.SmartDirection = c.Smart;
    p.NestTime = c.NestTime;
    p.AnotherDirection = c.Another;
    p.AlterableSize = c.Alterable;
    p.OptimizeCount = 2;
    TNestedPartParamList presets;
    if (c.Preset) presets.push_back(TNestedPartParam(0, 0, TPoint2D(5, 5), 0.0));
    TPasses passes;
    auto r = RunPasses(job, p, passes, [](std::int32_t, TNestResult&) {}, c.Preset ? &presets : nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(passes.Results.size(), c.Passes);
    // A second pass gets what is left of 320 seconds (the job took well under one).
    if (passes.StopLimits.size() == 2) {
      EXPECT_EQ(passes.StopLimits[1], 320u);
    }
  }
}

// Children of one node that make the same decision (shape, angle, first translation, part count).
std::int32_t RepeatedChildren(const TBasicNode& Node) {
  std::int32_t repeats = 0;
  for (std::int32_t i = 0; i < Node.ChildCount(); ++i) {
    const TBasicNode* a = Node.GetChild(i);
    repeats += RepeatedChildren(*a);
    for (std::int32_t j = 0; j < i; ++j) {
      const TBasicNode* b = Node.GetChild(j);
      const TNestedPart* da = a->Decide();
      const TNestedPart* db = b->Decide();
      if (da == nullptr || db == nullptr || da->Part() != db->Part()) continue;
      if (std::fabs(da->GetAngle() - db->GetAngle()) > 0.01 || (da->Trans() - db->Trans()).Length() > 0.001) continue;
      if (a->NestedParts().Count() == b->NestedParts().Count()) ++repeats;
    }
  }
  return repeats;
}

TEST(NestingPass, TurnedPassWithAPresetGrowsNoRepeatedBranch) {
  // A quarter-turned sheet (x -100 ... 0) with a preset, after a plain run on the same engine: the
  // repeated first placement is moved to another corner of the turned sheet itself, which the
  // tree then knows, so no cycle adds it again.
  TDispatchJob job;
  job.Part(10, 10, 3);
  job.Space(100, 100);
  TNsParam p = JobParam();
  p.OptimizeCount = 8;
  TNestedPartParamList presets;
  presets.push_back(TNestedPartParam(0, 0, TPoint2D(5, 5), 0.0));
  {
    TAutoNestDispatcher plain;
    ASSERT_TRUE(job.Run(plain, p, &presets));
  }
  p.NestDirection = 3;
  std::int32_t repeats = -1, cycles = 0;
  TAutoNestDispatcher d;
  d.FOnJobDone = [&](TAutoNester& n) {
    TResultManager* m = n.GetNestManager();
    repeats = RepeatedChildren(*m->FRoot);
    cycles = m->FOptCounter;
  };
  auto r = job.Run(d, p, &presets);
  ASSERT_TRUE(r);
  EXPECT_GT(cycles, 2);
  EXPECT_EQ(repeats, 0);
  ASSERT_NE(r->AbstractInfo(), nullptr);
  EXPECT_TRUE(r->AbstractInfo()->Completed);
}

TEST(NestingPass, SecondDirectionIsKeptOnlyWhenBetter) {
  enum TTamper { None, EmptyFirst, EmptySecond, WorseFirst, WorseSecond };
  struct TCase {
    const char* Name;
    TTamper Tamper;
    std::size_t Kept;  // index of the pass whose result is returned
  };
  const TCase cases[] = {
      {"equal results keep the first", None, 0},
      {"a first without plates gives way", EmptyFirst, 1},
      {"a second without plates is dropped", EmptySecond, 0},
      {"a worse first gives way", WorseFirst, 1},
      {"a worse second is dropped", WorseSecond, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    job.Part(10, 10, 3);
    job.Space(100, 100);
    const TNsParam p = TwoPassParam();  // the same orientation twice: both passes lay the same layout
    TPasses passes;
    auto tamper = [&](std::int32_t pass, TNestResult& r) {
      ASSERT_GT(r.Count(), 0);
      ASSERT_NE(r.AbstractInfo(), nullptr);
      ASSERT_TRUE(r.AbstractInfo()->Completed);
      if ((c.Tamper == EmptyFirst && pass == 0) || (c.Tamper == EmptySecond && pass == 1)) r.Clear();
      if ((c.Tamper == WorseFirst && pass == 0) || (c.Tamper == WorseSecond && pass == 1)) {
        r.AbstractInfo()->Completed = false;
        r.AbstractInfo()->PartCount -= 1;
      }
    };
    auto r = RunPasses(job, p, passes, tamper);
    ASSERT_EQ(passes.Results.size(), 2u);
    EXPECT_EQ(r.get(), passes.Results[c.Kept]);
    if (c.Tamper == EmptyFirst) {
      EXPECT_GT(r->Count(), 0);
    }
  }
}

TEST(NestingPass, PresetsFollowThePassOrientation) {
  struct TCase {
    std::uint8_t Direction;  // 0 plain, 2 turned 270 degrees, 7 mirrored, 1 mirrored and turned 90
    TPoint2D Trans;
    double Radian;  // in [0, 2 pi), on the engine's angle grid
  };
  const double minus = 2 * std::numbers::pi - 0.3;
  const TCase cases[] = {
      {0, TPoint2D(30, 20), 0.3},
      {2, TPoint2D(20, -30), 0.3},
      {7, TPoint2D(30, -20), minus},
      {1, TPoint2D(20, 30), minus},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Direction));
    TDispatchJob job;
    job.Part(10, 10, 2);
    job.Space(100, 100);
    TNestedPartParamList presets;
    presets.push_back(TNestedPartParam(0, 0, TPoint2D(30, 20), 0.3));
    TNsParam p = JobParam();
    p.NestDirection = c.Direction;
    TAutoNestDispatcher d;
    bool seen = false;
    d.FOnJobDone = [&](TAutoNester& n) {
      const TNestedParts* placed = n.Strategy()->FAddStrategy.load()->FContinueParts;
      ASSERT_NE(placed, nullptr);
      ASSERT_EQ(placed->Count(), 1);
      const TNestedPart* q = placed->First();
      EXPECT_NEAR(q->Trans().x, c.Trans.x, 1e-9);
      EXPECT_NEAR(q->Trans().y, c.Trans.y, 1e-9);
      EXPECT_NEAR(q->Radian(), c.Radian, 1e-6);
      EXPECT_EQ(q->ContinueIdx(), 0);
      seen = true;
    };
    job.Run(d, p, &presets);
    EXPECT_TRUE(seen);
  }
}

TEST(NestingPass, PrioritiesAreSwitchedOffWhenAllPartsShareOne) {
  struct TCase {
    const char* Name;
    std::int32_t Second;  // the second part's priority
    std::int32_t Switch;  // NestPriority of the job
    std::int32_t After;
  };
  const TCase cases[] = {
      {"one priority", 1, 0, -1},
      {"two priorities", 3, 0, 0},
      {"already off", 3, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    job.Part(10, 10, 1)->FParam.NestPriority = 1;
    job.Part(12, 8, 1)->FParam.NestPriority = c.Second;
    job.Space(100, 100);
    TNsParam p = JobParam();
    p.NestPriority = c.Switch;
    TAutoNestDispatcher d;
    job.Run(d, p);
    EXPECT_EQ(d.NestParam().NestPriority, c.After);
  }
}

TEST(NestingPass, FirstProgressTextTellsWhatIsCarriedOver) {
  struct TCase {
    const char* Name;
    std::int32_t ContinueInfo, Nested, Total;
    std::string Text;
    std::int32_t First, Second;
  };
  const TCase cases[] = {
      {"a continued job", 1, 4, 6, "placed 4 of them", 4, 6},
      {"a fresh job", 0, 4, 6, "starting", 0, 0},
      {"no continue info", -1, 4, 6, "starting", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    job.Part(10, 10, 2);
    job.Space(100, 100);
    TNestedPartParamList presets;
    presets.push_back(TNestedPartParam(0, 0, TPoint2D(5, 5), 0.0));
    presets.FContinueInfo = c.ContinueInfo;
    presets.FNestedPartsAmount = c.Nested;
    presets.FTotalAmount = c.Total;
    TNsParam p = JobParam();
    p.SPlaced = "placed %d of them";
    p.SInitHint = "starting";
    TAutoNestDispatcher d;
    struct TLine {
      std::string Text;
      std::int32_t A, B;
    };
    std::vector<TLine> lines;
    d.FOnProgress = [&](const std::string& t, std::int32_t a, std::int32_t b) { lines.push_back({t, a, b}); };
    job.Run(d, p, &presets);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].Text, c.Text);
    EXPECT_EQ(lines[0].A, c.First);
    EXPECT_EQ(lines[0].B, c.Second);
  }
}

}  // namespace
}  // namespace quorvan::test
