// The free-angle nester's frame: creation, the angle tests, the entries with their order and
// closing step, unit vectors, the record keeper and the group information.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/rtl/NestError.h"
#include "regular/ArbitraryTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// The checks are non-fatal and made per axis, so a wrong x still lets y be reported. A failure
// points into this helper rather than at the caller's row, so a table case has to be told by its
// values.
void ExpectNear(const TPoint2D& actual, const TPoint2D& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
}

}  // namespace

TEST(RegularArbitrary, CreationAndAngleTests) {
  TNsParam param;
  param.StrategyLevel = 3;
  // The class reference creates through a pointer to TRegular90, so only the dynamic_cast proves
  // that the free-angle nester was built.
  std::unique_ptr<TRegular90> nester = TRegularArbitrary::Class().Create(param);
  ASSERT_NE(dynamic_cast<TRegularArbitrary*>(nester.get()), nullptr);
  EXPECT_FALSE(TRegularArbitrary::Class() == TRegular90::Class());
  // Neither 0.3 nor −7.1 is a multiple of a quarter turn, and −7.1 lies beyond a full negative
  // turn. Both must pass, so the angle test neither snaps nor limits the range.
  EXPECT_TRUE(nester->CheckRad(0.3));
  EXPECT_TRUE(nester->CheckRad(-7.1));

  TProbeArbitrary probe;
  EXPECT_EQ(probe.FMaxGroupNum, 50);
  EXPECT_FALSE(probe.FSlow);
  EXPECT_FALSE(probe.FArcNest);
  EXPECT_FALSE(probe.FCalcedEquGroup);
  EXPECT_TRUE(probe.FForbidIdxs.empty());
}

TEST(RegularArbitrary, NormalizeTransWithoutTurning) {
  const struct {
    TPoint2D A1, A2, Row, Column;
  } cases[] = {
      {{10, 0}, {3, 8}, {10, 0}, {3, 8}},     // angle in [0, π/2]
      {{0, 8}, {10, 1}, {10, 1}, {0, 8}},     // angle above 3π/2
      {{10, 0}, {-3, 8}, {10, 0}, {-3, 8}},   // (π/2, π): the order stays
      {{10, 0}, {-3, -8}, {3, 8}, {10, 0}},   // [π, 3π/2]: swapped, the column step turned up
      {{-10, 1}, {-5, -8}, {10, -1}, {5, 8}},  // negative x of the row, negative y of the column
  };
  // A step and its negative span the same grid, so signs may be flipped freely. In the last case
  // the column is 64 degrees ahead of the row, so the order stays and both are negated: (−10, 1)
  // gives (10, −1) and (−5, −8) gives (5, 8).
  for (const auto& c : cases) {
    TArrayInfo info = TArrayInfo::Create(c.A1, c.A2);
    // The 7, 7 is a marker: with no group and no turning, the first entry must come back
    // untouched, and just the row and column steps are written.
    std::array<TPoint2D, 3> trans{TPoint2D(7, 7), TPoint2D(), TPoint2D()};
    TRegularArbitrary::NormalizeTrans(nullptr, info, trans, false);
    ExpectNear(trans[0], TPoint2D(7, 7));
    ExpectNear(trans[1], c.Row);
    ExpectNear(trans[2], c.Column);
  }
}

