// The frame of the regular nesters: creation, run set-up, the entries with their order, guard,
// stop flag and bench switch, the finishing step, the common-edge bookkeeping, the angle tests and
// the keep-more rule.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/JobUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/NestError.h"
#include "regular/RegularTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// The first three arguments are plain bools in the order all, safe gap, can coedge, so a swapped
// pair still compiles and silently tests another mode. Fields not set here keep the defaults of
// TNsParam.
TNsParam CoedgeParam(bool all, bool safeGap, bool canCoedge, std::int32_t maxCommon) {
  TNsParam p;
  p.CoedgeAll = all;
  p.CheckSafeGap = safeGap;
  p.CanCoedge = canCoedge;
  p.MaxCommonCount = maxCommon;
  return p;
}

// Job must stay the first member: Shape and Plate are built from Job.Doc in their initialisers,
// and members are destroyed in reverse order, so the document outlives both. Blocks made by Row
// are built on the raw Shape pointer, which this struct keeps owning.
struct TFrameJob {
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RectShape(Job.Doc, 10, 5);
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 100, 50);
  // A block of n copies in a row.
  std::unique_ptr<TNestPartBlock> Row(int n, double gap = 1.0) {
    std::vector<TPoint2D> at;
    // The shape is 10 wide and the step 12, so neighbours stand 2 apart: copies 0 and 1 cover x
    // from 0 to 10 and from 12 to 22.
    for (int i = 0; i < n; ++i) at.emplace_back(12.0 * i, 0.0);
    return BlockOf(Job.Doc, Shape.get(), at, gap);
  }
};

// Sets a process-wide flag for the scope of a test.
struct TStopScope {
  // The destructor clears the flag even when an ASSERT leaves the test early, so later tests do
  // not run with the stop still set. It sets false and not the former value, so these scopes must
  // not be nested.
  TStopScope() { TBlockNester::SetTerminate(true); }
  ~TStopScope() { TBlockNester::SetTerminate(false); }
};
// Works like TStopScope but the other way round: the normal state is enabled, and the destructor
// always goes back to that.
struct TSwitchOffScope {
  TSwitchOffScope() { SetRegularNestersEnabled(false); }
  ~TSwitchOffScope() { SetRegularNestersEnabled(true); }
};

}  // namespace

TEST(RegularFrame, CreationThroughTheClassReference) {
  const TRegularNesterClass cls = TRegular90::Class();
  EXPECT_TRUE(cls == TRegular90::Class());
  EXPECT_NE(cls.Create(TNsParam()), nullptr);
  // FWithOffset := not CanCoedge or CheckSafeGap; everything else starts empty.
  struct TCase {
    bool CanCoedge, CheckSafeGap, WithOffset;
  };
  for (const TCase c : {TCase{false, false, true}, TCase{true, false, false}, TCase{true, true, true}}) {
    // The case lists CanCoedge first, while CoedgeParam wants the safe gap first, hence the
    // crossed order of the arguments.
    const TProbeRegular n(CoedgeParam(false, c.CheckSafeGap, c.CanCoedge, 2));
    EXPECT_EQ(n.FWithOffset, c.WithOffset) << c.CanCoedge << c.CheckSafeGap;
    EXPECT_TRUE(n.FLadNestTryOriginalAngle && n.FLadNestTryRot90);
    EXPECT_FALSE(n.FPlace180);
    EXPECT_EQ(n.FX, 0.0);
    EXPECT_EQ(n.FGroupList, nullptr);
  }
}

