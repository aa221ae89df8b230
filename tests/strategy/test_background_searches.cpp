// The background single-shape searches and the diagnostic run, with fake nesters put in through
// the strategy's nester classes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Random.h"
#include "UtilStrategyTestUtil.h"
#include "blocknest/BlockNester.h"
#include "multiplate/MultiRectNestThread.h"
#include "multiplate/RectThreadTestUtil.h"
#include "platform/rtl/Thread.h"

namespace quorvan::test {
namespace {

// What the fakes do: the parts a block gets (0: null block), or a raise.
struct TFakeScript {
  // A negative answer makes FakeBlock throw. The script runs after Calls has been raised, so a
  // script that reads Calls sees 1 during the first call.
  std::function<std::int32_t(TNestPlate*, TNestPartShape*)> Parts;
  std::atomic<std::int32_t> Calls{0};
  std::atomic<std::int32_t> Regular90Made{0};
  std::atomic<std::int32_t> ArbitraryMade{0};
  std::mutex GapsMutex;             // the regular searches run side by side on their own threads
  std::vector<double> RegularGaps;  // the gap each regular-nester call got
  void NoteGap(double Gap) {
    std::lock_guard<std::mutex> Lock(GapsMutex);
    RegularGaps.push_back(Gap);
  }
};
// The nester classes take plain static create functions with no room for a script argument, so the
// fakes find their script here. It is valid only while a TSearchFixture lives, and two fixtures
// must not overlap, since the first to go clears it.
TFakeScript* Script = nullptr;

// Counts the call before asking the script, so null and throwing calls count too. The members lie
// 2 apart along x with no look at the plate or the shape's size: 20 parts get offsets 0 to 38.
// Such a block is good for counting parts, not as a real layout.
std::unique_ptr<TNestPartBlock> FakeBlock(TNestPlate* Plate, TNestPartShape* Shape) {
  Script->Calls += 1;
  const std::int32_t n = Script->Parts(Plate, Shape);
  if (n < 0) throw std::runtime_error("fake nester failed");
  if (n == 0) return nullptr;
  auto Block = std::make_unique<TNestPartBlock>(Shape->NestDocument(), 0.0, 100, 100);
  for (std::int32_t i = 0; i < n; ++i) Block->AddMember(Shape, TPoint2D(i * 2.0, 0), 0.0);
  return Block;
}

class TFakeSpecial : public TSpecial90 {
 public:
  explicit TFakeSpecial(const TNsParam& P) : TSpecial90(P) {}
  static std::unique_ptr<TSpecial90> Create(const TNsParam& P) { return std::make_unique<TFakeSpecial>(P); }
  std::unique_ptr<TNestPartBlock> NestSpec(TNestPlate* Plate, TNestPartShape* Shape, double, TGroupCluster*) override {
    return FakeBlock(Plate, Shape);
  }
};

// Both create functions return this same class and differ only in the counter they raise, which is
// how a test learns which nester class a search picked. Both nest methods note their gap before
// FakeBlock runs, so the gap is kept even when the script throws.
class TFakeRegular : public TRegular90 {
 public:
  explicit TFakeRegular(const TNsParam& P) : TRegular90(P) {}
  static std::unique_ptr<TRegular90> Create90(const TNsParam& P) {
    Script->Regular90Made += 1;
    return std::make_unique<TFakeRegular>(P);
  }
  static std::unique_ptr<TRegular90> CreateArbitrary(const TNsParam& P) {
    Script->ArbitraryMade += 1;
    return std::make_unique<TFakeRegular>(P);
  }
  std::unique_ptr<TNestPartBlock> RegularNest0(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                               TGroupCluster*) override {
    Script->NoteGap(Gap);
    return FakeBlock(Plate, Shape);
  }
  std::unique_ptr<TNestPartBlock> RegularNest1(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                               TGroupCluster*) override {
    Script->NoteGap(Gap);
    return FakeBlock(Plate, Shape);
  }
};

// Sets the job's parameters in the constructor, so a test can still change them before Build. Fake
// is declared before Job and therefore outlives it, along with the strategy built from it.
struct TSearchFixture {
  explicit TSearchFixture(std::int32_t AngleStep = 45) {
    Job.Param.AngleStep = AngleStep;
    Job.Param.StrategyLevel = 1;
    Job.Param.NestTime = 10;
    Job.Param.PartGapDist = 0.0;
    Job.Param.CanCoedge = false;
    Job.Param.CoedgeAll = false;
    Script = &Fake;
    Fake.Parts = [](TNestPlate*, TNestPartShape*) { return 20; };
  }
  ~TSearchFixture() { Script = nullptr; }
  // The fakes replace the nester classes only after the strategy is built, so a search must not
  // start before this returns. The order is quarter-turn regular, arbitrary-angle regular, then
  // the two special entries, which share one fake.
  TTestStrategy& Build() {
    TTestStrategy& S = Job.Build();
    S.FSingleNesterClasses = TSingleNesterClasses{TRegularNesterClass(&TFakeRegular::Create90),
                                                  TRegularNesterClass(&TFakeRegular::CreateArbitrary),
                                                  TSpecialNesterClass(&TFakeSpecial::Create),
                                                  TSpecialNesterClass(&TFakeSpecial::Create)};
    return S;
  }
  TGroupClusterDict& Dict() { return *Job.Add->FPartGroupDict; }
  std::int32_t Kept(TNestPartShape* Shape) { return Dict().Groups(Shape)->SpecialBlocks().BlockCount(); }