TEST(RegularArbitrary, NormalizeTransTurnsGroupAndInfo) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 4);
  auto group = std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0),
                                                false);
  // Row step along the diagonal (10, 10): the group turns by −π/4.
  TArrayInfo info = TArrayInfo::Create(TPoint2D(10, 10), TPoint2D(-4, 4));
  // The row step (10, 10) has length √200, about 14.14, and lands on the x axis. The column step
  // (−4, 4) is at right angles to it with length √32, about 5.66, so the same turn puts it on the
  // y axis.
  std::array<TPoint2D, 3> trans;
  TRegularArbitrary::NormalizeTrans(group.get(), info, trans, true);
  ExpectNear(trans[1], TPoint2D(std::sqrt(200.0), 0.0), 1e-9);
  ExpectNear(trans[2], TPoint2D(0.0, std::sqrt(32.0)), 1e-9);
  // The array information is rewritten together with the output steps. If it kept the old
  // direction it would no longer describe the turned group.
  ExpectNear(info.ArrayTrans1, trans[1], 1e-9);
  const TRect2D box = group->BoundBox();
  // The first entry is the shift that brings the turned group's box to the origin, so the box must
  // be read after the call.
  ExpectNear(trans[0], TPoint2D(-box.xmin, -box.ymin), 1e-9);
  EXPECT_NEAR(group->NestedParts()[0]->Radian(), TMathUtils::NormRad(-Pi / 4.0), 1e-9);
}

// The translation moves by whole periods, y along with x, until x lies in [0, period) or, for the
// left window, in [−period, 0). From (25, 7) two periods of (10, 2) leave (5, 3), and a third
// gives the left result (−5, 1).
TEST(RegularArbitrary, ModifyTransWindows) {
  const struct {
    TPoint2D Period, Trans;
    bool Left;
    TPoint2D Expected;
  } cases[] = {
      {{10, 2}, {25, 7}, false, {5, 3}},
      {{10, 2}, {25, 7}, true, {-5, 1}},
      {{10, 2}, {-0.0005, 0}, false, {-0.0005, 0}},  // inside the tolerance: unchanged
      {{10, 2}, {-0.002, 0}, false, {9.998, 2}},
      {{10, 2}, {-10, 0}, true, {-10, 0}},
      {{10, 2}, {0, 0}, true, {-10, -2}},
      {{10, 1}, {1e7 + 3, 0}, false, {3, -1e6}},  // far away: whole periods at once
      {{0, 2}, {25, 7}, false, {25, 7}},          // no period: the translation stays
      {{-1, 2}, {25, 7}, true, {25, 7}},
  };
  for (const auto& c : cases) {
    TPoint2D t = c.Trans;
    // The translation is changed in place, hence the copy. The left window excludes zero, so (0,
    // 0) moves to (−10, −2), while −10 itself stays. A period whose x is zero or negative could
    // never reach the window and changes nothing.
    TRegularArbitrary::ModifyTrans(c.Period, t, c.Left);
    ExpectNear(t, c.Expected, 1e-6);
  }
}

TEST(RegularArbitrary, UpdateGrpKeepsTheBestByEachCriterion) {
  TProbeArbitrary nester;
  TGrpDict dict;
  const TArrayInfo info = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 20));
  // A first argument of 0 records nothing: the result is 0 and no entry is made in the dictionary.
  EXPECT_EQ(nester.UpdateGrp(0, 5, 0.1, TPoint2D(1, 1), info, dict), 0);
  EXPECT_TRUE(dict.empty());
  // The result is a bit mask of the criteria that improved: 1 for the 0.8-weighted extent, 2 for
  // the height, 4 for the even mean. A new key improves all three, 1 + 2 + 4 = 7.
  EXPECT_EQ(nester.UpdateGrp(4, 10, 0.1, TPoint2D(1, 1), info, dict), 7);
  const TGrp& g = dict.at(4);
  // With a vector of 20 and a height of 10 the weighted value is 18 and the mean is 15. Later
  // calls have to get below these.
  EXPECT_DOUBLE_EQ(g.TranExt, 0.8 * 20 + 0.2 * 10);
  EXPECT_DOUBLE_EQ(g.Ext_Heig, 0.5 * 20 + 0.5 * 10);
  // The first record leaves 1e8 in the stored vectors. They are filled when a later call wins by
  // the weighted value, as the last call here does.
  EXPECT_DOUBLE_EQ(g.TransInfo.ArrayTrans1.x, 1e8);
  EXPECT_DOUBLE_EQ(g.TransInfo.ArrayTrans2.y, 1e8);
  EXPECT_EQ(nester.UpdateGrp(4, 10, 0.2, TPoint2D(2, 2), info, dict), 0);  // equal: nothing replaced
  // A lower height with a longer vector: the height and the mean improve, the 0.8-weighted does not.
  const TArrayInfo longer = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 22));
  // The weighted value is 0.8 · 22 + 0.2 · 6 = 18.8, which does not beat 18. The mean is 11 + 3 =
  // 14, below 15, and the height 6 is below 10.
  EXPECT_EQ(nester.UpdateGrp(4, 6, 0.3, TPoint2D(3, 3), longer, dict), 2 + 4);
  EXPECT_DOUBLE_EQ(dict.at(4).Height, 6);
  EXPECT_DOUBLE_EQ(dict.at(4).Ang2, 0.3);
  // The angles are kept apart: Ang stays at 0.1 because the weighted criterion did not improve,
  // though Ang2 has moved on to 0.3.
  EXPECT_DOUBLE_EQ(dict.at(4).Ang, 0.1);
  const TArrayInfo shorter = TArrayInfo::Create(TPoint2D(10, 0), TPoint2D(0, 10));
  // Here the weighted value wins alone: 0.8 · 10 + 0.2 · 30 = 14 beats 18, while the mean of 20
  // loses to 14 and the height of 30 to 6.
  EXPECT_EQ(nester.UpdateGrp(4, 30, 0.4, TPoint2D(4, 4), shorter, dict), 1);
  EXPECT_DOUBLE_EQ(dict.at(4).TransInfo.ArrayTrans2.y, 10);
  ExpectNear(dict.at(4).Tran, TPoint2D(4, 4));
}

