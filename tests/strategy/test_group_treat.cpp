// Group location and rotation, treating one user-defined group and placing one group, on the
// treatment test's driver whose scatter double scores groups by average height.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/log/ErrorLog.h"
#include "strategy/results/ResultManager.h"
#include "strategy/TreatTestUtil.h"

namespace quorvan::test {
namespace {

// A plain group whose shape class a test may set.
class TFeatureGroup : public TNestPartGroup {
 public:
  using TNestPartGroup::TNestPartGroup;
  // A negative Feature means that the test set none, and the group then counts as class 1.
  std::uint8_t GetShapeFeature() override { return Feature >= 0 ? static_cast<std::uint8_t>(Feature) : 1; }
  std::int32_t Feature = -1;
};

// The driver with recorded group rotations, group placements and single blocks.
class TGroupStrategy : public TTreatStrategy {
 public:
  using TTreatStrategy::TTreatStrategy;
  // The index is recorded before the real rotation runs, so indexes that are skipped, refused or
  // end in an exception are in Rotations too.
  std::int32_t TryGroupRotation(TNestPartGroup* Group, std::int32_t i, std::int32_t& Decided) override {
    Rotations.push_back(i);
    return TUtilStrategy::TryGroupRotation(Group, i, Decided);
  }
  std::int32_t TryPlaceOneGroup(TNestPartGroup* Group) override {
    // The count goes up before the hook is asked. With OnPlaceGroup set, nothing is really placed,
    // and the hook's answer alone steers the treatment.
    ++GroupPlacements;
    if (OnPlaceGroup) return OnPlaceGroup(Group);
    return TUtilStrategy::TryPlaceOneGroup(Group);
  }
  std::int32_t NestUseSingleRectBlock(TNestPartShape*, bool EmptyPlate) override {
    // One counter tells both the number of calls and the flag: a call for an empty plate adds 1,
    // any other adds 100. An expected 1 therefore means exactly one call, made for an empty plate.
    RectBlocks += EmptyPlate ? 1 : 100;
    return -1;
  }
  std::int32_t NestUseSingleCircleBlock(TNestPartShape*, bool EmptyPlate) override {
    CircleBlocks += EmptyPlate ? 1 : 100;
    return -1;
  }
  std::vector<std::int32_t> Rotations;
  std::function<std::int32_t(TNestPartGroup*)> OnPlaceGroup;
  std::int32_t GroupPlacements = 0, RectBlocks = 0, CircleBlocks = 0;
};

// Swaps the driver of the treatment fixture for the recording one, on the same add strategy and
// task. S owns the driver and G is only a second, typed view of it, so G must not be used after S
// is reset.
struct TGroupFixture : TTreatFixture {
  explicit TGroupFixture(std::vector<TPartSpec> specs = {{10, 5, 4}}, double W = 100, double H = 50)
      : TTreatFixture(std::move(specs), W, H) {
    // The base fixture's driver is destroyed before the new one is built, so two drivers never
    // hold the same add strategy and task at once.
    S.reset();
    auto s = std::make_unique<TGroupStrategy>(&Job.Doc, Add.get(), Task.get());
    G = s.get();
    S = std::move(s);
    S->FCurrPlate = Plate.get();
    S->UpdateCurrentPlateSize();
    S->FAutoNestCount = 0;
    S->FPartIdx = 0;
    S->FPlateIdx = 0;
    // Starting from the largest double lets the first scored height count as an improvement.
    S->FGravAvgHeight = std::numeric_limits<double>::max();
  }
  // The plate, the driver and the tree go before the groups their decisions name.
  ~TGroupFixture() {
    // This has to be done by hand. Groups belongs to the derived struct, so it would otherwise be
    // destroyed before the plate, driver and add strategy of the base, which may still point at
    // its groups.
    Plate->RemoveAll(false, false);
    S.reset();
    Add.reset();
  }
  // Copies of part i placed side by side along x (turned by the radian) as one plain group.
  TFeatureGroup* Row(std::size_t i, std::int32_t n, double radian = 0.0) {
    auto g = std::make_unique<TFeatureGroup>(&Job.Doc, Part(i).GetGapDist());
    const double w = Part(i).BoundBox().Width();
    // The step is the width of the unturned box, whatever the radian: two copies of a 10 wide part
    // sit at x = 0 and x = 10. The radian turns each member in itself, not the row.
    for (std::int32_t k = 0; k < n; ++k) g->AddMember(&Part(i), TPoint2D(k * w, 0.0), radian);
    // The shape is renewed only after the last member is in, so that it covers the whole row.
    g->RenewShape();
    Groups.push_back(std::move(g));
    // The cast is sound because the element just pushed is the TFeatureGroup made above. The
    // fixture keeps the ownership, and the pointer stays good when Groups grows, since only the
    // unique_ptrs move.
    return static_cast<TFeatureGroup*>(Groups.back().get());
  }
  // A user-defined group of n copies of part i side by side, kept by the job's group dictionary.
  TUdfGroup* Udf(std::size_t i, std::int32_t n) {
    TUdfNestedGroup nested;
    const double w = Part(i).BoundBox().Width();
    for (std::int32_t k = 0; k < n; ++k)
      nested.push_back(TNestedPartParam(static_cast<std::int32_t>(i), TPoint2D(k * w, 0.0), 0.0));
    TUdfGroupList& list = Add->FPartGroupDict->UdfGroups();
    // The document's list needs an entry for the new group's index before the group is built. For
    // a second group Count() is 1, so the list grows to 2 entries and the group takes index 1.
    Job.Doc.FUdfNested.resize(static_cast<std::size_t>(list.Count()) + 1);
    return list.Add(std::make_unique<TUdfGroup>(nested, Parts, 0, list.Count(), false));
  }
  TGroupStrategy* G = nullptr;
  std::vector<std::unique_ptr<TNestPartGroup>> Groups;
};

// --- Group location ---------------------------------------------------------------------------

TEST(ChooseGroupLocation, OrientationOneByRotationStep) {
  // Orientation index 1 is one rotation step away from index 0, so the same index means 180
  // degrees at a half-turn step and 90 degrees at a quarter-turn step.
  for (const std::int32_t step : {180, 90}) {
    SCOPED_TRACE(step);
    TGroupFixture f({{10, 5, 8}});
    TNestPartGroup* g = f.Row(0, 2);
    f.S->FNestParam.RotStep = step;
    f.S->FNestParam.AngleStep = step;
    TVPoint2DList list{{-1, -1}};
    EXPECT_EQ(f.S->ChooseGroupLocation(g, 1, list), 1);
    EXPECT_EQ(f.S->_nestangle, step == 180 ? 180 : 90);
    ASSERT_FALSE(f.S->Calls.empty());
    EXPECT_DOUBLE_EQ(f.S->Calls.back().Angle, step == 180 ? 180.0 : 90.0);
    EXPECT_EQ(f.S->Calls.back().Count, 4);  // 8 parts make 4 groups
    EXPECT_EQ(list.size(), 2u);              // appended to what was there
    EXPECT_EQ(f.S->FActGroup, g);
    EXPECT_EQ(f.S->FLeastShapeAmount, 4);
    EXPECT_EQ(f.S->FAvoidCount, -1);
  }
}

TEST(ChooseGroupLocation, LockedGroupFromAHalfTurnPackIsSkippedAtBothOrientations) {
  TGroupFixture f({{10, 5, 4}});
  TNestPartGroup* g = f.Row(0, 2, std::numbers::pi);
  g->SetIsLock(true);
  TVPoint2DList list;
  // The engine's call count is compared as well as the scatter calls: a skipped group must be
  // turned away before any geometry is worked out for it.
  const std::int64_t calls = f.EngineCalls();
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), -1);
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 1, list), -1);
  EXPECT_EQ(f.EngineCalls(), calls);
  EXPECT_TRUE(f.S->Calls.empty());
  // The same group unlocked is tried.
  g->SetIsLock(false);
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), 0);
}