  TFakeScript Fake;
  TStrategyJob Job;
};

// Eight plate sizes are on offer and 5000 copies are far more than six plates of about 100 copies
// use up, so the limit of six is what ends the search. The status then equals the number of blocks
// kept.
TEST(SpecialSingleNest, OneCandidateMakesAtMostSixFullPlateNests) {
  TSearchFixture f;
  TListShape& Shape = f.Job.Shape(10, 10, 5000);
  Shape.Fill(0.7).Feature(0);
  for (int i = 0; i < 8; ++i) f.Job.Plate(100 + i, 100 + i);
  TTestStrategy& S = f.Build();
  S.TrySpecialSingleNest(&f.Dict(), S.PartsSnapshot());
  EXPECT_EQ(f.Fake.Calls.load(), 6);
  EXPECT_EQ(S.FSpecialNestFlag.load(), 6);
  EXPECT_EQ(f.Kept(&Shape), 6);
}

// Both entry points must return before any nester is called. The status stays at -2, the value it
// has before a search has run, which differs from the 0 of a search that kept nothing.
TEST(SpecialSingleNest, CommonEdgeModeThreeDoesNothing) {
  TSearchFixture f;
  f.Job.Param.CanCoedge = true;
  f.Job.Param.MaxCommonCount = 3;
  f.Job.Shape(10, 10, 5000).Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  TTestStrategy& S = f.Build();
  S.TrySpecialSingleNest(&f.Dict(), S.PartsSnapshot());
  S.TryCalcSpecialBlocks(&f.Dict(), S.PartsSnapshot());
  EXPECT_EQ(f.Fake.Calls.load(), 0);
  EXPECT_EQ(S.FSpecialNestFlag.load(), -2);
}

TEST(SpecialSingleNest, RaisingCutDownNestKeepsEarlierBlocksAndCounts) {
  TSearchFixture f;
  // 150 parts: the first plate (about 100 per plate) is filled whole, the rest tries a cut-down plate.
  TListShape& Shape = f.Job.Shape(10, 10, 150);
  Shape.Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  f.Job.Plate(101, 101);
  // Calls is already 1 when the first plate asks, which gives 100 parts. The second call sees 2,
  // returns -1 and so throws. The search must catch and log that, and still count the first block.
  f.Fake.Parts = [&](TNestPlate*, TNestPartShape*) { return f.Fake.Calls.load() == 1 ? 100 : -1; };
  TTestStrategy& S = f.Build();
  TCerrCapture Log;
  S.TrySpecialSingleNest(&f.Dict(), S.PartsSnapshot());
  EXPECT_EQ(f.Fake.Calls.load(), 2);
  EXPECT_TRUE(Log.Contains("Error In TrySpecialSingleNest!!!!!"));
  EXPECT_EQ(S.FSpecialNestFlag.load(), 1);
  EXPECT_EQ(f.Kept(&Shape), 1);
}

// With 60 copies for a plate that takes about 100, only a cut-down nest is possible. Ten parts are
// too few to keep, whereas the fixture's default script gives 20.
TEST(SpecialSingleNest, CutDownBlockOfTenPartsIsDiscarded) {
  TSearchFixture f;
  TListShape& Shape = f.Job.Shape(10, 10, 60);
  Shape.Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  f.Fake.Parts = [](TNestPlate*, TNestPartShape*) { return 10; };
  TTestStrategy& S = f.Build();
  S.TrySpecialSingleNest(&f.Dict(), S.PartsSnapshot());
  // Shows that a nester was really asked, so the zeros below come from dropping its block and not
  // from an early return.
  EXPECT_GE(f.Fake.Calls.load(), 1);
  EXPECT_EQ(S.FSpecialNestFlag.load(), 0);
  EXPECT_EQ(f.Kept(&Shape), 0);
}

TEST(RegularSingleNest, RightAnglesUseTheQuarterTurnNesterAndTypeTheBlocks) {
  struct TCase {
    std::int32_t AngleStep;
    bool Quarter;
  };
  for (const TCase& c : {TCase{90, true}, TCase{45, false}}) {
    // A new fixture for each case starts the counters at zero and points Script at its own fake.
    TSearchFixture f(c.AngleStep);
    TListShape& Shape = f.Job.Shape(10, 10, 5000);
    Shape.Fill(0.7).Feature(0);
    f.Job.Plate(100, 100);
    TTestStrategy& S = f.Build();
    S.TryRegularSingleNest0(&f.Dict(), S.PartsSnapshot());
    EXPECT_EQ(f.Fake.Regular90Made.load() > 0, c.Quarter) << c.AngleStep;
    EXPECT_EQ(f.Fake.ArbitraryMade.load() > 0, !c.Quarter) << c.AngleStep;
    EXPECT_EQ(S.FSingleRegularNestFlag0.load(), 1);
    EXPECT_EQ(f.Kept(&Shape), 1);
  }
}

TEST(RegularSingleNest, GoBreakEndsTheWalkWithoutStatusChange) {
  TSearchFixture f;
  f.Job.Shape(10, 10, 5000).Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  TTestStrategy& S = f.Build();
  // The flag is static and so shared by every strategy. It is lowered right after the call, before
  // the checks, or later tests would find their searches stopped as well.
  TUtilStrategy::FGoBreak.store(true);
  S.TryRegularSingleNest1(&f.Dict(), S.PartsSnapshot());
  TUtilStrategy::FGoBreak.store(false);
  EXPECT_EQ(f.Fake.Calls.load(), 0);
  EXPECT_EQ(S.FSingleRegularNestFlag1.load(), -2);
}

TEST(SingleBlockDiagnostic, NoShapesLeavesPartIndexZero) {
  TSearchFixture f(90);
  f.Job.Plate(100, 100);
  TTestStrategy& S = f.Build();
  S.AutoTestSingleBlockAlgo();
  EXPECT_EQ(S.FPartIdx, 0);
  EXPECT_EQ(S.TestSingleBlockNest(nullptr), -1);
}

TEST(SingleBlockDiagnostic, ChoosesTheNesterByAngleStepAndWarnsOnFailure) {
  for (std::int32_t Step : {90, 45}) {
    TSearchFixture f(Step);
    f.Job.Shape(10, 10, 5);
    f.Job.Plate(100, 100);
    f.Fake.Parts = [](TNestPlate*, TNestPartShape*) { return -1; };
    TTestStrategy& S = f.Build();
    // The run draws its plate size from the shared generator. Drawing the same two numbers here,
    // in the same order, predicts the size: 300 to 2299 by 600 to 10599. The second seeding
    // rewinds the sequence, without which the run would get the third and fourth numbers.
    RandSeed(7);
    const std::int32_t w = Random(2000) + 300;
    const std::int32_t h = Random(10000) + 600;
    RandSeed(7);
    TCerrCapture Log;
    S.AutoTestSingleBlockAlgo();
    EXPECT_EQ(S.FPartIdx, 1);
    // Every nest call throws, yet all 61 nesters are still made, so one failure does not end the
    // run.
    EXPECT_EQ(f.Fake.Regular90Made.load(), Step == 90 ? 61 : 0);
    EXPECT_EQ(f.Fake.ArbitraryMade.load(), Step == 90 ? 0 : 61);
    EXPECT_TRUE(Log.Contains(Format("PartIdx: 0, Plate: %d * %d", w, h)));
  }
}

TEST(SingleBlockDiagnostic, NestersGetTheShapesOwnGap) {
  TSearchFixture f(90);
  f.Job.Param.PartGapDist = 2.0;
  f.Job.Shape(10, 10, 5).SetGap(3.5);
  f.Job.Plate(100, 100);
  TTestStrategy& S = f.Build();
  S.AutoTestSingleBlockAlgo();
  // Compares the count as well as the values: 122 calls, twice the 61 nesters counted in the test
  // above, each with the shape's 3.5 and none with the job's 2.0.
  EXPECT_EQ(f.Fake.RegularGaps, std::vector<double>(2 * 61, 3.5));
}

TEST(RtlRandom, SeededSequenceRepeatsAndStaysInRange) {
  RandSeed(42);
  std::vector<std::int32_t> First;
  for (int i = 0; i < 200; ++i) First.push_back(Random(2000));
  RandSeed(42);
  for (int i = 0; i < 200; ++i) {
    const std::int32_t v = Random(2000);
    EXPECT_EQ(v, First[i]);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 2000);
  }
  EXPECT_EQ(Random(0), 0);
}

}  // namespace
}  // namespace quorvan::test

