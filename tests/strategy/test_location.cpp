// Choice of location, region threads, new positions and renewal of the decision in hand.
#include <gtest/gtest.h>

#include "engine/AutoCoedgeCalculator.h"
#include "platform/log/ErrorLog.h"
#include "strategy/LocationTestUtil.h"

namespace quorvan::test {
namespace {

// ChooseLocation returns -1 for an index it skips and the chosen index otherwise. A new entry in
// Calls is the sign that the placement step was reached, so the test compares the length of Calls
// before and after the call instead of trusting the return value alone.
TEST(ChooseLocation, LockedPartsSkipOffGridIndexes) {
  struct TCase {
    std::int32_t RotStep;
    std::uint8_t Mode;
    std::vector<std::int32_t> Tried;  // indexes 0..3 that reach the placement
  };
  const std::vector<TCase> cases = {{90, 0, {0, 2}}, {90, 1, {}}, {180, 0, {0, 1, 2, 3}}};
  for (const TCase& c : cases) {
    TNsParam p;
    p.RotStep = c.RotStep;
    TLocationFixture f(10, 5, 4, 100, 50, p);
    f.Part->SetIsLock(true);
    f.S->FUseRegular = c.Mode;
    std::vector<std::int32_t> tried;
    for (std::int32_t i = 0; i < 4; ++i) {
      const std::size_t before = f.S->Calls.size();
      const std::int32_t r = f.S->ChooseLocation(f.Part.get(), i, *f.S->FTranses, false, 0);
      if (f.S->Calls.size() > before) tried.push_back(i);
      else EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(tried, c.Tried) << "RotStep " << c.RotStep << " mode " << int(c.Mode);
    // A skipped index adds one to FAvoidCount. With RotStep 90 in mode 0, indexes 1 and 3 are
    // skipped, so the count is 4 - 2 = 2; in mode 1 it is 4, and with RotStep 180 it stays 0.
    EXPECT_EQ(f.S->FAvoidCount, 4 - static_cast<std::int32_t>(c.Tried.size()));
  }
}

// One copy against a plate ratio of 2 leaves no full set, so _nestAmount becomes 0 and the call
// ends with -1 before the engine or the placement is used. FAvoidCount starts at 7 so that either
// a reset or an increment would show.
TEST(ChooseLocation, AmountBelowPlateRatioChangesOnlyTheCopyCount) {
  TLocationFixture f(10, 5, 1);
  f.Plate->SetRatio(2);
  const std::int64_t engine = f.EngineCalls();
  f.S->FAvoidCount = 7;
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, false, 0), -1);
  EXPECT_EQ(f.S->_nestAmount, 0);
  EXPECT_EQ(f.S->FAvoidCount, 7);
  EXPECT_EQ(f.S->FNestChoice, 0);
  EXPECT_TRUE(f.S->Calls.empty());
  EXPECT_EQ(f.EngineCalls(), engine);
}

// A return of -2 means the part has no room, as opposed to the -1 of a skipped index. FAvoidCount
// equals the iteration here: it stays 0 in iteration 0 and rises to 1 in iteration 1.
TEST(ChooseLocation, NoRoomGivesMinusTwoAndCountsFromTheSecondIteration) {
  // A part taller than the plate: empty region without asking the engine.
  for (std::int32_t iteration : {0, 1}) {
    TLocationFixture f(10, 60, 4);
    f.S->FAutoNestCount = iteration;
    const std::int64_t engine = f.EngineCalls();
    EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, false, 0), -2);
    EXPECT_EQ(f.EngineCalls(), engine);
    EXPECT_EQ(f.S->FAvoidCount, iteration);
    EXPECT_TRUE(f.S->Calls.empty());
  }
  // A part that is not taller but wider than the plate: the engine answers an empty region.
  TLocationFixture g(120, 5, 4);
  g.S->FAutoNestCount = 1;
  const std::int64_t engine = g.EngineCalls();
  EXPECT_EQ(g.S->ChooseLocation(g.Part.get(), 0, *g.S->FTranses, false, 0), -2);
  EXPECT_EQ(g.EngineCalls(), engine + 1);
  EXPECT_EQ(g.S->FAvoidCount, 1);
}

