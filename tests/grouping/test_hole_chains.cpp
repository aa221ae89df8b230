// Hole-filling chains: which parts fit which holes, the chain levels and the blocks they become.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "grouping/MultiNestGrouper.h"
#include "grouping/PairTestUtil.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShapes.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Builds small jobs of frames and plain parts, runs the multi-nest grouper over them and checks
// which guest lands in which hole. THoleJob creates and owns the parts; a part's creation order is
// the index that MemberIndexes reports later. In a resulting block the host comes first and each
// guest follows the part that holds it. ExpectInsideHoles walks that order and measures the
// clearance. Groups point at the job's parts, so each test declares the job before the group list,
// which is then destroyed first.
constexpr double Pi = std::numbers::pi;

// A w × h frame with a hw × hh hole whose lower-left corner is at (hx, hy).
TVHPolygonList Frame(double w, double h, double hx, double hy, double hw, double hh) {
  // The outer ring goes in first and the hole second; ExpectInsideHoles relies on this when it
  // reads ring 1 of polygon 0. Frame(100, 50, 20, 10, 60, 30) has its hole from (20, 10) to (80,
  // 40).
  TVHPolygon p(RectRing(0, 0, w, h));
  p.Add(RectRing(hx, hy, hx + hw, hy + hh));
  TVHPolygonList list;
  list.Add(std::move(p));
  return list;
}

// Parts and Owned run in parallel: Parts holds the raw pointers in creation order, Owned keeps the
// objects alive. Both must grow together, or the indexes used by the tests shift.
struct THoleJob : TCountingJob {
  TNestPart* Make(const TVHPolygonList& outline, bool noInnerNest = false, bool lock = false) {
    TNsPartParam param;
    // The part itself carries no gap; the clearance under test is the 2.0 handed to the grouper.
    param.GapDist = 0.0;
    param.NoInnerNest = noInnerNest;
    auto host = std::make_shared<THostPart>(Engine, outline, 5, param);
    auto p = std::make_unique<TNestPart>(&Doc, host, false, 0.0, false, false);
    p->SetIsLock(lock);
    // The raw pointer has to be taken before the next line moves the part away and leaves p null.
    Parts.push_back(p.get());
    Owned.push_back(std::move(p));
    return Owned.back().get();
  }
  TNestPartShapes Shapes() const {
    TNestPartShapes s;
    for (TNestPartShape* p : Parts) s.Add(p);
    return s;
  }
  std::vector<TNestPartShape*> Parts;
  std::vector<std::unique_ptr<TNestPart>> Owned;
};

// The members' shapes in order, as indexes into the job's parts.
std::vector<int> MemberIndexes(const THoleJob& job, TNestPartGroup& g) {
  // Matches by pointer, not by shape, so two equal frames stay distinct. A member that is not one
  // of the job's parts adds no index, which makes the result too short and fails the caller's
  // comparison.
  std::vector<int> out;
  for (TNestedPart* m : g.NestedParts())
    for (std::size_t i = 0; i < job.Parts.size(); ++i)
      if (job.Parts[i] == m->Part()) out.push_back(static_cast<int>(i));
  return out;
}

// Every member k > 0 lies inside the first hole of member k − 1, Gap clear of it within 0.001.
void ExpectInsideHoles(TNestPartGroup& g, double gap) {
  const TNestedParts& m = g.NestedParts();
  // Starts at 1 because the outermost host lies in nothing; a block with a single member would
  // pass without a check.
  for (std::int32_t k = 1; k < m.Count(); ++k) {
    const TVHPolygonList host = Placed(*m[k - 1]->Part(), m[k - 1]->Radian(), m[k - 1]->Trans());
    // Comparing boxes is exact here because holes and guests are rectangles at whole quarter
    // turns. Each member except the last must be a Frame, since ring 1 is read without a test.
    const TRect2D hole = host[0][1].BoundBox();
    const TRect2D guest = m[k]->BoundBox();
    EXPECT_GE(guest.xmin - hole.xmin, gap - 0.001) << k;
    EXPECT_GE(guest.ymin - hole.ymin, gap - 0.001) << k;
    EXPECT_GE(hole.xmax - guest.xmax, gap - 0.001) << k;
    EXPECT_GE(hole.ymax - guest.ymax, gap - 0.001) << k;
  }
}

}  // namespace

