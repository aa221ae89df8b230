// The four-block pattern: its gates, the candidates with and without a cluster, a box larger than
// the plate, a stop during the scan, the restored plate size and a sound block.
#include <gtest/gtest.h>

#include <numbers>

#include "blocknest/BlockNester.h"
#include "regular/PatternTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

struct TFourJob {
  explicit TFourJob(std::int32_t strategy = 2, double plateW = 600, double plateH = 300) {
    TNsParam param;
    param.StrategyLevel = strategy;
    Probe = std::make_unique<TPatternProbe>(param);
    Plate = RectPlate(Job.Doc, plateW, plateH);
    Probe->InitParams(Plate.get(), Shape.get(), 0.0);
  }
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape = RingShape(Job.Doc, SectorRing(60, 8));
  std::unique_ptr<TNestPlate> Plate;
  std::unique_ptr<TPatternProbe> Probe;
  std::unique_ptr<TNestPartBlock> Run(TGroupCluster* cluster = nullptr) {
    return Probe->FourBlockNest(Plate.get(), Shape.get(), 0.0, cluster);
  }
};

struct TStopScope {
  TStopScope() { TBlockNester::SetTerminate(true); }
  ~TStopScope() { TBlockNester::SetTerminate(false); }
};

}  // namespace

TEST(ArbitraryFourBlock, GatesLeaveTheGroupListUntouched) {
  for (const bool byStrategy : {true, false}) {
    TFourJob f(byStrategy ? 0 : 2);
    if (!byStrategy) f.Probe->FGuessNum = static_cast<std::int32_t>(f.Probe->FNfpNumLimit) + 1;
    f.Probe->FGroupList->Add(std::make_unique<TNestPartGroup>(&f.Job.Doc, 0.0));
    EXPECT_EQ(f.Run(), nullptr) << byStrategy;
    EXPECT_EQ(f.Probe->FGroupList->Count(), 1) << byStrategy;
    EXPECT_EQ(f.Probe->FRegularAngGroup, nullptr) << byStrategy;
  }
}

TEST(ArbitraryFourBlock, CandidatesWithAndWithoutCluster) {
  {
    TFourJob f;
    auto block = f.Run();
    // Without a cluster only the regular-angle pair is a candidate.
    EXPECT_EQ(f.Probe->FGroupList->Count(), 1);
    EXPECT_TRUE(f.Probe->FArr1.empty());
    EXPECT_TRUE(f.Probe->FBoundList->empty());
    EXPECT_FALSE(f.Probe->FIncSelf);
    EXPECT_EQ(f.Probe->FX, 600.0);
    EXPECT_EQ(f.Probe->FY, 300.0);
    ExpectSoundBlock(block.get(), 600, 300);
  }
  {
    TFourJob f;
    TGroupCluster cluster;
    cluster.RegularGroups().Add(TPartGrouper::GeneratePartGroup(f.Shape.get(), f.Shape.get(), 0.0, std::numbers::pi,
                                                                TPoint2D(), TPoint2D(120, 60), false));
    auto block = f.Run(&cluster);
    // The pair, the cluster's group and the same turned by a quarter.
    ASSERT_EQ(f.Probe->FGroupList->Count(), 3);
    const TRect2D plain = (*f.Probe->FGroupList)[1]->BoundBox(), turned = (*f.Probe->FGroupList)[2]->BoundBox();
    EXPECT_NEAR(plain.Width(), turned.Height(), 1e-6);
    ExpectSoundBlock(block.get(), 600, 300);
  }
}

TEST(ArbitraryFourBlock, BoxLargerThanThePlateIsSkipped) {
  TFourJob f(2, 600, 50);  // the pair is taller than the plate
  EXPECT_EQ(f.Run(), nullptr);
  EXPECT_EQ(f.Probe->FGroupList->Count(), 1);
}

TEST(ArbitraryFourBlock, StopEndsTheScanPromptly) {
  TFourJob f;
  const TStopScope stop;
  auto block = f.Run();
  // Stopped before the first grid size: nothing found, the plate size and lists as they were.
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(f.Probe->FX, 600.0);
  EXPECT_EQ(f.Probe->FY, 300.0);
  EXPECT_TRUE(f.Probe->FArr1.empty());
}
