// The RSKF multi-plate driver with scripted generators: the total-time formula, the big-first
// gate, the time budget, repeats, the amount check and the run count of concurrent drivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "SteppingClock.h"
#include "jobmodel/NestIntf.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

// Runs MultiRectMultiPlateRSKF with a table in which RSKF makes blocks through Make, while the
// strip and smart generators answer null. Tests compare the blocks, the number of generator calls
// and the static run count FRSFKThreadNum, which starts again with Initialize. Run takes the
// result list as a parameter, so that cases can have lists of their own. The job must be built
// with NewJob before spaces are added, since NewJob replaces it. The RSKF script holds a pointer
// to the fixture, so TearDown withdraws the table before the fixture goes.
class MultiPlateRSKFTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::Initialize();
    RectNestTerminated.store(false);
    Table.RSKF = [this](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses&,
                        const TNestSpace& s, double, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {
      ++RSKFCalls;
      return Make(r, m, s);
    };
    Table.FiveDivStrip = [](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&,
                            const TNestSpace&, double, std::int32_t&, double,
                            std::int32_t) -> std::unique_ptr<TNestPartBlock> { return nullptr; };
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

  // Per parts of the first kind with an amount, one of each other, side by side.
  std::unique_ptr<TNestPartBlock> Make(const TNestRectList& rects, const TNestingRectMap& map,
                                       const TNestSpace& space) {
    auto block = std::make_unique<TNestPartBlock>(Job->Doc.get(), 0.0, space.Width(), space.Height());
    double x = 0.0;
    bool first = true;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(rects.size()); ++k) {
      TNestPartShape* shape = nullptr;
      if (rects[k].Amount <= 0 || !map.TryGetValue(k, shape)) continue;
      // Per applies to the first kind that has an amount. With Per at 2 on a 300 wide plate the
      // first kind stands at 0 and 100 and the next at 200.
      for (std::int32_t c = 0; c < (first ? Per : 1) && x + rects[k].Width() <= space.Width(); ++c) {
        block->AddMember(shape, TPoint2D(x, 0.0), 0.0);
        x += rects[k].Width();
      }
      // Cleared even when none of the first kind fitted, so Per is not passed on to a later kind.
      first = false;
    }
    if (block->NestedParts().Count() == 0) return nullptr;
    block->FIsFull = true;
    block->FBlockType = 1;
    return block;
  }

  void NewJob(const std::vector<std::int32_t>& amounts, double side = 100) {
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, 200, 100), 1, 0.0);
    for (std::int32_t a : amounts) Job->Add(side, side, a);
  }
  void Space(double w, double h, std::int32_t times = 1) {
    for (std::int32_t t = 0; t < times; ++t) Job->Spaces.Add(TNestSpace(TRect2D(0, 0, w, h), 1, false));
  }
  std::int32_t Run(std::int32_t firstTry, TNestPartBlockList& out) {
    return TBlockNester::MultiRectMultiPlateRSKF(Job->Rects, Job->Spaces, 0.0, Job->Attach, Job->RectMap, Param, out,
                                                 firstTry);
  }

  TBlockGenTable Table;
  std::unique_ptr<TRectJob> Job;
  TNsParam Param;
  TNestPartBlockList Out;
  std::int32_t RSKFCalls = 0, Per = 1;
};

TEST(RSKFTotalTime, Table) {
  struct TCase {
    std::int32_t E, n, T;
  };
  for (const TCase& c : {TCase{2, 20, 12}, TCase{2, 3, 7}, TCase{10, 50, 43}, TCase{300, 500, 778}}) {
    SCOPED_TRACE(c.E * 1000 + c.n);
    EXPECT_EQ(TBlockNester::RSKFTotalTime(c.E, c.n), c.T);
  }
}

TEST_F(MultiPlateRSKFTest, BigFirstWithoutBigShapesAnswersZeroUncounted) {
  // The 150 parts of 10 x 10 cover 15000 of a 1000 x 1000 space, and no kind counts as big. The
  // run leaves at the gate before it is counted, hence the run count of 0 below.
  NewJob({50, 50, 50}, 10);
  Space(1000, 1000, 3);
  EXPECT_EQ(Run(1, Out), 0);
  EXPECT_EQ(Out.BlockCount(), 0);
  EXPECT_EQ(RSKFCalls, 0);
  EXPECT_EQ(TBlockNester::FRSFKThreadNum.load(), 0);
}

TEST_F(MultiPlateRSKFTest, TotalTimeIsSetOnlyWithoutATimeLimitAndSeveralPlates) {
  struct TCase {
    std::int32_t NestTime, Spaces;
    bool Set;
  };
  for (const TCase& c : {TCase{3, 6, false}, TCase{0, 1, false}, TCase{0, 6, true}}) {
    SCOPED_TRACE(c.NestTime * 10 + c.Spaces);
    TBlockNester::Initialize();
    // Marks an untouched limit: any other value after Run means the driver has set a time of its
    // own.
    TBlockNester::NestTotalTimeLimit.store(-7);
    TNestPartBlockList out;
    // Twelve parts of 100 x 100 fill either one space of 1200 x 100 or six of 200 x 100 exactly.
    NewJob({6, 6}, 100);
    // E = 1 when one space holds everything.
    Space(c.Spaces == 1 ? 1200 : 200, 100, c.Spaces);
    Param.NestTime = c.NestTime;
    Run(0, out);
    EXPECT_EQ(TBlockNester::NestTotalTimeLimit.load() != -7, c.Set);
    EXPECT_EQ(TBlockNester::FRSFKThreadNum.load(), 1);
  }
}