TEST(RegularArbitrary, GroupInformationNeverPassesToAnotherGroup) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 4);
  TProbeArbitrary nester;
  nester.InitParams(RectPlate(job.Doc, 100, 100).get(), shape.get(), 0.0);
  const TArrayInfo info = TArrayInfo::Create(TPoint2D(11, 0), TPoint2D(0, 5));
  // The list takes ownership and hands back the plain pointer, which dies with ClearGroupList
  // below and must not be used after it.
  TNestPartGroup* first = nester.FGroupList->Add(
      std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false));
  nester.SetGroupInfo(first, info);
  TArrayInfo found;
  ASSERT_TRUE(nester.FindGroupInfo(first, found));
  EXPECT_DOUBLE_EQ(found.ArrayTrans1.x, 11);
  // A clone is another group.
  auto clone = first->Clone();
  EXPECT_FALSE(nester.FindGroupInfo(clone.get(), found));
  // Clearing the list drops the entries; groups made afterwards find nothing, whatever their address.
  nester.ClearGroupList();
  // A new group may be allocated at the address of a freed one. Several are made in turn so that
  // an entry left behind under an old address would have a chance to show up.
  for (int i = 0; i < 8; ++i) {
    auto later = std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0),
                                                  false);
    EXPECT_FALSE(nester.FindGroupInfo(later.get(), found));
  }
  nester.ReleaseLists();
}

namespace {

// Takes a stop back at the end of the scope.
struct TStopReset {
  // The stop flag is static and would otherwise end the entries of later tests too. A destructor
  // takes it back even when the scope is left by an exception.
  ~TStopReset() { TBlockNester::SetTerminate(false); }
};

// A job with a 10 × 5 rectangle and a 100 × 50 plate, and a probe whose patterns answer blocks
// of the given sizes (no entry: no block).
struct TEntryJob {
  // Job has to stay the first member: the shape and the plate are built from its document, and
  // they are destroyed before it.
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RectShape(Job.Doc, 10, 5);
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 100, 50);
  std::map<std::string, int> Sizes;
  std::vector<std::string> Made;  // the patterns whose block was made, in order

