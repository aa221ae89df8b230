// Blocks of the NFP nester: copies within an amount of parts, common edges without spacing, the
// choice of lattice or greedy placement, and regions kept clear of earlier blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "special/NfpNesterTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D Rect(double w, double h) { return TVPolyline2D::FromRect(TRect2D(0, 0, w, h)); }

// Keeps the translations and drops the angles, so the result suits LayoutFaults only for copies
// that share one angle, which is 0 in these tests.
TVPoint2DList Positions(const TNestedParts& parts) {
  TVPoint2DList out;
  for (const TNestedPart* p : parts) out.push_back(p->Trans());
  return out;
}

// Job has to stay the first member: Unit is built from Job.Doc, and since members are destroyed in
// reverse order the document outlives the part.
struct TBlockJob {
  TNfpJob Job;
  std::unique_ptr<TNestPart> Unit = TNestPart::CreateTemp(&Job.Doc, TVHPolygon(Rect(10, 5)), 100, 0.0);
  TArbitraryNFPNester Nester{TNsParam(), 1};
  std::int64_t ArrayInfoCalls() { return Job.Engine.GetStatistics().CalcArrayInfoCount; }
};

}  // namespace

TEST(NfpBlocks, PairUnitStaysWithinTheAmount) {
  TBlockJob f;
  // Two copies side by side form one unit of two parts.
  TNestPartGroup pair(f.Unit.get(), f.Unit.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false);
  // Each position of the pair uses up two of the amount, so 5 wanted give two pairs, 4 parts, and
  // leave 1. That 1 is too little for another pair: the second call returns null and takes nothing
  // from FRestAmt.
  f.Nester.FRatio = 2;
  f.Nester.FRestAmt = 5;
  const TPaths region{IntRect(0, 0, 80, 40)};
  std::unique_ptr<TNestPartBlock> block = f.Nester.RegularNest1(region, &pair, 0.0, true, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->NestedParts().Count(), 4);
  EXPECT_EQ(f.Nester.FRestAmt, 1);
  EXPECT_EQ(f.Nester.RegularNest1(region, &pair, 0.0, true, 1), nullptr);
  EXPECT_EQ(f.Nester.FRestAmt, 1);
  EXPECT_EQ(LayoutFaults(Rect(10, 5), Positions(block->NestedParts()), 0.0, 0.0), std::vector<std::string>{});
}

TEST(NfpBlocks, BlockKindAndCommonEdges) {
  for (bool withOffset : {false, true}) {
    TBlockJob f;
    // The region has room for 5 × 4 = 20 positions, so it is the amount of 6 that ends the block.
    f.Nester.FRestAmt = 6;
    std::unique_ptr<TNestPartBlock> block =
        f.Nester.RegularNest0(TPaths{IntRect(0, 0, 40, 15)}, f.Unit.get(), 0.0, withOffset, 6);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->FBlockType, 15);
    EXPECT_EQ(block->NestedParts().Count(), 6);
    EXPECT_EQ(f.Nester.FRestAmt, 0);
    EXPECT_EQ(block->IsCoedgedAll(), !withOffset);
    if (!withOffset) {
      EXPECT_TRUE(block->IsCommoned());
    }
  }
}

TEST(NfpBlocks, NoPositionsNoBlock) {
  TBlockJob f;
  // Leaves the self NFP without a path. The answer is then null rather than an empty block, and
  // the amount of 4 stays unspent.
  f.Job.PathsOverride = 0;
  f.Nester.FRestAmt = 4;
  EXPECT_EQ(f.Nester.RegularNest0(TPaths{IntRect(0, 0, 40, 15)}, f.Unit.get(), 0.0, true, 4), nullptr);
  EXPECT_EQ(f.Nester.FRestAmt, 4);
}

TEST(NfpBlocks, LatticeOnlyInRegionsAboveThreeHulls) {
  // Hull 50: a region of area 155 takes the lattice first, one of 145 the greedy placement only.
  for (double width : {15.5, 14.5}) {
    TBlockJob f;
    f.Nester.FRestAmt = 100;
    f.Nester.FWithOffset = false;
    TPathsList regions{TPaths{IntRect(0, 0, width, 10)}};
    const std::int64_t before = f.ArrayInfoCalls();
    std::unique_ptr<TNestedParts> parts = f.Nester.PlaceParts(&regions, f.Unit.get(), 0.0);
    // The counter moves when a lattice is computed. Both regions are 10 high, so a width above 15
    // is an area above 3 × 50 = 150.
    EXPECT_EQ(f.ArrayInfoCalls() > before, width > 15) << width;
    EXPECT_GT(parts->Count(), 0);
    EXPECT_EQ(f.Nester.FRestAmt, 100 - parts->Count());
  }
}

TEST(NfpBlocks, LaterRegionsAreCutBackByEarlierBlocks) {
  TBlockJob f;
  f.Nester.FRestAmt = 100;
  f.Nester.FWithOffset = false;
  // Copies at x 20 and x 25 of the two regions would overlap.
  TPathsList regions{TPaths{IntRect(0, 0, 20, 10)}, TPaths(), TPaths{IntRect(25, 0, 45, 10)}};
  // PlaceParts cuts the regions in place, so the third one is copied before the call.
  const TPaths before = regions[2];
  std::unique_ptr<TNestedParts> parts = f.Nester.PlaceParts(&regions, f.Unit.get(), 0.0);
  EXPECT_NE(regions[2], before);
  EXPECT_LT(std::fabs(TPathUtils::Area(regions[2], 0)), std::fabs(TPathUtils::Area(before, 0)));
  // The first region takes at most 3 × 3 = 9 copies, so 11 can only be reached with copies from
  // the third, beyond the empty second region.
  EXPECT_GE(parts->Count(), 11);
  EXPECT_EQ(f.Nester.FRestAmt, 100 - parts->Count());
  EXPECT_EQ(LayoutFaults(Rect(10, 5), Positions(*parts), 0.0, 0.0), std::vector<std::string>{});
}

TEST(NfpBlocks, PlacementStopsWhenTheAmountIsReached) {
  TBlockJob f;
  f.Nester.FRestAmt = 3;
  f.Nester.FWithOffset = false;
  // The first region alone has 20 positions; the amount of 3 runs out there and the second region
  // must stay as it was given.
  TPathsList regions{TPaths{IntRect(0, 0, 40, 15)}, TPaths{IntRect(100, 0, 140, 15)}};
  const TPaths second = regions[1];
  std::unique_ptr<TNestedParts> parts = f.Nester.PlaceParts(&regions, f.Unit.get(), 0.0);
  EXPECT_EQ(parts->Count(), 3);
  EXPECT_EQ(f.Nester.FRestAmt, 0);
  EXPECT_EQ(regions[1], second);
}
