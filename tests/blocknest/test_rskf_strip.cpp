// The RSKF generator and fill and the five-division strip generator: the packing time, the kind
// selection and the big-first cut alone; gates, narrowed plates, single-kind blocks, packer and
// length-search paths with scripted runs; collisions, the fill's lock, strip packer failures; and
// real packings checked as one-plate layouts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "blocknest/SteppingClock.h"
#include "blocknest/RectFillNest.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

using test::TSteppingClock;

class TCollectingLogger : public TTestLogger {
 public:
  void SendError(const std::string& text) override { Errors.push_back(text); }
  std::vector<std::string> Errors;
};

// Places the copies of every kind in rows from the plate's corner, a kind's rows above the
// former kind's, while they fit the plate (Overlap: every copy at the corner).
void GridPacking(const TRect2D& plate, const TNestRectList& rects, double gap, TNestedRects& out,
                 bool overlap = false) {
  double y = 0.0;
  for (std::size_t k = 0; k < rects.size(); ++k) {
    TNestRect kind = rects[k];
    kind.Id = static_cast<std::int32_t>(k);
    const auto perRow = std::max<std::int32_t>(1, static_cast<std::int32_t>((plate.Width() + gap) / (kind.Width() + gap)));
    std::int32_t rows = 0;
    for (std::int32_t c = 0; c < kind.Amount; ++c) {
      const TPoint2D at = overlap ? TPoint2D() : TPoint2D((c % perRow) * (kind.Width() + gap), y + (c / perRow) * (kind.Height() + gap));
      if (!overlap && (at.x + kind.Width() > plate.Width() + 1e-9 || at.y + kind.Height() > plate.Height() + 1e-9)) break;
      out.Add(TNestedRect(kind, at));
      rows = c / perRow + 1;
    }
    y += rows * (kind.Height() + gap);
  }
}

struct TRSKFCall {
  TRect2D Plate;
  TNestRectList Rects;
  double Seconds;
  std::int32_t BigRect;
};

class RSKFStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBlockNester::SetSingleBlockGenRunner([this](const TRect2D& plate, const TNestRect& rect, double gap,
                                                 TNestPartShape* shape, const TPoint2D& attach, std::int32_t,
                                                 double, bool) -> std::unique_ptr<TNestPartBlock> {
      const std::int32_t now = ++InMaker;
      MaxInMaker = std::max(MaxInMaker.load(), now);
      if (MakerWaits) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      MakerPlates.push_back(plate);
      const std::int32_t count = plate.xmax < SpaceRight - 1e-9 ? rect.Amount - ShortOnNarrow : rect.Amount;
      auto block = std::make_unique<TNestPartBlock>(shape->NestDocument(), gap, plate.Width(), plate.Height());
      for (std::int32_t i = 0; i < count; ++i)
        block->AddMember(shape, attach + TPoint2D((i % 4) * (rect.Width() + gap), (i / 4) * (rect.Height() + gap)),
                         0.0);
      block->FBlockType = 12;
      --InMaker;
      return block;
    });
    TBlockNester::SetRSKFRunner([this](const TRect2D& plate, const TNestRectList& rects, double gap, double seconds,
                                       std::int32_t bigRect, TNestedRects& out) {
      RSKFCalls.push_back({plate, rects, seconds, bigRect});
      GridPacking(plate, rects, gap, out, Overlap);
    });
    TBlockNester::SetFiveDivStripRunner([this](const TRect2D& plate, const TNestRectList& rects, double gap, bool full,
                                               double target, TNestedRects& out, std::int32_t& report) {
      StripPlates.push_back(plate);
      StripRects.push_back(rects);
      StripFull.push_back(full);
      StripTargets.push_back(target);
      if (StripThrows) throw ENestError("strip packer failed");
      GridPacking(plate, rects, gap, out);
      report = 7;
      return StripScore;
    });
    TBlockNester::SetAreaNestRunner(
        [this](std::int32_t method, const TRect2D& plate, const TNestRectList& rects, double gap, TNestedRects& out) {
          AreaMethods.push_back(method);
          TBlockNester::RunAreaNestPacker(method, plate, rects, gap, out);
        });
  }
  void TearDown() override {
    TBlockNester::SetSingleBlockGenRunner(nullptr);
    TBlockNester::SetRSKFRunner(nullptr);
    TBlockNester::SetFiveDivStripRunner(nullptr);
    TBlockNester::SetAreaNestRunner(nullptr);
    SetRectFillNesters(nullptr);
  }

  // A job on a W × 1000 space with its document's test log collected.
  std::unique_ptr<TRectJob> Job(double W = 1000.0, double gap = 1.0) {
    SpaceRight = W;
    auto job = std::make_unique<TRectJob>(TRect2D(0, 0, W, 1000), 1, gap);
    TNsParam param = job->Param;
    param.TestLog = &Log;
    job->Doc = std::make_unique<TNestDocument>(job->Engine.get(), nullptr, param);
    return job;
  }
  std::unique_ptr<TNestPartBlock> Gen(const TRectJob& j, std::int32_t maxSeconds = 10, std::int32_t useBigRect = -1) {
    return TBlockNester::MultiRectRSKFBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 1, 60, 0, useBigRect,
                                              maxSeconds);
  }
  std::unique_ptr<TNestPartBlock> Fill(const TRectJob& j, std::int32_t maxSeconds, std::int32_t blockCount = 0) {
    return TBlockNester::MultiRectRSKFBlockFill(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, 1, 60, blockCount, -1,
                                               maxSeconds);
  }
  std::unique_ptr<TNestPartBlock> Strip(const TRectJob& j, double minScore = 0.9, std::int32_t blockNum = 0) {
    return TBlockNester::FiveDivStripBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, Flag, minScore, blockNum);
  }

  TCollectingLogger Log;
  double SpaceRight = 1000.0;
  std::int32_t ShortOnNarrow = 0;
  bool MakerWaits = false;
  std::atomic<std::int32_t> InMaker{0};
  std::atomic<std::int32_t> MaxInMaker{0};
  std::vector<TRect2D> MakerPlates;
  std::vector<TRSKFCall> RSKFCalls;
  bool Overlap = false;
  std::vector<TRect2D> StripPlates;
  std::vector<TNestRectList> StripRects;
  std::vector<bool> StripFull;
  std::vector<double> StripTargets;
  bool StripThrows = false;
  double StripScore = 0.9;
  std::vector<std::int32_t> AreaMethods;
  std::int32_t Flag = -5;
};

TEST(RSKFTimeLimit, SharesOfTheDriversTime) {
  struct TCase {
    std::int32_t T, P, B, w;
    std::int64_t s;
    std::int32_t N;
    double r;
    std::int32_t Expected;
  };
  const std::vector<TCase> cases = {
      {60, 1, 0, 10, 0, 0, 1.0, 16},       // one plate, a long time: nint(10 / 1.2 - 2) + 10
      {120, 3, -1, 5, 10, 0, 1.0, 39},     // min(40, 110) less 1
      {120, 3, -1, 5, 130, 0, 1.0, 1},     // the time is spent: at least one second
      {600, 20, 0, 5, 0, 0, 1.0, 67},      // geometric share, g 0.9
      {100, 5, 5, 5, 30, 0, 1.0, 70},      // every plate made: what is left
      {30, 1, 0, 20, 0, 0, 1.0, 13},       // short time, one plate, many kinds
      {30, 1, 0, 4, 0, 0, 1.0, 5},         // nint(0.5) is 0 (halves to even)
      {30, 3, 0, 4, 0, 5, 1.0, 5},         // the job's time is short
      {30, 5, 0, 10, 0, 100, 1.0, 25},     // the job's share, g 0.87
      {30, 40, 0, 36, 0, 100, 1.0, 11},    // many kinds on an early plate: 9 + nint(1.5)
      {30, 0, 0, 10, 0, 100, 1.0, 9},      // no plates counts as one plate: nint(4.25) + 5
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "T " << c.T << " P " << c.P << " B " << c.B << " w " << c.w);
    EXPECT_EQ(TBlockNester::RSKFTimeLimit(c.T, c.P, c.B, c.w, c.s, c.N, c.r), c.Expected);
  }
  EXPECT_EQ(TBlockNester::RSKFSeconds(10, 600, 20, 0, 5, 0, 0, 1.0), 10);
  EXPECT_EQ(TBlockNester::RSKFSeconds(30, 600, 20, 0, 5, 0, 0, 1.0), 67);
  EXPECT_EQ(TBlockNester::RSKFSeconds(0, 600, 20, 0, 5, 0, 0, 1.0), 67);
}