TEST(ChooseGroupLocation, OneCopyPerPlateRatioKeepsTheVectorsZero) {
  TGroupFixture f({{10, 5, 4}});
  TNestPartGroup* g = f.Row(0, 2);
  f.Plate->SetRatio(2);  // 2 groups over 2 plate copies
  // The vectors start with leftover values. With one group per plate copy (4 parts / 2 per group /
  // ratio 2 = 1) no array is needed, and the zero lengths below show that the old vectors are not
  // carried into the scatter.
  f.S->FArrayInfo.ArrayTrans1 = TPoint2D(3, 4);
  f.S->FArrayInfo.ArrayTrans2 = TPoint2D(5, 6);
  TVPoint2DList list;
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), 0);
  ASSERT_EQ(f.S->Calls.size(), 1u);
  EXPECT_EQ(f.S->Calls[0].Info.ArrayTrans1.Length(), 0.0);
  EXPECT_EQ(f.S->Calls[0].Info.ArrayTrans2.Length(), 0.0);
  EXPECT_EQ(f.S->Calls[0].Count, 1);
  // With two copies per plate copy the array has a vector.
  f.Plate->SetRatio(1);
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), 0);
  EXPECT_GT(f.S->Calls.back().Info.ArrayTrans1.Length(), 0.0);
}

