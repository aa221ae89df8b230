// Single-plate block generators: every generator of the table on seeded random jobs (each block a
// sound one-plate layout within the amounts of one plate), and the paths of the four-division and
// depth-first generators (rejections, plate sizing, leading kinds, single-kind blocks, packer or
// length search, mirror, kinds).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

TEST(BlockGenerators, EveryBlockOfRandomJobsIsASoundLayoutWithinOnePlatesAmounts) {
  const std::vector<std::string> none;
  std::int32_t blocks = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    const std::int32_t kinds = std::uniform_int_distribution<std::int32_t>(1, 30)(random);
    const double W = std::uniform_int_distribution<std::int32_t>(800, 3000)(random);
    const double H = std::uniform_int_distribution<std::int32_t>(500, 1500)(random);
    const double sideMax = std::uniform_real_distribution<double>(0.1, 0.5)(random) * H;
    const std::int32_t amountMax = std::uniform_int_distribution<std::int32_t>(1, 12)(random);
    for (const double gap : {0.0, 5.0}) {
      for (const std::int32_t ratio : {1, 2}) {
        const std::unique_ptr<TRectJob> job =
            bench::RandomRectJob(seed, kinds, 0.2 * sideMax, sideMax, 1, amountMax, TRect2D(0, 0, W, H), ratio, gap);
        for (const bench::TBlockGenerator& generator : bench::BlockGenerators()) {
          SCOPED_TRACE(testing::Message()
                       << generator.Name << " seed " << seed << " gap " << gap << " ratio " << ratio);
          std::unique_ptr<TNestPartBlock> block = generator.Run(*job);
          if (!block) continue;
          ++blocks;
          EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), none);
          EXPECT_DOUBLE_EQ(block->PlateX(), W);
          EXPECT_DOUBLE_EQ(block->PlateY(), H);
        }
      }
    }
  }
  EXPECT_GT(blocks, 40);
}

// Jobs built kind by kind; a fake single-kind maker (kind 12, Count copies in a row) that records
// the plate it was given; the area nest's runs are counted.
class BlockGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::SetSingleBlockGenRunner([this](const TRect2D& plate, const TNestRect& rect, double gap,
                                                 TNestPartShape* shape, const TPoint2D& attach, std::int32_t algo,
                                                 double, bool) -> std::unique_ptr<TNestPartBlock> {
      MakerPlates.push_back(plate);
      MakerAlgos.push_back(algo);
      auto block = std::make_unique<TNestPartBlock>(shape->NestDocument(), gap, plate.Width(), plate.Height());
      const std::int32_t count = rect.Amount - (algo == 2 ? ShortOnFirst : 0);
      for (std::int32_t i = 0; i < count; ++i)
        block->AddMember(shape, attach + TPoint2D(i * (rect.Width() + gap), 0.0), 0.0);
      block->FBlockType = 12;
      return block;
    });
    TBlockNester::SetAreaNestRunner(
        [this](std::int32_t method, const TRect2D& plate, const TNestRectList& rects, double gap, TNestedRects& out) {
          ++AreaNestRuns;
          TBlockNester::RunAreaNestPacker(method, plate, rects, gap, out);
        });
  }
  void TearDown() override {
    TBlockNester::SetSingleBlockGenRunner(nullptr);
    TBlockNester::SetAreaNestRunner(nullptr);
  }

  std::unique_ptr<TRectJob> Job(double W, double H, double gap = 0.0, std::int32_t ratio = 1) {
    return std::make_unique<TRectJob>(TRect2D(0, 0, W, H), ratio, gap);
  }
  static std::unique_ptr<TNestPartBlock> FourDiv(const TRectJob& j, bool autoSize, bool fill = false) {
    return fill ? TBlockNester::MultiRectFourDivBlockFill(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, false, true,
                                                          autoSize, 0)
                : TBlockNester::MultiRectFourDivBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, false, true,
                                                         autoSize, 0);
  }
  static std::unique_ptr<TNestPartBlock> DepthFirst(const TRectJob& j, bool autoSize, bool trySingle = true) {
    return TBlockNester::MultiRectDFSBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 1, trySingle, autoSize);
  }

  std::vector<TRect2D> MakerPlates;
  std::vector<std::int32_t> MakerAlgos;
  int AreaNestRuns = 0;
  std::int32_t ShortOnFirst = 0;  // copies the maker leaves out with algorithm 2
};

TEST_F(BlockGenTest, EmptyListsGiveNil) {
  const std::unique_ptr<TRectJob> j = Job(100, 100);
  EXPECT_FALSE(FourDiv(*j, false, true));
  EXPECT_FALSE(FourDiv(*j, false));
  EXPECT_FALSE(DepthFirst(*j, false));
}