TEST(RSKFBigFirst, AmountCutToAShareOfWhatFits) {
  EXPECT_EQ(TBlockNester::BigFirstAmount(50, 20, 2.0), 10);  // 2k <= a < 3k
  EXPECT_EQ(TBlockNester::BigFirstAmount(30, 20, 2.0), 6);   // a < 2k
  EXPECT_EQ(TBlockNester::BigFirstAmount(70, 20, 2.0), 13);  // a >= 3k
  EXPECT_EQ(TBlockNester::BigFirstAmount(20, 20, 2.0), 20);  // not above k
  EXPECT_EQ(TBlockNester::BigFirstAmount(30, 16, 2.0), 8);
  EXPECT_EQ(TBlockNester::BigFirstAmount(30, 16, 2.5), 30);
}

TEST(RSKFSelectWorkRects, WholeListsInterleavedPassesAndTheIntervalOrder) {
  const TRect2D space(0, 0, 1000, 1000);
  const auto kinds = [](std::size_t n, std::int32_t amount) {
    TNestRectList list;
    for (std::size_t i = 0; i < n; ++i)
      list.emplace_back(amount, static_cast<std::int32_t>(i), TRect2D(0, 0, 100, 100));
    return list;
  };
  TNestRectList W;
  // Up to 40 kinds, or a light load: all, in order.
  std::vector<std::int32_t> index = TBlockNester::SelectWorkRects(kinds(40, 40), 2.0, space, 0.0, -1, W);
  EXPECT_EQ(W.size(), 40u);
  EXPECT_EQ(index.back(), 39);
  index = TBlockNester::SelectWorkRects(kinds(100, 40), 0.89, space, 0.0, -1, W);
  EXPECT_EQ(W.size(), 100u);

  // 45 kinds of q 0.05 each: the 23 even positions, then odd ones from 43 down until c > 30 with
  // q > 1.0.
  const TNestRectList list45 = kinds(45, 40);
  index = TBlockNester::SelectWorkRects(list45, 2.0, space, 0.0, -1, W);
  ASSERT_EQ(index.size(), 31u);
  EXPECT_EQ(index[22], 44);
  EXPECT_EQ(index[23], 43);
  EXPECT_EQ(index[30], 29);
  EXPECT_EQ(W.size(), index.size());
  // A big-first kind at 35: the odd pass takes kinds untested while at most 35 are taken.
  index = TBlockNester::SelectWorkRects(list45, 2.0, space, 0.0, 35, W);
  EXPECT_EQ(index.size(), 37u);

  // 60 kinds without a big-first kind: the interval order until a stop rule holds.
  index = TBlockNester::SelectWorkRects(kinds(60, 40), 2.0, space, 0.0, -1, W);
  const std::vector<std::int32_t> order = GenerateIntervalOrder(59);
  ASSERT_EQ(index.size(), 41u);  // q 0.04 a kind: q > 1.0 with c > 40 holds first at c 41
  EXPECT_TRUE(std::equal(index.begin(), index.end(), order.begin()));
}

TEST_F(RSKFStripTest, RSKFGatesByFillRatioAndPieces) {
  // r 0.2 with 13 pieces (r × n 2.6 is not below 2.6): one kind, made on the narrowed plate.
  auto job = Job(1300.0, 0.0);
  job->Add(100, 200, 13);
  auto block = Gen(*job);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(MakerPlates.size(), 1u);
  EXPECT_NEAR(MakerPlates[0].xmax, 1300.0 * 0.2 / 0.86, 1e-9);  // 13 of the 15 that fit there: not widened
  EXPECT_DOUBLE_EQ(block->PlateX(), 1300.0);
  // 11 pieces below r 0.3: nil.
  job->Rects[0].Amount = 11;
  EXPECT_EQ(Gen(*job), nullptr);
  EXPECT_EQ(MakerPlates.size(), 1u);
  // Many pieces of few kinds on a light plate: nil.
  auto many = Job(1000.0, 0.0);
  for (int k = 0; k < 41; ++k) many->Add(90, 90, 2);  // r 0.66, 82 pieces of 41 kinds
  EXPECT_EQ(Gen(*many), nullptr);
  EXPECT_TRUE(RSKFCalls.empty());
}

