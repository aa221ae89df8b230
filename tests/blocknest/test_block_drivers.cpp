// The block drivers' common part (generator table, stop test, whole-job and plate-report rules,
// finishing guard), the strip-block driver with scripted packers (share, cut ratio, acceptance,
// smart replacement, repeats, space order, job stop) and with the real packers as sound layouts,
// and the shape-list block (shape selection, plate offset, warnings).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "blocknest/DriverCommon.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {
namespace {

using bench::TRectJob;

// Places PerKind copies (at most the amount) of every kind of the list side by side; ids are list
// positions, as a packer reports them.
void RowPacking(const TNestRectList& rects, std::int32_t perKind, TNestedRects& out) {
  // One x runs on across all kinds, so nothing overlaps. The plate is not looked at: a test has to
  // choose counts that fit, such as 3 kinds x 2 copies x 100 = 600 on a 1000 wide space.
  double x = 0.0;
  for (std::size_t k = 0; k < rects.size(); ++k) {
    TNestRect kind = rects[k];
    // The incoming Id is overwritten with the position in the list handed to the packer. That list
    // can be a selection of the job's kinds, so the driver has to translate the position back.
    kind.Id = static_cast<std::int32_t>(k);
    for (std::int32_t c = 0; c < std::min(perKind, kind.Amount); ++c) {
      out.Add(TNestedRect(kind, TPoint2D(x, 0)));
      x += kind.Width();
    }
  }
}

// Runs the strip driver on scripted packers. The reported usage is set apart from what is placed:
// three squares on a space of ten can still report 0.9, so acceptance can be tested without
// building a dense layout.
class BlockDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::Initialize();
    RectNestTerminated.store(false);
    // Both runners capture this fixture, so TearDown has to take them out before it is destroyed.
    TBlockNester::SetFiveDivStripRunner([this](const TRect2D&, const TNestRectList& rects, double, bool full,
                                               double target, TNestedRects& out, std::int32_t& report) {
      StripCalls.push_back(rects);
      StripTargets.push_back(target);
      EXPECT_TRUE(full);
      report = 0;
      RowPacking(rects, StripPerKind, out);
      return StripUsage;
    });
    TBlockNester::SetGenPackerRunner([this](TGenPacker packer, const TRect2D&, const TNestRectList& rects, double,
                                            double target, TNestedRects& out, std::uint8_t&) {
      // In these tests the driver may ask the general packer runner for the smart packer only;
      // another kind fails the test.
      EXPECT_EQ(packer, TGenPacker::Smart);
      SmartTargets.push_back(target);
      RowPacking(rects, SmartPerKind, out);
      return SmartUsage;
    });
  }
  void TearDown() override {
    TBlockNester::SetFiveDivStripRunner(nullptr);
    TBlockNester::SetGenPackerRunner(nullptr);
    // Also clears the table set by derived fixtures, which therefore need no TearDown of their
    // own.
    TBlockNester::SetBlockGenerators(nullptr);
    // The flag is global: left set by a failed test, it would stop the drivers in the tests that
    // follow.
    RectNestTerminated.store(false);
    TBlockNester::Finalize();
  }

  // n kinds of 100 x 100 with the amount on spaces of w x 100.
  static std::unique_ptr<TRectJob> SquareJob(std::int32_t n, std::int32_t amount, double w) {
    // With w = 1000 a space holds ten squares, so a kind with amount 5 is worth half a space.
    auto job = std::make_unique<TRectJob>(TRect2D(0, 0, w, 100), 1, 0.0);
    for (std::int32_t k = 0; k < n; ++k) job->Add(100, 100, amount);
    return job;
  }
  // The ratio is the number of plates each space stands for.
  static void AddSpaces(TRectJob& job, std::int32_t count, double w, std::int32_t ratio) {
    for (std::int32_t i = 0; i < count; ++i) job.Spaces.Add(TNestSpace(TRect2D(0, 0, w, 100), ratio, false));
  }
  // The driver lowers job.Rects in place by what it has placed, and with autoReced false it also
  // reorders job.Spaces. Tests that need the starting values copy them first.
  static void Run(TRectJob& job, TNestPartBlockList& blocks, bool autoReced = true) {
    TBlockNester::MultiRectStripNest(job.Rects, job.Spaces, job.Gap, job.Attach, job.RectMap, autoReced, blocks);
  }

  std::vector<TNestRectList> StripCalls;
  std::vector<double> StripTargets, SmartTargets;
  // Copies of each kind that a scripted layout places, capped by the kind's amount.
  std::int32_t StripPerKind = 1, SmartPerKind = 1;
  // Usages the scripted packers report. The smart packer's 0 keeps it from replacing a strip
  // layout unless a test raises it.
  double StripUsage = 0.9, SmartUsage = 0.0;
};

