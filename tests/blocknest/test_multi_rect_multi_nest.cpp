// The per-space block driver with scripted generators: repeats, failures, run ends, the generator
// guard, deduction faults, job stops, the method roads that must not run, seeding slots and the
// plate report; and the real generators of every method as sound layouts within the amounts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

// Drives MultiRectMultiNest, one method per run, with scripted generators. ThreeDivide,
// NewThreeDivide and FiveDivStrip build blocks through Make; RSKF, DynamicSmart and DFS answer
// null and count in Others, unless a test puts its own script in Table. Make obeys the knobs Take,
// Per, Blocks, Full, RaiseAt and Foreign, which tests set before Run, and notes slot 0 at every
// call. What the driver did is then read from Calls, Out, the amounts left in Job->Rects and the
// static slots and plate minimum, so loops over several cases initialize TBlockNester again for
// each.
class MultiRectMultiNestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::Initialize();
    RectNestTerminated.store(false);
    Table.ThreeDivide = [this](const TNestRectList& rects, const TNestingRectMap& map, const TNestingAttachTranses&,
                               const TNestSpace& space, double, std::int32_t& outcome, double) {
      outcome = 0;
      return Make(rects, map, space);
    };
    Table.NewThreeDivide = Table.ThreeDivide;
    // Captured by value below, because this local is gone when the driver runs the generators.
    auto none = [this](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&, const TNestSpace&,
                       double) -> std::unique_ptr<TNestPartBlock> {
      ++Others;
      return nullptr;
    };
    Table.RSKF = [this, none](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses& a,
                              const TNestSpace& s, double g, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                              std::int32_t) {
      ++RSKFCalls;
      return none(r, m, a, s, g);
    };
    Table.DynamicSmart = [none](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses& a,
                                const TNestSpace& s, double g, double, bool) { return none(r, m, a, s, g); };
    Table.FiveDivStrip = [this](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses&,
                                const TNestSpace& s, double, std::int32_t&, double, std::int32_t) {
      return Make(r, m, s);
    };
    Table.DFS = [none](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses& a,
                       const TNestSpace& s, double g, std::int32_t, bool, bool) { return none(r, m, a, s, g); };
    TBlockNester::SetBlockGenerators(&Table);
  }
  void TearDown() override {
    TBlockNester::SetBlockGenerators(nullptr);
    RectNestTerminated.store(false);
    TBlockNester::Finalize();
  }

  // One part of each of the first Take kinds with an amount (Per parts of the first one), side by
  // side; Raise throws on that call.
  std::unique_ptr<TNestPartBlock> Make(const TNestRectList& rects, const TNestingRectMap& map,
                                       const TNestSpace& space) {
    ++Calls;
    // Noted before the raise and the null answer, so entry i belongs to call i + 1 without gaps.
    SlotAtCall.push_back(TBlockNester::InitialSolutionStatus[0].load());
    if (Calls == RaiseAt) throw ENestError("generator failed");
    // Blocks is the last call number that yields a block: at 1, call 1 gives a block and later
    // calls null; at 0 no call gives one.
    if (Calls > Blocks) return nullptr;
    auto block = std::make_unique<TNestPartBlock>(Job->Doc.get(), 0.0, space.Width(), space.Height());
    double x = 0.0, y = 0.0;
    std::int32_t taken = 0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(rects.size()) && taken < Take; ++k) {
      // Spent kinds are passed over without raising taken, so Take counts kinds that really go
      // into the block.
      if (rects[k].Amount <= 0) continue;
      TNestPartShape* shape = nullptr;
      map.TryGetValue(k, shape);
      if (Foreign) shape = Foreign;
      for (std::int32_t c = 0; c < (taken == 0 ? Per : 1); ++c) {
        // Starts a new row when the part would cross the right edge: on a 200 wide plate twenty
        // parts of 10 fill the first row and the next part goes to x 0, y 10. The height is not
        // checked, so a test must choose numbers that fit.
        if (x + rects[k].Width() > space.Width()) {
          x = 0.0;
          y += rects[k].Height();
        }
        block->AddMember(shape, TPoint2D(x, y), 0.0);
        x += rects[k].Width();
      }
      ++taken;
    }
    block->FIsFull = Full;
    block->FBlockType = 1;
    return block;
  }

  void NewJob(const std::vector<std::int32_t>& amounts) {
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, 200, 100), 1, 0.0);
    for (std::int32_t a : amounts) Job->Add(100, 100, a);
  }
  void Spaces(const std::vector<double>& widths, std::int32_t ratio = 1) {
    for (double w : widths) Job->Spaces.Add(TNestSpace(TRect2D(0, 0, w, 100), ratio, false));
  }
  void Publish() {
    ASSERT_TRUE(TBlockNester::PublishNestingForm(Job->Rects, Job->Spaces, Job->RectMap, Job->Attach, 0.0));
  }
  std::int32_t Run(std::int32_t method) {
    return TBlockNester::MultiRectMultiNest(method, Job->Rects, Job->Spaces, 0.0, Job->Attach, Job->RectMap, Out);
  }

  TBlockGenTable Table;
  std::unique_ptr<TRectJob> Job;
  TNestPartBlockList Out;
  std::int32_t Calls = 0, Others = 0, RSKFCalls = 0, RaiseAt = -1, Blocks = 1000, Take = 2, Per = 1, Kind = 1;
  bool Full = true;
  TNestPartShape* Foreign = nullptr;
  std::vector<std::int32_t> SlotAtCall;
};