  // The callback captures this object, so the job must stay in place while the probe runs. Sizes
  // is read at each call, so it may still be changed after arming.
  void Arm(TProbeArbitrary& probe) {
    probe.Replace = [this](const std::string& name) -> std::unique_ptr<TNestPartBlock> {
      const auto found = Sizes.find(name);
      if (found == Sizes.end()) return nullptr;
      std::vector<TPoint2D> at;
      // The pitch is the 10 × 5 rectangle plus a gap of 1, nine to a row: copy 10 stands at (11,
      // 6). The ninth column ends at 8 · 11 + 10 = 98, and eight rows end at 47, so up to 72
      // copies fit the plate.
      for (int i = 0; i < found->second; ++i) at.emplace_back(11.0 * (i % 9), 6.0 * (i / 9));
      auto block = BlockOf(Job.Doc, Shape.get(), at, 1.0, 100, 50);
      // The types count up from 100, away from the 7 and 9 the entries set, so a block that missed
      // the closing step is recognised.
      block->FBlockType = static_cast<std::uint8_t>(Made.size() + 100);  // overwritten by the closing step
      Made.push_back(name);
      return block;
    };
  }
};

TNsParam Level(std::int32_t level) {
  TNsParam p;
  p.StrategyLevel = level;
  return p;
}

}  // namespace

TEST(RegularArbitrary, EntriesRunTheInheritedPatternsThenTheirOwnAndFinishOnce) {
  const struct {
    bool Zero;
    std::int32_t Level;
    std::vector<std::string> Calls;
  } cases[] = {
      {true, 1, {"L_Nest", "Lad_Nest", "Penta_Nest", "EdgeNest", "_2LNest"}},
      {false, 1, {"Rect_Nest", "T_Nest", "Arc_Nest", "Para_Nest", "Fan_Nest", "FourBlockNest"}},
      {false, 0, {"Rect_Nest", "T_Nest", "Arc_Nest", "Fan_Nest", "FourBlockNest"}},  // no parallelogram
  };
  for (const auto& c : cases) {
    TEntryJob job;
    TProbeArbitrary probe(Level(c.Level));
    job.Arm(probe);
    // Set beforehand, so that finding it false afterwards shows the entry itself resets it.
    probe.FSlow = true;
    auto block = c.Zero ? probe.RegularNest0(job.Plate.get(), job.Shape.get(), 1.0, nullptr)
                        : probe.RegularNest1(job.Plate.get(), job.Shape.get(), 1.0, nullptr);
    // Sizes is empty here, so each pattern answers no block and the entry has nothing to return.
    // The call order and the closing step are checked all the same.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(probe.Calls, c.Calls);
    EXPECT_FALSE(probe.FSlow);
    EXPECT_EQ(probe.FinalFlags, (std::vector<bool>{false, true}));  // the inherited one does nothing
    EXPECT_EQ(probe.FGroupList, nullptr);                             // the closing step freed the lists
  }
}

TEST(RegularArbitrary, EntriesKeepTheFirstOfTheLargestBlocks) {
  TEntryJob job;
  // Five copies replace three, the second five does not replace the first, and four comes too
  // late. Lad_Nest has no entry and gives no block, which must not disturb the best so far.
  job.Sizes = {{"L_Nest", 3}, {"Penta_Nest", 5}, {"EdgeNest", 5}, {"_2LNest", 4}};
  TProbeArbitrary probe(Level(1));
  job.Arm(probe);
  auto block = probe.RegularNest0(job.Plate.get(), job.Shape.get(), 1.0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->NestedParts().Count(), 5);
  // The closing step marks the winner by entry: 7 from RegularNest0, and 9 from RegularNest1
  // below.
  EXPECT_EQ(block->FBlockType, 7);
  // The pentagon block won (made second); the edge block tied and lost.
  EXPECT_EQ(job.Made, (std::vector<std::string>{"L_Nest", "Penta_Nest", "EdgeNest", "_2LNest"}));

  TEntryJob job1;
  job1.Sizes = {{"Rect_Nest", 2}, {"Fan_Nest", 6}, {"FourBlockNest", 6}};
  TProbeArbitrary probe1(Level(0));
  job1.Arm(probe1);
  auto block1 = probe1.RegularNest1(job1.Plate.get(), job1.Shape.get(), 1.0, nullptr);
  ASSERT_NE(block1, nullptr);
  EXPECT_EQ(block1->NestedParts().Count(), 6);
  EXPECT_EQ(block1->FBlockType, 9);
}

