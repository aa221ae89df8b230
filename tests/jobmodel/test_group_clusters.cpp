// Group clusters, their searches and the cluster dictionary.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineUtils.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ShapeKinds.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;

// Groups with a fixed score that count their destructions.
template <class TBase>
class TScored : public TBase {
 public:
  // The counter may be null. Otherwise it belongs to the test, may be shared by several groups and
  // must outlive them, since the destructor writes to it.
  TScored(TNestDocument* doc, double score, std::atomic<int>* destroyed = nullptr)
      : TBase(doc, 0.0), FDestroyed(destroyed) {
    // FScore comes from a base that depends on the template parameter, so the name is only found
    // through this.
    this->FScore = score;
  }
  ~TScored() override {
    if (FDestroyed != nullptr) ++*FDestroyed;
  }

 private:
  std::atomic<int>* FDestroyed;
};
using TScoredGroup = TScored<TNestPartGroup>;
using TScoredRot = TScored<TFreeRotGroup>;

// The order of the members matters: Part is built from Job.Doc, so Job must come before it. A
// cluster declared after the fixture is destroyed first, while the part its groups were built from
// still exists.
struct TClusterFixture {
  TJobModelScope Scope;
  TJobFixture Job;
  std::unique_ptr<TNestPart> Part = RectPart(Job.Doc, 4, 2, 20);

  // A best-array pair of the part side by side, with the given best array.
  std::unique_ptr<TFreeRotGroup> Pair(const TPoint2D& t1, const TPoint2D& t2) {
    // The part is 4 wide, so an offset of (4, 0) puts the second copy edge to edge with the first,
    // in a box of 8 × 2.
    auto g = std::make_unique<TFreeRotGroup>(Part.get(), Part.get(), 0.0, 0.0, TPoint2D(), TPoint2D(4, 0), false);
    g->SetBestArray(TArrayInfo::Create(t1, t2));
    return g;
  }
  // A best-array pair whose vectors meet at Degrees.
  std::unique_ptr<TFreeRotGroup> PairAt(double degrees) {
    // The first vector lies on the x axis, so the array's own angle is 0 and Degrees alone sets
    // how far the cell is from square.
    return Pair(TPoint2D(8, 0), TPoint2D(10 * std::cos(degrees * DegToRad), 10 * std::sin(degrees * DegToRad)));
  }
};

TEST(GroupCluster, HighestScoreGroupLetsLaterCandidatesWinTies) {
  struct TCase {
    double Regular, BestArray, MinMabb;  // negative: slot empty
    int Expected;                        // 0 regular, 1 best-array, 2 minimum-MABB, -1 none
  };
  const TCase cases[] = {
      {70, 70, -1, 1}, {80, 70, -1, 0}, {70, 70, 70, 2}, {-1, 60, 50, 1}, {-1, -1, 10, 2}, {-1, -1, -1, -1},
  };
  TJobFixture f;
  for (const TCase& c : cases) {
    TGroupCluster cluster;
    if (c.Regular >= 0) cluster.RegularGroups().Add(std::make_unique<TScoredGroup>(&f.Doc, c.Regular));
    if (c.BestArray >= 0) cluster.SetBestArrayGroup(std::make_unique<TScoredRot>(&f.Doc, c.BestArray));
    if (c.MinMabb >= 0) cluster.SetMinMabbGroup(std::make_unique<TScoredRot>(&f.Doc, c.MinMabb));
    // In a tie the later slot wins in the order regular, best-array, minimum-MABB: {70, 70, 70}
    // gives the last one. A strictly higher score wins from any slot, as 80 does against 70.
    TNestPartGroup* expected[] = {cluster.FirstRegularGroup(), cluster.BestArrayGroup(), cluster.MinMabbGroup()};
    EXPECT_EQ(cluster.HighestScoreGroup(), c.Expected < 0 ? nullptr : expected[c.Expected])
        << c.Regular << " " << c.BestArray << " " << c.MinMabb;
  }
}