TEST_F(BlockGenTest, FourDivisionFillNeedsLargeKinds) {
  // 10 x 10 kinds on 1000 x 1000: every one is small (q = 10000), the large list covers nothing.
  const std::unique_ptr<TRectJob> j = Job(1000, 1000);
  j->Add(10, 10, 500);
  j->Add(12, 10, 500);
  EXPECT_FALSE(FourDiv(*j, true, true));
  // With two large kinds beside them the block holds the large kinds first, then the rest fill's
  // small ones.
  j->Add(400, 300, 3);
  j->Add(300, 300, 3);
  std::unique_ptr<TNestPartBlock> block = FourDiv(*j, true, true);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->FBlockType, 23);
  ASSERT_GT(block->NestedParts().Count(), 6);
  for (std::int32_t i = 0; i < block->NestedParts().Count(); ++i) {
    const TNestPartShape* shape = block->NestedParts()[i]->Part();
    if (i < 6)
      EXPECT_TRUE(shape == j->Parts[2].get() || shape == j->Parts[3].get());
    else
      EXPECT_TRUE(shape == j->Parts[0].get() || shape == j->Parts[1].get());
  }
}

TEST_F(BlockGenTest, FourDivisionSingleKindSpace) {
  // 500 x 500 on 1000 x 1000: amount 2 (R 0.5) gives nil with sizing; amount 3 (R 0.75) shortens
  // the plate to 0.75 / 0.86 and lengthens it again by 1.12 for the single-kind maker.
  const std::unique_ptr<TRectJob> two = Job(1000, 1000);
  two->Add(500, 500, 2);
  EXPECT_FALSE(FourDiv(*two, true));
  EXPECT_TRUE(MakerPlates.empty());
  const std::unique_ptr<TRectJob> three = Job(1000, 1000);
  three->Add(500, 500, 3);
  std::unique_ptr<TNestPartBlock> block = FourDiv(*three, true);
  ASSERT_TRUE(block);
  ASSERT_EQ(MakerPlates.size(), 1u);
  EXPECT_NEAR(MakerPlates[0].Width(), 1000.0 * 0.75 / 0.86 * 1.12, 1e-6);
  EXPECT_EQ(MakerAlgos[0], 2);
  EXPECT_EQ(block->FBlockType, 12);
  EXPECT_DOUBLE_EQ(block->PlateX(), 1000.0);
  // Without sizing amount 2 is made on the whole space.
  MakerPlates.clear();
  EXPECT_TRUE(FourDiv(*two, false));
  ASSERT_EQ(MakerPlates.size(), 1u);
  EXPECT_DOUBLE_EQ(MakerPlates[0].Width(), 1000.0);
}

TEST_F(BlockGenTest, FourDivisionWithoutSizingPacksTheWholeSpace) {
  // R = 0.02: no rejection, no shortening, no length search; the block is full.
  const std::unique_ptr<TRectJob> j = Job(1000, 1000);
  j->Add(100, 100, 1);
  j->Add(100, 50, 2);
  std::unique_ptr<TNestPartBlock> block = FourDiv(*j, false);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 3);
  EXPECT_TRUE(block->FIsFull);
  EXPECT_EQ(AreaNestRuns, 0);
  EXPECT_TRUE(MakerPlates.empty());
  EXPECT_FALSE(FourDiv(*j, true));  // with sizing R < 0.1 is rejected
}

TEST_F(BlockGenTest, FourDivisionPacksOnlyTheLeadingKinds) {
  // Kinds larger than the space count in the selection but place nothing; the last kind fits.
  // 45 kinds reach the packer whole; of 46 the 13-band takes 31 and the fitting kind is left out.
  for (const int kinds : {45, 46}) {
    const std::unique_ptr<TRectJob> j = Job(1000, 1000);
    for (int i = 0; i + 1 < kinds; ++i) j->Add(2000 + i, 2000, 1);
    j->Add(300, 300, 4);
    std::unique_ptr<TNestPartBlock> block = FourDiv(*j, true);
    if (kinds == 45) {
      ASSERT_TRUE(block);
      EXPECT_EQ(block->NestedParts().Count(), 4);
    } else {
      EXPECT_FALSE(block);
    }
  }
  // Many small kinds: no stop rule holds, so 81 leading kinds give nil and 80 are packed.
  for (const int kinds : {80, 81}) {
    const std::unique_ptr<TRectJob> j = Job(1000, 1000);
    for (int i = 0; i < kinds; ++i) j->Add(100 + i % 7, 108, 1);
    std::unique_ptr<TNestPartBlock> block = FourDiv(*j, true);
    if (kinds == 80) {
      ASSERT_TRUE(block);
      EXPECT_EQ(block->FBlockType, 23);
      EXPECT_GT(block->NestedParts().Count(), 60);
    } else {
      EXPECT_FALSE(block);
    }
  }
}