TEST(RegularArbitrary, AStopEndsTheEntryAfterTheRunningPattern) {
  TEntryJob job;
  job.Sizes = {{"L_Nest", 3}};
  TProbeArbitrary probe;
  job.Arm(probe);
  // The capture copies the armed callback before the assignment replaces it. Calling probe.Replace
  // from inside the lambda instead would recurse without end. The stop is set after the block is
  // made, as if it came while the pattern was running.
  probe.Replace = [&, inner = probe.Replace](const std::string& name) {
    auto block = inner(name);
    TBlockNester::SetTerminate(true);
    return block;
  };
  // Declared outside the scope so that the block can be checked after the stop has been taken
  // back.
  std::unique_ptr<TNestPartBlock> block;
  {
    const TStopReset reset;
    block = probe.RegularNest0(job.Plate.get(), job.Shape.get(), 1.0, nullptr);
  }
  EXPECT_EQ(probe.Calls, (std::vector<std::string>{"L_Nest"}));
  // A stop does not discard finished work: the running pattern's block is kept and still goes
  // through the closing step.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->FBlockType, 7);
  EXPECT_EQ(probe.FinalFlags, (std::vector<bool>{false, true}));
}

TEST(RegularArbitrary, APatternErrorIsLoggedAndCountsAsNoBlock) {
  TEntryJob job;
  job.Sizes = {{"Rect_Nest", 2}};
  TProbeArbitrary probe;
  job.Arm(probe);
  probe.Replace = [&, inner = probe.Replace](const std::string& name) -> std::unique_ptr<TNestPartBlock> {
    // The throw comes before the inner callback, so this pattern makes no block. The two copies of
    // Rect_Nest, made earlier, must survive the error.
    if (name == "Fan_Nest") throw ENestError("Error IN Calc180Info");
    return inner(name);
  };
  auto block = probe.RegularNest1(job.Plate.get(), job.Shape.get(), 1.0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->NestedParts().Count(), 2);
  EXPECT_EQ(probe.Calls.back(), "FourBlockNest");  // the entry went on after the failing pattern
}

TEST(RegularArbitrary, SwitchedOffEntriesRunNothing) {
  TEntryJob job;
  TProbeArbitrary probe;
  job.Arm(probe);
  // The switch is global, so it must be on again before the test ends. The checks in between are
  // EXPECTs, which do not return early and so cannot skip the reset.
  SetRegularNestersEnabled(false);
  EXPECT_EQ(probe.RegularNest0(job.Plate.get(), job.Shape.get(), 1.0, nullptr), nullptr);
  EXPECT_EQ(probe.RegularNest1(job.Plate.get(), job.Shape.get(), 1.0, nullptr), nullptr);
  // Switched off, NestRegular gives null, unlike the empty block it returns when it runs but finds
  // nothing to lay.
  EXPECT_EQ(probe.NestRegular(TRect2D(50, 50, 250, 150), job.Shape.get(), 1.0, nullptr), nullptr);
  SetRegularNestersEnabled(true);
  EXPECT_TRUE(probe.Calls.empty());
}

TEST(RegularArbitrary, NestRegularWithoutUnitsGivesAnEmptyBlock) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  {
    TProbeArbitrary probe;
    auto block = probe.NestRegular(TRect2D(50, 50, 250, 150), shape.get(), 1.0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->NestedParts().Empty());
    // The virtual plate takes just the size of the rectangle, 250 − 50 by 150 − 50. Its position
    // does not enter.
    EXPECT_DOUBLE_EQ(block->PlateX(), 200);
    EXPECT_DOUBLE_EQ(block->PlateY(), 100);
    EXPECT_EQ(probe.FGroupList, nullptr);
    EXPECT_TRUE(probe.FArr1.empty());
  }
  {
    TProbeArbitrary probe;
    TGroupCluster cluster;  // no regular groups, no best-array group
    auto block = probe.NestRegular(TRect2D(0, 0, 200, 100), shape.get(), 1.0, &cluster);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->NestedParts().Empty());
  }
}

