// The depth-first multi-plate driver with scripted generators: repeats on spaces of several
// plates, the first-try roads (probes, rescues, the RSKF switch and its time), the seeding slots on
// every way out and the plate report; and the real generators as sound layouts within the amounts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "jobmodel/NestIntf.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

// Runs TBlockNester::MultiRectMultiPlateDFS against generators that SetUp scripts in Table, and
// judges it by the blocks in Out, the call counters and the seeding slots. A test builds the job
// with NewJob, then adds spaces, publishes the form where needed, and calls Run; the driver calls
// back into the lambdas, which answer with Make or with nothing. NewJob has to come first because
// it replaces Job and with it the spaces. Much of the driver's state is static, so SetUp
// initializes it, and TearDown takes the table away and finalizes before the fixture's members are
// destroyed.
class MultiPlateDFSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::Initialize();
    RectNestTerminated.store(false);
    Table.DFS = [this](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses&,
                       const TNestSpace& s, double, std::int32_t, bool, bool) {
      ++DFSCalls;
      return Make(r, m, s);
    };
    Table.RSKF = [this](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&,
                        const TNestSpace&, double, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t seconds) -> std::unique_ptr<TNestPartBlock> {
      RSKFSeconds.push_back(seconds);
      return nullptr;
    };
    Table.FiveDivStrip = [this](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&,
                                const TNestSpace&, double, std::int32_t&, double,
                                std::int32_t) -> std::unique_ptr<TNestPartBlock> {
      ++StripCalls;
      return nullptr;
    };
    Table.FourDivFill = [this](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses&,
                               const TNestSpace& s, double, bool, bool, bool, std::int32_t) {
      ++FourDivCalls;
      // Called with probe set, so a probe neither advances Calls nor meets RaiseAt, which look at
      // the DFS calls alone.
      auto b = Make(r, m, s, true);
      // Ownership goes to the driver with the return; the raw pointer stays here only to be
      // compared by identity.
      Probes.push_back(b.get());
      return b;
    };
    Table.DynamicSmart = [](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&,
                            const TNestSpace&, double, double, bool) -> std::unique_ptr<TNestPartBlock> {
      return nullptr;
    };
    TBlockNester::SetBlockGenerators(&Table);
  }
  void TearDown() override {
    TBlockNester::SetBlockGenerators(nullptr);
    RectNestTerminated.store(false);
    TBlockNester::Finalize();
  }

  // One part of each kind with an amount, side by side from the left.
  std::unique_ptr<TNestPartBlock> Make(const TNestRectList& rects, const TNestingRectMap& map, const TNestSpace& space,
                                       bool probe = false) {
    // Calls counts up from 1, so the default RaiseAt of -1 matches no call; with RaiseAt at 2 the
    // first block is made and the second call throws.
    if (!probe && ++Calls == RaiseAt) throw ENestError("generator failed");
    auto block = std::make_unique<TNestPartBlock>(Job->Doc.get(), 0.0, space.Width(), space.Height());
    double x = 0.0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(rects.size()); ++k) {
      TNestPartShape* shape = nullptr;
      // The map is keyed by the position in rects. On a 200 wide plate two parts of 100 fit
      // exactly (100 + 100 is not above 200), and a third is skipped.
      if (rects[k].Amount <= 0 || !map.TryGetValue(k, shape) || x + rects[k].Width() > space.Width()) continue;
      block->AddMember(shape, TPoint2D(x, 0.0), 0.0);
      x += rects[k].Width();
    }
    // A plate that takes no part answers null, like a generator that found nothing, and not an
    // empty block.
    if (block->NestedParts().Count() == 0) return nullptr;
    block->FIsFull = true;
    block->FBlockType = 1;
    return block;
  }

  void NewJob(const std::vector<std::int32_t>& amounts) {
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, 200, 100), 1, 0.0);
    for (std::int32_t a : amounts) Job->Add(100, 100, a);
  }
  void Space(double w, std::int32_t ratio, std::int32_t times = 1) {
    // Ratio is the number of identical plates in one space, while times adds separate spaces; the
    // driver repeats a block differently on the two.
    for (std::int32_t t = 0; t < times; ++t) Job->Spaces.Add(TNestSpace(TRect2D(0, 0, w, 100), ratio, false));
  }
  void Publish() {
    // A fatal assertion in a helper leaves only the helper, so the test goes on after a failed
    // publish.
    ASSERT_TRUE(TBlockNester::PublishNestingForm(Job->Rects, Job->Spaces, Job->RectMap, Job->Attach, 0.0));
  }
  std::int32_t Run(std::int32_t firstTry) {
    return TBlockNester::MultiRectMultiPlateDFS(Job->Rects, Job->Spaces, 0.0, Job->Attach, Job->RectMap, Param, Out,
                                                firstTry);
  }
  void OpenSlots() {
    for (auto& s : TBlockNester::InitialSolutionStatus) s.store(TBlockNester::SlotOpen);
  }

  TBlockGenTable Table;
  std::unique_ptr<TRectJob> Job;
  TNsParam Param;
  // Declared after Job and so destroyed before it, as the blocks here were built on the job's
  // document and shapes.
  TNestPartBlockList Out;
  std::int32_t Calls = 0, DFSCalls = 0, StripCalls = 0, FourDivCalls = 0, RaiseAt = -1;
  std::vector<std::int32_t> RSKFSeconds;
  std::vector<TNestPartBlock*> Probes;
};