TEST_F(BlockGenTest, DepthFirstRejectsSparseSpacesAndShortensThePlate) {
  // R 0.04 and R 0.25 with 8 pieces give nil; R 0.25 with 30 pieces goes on with the plate
  // shortened to 0.25 / 0.86 of its length (a small kind: no lengthening).
  const std::unique_ptr<TRectJob> sparse = Job(1000, 1000);
  sparse->Add(100, 100, 4);
  EXPECT_FALSE(DepthFirst(*sparse, true));
  const std::unique_ptr<TRectJob> eight = Job(1000, 1000);
  eight->Add(125, 250, 8);
  EXPECT_FALSE(DepthFirst(*eight, true));
  EXPECT_TRUE(MakerPlates.empty());
  const std::unique_ptr<TRectJob> thirty = Job(1000, 1000);
  thirty->Add(100, 250.0 / 3.0, 30);
  std::unique_ptr<TNestPartBlock> block = DepthFirst(*thirty, true);
  ASSERT_TRUE(block);
  ASSERT_EQ(MakerPlates.size(), 1u);
  EXPECT_NEAR(MakerPlates[0].Width(), 1000.0 * 0.25 / 0.86, 1e-6);
  EXPECT_EQ(block->FBlockType, 12);
}

TEST_F(BlockGenTest, SingleKindSpaceRetriesOnTheWholeSpaceOnlyInDepthFirst) {
  // A large kind (R 0.6, 6 pieces): the shortened plate is lengthened by 1.08 for depth-first (the
  // kind covers more than a fifteenth of it) and by 1.12 for four-division.
  const std::unique_ptr<TRectJob> j = Job(1000, 1000);
  j->Add(400, 250, 6);
  ShortOnFirst = 1;
  std::unique_ptr<TNestPartBlock> block = DepthFirst(*j, true);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 6);
  ASSERT_EQ(MakerPlates.size(), 2u);
  EXPECT_NEAR(MakerPlates[0].Width(), 1000.0 * 0.6 / 0.86 * 1.08, 1e-6);
  EXPECT_EQ(MakerAlgos[1], 0);
  EXPECT_DOUBLE_EQ(MakerPlates[1].Width(), 1000.0);
  MakerPlates.clear();
  block = FourDiv(*j, true);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->NestedParts().Count(), 5);
  ASSERT_EQ(MakerPlates.size(), 1u);
  EXPECT_NEAR(MakerPlates[0].Width(), 1000.0 * 0.6 / 0.86 * 1.12, 1e-6);
}

TEST_F(BlockGenTest, DepthFirstUsesThePackerForFewKindsOnAShortenedPlate) {
  // R 0.805 and 50 pieces on a shortened plate: 5 kinds go to the packer, 6 to the length search.
  for (const int kinds : {5, 6}) {
    const std::unique_ptr<TRectJob> j = Job(1000, 1000);
    for (int i = 0; i < kinds; ++i) j->Add(100, 161, i < 4 ? 10 : 10 / (kinds - 4));
    AreaNestRuns = 0;
    std::unique_ptr<TNestPartBlock> block = DepthFirst(*j, true, false);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->FBlockType, 20);
    if (kinds == 5) {
      EXPECT_EQ(AreaNestRuns, 0);
      EXPECT_FALSE(block->FIsFull);
    } else {
      EXPECT_GT(AreaNestRuns, 0);
    }
  }
}

TEST_F(BlockGenTest, DepthFirstMirrorsThePackersLayout) {
  const std::unique_ptr<TRectJob> j = Job(1000, 600, 5.0);
  j->Add(300, 200, 3);
  j->Add(150, 100, 4);
  std::unique_ptr<TNestPartBlock> block = DepthFirst(*j, false);
  ASSERT_TRUE(block);
  TNestedRects reference;
  TRectPacking(j->Space.Rect, j->Rects, 5.0, false).NormalizeNest(reference);
  const TRect2D box = reference.BoundBox();
  const TRect2D got = block->NestedParts().BoundBox();
  EXPECT_NEAR(got.xmin, box.xmin, 1e-6);
  EXPECT_NEAR(got.xmax, box.xmax, 1e-6);
  EXPECT_NEAR(got.ymin, 600.0 - box.ymax, 1e-6);
  EXPECT_NEAR(got.ymax, 600.0 - box.ymin, 1e-6);
  EXPECT_EQ(block->NestedParts().Count(), reference.Count());
  EXPECT_TRUE(block->FIsFull);
}

TEST_F(BlockGenTest, PackerErrorsReachTheCaller) {
  const std::unique_ptr<TRectJob> j = Job(1000, 1000);
  j->Add(100, 100, 2);
  j->Add(100, 50, 2);
  j->Rects[1].Rect.xmax = std::numeric_limits<double>::infinity();
  EXPECT_THROW(FourDiv(*j, false), ENestError);
  EXPECT_THROW(DepthFirst(*j, false), ENestError);
}

}  // namespace
}  // namespace quorvan