TEST(GroupCluster, SettersFreeOnlyAFormerOtherGroup) {
  TJobFixture f;
  std::atomic<int> destroyed{0};
  {
    TGroupCluster cluster;
    // The bare pointer is kept so that the same object can be handed over twice.
    auto* first = new TScoredRot(&f.Doc, 1, &destroyed);
    cluster.SetBestArrayGroup(std::unique_ptr<TFreeRotGroup>(first));
    // For a moment two owners hold the same object. A plain move assignment would delete the old
    // pointee, which is this very group, and leave the cluster with a dangling pointer.
    cluster.SetBestArrayGroup(std::unique_ptr<TFreeRotGroup>(first));  // the stored one: nothing happens
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(cluster.BestArrayGroup(), first);
    cluster.SetBestArrayGroup(std::make_unique<TScoredRot>(&f.Doc, 2, &destroyed));
    EXPECT_EQ(destroyed.load(), 1);
    cluster.SetBestArrayGroup(nullptr);
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(cluster.BestArrayGroup(), nullptr);
    cluster.SetEquivalent(std::make_unique<TScoredGroup>(&f.Doc, 1, &destroyed));
    cluster.RegularGroups().Add(std::make_unique<TScoredGroup>(&f.Doc, 1, &destroyed));
  }
  // Two best-array groups were freed by the setter, one on replacement and one on clearing. The
  // equivalent and the regular group follow when the cluster goes out of scope.
  EXPECT_EQ(destroyed.load(), 4);  // the cluster frees what it holds
}

TEST(GroupCluster, MaxBlockPartsNumSkipsTheKind) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 1, 1, 100);
  TGroupCluster cluster;
  // A cluster without blocks answers 0.
  EXPECT_EQ(cluster.MaxBlockPartsNum(16), 0);
  for (const auto& [kind, count] : {std::pair<int, int>{16, 40}, {7, 30}, {3, 12}}) {
    auto block = std::make_unique<TNestPartBlock>(&f.Doc, 0.0, 100, 100);
    block->FBlockType = static_cast<std::uint8_t>(kind);
    for (int i = 0; i < count; ++i) block->AddMember(part.get(), TPoint2D(i * 2.0, 0), 0.0);
    cluster.SpecialBlocks().AddBlock(std::move(block));
  }
  // Leaving out kind 16 leaves 30 and 12, so 30 is the largest. Leaving out kind 7 leaves 40 and
  // 12, so the next answer is 40.
  EXPECT_EQ(cluster.MaxBlockPartsNum(16), 30);
  EXPECT_EQ(cluster.MaxBlockPartsNum(7), 40);
  ASSERT_NE(cluster.GetAMirrorBlockIfExist(), nullptr);
  // Of the three kinds added, 16 is the one that counts as a mirror block.
  EXPECT_EQ(cluster.GetAMirrorBlockIfExist()->FBlockType, 16);
}

// The step is the first vector of the best array, here (3, 1); the second, (0, 9), plays no part.
// It is added when the first member lies higher than the second, and subtracted when it lies lower
// or level.
TEST(GroupCluster, AdjustEqtGroupMovesTheSecondMemberByOneArrayStep) {
  struct TCase {
    double FirstY, SecondY;
    double Sign;
  };
  // Traced from x = 6: with the first member at y = 5, the second goes from (6, 0) to (9, 1). With
  // the first at y = 0, it goes from (6, 5) to (3, 4), or from (6, 0) to (3, -1).
  for (const TCase c : {TCase{5, 0, +1}, TCase{0, 5, -1}, TCase{0, 0, -1}}) {
    TClusterFixture f;
    TGroupCluster cluster;
    cluster.SetBestArrayGroup(f.Pair(TPoint2D(3, 1), TPoint2D(0, 9)));
    cluster.SetEquivalent(std::make_unique<TNestPartGroup>(f.Part.get(), f.Part.get(), 0.0, 0.5, TPoint2D(0, c.FirstY),
                                                           TPoint2D(6, c.SecondY), false));
    cluster.AdjustEqtGroup();
    const TNestedParts& m = cluster.EquivalentGroup()->NestedParts();
    ASSERT_EQ(m.Count(), 2);
    // The first member stays where it is, and the second keeps its turn of 0.5.
    EXPECT_NEAR(m[0]->Trans().y, c.FirstY, 1e-9);
    EXPECT_NEAR(m[1]->Trans().x, 6 + c.Sign * 3, 1e-9);
    EXPECT_NEAR(m[1]->Trans().y, c.SecondY + c.Sign * 1, 1e-9);
    EXPECT_NEAR(m[1]->Radian(), 0.5, 1e-6);
    EXPECT_FALSE(cluster.EquivalentGroup()->IsCommoned());
  }
  TGroupCluster empty;
  EXPECT_NO_THROW(empty.AdjustEqtGroup());  // no equivalent group: nothing happens
}