// The index picks the rotation, index 1 giving 90 degrees, and an accepted candidate returns that
// same index. The commit fills the translations, choice, shape, angle and region list together.
TEST(ChooseLocation, AcceptedCandidateIsCommittedWithArrayVectors) {
  TLocationFixture f(10, 5, 4);
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 1, *f.S->FTranses, false, 0), 1);
  ASSERT_EQ(f.S->FTranses->size(), 1u);
  EXPECT_EQ(f.S->FNestChoice, 1);
  EXPECT_EQ(f.S->FDecideShape, f.Part.get());
  EXPECT_DOUBLE_EQ(f.S->FDecideAngle, 90.0);
  EXPECT_EQ(f.S->FCurrNfps->size(), 1u);
  // More than one copy per plate: the placement got array vectors (no common edges here).
  ASSERT_EQ(f.S->Calls.size(), 1u);
  EXPECT_GT(f.S->Calls[0].Info.ArrayTrans1.Length(), 1e-6);
  EXPECT_EQ(f.S->FSchemeCoedge, 0);
  // One copy per plate ratio: the vectors stay zero and no calculator is made.
  TLocationFixture g(10, 5, 1);
  int made = 0;
  // The factory counts its calls and hands back a null calculator. It is installed after f has
  // finished, so the count belongs to g alone.
  TCoedgeCalculatorFactoryGuard guard([&](auto&&...) {
    ++made;
    return std::unique_ptr<TAutoCoedgeNFPCalculator>();
  });
  // A nonzero common-edge amount leaves the single copy as the reason why no calculator is
  // requested.
  g.S->FMaxCoedgeAmount = 5;
  EXPECT_EQ(g.S->ChooseLocation(g.Part.get(), 0, *g.S->FTranses, false, 0), 0);
  EXPECT_EQ(g.S->Calls[0].Info.ArrayTrans1, TPoint2D());
  EXPECT_EQ(made, 0);
}

// A common-edge calculator that answers fixed steps.
class TFixedCoedge : public TAutoCoedgeNFPCalculator {
 public:
  // The setters discard their input and GetArrayInfo returns the constructor's value, so the steps
  // under test do not depend on the box or pattern handed in.
  explicit TFixedCoedge(TArrayInfo a) : FA(a) {}
  void SetBoundBox(const TRect2D&) override {}
  void SetArrayInfo(const TArrayInfo&) override {}
  TArrayInfo GetArrayInfo() override { return FA; }
  TArrayInfo FA;
};

TEST(ChooseLocation, CommonEdgeStepsReplaceTheArrayPattern) {
  TLocationFixture f(10, 5, 4);
  // The fixed steps equal the part's own 10 × 5 box: 5 up and 10 across. The guard has to stay
  // alive through both ChooseLocation calls, since both rely on this calculator.
  TCoedgeCalculatorFactoryGuard guard(
      [](auto&&...) { return std::make_unique<TFixedCoedge>(TArrayInfo::Create({0, 5}, {10, 0})); });
  f.S->FMaxCoedgeAmount = 1000000;
  f.S->FUseRectArray = 1;  // enough common-cut parts for the plate: both steps match the box
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, false, 0), 0);
  EXPECT_EQ(f.S->FSchemeCoedge, 1);
  EXPECT_EQ(f.S->FUseRectArray, 1);
  EXPECT_EQ(f.S->Calls.back().Info.ArrayTrans2, TPoint2D(10, 0));
  // Fewer common-cut parts than the plate holds: the Y step, and the rect mode goes to 0.
  f.S->FMaxCoedgeAmount = 3;
  f.S->FTranses->clear();
  // The first call left a committed candidate and its height in the fixture. Emptying the
  // translations and raising the height to 1e300 gives the second call nothing to beat.
  f.S->FGravAvgHeight = 1e300;
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, false, 0), 0);
  EXPECT_EQ(f.S->FUseRectArray, 0);
  EXPECT_EQ(f.S->Calls.back().Info.ArrayTrans1, TPoint2D(0, 5));
}