TEST_F(MultiPlateDFSTest, RSKFSecondsFollowTheJobTime) {
  EXPECT_EQ(TBlockNester::MultiPlateRSKFSeconds(2), 14);
  EXPECT_EQ(TBlockNester::MultiPlateRSKFSeconds(5), 20);
  EXPECT_EQ(TBlockNester::MultiPlateRSKFSeconds(0), 5);
  EXPECT_EQ(TBlockNester::MultiPlateRSKFSeconds(-1), 5);
}

TEST_F(MultiPlateDFSTest, SpaceOfThreePlatesClonesABlockTheAmountsAllow) {
  struct TCase {
    std::int32_t Amount, Blocks, Generated, SecondRatio;
  };
  // 4 each: one plate, then 3 more copies -> a clone cut on 3 plates; 3 each: 2 left, a new block.
  for (const TCase& c : {TCase{4, 2, 1, 3}, TCase{3, 2, 2, 3}}) {
    SCOPED_TRACE(c.Amount);
    TBlockNester::Initialize();
    Out.Clear();
    DFSCalls = 0;
    NewJob({c.Amount, c.Amount});
    Space(200, 1);
    Space(200, 3);
    Run(0);
    ASSERT_EQ(Out.BlockCount(), c.Blocks);
    EXPECT_EQ(DFSCalls, c.Generated);
    EXPECT_EQ(Out.Block(1)->CutRatio(), c.SecondRatio);
    // The clone is an entry of its own with its own cut ratio, so the first block's copy number
    // stays 0.
    EXPECT_EQ(Out.Block(0)->FCopyNum, 0);
  }
}

TEST_F(MultiPlateDFSTest, SinglePlateRepeatAddsCopiesAndReportsTheWholeJob) {
  NewJob({5, 5});
  Space(200, 1, 5);
  Publish();
  // Each block takes one of each kind, so five plates use up 5 and 5: one generated block plus 4
  // copies, and 5 plates in the report.
  EXPECT_EQ(Run(0), 5);
  ASSERT_EQ(Out.BlockCount(), 1);
  EXPECT_EQ(Out.Block(0)->FCopyNum, 4);
  EXPECT_EQ(DFSCalls, 1);
  EXPECT_EQ(TBlockNester::MinBlockNum(), 5);
}

