// The group choice of the strategy driver (which groups of the part's cluster are tried, at which
// orientation, and the closing trim), the choices that place one group themselves, and the cluster
// queries that answer from the add strategy's group clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "strategy/GroupChoiceTestUtil.h"

namespace quorvan::test {
namespace {

TEST(ClusterQueries, AnswerFromTheShapesCluster) {
  TGroupFixture f({{10, 5, 40}, {8, 4, 10}});
  TUtilStrategy& s = *f.S;
  TNestPartShape* a = &f.Part(0);
  // Part b is there for the last check: it never gets a cluster, so nothing set up for part a may
  // show in its answers.
  TNestPartShape* b = &f.Part(1);
  // No cluster: no group, and asking creates none.
  double radian = 5.0;
  TRect2D box;
  EXPECT_FALSE(s.ClusterHasOneGroup(a));
  EXPECT_FALSE(s.ClusterHasGroup(a));
  EXPECT_FALSE(s.ClusterHasGoodRegGroup(a));
  EXPECT_EQ(s.ClusterFirstRegularGroup(a), nullptr);
  EXPECT_EQ(s.ClusterBestArrayGroup(a), nullptr);
  EXPECT_EQ(s.ClusterEquivalentGroup(a), nullptr);
  EXPECT_DOUBLE_EQ(s.ClusterEqtAngle(a), -1.0);
  EXPECT_FALSE(s.ClusterEqtGroupSecondRadian(a, radian));
  // The out parameter is left alone when the query fails. The starting 5.0 would show any write,
  // so a caller may rely on its own value surviving a false answer.
  EXPECT_DOUBLE_EQ(radian, 5.0);
  EXPECT_FALSE(s.ClusterPairGroupBox(a, box));
  EXPECT_FALSE(s.ClusterMinMabbGroupFits(a, s.FCurrPlateBnd));
  EXPECT_FALSE(s.ClusterHasSubOptGroup(a));
  EXPECT_EQ(f.Add->FPartGroupDict->Count(), 0);

  TScoredGroup* reg = f.AddRegular(60.0);
  EXPECT_TRUE(s.ClusterHasOneGroup(a));
  EXPECT_FALSE(s.ClusterHasGroup(a));  // a regular and a best-array group both
  auto best = std::make_unique<TScoredFreeRot>(a, TPoint2D(0, 5));
  // The raw pointer is taken before the move, because the cluster owns the group from the next
  // line on and best is then null.
  TFreeRotGroup* B = best.get();
  f.Cluster().SetBestArrayGroup(std::move(best));
  EXPECT_TRUE(s.ClusterHasGroup(a));
  EXPECT_EQ(s.ClusterFirstRegularGroup(a), reg);
  EXPECT_EQ(s.ClusterBestArrayGroup(a), B);
  // The pair box: the first regular group's on the 90-degree grid.
  ASSERT_TRUE(s.ClusterPairGroupBox(a, box));
  EXPECT_DOUBLE_EQ(box.Width(), reg->BoundBox().Width());
  EXPECT_DOUBLE_EQ(box.Height(), reg->BoundBox().Height());
  // The minimal-box group (20 × 5) fits the plate, not a box 15 × 4.
  f.Cluster().SetMinMabbGroup(std::make_unique<TScoredFreeRot>(a, TPoint2D(10, 0)));
  EXPECT_TRUE(s.ClusterMinMabbGroupFits(a, s.FCurrPlateBnd));
  EXPECT_FALSE(s.ClusterMinMabbGroupFits(a, TRect2D(0, 0, 15, 4)));
  // The equivalent group of two: its first member's angle and its second member's radian.
  const double quarter = std::numbers::pi / 2.0;
  f.Cluster().SetEquivalent(
      std::make_unique<TFreeRotGroup>(a, a, 0.0, quarter, TPoint2D(0, 0), TPoint2D(20, 0), false));
  EXPECT_NEAR(s.ClusterEqtAngle(a), 0.0, 1e-9);
  ASSERT_TRUE(s.ClusterEqtGroupSecondRadian(a, radian));
  EXPECT_NEAR(radian, quarter, 1e-9);
  // Orientations without room are forgotten for the whole cluster.
  reg->SetNestStatus(2);
  B->SetNestStatus(1);
  s.ClusterResetNestStatus(a);
  EXPECT_EQ(reg->NestStatus(), -1);
  EXPECT_EQ(B->NestStatus(), -1);
  EXPECT_FALSE(s.ClusterHasOneGroup(b));

  // User-defined groups: the dictionary's list.
  EXPECT_FALSE(s.HasUdfGroupList());
  auto list = std::make_unique<TUdfGroupList>();
  // Add hands back the stored group, so its pointer must be kept here: list is empty once the
  // dictionary has taken it over.
  TUdfGroup* udf = list->Add(f.Udf(0));
  f.Add->FPartGroupDict->SetUdfGroups(std::move(list));
  EXPECT_TRUE(s.HasUdfGroupList());
  EXPECT_FALSE(s.HasLockedUdfGroup());
  // The qualified call runs the base driver's own test, whatever a derived driver may override.
  EXPECT_TRUE(s.TUtilStrategy::IsUdfGroup(udf));
  EXPECT_FALSE(s.TUtilStrategy::IsUdfGroup(reg));
}

// --- ChoosePartGroup -------------------------------------------------------------------------

TEST(ChoosePartGroup, FewerThanTwoCopiesPerPlateCopyNeverGrouped) {
  TGroupFixture f({{10, 5, 3}});
  f.AddRegular(60.0);
  // Three copies over a plate ratio of 2 leave one whole copy per plate copy (3 / 2 = 1), too few
  // for a group. The part itself becomes the decision, the visited node goes from 7 to the largest
  // 32-bit value, and the orientation stays -1 because no group was tried.
  f.Plate->SetRatio(2);
  f.S->FLastVisited = 7;
  std::int32_t d = -1;
  f.S->ChoosePartGroup(&f.Part(), d);
  EXPECT_TRUE(f.G->Tries.empty());
  EXPECT_EQ(f.S->FDecideShape, &f.Part());
  EXPECT_EQ(f.S->FLastVisited, 2147483647);
  EXPECT_EQ(d, -1);
}

TEST(ChoosePartGroup, RegularGroupsInTheFirstIterationStopAtTheFirstCommit) {
  struct TCase {
    const char* Name;
    // Both conditions are needed for the early stop. In iteration 0 a commit ends the walk after
    // g1, while without one g2 gets its turn. In iteration 1 g2 is tried even though g1 was
    // committed.
    std::int32_t Iteration;
    bool Commit;
    std::size_t Tries;
  };
  for (const TCase c : {TCase{"iteration 0, committed", 0, true, 1}, TCase{"iteration 0, nothing", 0, false, 2},
                        TCase{"iteration 1, committed", 1, true, 2}}) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f;
    TScoredGroup* g1 = f.AddRegular(50.0);
    TScoredGroup* g2 = f.AddRegular(50.0);
    f.S->FAutoNestCount = c.Iteration;
    // The hook stands in for the try: it commits two copies and reports the index both through d
    // and as its result, or answers -1 and leaves d alone, which keeps the caller's -1.
    f.G->OnTry = [&](TNestPartGroup* g, std::int32_t i, std::int32_t& d) {
      if (!c.Commit) return -1;
      f.G->Commit(g, 2);
      d = i;
      return i;
    };
    std::int32_t d = -1;
    f.S->ChoosePartGroup(&f.Part(), d);
    ASSERT_EQ(f.G->Tries.size(), c.Tries);
    EXPECT_EQ(f.G->Tries[0].Group, g1);
    EXPECT_EQ(f.G->Tries[0].Index, 0);
    if (c.Tries > 1) {
      EXPECT_EQ(f.G->Tries[1].Group, g2);
    }
    EXPECT_EQ(d, c.Commit ? 0 : -1);
  }
}

TEST(ChoosePartGroup, ClosingTrimOfTheFreeCorner) {
  struct TCase {
    const char* Name;
    std::int32_t Amount;
    std::size_t Copies;
    double CornerInParts;  // free corner area over the part's occupied area
    std::size_t Left;
    // The value expected in _int1 is the trim count. In the first row 9 of the 40 copies go and 31
    // stay. In the second the count comes out as -3, which is stored but must not remove or add a
    // copy. In the third the count is not worked out at all, so the 77 set before the call
    // survives.
    std::int32_t Int1;
  };
  const TCase cases[] = {
      {"at most 9", 100, 40, 10000.0, 31, 9},
      {"negative count trims nothing", 1080, 40, 1004.01, 40, -3},
      {"five copies are never trimmed", 100, 5, 10000.0, 5, 77},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroupFixture f({{10, 5, c.Amount}}, 1000, 500);
    TScoredGroup* g = f.AddRegular(50.0);
    f.G->OnTry = [&](TNestPartGroup* group, std::int32_t i, std::int32_t& d) {
      f.G->Commit(group, c.Copies);
      d = i;
      return i;
    };
    f.S->_int1 = 77;
    // The corner is given in multiples of the part's own occupied area, so the cases do not depend
    // on how that area is measured for a 10 × 5 part.
    f.S->FArrayCornerArea = c.CornerInParts * f.Part().OccupiedArea(true);
    std::int32_t d = -1;
    f.S->ChoosePartGroup(&f.Part(), d);
    EXPECT_EQ(f.S->FDecideShape, g);
    EXPECT_EQ(f.S->FTranses->size(), c.Left);
    EXPECT_EQ(f.S->_int1, c.Int1);
  }
}

TEST(ChoosePartGroup, MinimalBoxModeRule) {
  TGroupFixture f;
  TScoredFreeRot m(&f.Part(), TPoint2D(10, 0));
  // An empty choice set has no groups at all. The second set gets only M, so the modes below are
  // those of a minimal-box group without a regular group beside it.
  TUtilStrategy::TGroupChoiceSet none, withM;
  withM.M = &m;
  m.SetScoreValue(50.0);
  EXPECT_EQ(f.S->MinBoxMode(&f.Part(), none), 0);  // no minimal-box group
  EXPECT_EQ(f.S->MinBoxMode(&f.Part(), withM), 2);  // no regular group
  f.S->FPlacementHeuristics = 9;
  EXPECT_EQ(f.S->MinBoxMode(&f.Part(), withM), 3);
  f.S->FPlacementHeuristics = 0;
  // The score decides as well: with 50 the group was used in mode 2, with 34 under the same
  // heuristics the mode falls back to 0.
  m.SetScoreValue(34.0);
  EXPECT_EQ(f.S->MinBoxMode(&f.Part(), withM), 0);
  // Only mode 1 turns the group.
  EXPECT_EQ(f.S->MinBoxAngle(2, &m), 0);
}

TEST(ChoosePartGroup, PlateWidthSpecialGroupWhenTheRegularGroupsFoundNoRoom) {
  // Status -1 remembers no failure, so the special group must stay out. Status 2 says that both
  // orientations of the regular group lack room, and only then does the special group follow it,
  // at index 0.
  for (const std::int32_t status : {-1, 2}) {
    SCOPED_TRACE(status);
    TGroupFixture f;
    TScoredGroup* reg = f.AddRegular(50.0);
    reg->SetNestStatus(status);
    auto special = std::make_unique<TSpecialGroup>(&f.Part(), &f.Part(), 0.0, std::numbers::pi, TPoint2D(0, 0),
                                                TPoint2D(20, 10), false);
    special->FGroupType = 3;
    // The special group is of type 3 and its FEigenValue equals the plate's width, which ties it
    // to this plate.
    special->FEigenValue = f.Plate->GetWidth();
    TNestPartGroup* s3 = f.Cluster().SpecialGroups().Add(std::move(special));
    std::int32_t d = -1;
    f.S->ChoosePartGroup(&f.Part(), d);
    ASSERT_EQ(f.G->Tries.size(), status == 2 ? 2u : 1u);
    EXPECT_EQ(f.G->Tries[0].Group, reg);
    if (status == 2) {
      EXPECT_EQ(f.G->Tries[1].Group, s3);
      EXPECT_EQ(f.G->Tries[1].Index, 0);
    }
  }
}

TEST(ChoosePartGroup, ExceptionRestoresTheArrayMode) {
  TGroupFixture f;
  f.AddRegular(50.0);
  f.S->FSelectionHeuristics = 12;
  // The 7 differs from the temporary 2, so the last check can tell a restored mode from one left
  // behind by the exception.
  f.S->FUseRectArray = 7;
  f.G->OnTry = [&](TNestPartGroup*, std::int32_t, std::int32_t&) -> std::int32_t {
    EXPECT_EQ(f.S->FUseRectArray, 2);  // the temporary array mode of a part left to the groups
    throw ENestError("try failed");
  };
  std::int32_t d = -5;
  EXPECT_THROW(f.S->ChoosePartGroup(&f.Part(), d), ENestError);
  EXPECT_EQ(f.S->FUseRectArray, 7);
}

// --- The other choices -----------------------------------------------------------------------

TEST(GroupChoices, OtherPartGroupUnderSelection11) {
  TGroupFixture f;
  std::int32_t d = -3;
  EXPECT_EQ(f.S->ChooseOtherGroup(&f.Part(), d), nullptr);  // no cluster
  // Without a cluster the caller's orientation is not touched, so the odd starting value -3 must
  // still be there.
  EXPECT_EQ(d, -3);
  auto other = std::make_unique<TScoredGroup>(&f.Job.Doc, &f.Part(), TVPoint2DList{{0, 0}, {0, 5}}, 40);
  TNestPartGroup* o = other.get();
  f.Cluster().SetOtherPartGroup(std::move(other));
  f.S->FSelectionHeuristics = 11;
  f.G->OnTry = [&](TNestPartGroup* g, std::int32_t i, std::int32_t& local) {
    // Index 0 is refused and index 1 commits, so the choice has to go through both orientations.
    // The index set through local must then reach the caller's d.
    if (i != 1) return -1;
    f.G->Commit(g, 1);
    local = i;
    return i;
  };
  EXPECT_EQ(f.S->ChooseOtherGroup(&f.Part(), d), o);
  EXPECT_EQ(d, 1);
  ASSERT_EQ(f.G->Tries.size(), 2u);
  EXPECT_EQ(f.G->Tries[0].Index, 0);
}

TEST(GroupChoices, TemporaryAndRectangleArrayGroupsScoreTheirOwnTry) {
  TGroupFixture f;
  TScoredGroup group(&f.Job.Doc, &f.Part(), TVPoint2DList{{0, 0}, {10, 0}}, 40);
  std::int32_t d = 5;
  EXPECT_EQ(f.S->ChooseTempGroup(nullptr, d), nullptr);
  // A missing group still resets the orientation: the 5 from before the call becomes -1, so a
  // caller can't mistake an old index for a new decision.
  EXPECT_EQ(d, -1);
  EXPECT_EQ(f.S->ChooseGroupRectArray(nullptr, d), nullptr);

  // No room: the decision in hand stays.
  f.S->FDecideShape = &f.Part();
  // An answer of -2 means no room. The two choices then differ: the temporary group's choice
  // returns the decision already in hand, here the part, while the rectangle array's choice
  // returns null.
  f.G->OnLocation = [](TNestPartGroup*, std::int32_t, TVPoint2DList&) { return -2; };
  EXPECT_EQ(f.S->ChooseTempGroup(&group, d), &f.Part());
  EXPECT_EQ(d, -1);
  d = -1;
  EXPECT_EQ(f.S->ChooseGroupRectArray(&group, d), nullptr);
  EXPECT_EQ(d, -1);

  // One translation and a returned index make a location that can be scored. The list is appended
  // to, and _nestangle is set here because this hook replaces the code that would choose the
  // angle.
  f.G->OnLocation = [&](TNestPartGroup*, std::int32_t i, TVPoint2DList& list) {
    f.S->_nestangle = 0;
    list.push_back(TPoint2D(0, 0));
    return i;
  };
  EXPECT_EQ(f.S->ChooseTempGroup(&group, d), &group);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(f.S->FDecideShape, &group);
  f.S->FDecideShape = &f.Part();
  // The decision and the average height are both put back, so the second choice is not measured
  // against the result of the first and its own commit can be seen.
  f.S->FGravAvgHeight = std::numeric_limits<double>::max();
  d = -1;
  EXPECT_EQ(f.S->ChooseGroupRectArray(&group, d), &group);
  EXPECT_EQ(d, 0);
}

}  // namespace
}  // namespace quorvan::test