// Visited scripts the answers of successive placements: a value from 0 up names a visited node, -1
// a fresh position. The first candidate repeats node 2 in both cases, which triggers the second
// try; the second candidate replaces it only if it is fresh.
TEST(ChooseLocation, SecondTryKeepsTheFirstCandidateWhenTheSecondRepeatsToo) {
  struct TCase {
    std::int32_t SecondVisited;
    bool SecondWins;
  };
  for (const TCase& c : {TCase{1, false}, TCase{-1, true}}) {
    TLocationFixture f(10, 5, 4);
    // The 20 × 20 corner part pushes the first candidate to x = 20, so the second lands at 21 and
    // the final x tells which of the two was kept.
    f.PlaceCornerPart(20, 20);
    f.Part->SetFill(0.8);
    f.S->FRectRatio = 1;
    f.S->Visited = {2, c.SecondVisited};
    EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, true, 0), 0);
    ASSERT_EQ(f.S->Calls.size(), 2u);
    EXPECT_TRUE(f.S->Calls[1].HadPrevious);
    ASSERT_EQ(f.S->FTranses->size(), 1u);
    // The double moves the second candidate one unit to the right of the first.
    const double firstX = 20.0;
    EXPECT_DOUBLE_EQ((*f.S->FTranses)[0].x, c.SecondWins ? firstX + 1.0 : firstX);
    if (c.SecondWins) {
      EXPECT_EQ(f.S->FNodeVisited, -1);
      EXPECT_EQ(f.S->FBranchIdx, -1);
    } else {
      EXPECT_EQ(f.S->FNodeVisited, 2);
      EXPECT_EQ(f.S->FBranchIdx, 2);
    }
  }
}

// The last argument is how many following rotations are computed ahead on threads. Index 0 with 2
// starts 90 and 180; index 1 with 2 wants 180 and 270 and starts just the latter, hence 2 and then
// 3 threads.
TEST(RegionThreads, OneThreadPerMissingKeyAndTheStoreServesTheDriver) {
  TLocationFixture f(10, 5, 4);
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, false, 2), 0);  // keys 90, 180
  EXPECT_EQ(f.S->FPartAllNFPThreads->Count(), 2u);
  f.S->FTranses->clear();
  f.S->FGravAvgHeight = 1e300;
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 1, *f.S->FTranses, false, 2), 1);  // 180 present, 270 new
  EXPECT_EQ(f.S->FPartAllNFPThreads->Count(), 3u);
  EXPECT_FALSE(f.S->_nfpCalced);
  // The threads must finish before the engine calls are counted, or a late one would raise the
  // number after the baseline was taken. Index 2 then needs 180 degrees, which is already stored,
  // so the count stays put and _nfpCalced is true.
  f.S->WaitForNFPThreads();
  const std::int64_t engine = f.EngineCalls();
  f.S->FTranses->clear();
  f.S->FGravAvgHeight = 1e300;
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 2, *f.S->FTranses, false, 0), 2);
  EXPECT_TRUE(f.S->_nfpCalced);
  EXPECT_EQ(f.EngineCalls(), engine);
  // This empties both the thread list and the region store, so the 180 degree key served a moment
  // ago is gone.
  f.S->InitilizePartAllNFP();
  EXPECT_EQ(f.S->FPartAllNFPThreads->Count(), 0u);
  TNFP nfp;
  EXPECT_FALSE(f.S->FPartAllNFP->TryGet(TUtilStrategy::NFPAngleKey(180.0), nfp));
  f.S->WaitForNFPThreads();  // nothing to wait for
}

// The failure is confined to the worker thread: key 90 stays absent and the error is logged. Index
// 1 then needs that same angle, finds no stored region and computes it on the calling thread,
// which _nfpCalced = false shows.
TEST(RegionThreads, AFailingThreadFilesNothingAndTheDriverComputesTheRegion) {
  TLocationFixture f(10, 5, 4);
  TCerrCapture log;
  f.Part->FailOffThread = true;
  f.S->ChooseLocation(f.Part.get(), 0, *f.S->FTranses, false, 1);
  f.S->WaitForNFPThreads();
  TNFP nfp;
  EXPECT_FALSE(f.S->FPartAllNFP->TryGet(TUtilStrategy::NFPAngleKey(90.0), nfp));
  bool logged = false;
  for (const std::string& l : log.Lines()) logged = logged || l.find("PreCalcPartAllNFP") != std::string::npos;
  EXPECT_TRUE(logged);
  f.S->FTranses->clear();
  f.S->FGravAvgHeight = 1e300;
  EXPECT_EQ(f.S->ChooseLocation(f.Part.get(), 1, *f.S->FTranses, false, 0), 1);
  EXPECT_FALSE(f.S->_nfpCalced);
}