TEST(GroupCluster, HoleFilledWalkStaysConsistentWhileAnotherThreadAppends) {
  TClusterFixture f;
  TGroupCluster cluster;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; round < 200; ++round) {
      TNestPartGroupList batch(true);
      for (int i = 0; i < 3; ++i) batch.Add(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
      cluster.AddHoleFilledGroups(batch);
      // The groups move out of the batch into the cluster, which leaves the batch empty and ready
      // to be dropped.
      EXPECT_EQ(batch.Count(), 0);
      // Rounds 49, 99, 149 and 199 put an empty list in place of the filled one, so a reader may
      // be walking the old list while it is replaced.
      if (round % 50 == 49) cluster.SetHoleFilledGroups(std::make_unique<TNestPartGroupList>(true));
    }
    stop = true;
  });
  int walks = 0;
  // The second condition forces at least one walk even if the writer finishes before this loop
  // starts.
  while (!stop.load() || walks == 0) {
    // The view is held for the whole walk. The count taken from it must match the groups visited,
    // whatever the writer appends or replaces in the meantime.
    THoleFilledGroupsView view = cluster.GetHoleFilledGroups();
    const std::int32_t n = view.Count();
    std::int32_t seen = 0;
    for (TNestPartGroup* g : view) {
      EXPECT_EQ(g->GetGapDist(), 0.0);  // a live group
      ++seen;
    }
    EXPECT_EQ(seen, n);
    // Each batch brings three groups and a replacement brings none, so any other remainder would
    // mean that half a batch had been seen.
    EXPECT_EQ(n % 3, 0);  // appends are whole batches
    ++walks;
  }
  writer.join();
  EXPECT_EQ(cluster.GetHoleFilledGroups().Count(), 0);  // 200 rounds end on a replacement
}

// --- Sub-optimal group ---

TEST(SubOptGroup, NearSquareArrayTurnsByHalfTheDeviation) {
  TClusterFixture f;
  TGroupCluster cluster;
  // 89.7 degrees is 0.3 short of square. Half of that, 0.15, is the turn expected of both the
  // members and the array angle.
  cluster.SetBestArrayGroup(f.PairAt(89.7));
  ASSERT_TRUE(cluster.CalcSubOptGroup());
  TFreeRotGroup* sub = cluster.GetSubOptGroup();
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(sub, cluster.BestArrayGroup());
  EXPECT_NEAR(sub->NestedParts()[0]->Radian(), 0.15 * DegToRad, 1e-9);
  // The pair turns as one body, so the second member's offset (4, 0) turns by the same 0.15
  // degrees and keeps its length of 4.
  const TPoint2D t = sub->NestedParts()[1]->Trans();
  EXPECT_NEAR(t.x, 4 * std::cos(0.15 * DegToRad), 1e-6);
  EXPECT_NEAR(t.y, 4 * std::sin(0.15 * DegToRad), 1e-6);
  EXPECT_NEAR(sub->GetBestArrayAngle(), cluster.BestArrayGroup()->GetBestArrayAngle() + 0.15, 1e-9);
  // The array was asked again of the turned pair (both directions), not copied.
  EXPECT_NE(sub->GetBestArray().ArrayTrans2, cluster.BestArrayGroup()->GetBestArray().ArrayTrans2);
  // Once a group is stored, a further call reports false and leaves the stored group in place.
  EXPECT_FALSE(cluster.CalcSubOptGroup());  // a second call
  EXPECT_EQ(cluster.GetSubOptGroup(), sub);
}

TEST(SubOptGroup, NoGroupOutsideTheAngleRangeOrWithoutBestArray) {
  TClusterFixture f;
  TGroupCluster none;
  EXPECT_FALSE(none.CalcSubOptGroup());
  // 90 is already square, 45 and 30 are too oblique, and 120 lies beyond square. In each case the
  // call reports false and the slot stays null.
  for (const double degrees : {90.0, 45.0, 30.0, 120.0}) {
    TGroupCluster cluster;
    cluster.SetBestArrayGroup(f.PairAt(degrees));
    EXPECT_FALSE(cluster.CalcSubOptGroup()) << degrees;
    EXPECT_EQ(cluster.GetSubOptGroup(), nullptr);
  }
}

