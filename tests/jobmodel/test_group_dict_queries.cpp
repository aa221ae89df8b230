// Group judgements (good, very good, bad, better than), the cluster dictionary's questions about a
// shape's regular group, its counts over the clusters, and the array column test with groups.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/PlateTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A pair of the part whose stored fill ratio and score a test sets.
class TJudgedPair : public TFreeRotGroup {
 public:
  TJudgedPair(TNestPartShape* part, const TPoint2D& second, double fill, double score)
      : TFreeRotGroup(part, part, 0.0, 0.0, TPoint2D(), second, false) {
    FFillRatio = fill;
    FScore = score;
  }
};

struct TDictFixture {
  TJobModelScope Scope;
  TJobFixture Job;
  std::unique_ptr<TNestPart> Part = RectPart(Job.Doc, 4, 2, 20);
  // Side by side: an 8 × 2 box; stacked: 4 × 4.
  std::unique_ptr<TJudgedPair> Wide(double fill = 0.5, double score = 50) {
    return std::make_unique<TJudgedPair>(Part.get(), TPoint2D(4, 0), fill, score);
  }
  std::unique_ptr<TJudgedPair> Tall(double fill = 0.5, double score = 50) {
    return std::make_unique<TJudgedPair>(Part.get(), TPoint2D(0, 2), fill, score);
  }
};

TEST(GroupJudgement, GoodVeryGoodAndBadByStoredFigures) {
  struct TCase {
    double Fill, Score;
    bool Good, VeryGood, Bad;
  };
  const TCase cases[] = {
      {0.76, 55.0, true, false, false},  {0.75, 55.0, false, false, false}, {0.76, 54.9, false, false, false},
      {0.86, 75.1, true, true, false},   {0.86, 75.0, true, false, false},  {0.85, 90.0, true, false, false},
      {0.14, 100.0, false, false, true}, {0.21, 79.0, false, false, true},  {0.21, 80.0, false, false, false},
      {0.22, 10.0, false, false, false},
  };
  TDictFixture f;
  for (const TCase& c : cases) {
    auto g = f.Wide(c.Fill, c.Score);
    EXPECT_EQ(g->IsGoodGroup(), c.Good) << c.Fill << " " << c.Score;
    EXPECT_EQ(g->IsVeryGood(), c.VeryGood) << c.Fill << " " << c.Score;
    EXPECT_EQ(g->IsBadGroup(), c.Bad) << c.Fill << " " << c.Score;
  }
}