TEST_F(RSKFStripTest, RSKFSingleKindWidensAndRetriesOnTheSpace) {
  // 60 of 100 × 100 with gap 1 (r 0.61): the plate 1000 × r / 0.9, where 54 fit (q above 0.93):
  // widened by 1 / 0.85; the maker's block there is short, so it is made again on the space.
  auto job = Job();
  job->Add(100, 100, 60);
  ShortOnNarrow = 1;
  auto block = Gen(*job);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(MakerPlates.size(), 2u);
  const double r = 60 * 101.0 * 101.0 / (1001.0 * 1001.0);
  EXPECT_NEAR(MakerPlates[0].xmax, 1000.0 * r / 0.9 / 0.85, 1e-9);
  EXPECT_DOUBLE_EQ(MakerPlates[1].xmax, 1000.0);
  EXPECT_EQ(block->NestedParts().Count(), 60);
  EXPECT_DOUBLE_EQ(block->PlateX(), 1000.0);
}

TEST_F(RSKFStripTest, RSKFPackerTimeBigFirstAndTheFillsFixedSeconds) {
  auto job = Job(1000.0, 0.0);
  job->Add(500, 500, 2);
  job->Add(500, 500, 2);  // r 1.0: the whole plate, one packer run
  auto block = Gen(*job, 10);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(RSKFCalls.size(), 1u);
  EXPECT_DOUBLE_EQ(RSKFCalls[0].Seconds, 10.0);
  EXPECT_EQ(RSKFCalls[0].BigRect, -1);
  EXPECT_DOUBLE_EQ(RSKFCalls[0].Plate.xmax, 1000.0);
  EXPECT_EQ(block->FBlockType, 21);
  EXPECT_TRUE(block->FIsFull);
  EXPECT_FALSE(block->FBigFirst);
  EXPECT_EQ(block->NestedParts().Count(), 4);

  block = Fill(*job, 10);  // through the fill at most 4 seconds
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(RSKFCalls.size(), 2u);
  EXPECT_DOUBLE_EQ(RSKFCalls[1].Seconds, 4.0);

  block = Gen(*job, 10, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(RSKFCalls.back().BigRect, 1);
  EXPECT_TRUE(block->FBigFirst);
}

TEST_F(RSKFStripTest, RSKFLightLoadsOfManyPiecesUseTheLengthSearchWithTheRSKFPacker) {
  auto job = Job();
  for (int k = 0; k < 3; ++k) job->Add(50, 50, 30);  // r about 0.69, n 90
  auto block = Gen(*job);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(RSKFCalls.empty());
  ASSERT_FALSE(AreaMethods.empty());
  EXPECT_EQ(AreaMethods[0], 1);
  EXPECT_EQ(block->FBlockType, 21);
  EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), std::vector<std::string>());
}

TEST_F(RSKFStripTest, RSKFCollisionIsLoggedRaisedAndLeavesTheFillUnlocked) {
  auto job = Job(1000.0, 0.0);
  job->Add(500, 500, 2);
  job->Add(500, 500, 2);
  Overlap = true;
  try {
    Fill(*job, 2);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "RSKF Result Collision!!!");
  }
  EXPECT_EQ(Log.Errors, std::vector<std::string>{"RSKF Result Collision!!!"});
  bool free = false;
  std::thread other([&] {
    free = TBlockNester::FRSKFFillSection.TryEnter();
    if (free) TBlockNester::FRSKFFillSection.Leave();
  });
  other.join();
  EXPECT_TRUE(free);
}

TEST_F(RSKFStripTest, RSKFFillRunsOneGeneratorAtATime) {
  auto a = Job();
  a->Add(500, 500, 4);
  auto b = Job();
  b->Add(500, 500, 4);
  MakerWaits = true;
  std::unique_ptr<TNestPartBlock> blockA, blockB;
  std::thread first([&] { blockA = Fill(*a, 2); });
  std::thread second([&] { blockB = Fill(*b, 2); });
  first.join();
  second.join();
  EXPECT_NE(blockA, nullptr);
  EXPECT_NE(blockB, nullptr);
  EXPECT_EQ(MaxInMaker.load(), 1);
}