TEST(RegularFrame, InitParamsReadsPlateGapAndShape) {
  TFrameJob f;
  TProbeRegular n;
  n.InitParams(f.Plate.get(), f.Shape.get(), 2.0);
  EXPECT_EQ(n.FX, 100.0);
  EXPECT_EQ(n.FY, 50.0);
  EXPECT_EQ(n.FGap, 2.0);
  EXPECT_EQ(n.FShape, f.Shape.get());
  EXPECT_EQ(n.FGuessNum, 100);  // 100 × 50 / 50 × √1
  EXPECT_EQ(n.FShapeCnt, f.Shape->OutlinePoints());
  // The limit shrinks as the outline gets more points. For a count of 4 it would be 1300 / 5^0.4,
  // about 683.
  EXPECT_NEAR(n.FNfpNumLimit, 1300.0 / std::pow(n.FShapeCnt + 1.0, 0.4), 1e-9);
  // The gap is added once to each side of the shape: 10 + 2 = 12 here and 5 + 2 = 7 for the width.
  EXPECT_NEAR(n.FLen, 12.0, 1e-9);
  EXPECT_NEAR(n.FWide, 7.0, 1e-9);
  // Unlike FLen and FWide this vector does not contain the gap: its length is the bare short side,
  // 5 and not 7.
  EXPECT_NEAR(n.FMabbVec.Length(), 5.0, 1e-9);
  EXPECT_NEAR(n.FRatio, 1.0, 1e-9);
  // A copy of a 10 × 5 rectangle shifted by less than 5 in any direction still overlaps the first
  // one, so 5 is the lower bound; the 0.001 leaves room for rounding.
  EXPECT_GT(n.FMinTrans, 4.999);
  EXPECT_NEAR(n.FMinTrans, n.FMinTransVec.Length(), 1e-12);
  EXPECT_TRUE(n.FWithOffset);
  EXPECT_FALSE(n.FIncSelf);
  ASSERT_NE(n.FGroupList, nullptr);
  // After set-up the lists exist and are empty. That differs from the state before set-up and
  // after finishing, where the pointers are null.
  EXPECT_TRUE(n.FGroupList->Empty() && n.FCoedgeList->empty() && n.FBoundList->empty());

  // A null plate keeps the plate size; a gap of exactly 1e-6 is a gap, below it none.
  TProbeRegular bare;
  bare.InitParams(nullptr, f.Shape.get(), 1e-6);
  EXPECT_EQ(bare.FX, 0.0);
  EXPECT_EQ(bare.FY, 0.0);
  EXPECT_TRUE(bare.FWithOffset);
  // This object was set up with a plate before, so the 100 below can only be the kept value; bare
  // had no earlier plate and stayed at 0. The gap below 1e-6 also switches off FWithOffset, which
  // the same parameters had turned on for a gap of 2.
  n.InitParams(nullptr, f.Shape.get(), 0.9e-6);
  EXPECT_EQ(n.FX, 100.0);
  EXPECT_FALSE(n.FWithOffset);
  EXPECT_THROW(n.InitParams(f.Plate.get(), nullptr, 0.0), ENestError);
}