// The angle goes in as the current turn and comes out with quarter turns added. In the first case
// the centroid, at x 6.67, is right of the box's middle at 5, and three quarter turns carry the
// right side to the bottom.
TEST(RegularArbitrary, ModeAngTurnsTheHeavySideDown) {
  TJobFixture job;
  const struct {
    TVPolyline2D Ring;
    double Turn;
  } cases[] = {
      {{TPoint2D(0, 5), TPoint2D(10, 0), TPoint2D(10, 10), TPoint2D(0, 5)}, 1.5 * Pi},  // heavy on the right
      {{TPoint2D(0, 10), TPoint2D(5, 0), TPoint2D(10, 10), TPoint2D(0, 10)}, Pi},       // heavy on top
      {{TPoint2D(0, 10), TPoint2D(0, 0), TPoint2D(10, 5), TPoint2D(0, 10)}, 0.5 * Pi},  // heavy on the left
      {{TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(5, 10), TPoint2D(0, 0)}, 0.0},        // heavy below
      {{TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(10, 4), TPoint2D(0, 4), TPoint2D(0, 0)}, 0.0},  // centred
  };
  for (const auto& c : cases) {
    auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(c.Ring), 10, 0.0);
    TProbeArbitrary probe;
    // ModeAng is given just the shape here, without InitParams.
    probe.FShape = shape.get();
    double angle = 0.0;
    probe.ModeAng(angle);
    EXPECT_NEAR(angle, c.Turn, 1e-9);
  }
  // Above a full turn the angle comes back by 2π once.
  auto right = TNestPart::CreateTemp(&job.Doc, TVHPolygon(cases[0].Ring), 10, 0.0);
  TProbeArbitrary probe;
  probe.FShape = right.get();
  double angle = 1.0 * Pi;  // turned a half: heavy on the left, one quarter more
  probe.ModeAng(angle);
  EXPECT_NEAR(angle, 1.5 * Pi, 1e-9);
  // The sum is 2π − 0.1 + 1.5π = 3.5π − 0.1. Taking off one full turn leaves 1.5π − 0.1.
  angle = 2.0 * Pi - 0.1;  // just below a full turn: heavy side right; three quarters pass 2π
  probe.ModeAng(angle);
  EXPECT_NEAR(angle, 1.5 * Pi - 0.1, 1e-9);
}

TEST(RegularArbitrary, RegularAngleGroupIsCachedPerAngle) {
  TJobFixture job;
  TVPolyline2D ring{TPoint2D(0, 0), TPoint2D(10, 0), TPoint2D(5, 8), TPoint2D(0, 0)};
  auto shape = TNestPart::CreateTemp(&job.Doc, TVHPolygon(ring), 10, 0.0);
  TProbeArbitrary probe;
  probe.InitParams(RectPlate(job.Doc, 100, 100).get(), shape.get(), 0.0);
  // With nothing cached yet, −99 makes the nester find an angle itself. Given again below, it
  // accepts whatever is cached.
  probe.CalcRegularInfo(-99.0);
  ASSERT_NE(probe.FRegularAngGroup, nullptr);
  const TNestPartGroup* first = probe.FRegularAngGroup.get();
  EXPECT_EQ(first->NestedParts().Count(), 2);
  // The second copy is the first turned by a half turn. The sum may pass a full turn, so it is
  // normalised before comparing.
  EXPECT_NEAR(first->NestedParts()[1]->Radian(), TMathUtils::NormRad(probe.FRegularAng + Pi), 1e-6);
  // The column step of the pair is the double-row repeat.
  const TArrayInfo row = TRegularArbitrary::Calc180Info(shape.get(), probe.FRegularAng, false);
  EXPECT_NEAR(probe.FRegularInfo.ArrayTrans2.y, row.ArrayTrans1B.y, 1e-6);
  probe.CalcRegularInfo(-99.0);
  EXPECT_EQ(probe.FRegularAngGroup.get(), first);  // kept
  probe.CalcRegularInfo(probe.FRegularAng);
  EXPECT_EQ(probe.FRegularAngGroup.get(), first);  // the same angle: kept
  const double before = probe.FRegularAng;
  probe.CalcRegularInfo(before + 0.5);
  EXPECT_GT(std::fabs(TMathUtils::NormRad(probe.FRegularAng - before)), 0.1);  // a new angle
  const TArrayInfo other = TRegularArbitrary::Calc180Info(shape.get(), probe.FRegularAng, false);
  // The replacement is shown by the numbers and not by the pointer, since a new group may sit at
  // the address of the freed one.
  EXPECT_NEAR(probe.FRegularInfo.ArrayTrans1.x, other.ArrayTrans1.x, 1e-6);  // replaced
  probe.ReleaseLists();
}

