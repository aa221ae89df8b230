// Whole jobs through the dispatcher: empty jobs, refused input, the engine's automatic mode on
// every way out, plates from spaces, presets and the job's result status.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/DispatchTestUtil.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/circlepack/CirclePacking.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {
namespace {

// The engine is out of automatic mode: a start succeeds (and is undone).
bool EngineIdle(TNestEngine& e) {
  try {
    e.StartAutoNest("probe");
  } catch (const ENestError&) {
    return false;
  }
  e.StopAutoNest();
  return true;
}

TEST(DispatcherNest, EmptyJobsReturnAtOnceWithTheirStatus) {
  struct TCase {
    const char* Name;
    std::int32_t Amount;
    bool WithSpace;
    bool NoPlates, NoParts;
  };
  const TCase cases[] = {
      {"parts but no spaces", 3, false, true, false},
      {"all amounts 0", 0, true, false, true},
      {"all amounts 0, no spaces", 0, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    job.Part(10, 10, c.Amount);
    if (c.WithSpace) job.Space(100, 100);
    TAutoNestDispatcher d;
    auto r = job.Run(d, JobParam());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Count(), 0);
    EXPECT_TRUE(r->FResultStatus.IsNoResult);
    EXPECT_EQ(r->FResultStatus.Has(rsNoPlates), c.NoPlates);
    EXPECT_EQ(r->FResultStatus.Has(rsNoParts), c.NoParts);
    EXPECT_FALSE(d.HasTimer());
    EXPECT_TRUE(EngineIdle(job.Engine));
  }
}

TEST(DispatcherNest, RotStepZeroOrBelowIsRefusedBeforeTheEngine) {
  for (std::int32_t step : {0, -90}) {
    TDispatchJob job;
    job.Part(10, 10, 2);
    job.Space(100, 100);
    TNsParam p = JobParam();
    p.RotStep = step;
    p.NestTime = 2;
    TAutoNestDispatcher d;
    try {
      job.Run(d, p);
      FAIL() << "no error";
    } catch (const ENestError& e) {
      EXPECT_STREQ(e.what(), "Error Input: RotStep must be above 0");
    }
    EXPECT_FALSE(d.HasTimer());
    EXPECT_TRUE(EngineIdle(job.Engine));
  }
}

TEST(DispatcherNest, StartAutoNestFailureLeavesNoTimerAndNoStop) {
  TDispatchJob job;
  job.Part(10, 10, 2);
  job.Space(100, 100);
  TNsParam p = JobParam();
  p.NestTime = 2;
  job.Engine.StartAutoNest("someone else");
  TAutoNestDispatcher d;
  try {
    job.Run(d, p);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_NE(std::string(e.what()).find("StartAutoNest"), std::string::npos);
  }
  EXPECT_FALSE(d.HasTimer());
  EXPECT_EQ(HighestNFPType.load(), ntExact);
  // The dispatcher did not stop the other job's automatic mode.
  EXPECT_NO_THROW(job.Engine.StopAutoNest());
  EXPECT_TRUE(EngineIdle(job.Engine));
}

TEST(DispatcherNest, FailureAfterStartLeavesTheEngineReadyForTheNextJob) {
  struct TCase {
    std::int32_t PartIdx, PlateIdx;
    const char* Text;
  };
  const TCase cases[] = {{5, 0, "Preset 0: PartIdx out of range"},
                         {-1, 0, "Preset 0: PartIdx out of range"},
                         {0, 1, "Preset 0: PlateIdx out of range"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TDispatchJob job;
    job.Part(10, 10, 2);
    job.Space(100, 100);
    TNestedPartParamList presets;
    presets.push_back(TNestedPartParam(c.PartIdx, c.PlateIdx, TPoint2D(5, 5), 0.0));
    TNsParam p = JobParam();
    p.NestTime = 2;
    TAutoNestDispatcher d;
    try {
      job.Run(d, p, &presets);
      FAIL() << "no error";
    } catch (const ENestError& e) {
      EXPECT_STREQ(e.what(), c.Text);
    }
    EXPECT_FALSE(d.HasTimer());
    EXPECT_EQ(HighestNFPType.load(), ntExact);
    EXPECT_TRUE(EngineIdle(job.Engine));
    // The next job runs on the same dispatcher and engine.
    auto r = job.Run(d, JobParam());
    EXPECT_TRUE(r);
  }
}

TEST(DispatcherNest, IdenticalSpacesAreUsedAtMostTotalTimesPerRun) {
  struct TCase {
    const char* Name;
    std::int32_t ContinueAt;  // -1: none
    std::int32_t Plates;
  };
  const TCase cases[] = {{"five identical", -1, 3}, {"a continued one in the middle", 2, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDispatchJob job;
    job.Part(10, 10, 3);
    for (int i = 0; i < 5; ++i) job.Space(100, 100, i == c.ContinueAt);
    TAutoNestDispatcher d;
    std::int32_t plates = -1;
    d.FOnJobDone = [&](TAutoNester& n) { plates = n.FPlates->Count(); };
    job.Run(d, JobParam());
    EXPECT_EQ(plates, c.Plates);
  }
}

TEST(DispatcherNest, TwoPresetsOfOnePartMakeOnePartWithTwoPlacedCopies) {
  TDispatchJob job;
  job.Part(10, 10, 2);
  job.Space(100, 100);
  TNestedPartParamList presets;
  presets.push_back(TNestedPartParam(0, 0, TPoint2D(5, 5), 0.0));
  presets.push_back(TNestedPartParam(0, 0, TPoint2D(40, 5), 0.0));
  TAutoNestDispatcher d;
  std::vector<std::int32_t> idx;
  std::int32_t totals = -1;
  d.FOnJobDone = [&](TAutoNester& n) {
    const TNestedParts* placed = n.Strategy()->FAddStrategy.load()->FContinueParts;
    ASSERT_NE(placed, nullptr);
    for (TNestedPart* q : *placed) {
      idx.push_back(q->ContinueIdx());
      totals = q->Part()->GetTotal();
      EXPECT_EQ(q->Part(), placed->First()->Part());
    }
  };
  job.Run(d, JobParam(), &presets);
  EXPECT_EQ(idx, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(totals, 3);  // the host amount 2, plus one for the second preset
}

// With UdfGroupFirst the pass forms the job's user-defined groups and the cluster dictionary of the
// nester holds them; without it none is formed.
TEST(DispatcherNest, UserDefinedGroupsReachTheClustersOfThePass) {
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "user-defined groups first" : "no user-defined groups first");
    TDispatchJob job;
    job.Part(10, 10, 4);
    job.Part(7, 5, 3);
    job.Space(100, 100);
    TNestedPartParamList presets;
    auto group = std::make_unique<TUdfNestedGroup>();
    group->push_back(TNestedPartParam(0, TPoint2D(0, 0), 0.0));
    group->push_back(TNestedPartParam(0, TPoint2D(12, 0), 0.0));
    presets.FUdfGroups.push_back(std::move(group));
    TNsParam p = JobParam();
    p.UdfGroupFirst = first;
    TAutoNestDispatcher d;
    std::int32_t groups = -1;
    d.FOnJobDone = [&](TAutoNester& n) {
      groups = n.Strategy()->GroupDict()->UdfGroups().Count();
      EXPECT_EQ(n.Strategy()->HasUdfGroupList(), first);
    };
    job.Run(d, p, &presets);
    EXPECT_EQ(groups, first ? 1 : 0);
  }
}

TEST(DispatcherNest, FinalStatusOfAJobWithoutPlateResultsUnderAStop) {
  TDispatchJob job;
  job.Part(10, 10, 2);
  job.Space(100, 100);
  TAutoNestDispatcher d;
  bool checked = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TNestResult empty(nullptr);
    TAutoNestDispatcher::FStop.store(true);
    n.SetResultStatus(empty);
    TAutoNestDispatcher::FStop.store(false);
    EXPECT_TRUE(empty.FResultStatus.IsNoResult);
    EXPECT_TRUE(empty.FResultStatus.Has(rsSmallPlate));
    EXPECT_TRUE(empty.FResultStatus.Has(rsCustomStop));
    // The stop limit of a second pass.
    n.SetStopTimeLimit(10001);
    EXPECT_EQ(n.FStopTimeLimit, 10u);
    n.SetStopTimeLimit(10000);
    EXPECT_EQ(n.FStopTimeLimit, 10000u);
    checked = true;
  };
  job.Run(d, JobParam());
  EXPECT_TRUE(checked);
}

TEST(DispatcherNest, StoppedJobCarriesCustomStop) {
  TDispatchJob job;
  job.Part(10, 10, 2);
  job.Space(100, 100);
  TAutoNestDispatcher d;
  d.FOnJobDone = [](TAutoNester&) { TAutoNestDispatcher::NestStop(); };
  auto r = job.Run(d, JobParam());
  EXPECT_TRUE(r->FResultStatus.Has(rsCustomStop));
  EXPECT_TRUE(EngineIdle(job.Engine));
  // The stop of the job does not outlive it: NFP work outside a job is not refused.
  EXPECT_FALSE(NfpTerminated.load());
  EXPECT_NO_THROW(NfpCheckStop());
  TAutoNestDispatcher::FStop.store(false);
  TCirclePacking::FClassStop.store(false);
}

// A stop ends its own job only: the flags it leaves set are the next job's to clear, at its start,
// so a second job in the same process lays its whole layout without anyone clearing them first.
TEST(DispatcherNest, AStoppedJobLeavesNoStopToTheNextJob) {
  const auto placed = [](const TNestResult& r) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < r.Count(); ++i) n += static_cast<std::int32_t>(r[i]->NestedParts.size()) * r[i]->Amount;
    return n;
  };
  {
    TDispatchJob job;
    job.Part(10, 10, 2);
    job.Space(100, 100);
    TAutoNestDispatcher d;
    d.FOnJobDone = [](TAutoNester&) { TAutoNestDispatcher::NestStop(); };
    auto r = job.Run(d, JobParam());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->FResultStatus.Has(rsCustomStop));
  }
  // No clearing here: the next job starts as a host would start it.
  TDispatchJob job;
  job.Part(30, 20, 4);
  job.Part(15, 15, 6);
  job.Space(100, 100);
  TNsParam p = JobParam();
  p.OptimizeCount = 2;
  TAutoNestDispatcher d;
  auto r = job.Run(d, p);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->FResultStatus.IsNoResult);
  EXPECT_FALSE(r->FResultStatus.Has(rsCustomStop));
  EXPECT_EQ(placed(*r), 10);
  ClearJobStops();
}

TEST(DispatcherNest, TheResultTreesAreHandedOverToBeFreedOnceTheJobIsGone) {
  std::unique_ptr<TNestLeftovers> left;
  std::int32_t placed = 0;
  {
    TDispatchJob job;
    job.Part(10, 10, 6);
    job.Part(20, 5, 4);
    job.Space(100, 100);
    TNsParam p = JobParam();
    p.OptimizeCount = 4;
    TAutoNestDispatcher d;
    auto r = job.Run(d, p);
    ASSERT_TRUE(r);
    for (std::int32_t i = 0; i < r->Count(); ++i)
      placed += static_cast<std::int32_t>((*r)[i]->NestedParts.size()) * (*r)[i]->Amount;
    left = d.TakeLeftovers();
    EXPECT_EQ(d.TakeLeftovers(), nullptr);
  }
  EXPECT_EQ(placed, 10);
  ASSERT_NE(left, nullptr);
  ASSERT_FALSE(left->Trees.empty());
  // The job, its document and its engine are gone; the trees reach into none of them.
  left.reset();
}

}  // namespace
}  // namespace quorvan::test