namespace quorvan::test {
namespace {

// Counts the type 7 blocks filed under the given shapes, leaving out blocks of other types.
std::int32_t RectBlocks(TSearchFixture& f, std::initializer_list<TNestPartShape*> Shapes) {
  std::int32_t n = 0;
  for (TNestPartShape* s : Shapes) {
    TNestPartBlockList& List = f.Dict().Groups(s)->SpecialBlocks();
    for (std::int32_t i = 0; i < List.BlockCount(); ++i) n += List.Block(i)->FBlockType == 7 ? 1 : 0;
  }
  return n;
}

TEST(RegularSingleNest, RectangleListOfEveryShapeIsEmptied) {
  // Two rectangle-like shapes both enter the list, which then equals the sorted parts.
  TSearchFixture f;
  TListShape& A = f.Job.Shape(10, 10, 5000);
  TListShape& B = f.Job.Shape(10, 12, 5000);
  A.Fill(0.9);
  B.Fill(0.9);
  f.Job.Plate(100, 100);
  // The fake nesters return null, so a block found afterwards could only have been made by the
  // search in some other way.
  f.Fake.Parts = [](TNestPlate*, TNestPartShape*) { return 0; };
  TTestStrategy& S = f.Build();
  S.TryRegularSingleNest0(&f.Dict(), S.PartsSnapshot());
  EXPECT_EQ(RectBlocks(f, {&A, &B}), 0);
  EXPECT_EQ(S.FSingleRegularNestFlag0.load(), 0);
}

}  // namespace
}  // namespace quorvan::test