TEST_F(BlockDriverTest, GeneratorTableReplacesEntriesAndRestores) {
  TBlockGenTable fake;
  std::int32_t calls = 0;
  fake.ThreeDivide = [&](const TNestRectList&, const TNestingRectMap&, const TNestingAttachTranses&,
                         const TNestSpace&, double, std::int32_t&, double) -> std::unique_ptr<TNestPartBlock> {
    ++calls;
    return nullptr;
  };
  TBlockNester::SetBlockGenerators(&fake);
  const auto table = TBlockNester::BlockGenerators();
  // Only ThreeDivide was given, yet the other entries are callable too: an empty entry in the
  // given table keeps its default generator.
  ASSERT_TRUE(table->ThreeDivide && table->RSKF && table->DFS && table->FiveDivStrip && table->DynamicSmart &&
              table->NewThreeDivide);
  std::int32_t outcome = 0;
  // Empty lists are enough, as the fake only counts the call.
  table->ThreeDivide({}, {}, {}, TNestSpace(TRect2D(0, 0, 10, 10), 1, false), 0.0, outcome, 0.9);
  EXPECT_EQ(calls, 1);
  TBlockNester::SetBlockGenerators(nullptr);
  // The old table is still held here, so the new one cannot happen to sit at the same address.
  EXPECT_NE(TBlockNester::BlockGenerators().get(), table.get());
}