TEST(SubOptGroup, CellLimit) {
  // With d = 90 − Theta, the expected factors follow 1.02 + min(0.13, (d + d√d / 2) / 90). For 89,
  // d = 1 adds 1.5 / 90. For 85 about 0.118 is added, just under the cap, and for 60 the cap gives
  // 1.15, so a cell of 2.0 may grow to 2.3.
  struct TCase {
    double Theta, Factor;
  };
  // θ = 60: the formula's 1.246 is capped at 0.13. θ = 85: d = 5, (5 + 2.5 √5) / 90.
  for (const TCase c : {TCase{60, 1.15}, TCase{89, 1.02 + 1.5 / 90}, TCase{85, 1.02 + (5 + 2.5 * std::sqrt(5.0)) / 90}})
    EXPECT_NEAR(TGroupCluster::SubOptCellLimit(c.Theta, 2.0), 2.0 * c.Factor, 1e-12) << c.Theta;
}

TEST(SubOptGroup, ObliqueSearchKeepsTheAngleAndTakesTheArrayBeforeTheTurn) {
  TClusterFixture f;
  TGroupCluster cluster;
  cluster.SetBestArrayGroup(f.PairAt(80.0));
  const double angle = cluster.BestArrayGroup()->GetBestArrayAngle();
  ASSERT_TRUE(cluster.CalcSubOptGroup());
  TFreeRotGroup* sub = cluster.GetSubOptGroup();
  ASSERT_NE(sub, nullptr);
  // The near-square case adds its turn to the array angle, but here the angle stays that of the
  // best-array group.
  EXPECT_NEAR(sub->GetBestArrayAngle(), angle, 1e-12);
  TClusterFixture g;
  // A second fixture supplies an identical pair that no search has touched, so the expected array
  // is computed from the unturned geometry.
  auto unturned = g.PairAt(80.0);
  const TArrayInfo expected =
      g.Job.Engine.CalcArrayInfo(*unturned->GetGeometricInfo(), 0.0, true, true, false, ntFine, TPaths(), 1e-6, true);
  EXPECT_NEAR(sub->GetBestArray().ArrayTrans1.DistanceTo(expected.ArrayTrans1), 0.0, 1e-6);
}

TEST(SubOptGroup, ReadersSeeNullOrAFinishedGroupAndOnlyOneSearchPublishes) {
  TClusterFixture f;
  TGroupCluster cluster;
  cluster.SetBestArrayGroup(f.PairAt(89.7));
  std::atomic<bool> done{false};
  std::atomic<int> published{0};
  // The reader starts before the searches and polls until all of them have joined. If the pointer
  // were published before the turn and the angle were set, these checks could see a half-made
  // group.
  std::thread reader([&] {
    while (!done.load()) {
      if (TFreeRotGroup* sub = cluster.GetSubOptGroup()) {
        EXPECT_NEAR(sub->NestedParts()[0]->Radian(), 0.15 * DegToRad, 1e-9);
        EXPECT_NEAR(sub->GetBestArrayAngle(), 0.15, 1e-9);
      }
    }
  });
  std::vector<std::thread> searches;
  for (int i = 0; i < 3; ++i)
    searches.emplace_back([&] {
      // All three searches work on one cluster. A search that does not get to store its group must
      // return false, so the count ends at exactly 1.
      if (cluster.CalcSubOptGroup()) ++published;
    });
  for (auto& s : searches) s.join();
  done = true;
  reader.join();
  EXPECT_EQ(published.load(), 1);
}

// --- Small-plate best block ---