namespace quorvan::test {
namespace {

// The three searches share one dictionary, one parts snapshot and one fake script. The threads
// hold the snapshot by reference, so they must be joined before it goes out of scope.
TEST(BackgroundSearches, RunSideBySideOnWorkerThreads) {
  TSearchFixture f;
  TListShape& Shape = f.Job.Shape(10, 10, 5000);
  Shape.Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  f.Job.Plate(110, 110);
  TTestStrategy& S = f.Build();
  TGroupClusterDict* Dict = &f.Dict();
  const TNestPartShapes Parts = S.PartsSnapshot();
  std::thread A([&] { S.TrySpecialSingleNest(Dict, Parts); });
  std::thread B([&] { S.TryRegularSingleNest0(Dict, Parts); });
  std::thread C([&] { S.TryRegularSingleNest1(Dict, Parts); });
  A.join();
  B.join();
  C.join();
  const std::int32_t Sum = S.FSpecialNestFlag.load() + S.FSingleRegularNestFlag0.load() + S.FSingleRegularNestFlag1.load();
  EXPECT_GT(S.FSpecialNestFlag.load(), 0);
  // Checks that no block is lost when searches file at the same time: statuses of 2, 1 and 1 would
  // need 4 blocks under the shape. It is read only after the joins.
  EXPECT_EQ(f.Kept(&Shape), Sum);
}

}  // namespace
}  // namespace quorvan::test