TEST_F(BlockDriverTest, StopTestWholeJobAndPlateReport) {
  // Two separate flags stop a driver, and either one is enough. Each is cleared before the other
  // is tried, so that the answers do not mix.
  EXPECT_FALSE(TBlockNester::DriverStopped());
  TBlockNester::SetTerminate(true);
  EXPECT_TRUE(TBlockNester::DriverStopped());
  TBlockNester::SetTerminate(false);
  RectNestTerminated.store(true);
  EXPECT_TRUE(TBlockNester::DriverStopped());
  RectNestTerminated.store(false);

  std::unique_ptr<TRectJob> job = SquareJob(3, 4, 500);
  AddSpaces(*job, 1, 500, 1);
  TNestPartBlockList blocks;
  EXPECT_FALSE(TBlockNester::IsWholeJobInput(job->Rects, blocks));  // nothing published
  ASSERT_TRUE(TBlockNester::PublishNestingForm(job->Rects, job->Spaces, job->RectMap, job->Attach, 0.0));
  EXPECT_TRUE(TBlockNester::IsWholeJobInput(job->Rects, blocks));
  // The input must match the published form in both the number of kinds and their amounts: two of
  // three kinds fail, and so does one amount of 3 instead of 4.
  TNestRectList fewer(job->Rects.begin(), job->Rects.begin() + 2);
  EXPECT_FALSE(TBlockNester::IsWholeJobInput(fewer, blocks));
  TNestRectList lowered = job->Rects;
  lowered[0].Amount = 3;
  EXPECT_FALSE(TBlockNester::IsWholeJobInput(lowered, blocks));
  // The input itself matches again here; a block already in the list is what makes the answer
  // false.
  blocks.AddBlock(std::make_unique<TNestPartBlock>(job->Doc.get(), 0.0, 500, 100));
  EXPECT_FALSE(TBlockNester::IsWholeJobInput(job->Rects, blocks));

  TNestRectList done = job->Rects;
  for (TNestRect& r : done) r.Amount = 0;
  // A report needs the first flag set, the last one clear and no amount left. A single part of one
  // kind is enough to hold it back.
  EXPECT_TRUE(ShouldReportPlates(true, done, false));
  EXPECT_FALSE(ShouldReportPlates(false, done, false));
  EXPECT_FALSE(ShouldReportPlates(true, done, true));
  done[1].Amount = 1;
  EXPECT_FALSE(ShouldReportPlates(true, done, false));

  std::int32_t finished = 0;
  try {
    // The guard runs its action during unwinding as well, and once only.
    TDriverFinish finish([&] { ++finished; });
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(finished, 1);
}

TEST_F(BlockDriverTest, StripRepeatsAddCopiesThenANewBlockFollows) {
  // Six kinds worth half a space each: the share is the first three; one copy each per block.
  std::unique_ptr<TRectJob> job = SquareJob(6, 5, 1000);
  AddSpaces(*job, 6, 1000, 1);
  const TNestRectList start = job->Rects;
  TNestPartBlockList blocks;
  Run(*job, blocks);
  ASSERT_EQ(blocks.BlockCount(), 2);
  // One layout and four copies use five of the six spaces and all five parts of the first three
  // kinds. The sixth space then gets a new block from the other three, which go from 5 to 4.
  EXPECT_EQ(blocks.Block(0)->FCopyNum, 4);
  EXPECT_EQ(blocks.Block(0)->CutRatio(), 1);
  EXPECT_EQ(blocks.Block(0)->FBlockType, 2);
  EXPECT_EQ(blocks.Block(1)->FCopyNum, 0);
  ASSERT_EQ(StripCalls.size(), 2u);
  EXPECT_EQ(StripCalls[0].size(), 3u);
  EXPECT_EQ(StripCalls[1].size(), 3u);  // the used-up kinds are left out
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(job->Rects[k].Amount, k < 3 ? 0 : 4);
  // The run has lowered the amounts, so the starting ones are put back before the layouts are
  // checked against the job.
  job->Rects = start;
  EXPECT_TRUE(bench::MultiPlateFaults(*job, blocks).empty());
}

TEST_F(BlockDriverTest, StripCutsOnThePlateCountAndSkipsShortKinds) {
  std::unique_ptr<TRectJob> job = SquareJob(6, 5, 1000);
  job->Add(100, 100, 1);  // below the plate count: amount 0 for the space
  AddSpaces(*job, 2, 1000, 2);
  TNestPartBlockList blocks;
  Run(*job, blocks);
  ASSERT_EQ(blocks.BlockCount(), 1);
  EXPECT_EQ(blocks.Block(0)->CutRatio(), 2);
  ASSERT_FALSE(StripCalls.empty());
  ASSERT_EQ(StripCalls[0].size(), 6u);
  // Amounts are per plate: 5 parts over 2 plates give 2 each, and the kind with 1 part gives 0 and
  // is left out. At 0.2 of a space per kind, all six together make only 1.2, so the share takes
  // them all.
  for (const TNestRect& r : StripCalls[0]) EXPECT_EQ(r.Amount, 2);
  // One block on two plates takes 1 x 2 parts of each kind: 5 - 2 = 3.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(job->Rects[k].Amount, 3);
  EXPECT_EQ(job->Rects[6].Amount, 1);
}

TEST_F(BlockDriverTest, StripAcceptanceByUsageAndFirstPassArea) {
  // Amount 0 selects the short share, built by hand in the loop; Kinds is not used then.
  struct TCase {
    const char* Name;
    std::int32_t Kinds, Amount;
    double Usage;
    bool Block;
  };
  // Three kinds of half a space: W / A 1.5; one kind of 0.95 space: W / A below 1.05.
  const TCase cases[] = {{"full share at 0.79", 6, 5, 0.79, false},
                         {"full share at 0.80", 6, 5, 0.80, true},
                         {"short share at 0.72", 1, 0, 0.72, true},
                         {"short share at 0.71", 1, 0, 0.71, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlockNester::Initialize();
    std::unique_ptr<TRectJob> job = c.Amount > 0 ? SquareJob(c.Kinds, c.Amount, 1000) : SquareJob(0, 0, 1000);
    if (c.Amount == 0) {
      job->Add(100, 100, 3);
      job->Add(100, 100, 3);
      job->Add(100, 100, 3);
      job->Add(50, 100, 1);  // 9.5 of 10 squares
    }
    AddSpaces(*job, 1, 1000, 1);
    StripUsage = c.Usage;
    // The smart packer places nothing and reports 0, so the strip usage alone decides.
    SmartUsage = 0.0;
    SmartPerKind = 0;
    TNestPartBlockList blocks;
    Run(*job, blocks);
    EXPECT_EQ(blocks.BlockCount(), c.Block ? 1 : 0);
  }
}

TEST_F(BlockDriverTest, SmartLayoutReplacesAPoorStripLayout) {
  std::unique_ptr<TRectJob> job = SquareJob(6, 5, 1000);
  AddSpaces(*job, 1, 1000, 1);
  StripUsage = 0.6;
  SmartUsage = 0.9;
  SmartPerKind = 2;
  TNestPartBlockList blocks;
  Run(*job, blocks);
  ASSERT_EQ(blocks.BlockCount(), 1);
  EXPECT_EQ(blocks.Block(0)->FBlockType, 3);
  // Two copies of each of the three kinds in the share: the parts come from the smart layout, not
  // from the strip's three.
  EXPECT_EQ(blocks.Block(0)->NestedParts().Count(), 6);
  ASSERT_FALSE(SmartTargets.empty());
  EXPECT_NEAR(SmartTargets[0], 0.965 - 0.02, 1e-12);
  // The amounts follow the layout that was kept: 5 - 2 = 3.
  EXPECT_EQ(job->Rects[0].Amount, 3);
}

TEST_F(BlockDriverTest, StripSortsSpacesUnlessRecommendedAndStopsOnAJobStop) {
  std::unique_ptr<TRectJob> job = SquareJob(6, 5, 1000);
  job->Spaces.Add(TNestSpace(TRect2D(0, 0, 500, 100), 1, false));
  job->Spaces.Add(TNestSpace(TRect2D(0, 0, 1000, 100), 1, false));
  job->Spaces.Add(TNestSpace(TRect2D(0, 0, 700, 100), 1, false));
  TNestSpaceList sorted = job->Spaces;
  sorted.Sort([](const TNestSpace& a, const TNestSpace& b) { return CompareRectSpace(a, b); });
  TNestSpaceList kept = job->Spaces;

  // With the stop set beforehand no packer runs, so any change in the order of the spaces comes
  // from the sort, which is done before the stop is obeyed.
  RectNestTerminated.store(true);
  TNestPartBlockList blocks;
  Run(*job, blocks, true);
  EXPECT_EQ(blocks.BlockCount(), 0);
  EXPECT_TRUE(StripCalls.empty());
  // Widths stay 500, 1000, 700 as added.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(job->Spaces[i].Width(), kept[i].Width());
  Run(*job, blocks, false);
  EXPECT_TRUE(StripCalls.empty());
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(job->Spaces[i].Width(), sorted[i].Width());
}

TEST_F(BlockDriverTest, StripWithoutDocumentMakesNothing) {
  std::unique_ptr<TRectJob> job = SquareJob(6, 5, 1000);
  AddSpaces(*job, 1, 1000, 1);
  // Without attach entries the driver finds no shape to take the document from, and it must leave
  // the amounts alone.
  TNestingAttachTranses none;
  TNestPartBlockList blocks;
  TBlockNester::MultiRectStripNest(job->Rects, job->Spaces, 0.0, none, job->RectMap, true, blocks);
  EXPECT_EQ(blocks.BlockCount(), 0);
  EXPECT_EQ(job->Rects[0].Amount, 5);
}

TEST_F(BlockDriverTest, RealStripPackersGiveSoundLayoutsWithinTheAmounts) {
  // A null runner brings the real packer back.
  TBlockNester::SetFiveDivStripRunner(nullptr);
  TBlockNester::SetGenPackerRunner(nullptr);
  for (const double gap : {0.0, 4.0}) {
    SCOPED_TRACE(gap);
    TBlockNester::Initialize();
    std::unique_ptr<TRectJob> job =
        bench::RandomRectJob(17, 12, 60, 400, 5, 60, TRect2D(0, 0, 2500, 1250), 1, gap);
    for (std::int32_t i = 0; i < 40; ++i) job->Spaces.Add(TNestSpace(TRect2D(0, 0, 2500, 1250), 1, false));
    TNestPartBlockList blocks;
    // The driver works on a copy, so the job keeps its starting amounts for the check below.
    TNestRectList rects = job->Rects;
    TBlockNester::MultiRectStripNest(rects, job->Spaces, gap, job->Attach, job->RectMap, true, blocks);
    EXPECT_GT(blocks.BlockCount(), 0);
    for (const std::string& f : bench::MultiPlateFaults(*job, blocks)) ADD_FAILURE() << f;
    for (std::size_t k = 0; k < rects.size(); ++k) EXPECT_GE(rects[k].Amount, 0);
  }
}

// --- Shape-list block ---

class ShapeListBlockTest : public BlockDriverTest {
 protected:
  void SetUp() override {
    BlockDriverTest::SetUp();
    // Stands in for the three-divide generator and keeps what it was given. It answers null, so
    // the tests look at the input and not at a block.
    Fake.ThreeDivide = [this](const TNestRectList& rects, const TNestingRectMap& map, const TNestingAttachTranses&,
                              const TNestSpace& space, double, std::int32_t&,
                              double target) -> std::unique_ptr<TNestPartBlock> {
      Seen = rects;
      SeenSpace = space;
      SeenTarget = target;
      SeenShapes.clear();
      for (std::int32_t k = 0; k < static_cast<std::int32_t>(rects.size()); ++k) {
        // Set to null first, so a list position without a map entry shows up as null in
        // SeenShapes.
        TNestPartShape* shape = nullptr;
        map.TryGetValue(k, shape);
        SeenShapes.push_back(shape);
      }
      // Thrown after the recording, so the input can be inspected in the failing case as well.
      if (Raise) throw ENestError("packer failed");
      return nullptr;
    };
    TBlockNester::SetBlockGenerators(&Fake);
  }

  TBlockGenTable Fake;
  TNestRectList Seen;
  TNestSpace SeenSpace;
  double SeenTarget = 0.0;
  std::vector<TNestPartShape*> SeenShapes;
  bool Raise = false;
};

TEST_F(ShapeListBlockTest, TakesRectangleLikeShapesOnTheWholePlate) {
  TRectJob job(TRect2D(0, 0, 100, 100), 1, 0.0);
  job.Add(100, 50, 3);
  job.Add(40, 30, 0);  // no amount left
  TVPolyline2D circle;
  for (std::int32_t i = 0; i < 64; ++i) {
    const double a = 2.0 * std::numbers::pi * i / 64;
    circle.Add(TPoint2D(200 + 30 * std::cos(a), 30 * std::sin(a)));
  }
  // Repeats the first point to close the outline.
  circle.Add(circle[0]);
  job.Parts.push_back(TNestPart::CreateTemp(job.Doc.get(), TVHPolygon(circle), 2, 0.0));
  // Guards the set-up: if the outline were not recognised as this feature, leaving it out below
  // would prove nothing.
  ASSERT_EQ(job.Parts.back()->GetShapeFeature(), 3);
  job.Add(20, 10, 4);
  TNestPartShapes shapes;
  for (const auto& p : job.Parts) shapes.Add(p.get());

  TNestPlate plate(job.Doc.get(), TRect2D(10, 20, 1010, 520), 0.0);
  plate.SetRatio(3);
  TPoint2D trans(-1, -1);
  EXPECT_EQ(TBlockNester::MultiRectNest(shapes, plate, 0.0, false, trans), nullptr);
  // The offset is the plate's lower left corner and is set even though no block came back.
  EXPECT_EQ(trans.x, 10);
  EXPECT_EQ(trans.y, 20);
  ASSERT_EQ(Seen.size(), 2u);
  EXPECT_EQ(SeenShapes[0], job.Parts[0].get());
  // The used-up shape and the circle drop out, so the fourth part comes second and gets Id 1, its
  // position in the selection.
  EXPECT_EQ(SeenShapes[1], job.Parts[3].get());
  EXPECT_EQ(Seen[1].Amount, 4);
  EXPECT_EQ(Seen[1].Id, 1);
  // The plate's ratio goes into the space while the amount stays the full 4, not divided by 3.
  EXPECT_EQ(SeenSpace.Ratio, 3);
  // The space has the plate's size: 1010 - 10 = 1000 by 520 - 20 = 500.
  EXPECT_EQ(SeenSpace.Width(), 1000);
  EXPECT_EQ(SeenSpace.Height(), 500);
  EXPECT_EQ(SeenTarget, 0.95);
}

TEST_F(ShapeListBlockTest, OneShapeAndFailuresAnswerNil) {
  TRectJob job(TRect2D(0, 0, 100, 100), 1, 0.0);
  job.Add(100, 50, 3);
  job.Add(40, 30, 2);
  TNestPlate plate(job.Doc.get(), TRect2D(10, 20, 1010, 520), 0.0);
  TNestPartShapes one;
  one.Add(job.Parts[0].get());
  TPoint2D trans(-1, -1);
  EXPECT_EQ(TBlockNester::MultiRectNest(one, plate, 0.0, false, trans), nullptr);
  // A single shape is turned away before the offset is written and before a generator is called.
  EXPECT_EQ(trans.x, -1);
  EXPECT_TRUE(Seen.empty());

  // A copy, because the one-shape list is needed again at the end.
  TNestPartShapes two = one.Copy();
  two.Add(job.Parts[1].get());
  Raise = true;
  // Must be in place before the call, as the error is logged and not passed on to the caller.
  TCerrCapture log;
  EXPECT_EQ(TBlockNester::MultiRectNest(two, plate, 0.0, false, trans), nullptr);
  EXPECT_TRUE(log.Contains("Something wrong in Threee Block Nester"));
  EXPECT_EQ(TBlockNester::StripBlockNest(two, plate, 0.0, true), nullptr);
  EXPECT_EQ(TBlockNester::StripBlockNest(one, plate, 0.0, true), nullptr);
}

}  // namespace
}  // namespace quorvan
