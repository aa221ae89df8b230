// Nest schemes, common-edge tries, further translation lists and hole fills.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "strategy/RegisterTestUtil.h"

namespace quorvan::test {
namespace {

struct TSchemeJob {
  explicit TSchemeJob(double PlateW = 3000, double PlateH = 200) {
    job.Param.CanCoedge = true;
    job.Param.MaxCommonCount = 4;
    part = &job.Part(10, 10, 5000);
    job.Plate(PlateW, PlateH);
    st = &job.BuildReg();
    job.OnPlate(0);
  }
  // Puts an obstacle part on the plate at P.
  TNestedPart* Obstacle(const TPoint2D& P) {
    obstacles.Add(std::make_unique<TNestedPart>(st->FCurrPlate, part, P, 0.0));
    st->FCurrPlate->AddNestedPart(obstacles.Last(), false);
    return obstacles.Last();
  }
  // The body runs before the members are freed, so the plate lets go of the obstacles while they
  // still exist.
  ~TSchemeJob() { st->FCurrPlate->RemoveAll(false, false); }
  TRegJob job;
  TNestPart* part;
  TRegStrategy* st;
  TNestedParts obstacles{true};
};

TVPoint2DList Row(std::int32_t n, double pitch, double y = 0.0) {
  TVPoint2DList ts;
  for (std::int32_t i = 0; i < n; ++i) ts.emplace_back(pitch * i, y);
  return ts;
}

TEST(GenerateNestScheme, FreeCopiesMakeTheWholeScheme) {
  TSchemeJob j;
  // Copies touching each other and the plate's border pass the fit-gap tests.
  *j.st->FTranses = Row(5, 10.0);
  TNestedParts scheme(false);
  TCoedgeGroupList groups;
  j.st->GenerateNestScheme(j.part, 0.0, scheme, &groups);
  EXPECT_EQ(scheme.Count(), 5);
  EXPECT_TRUE(j.st->FIllegalList->IsEmpty());
  // The list starts as non-owning, so the parts made for it would leak if it were not switched
  // here. A rejected scheme is empty and needs no switch.
  scheme.SetOwnsObjects(true);
}

TEST(GenerateNestScheme, AnyCollidingCopyEmptiesTheScheme) {
  struct TCase {
    std::int32_t Copies;
    std::int32_t Hit;
    std::int32_t BranchIdx;
  };
  for (const TCase c : {TCase{5, 1, -1}, TCase{5, 1, 0}, TCase{2500, 2001, -1}}) {
    TSchemeJob j(12.0 * 2500 + 10, 200);
    // For Hit = 1 the obstacle covers x from 15 to 25 and overlaps copy 1 at 12 to 22. One such
    // hit throws away the whole scheme and files the shape in FIllegalList, even when it comes as
    // late as copy 2001 of 2500.
    j.Obstacle(TPoint2D(12.0 * c.Hit + 3, 3));
    j.st->FBranchIdx = c.BranchIdx;
    *j.st->FTranses = Row(c.Copies, 12.0, 0.0);
    TNestedParts scheme(false);
    TCoedgeGroupList groups;
    j.st->GenerateNestScheme(j.part, 0.0, scheme, &groups);
    EXPECT_TRUE(scheme.Empty()) << c.Copies;
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(j.st->FIllegalList->ContainsKey(j.part));
  }
}

TEST(GenerateNestScheme, CopiesOverlappingEachOtherEmptyTheScheme) {
  TSchemeJob j;
  *j.st->FTranses = {{0, 0}, {5, 5}};
  TNestedParts scheme(false);
  // Nothing is placed on the plate, so the 5 x 5 overlap shows only when the copies are tested
  // against each other. Null is accepted where no groups are wanted.
  j.st->GenerateNestScheme(j.part, 0.0, scheme, nullptr);
  EXPECT_TRUE(scheme.Empty());
  EXPECT_TRUE(j.st->FIllegalList->ContainsKey(j.part));
}

TEST(GenerateNestScheme, GroupsOfACommonedPair) {
  struct TCase {
    std::uint8_t Status;
    std::vector<std::size_t> Sizes;
  };
  // Three pairs in a row make six touching parts. With status 0 each pair stays a group of its
  // own. With status 1 neighbouring pairs are joined up to FMaxCoedgeAmount: two pairs make 4, and
  // the third, which would make 6, starts a new group.
  for (const TCase& c : {TCase{0, {2, 2, 2}}, TCase{1, {4, 2}}}) {
    TSchemeJob j;
    TNestPartGroup pair(j.part, j.part, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), true);
    j.st->FSchemeCoedgeStatus = c.Status;
    j.st->FMaxCoedgeAmount = 4;
    j.st->FSchemeNeedCoedge = true;
    *j.st->FTranses = Row(3, 20.0);
    TNestedParts scheme(false);
    TCoedgeGroupList groups;
    j.st->GenerateNestScheme(&pair, 0.0, scheme, &groups);
    ASSERT_EQ(scheme.Count(), 6);
    std::vector<std::size_t> sizes;
    for (const auto& g : groups) sizes.push_back(g->size());
    EXPECT_EQ(sizes, c.Sizes);
    scheme.SetOwnsObjects(true);
  }
}

TEST(TryCoedgeNest, NeverShiftedOnAnEmptyPlate) {
  TSchemeJob j;
  j.st->LegalLines = 1;
  j.st->FCoedgeChooser = std::make_unique<TFakeChooser>(&j.job.Doc(), TPoint2D(-5, 0), 1);
  j.st->FSchemeNeedCoedge = true;
  *j.st->FTranses = Row(2, 10.0, 50.0);
  TNestedParts scheme(false);
  j.st->FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
  j.st->GenerateNestScheme(j.part, 0.0, scheme, j.st->FCoedgedGroups.get());
  // The chooser offers a move of -5, but nothing is placed that the copies could lie against: the
  // try fails, clears FSchemeNeedCoedge and leaves the copies where they were.
  EXPECT_FALSE(j.st->TryCoedgeNest(j.part, 0.0, scheme));
  EXPECT_FALSE(j.st->FSchemeNeedCoedge);
  EXPECT_EQ(scheme[0]->Trans(), TPoint2D(0, 50));
  scheme.SetOwnsObjects(true);
}

TEST(TryCoedgeNest, TheMoveIsKeptOnlyWhereThePartsFit) {
  // A placed part at (100, 0); the copies at (120, 0) and (130, 0). A move of −10 lays copy 0
  // along the placed part; a move of −15 would put it half over it.
  struct TCase {
    double Move;
    bool Shifted;
  };
  for (const TCase c : {TCase{-10.0, true}, TCase{-15.0, false}}) {
    TSchemeJob j;
    TNestedPart* placed = j.Obstacle(TPoint2D(100, 0));
    j.st->LegalLines = 1;
    j.st->FCoedgeChooser = std::make_unique<TFakeChooser>(&j.job.Doc(), TPoint2D(c.Move, 0), placed->GetID());
    j.st->FSchemeNeedCoedge = true;
    j.st->FSchemeCoedgeStatus = 0;
    *j.st->FTranses = {{120, 0}, {130, 0}};
    TNestedParts scheme(false);
    j.st->FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
    j.st->GenerateNestScheme(j.part, 0.0, scheme, j.st->FCoedgedGroups.get());
    ASSERT_EQ(scheme.Count(), 2);
    // The scheme's own group (a pending one of the two copies), so a failed try records it.
    j.st->FCoedgedGroups->push_back(std::make_unique<TGroup<TNestedPart*>>(scheme.ToCoedgeGroup()));
    EXPECT_EQ(j.st->TryCoedgeNest(j.part, 0.0, scheme), c.Shifted);
    TPlateCoedgeInfo* info = j.job.Add->CurrCoedgeInfo(0, 0);
    // Both outcomes record one group. After a move it holds the placed part together with copy 0;
    // after a failed try it is the scheme's own group of two, without the placed part.
    ASSERT_EQ(info->GroupCount(), 1);
    if (c.Shifted) {
      EXPECT_EQ(scheme[0]->Trans(), TPoint2D(110, 0));
      EXPECT_EQ(info->QueryGroup(placed), 0);
      EXPECT_EQ(info->QueryGroup(scheme[0]), 0);
      EXPECT_EQ(j.st->FTryCoedgeTrans, TPoint2D(-10, 0));
    } else {
      EXPECT_EQ(scheme[0]->Trans(), TPoint2D(120, 0));
      EXPECT_EQ(info->QueryGroup(placed), -1);
      EXPECT_EQ(info->GetGroup(0).size(), 2u);
    }
    scheme.SetOwnsObjects(true);
    // The records point to parts owned by scheme, which dies before j, so they are dropped first.
    j.job.Add->FCoedgeIterInfo.clear();
  }
}

TEST(DealWithOtherTranses, KeepsTheTranslationsOfTheListsThatProducedParts) {
  TSchemeJob j;
  *j.st->FTranses = {{0, 0}};
  TNestedParts scheme(false);
  j.st->GenerateNestScheme(j.part, 0.0, scheme, nullptr);
  ASSERT_EQ(scheme.Count(), 1);
  j.Obstacle(TPoint2D(503, 3));
  // Lists: free, empty, on the obstacle, overlapping the scheme, free again.
  *j.st->FOtherTranses = {{{100, 0}, {110, 0}}, {}, {{500, 0}}, {{5, 0}}, {{200, 0}}};
  // The answer is 5, the number of lists, although only the first and the last produce parts. The
  // copy at (5, 0) is refused because of the one at (0, 0), which is in the scheme but not on the
  // plate. FTranses and scheme stay in step: 1 + 2 + 1 = 4 in both.
  EXPECT_EQ(j.st->DealWithOtherTranses(j.part, 0.0, scheme), 5);
  const TVPoint2DList expected{{0, 0}, {100, 0}, {110, 0}, {200, 0}};
  EXPECT_EQ(*j.st->FTranses, expected);
  EXPECT_EQ(scheme.Count(), 4);
  EXPECT_EQ(j.st->FCoedgedGroups, nullptr);
  scheme.SetOwnsObjects(true);
}

// ---------------------------------------------------------------------------------------------
// Holes

// A 40 x 40 ring with a 30 x 30 hole, a 10 x 10 filler, and a hole block holding one filler in
// the middle of the ring.
struct THoleJob {
  explicit THoleJob(std::int32_t FillerAmount, bool PlateHole = false) {
    TVHPolygon ring(RectRing(0, 0, 40, 40));
    TVPolyline2D hole = RectRing(5, 5, 35, 35);
    hole.Reverse();
    ring.Add(hole);
    host = &Add(TNestPart::CreateTemp(&job.Doc(), ring, 100, 0.0));
    filler = &Add(RectPart(job.Doc(), 10, 10, FillerAmount));
    if (PlateHole) {
      TVHPolygon plate(RectRing(0, 0, 1000, 200));
      // This plate hole lies exactly where the filler of a host at (100, 0) would go, at 100 + 15
      // = 115 and 15. The host's own opening spans 105 to 135, so the host itself clears it.
      TVPolyline2D h = RectRing(115, 15, 125, 25);
      h.Reverse();
      plate.Add(h);
      job.PlateObjs.push_back(std::make_unique<TNestPlate>(&job.Doc(), plate, 0.0));
      job.Plates.Add(job.PlateObjs.back().get());
    } else {
      job.Plate(1000, 200);
    }
    st = &job.BuildReg();
    job.OnPlate(0);
    block = std::make_unique<TNestPartGroup>(host, filler, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(15, 15), false);
    st->ThreadExists = true;
    st->HoleBlocks[host] = {block.get()};
    st->FSchemeNfpStatus = 0;
  }
  ~THoleJob() { st->FCurrPlate->RemoveAll(false, false); }
  TNestPart& Add(std::unique_ptr<TNestPart> p) {
    // The reference is taken first because p is null after the move.
    TNestPart& ref = *p;
    job.Parts.Add(p.get());
    job.Owned.push_back(std::move(p));
    return ref;
  }
  TRegJob job;
  TNestPart* host;
  TNestPart* filler;
  TRegStrategy* st;
  std::unique_ptr<TNestPartGroup> block;
};

TEST(TryFillNestedParts, FillsFreeHostsAndAnswersHostsLessOne) {
  struct TCase {
    std::int32_t Hosts;
    std::int32_t Expected;
  };
  // Each host gets one filler, appended behind the hosts: with 3 hosts, index 3 is the filler of
  // the host at (0, 0). The answer is the number of fills less one, so -1 means that nothing was
  // filled, and FBranchIdx then keeps its value.
  for (const TCase c : {TCase{3, 2}, TCase{0, -1}}) {
    THoleJob j(100);
    TNestedParts scheme(false);
    TRegJob::Scheme(*j.host, j.st->FCurrPlate, Row(c.Hosts, 50.0), scheme);
    j.st->FBranchIdx = 0;
    EXPECT_EQ(j.st->TryFillCurrHoles(j.host, 0.0, scheme), c.Expected);
    EXPECT_EQ(scheme.Count(), 2 * c.Hosts);
    EXPECT_EQ(j.block->UsedNum(), c.Hosts);
    EXPECT_EQ(j.st->FBranchIdx, c.Hosts > 0 ? -1 : 0);
    if (c.Hosts > 0) {
      EXPECT_EQ(scheme[c.Hosts]->Trans(), TPoint2D(15, 15));
    }
    scheme.SetOwnsObjects(true);
  }
}

TEST(TryFillNestedParts, HostsThatMayNotBeFilled) {
  enum TKind { kNoThread, kPlateHole, kHoldsOther, kRatioTwo, kFillOverlapsPlaced };
  // For a host at (100, 0) the fill belongs at x 115 to 125 and y 15 to 25. The filler in the
  // scheme at (108, 8) overlaps that spot by 3 x 3, the placed one at (118, 18) by 7 x 7. Each
  // refusal must leave the scheme and both use counters as they were.
  for (TKind kind : {kNoThread, kPlateHole, kHoldsOther, kRatioTwo, kFillOverlapsPlaced}) {
    THoleJob j(kind == kRatioTwo ? 1 : 100, kind == kPlateHole);
    if (kind == kNoThread) j.st->ThreadExists = false;
    if (kind == kRatioTwo) j.st->FCurrPlate->SetRatio(2);
    TNestedParts scheme(false);
    TRegJob::Scheme(*j.host, j.st->FCurrPlate, {{100, 0}}, scheme);
    if (kind == kHoldsOther) TRegJob::Scheme(*j.filler, j.st->FCurrPlate, {{108, 8}}, scheme);
    TNestedParts placed(true);
    if (kind == kFillOverlapsPlaced) {
      TRegJob::Scheme(*j.filler, j.st->FCurrPlate, {{118, 18}}, placed);
      j.st->FCurrPlate->PlaceNestedParts(placed, false);
    }
    const std::int32_t before = scheme.Count();
    EXPECT_EQ(j.st->TryFillNestedParts(scheme), -1) << kind;
    EXPECT_EQ(scheme.Count(), before) << kind;
    EXPECT_EQ(j.block->UsedNum(), 0) << kind;
    EXPECT_EQ(j.st->FHoleFilledBlockUsed, 0) << kind;
    // placed frees its part at the end of this pass, before the destructor of j empties the plate,
    // so the plate is cleared here.
    j.st->FCurrPlate->RemoveAll(false, false);
    scheme.SetOwnsObjects(true);
  }
}

TEST(TryFillCurrHoles, OnlyForASinglePartOutsideNFPHoles) {
  THoleJob j(100);
  TNestedParts scheme(false);
  TRegJob::Scheme(*j.host, j.st->FCurrPlate, {{0, 0}}, scheme);
  j.st->FSchemeNfpStatus = 1;
  EXPECT_EQ(j.st->TryFillCurrHoles(j.host, 0.0, scheme), -1);
  // The status goes back to 0 so that the second refusal can only come from the shape being a
  // group.
  j.st->FSchemeNfpStatus = 0;
  EXPECT_EQ(j.st->TryFillCurrHoles(j.block.get(), 0.0, scheme), -1);
  EXPECT_EQ(scheme.Count(), 1);
  scheme.SetOwnsObjects(true);
}

}  // namespace
}  // namespace quorvan::test