// A key is the angle in thousandths of a degree. 0.0005 scales to 0.5 and goes to the even 0,
// while 0.0015 scales to 1.5 and goes to 2; rounding halves up would give 1 for the first.
TEST(RegionThreads, KeysRoundHalfToEvenAndReplace) {
  EXPECT_EQ(TUtilStrategy::NFPAngleKey(90.0), 90000);
  EXPECT_EQ(TUtilStrategy::NFPAngleKey(0.0005), 0);
  EXPECT_EQ(TUtilStrategy::NFPAngleKey(0.0015), 2);
  TLocationFixture f(10, 5, 4);
  f.S->PreCalcPartAllNFP(f.Part.get(), 0.0);
  // Key 0 already holds the region computed by the line above. Despite its name, TryAdd overwrites
  // it, which the empty Paths confirm.
  f.S->FPartAllNFP->TryAdd(0, TNFP());
  TNFP nfp;
  ASSERT_TRUE(f.S->FPartAllNFP->TryGet(0, nfp));
  EXPECT_TRUE(nfp.Paths.empty());
}

// Code -1 is returned both when nothing was tried and after a placement was tried, so Tried is
// checked separately. The cases sit on either side of a limit: angle step 90 passes and 91 gives
// -3, fill 0.35 passes and 0.34 gives -2.
TEST(TryNewPosition, CodesAndGates) {
  struct TCase {
    const char* Name;
    std::function<void(TLocationFixture&)> Set;
    bool EmptyList;
    std::int32_t Code;
    bool Tried;
  };
  const std::vector<TCase> cases = {
      {"empty list, locked", [](TLocationFixture& f) { f.Part->SetIsLock(true); }, true, -1, false},
      {"angle step 90", [](TLocationFixture& f) { f.S->FNestParam.AngleStep = 90; }, false, -1, true},
      {"angle step 91", [](TLocationFixture& f) { f.S->FNestParam.AngleStep = 91; }, false, -3, false},
      {"fill 0.35", [](TLocationFixture& f) { f.Part->SetFill(0.35); }, false, -1, true},
      {"fill 0.34", [](TLocationFixture& f) { f.Part->SetFill(0.34); }, false, -2, false},
      {"first iteration, selection 12",
       [](TLocationFixture& f) {
         // FIteratedCount is a static member, not part of the fixture's strategy, so a case that
         // depends on it sets it itself.
         TUtilStrategy::FIteratedCount = 0;
         f.S->FSelectionHeuristics = 12;
         f.S->FTryAllParts = 1;
       },
       false, -1, false},
      {"selection 12, try all parts 2",
       [](TLocationFixture& f) {
         TUtilStrategy::FIteratedCount = 0;
         f.S->FSelectionHeuristics = 12;
         f.S->FTryAllParts = 2;
       },
       false, -1, true},
  };
  for (const TCase& c : cases) {
    TLocationFixture f(10, 25, 4, 100, 50);  // exactly half the plate's height
    c.Set(f);
    const TVPoint2DList list = c.EmptyList ? TVPoint2DList{} : TVPoint2DList{{3, 3}};
    EXPECT_EQ(f.S->TryNewPosition(f.Part.get(), 0.0, list), c.Code) << c.Name;
    EXPECT_EQ(!f.S->Calls.empty(), c.Tried) << c.Name;
    if (c.Tried) {
      EXPECT_TRUE(f.S->Calls[0].HadPrevious) << c.Name;
      EXPECT_EQ(f.S->Calls[0].Count, 4) << c.Name;
    }
  }
  // One unit above half the plate's height (26 against 25) is enough for -2, while the 25 high
  // part of the cases above still passes.
  TLocationFixture tall(10, 26, 4, 100, 50);
  EXPECT_EQ(tall.S->TryNewPosition(tall.Part.get(), 0.0, {{3, 3}}), -2);
}