TEST(GroupJudgement, BetterThanNeedsMoreFillAndTheSameWidthOrLength) {
  // Pairs of 4 × 2 parts: side by side (8 × 2), one apart (9 × 2), stacked (4 × 4) and stacked
  // half a part apart (4 × 5).
  TDictFixture f;
  auto pair = [&](const TPoint2D& second, double fill) {
    return std::make_unique<TJudgedPair>(f.Part.get(), second, fill, 50);
  };
  struct TCase {
    const char* Name;
    TPoint2D A;
    double FillA;
    TPoint2D B;
    double FillB;
    bool Better;
  };
  const TCase cases[] = {
      {"same width, shorter", {4, 0}, 0.9, {5, 0}, 0.8, true},
      {"same width, shorter, less fill", {4, 0}, 0.8, {5, 0}, 0.9, false},
      {"same width, shorter, equal fill", {4, 0}, 0.9, {5, 0}, 0.9, false},
      {"same width, longer", {5, 0}, 0.9, {4, 0}, 0.8, false},
      {"same length, narrower", {0, 2}, 0.9, {0, 3}, 0.8, true},
      {"same length, wider", {0, 3}, 0.9, {0, 2}, 0.8, false},
      {"neither the same", {4, 0}, 0.9, {0, 3}, 0.8, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto a = pair(c.A, c.FillA);
    auto b = pair(c.B, c.FillB);
    EXPECT_EQ(a->BetterThan(*b), c.Better);
  }
}

TEST(GroupClusterDict, RegularGroupQuestions) {
  struct TCase {
    const char* Name;
    double Fill, Score;
    bool Good, NotBad;
  };
  const TCase cases[] = {
      {"score above 80", 0.5, 81, true, true},
      {"very good", 0.86, 76, true, true},
      {"fill above 0.9 and score above 70", 0.91, 71, true, true},
      {"fill 0.9, score 71", 0.9, 71, false, true},
      {"score 55", 0.5, 55, false, false},
      {"score 56", 0.5, 56, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDictFixture f;
    TGroupClusterDict dict;
    dict.Groups(f.Part.get())->RegularGroups().Add(f.Wide(c.Fill, c.Score));
    EXPECT_EQ(dict.HasGoodRegGroup(f.Part.get()), c.Good);
    EXPECT_EQ(dict.HasNotBadRegGroup(f.Part.get()), c.NotBad);
  }
  // Without a regular group every question is answered no.
  TDictFixture f;
  TGroupClusterDict dict;
  dict.Groups(f.Part.get())->SetBestArrayGroup(f.Wide(0.99, 99));
  EXPECT_FALSE(dict.HasGoodRegGroup(f.Part.get()));
  EXPECT_FALSE(dict.HasNiceRegGroup(f.Part.get()));
  EXPECT_FALSE(dict.HasNotBadRegGroup(f.Part.get()));
  EXPECT_FALSE(dict.AABBMaybeGood(f.Part.get()));
  // A score above 65 is nice.
  dict.Groups(f.Part.get())->RegularGroups().Add(f.Wide(0.5, 66));
  EXPECT_TRUE(dict.HasNiceRegGroup(f.Part.get()));
}

TEST(GroupClusterDict, BoundBoxOfTheRegularGroupAgainstTheBestArray) {
  // The regular pair's box is 8 × 2 (16); the best-array pair stands a distance apart.
  struct TCase {
    const char* Name;
    bool BestArray;
    TPoint2D BestSecond;  // of the best-array pair
    bool Good;
  };
  const TCase cases[] = {
      {"no best-array group", false, {}, true},
      {"a best array's box 4 × 9", true, {0, 7}, true},
      {"a best array's box 4 × 5", true, {0, 3}, false},
      {"a best array's box of the same size", true, {4, 0}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDictFixture f;
    TGroupClusterDict dict;
    TGroupCluster* cluster = dict.Groups(f.Part.get());
    cluster->RegularGroups().Add(f.Wide());
    if (c.BestArray) cluster->SetBestArrayGroup(std::make_unique<TJudgedPair>(f.Part.get(), c.BestSecond, 0.5, 50));
    EXPECT_EQ(dict.AABBMaybeGood(f.Part.get()), c.Good);
  }
}

TEST(GroupClusterDict, CountsOverTheClusters) {
  TDictFixture f;
  auto other = RectPart(f.Job.Doc, 3, 3, 2);
  auto third = RectPart(f.Job.Doc, 5, 5, 20);
  TGroupClusterDict dict;
  dict.Groups(f.Part.get())->SetOtherPartGroup(f.Wide());
  dict.Groups(other.get())->SetOtherPartGroup(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
  dict.Groups(third.get());
  EXPECT_EQ(dict.OtherPartGroupCount(), 2);

  // Blocks of kind 7: 10 copies of the part (total 20), 3 copies of `other` (total 2), none of
  // `third` but a kind-3 block.
  auto block = [&](TNestPartShape* s, std::uint8_t kind, int members) {
    auto b = std::make_unique<TNestPartBlock>(&f.Job.Doc, 0.0, 100, 100);
    b->FBlockType = kind;
    for (int i = 0; i < members; ++i) b->AddMember(s, TPoint2D(i * 10.0, 0), 0.0);
    return b;
  };
  dict.Groups(f.Part.get())->SpecialBlocks().AddBlock(block(f.Part.get(), 7, 10));
  dict.Groups(other.get())->SpecialBlocks().AddBlock(block(other.get(), 7, 3));
  dict.Groups(third.get())->SpecialBlocks().AddBlock(block(third.get(), 3, 2));
  EXPECT_EQ(dict.PartSpecialBlockCount(), 3);
  EXPECT_EQ(dict.PartSpecialBlockTypeCount(7), 1);  // `other` has too few copies for its block
  EXPECT_EQ(dict.PartSpecialBlockTypeCount(3), 1);
  EXPECT_EQ(dict.PartSpecialBlockTypeCount(16), 0);
}

TEST(GroupClusterDict, GroupArrayColumnWithGroups) {
  // Rows in a height of 100: the 8 × 2 pair 50 at 0 degrees, the 4 × 4 pair 25 either way.
  struct TCase {
    const char* Name;
    bool BestArray, Regular;
    std::int32_t Total, N;
    bool Column;
  };
  const TCase cases[] = {
      {"best array: 2 × 50 rows", true, false, 99, 1, true},
      {"best array, one copy short", true, false, 98, 1, false},
      {"best array and a smaller regular group: still 2 × 50", true, true, 99, 1, true},
      {"best array and regular group, one short", true, true, 98, 1, false},
      {"regular group alone: 2 × 25", false, true, 49, 1, true},
      {"regular group alone, one short", false, true, 48, 1, false},
      {"regular group alone, three columns", false, true, 149, 3, true},
      {"regular group alone, three columns, one short", false, true, 148, 3, false},
      {"twelve columns count as ten", false, true, 499, 12, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobModelScope scope;
    TJobFixture job;
    auto part = RectPart(job.Doc, 4, 2, c.Total);
    TGroupClusterDict dict;
    TGroupCluster* cluster = dict.Groups(part.get());
    if (c.BestArray) {
      cluster->SetBestArrayGroup(std::make_unique<TJudgedPair>(part.get(), TPoint2D(4, 0), 0.5, 50));
      ASSERT_EQ(cluster->BestArrayGroup()->YColCount(100, 0), 50);
    }
    if (c.Regular) {
      cluster->RegularGroups().Add(std::make_unique<TJudgedPair>(part.get(), TPoint2D(0, 2), 0.5, 50));
      ASSERT_EQ(cluster->FirstRegularGroup()->YColCount(100, 0), 25);
      ASSERT_EQ(cluster->FirstRegularGroup()->YColCount(100, 90), 25);
    }
    EXPECT_EQ(dict.GroupArrayColumn(part.get(), 100, c.N), c.Column);
  }
}

}  // namespace

namespace {

TEST(SubOptGroupSearch, ObliqueArrayTurnsThePairOntoTheAxis) {
  // A pair of 4 × 2 parts side by side, turned by 20 degrees, whose best array meets at Theta
  // (45 < Theta ≤ 75: no search for a perpendicular array): the search for the smallest cell
  // around the turn that lays the pair's long edge on the x axis finds that turn.
  constexpr double Deg = std::numbers::pi / 180.0;
  for (double theta : {60.0, 50.0, 75.0}) {
    SCOPED_TRACE(theta);
    TDictFixture f;
    const double r = 20.0 * Deg;
    auto pair = std::make_unique<TFreeRotGroup>(f.Part.get(), f.Part.get(), r, r, TPoint2D(),
                                                TPoint2D(4 * std::cos(r), 4 * std::sin(r)), false);
    pair->SetBestArray(
        TArrayInfo::Create(TPoint2D(8, 0), TPoint2D(10 * std::cos(theta * Deg), 10 * std::sin(theta * Deg))));
    TGroupCluster cluster;
    cluster.SetBestArrayGroup(std::move(pair));
    ASSERT_TRUE(cluster.CalcSubOptGroup());
    TFreeRotGroup* sub = cluster.GetSubOptGroup();
    ASSERT_NE(sub, nullptr);
    EXPECT_NEAR(std::remainder(sub->NestedParts()[0]->Radian(), 2 * std::numbers::pi), 0.0, 1e-6);
    EXPECT_NEAR(sub->NestedParts()[1]->Trans().x, 4.0, 1e-6);
    EXPECT_NEAR(sub->NestedParts()[1]->Trans().y, 0.0, 1e-6);
  }
}

}  // namespace

namespace {

TEST(GroupJudgement, GoodArrayDirOfATurnedPair) {
  // A pair of 4 × 2 parts side by side tiles the plane with cells of 16 on the axes; turned by
  // 20 degrees, a lattice on both axes needs larger cells while one with a vertical vector keeps
  // 16: the vertical direction is the good one.
  struct TCase {
    double Degrees;
    std::int32_t Dir;
  };
  for (const TCase c : {TCase{0.0, 0}, TCase{20.0, 1}}) {
    SCOPED_TRACE(c.Degrees);
    TDictFixture f;
    const double r = c.Degrees * std::numbers::pi / 180.0;
    TFreeRotGroup pair(f.Part.get(), f.Part.get(), r, r, TPoint2D(), TPoint2D(4 * std::cos(r), 4 * std::sin(r)), false);
    EXPECT_EQ(pair.GoodArrayDir(), c.Dir);
  }
}

}  // namespace