TEST(RegularArbitrary, EquivalentGroupOncePerObject) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  TProbeArbitrary probe;
  // Set by hand in place of InitParams. The first call then computes nothing but still marks the
  // work as done, so later calls just look at the stored group.
  probe.FShapeCnt = 120;  // too many outline points: nothing computed
  auto pair = std::make_unique<TFreeRotGroup>(shape.get(), shape.get(), 0.0, Pi, TPoint2D(), TPoint2D(20, 5), false);
  EXPECT_EQ(probe.GetEquGroup(pair.get()), nullptr);
  EXPECT_TRUE(probe.FCalcedEquGroup);
  EXPECT_EQ(probe.GetEquGroup(pair.get()), nullptr);  // no stored group yet
  // Storing a group directly shows that the second step depends on FFreeEquGroup alone. The caller
  // gets its own clone, so changing or freeing it leaves the stored group intact.
  probe.FFreeEquGroup = pair->Clone();
  auto clone = probe.GetEquGroup(pair.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone.get(), probe.FFreeEquGroup.get());
  EXPECT_EQ(clone->NestedParts().Count(), 2);
}

TEST(RegularArbitrary, NestRegularOnAClusterGivesASoundBlockOfTheRectangle) {
  TJobFixture job;
  auto shape = RectShape(job.Doc, 10, 5);
  TGroupCluster cluster;
  cluster.RegularGroups().Add(
      std::make_unique<TNestPartGroup>(shape.get(), shape.get(), 0.3, 0.3, TPoint2D(), TPoint2D(0, 6), false));
  cluster.SetBestArrayGroup(
      std::make_unique<TFreeRotGroup>(shape.get(), shape.get(), 0.0, Pi, TPoint2D(), TPoint2D(21, 5), false));
  // Normalising turns groups in place, so the nester has to work on copies. The angle is
  // remembered to show that the cluster's own group was not turned.
  const double radian = cluster.RegularGroups()[0]->NestedParts()[0]->Radian();
  TProbeArbitrary probe;
  auto block = probe.NestRegular(TRect2D(30, 40, 230, 140), shape.get(), 1.0, &cluster);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(probe.FGroupList, nullptr);
  EXPECT_TRUE(probe.FArr1.empty());
  EXPECT_EQ(cluster.RegularGroups().Count(), 1);  // the cluster's groups stay as they were
  EXPECT_DOUBLE_EQ(cluster.RegularGroups()[0]->NestedParts()[0]->Radian(), radian);
  // An empty block is accepted, as the test promises soundness and not a count.
  if (!block->NestedParts().Empty()) {
    const TRect2D box = block->NestedParts().BoundBox();
    // The longer side is compared with 200 and the shorter with 100, because the block may lie
    // either way round.
    EXPECT_LE(std::max(box.Width(), box.Height()), 200.0 + 1e-3);
    EXPECT_LE(std::min(box.Width(), box.Height()), 100.0 + 1e-3);
    EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0);
  }
}