TEST(RegularFrame, SecondEntryRecomputesEveryFieldWithNewLists) {
  TFrameJob f;
  std::unique_ptr<TNestPart> other = RectShape(f.Job.Doc, 20, 8);
  std::unique_ptr<TNestPlate> plate2 = RectPlate(f.Job.Doc, 300, 200);
  TProbeRegular n;
  // The hook leaves one item in each of the three lists and returns no block, so anything carried
  // over into the second entry would show.
  n.OnL = [&] {
    n.FGroupList->Add(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
    n.FCoedgeList->push_back(std::make_unique<TGroup<TNestedPart*>>());
    n.FBoundList->push_back(TRect2D(0, 0, 1, 1));
    return nullptr;
  };
  bool coedgeEmpty = false;
  // Looks at the lists while the second entry is running; after the entry they are released and
  // could no longer be inspected.
  n.OnRect = [&] {
    coedgeEmpty = n.FCoedgeList->empty() && n.FBoundList->empty();
    return nullptr;
  };
  EXPECT_EQ(n.RegularNest0(f.Plate.get(), f.Shape.get(), 2.0, nullptr), nullptr);
  EXPECT_EQ(n.RegularNest1(plate2.get(), other.get(), 0.0, nullptr), nullptr);
  EXPECT_TRUE(coedgeEmpty);
  EXPECT_EQ(n.ListsFresh, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(n.FGroupList, nullptr);  // released again

  // A new object set up directly with the second plate, shape and gap serves as the reference.
  // Both get the same inputs, so the doubles are compared exactly: any difference means that a
  // value of the first entry was left over.
  TProbeRegular fresh;
  fresh.InitParams(plate2.get(), other.get(), 0.0);
  EXPECT_EQ(n.FX, fresh.FX);
  EXPECT_EQ(n.FY, fresh.FY);
  EXPECT_EQ(n.FGap, fresh.FGap);
  EXPECT_EQ(n.FShape, fresh.FShape);
  EXPECT_EQ(n.FGuessNum, fresh.FGuessNum);
  EXPECT_EQ(n.FShapeCnt, fresh.FShapeCnt);
  EXPECT_EQ(n.FNfpNumLimit, fresh.FNfpNumLimit);
  EXPECT_EQ(n.FLen, fresh.FLen);
  EXPECT_EQ(n.FWide, fresh.FWide);
  EXPECT_EQ(n.FMabbVec, fresh.FMabbVec);
  EXPECT_EQ(n.FMinTransVec, fresh.FMinTransVec);
  EXPECT_EQ(n.FRatio, fresh.FRatio);
  EXPECT_EQ(n.FWithOffset, fresh.FWithOffset);
}

TEST(RegularFrame, EntriesKeepTheEarlierCandidateOnATie) {
  TFrameJob f;
  struct TCase {
    const char* Name;
    int First, Second;  // parts of the two candidates, −1 for none
    int Winner;         // 0 the first, 1 the second, −1 none
  };
  // A candidate replaces the earlier one only with strictly more parts, so 2 against 2 keeps the
  // first. No block ranks below an empty one: −1 against 0 gives the second.
  const TCase cases[] = {
      {"tie", 2, 2, 0}, {"more", 2, 3, 1}, {"fewer", 3, 2, 0}, {"null second", 2, -1, 0},
      {"null first", -1, 2, 1}, {"both null", -1, -1, -1}, {"empty second", -1, 0, 1},
  };
  for (const TCase& c : cases) {
    for (int entry = 0; entry < 2; ++entry) {
      TProbeRegular n;
      // Keeps the addresses of the blocks, since in a tie both have the same count and only the
      // address tells which one came back. The loser may be gone by then, so these pointers are
      // compared and never followed.
      TNestPartBlock* made[2] = {nullptr, nullptr};
      auto maker = [&](int parts, int slot) -> TBlockFn {
        // For −1 the hook itself stays unset, which has to count as a pattern without a result.
        if (parts < 0) return nullptr;
        // parts and slot are captured by value because they are parameters of maker and end with
        // its call, while the hook runs later inside the entry. f and made live longer than the
        // run and can be held by reference.
        return [&, parts, slot] {
          auto b = f.Row(parts);
          made[slot] = b.get();
          return b;
        };
      };
      std::unique_ptr<TNestPartBlock> result;
      // Entry 0 tries L and then Lad and marks the block with kind 7; entry 1 tries Rect and then
      // T and marks it with 9. The order matters because it decides ties.
      if (entry == 0) {
        n.OnL = maker(c.First, 0);
        n.OnLad = maker(c.Second, 1);
        result = n.RegularNest0(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
        EXPECT_EQ(n.Calls, (std::vector<std::string>{"L", "Lad"})) << c.Name;
      } else {
        n.OnRect = maker(c.First, 0);
        n.OnT = maker(c.Second, 1);
        result = n.RegularNest1(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
        EXPECT_EQ(n.Calls, (std::vector<std::string>{"Rect", "T"})) << c.Name;
      }
      if (c.Winner < 0) {
        EXPECT_EQ(result, nullptr) << c.Name;
      } else {
        EXPECT_EQ(result.get(), made[c.Winner]) << c.Name << " entry " << entry;
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->FBlockType, entry == 0 ? 7 : 9) << c.Name;
      }
      EXPECT_EQ(n.FGroupList, nullptr) << c.Name;
    }
  }
}

TEST(RegularFrame, KeepMoreRuleOnBlocksAndLists) {
  TFrameJob f;
  struct TCase {
    int Current, Candidate;  // parts, −1 for none
    bool CandidateWins;
  };
  // The same strict rule as in the entries, tested on the bare functions: 3 against 3 keeps the
  // current one, and an empty candidate replaces a missing one.
  const TCase cases[] = {{-1, -1, false}, {-1, 0, true}, {2, 3, true}, {3, 3, false}, {3, 2, false}, {3, -1, false}};
  for (const TCase& c : cases) {
    std::unique_ptr<TNestPartBlock> cur = c.Current < 0 ? nullptr : f.Row(c.Current);
    std::unique_ptr<TNestPartBlock> cand = c.Candidate < 0 ? nullptr : f.Row(c.Candidate);
    // The addresses are taken before the call, because the call empties the candidate pointer
    // whichever side wins.
    TNestPartBlock* const oldCur = cur.get();
    TNestPartBlock* const oldCand = cand.get();
    KeepMorePartsBlock(cur, cand);
    EXPECT_EQ(cur.get(), c.CandidateWins ? oldCand : oldCur) << c.Current << " " << c.Candidate;
    EXPECT_EQ(cand, nullptr);

    // Builds the list counterpart of the blocks above, with null for −1. All parts lie at the
    // origin, as only their number counts here.
    auto list = [&](int n) -> std::unique_ptr<TNestedParts> {
      if (n < 0) return nullptr;
      auto l = std::make_unique<TNestedParts>(true);
      for (int i = 0; i < n; ++i) l->Add(std::make_unique<TNestedPart>(nullptr, f.Shape.get(), TPoint2D(), 0.0));
      return l;
    };
    std::unique_ptr<TNestedParts> lcur = list(c.Current), lcand = list(c.Candidate);
    TNestedParts* const oldLCur = lcur.get();
    TNestedParts* const oldLCand = lcand.get();
    KeepMorePartsList(lcur, lcand);
    EXPECT_EQ(lcur.get(), c.CandidateWins ? oldLCand : oldLCur) << c.Current << " " << c.Candidate;
    EXPECT_EQ(lcand, nullptr);
  }
}

TEST(RegularFrame, APatternErrorIsOneWarningAndNoBlock) {
  TFrameJob f;
  const struct {
    const char* Name;
    std::function<void()> Raise;
    std::string Text;
  } cases[] = {
      {"nest error", [] { throw ENestError("Error NFP!!!"); }, "Error NFP!!!"},
      {"assertion", [] { QV_ASSERT(false, "Assertion failure"); }, "Assertion failure"},
  };
  for (const auto& c : cases) {
    // Created anew for each case, so the count of one line below covers this run alone.
    TCmdLogCapture log;
    TProbeRegular n;
    TNestPartBlock* lBlock = nullptr;
    // The first pattern succeeds before the second one raises. Its block must survive the error
    // and still go through the finishing step, which is why kind 7 is expected.
    n.OnL = [&] {
      auto b = f.Row(2);
      lBlock = b.get();
      return b;
    };
    n.OnLad = [&]() -> std::unique_ptr<TNestPartBlock> {
      c.Raise();
      return nullptr;
    };
    const std::unique_ptr<TNestPartBlock> result = n.RegularNest0(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    ASSERT_EQ(result.get(), lBlock) << c.Name;
    EXPECT_EQ(result->FBlockType, 7);
    ASSERT_EQ(log.Lines().size(), 1u) << c.Name;
    EXPECT_NE(log.Lines()[0].find("Lad_Nest"), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find(c.Text), std::string::npos) << log.Lines()[0];
  }
  // Other exceptions pass on; the lists are released all the same.
  TProbeRegular n;
  // A std::runtime_error is not turned into a warning, so it must reach the caller; the two checks
  // after it show that the lists are released on this path as well.
  n.OnT = []() -> std::unique_ptr<TNestPartBlock> { throw std::runtime_error("out of memory"); };
  EXPECT_THROW(n.RegularNest1(f.Plate.get(), f.Shape.get(), 1.0, nullptr), std::runtime_error);
  EXPECT_EQ(n.FGroupList, nullptr);
  EXPECT_EQ(n.FCoedgeList, nullptr);
}

TEST(RegularFrame, StopFlagSkipsTheLadderAndTheSwitchSkipsEverything) {
  TFrameJob f;
  {
    // The flag is set before the entry starts, yet L still runs and its block is still finished
    // with kind 7; only the ladder is left out.
    const TStopScope stop;
    TProbeRegular n;
    n.OnL = [&] { return f.Row(1); };
    const auto block = n.RegularNest0(f.Plate.get(), f.Shape.get(), 1.0, nullptr);
    EXPECT_EQ(n.Calls, std::vector<std::string>{"L"});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->FBlockType, 7);
  }
  {
    const TSwitchOffScope off;
    TProbeRegular n;
    // Both entries get a hook that would deliver a block, so the null results below can only come
    // from the switch.
    n.OnL = n.OnRect = [&] { return f.Row(1); };
    EXPECT_EQ(n.RegularNest0(f.Plate.get(), f.Shape.get(), 1.0, nullptr), nullptr);
    EXPECT_EQ(n.RegularNest1(f.Plate.get(), f.Shape.get(), 1.0, nullptr), nullptr);
    EXPECT_TRUE(n.Calls.empty());
    EXPECT_EQ(n.FX, 0.0);  // not even set up
  }
  // Both scopes have ended here, so this confirms that the switch is on again for the following
  // tests.
  EXPECT_TRUE(RegularNestersEnabled());
}

TEST(RegularFrame, FinishingStepCommonEdgeModes) {
  TFrameJob f;
  struct TCase {
    bool All, SafeGap, CanCoedge;
    std::int32_t MaxCommon;
    bool Adjusts;
  };
  // Modes 0, 2, 1, 3, −1: the adjustment runs for all but 3.
  const TCase cases[] = {{true, true, false, 2, true}, {true, false, false, 2, true}, {false, false, true, 2, true},
                         {false, false, true, 3, false}, {false, true, false, 2, true}};
  for (const TCase& c : cases) {
    const TNsParam param = CoedgeParam(c.All, c.SafeGap, c.CanCoedge, c.MaxCommon);
    // 1e-6 is the smallest gap that still counts as one, so both values must take the same path.
    for (const double gap : {2.0, 1e-6}) {
      TProbeRegular n(param);
      n.InitParams(f.Plate.get(), f.Shape.get(), gap);
      auto block = f.Row(4);
      auto& groups = block->CoedgedGroups();
      const auto& parts = block->NestedParts();
      // Groups of one, two and one parts. With a gap the finishing step drops those with a single
      // part, so only the pair of parts 1 and 2 is left.
      groups.push_back(std::make_unique<TGroup<TNestedPart*>>(std::vector<TNestedPart*>{parts[0]}));
      groups.push_back(std::make_unique<TGroup<TNestedPart*>>(std::vector<TNestedPart*>{parts[1], parts[2]}));
      groups.push_back(std::make_unique<TGroup<TNestedPart*>>(std::vector<TNestedPart*>{parts[3]}));
      n.DealFinalAndFree(block.get(), 9, f.Plate.get(), false);
      EXPECT_EQ(n.AdjustCalls, c.Adjusts ? 1 : 0) << GetCoedgeType(param) << " gap " << gap;
      ASSERT_EQ(block->CoedgedGroups().size(), 1u);
      EXPECT_EQ(block->CoedgedGroups()[0]->size(), 2u);
      EXPECT_FALSE(block->IsCommoned());
      EXPECT_EQ(n.FGroupList, nullptr);
    }
  }
  // Without gap: one more group of all parts in block order, commoned, no adjustment.
  TProbeRegular n(CoedgeParam(false, true, false, 2));
  // The parameters equal the last case above, which did adjust; the missing gap alone makes the
  // difference. On this path the group with a single part is kept, so two groups are expected.
  n.InitParams(f.Plate.get(), f.Shape.get(), 0.0);
  auto block = f.Row(3);
  block->CoedgedGroups().push_back(std::make_unique<TGroup<TNestedPart*>>(std::vector<TNestedPart*>{
      block->NestedParts()[0]}));
  n.DealFinalAndFree(block.get(), 7, f.Plate.get(), false);
  EXPECT_EQ(n.AdjustCalls, 0);
  ASSERT_EQ(block->CoedgedGroups().size(), 2u);
  EXPECT_EQ(*block->CoedgedGroups()[1], (TGroup<TNestedPart*>(block->NestedParts().Items())));
  EXPECT_TRUE(block->IsCommoned());
  EXPECT_EQ(block->FBlockType, 7);
}

TEST(RegularFrame, FinishingStepTurnsTowardsThePlateHeight) {
  TFrameJob f;
  std::unique_ptr<TNestPlate> plate = RectPlate(f.Job.Doc, 2000, 1000);
  struct TCase {
    double W, H;
    bool Turned;
  };
  // |300 − 1000| > |1000 − 1000|: turned; |800 − 1000| = |1200 − 1000|: not turned.
  for (const TCase c : {TCase{1000, 300, true}, TCase{1200, 800, false}, TCase{300, 1000, false}}) {
    std::unique_ptr<TNestPart> shape = RectShape(f.Job.Doc, c.W, c.H);
    TProbeRegular n;
    n.InitParams(plate.get(), shape.get(), 1.0);
    // One copy on a plate of 2000 × 1000, so the block's box is the shape itself. The third case
    // compares |1000 − 1000| = 0 with |300 − 1000| = 700 and stays as it is.
    auto block = BlockOf(f.Job.Doc, shape.get(), {TPoint2D()}, 1.0, 2000, 1000);
    n.DealFinalAndFree(block.get(), 7, plate.get(), false);
    const TRect2D box = block->BoundBox();
    EXPECT_NEAR(box.Width(), c.Turned ? c.H : c.W, 1e-6) << c.W << " x " << c.H;
    // The block's plate turns along with the parts: its x size becomes the former height of 1000.
    EXPECT_EQ(block->PlateX(), c.Turned ? 1000.0 : 2000.0);
    // The quarter turn is about the origin; the finished block is back on its plate's corner.
    EXPECT_NEAR(box.xmin, 0.0, 1e-6) << c.W << " x " << c.H;
    EXPECT_NEAR(box.ymin, 0.0, 1e-6) << c.W << " x " << c.H;
    EXPECT_FALSE(block->CheckCollision(1.0)) << c.W << " x " << c.H;
  }
  // A block without parts gets its kind and nothing else.
  TProbeRegular n(CoedgeParam(false, true, false, 2));
  n.InitParams(plate.get(), f.Shape.get(), 0.0);
  // The gap of 0 would normally add a group of all parts and mark the block commoned; without
  // parts neither may happen.
  auto empty = std::make_unique<TNestPartBlock>(&f.Job.Doc, 1.0, 1000.0, 300.0);
  n.DealFinalAndFree(empty.get(), 9, plate.get(), false);
  EXPECT_EQ(empty->FBlockType, 9);
  EXPECT_EQ(empty->PlateX(), 1000.0);
  EXPECT_TRUE(empty->CoedgedGroups().empty());
  EXPECT_FALSE(empty->IsCommoned());
  EXPECT_EQ(n.FGroupList, nullptr);
  // A null block only releases the lists.
  n.InitParams(plate.get(), f.Shape.get(), 0.0);
  n.DealFinalAndFree(nullptr, 7, plate.get(), false);
  EXPECT_EQ(n.FCoedgeList, nullptr);
}

TEST(RegularFrame, RealAdjustmentRunsOnTheCommonEdgePath) {
  TFrameJob f;
  // Uses the real class instead of the probe, with parameters that lead to the adjustment. The
  // copies stand exactly the gap of 2 apart; the test only asks that nothing is raised and no part
  // gets lost.
  std::unique_ptr<TRegular90> n = TRegular90::Create(CoedgeParam(false, false, true, 2));
  n->InitParams(f.Plate.get(), f.Shape.get(), 2.0);
  auto block = f.Row(3, 2.0);
  EXPECT_NO_THROW(n->DealFinalAndFree(block.get(), 7, f.Plate.get(), false));
  EXPECT_EQ(block->NestedParts().Count(), 3);
}

TEST(RegularFrame, AddCoedgeAndCombineCoedge) {
  TFrameJob f;
  // pair and loose differ only in the last argument, the one that makes a group commoned.
  TNestPartGroup pair(f.Shape.get(), f.Shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), true);
  TNestPartGroup loose(f.Shape.get(), f.Shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  TNestedParts parts(true);
  for (int i = 0; i < 5; ++i) parts.Add(std::make_unique<TNestedPart>(nullptr, f.Shape.get(), TPoint2D(i, 0), 0.0));

  TProbeRegular n;
  n.InitParams(f.Plate.get(), f.Shape.get(), 0.0);
  n.AddCoedge(&pair, parts);  // no gap: nothing
  EXPECT_TRUE(n.FCoedgeList->empty());

  // Setting up again brings a new empty list and, with the smallest accepted gap, opens the way
  // for AddCoedge.
  n.InitParams(f.Plate.get(), f.Shape.get(), 1e-6);
  n.AddCoedge(&loose, parts);  // not commoned: nothing
  EXPECT_TRUE(n.FCoedgeList->empty());
  // AddCoedge takes the last two parts of the list at the time of the call, so it must follow
  // directly after the pair's parts are added. With five parts that is 3 and 4; after one more it
  // is 4 and 5.
  n.AddCoedge(&pair, parts);
  parts.Add(std::make_unique<TNestedPart>(nullptr, f.Shape.get(), TPoint2D(9, 0), 0.0));
  n.AddCoedge(&pair, parts);
  ASSERT_EQ(n.FCoedgeList->size(), 2u);
  EXPECT_EQ(*(*n.FCoedgeList)[0], (TGroup<TNestedPart*>{parts[3], parts[4]}));
  EXPECT_EQ(*(*n.FCoedgeList)[1], (TGroup<TNestedPart*>{parts[4], parts[5]}));

  auto block = f.Row(1);
  // An existing group, even an empty one, keeps its place at index 0, and the combined groups are
  // appended behind it.
  block->CoedgedGroups().push_back(std::make_unique<TGroup<TNestedPart*>>());
  n.CombineCoedge(*block);
  ASSERT_EQ(block->CoedgedGroups().size(), 3u);
  EXPECT_EQ(*block->CoedgedGroups()[1], *(*n.FCoedgeList)[0]);
  EXPECT_EQ(*block->CoedgedGroups()[2], *(*n.FCoedgeList)[1]);
  // The block gets copies: same contents, different objects, and the nester's own list stays
  // filled.
  EXPECT_NE(block->CoedgedGroups()[1].get(), (*n.FCoedgeList)[0].get());
}

TEST(RegularFrame, CheckRadAcceptsNearQuarterTurnsOnly) {
  // No InitParams here: the angle test works without a plate or shape.
  TProbeRegular n;
  struct TCase {
    double Degrees;
    bool Usable;
  };
  // Truncation toward zero: just below a quarter turn is refused.
  for (const TCase c : {TCase{0.5, true}, TCase{-0.5, true}, TCase{90.5, true}, TCase{-90.5, true}, TCase{89.5, false},
                        TCase{359.5, false}, TCase{180.0, true}, TCase{45.0, false}})
    EXPECT_EQ(n.CheckRad(c.Degrees * Pi / 180.0), c.Usable) << c.Degrees;
}

TEST(RegularFrame, LAngleTurnsTheCentroidBelowLeftOfTheBox) {
  TFrameJob f;
  // An L whose material lies towards the lower left, as it lies and turned by 30 degrees: the
  // angle puts the centroid below left of the box centre; only the first is a quarter turn.
  for (const double tilt : {0.0, Pi / 6.0}) {
    TVPolyline2D ring{{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}, {0, 0}};
    ring.Rotate(tilt);
    std::unique_ptr<TNestPart> l = TNestPart::CreateTemp(&f.Job.Doc, TVHPolygon(ring), 10, 0.0);
    TProbeRegular n;
    n.InitParams(f.Plate.get(), l.get(), 0.0);
    double radian = 0.0;
    // The result only says whether the angle is a usable quarter turn. The angle itself is set in
    // both cases, and the checks below rely on it even after false.
    EXPECT_EQ(n.CalcRadian_L(radian), tilt == 0.0);
    // A copy of the outline is turned, so the part itself keeps its position.
    TVPolyline2D turned = (*l->GetPolygons())[0].Outer();
    turned.Rotate(radian);
    const TPoint2D g = turned.Gravity();
    const TPoint2D c = turned.BoundBox().CenterPoint();
    // The area is 20 + 16 = 36 and the centroid of the upright L lies at 116 / 36, about 3.22, in
    // x and y, against a box centre of 5. The distance of about 1.78 clears the margin of 1; a
    // wrong quarter turn would put at least one coordinate beyond the centre.
    EXPECT_LT(g.x, c.x - 1.0) << tilt;
    EXPECT_LT(g.y, c.y - 1.0) << tilt;
  }
}