TEST_F(RSKFStripTest, RSKFFillWithoutMainKinds) {
  auto job = Job();
  job->Add(20, 20, 2000);  // every kind small: a fill kind
  auto block = Fill(*job, 2, -2);
  ASSERT_NE(block, nullptr);  // the three-division generator's single-kind block
  EXPECT_EQ(block->FBlockType, 12);
  EXPECT_EQ(Fill(*job, 2, 0), nullptr);
  // Main kinds that fill less than 0.98 of the space: nil.
  auto light = Job();
  light->Add(500, 500, 3);
  EXPECT_EQ(Fill(*light, 2), nullptr);
}

// Records the kinds and maps the rest fill gets; places nothing.
class TRecordingFillNesters : public IRectFillNesters {
 public:
  std::unique_ptr<TNestPartBlock> RunPriorityNest(const TNestRectList& rects, const TNestingRectMap& rectMap,
                                                  const TNestingAttachTranses&, const TNestSpace&, double,
                                                  const TNestedParts&) override {
    Rects = rects;
    for (const auto& entry : rectMap) Shapes.push_back(entry.second);
    return nullptr;
  }
  bool FindLeaningPos(const std::vector<TRect2D>&, const TNestRectList&, const TRect2D&, double, std::int32_t&,
                      double&, std::vector<TPoint2D>&) override {
    return false;
  }
  TNestRectList Rects;
  std::vector<TNestPartShape*> Shapes;
};

TEST_F(RSKFStripTest, RSKFFillFillsTheRestWithSmallKinds) {
  auto fill = std::make_shared<TRecordingFillNesters>();
  SetRectFillNesters(fill);
  auto job = Job(1000.0, 0.0);
  job->Add(400, 1000, 2);  // main
  job->Add(500, 1000, 1);  // main: together 1.3 plates
  job->Add(20, 20, 50);    // small: 2500 of them fit the space
  auto block = Fill(*job, 2);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(RSKFCalls.size(), 1u);
  EXPECT_EQ(RSKFCalls[0].Rects.size(), 2u);
  EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), std::vector<std::string>());
  ASSERT_EQ(fill->Rects.size(), 1u);  // the small kind, under key 0 of its own map
  EXPECT_EQ(fill->Rects[0].Amount, 50);
  EXPECT_EQ(fill->Shapes, std::vector<TNestPartShape*>{job->Parts[2].get()});
}

TEST_F(RSKFStripTest, StripGatesAndNarrowing) {
  auto light = Job();
  light->Add(170, 170, 12);  // r about 0.35 with 12 pieces: r × n below 5
  EXPECT_EQ(Strip(*light), nullptr);
  EXPECT_TRUE(MakerPlates.empty());

  const auto plateOf = [&](double w, double h, std::int32_t n, double minScore) {
    auto job = Job(1000.0, 0.0);
    job->Add(w, h, n);
    MakerPlates.clear();
    auto block = Strip(*job, minScore);
    EXPECT_NE(block, nullptr);
    return MakerPlates.empty() ? TRect2D() : MakerPlates.front();
  };
  EXPECT_NEAR(plateOf(80, 100, 50, 0.9).xmax, 1000.0 * 0.4 / 0.81, 1e-9);
  EXPECT_NEAR(plateOf(100, 100, 50, 0.9).xmax, 1000.0 * 0.5 / std::min(0.9, 0.93 * 0.9), 1e-9);
  // The target is at least 0.5; 1000 × 0.5 / 0.465 would pass the space's right edge.
  EXPECT_DOUBLE_EQ(plateOf(100, 100, 50, 0.3).xmax, 1000.0);
}