TEST(ChooseGroupLocation, NoRegionAndTooFewCopies) {
  TGroupFixture f({{60, 5, 4}}, 100, 50);
  TNestPartGroup* g = f.Row(0, 2);  // 120 wide: no room on a 100 wide plate
  TVPoint2DList list;
  // The two failures must stay apart: -2 says that the group was tried and has no region on the
  // plate, -1 that it was not tried at all.
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), -2);
  EXPECT_EQ(f.S->FNestChoice, 0);
  // 2 / 3 leaves no whole group per plate copy, so the answer turns from -2 to -1 before the
  // region matters.
  f.Plate->SetRatio(3);  // 2 groups, 3 plate copies
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), -1);
  TUtilStrategy::FGoBreak.store(true);
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 0, list), -1);
  // The break flag is static and shared by all drivers, so it must be cleared here or the tests
  // that follow would stop at once.
  TUtilStrategy::FGoBreak.store(false);
  EXPECT_TRUE(list.empty());
}

TEST(ChooseGroupLocation, UserDefinedGroupAtHalfTurnStepTakesTheStartQuarterTurns) {
  TGroupFixture f({{10, 5, 4}});
  TNestPartGroup* g = f.Udf(0, 2);
  f.S->FNestParam.RotStep = 180;
  f.S->FNestParam.AngleStep = 180;
  // One start quarter turn is added to the half turn of index 1: 180 + 90 = 270. The plain group
  // below keeps its 180 under the same settings.
  f.S->FGroupStartRot = 1;
  f.S->FInitialAngle = 0;
  TVPoint2DList list;
  EXPECT_EQ(f.S->ChooseGroupLocation(g, 1, list), 1);
  EXPECT_EQ(f.S->_nestangle, 270);
  // A plain group gets no quarter turns.
  TNestPartGroup* plain = f.Row(0, 2);
  EXPECT_EQ(f.S->ChooseGroupLocation(plain, 1, list), 1);
  EXPECT_EQ(f.S->_nestangle, 180);
}

TEST(ChooseGroupLocation, BestArrayOfAFreeRotationGroupAtOrientationZeroOnly) {
  TGroupFixture f({{10, 5, 8}});
  auto g = std::make_unique<TFreeRotGroup>(&f.Job.Doc, f.Part().GetGapDist());
  g->AddMember(&f.Part(), TPoint2D(0, 0), 0.0);
  g->AddMember(&f.Part(), TPoint2D(10, 0), 0.0);
  g->RenewShape();
  TArrayInfo best{};
  // These vectors serve as a mark: 7 and 23 are not what the driver works out for this 20 × 5
  // group, so finding them in a scatter call shows that the stored array was used.
  best.ArrayTrans1 = TPoint2D(0, 7);
  best.ArrayTrans2 = TPoint2D(23, 0);
  g->SetBestArray(best);
  f.S->FUseRectArray = 2;
  TVPoint2DList list;
  ASSERT_EQ(f.S->ChooseGroupLocation(g.get(), 0, list), 0);
  EXPECT_EQ(f.S->Calls.back().Info.ArrayTrans1.y, 7.0);
  EXPECT_EQ(f.S->Calls.back().Info.ArrayTrans2.x, 23.0);
  ASSERT_EQ(f.S->ChooseGroupLocation(g.get(), 1, list), 1);
  EXPECT_NE(f.S->Calls.back().Info.ArrayTrans1.y, 7.0);
  // Orientation 0 is not enough by itself. Without array mode 2 the stored array is passed over
  // and the vectors are computed as usual.
  f.S->FUseRectArray = 0;
  ASSERT_EQ(f.S->ChooseGroupLocation(g.get(), 0, list), 0);
  EXPECT_NE(f.S->Calls.back().Info.ArrayTrans1.y, 7.0);
  // The driver still names the group, so it goes to the fixture's list, which is emptied after the
  // driver is gone. Left as a local, it would die before the fixture.
  f.Groups.push_back(std::move(g));
}