TEST(HoleChains, PartInAFrameHole) {
  THoleJob job;
  job.Make(Frame(100, 50, 20, 10, 60, 30));
  job.Make(Rect(50, 20));
  TNestPartGroupList groups;
  TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 5, groups);
  ASSERT_EQ(groups.Count(), 1);
  auto* block = dynamic_cast<THoleFilledBlock*>(groups[0]);
  // Stops the test on a wrong block type, since the lines below dereference the pointer.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemberIndexes(job, *block), (std::vector<int>{0, 1}));
  const TNestedParts& m = block->NestedParts();
  EXPECT_NEAR(m[0]->Trans().x, 0.0, 1e-9);
  EXPECT_NEAR(m[0]->Trans().y, 0.0, 1e-9);
  EXPECT_NEAR(m[0]->Radian(), 0.0, 1e-9);
  // 2 from the hole's lower-left corner (20, 10).
  EXPECT_NEAR(m[1]->BoundBox().xmin, 22.0, 0.001);
  EXPECT_NEAR(m[1]->BoundBox().ymin, 12.0, 0.001);
  ExpectInsideHoles(*block, 2.0);
  EXPECT_FALSE(block->CheckCollision());
}

// Unturned, the 20 × 50 guest needs 24 × 54 with its gaps and is too tall for the 60 × 30 hole;
// after a quarter turn it needs 54 × 24 and fits.
TEST(HoleChains, TurnedGuest) {
  THoleJob job;
  job.Make(Frame(100, 50, 20, 10, 60, 30));
  job.Make(Rect(20, 50));
  TNestPartGroupList groups;
  TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 5, groups);
  ASSERT_EQ(groups.Count(), 1);
  const TNestedParts& m = groups[0]->NestedParts();
  EXPECT_NEAR(m[0]->Radian(), 0.0, 1e-9);
  // Folds the angle into one positive turn, so −3π/2 counts as π/2 as well, while a turn of −π/2
  // becomes 3π/2 and fails.
  EXPECT_NEAR(std::fmod(m[1]->Radian() + 2 * Pi, 2 * Pi), Pi / 2, 1e-9);
  ExpectInsideHoles(*groups[0], 2.0);
}

TEST(HoleChains, NoChain) {
  struct TCase {
    const char* Name;
    TVHPolygonList Host;
    TVHPolygonList Guest;
    bool Banned, GuestLocked;
  };
  // The banned and locked cases reuse the frame and the 50 × 20 guest that do chain in
  // PartInAFrameHole, so the flag alone makes the difference. In the last case 57 + 2 × 2 = 61
  // just exceeds the hole width of 60, and turned it exceeds the height of 30.
  const std::vector<TCase> cases = {
      {"triangle guest", Frame(100, 50, 20, 10, 60, 30), Triangle(30, 20), false, false},
      {"round hole", [] {
         TVHPolygon p(RectRing(0, 0, 100, 100));
         p.Add(CircleRing(50, 50, 40, 32, true));
         TVHPolygonList l;
         l.Add(std::move(p));
         return l;
       }(), Rect(10, 10), false, false},
      {"banned holes", Frame(100, 50, 20, 10, 60, 30), Rect(50, 20), true, false},
      {"locked guest", Frame(100, 50, 20, 10, 60, 30), Rect(50, 20), false, true},
      {"too big", Frame(100, 50, 20, 10, 60, 30), Rect(57, 20), false, false},
  };
  for (const TCase& c : cases) {
    THoleJob job;
    job.Make(c.Host, c.Banned);
    job.Make(c.Guest, false, c.GuestLocked);
    TNestPartGroupList groups;
    TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 5, groups);
    EXPECT_EQ(groups.Count(), 0) << c.Name;
  }
}

// Part 1 would fit only after a quarter turn, as in TurnedGuest, and the locked host refuses it.
// Part 2 fits as it lies, so the one block is {0, 2}.
TEST(HoleChains, LockedHostTakesOnlyUnturnedGuests) {
  THoleJob job;
  job.Make(Frame(100, 50, 20, 10, 60, 30), false, true);
  job.Make(Rect(20, 50));
  job.Make(Rect(50, 20));
  TNestPartGroupList groups;
  TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 5, groups);
  ASSERT_EQ(groups.Count(), 1);
  EXPECT_EQ(MemberIndexes(job, *groups[0]), (std::vector<int>{0, 2}));
}