struct TNotchFixture : TClusterFixture {
  // An L of arms 5 wide in a 10 × 10 box whose outer corner is cut off (fill and MABB ratio
  // 0.75): its half-turned copy locks into the notch at a vertex of their no-fit polygon.
  std::unique_ptr<TNestPart> Notched(std::int32_t amount) {
    // The ring is closed by repeating its first point, (5, 0), at the end.
    TVPolyline2D ring;
    for (const TPoint2D& p : {TPoint2D(5, 0), TPoint2D(10, 0), TPoint2D(10, 5), TPoint2D(5, 5), TPoint2D(5, 10),
                              TPoint2D(0, 10), TPoint2D(0, 5), TPoint2D(5, 0)})
      ring.Add(p);
    return TNestPart::CreateTemp(&Job.Doc, TVHPolygon(ring), amount, 0.0);
  }
  // The group is built from a bare pointer, so the shape must stay alive as long as the cluster
  // uses it. The tests declare the shape first for that reason.
  void UseShape(TGroupCluster& cluster, TNestPartShape* shape) {
    cluster.SetBestArrayGroup(
        std::make_unique<TFreeRotGroup>(shape, shape, 0.0, Pi, TPoint2D(), TPoint2D(10, 10), false));
  }
};

TEST(SmallPlateBlock, FailedGuardsGiveNullWithoutALogLine) {
  TNotchFixture f;
  // The capture spans all three blocks below, so one check at the end covers every refusal.
  TCerrCapture log;
  {
    TGroupCluster cluster;
    f.UseShape(cluster, f.Part.get());  // a rectangle: fill ratio 1 > 0.78
    auto plate = RectPlate(f.Job.Doc, 30, 30);
    EXPECT_EQ(cluster.CalcSmallPlateBestBlock(*plate, 0.0), nullptr);
  }
  {
    // This shape passes the fill test that stopped the rectangle, so it is the plate's outline,
    // with its peak at (15, 40), that leads to null.
    auto tri = f.Notched(12);
    TGroupCluster cluster;
    f.UseShape(cluster, tri.get());
    TVPolyline2D ring;
    for (const TPoint2D& p : {TPoint2D(0, 0), TPoint2D(30, 0), TPoint2D(30, 30), TPoint2D(15, 40), TPoint2D(0, 30),
                              TPoint2D(0, 0)})
      ring.Add(p);
    TNestPlate plate(&f.Job.Doc, TVHPolygon(ring), 0.0);
    EXPECT_FALSE(plate.IsRect());
    EXPECT_EQ(cluster.CalcSmallPlateBestBlock(plate, 0.0), nullptr);
  }
  {
    TGroupCluster empty;  // no shape
    auto plate = RectPlate(f.Job.Doc, 30, 30);
    EXPECT_EQ(empty.CalcSmallPlateBestBlock(*plate, 0.0), nullptr);
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST(SmallPlateBlock, PairsOfTheBestArrayUpToHalfTheTotal) {
  TNotchFixture f;
  auto tri = f.Notched(10);  // 30 × 30 plate: about 11 copies estimated, 10 ≥ 0.85 × 11
  // The total of 10 has to reach 85 % of the estimate for the plate's area of 900, or the block
  // would not be tried at all.
  ASSERT_GE(10.0, 0.85 * tri->NestedEvaluate(900.0, true));
  TGroupCluster cluster;
  f.UseShape(cluster, tri.get());
  auto plate = RectPlate(f.Job.Doc, 30, 30);
  TCerrCapture log;
  std::unique_ptr<TNestPartBlock> block = cluster.CalcSmallPlateBestBlock(*plate, 0.0);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  double angle = 0;
  int best = -1;
  // The last log line carries the angle and the pair count found. A result of 2 from sscanf means
  // that both numbers were read.
  ASSERT_EQ(std::sscanf(lines.back().c_str(), "Best: %lf, %d", &angle, &best), 2) << lines.back();
  ASSERT_GE(best, 2);
  EXPECT_GT(best, 5) << "the cap at half the total should bind here";
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->FBlockType, 6);
  EXPECT_TRUE(block->FIsFull);
  EXPECT_TRUE(block->IsCommoned());  // gap 0
  // A total of 10 allows 5 pairs. Since best is above 5, the block holds 2 × 5 = 10 members, the
  // entire total.
  EXPECT_EQ(block->NestedParts().Count(), 2 * std::min(best, 5));
  EXPECT_NEAR(block->PlateX(), 30.0, 1e-9);
  EXPECT_FALSE(block->CheckCollision(1e-3));
}

// --- Dictionary ---

TEST(GroupClusterDict, GroupsCreatesOnceAndAddClusterThenRaises) {
  TClusterFixture f;
  TGroupClusterDict dict;
  TGroupCluster* c = dict.Groups(f.Part.get());
  EXPECT_EQ(dict.Groups(f.Part.get()), c);
  EXPECT_EQ(dict.Count(), 1);
  try {
    // The call to Groups above has already made a cluster for this part, so adding another under
    // the same key must raise. The last check shows that the failed call left the first cluster in
    // place.
    dict.AddCluster(f.Part.get(), std::make_unique<TGroupCluster>());
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  EXPECT_EQ(dict.Groups(f.Part.get()), c);
}

TEST(GroupClusterDict, ShapeQueries) {
  TClusterFixture f;
  auto other = RectPart(f.Job.Doc, 3, 3, 20);
  TGroupClusterDict dict;
  EXPECT_FALSE(TGroupClusterDict::HasBoundBoxGroup(nullptr, f.Part.get()));
  EXPECT_FALSE(TGroupClusterDict::HasBoundBoxGroup(&dict, f.Part.get()));
  TGroupCluster* c = dict.Groups(f.Part.get());
  // A cluster that exists but is empty does not count; the minimum-MABB group set next turns the
  // answer to true.
  EXPECT_FALSE(TGroupClusterDict::HasBoundBoxGroup(&dict, f.Part.get()));
  c->SetMinMabbGroup(f.Pair(TPoint2D(8, 0), TPoint2D(0, 2)));
  EXPECT_TRUE(TGroupClusterDict::HasBoundBoxGroup(&dict, f.Part.get()));
  EXPECT_TRUE(dict.HasOneGroup(f.Part.get()));
  // The minimum-MABB group is enough for HasOneGroup but not for HasGroup.
  EXPECT_FALSE(dict.HasGroup(f.Part.get()));
  EXPECT_FALSE(dict.HasOneGroup(other.get()));
  EXPECT_EQ(dict.Count(), 1);  // the queries create no cluster

  EXPECT_EQ(dict.EqtAngle(f.Part.get()), -1.0);
  auto three = std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0);
  // Three members do not make a pair, so the angle stays at -1 although each member is turned by
  // 0.25.
  for (int i = 0; i < 3; ++i) three->AddMember(f.Part.get(), TPoint2D(5.0 * i, 0), 0.25);
  c->SetEquivalent(std::move(three));
  EXPECT_EQ(dict.EqtAngle(f.Part.get()), -1.0);
  c->SetEquivalent(std::make_unique<TNestPartGroup>(f.Part.get(), f.Part.get(), 0.25, 0.0, TPoint2D(), TPoint2D(5, 0),
                                                    false));
  // The answer is the first member's turn, converted to degrees; the second member's is 0.
  EXPECT_NEAR(dict.EqtAngle(f.Part.get()), RadianToLocalDeg(0.25), 1e-12);

  // Starting from -1 shows that the function sets the result to 0 even when it returns false.
  double half = -1;
  EXPECT_FALSE(ClusterPairHalfArea(&dict, f.Part.get(), half));  // no regular or best-array group
  EXPECT_EQ(half, 0.0);
  c->SetBestArrayGroup(f.Pair(TPoint2D(8, 0), TPoint2D(0, 2)));
  EXPECT_TRUE(ClusterPairHalfArea(&dict, f.Part.get(), half));
  // The cell of (8, 0) and (0, 2) has an area of 16, shared by two parts, so each takes 8.
  EXPECT_NEAR(half, 8.0 * 2.0 / 2.0, 1e-9);
  EXPECT_FALSE(ClusterPairHalfArea(nullptr, f.Part.get(), half));
}

TEST(GroupClusterDict, GroupArrayColumn) {
  TJobModelScope scope;
  TJobFixture job;
  auto eight = RectPart(job.Doc, 4, 2, 8);
  auto many = RectPart(job.Doc, 4, 2, 200);
  TGroupClusterDict dict;
  EXPECT_FALSE(dict.GroupArrayColumn(eight.get(), 100, 3));
  EXPECT_EQ(dict.Count(), 0);  // total below 9: no cluster touched
  // No groups: 1.2 × the shape's larger row count (50 rows of height 2 in 100), k = 1 for n = 0.
  const std::int32_t rows = std::max(many->YColCount(100, 0.0), many->YColCount(100, 90.0));
  // With 50 rows, c is 60. One column then asks for 59 copies and three ask for 179, and the total
  // of 200 covers both.
  const std::int64_t c = static_cast<std::int64_t>(std::nearbyint(1.2 * rows));
  EXPECT_EQ(dict.GroupArrayColumn(many.get(), 100, 0), 200 >= c - 1);
  EXPECT_EQ(dict.Count(), 1);  // the cluster was created
  EXPECT_TRUE(dict.GroupArrayColumn(many.get(), 100, 3) == (200 >= 3 * c - 1));
}

TEST(GroupClusterDict, WalksOverAllClusters) {
  TClusterFixture f;
  auto zero = RectPart(f.Job.Doc, 10, 10, 0);
  auto small = RectPart(f.Job.Doc, 2, 2, 5);
  TGroupClusterDict dict;
  EXPECT_EQ(dict.FindBiggestFreeTypeGroup(), nullptr);
  EXPECT_FALSE(dict.HasHoleFilledGroup());
  auto big = std::make_unique<TFreeTypeGroup>(zero.get(), zero.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  auto kept = std::make_unique<TFreeTypeGroup>(small.get(), small.get(), 0.0, 0.0, TPoint2D(), TPoint2D(2, 0), false);
  // Ownership moves into the dictionary below, so the bare pointer is kept to recognise the group
  // later.
  TFreeTypeGroup* keptPtr = kept.get();
  dict.Groups(zero.get())->FreeTypeGroups().AddGroup(std::move(big));
  dict.Groups(small.get())->FreeTypeGroups().AddGroup(std::move(kept));
  // The pair of 10 × 10 parts is far larger than the 2 × 2 pair, but a shape with no copies to
  // place is passed over.
  EXPECT_EQ(dict.FindBiggestFreeTypeGroup(), keptPtr);  // the larger one has amount 0

  TNestPartGroupList holes(true);
  holes.Add(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
  dict.Groups(small.get())->AddHoleFilledGroups(holes);
  EXPECT_TRUE(dict.HasHoleFilledGroup());

  auto block = std::make_unique<TNestPartBlock>(&f.Job.Doc, 0.0, 10, 10);
  block->FBlockType = 6;
  block->AddMember(small.get(), TPoint2D(), 0.0);
  dict.Groups(small.get())->SpecialBlocks().AddBlock(std::move(block));
  EXPECT_EQ(dict.PartSpecialBlockCount(), 1);
  // The shape's 5 copies cover the block's single member, so the block counts for its kind.
  EXPECT_EQ(dict.PartSpecialBlockTypeCount(6), 1);
  EXPECT_EQ(dict.PartSpecialBlockTypeCount(7), 0);
  EXPECT_EQ(ShapesWithBlockType(&dict, 6), std::vector<TNestPartShape*>{small.get()});
  EXPECT_TRUE(ShapesWithBlockType(&dict, 16).empty());
  EXPECT_EQ(dict.GetFirstMirrorBlock(), nullptr);

  TNestPartShapes shapes;
  shapes.Add(small.get());
  EXPECT_FALSE(TGroupClusterDict::ArtShapesIsMore(&dict, shapes, 1000, 0));
}

TEST(GroupClusterDict, UserDefinedGroups) {
  TClusterFixture f;
  std::vector<std::unique_ptr<TUdfNestedGroup>> nested;
  nested.push_back(std::make_unique<TUdfNestedGroup>());
  // One nested group is given but no shapes, and the result is an empty list rather than null.
  auto none = TGroupClusterDict::GenerateUdfGroups(nested, TNestPartShapes(), 0, false);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);  // no shapes: nothing made, the document untouched
  TGroupClusterDict dict;
  EXPECT_EQ(dict.UdfGroups().Count(), 0);
  TUdfGroupList* kept = &dict.UdfGroups();
  // Passing null is ignored and the current list stays, so UdfGroups can go on returning a
  // reference.
  dict.SetUdfGroups(nullptr);
  EXPECT_EQ(&dict.UdfGroups(), kept);
  dict.SetUdfGroups(std::move(none));
  // Both lists existed before the exchange, so their addresses must differ. From here on kept is
  // only compared, because its list may already be gone.
  EXPECT_NE(&dict.UdfGroups(), kept);
}

}  // namespace