TEST(ChooseGroupLocation, CommonEdgeTwinOnlyForPlainGroupsWhenAllowed) {
  TGroupFixture f({{10, 5, 8}});
  auto twinOf = [&](TNestPartGroup* g) {
    auto twin = std::make_unique<TNestPartGroup>(&f.Job.Doc, f.Part().GetGapDist());
    twin->AddMember(&f.Part(), TPoint2D(0, 0), 0.0);
    twin->AddMember(&f.Part(), TPoint2D(10, 0), 0.0);
    twin->RenewShape();
    twin->SetIsCommoned(true);
    // The raw pointer is kept for the comparison below, since the group owns its twin after the
    // move.
    TNestPartGroup* raw = twin.get();
    g->SetCoedgedGroup(std::move(twin));
    return raw;
  };
  TNestPartGroup* plain = f.Row(0, 2);
  TNestPartGroup* twin = twinOf(plain);
  TNestPartGroup* udf = f.Udf(0, 2);
  twinOf(udf);
  TVPoint2DList list;
  // The limit has to reach the two parts of the group: with 1 the group itself is located, with 2
  // its twin takes its place. The user-defined group keeps its own shape even with a twin and the
  // same limit.
  f.S->FMaxCoedgeAmount = 1;
  f.S->ChooseGroupLocation(plain, 0, list);
  EXPECT_EQ(f.S->FActGroup, plain);
  f.S->FMaxCoedgeAmount = 2;
  f.S->ChooseGroupLocation(plain, 0, list);
  EXPECT_EQ(f.S->FActGroup, twin);
  f.S->ChooseGroupLocation(udf, 0, list);
  EXPECT_EQ(f.S->FActGroup, udf);
}

// --- Group rotation ---------------------------------------------------------------------------