TEST(HoleChains, NestedFramesByLevel) {
  // A in B in C; the guests' outer loops are rectangles.
  auto build = [](THoleJob& job) {
    job.Make(Frame(30, 20, 5, 5, 20, 10));      // A
    job.Make(Frame(60, 40, 10, 8, 40, 26));     // B: A (30 × 20 + 2 × 2) fits its 40 × 26 hole
    job.Make(Frame(120, 80, 20, 15, 80, 50));   // C: B fits, A fits
  };
  {
    THoleJob job;
    build(job);
    TNestPartGroupList groups;
    // With a depth of 1 only host and guest pairs come out, even though A in B in C is possible.
    TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 1, groups);
    ASSERT_EQ(groups.Count(), 3);
    EXPECT_EQ(MemberIndexes(job, *groups[0]), (std::vector<int>{1, 0}));
    EXPECT_EQ(MemberIndexes(job, *groups[1]), (std::vector<int>{2, 0}));
    EXPECT_EQ(MemberIndexes(job, *groups[2]), (std::vector<int>{2, 1}));
  }
  {
    THoleJob job;
    build(job);
    TNestPartGroupList groups;
    TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 2, groups);
    // Depth 2 keeps the three pairs and appends the longer chain after them, so index 3 is the
    // chain of three.
    ASSERT_EQ(groups.Count(), 4);
    EXPECT_EQ(MemberIndexes(job, *groups[3]), (std::vector<int>{2, 1, 0}));
    for (TNestPartGroup* g : groups) {
      ExpectInsideHoles(*g, 2.0);
      EXPECT_FALSE(dynamic_cast<THoleFilledBlock*>(g)->CheckCollision());
    }
  }
}

TEST(HoleChains, NormalisesOldGroupsAndNothingBelowDepthOne) {
  THoleJob job;
  job.Make(Frame(100, 50, 20, 10, 60, 30));
  job.Make(Rect(50, 20));
  TNestPartGroupList groups;
  // An existing pair of part 1 with itself, deliberately off the origin and turned, so that a
  // normalised first member can be told from an untouched one.
  auto old = TPartGrouper::GeneratePartGroup(job.Parts[1], job.Parts[1], Pi / 2, 0.0, TPoint2D(5, 5),
                                             TPoint2D(60, 0), false);
  groups.Add(std::move(old));
  TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 0, groups);
  ASSERT_EQ(groups.Count(), 1);
  EXPECT_NEAR(groups[0]->NestedParts()[0]->Trans().x, 5.0, 1e-9);  // untouched
  TMultiNestGrouper::GenerateNestGroup(job.Shapes(), 2.0, 3, groups);
  // The old group keeps index 0, now with its first member at x = 0 and angle 0, and the new chain
  // is appended behind it.
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_NEAR(groups[0]->NestedParts()[0]->Trans().x, 0.0, 1e-9);
  EXPECT_NEAR(groups[0]->NestedParts()[0]->Radian(), 0.0, 1e-9);
}

// By size either rectangle fits either frame: 54 × 24 and 44 × 24 both go into 60 × 30. Only the
// priority classes rule out the blocks {0, 3} and {2, 1}.
TEST(HoleChains, ByPriorityClass) {
  THoleJob job;
  job.Make(Frame(100, 50, 20, 10, 60, 30));
  job.Make(Rect(50, 20));
  job.Make(Frame(100, 50, 20, 10, 60, 30));
  job.Make(Rect(40, 20));
  job.Parts[2]->SetNestPriority(2);
  job.Parts[3]->SetNestPriority(2);
  TNestPartGroupList groups;
  TMultiNestGrouper::GenerateNestGroupWithPriority(job.Shapes(), 2.0, 5, groups);
  // No chain across the classes: frame 0 holds part 1, frame 2 holds part 3, class by class.
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_EQ(MemberIndexes(job, *groups[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(MemberIndexes(job, *groups[1]), (std::vector<int>{2, 3}));
  // The list must still own its blocks after the call, because nothing else in the test deletes
  // them.
  EXPECT_TRUE(groups.OwnsObjects());
}
