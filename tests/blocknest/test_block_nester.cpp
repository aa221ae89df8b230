#include "blocknest/BlockNester.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"

namespace quorvan {
namespace {

// A fake clock that runs a hook after every sleep (to change the slots or stop mid-wait).
class THookClock : public TFakeClock {
 public:
  void SleepMs(std::int64_t ms) override {
    TFakeClock::SleepMs(ms);
    ++FSleeps;
    if (FHook) FHook(NowMs());
  }
  std::function<void(std::int64_t)> FHook;
  int FSleeps = 0;
};

class BlockNesterTest : public ::testing::Test {
 protected:
  void SetUp() override { TBlockNester::Initialize(); }
  void TearDown() override { TBlockNester::Finalize(); }

  static void SetSlots(const std::array<std::int32_t, 5>& Values) {
    for (std::size_t i = 0; i < 5; ++i) TBlockNester::InitialSolutionStatus[i].store(Values[i]);
  }
};

TEST_F(BlockNesterTest, InitializeSetsTheTableAndKeepsTheGap) {
  TBlockNester::SetNestingGap(2.5);
  TBlockNester::MaxBlockCount = 3;
  TBlockNester::SetTerminate(true);
  TBlockNester::UpdateMinBlockNum(4);
  TBlockNester::SetHeuristicFlag0(1);
  TBlockNester::InitialSolutionStatus[3] = 1;
  TBlockNester::WaitTimeOver = false;
  test::TJobFixture fix;
  TBlockNester::RectNestBlockSet()->Add(new TNestPartBlock(&fix.Doc, 0.0));  // freed by Initialize
  TBlockNester::Initialize();

  EXPECT_EQ(TBlockNester::MaxBlockCount.load(), 150);
  EXPECT_EQ(TBlockNester::SpeedBlockCount.load(), 75);
  EXPECT_EQ(TBlockNester::NestTotalTimeLimit.load(), 0);
  EXPECT_EQ(TBlockNester::FRSFKThreadNum.load(), 0);
  for (auto& slot : TBlockNester::InitialSolutionStatus) EXPECT_EQ(slot.load(), -2);
  EXPECT_TRUE(TBlockNester::WaitTimeOver.load());
  EXPECT_FALSE(TBlockNester::IsTerminated());
  EXPECT_EQ(TBlockNester::MinBlockNum(), 2147483647);
  EXPECT_EQ(TBlockNester::HeuristicFlag0(), 0);
  EXPECT_EQ(TBlockNester::RectNestBlockSet()->Count(), 0);  // a new container
  EXPECT_EQ(TBlockNester::NestingRectCount(), 0);
  EXPECT_DOUBLE_EQ(TBlockNester::NestingGap(), 2.5);
}

TEST_F(BlockNesterTest, InitializeEmptiesTheColumnGenerationSeeds) {
  TBCPSolution<TRectPattern> seed;
  TCGRectNest::AddIntialSolution(seed);
  ASSERT_GT(TCGRectNest::InitialSolutionCount(), 0);
  TBlockNester::Initialize();
  EXPECT_EQ(TCGRectNest::InitialSolutionCount(), 0);
}

TEST_F(BlockNesterTest, MinBlockNumTakesOnlyPositiveSmallerCounts) {
  TBlockNester::UpdateMinBlockNum(0);
  TBlockNester::UpdateMinBlockNum(-4);
  EXPECT_EQ(TBlockNester::MinBlockNum(), 2147483647);
  TBlockNester::UpdateMinBlockNum(5);
  TBlockNester::UpdateMinBlockNum(3);
  TBlockNester::UpdateMinBlockNum(7);
  EXPECT_EQ(TBlockNester::MinBlockNum(), 3);
}

TEST_F(BlockNesterTest, BlockSetsHoldABlockOnceAndOutsideTheJobThereAreNone) {
  test::TJobFixture fix;
  auto* a = new TNestPartBlock(&fix.Doc, 0.0);
  auto* b = new TNestPartBlock(&fix.Doc, 0.0);
  TLockedBlockSet* set = TBlockNester::RectNestBlockSet();
  EXPECT_TRUE(set->Add(a));
  EXPECT_FALSE(set->Add(a));
  EXPECT_FALSE(set->Add(nullptr));
  EXPECT_TRUE(set->Add(b));
  std::vector<TNestPartBlock*> seen;
  set->ForEach([&](TNestPartBlock* x) { seen.push_back(x); });
  EXPECT_EQ(seen, (std::vector<TNestPartBlock*>{a, b}));
  TBlockNester::Finalize();  // RectNestBlockSet owns its blocks: both are freed (address sanitizer)
  EXPECT_EQ(TBlockNester::RectNestBlockSet(), nullptr);
  EXPECT_EQ(TBlockNester::NestingRectCount(), -1);
  TBlockNester::Initialize();
}

TEST_F(BlockNesterTest, ConcurrentAddsOfTheSameBlocksKeepEachOnce) {
  TLockedBlockSet* set = TBlockNester::EliminatedBlockSet();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([set] {
      for (std::uintptr_t i = 1; i <= 200; ++i) set->Add(reinterpret_cast<TNestPartBlock*>(i * 16));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(set->Count(), 200);
  set->TakeAll();  // these are no real blocks: keep Finalize from meeting them
}

TEST_F(BlockNesterTest, SeedPoolOwnsItsSolutions) {
  TBlockNester::InitialNestSolution()->Add(std::make_unique<TRectSolution>());
  TBlockNester::InitialNestSolution()->Add(nullptr);
  EXPECT_EQ(TBlockNester::InitialNestSolution()->Count(), 1);
  TBlockNester::Finalize();  // frees the seed (checked by the address sanitizer)
  EXPECT_EQ(TBlockNester::InitialNestSolution(), nullptr);
  TBlockNester::Initialize();
}

TEST_F(BlockNesterTest, SharedFormIsFilledOnceAndThenReadOnly) {
  TNestRectList rects{TNestRect(3, 0, TRect2D(0, 0, 10, 5))};
  TNestSpaceList spaces;
  spaces.Add(TNestSpace(TRect2D(0, 0, 100, 50), 1, false));
  TNestingRectMap map;
  map.Add(0, nullptr);
  TNestingAttachTranses attach;
  EXPECT_FALSE(TBlockNester::NestingFormPublished());

  // Several workers race to fill the form: exactly one does.
  std::atomic<int> filled{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t)
    workers.emplace_back([&, t] {
      TNestRectList mine{TNestRect(3 + t, 0, TRect2D(0, 0, 10, 5))};
      if (TBlockNester::PublishNestingForm(mine, spaces, map, attach, 0.5 + t)) filled.fetch_add(1);
      EXPECT_EQ(TBlockNester::NestingRects().size(), 1u);  // published before anyone reads
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(filled.load(), 1);
  EXPECT_EQ(TBlockNester::NestingRectCount(), 1);
  const std::int32_t amount = TBlockNester::NestingRects()[0].Amount;
  EXPECT_DOUBLE_EQ(TBlockNester::NestingGap(), 0.5 + (amount - 3));  // the filler's own gap

  TNestRectList copyRects;
  TNestSpaceList copySpaces;
  TNestingRectMap copyMap;
  TNestingAttachTranses copyAttach;
  double gap = 0;
  ASSERT_TRUE(TBlockNester::CopyNestingForm(copyRects, copySpaces, copyMap, copyAttach, gap));
  EXPECT_EQ(copyRects.size(), 1u);
  EXPECT_EQ(copySpaces.Count(), 1);
  EXPECT_TRUE(copyMap.ContainsKey(0));
  EXPECT_FALSE(TBlockNester::PublishNestingForm(rects, spaces, map, attach, 9.0));
}

// WaitForPrepared on a fake clock: where each wait ends and what it answers.
struct TWaitCase {
  const char* Name;
  std::array<std::int32_t, 5> Slots;
  std::int64_t Seconds;
  std::int64_t EndMs;  // fake time when the call returns
  bool Result;
};

class WaitForPreparedTest : public BlockNesterTest, public ::testing::WithParamInterface<TWaitCase> {};

TEST_P(WaitForPreparedTest, EndsWhereTheRulesSay) {
  const TWaitCase& c = GetParam();
  TFakeClock clock;
  TClockGuard guard(&clock);
  SetSlots(c.Slots);
  TBlockNester::WaitTimeOver = false;
  EXPECT_EQ(TBlockNester::WaitForPrepared(c.Seconds), c.Result);
  EXPECT_EQ(clock.NowMs(), c.EndMs);
  EXPECT_TRUE(TBlockNester::WaitTimeOver.load());
}

INSTANTIATE_TEST_SUITE_P(
    Slots, WaitForPreparedTest,
    ::testing::Values(
        // S[0] failed: the first check at or after 5 s ends the wait (80 ms rounds: 5040).
        TWaitCase{"FailedFirstSource", {2, 0, 0, 0, -1}, 300, 5040, false},
        TWaitCase{"FailedFirstSourceOtherDone", {2, 1, 0, 0, -1}, 300, 5040, true},
        TWaitCase{"FailedThirdSource", {0, 0, 2, 0, -1}, 300, 5040, false},
        // Sum 3 after more than 60 % of 10 s: the first check past 6000 ms.
        TWaitCase{"SumThree", {1, 0, 1, 1, -1}, 10, 6080, true},
        // All four done: no first loop, then up to 6 s for the four-division source.
        TWaitCase{"AllDoneWaitsForFourDiv", {1, 1, 1, 1, -2}, 300, 6050, true},
        TWaitCase{"FourDivAlreadyDone", {1, 1, 1, 1, 1}, 300, 0, true},
        // Nothing finishes: past t × 1000 ms, false.
        TWaitCase{"AllRunning", {0, 0, 0, 0, 0}, 2, 2080, false},
        TWaitCase{"AllOpen", {-1, -1, -1, -1, -1}, 1, 1040, false}),
    [](const ::testing::TestParamInfo<TWaitCase>& info) { return info.param.Name; });

TEST_F(BlockNesterTest, TerminateEndsTheFirstWaitAtItsNextCheck) {
  THookClock clock;
  TClockGuard guard(&clock);
  SetSlots({1, 0, 0, 0, -1});
  clock.FHook = [](std::int64_t now) {
    if (now >= 800) TBlockNester::SetTerminate(true);
  };
  EXPECT_TRUE(TBlockNester::WaitForPrepared(300));  // still computed from the slots
  EXPECT_EQ(clock.NowMs(), 800);
}

TEST_F(BlockNesterTest, TerminateEndsTheSecondWaitAtItsNextCheck) {
  THookClock clock;
  TClockGuard guard(&clock);
  SetSlots({1, 1, 1, 1, -1});
  clock.FHook = [](std::int64_t now) {
    if (now >= 1000) TBlockNester::SetTerminate(true);
  };
  EXPECT_TRUE(TBlockNester::WaitForPrepared(300));
  EXPECT_EQ(clock.NowMs(), 1000);
  EXPECT_EQ(clock.FSleeps, 20);
}

TEST_F(BlockNesterTest, SlotsFinishingDuringTheWaitEndIt) {
  THookClock clock;
  TClockGuard guard(&clock);
  SetSlots({0, 0, 0, 0, -1});
  clock.FHook = [](std::int64_t now) {
    if (now == 400) TBlockNester::InitialSolutionStatus[0] = 1;
    if (now == 800) {
      TBlockNester::InitialSolutionStatus[1] = 1;
      TBlockNester::InitialSolutionStatus[2] = 2;
      TBlockNester::InitialSolutionStatus[3] = 1;
    }
    if (now == 1100) TBlockNester::InitialSolutionStatus[4] = 1;
  };
  EXPECT_TRUE(TBlockNester::WaitForPrepared(300));
  // The first loop ends at 800 (all four at 1 or above); the second polls every 50 ms until
  // S[4] is done at 1100, seen at the check after that sleep.
  EXPECT_EQ(clock.NowMs(), 1100);
}

}  // namespace
}  // namespace quorvan