TEST(TryGroupRotation, RememberedOrientationsAreSkipped) {
  struct TCase {
    const char* Name;
    bool Udf;
    // A status of 0 or 1 is the one index that found no room, and 2 stands for both. A plain group
    // skips its remembered index, while a user-defined group is tried there again and is held back
    // only by 2.
    std::int32_t Status;
    std::int32_t i;
    bool Tried;
  };
  const TCase cases[] = {
      {"plain, both without room", false, 2, 0, false},
      {"user-defined, both without room", true, 2, 1, false},
      {"plain at its remembered index", false, 1, 1, false},
      {"plain at the other index", false, 1, 0, true},
      {"user-defined at its remembered index", true, 1, 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f({{10, 5, 4}});
    // One arm is cast to the common base, because the conditional operator finds no shared type
    // for two different derived pointers.
    TNestPartGroup* g = c.Udf ? static_cast<TNestPartGroup*>(f.Udf(0, 2)) : f.Row(0, 2);
    g->SetNestStatus(c.Status);
    std::int32_t decided = -1;
    const std::int32_t r = f.S->TryGroupRotation(g, c.i, decided);
    EXPECT_EQ(r, c.Tried ? c.i : -1);
    EXPECT_EQ(f.S->Calls.size(), c.Tried ? 1u : 0u);
    EXPECT_EQ(decided, c.Tried ? c.i : -1);
    // The rotation leaves the remembered status alone both when it skips and when it succeeds;
    // only a try without room may change it.
    EXPECT_EQ(g->NestStatus(), c.Status);
  }
}

TEST(TryGroupRotation, CommitsAnAcceptedScoreAndCopiesTheVisitedNode) {
  TGroupFixture f({{10, 5, 4}});
  TNestPartGroup* g = f.Row(0, 2);
  f.S->FWasteToBottom = 7.0;
  // The scatter double hands out this node number. It must arrive in FLastVisited, and on a commit
  // in FBranchIdx too.
  f.S->Visited = {5};
  std::int32_t decided = -1;
  EXPECT_EQ(f.S->TryGroupRotation(g, 0, decided), 0);
  EXPECT_EQ(decided, 0);
  EXPECT_EQ(f.S->FWasteToBottom, 0.0);
  EXPECT_EQ(f.S->FLastVisited, 5);
  EXPECT_EQ(f.S->FDecideShape, g);
  EXPECT_EQ(f.S->FTranses->size(), 1u);
  EXPECT_EQ(f.S->FBranchIdx, 5);
  // A refused score commits nothing but still copies the visited node.
  f.S->Accept = [](double) { return false; };
  f.S->Visited = {-1};
  decided = -1;
  // The returned index says only that the orientation was located and scored. Whether it was
  // committed shows in decided, which stays -1 here, so callers must test decided.
  EXPECT_EQ(f.S->TryGroupRotation(g, 1, decided), 1);
  EXPECT_EQ(decided, -1);
  EXPECT_EQ(f.S->FLastVisited, -1);
}

TEST(TryGroupRotation, NoRoomIsRemembered) {
  // 30 × 10 lying fits a 40 × 25 plate; standing (10 × 30) it does not.
  TGroupFixture f({{15, 10, 4}}, 40, 25);
  TNestPartGroup* g = f.Row(0, 2);
  std::int32_t decided = -1;
  EXPECT_EQ(f.S->TryGroupRotation(g, 1, decided), -2);
  EXPECT_EQ(g->NestStatus(), 1);
  EXPECT_EQ(f.S->TryGroupRotation(g, 1, decided), -1);  // not tried again
  EXPECT_EQ(f.S->TryGroupRotation(g, 0, decided), 0);
  // Success at index 0 does not clear what was learned about index 1.
  EXPECT_EQ(g->NestStatus(), 1);
  // The other index without room as well: both.
  g->SetNestStatus(0);
  // The status already holds index 0, so the failure at index 1 adds up to 2 instead of
  // overwriting the 0.
  EXPECT_EQ(f.S->TryGroupRotation(g, 1, decided), -2);
  EXPECT_EQ(g->NestStatus(), 2);
}

TEST(TryGroupRotation, SelectionTwoTriesOnlyGoodAndUserDefinedGroups) {
  TGroupFixture f({{10, 5, 40}});
  TNestPartGroup* plain = f.Row(0, 2);
  TNestPartGroup* udf = f.Udf(0, 2);
  f.S->FSelectionHeuristics = 2;
  std::int32_t decided = -1;
  // The precondition of the case: if the row counted as a good group, the selection rule would let
  // it through and the next check would prove nothing.
  ASSERT_FALSE(plain->IsGoodGroup());
  EXPECT_EQ(f.S->TryGroupRotation(plain, 0, decided), -1);
  EXPECT_TRUE(f.S->Calls.empty());
  EXPECT_EQ(f.S->TryGroupRotation(udf, 0, decided), 0);
  EXPECT_EQ(f.S->Calls.size(), 1u);
}

TEST(TryGroupRotation, PlacementNineUsesTheBestArrayModeAndPutsItBack) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.S->FPlacementHeuristics = 9;
  f.S->FUseRectArray = 7;
  std::uint8_t seen = 0;
  // The acceptance hook runs in the middle of a try, which makes it the place to read the array
  // mode while it is switched.
  f.S->Accept = [&](double) {
    seen = f.S->FUseRectArray;
    return true;
  };
  std::int32_t decided = -1;
  EXPECT_EQ(f.S->TryGroupRotation(g, 0, decided), 0);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(f.S->FUseRectArray, 7);
  // The mode must come back on the exception path too, or the next try would run with 2 instead of
  // the 7 set above.
  f.S->ScatterThrows = true;
  EXPECT_THROW(f.S->TryGroupRotation(g, 1, decided), ENestError);
  EXPECT_EQ(f.S->FUseRectArray, 7);
}

// --- Treating one group -----------------------------------------------------------------------

TEST(TreatOneGroup, FewerCopiesThanPlateCopiesAnswersOneWithoutATry) {
  TGroupFixture f({{10, 5, 4}});
  TNestPartGroup* g = f.Row(0, 2);  // 2 copies of the group
  f.Plate->SetRatio(3);
  bool enough = false;
  EXPECT_EQ(f.S->TreatOneGroup(g, enough), 1);
  EXPECT_EQ(f.G->GroupPlacements, 0);
  EXPECT_FALSE(enough);
  TUtilStrategy::FGoBreak.store(true);
  // The ratio is still 3, so the answer 0 also shows that the break is looked at before the count
  // of copies, which would have given 1.
  EXPECT_EQ(f.S->TreatOneGroup(g, enough), 0);
  TUtilStrategy::FGoBreak.store(false);
}