TEST_F(MultiPlateRSKFTest, IdenticalPlatesRepeatTheLastBlock) {
  NewJob({3, 3});
  Space(200, 100, 3);
  // A plate takes one part of each kind, so the block of the first plate can stand on the other
  // two as well: one generator call and 2 copies.
  EXPECT_EQ(Run(0, Out), 3);
  ASSERT_EQ(Out.BlockCount(), 1);
  EXPECT_EQ(Out.Block(0)->FCopyNum, 2);
  EXPECT_EQ(RSKFCalls, 1);
  // Used-up kinds leave the caller's list, so positions in Job->Rects taken before a run do not
  // hold after it.
  EXPECT_TRUE(Job->Rects.empty());
}

TEST_F(MultiPlateRSKFTest, BigFirstBlockRepeatsAsExtraCopies) {
  Table.RSKFFill = [](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&, const TNestSpace&,
                      double, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t) -> std::unique_ptr<TNestPartBlock> { return nullptr; };
  TBlockNester::SetBlockGenerators(&Table);
  // One big kind (a fifth of a plate each) among small ones.
  Job = std::make_unique<TRectJob>(TRect2D(0, 0, 500, 100), 1, 0.0);
  Job->Add(100, 100, 6);
  // The small kinds add 96000 of area to the 60000 of the big one, so the parts need more than
  // three plates of 50000.
  for (std::int32_t k = 0; k < 3; ++k) Job->Add(20, 20, 80);
  Space(500, 100, 3);
  EXPECT_EQ(Run(1, Out), 3);
  ASSERT_EQ(Out.BlockCount(), 1);
  EXPECT_TRUE(Out.Block(0)->FBigFirst);
  // Big-first repeats raise the cut ratio, to 3 here, while the plain run above adds to FCopyNum.
  EXPECT_EQ(Out.Block(0)->CutRatio(), 3);
  EXPECT_EQ(Out.Block(0)->FCopyNum, 0);
  EXPECT_EQ(TBlockNester::FRSFKThreadNum.load(), 1);
}

TEST_F(MultiPlateRSKFTest, DeductionBelowZeroRaises) {
  NewJob({1, 5});
  Space(300, 100);
  // Two parts of the first kind are placed where one exists: 1 - 2 = -1 must raise and not pass as
  // an amount.
  Per = 2;
  try {
    Run(0, Out);
    ADD_FAILURE() << "no raise";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Error Amount");
  }
}

TEST_F(MultiPlateRSKFTest, TwoDriversAtOnceCountTwoRuns) {
  // Generators that make nothing keep the runs apart from shared documents.
  Table.RSKF = [](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&, const TNestSpace&,
                  double, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                  std::int32_t) -> std::unique_ptr<TNestPartBlock> { return nullptr; };
  TBlockNester::SetBlockGenerators(&Table);
  NewJob({6, 6});
  Space(200, 100, 6);
  TRectJob& job = *Job;
  // The rects and the map come by value because the driver edits both; the spaces, Attach and
  // Param are shared by the two threads.
  auto run = [&job, this](TNestRectList rects, TNestingRectMap map) {
    TNestPartBlockList out;
    TBlockNester::MultiRectMultiPlateRSKF(rects, job.Spaces, 0.0, job.Attach, map, Param, out, 0);
  };
  std::thread a(run, job.Rects, job.RectMap), b(run, job.Rects, job.RectMap);
  a.join();
  b.join();
  // Both runs have ended and still count, so this is the number of runs started, not of those
  // active.
  EXPECT_EQ(TBlockNester::FRSFKThreadNum.load(), 2);
}

TEST_F(MultiPlateRSKFTest, RealGeneratorsStayWithinTheAmounts) {
  TBlockNester::SetBlockGenerators(nullptr);
  // The packers' seconds pass at the readings of the clock.
  test::TSteppingClock clock(50);
  // Declared after the clock, so the guard is destroyed first and the clock outlives its use.
  TClockGuard guard(&clock);
  for (std::int32_t firstTry : {0, 1}) {
    SCOPED_TRACE(firstTry);
    TBlockNester::Initialize();
    TNestPartBlockList out;
    // Parts for more than three plates, the 50 x 30 kind the big one (0.38 of their area): the
    // big-first run goes ahead too.
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, 300, 200), 1, 0.0);
    Job->Add(120, 80, 6);
    Job->Add(50, 30, 50);
    Job->Add(80, 20, 30);
    Job->Add(40, 40, 10);
    const TNestRectList start = Job->Rects;  // the driver deducts from the caller's kinds
    // Three plates hold 180000 of area against 196600 of parts, so some parts must stay over.
    Space(300, 200, 3);
    Run(firstTry, out);
    ASSERT_GT(out.BlockCount(), 0);
    // Every block a sound layout on its plate, every part within its amount over the plates.
    Job->Rects = start;
    EXPECT_EQ(bench::MultiPlateFaults(*Job, out), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace quorvan