TEST_F(MultiRectMultiNestTest, MissingInputAnswersZeroAndFailsTheSlot) {
  NewJob({5});
  Spaces({200});
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(Out.BlockCount(), 0);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[0].load(), TBlockNester::SlotFailed);
  NewJob({5, 5});
  // NewJob has dropped the space, so now the spaces are the missing input. A slot that is already
  // done must stay done and not turn to failed.
  TBlockNester::InitialSolutionStatus[0].store(TBlockNester::SlotDone);
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[0].load(), TBlockNester::SlotDone);
  EXPECT_EQ(Calls, 0);
}

TEST_F(MultiRectMultiNestTest, EqualSpacesRepeatTheFullBlockAndReportTheWholeJob) {
  NewJob({10, 10});
  Spaces(std::vector<double>(10, 200));
  Publish();
  EXPECT_EQ(Run(0), 10);
  ASSERT_EQ(Out.BlockCount(), 1);
  // Ten plates of one part of each kind: the first comes from the generator, the other 9 are
  // copies, while both amounts fall from 10 to 0.
  EXPECT_EQ(Out.Block(0)->FCopyNum, 9);
  EXPECT_EQ(Calls, 1);
  for (const TNestRect& r : Job->Rects) EXPECT_LE(r.Amount, 0);
  EXPECT_EQ(TBlockNester::MinBlockNum(), 10);
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[0].load(), TBlockNester::SlotDone);
}

TEST_F(MultiRectMultiNestTest, ShortRepeatCandidateGetsANewBlock) {
  // The first block takes kinds 0 and 1 and spends the only part of kind 1. A copy would need
  // another, so the equal second space gets a new block of kinds 0 and 2.
  NewJob({10, 1, 10});
  Spaces({300, 300});
  EXPECT_EQ(Run(0), 2);
  EXPECT_EQ(Out.BlockCount(), 2);
  EXPECT_EQ(Calls, 2);
}

TEST_F(MultiRectMultiNestTest, RunEndsAndStopIndex) {
  struct TCase {
    const char* Name;
    std::vector<double> Widths;
    std::int32_t Blocks;
    bool Full;
    std::int32_t Stop, Made;
  };
  // Stop is the index where the run ended, not a count of blocks. With no block the run gives up
  // at the second size, index 1. After a block that is not full, a next width of 190 (0.95 of 200)
  // stops it at 0 with one block made, while 150 (0.75) lets it go on to the end, 2.
  const TCase cases[] = {{"two sizes, no block", {200, 300, 400}, 0, true, 1, 0},
                         {"non-full, larger next", {200, 190}, 1000, false, 0, 1},
                         {"non-full, small next", {200, 150}, 1, false, 2, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlockNester::Initialize();
    Out.Clear();
    Calls = 0;
    NewJob({50, 50, 50});
    Spaces(c.Widths);
    Publish();
    Blocks = c.Blocks;
    Full = c.Full;
    EXPECT_EQ(Run(0), c.Stop);
    EXPECT_EQ(Out.BlockCount(), c.Made);
    EXPECT_EQ(TBlockNester::MinBlockNum(), TBlockNester::MaxInt);  // nothing placed completely
  }
}

TEST_F(MultiRectMultiNestTest, GeneratorRaisingEndsTheLoopWithAWarning) {
  NewJob({50, 50, 50});
  Spaces({200, 300, 400, 500});
  RaiseAt = 3;
  TCerrCapture log;
  // The driver catches this exception itself and keeps the two blocks made before; the warning's
  // numbers match method 0 and space index 2.
  EXPECT_EQ(Run(0), 2);
  EXPECT_EQ(Out.BlockCount(), 2);
  EXPECT_TRUE(log.Contains("RectBlock Error For: 0, 2"));
}

TEST_F(MultiRectMultiNestTest, DeductionFaultsRaise) {
  // Small amounts may take the smart road: it makes the same blocks here.
  Table.DynamicSmart = [this](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses&,
                              const TNestSpace& s, double, double, bool) { return Make(r, m, s); };
  TBlockNester::SetBlockGenerators(&Table);
  NewJob({1, 5, 5});
  Spaces({300});
  // Uses two parts of a kind with an amount of 1, the two numbers that the log line must give.
  Per = 2;
  TBlockNester::InitialSolutionStatus[0].store(TBlockNester::SlotOpen);
  TCerrCapture log;
  try {
    Run(0);
    ADD_FAILURE() << "no raise";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Amount Error!");
  }
  EXPECT_TRUE(log.Contains("Rect[0], Used Amount: 2, Total: 1"));
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[0].load(), TBlockNester::SlotFailed);

  TRectJob other(TRect2D(0, 0, 10, 10), 1, 0.0);
  other.Add(10, 10, 1);
  // This part belongs to another job, so the driver cannot match it to a kind and raises its other
  // error.
  Foreign = other.Parts[0].get();
  Per = 1;
  Out.Clear();
  NewJob({5, 5, 5});
  Spaces({200});
  try {
    Run(1);
    ADD_FAILURE() << "no raise";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Error in [MultiBlockGen]");
  }
  EXPECT_EQ(TBlockNester::InitialSolutionStatus[2].load(), TBlockNester::SlotFailed);
}