TEST(TreatOneGroup, TurnsUntilUsedUpOrFailed) {
  TGroupFixture f({{10, 5, 6}});
  TNestPartGroup* g = f.Udf(0, 2);  // 3 copies
  bool enough = false;
  EXPECT_EQ(f.S->TreatOneGroup(g, enough), 1);
  EXPECT_TRUE(enough);
  // Each turn places one copy of the group, so 6 parts take three turns of two parts. The
  // treatment then ends with 1 and enough set, because the group is used up.
  EXPECT_EQ(f.G->GroupPlacements, 3);
  EXPECT_EQ(f.S->FCompleteCount, 6);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 6);
  // A placement that fails ends the treatment with 3; the status is reset every turn.
  f.Part().AddAmount(4);
  g->SetNestStatus(2);
  std::int32_t statusAtTry = 0;
  f.G->OnPlaceGroup = [&](TNestPartGroup* grp) {
    // The status is read inside the placement, the only moment that shows the reset: it was 2
    // before the call, and left so, it would keep both orientations from being tried.
    statusAtTry = grp->NestStatus();
    return -1;
  };
  EXPECT_EQ(f.S->TreatOneGroup(g, enough), 3);
  EXPECT_EQ(statusAtTry, -1);
}

TEST(TreatOneGroup, CollidingGroup) {
  TGroupFixture f({{10, 5, 20}});
  TNestPartGroup* g = f.Udf(0, 2);
  f.G->OnPlaceGroup = [&](TNestPartGroup* grp) {
    // The hook leaves the same traces as a real collision, the entry in FIllegalList and the
    // answer -3, because the treatment is told about the collision by both.
    f.S->FIllegalList->AddOrSetValue(grp, 0);
    return -3;
  };
  bool enough = false;
  // Found colliding: 6 at once.
  EXPECT_EQ(f.S->TreatOneGroup(g, enough), 6);
  EXPECT_EQ(f.G->GroupPlacements, 1);
  // The second treatment skips the collision test; a turn that placed nothing ends it.
  f.S->FTreatMode = 1;
  f.G->GroupPlacements = 0;
  // The group is still in FIllegalList from the first treatment, yet it gets its placement in this
  // mode. The answer is then 3, as for any failed turn, and not 6.
  EXPECT_EQ(f.S->TreatOneGroup(g, enough), 3);
  EXPECT_EQ(f.G->GroupPlacements, 1);
}