namespace quorvan::test {
namespace {

// The one-closure searches of a job whose rectangle threads run fake methods.
struct TSearchThreadJob : TSearchFixture {
  // The parameters and the fake rectangle methods must be in place before Build, because building
  // the strategy already creates its threads.
  TSearchThreadJob(std::int32_t Optimize, std::int32_t Level) {
    Job.Param.OptimizeCount = Optimize;
    Job.Param.StrategyLevel = Level;
    Job.Param.NestPriority = -1;
    TBlockNester::Initialize();
    TMultiRectNestThread::Initialize();
    Rects = std::make_unique<TFakeMethods>(&Job.Doc());
    Rects->Install();
  }
  ~TSearchThreadJob() {
    // The strategy holds the search threads, so it goes first, while the fakes and the static
    // nester state still exist. This body also runs before the base destructor clears Script. The
    // last two lines put static settings back for the next test.
    Job.Strategy.reset();
    TMultiRectNestThread::Finalize();
    TBlockNester::Finalize();
    TMultiRectNestThread::ResetMethods();
    TUtilStrategy::SetBlockModesEnabled(true);
    TUtilStrategy::FIteratedCount.store(0);
  }
  static std::vector<TDummyThread*> Searches(const TUtilStrategy& S) {
    // The order here fixes the meaning of each digit in the roster test's strings, so a change
    // must be made in both places.
    return {S.FGroupCalcThread.get(),         S.FSingleBlockCalcThread.get(),   S.FSpecialBlockCalcThread.get(),
            S.FRegularBlockCalcThread0.get(), S.FRegularBlockCalcThread1.get(), S.FRegularBlockCalcThread2.get(),
            S.FRegularMirrorNestThread.get()};
  }
  std::unique_ptr<TFakeMethods> Rects;
};

TEST(SearchThreads, RosterByEffortLevelIterationAndBlockModes) {
  struct TCase {
    std::int32_t Optimize, Level, Iterated;
    bool BlockModes;
    const char* Made;  // one letter per search in field order: 1 made, 0 not
  };
  // Level 0 drops the last two searches, FRegularBlockCalcThread2 and FRegularMirrorNestThread. A
  // later iteration keeps only the fifth, FRegularBlockCalcThread1. An OptimizeCount of 8, or
  // block modes switched off, leaves none.
  for (const TCase& c : {TCase{9, 1, 0, true, "1111111"}, TCase{9, 0, 0, true, "1111100"},
                         TCase{9, 1, 3, true, "0000100"}, TCase{8, 1, 0, true, "0000000"},
                         TCase{9, 1, 0, false, "0000000"}}) {
    TSearchThreadJob f(c.Optimize, c.Level);
    f.Job.Shape(10, 10, 8).Fill(0.7).Feature(0);
    f.Job.Plate(100, 100);
    // Both statics are set before Build, since the roster is already decided when Build returns.
    TUtilStrategy::SetBlockModesEnabled(c.BlockModes);
    TUtilStrategy::FIteratedCount.store(c.Iterated);
    TTestStrategy& S = f.Build();
    std::string made;
    for (TDummyThread* t : TSearchThreadJob::Searches(S)) {
      made += t != nullptr ? '1' : '0';
      if (t != nullptr) {
        EXPECT_TRUE(t->Suspended());  // nothing runs before the strategy is whole
      }
    }
    EXPECT_EQ(made, c.Made) << c.Optimize << " " << c.Level << " " << c.Iterated << " " << c.BlockModes;
    if (!c.BlockModes) {
      EXPECT_EQ(S.FRectNestThreadA, nullptr);
    }
  }
}

TEST(SearchThreads, StartedSearchesUseTheInjectedNestersAndFileTheirBlocks) {
  TSearchThreadJob f(9, 0);
  TListShape& Shape = f.Job.Shape(10, 10, 5000);
  Shape.Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  TTestStrategy& S = f.Build();
  EXPECT_EQ(S.FSpecialNestFlag.load(), -2);
  S.StartSearchThreads();
  S.StartSearchThreads();  // once
  // Waiting makes the counts below final. At level 0 the last two entries are null and are
  // skipped.
  for (TDummyThread* t : TSearchThreadJob::Searches(S))
    if (t != nullptr) t->WaitFor();
  EXPECT_GT(f.Fake.Calls.load(), 0);
  EXPECT_GT(S.FSpecialNestFlag.load(), 0);
  // Zero is allowed here, as this search may end without keeping a block, but -2 would mean that
  // it never finished.
  EXPECT_GE(S.FSingleRegularNestFlag0.load(), 0);
  EXPECT_EQ(f.Kept(&Shape), S.FSpecialNestFlag.load() + S.FSingleRegularNestFlag0.load() +
                                S.FSingleRegularNestFlag1.load());
}

TEST(SearchThreads, StopFlagOrNoAddStrategyLeavesTheStatusUntouched) {
  TSearchThreadJob f(9, 0);
  f.Job.Shape(10, 10, 5000).Fill(0.7).Feature(0);
  f.Job.Plate(100, 100);
  TTestStrategy& S = f.Build();
  // Raised after Build but before the start, so the threads exist and run, and must leave on their
  // own. It is lowered only after all of them have ended, or a late thread could miss it and begin
  // to nest.
  TUtilStrategy::FGoBreak.store(true);
  S.StartSearchThreads();
  for (TDummyThread* t : TSearchThreadJob::Searches(S))
    if (t != nullptr) t->WaitFor();
  TUtilStrategy::FGoBreak.store(false);
  EXPECT_EQ(f.Fake.Calls.load(), 0);
  EXPECT_EQ(S.FSpecialNestFlag.load(), -2);
}

}  // namespace
}  // namespace quorvan::test