// A candidate that repeats node 3 leaves the translations empty; a fresh one (-1) is committed.
// The column step, part height 5 plus the gap distance, is set in both cases, with the second
// vector zero.
TEST(TryNewPosition, CommitsOnlyAFreshCandidateAndSetsTheColumnStep) {
  for (std::int32_t visited : {3, -1}) {
    TLocationFixture f(10, 5, 1);
    f.S->FGravAvgHeight = 1e300;
    f.S->Visited = {visited};
    f.S->TryNewPosition(f.Part.get(), 0.0, {{3, 3}});
    EXPECT_EQ(f.S->FArrayInfo.ArrayTrans1, TPoint2D(0, 5 + f.Part->GetGapDist()));
    EXPECT_EQ(f.S->FArrayInfo.ArrayTrans2, TPoint2D(0, 0));
    EXPECT_EQ(f.S->FTranses->empty(), visited >= 0);
  }
}

// RenewPartResult moves the pending alternatives into FOtherTranses and empties the pending list.
// It replaces what the previous commit left: after two alternatives and then one, a single entry
// of two points remains, not three entries.
TEST(Renewal, SecondCommitKeepsOnlyItsAlternatives) {
  TLocationFixture f(10, 5, 4);
  TSchemeInfo info;
  info.NestAngle = 90;
  info.CurrAMount = 3;
  f.S->FCurrOtherTranses->push_back({{1, 1}});
  f.S->FCurrOtherTranses->push_back({{2, 2}});
  f.S->RenewPartResult(f.Part.get(), {{0, 0}}, *f.S->FTranses, info);
  EXPECT_EQ(f.S->FOtherTranses->size(), 2u);
  EXPECT_TRUE(f.S->FCurrOtherTranses->empty());
  f.S->FCurrOtherTranses->push_back({{5, 5}, {6, 6}});
  f.S->RenewPartResult(f.Part.get(), {{1, 0}}, *f.S->FTranses, info);
  ASSERT_EQ(f.S->FOtherTranses->size(), 1u);
  EXPECT_EQ((*f.S->FOtherTranses)[0].size(), 2u);
  EXPECT_EQ(*f.S->FTranses, (TVPoint2DList{{1, 0}}));
  EXPECT_EQ(f.S->FLeastShapeAmount, 3);
  EXPECT_EQ(f.S->FLeastPartAmount, 3);
}

// The attach angle in mode 6 is the special angle less the initial one: 30 - 90 = -60.
TEST(Renewal, AttachAngleByModeAndTheMoveOfHeuristic14) {
  TLocationFixture f(10, 5, 4);
  TSchemeInfo info;
  f.S->FUseRegular = 6;
  f.S->FSpecNestAngle = 30;
  f.S->FInitialAngle = 90;
  f.S->RenewPartResult(f.Part.get(), {{0, 0}}, *f.S->FTranses, info);
  EXPECT_DOUBLE_EQ(f.S->FAttachAngle, -60.0);
  // Heuristic 14, mode 4, 20 translations: the part moves only below 13 left.
  for (std::int32_t left : {12, 13}) {
    TLocationFixture g(10, 5, 4);
    auto big = RectPart(g.Job.Doc, 30, 30, 1);
    // The part starts at index 0 with hull 50, ahead of one with hull 900. Finding the larger one
    // at index 0 afterwards therefore proves the move, which happens with 12 copies left but not
    // with 13.
    g.Parts.Add(big.get());  // the larger hull follows the part
    g.S->FPlacementHeuristics = 14;
    g.S->FUseRegular = 4;
    g.S->FArrayAmountEnough = true;
    TSchemeInfo i2;
    i2.CurrAMount = left;
    g.S->RenewPartResult(g.Part.get(), TVPoint2DList(20, TPoint2D()), *g.S->FTranses, i2);
    EXPECT_EQ(g.Parts[0] == big.get(), left == 12) << left;
  }
}

}  // namespace
}  // namespace quorvan::test