TEST_F(RSKFStripTest, StripSingleKindRemadeOnTheWholePlate) {
  auto job = Job(1000.0, 0.0);
  job->Add(400, 500, 3);  // r 0.6: narrowed to 1000 × 0.6 / 0.81, one piece above a fifteenth: × 1.06
  ShortOnNarrow = 1;
  auto block = Strip(*job);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(MakerPlates.size(), 2u);
  EXPECT_NEAR(MakerPlates[0].xmax, 1.06 * 1000.0 * 0.6 / 0.81, 1e-9);
  EXPECT_DOUBLE_EQ(MakerPlates[1].xmax, 1000.0);
  EXPECT_EQ(block->NestedParts().Count(), 3);
  // An amount of 2: nothing.
  job->Rects[0].Amount = 2;
  job->Rects[0].Rect = TRect2D(0, 0, 600, 500);
  EXPECT_EQ(Strip(*job), nullptr);
}

TEST_F(RSKFStripTest, StripPackerRunAcceptanceAndReport) {
  auto job = Job(1000.0, 0.0);
  for (int k = 0; k < 4; ++k) job->Add(250, 250, 4);  // r about 1.0: full
  StripScore = 0.63;  // threshold Min(0.8, 0.88 × 0.9) × 0.8 = 0.6336
  EXPECT_EQ(Strip(*job), nullptr);
  EXPECT_EQ(Flag, 7);
  ASSERT_EQ(StripFull.size(), 1u);
  EXPECT_TRUE(StripFull[0]);
  EXPECT_DOUBLE_EQ(StripTargets[0], 0.9);
  StripScore = 0.64;
  auto block = Strip(*job);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->FBlockType, 2);
  EXPECT_TRUE(block->FIsFull);
  EXPECT_EQ(block->NestedParts().Count(), 16);
}

TEST_F(RSKFStripTest, StripPackerFailureBecomesTheGeneratorsError) {
  auto job = Job();
  for (int k = 0; k < 4; ++k) job->Add(250, 250, 4);
  StripThrows = true;
  Flag = -5;
  try {
    Strip(*job);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Error in FUNC[FiveDivStripBlockGen]");
  }
  EXPECT_EQ(Flag, -5);
}

TEST_F(RSKFStripTest, StripLightLoadsUseTheLengthSearchAndItsUsage) {
  auto job = Job(1000.0, 0.0);
  for (int k = 0; k < 5; ++k) job->Add(100, 100, 10);  // r 0.5, 50 pieces: the length search
  auto block = Strip(*job, 0.5);
  ASSERT_FALSE(AreaMethods.empty());
  EXPECT_EQ(AreaMethods[0], 5);
  EXPECT_TRUE(StripPlates.empty());
  ASSERT_NE(block, nullptr);  // the searched length is well used
  EXPECT_EQ(block->FBlockType, 2);
  EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), std::vector<std::string>());
}

TEST_F(RSKFStripTest, StripReducesListsOfManyPlates) {
  auto job = Job(1000.0, 0.0);
  for (int k = 0; k < 4; ++k) job->Add(100, 100, 800);  // r 32
  ASSERT_NE(Strip(*job, 0.9, 66), nullptr);             // blockNum > 65 and r > 25: halved
  ASSERT_EQ(StripRects.size(), 1u);
  EXPECT_EQ(StripRects[0][0].Amount, 400);
  ASSERT_NE(Strip(*job, 0.9, 10), nullptr);  // no trigger
  EXPECT_EQ(StripRects[1][0].Amount, 800);
}

TEST(RSKFStripReal, RealPackingsAreSoundLayouts) {
  TSteppingClock clock;
  TClockGuard guard(&clock);
  const std::vector<std::string> none;
  std::int32_t blocks = 0;
  for (std::uint32_t seed = 1; seed <= 4; ++seed)
    for (const double gap : {0.0, 5.0}) {
      const std::unique_ptr<TRectJob> job =
          bench::RandomRectJob(seed, 12, 60, 400, 1, 8, TRect2D(0, 0, 2000, 1000), 1, gap);
      for (const bench::TBlockGenerator& generator : bench::TimedBlockGenerators()) {
        SCOPED_TRACE(testing::Message() << generator.Name << " seed " << seed << " gap " << gap);
        std::unique_ptr<TNestPartBlock> block = generator.Run(*job);
        if (!block) continue;
        ++blocks;
        EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), none);
      }
    }
  EXPECT_GT(blocks, 4);
}

}  // namespace
}  // namespace quorvan