TEST_F(MultiPlateDFSTest, GeneratorExceptionLeavesWithTheSlotDone) {
  for (std::int32_t firstTry : {0, 1}) {
    SCOPED_TRACE(firstTry);
    Calls = 0;
    Out.Clear();
    OpenSlots();
    NewJob({5, 5, 5});
    for (double w : {300.0, 310.0, 320.0}) Space(w, 1);  // no repeats
    RaiseAt = 2;
    EXPECT_THROW(Run(firstTry), ENestError);
    // First try 0 owns slot 1 and first try 1 owns slot 3; the slot must be closed although the
    // exception goes on to the caller.
    EXPECT_EQ(TBlockNester::InitialSolutionStatus[firstTry == 0 ? 1 : 3].load(), TBlockNester::SlotDone);
  }
  // Missing input: zero, the slot done all the same.
  OpenSlots();
  NewJob({5});
  Space(200, 1);
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[1].load(), TBlockNester::SlotDone);
}

TEST_F(MultiPlateDFSTest, FirstTryRoadsOnWholeJobInput) {
  // Four kinds of 100 x 100 on twelve spaces of different sizes (no repeats); every block uses
  // about half of its space, so each is poor and meets the rescues.
  struct TCase {
    std::int32_t FirstTry;
    bool Probes, RSKF;
  };
  for (const TCase& c : {TCase{0, false, false}, TCase{1, true, false}, TCase{2, true, true}, TCase{3, true, true}}) {
    SCOPED_TRACE(c.FirstTry);
    TBlockNester::Initialize();
    OpenSlots();
    Out.Clear();
    Probes.clear();
    RSKFSeconds.clear();
    FourDivCalls = 0;
    NewJob({20, 20, 20, 20});
    // Widths run from 800 to 910, and the 400 wide row of parts covers between 0.5 and 0.44 of the
    // plate.
    for (std::int32_t k = 0; k < 12; ++k) Space(800 + 10 * k, 1);
    Publish();
    Param.NestTime = 2;
    Run(c.FirstTry);
    EXPECT_EQ(FourDivCalls > 0, c.Probes);
    EXPECT_EQ(!RSKFSeconds.empty(), c.RSKF);
    if (c.RSKF) {
      EXPECT_EQ(RSKFSeconds.front(), 14);
    }
    for (TNestPartBlock* p : Probes) {
      EXPECT_TRUE(TBlockNester::EliminatedBlockSet()->Contains(p));
      for (std::int32_t j = 0; j < Out.BlockCount(); ++j) EXPECT_NE(Out.Block(j), p);
    }
    for (std::int32_t s : {1, 3}) {
      // First tries 2 and 3 own neither slot, so both must still be open after them.
      const bool own = (c.FirstTry == 0 && s == 1) || (c.FirstTry == 1 && s == 3);
      EXPECT_EQ(TBlockNester::InitialSolutionStatus[static_cast<std::size_t>(s)].load() == TBlockNester::SlotOpen,
                !own);
    }
  }
}

TEST_F(MultiPlateDFSTest, JobStopEndsTheLoop) {
  NewJob({5, 5});
  Space(200, 1, 3);
  // Set before Run, so the loop ends before it makes a block; TearDown clears the flag for the
  // next test.
  RectNestTerminated.store(true);
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(Out.BlockCount(), 0);
}

TEST_F(MultiPlateDFSTest, RealGeneratorsStayWithinTheAmounts) {
  // A null table brings the built-in generators back, so Make and the counters play no part here.
  TBlockNester::SetBlockGenerators(nullptr);
  for (std::int32_t firstTry = 0; firstTry <= 3; ++firstTry) {
    SCOPED_TRACE(firstTry);
    TBlockNester::Initialize();
    Out.Clear();
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, 300, 200), 1, 0.0);
    Job->Add(60, 40, 12);
    Job->Add(50, 30, 9);
    Job->Add(80, 20, 7);
    const TNestRectList start = Job->Rects;  // the driver deducts from the caller's kinds
    Space(300, 1);
    Job->Spaces.Add(TNestSpace(TRect2D(0, 0, 300, 200), 2, false));
    Run(firstTry);
    ASSERT_GT(Out.BlockCount(), 0);
    // Every block a sound layout on its plate, every part within its amount over the plates.
    Job->Rects = start;
    EXPECT_EQ(bench::MultiPlateFaults(*Job, Out), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace quorvan