TEST(TreatOneGroup, SingleBlockRules) {
  // A 1 × 1 group (spacing 1) on a 30 × 10 plate: NestedEvaluate of the available area is 100.
  struct TCase {
    const char* Name;
    // Shape class 3 asks for the circle block from 20 copies on, class 2 for the rectangle block
    // from 50 on, and class 1 for neither. The rows come in pairs on both sides of each limit.
    std::int32_t Feature;
    std::int32_t Copies;  // per plate copy
    std::int32_t Iteration;
    std::uint8_t TreatMode;
    std::int32_t UdfGroups;
    std::int32_t Circles, Rects;
  };
  const TCase cases[] = {
      {"circle at 20", 3, 20, 0, 0, 2, 1, 0},
      {"circle at 19", 3, 19, 0, 0, 2, 0, 0},
      {"circle, iteration 1", 3, 20, 1, 0, 2, 1, 0},
      {"circle, iteration 2", 3, 20, 2, 0, 2, 0, 0},
      {"circle, treat mode 1", 3, 20, 0, 1, 2, 0, 0},
      {"rectangle at 50", 2, 50, 1, 0, 2, 0, 1},
      {"rectangle at 49", 2, 49, 1, 0, 2, 0, 0},
      {"other shape class", 1, 60, 0, 0, 2, 0, 0},
      {"one group, shapes left, iteration 1", 3, 20, 1, 0, 1, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The second part keeps another shape waiting to be nested. This is why the last row still
    // gets its block in iteration 1 although there is only one group.
    TGroupFixture f({{1, 1, c.Copies}, {1, 1, 1}}, 30, 10);
    f.S->FNestParam.UdfGroupFirst = true;
    TUdfGroup* g = f.Udf(0, 1);
    if (c.UdfGroups > 1) f.Udf(1, 1);
    // The block rules depend on this estimate as well, so it is pinned first; then only the values
    // in the table can change the outcome.
    ASSERT_EQ(g->NestedEvaluate(f.Plate->AvailArea(), true), 100);
    f.S->FAutoNestCount = c.Iteration;
    f.S->FTreatMode = c.TreatMode;
    f.G->OnPlaceGroup = [](TNestPartGroup*) { return -1; };
    bool enough = false;
    // The shape class of a user-defined group comes from its outline; the rules are read
    // through a group whose class is set.
    TFeatureGroup* probe = f.Row(0, 1);
    probe->Feature = c.Feature;
    // The answer 3 comes from the placement hook, which always fails, so the block counters are
    // the real result of each row.
    EXPECT_EQ(f.S->TreatOneGroup(probe, enough), 3);
    EXPECT_EQ(f.G->CircleBlocks, c.Circles);
    EXPECT_EQ(f.G->RectBlocks, c.Rects);
  }
}

TEST(TreatOneGroup, OneUserDefinedGroupWithoutOtherShapesGetsTheBlockOnlyFirst) {
  for (const std::int32_t iteration : {0, 1}) {
    SCOPED_TRACE(iteration);
    TGroupFixture f({{1, 1, 20}}, 30, 10);
    f.S->FNestParam.UdfGroupFirst = true;
    f.Udf(0, 1);
    f.S->FAutoNestCount = iteration;
    f.G->OnPlaceGroup = [](TNestPartGroup*) { return -1; };
    // No shape left to nest besides the group.
    f.Part().SetPriorityValue(-1);
    ASSERT_EQ(f.S->FParts->AvailableCount(), 0);
    TFeatureGroup* probe = f.Row(0, 1);
    probe->Feature = 3;
    bool enough = false;
    f.S->TreatOneGroup(probe, enough);
    // Compare the last row of the block rules, where another shape was left and iteration 1 still
    // gave a block. With nothing left, only iteration 0 does.
    EXPECT_EQ(f.G->CircleBlocks, iteration == 0 ? 1 : 0);
  }
}

// --- Placing one group ------------------------------------------------------------------------

TEST(TryPlaceOneGroup, OrientationsTried) {
  struct TCase {
    const char* Name;
    bool Locked;
    std::int32_t AngleStep;
    std::int32_t Feature;
    // The length sets the box ratio. At 10 × 10 a quarter turn gives the same box, so classes 2
    // and 3 need index 0 only; at 15 × 10 the ratio is 1.5 and class 2 tries both.
    double Length;  // of the group's part along x (its height is 10)
    std::vector<std::int32_t> Rotations;
  };
  const TCase cases[] = {
      {"locked, start 3", true, 90, 1, 15, {3}},
      {"feature 1, step 90", false, 90, 1, 15, {0, 1}},
      {"step 180", false, 180, 1, 15, {3}},
      {"feature 2, square box", false, 90, 2, 10, {0}},
      {"feature 2, box ratio 1.5", false, 90, 2, 15, {0, 1}},
      {"feature 3, square box", false, 90, 3, 10, {0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f({{c.Length, 10, 4}});
    TFeatureGroup* g = f.Row(0, 1);
    g->Feature = c.Feature;
    g->SetIsLock(c.Locked);
    f.S->FNestParam.AngleStep = c.AngleStep;
    // The start rotation is 3 in every row, but only the locked group and the 180 step use it, as
    // their single index. The others must ignore it and begin at 0.
    f.S->FGroupStartRot = 3;
    f.S->TryPlaceOneGroup(g);
    EXPECT_EQ(f.G->Rotations, c.Rotations);
  }
}

TEST(TryPlaceOneGroup, PlacesRegistersAndCountsTimesThePlateRatio) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.Plate->SetRatio(2);
  TResultTree* before = f.S->NestTree()->FCurrNode;
  TCerrCapture log;
  const std::int32_t d = f.S->TryPlaceOneGroup(g);
  // A failure inside the placement is caught and only logged, so the log lines are added to the
  // test's output to show why a later check failed.
  for (const std::string& l : log.Lines()) ADD_FAILURE() << "log: " << l;
  EXPECT_GE(d, 0);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 2);  // the double gives one copy of the group
  // Two parts lie on the plate, but it stands for 2 plate copies, so 2 × 2 = 4 count as done and 8
  // - 4 = 4 remain.
  EXPECT_EQ(f.S->FCompleteCount, 4);
  EXPECT_EQ(f.Part().GetAmount(), 4);
  // A placement that is registered adds its decision to the result tree and moves the current node
  // on to it.
  EXPECT_NE(f.S->NestTree()->FCurrNode, before);
  EXPECT_EQ(f.S->FDecideShape, g);
  EXPECT_EQ(f.S->FCoedgedGroups, nullptr);
  EXPECT_EQ(f.S->FSchemeNeedCoedge, f.S->FNestParam.CanCoedge);
}

TEST(TryPlaceOneGroup, NothingCommittedAnswersMinusOne) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.S->Accept = [](double) { return false; };
  EXPECT_EQ(f.S->TryPlaceOneGroup(g), -1);
  // A refused first orientation does not end the search: both indexes are scored before the answer
  // is -1.
  EXPECT_EQ(f.G->Rotations, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(f.S->FCompleteCount, 0);
  EXPECT_TRUE(f.Plate->NestedParts().Empty());
}

TEST(TryPlaceOneGroup, CollidingSchemeAnswersMinusThreeAndMarksTheGroup) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.Others.push_back(RectPart(f.Job.Doc, 30, 30, 1));
  f.Placed.push_back(std::make_unique<TNestedPart>(f.Plate.get(), f.Others.back().get(), TPoint2D(0, 0), 0.0));
  f.Plate->AddNestedPart(f.Placed.back().get(), false);
  // The size is taken again after the obstacle has been added by hand, so that the driver does not
  // work with the state of the empty plate.
  f.S->UpdateCurrentPlateSize();
  // The fixed translation lays the 20 × 5 group over the 30 × 30 part placed at the origin, so the
  // scheme is sure to collide.
  f.S->FixedScatter = TVPoint2DList{{5, 5}};
  f.S->UdfGroups = true;
  TResultTree* before = f.S->NestTree()->FCurrNode;
  EXPECT_EQ(f.S->TryPlaceOneGroup(g), -3);
  EXPECT_TRUE(f.S->FIllegalList->ContainsKey(g));
  EXPECT_EQ(f.S->FCompleteCount, 0);
  // A collision has to be found before anything is registered: the tree node, the completed count,
  // the plate and the part's amount are all as they were.
  EXPECT_EQ(f.S->NestTree()->FCurrNode, before);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 1);
  EXPECT_EQ(f.Part().GetAmount(), 8);
}