TEST_F(MultiRectMultiNestTest, JobStopBeforeTheCallMakesNothing) {
  NewJob({5, 5});
  Spaces({200, 200});
  RectNestTerminated.store(true);
  EXPECT_EQ(Run(0), 0);
  EXPECT_EQ(Calls + Others, 0);
  EXPECT_EQ(Out.BlockCount(), 0);
}

TEST_F(MultiRectMultiNestTest, MethodsFiveAndSixKeepTheMinimumAndFewPlatesNeverRunRSKF) {
  for (const std::int32_t method : {5, 6}) {
    SCOPED_TRACE(method);
    TBlockNester::Initialize();
    Out.Clear();
    // Two blocks place all four parts, so only the method can be the reason why the plate minimum
    // stays unset.
    NewJob({2, 2});
    Spaces({200, 200, 200});
    Publish();
    Run(method);
    for (const TNestRect& r : Job->Rects) EXPECT_LE(r.Amount, 0);
    EXPECT_EQ(TBlockNester::MinBlockNum(), TBlockNester::MaxInt);
  }
  TBlockNester::Initialize();
  Out.Clear();
  NewJob({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  Spaces({200, 210, 220});
  Run(3);
  // RSKFCalls is not reset between the runs, so 0 holds for methods 5 and 6 too.
  EXPECT_EQ(RSKFCalls, 0);
  EXPECT_EQ(Out.BlockCount(), 3);
}

TEST_F(MultiRectMultiNestTest, MethodOneHintsOnlyFromAStripFirstBlock) {
  Table.FiveDivStrip = [this](const TNestRectList& r, const TNestingRectMap& m, const TNestingAttachTranses&,
                              const TNestSpace& s, double, std::int32_t& flag, double, std::int32_t) {
    // Set at every call; what decides is the block type: with type 2 the 7 becomes the stored
    // hint, with type 1 the hint stays 0.
    flag = 7;
    std::unique_ptr<TNestPartBlock> block = Make(r, m, s);
    if (block) block->FBlockType = static_cast<std::uint8_t>(Kind);
    return block;
  };
  for (const std::int32_t kind : {1, 2}) {
    SCOPED_TRACE(kind);
    TBlockNester::Initialize();
    TBlockNester::SetBlockGenerators(&Table);
    Out.Clear();
    Kind = kind;
    NewJob({5, 5, 5});
    Spaces({300, 310});
    Run(1);
    EXPECT_EQ(Out.BlockCount(), 2);
    EXPECT_EQ(TBlockNester::HeuristicFlag0(), kind == 2 ? 7 : 0);
    EXPECT_EQ(TBlockNester::InitialSolutionStatus[2].load(), TBlockNester::SlotDone);
  }
}

TEST_F(MultiRectMultiNestTest, MethodZeroHoldsBackASmallLeftoverAndReportsNothing) {
  Job = std::make_unique<TRectJob>(TRect2D(0, 0, 200, 200), 1, 0.0);
  // After the block 24 - 20 = 4 parts of kind 0 are left, under 20 div 3 = 6. They cover 400 of
  // the plate's 40000, so the kind is taken out of both the list and the map.
  for (std::int32_t k = 0; k < 70; ++k) Job->Add(10, 10, k == 0 ? 24 : 30);
  Job->Spaces.Add(TNestSpace(TRect2D(0, 0, 200, 200), 1, false));
  Publish();
  Per = 20;  // 4 of the first kind left: below 20 div 3 and small against the plate
  EXPECT_EQ(Run(0), 1);
  ASSERT_EQ(Out.BlockCount(), 1);
  EXPECT_EQ(Job->Rects.size(), 69u);
  for (const auto& [k, s] : Job->RectMap) EXPECT_NE(s, Job->Parts[0].get());
  // The list has moved up by one: the second kind, 30 less the one part placed, is now at position
  // 0. A position is therefore not an id after a run.
  EXPECT_EQ(Job->Rects[0].Amount, 29);
  EXPECT_EQ(Job->Rects[0].Id, 1);  // a kept entry keeps its id
  EXPECT_EQ(TBlockNester::MinBlockNum(), TBlockNester::MaxInt);
}

TEST_F(MultiRectMultiNestTest, MethodZeroSeedsAtTheFirstSizeBoundary) {
  NewJob({4, 4});  // used up by the first two blocks: the seed has no rest to fill
  // The third call must answer null: with no amount left, Make would otherwise return a block
  // without members.
  Blocks = 2;
  Job->Spaces.Add(TNestSpace(TRect2D(0, 0, 200, 100), 2, false));
  Job->Spaces.Add(TNestSpace(TRect2D(0, 0, 200, 100), 2, false));
  Job->Spaces.Add(TNestSpace(TRect2D(0, 0, 300, 100), 2, false));
  TBlockNester::InitialSolutionStatus[0].store(TBlockNester::SlotOpen);
  EXPECT_EQ(Run(0), 3);
  ASSERT_EQ(SlotAtCall.size(), 3u);
  // The second space has the size of the first, so the seed is not made yet; it comes between the
  // change to width 300 and the generator call for that space.
  EXPECT_EQ(SlotAtCall[1], TBlockNester::SlotOpen);
  EXPECT_EQ(SlotAtCall[2], TBlockNester::SlotDone);
}

TEST_F(MultiRectMultiNestTest, RealGeneratorsOfEveryMethodGiveSoundLayouts) {
  TBlockNester::SetBlockGenerators(nullptr);
  for (const std::int32_t method : {0, 1, 3, 5, 6, 7}) {
    SCOPED_TRACE(method);
    TBlockNester::Initialize();
    std::unique_ptr<TRectJob> job = bench::RandomRectJob(17, 12, 60, 400, 5, 60, TRect2D(0, 0, 2500, 1250), 1, 4.0);
    for (std::int32_t i = 0; i < 30; ++i) job->Spaces.Add(TNestSpace(TRect2D(0, 0, 2500, 1250), 1, false));
    // The driver deducts from the list and may edit the map, so it gets copies and job stays whole
    // for the fault check.
    TNestRectList rects = job->Rects;
    TNestingRectMap map;
    for (const auto& [k, shape] : job->RectMap) map.Add(k, shape);
    TNestPartBlockList blocks;
    TBlockNester::MultiRectMultiNest(method, rects, job->Spaces, job->Gap, job->Attach, map, blocks);
    EXPECT_GT(blocks.BlockCount(), 0);
    for (const std::string& f : bench::MultiPlateFaults(*job, blocks)) ADD_FAILURE() << f;
  }
}

TEST_F(MultiRectMultiNestTest, SevenDriversAtOnceOnCopiesStaySound) {
  TBlockNester::SetBlockGenerators(nullptr);
  std::unique_ptr<TRectJob> job = bench::RandomRectJob(23, 12, 60, 400, 5, 60, TRect2D(0, 0, 2500, 1250), 1, 4.0);
  for (std::int32_t i = 0; i < 30; ++i) job->Spaces.Add(TNestSpace(TRect2D(0, 0, 2500, 1250), 1, false));
  ASSERT_TRUE(TBlockNester::PublishNestingForm(job->Rects, job->Spaces, job->RectMap, job->Attach, job->Gap));
  const std::int32_t methods[] = {-1, 0, 1, 3, 5, 6, 7};  // -1: the strip driver
  // Sized before the threads start: each thread writes only its own element, so nothing moves and
  // no lock is needed.
  std::vector<TNestPartBlockList> lists(7);
  std::vector<std::string> errors(7);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 7; ++t)
    threads.emplace_back([&, t] {
      // An exception that left a thread function would end the whole process, so its text is kept
      // and checked after the join.
      try {
        TNestRectList rects = job->Rects;
        TNestSpaceList spaces = job->Spaces;
        TNestingRectMap map;
        for (const auto& [k, shape] : job->RectMap) map.Add(k, shape);
        if (methods[t] < 0)
          TBlockNester::MultiRectStripNest(rects, spaces, job->Gap, job->Attach, map, true, lists[t]);
        else
          TBlockNester::MultiRectMultiNest(methods[t], rects, spaces, job->Gap, job->Attach, map, lists[t]);
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < 7; ++t) {
    SCOPED_TRACE(methods[t]);
    EXPECT_EQ(errors[t], "");
    EXPECT_GT(lists[t].BlockCount(), 0);
    for (const std::string& f : bench::MultiPlateFaults(*job, lists[t])) ADD_FAILURE() << f;
  }
}

}  // namespace
}  // namespace quorvan