TEST(TryPlaceOneGroup, TreatModePlacesTheGroupByItsBox) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.S->FTreatMode = 2;
  EXPECT_GE(f.S->TryPlaceOneGroup(g), 0);
  // This mode goes round the rotations and the scatter double entirely, and one call places all 4
  // copies of the group, 8 parts, not one copy per call.
  EXPECT_TRUE(f.G->Rotations.empty());
  EXPECT_TRUE(f.S->Calls.empty());
  // Every copy of the group that the box finds room for.
  EXPECT_EQ(f.S->FCompleteCount, 8);
  EXPECT_EQ(f.Plate->NestedParts().Count(), 8);
  EXPECT_EQ(f.Part().GetAmount(), 0);
}

TEST(TryPlaceOneGroup, FailureInsideThePlacementIsLoggedAndAnswersMinusOne) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.S->ScatterThrows = true;
  // Placement 9 switches the array mode to 2 during the try, so the check for 0 below also covers
  // putting it back when the scatter throws.
  f.S->FPlacementHeuristics = 9;
  f.S->FUseRectArray = 0;
  TCerrCapture log;
  EXPECT_EQ(f.S->TryPlaceOneGroup(g), -1);
  EXPECT_TRUE(log.Contains("Error in FUNC[TryPlaceOneGroup], Plate[0]: scatter failed"));
  EXPECT_EQ(f.S->FCompleteCount, 0);
  EXPECT_EQ(f.S->FUseRectArray, 0);
  EXPECT_TRUE(f.Plate->NestedParts().Empty());
  EXPECT_EQ(f.Part().GetAmount(), 8);
  f.S->ScatterThrows = false;
  // The caught failure leaves nothing behind that blocks the group: the same call succeeds once
  // the scatter works, and places one copy of two parts.
  EXPECT_GE(f.S->TryPlaceOneGroup(g), 0);
  EXPECT_EQ(f.S->FCompleteCount, 2);
}

TEST(TryPlaceOneGroup, FailureOfTheRegistrationPassesOn) {
  TGroupFixture f({{10, 5, 8}});
  TNestPartGroup* g = f.Row(0, 2);
  f.S->FactsThrow = true;
  // Unlike a failure while trying orientations, one during registration is not turned into -1; the
  // caller has to handle it. The completed count is still 0 then, and FCoedgedGroups is cleared on
  // this path too.
  EXPECT_THROW(f.S->TryPlaceOneGroup(g), ENestError);
  EXPECT_EQ(f.S->FCompleteCount, 0);
  EXPECT_EQ(f.S->FCoedgedGroups, nullptr);
}

}  // namespace
}  // namespace quorvan::test
