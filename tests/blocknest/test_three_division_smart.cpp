// The three-division, iterative three-division and dynamic smart block generators with scripted
// packers: rejections and result codes, the packer runs and plates, acceptance, subset retries
// and their id translation, the mirrors, the smart plate's lengths and the block kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "blocknest/BlockTestUtil.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using namespace quorvan::test;

// One scripted packer answer: how many copies to place (kind by kind, up to the amounts), the
// usage to answer and the mark to write; Throw raises instead.
struct TStep {
  std::int32_t Placed = 0;
  double Usage = 0.0;
  std::uint8_t Mark = 2;
  bool Throw = false;
};

struct TCall {
  TGenPacker Packer;
  TRect2D Plate;
  TNestRectList Rects;
  double Target;
};

// Answers the steps in turn (the last one again when they run out); copies sit on a grid of
// their own size from the plate's lower-left corner, ten to a row.
struct TScriptedPackers {
  std::vector<TStep> Steps;
  std::vector<TCall> Calls;

  TGenPackerRunner Runner() {
    return [this](TGenPacker packer, const TRect2D& plate, const TNestRectList& rects, double, double target,
                  TNestedRects& out, std::uint8_t& mark) {
      Calls.push_back({packer, plate, rects, target});
      const TStep& s = Steps.at(std::min(Calls.size(), Steps.size()) - 1);
      if (s.Throw) throw ENestError("packer failed");
      std::int32_t n = 0;
      for (std::size_t k = 0; k < rects.size() && n < s.Placed; ++k)
        for (std::int32_t c = 0; c < rects[k].Amount && n < s.Placed; ++c, ++n) {
          TNestRect kind = rects[k];
          kind.Id = static_cast<std::int32_t>(k);
          out.Add(TNestedRect(kind, TPoint2D((n % 10) * kind.Width(), (n / 10) * kind.Height())));
        }
      mark = s.Mark;
      return s.Usage;
    };
  }
};

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override { TBlockNester::SetGenPackerRunner(Packers.Runner()); }
  void TearDown() override { TBlockNester::SetGenPackerRunner(nullptr); }

  // n kinds of w × h with the given amounts (the last amount repeats).
  void AddKinds(std::size_t n, double w, double h, const std::vector<std::int32_t>& amounts) {
    for (std::size_t i = 0; i < n; ++i) {
      Shapes.Add(w, h);
      Shapes.Rects.back().Amount = amounts[std::min(i, amounts.size() - 1)];
    }
  }
  // Ten 100 × 100 kinds on the 1000 × 1000 space (R 3.14): kind 0 below its row count, kinds 5 to
  // 9 with large amounts, which the retry subset takes as 9, 8, 7, 6, 5.
  void AddRetryKinds() { AddKinds(10, 100, 100, {2, 3, 3, 3, 3, 60}); }

  std::unique_ptr<TNestPartBlock> ThreeDivide(double target, std::int32_t ratio = 1) {
    return TBlockNester::ThreeDivideBlockGen(Shapes.Rects, Shapes.RectMap, Shapes.Attach, SpaceOf(ratio), Gap, Outcome,
                                             target);
  }
  std::unique_ptr<TNestPartBlock> Iterative(double target) {
    return TBlockNester::NewThreeDivideBlockGen(Shapes.Rects, Shapes.RectMap, Shapes.Attach, SpaceOf(1), Gap, Outcome,
                                                target);
  }
  std::unique_ptr<TNestPartBlock> Smart(double target, bool strict = false) {
    return TBlockNester::DynamicSmartBlockGen(Shapes.Rects, Shapes.RectMap, Shapes.Attach, SpaceOf(1), Gap, target,
                                              strict);
  }
  static TNestSpace SpaceOf(std::int32_t ratio) { return TNestSpace(TRect2D(0, 0, 1000, 1000), ratio, false); }
  TNestPartShape* ShapeOf(const TNestPartBlock& block, std::int32_t i) { return block.NestedParts()[i]->Part(); }

  TJobFixture F;
  TRectShapes Shapes{F.Doc};
  TScriptedPackers Packers;
  std::int32_t Outcome = 99;
  double Gap = 0.0;  // zero gaps jostle the packings; a tiny one keeps the scripted positions
};

TEST_F(GeneratorTest, ThreeDivisionRejectsLowFillRatiosBeforeAnyPacking) {
  EXPECT_EQ(ThreeDivide(0.9), nullptr);  // an empty list: R 0
  EXPECT_EQ(Outcome, 0);
  AddKinds(2, 100, 100, {36});  // R 0.72
  EXPECT_EQ(ThreeDivide(0.9), nullptr);
  EXPECT_EQ(Outcome, 2);
  Shapes.Rects[1].Amount = 33;  // R 0.69
  EXPECT_EQ(ThreeDivide(0.9), nullptr);
  EXPECT_EQ(Outcome, 0);
  EXPECT_TRUE(Packers.Calls.empty());
}

TEST_F(GeneratorTest, ThreeDivisionShortenedPackingMissingOneIsReplacedByTheWholeSpace) {
  AddKinds(3, 200, 200, {7});  // R 0.84, T 21: the ladder's plate, 1000 × 0.84 / 0.93
  Gap = 1e-3;
  Packers.Steps = {{20, 0.9, 2}, {21, 0.9, 2}};
  auto block = ThreeDivide(0.8);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(Packers.Calls.size(), 2u);
  EXPECT_EQ(Packers.Calls[0].Packer, TGenPacker::MultiRect);
  EXPECT_NEAR(Packers.Calls[0].Plate.xmax, 1000.0 * 0.84 / 0.93, 0.01);
  EXPECT_DOUBLE_EQ(Packers.Calls[1].Plate.xmax, 1000.0);
  EXPECT_EQ(Outcome, 0);
  EXPECT_EQ(block->FBlockType, 1);
  EXPECT_TRUE(block->FIsFull);  // level 2: full from the whole-space packing
  ASSERT_EQ(block->NestedParts().Count(), 21);
  EXPECT_NEAR(block->NestedParts()[0]->Trans().y, 800.0, 1e-9);  // mirrored about the mid-line
}

TEST_F(GeneratorTest, ThreeDivisionKeepsAnUnjudgedShortenedPackingAsANotFullBlock) {
  AddKinds(3, 200, 200, {7});
  Packers.Steps = {{21, 0.9, 2}};  // U 0.93 on the shortened plate, below 0.99 × 0.95
  auto block = ThreeDivide(0.95);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Packers.Calls.size(), 1u);
  EXPECT_EQ(Outcome, 0);
  EXPECT_EQ(block->FBlockType, 1);
  EXPECT_FALSE(block->FIsFull);
}

TEST_F(GeneratorTest, ThreeDivisionJudgesTheWholeSpacePacking) {
  struct Case {
    std::int32_t Placed;
    std::uint8_t Level;
    bool Block;
  };
  // R 1.2 (full); U = placed / 100. Target 0.9: 0.891 accepts; level 1 accepts above 0.82 with
  // more than 5 rectangles; level 0 above 0.88.
  const std::vector<Case> cases = {{90, 2, true}, {88, 2, false}, {89, 0, true},
                                   {83, 1, true}, {5, 1, false},  {81, 1, false}};
  AddKinds(4, 100, 100, {30});
  for (const Case& c : cases) {
    Packers.Steps = {{c.Placed, 0.0, c.Level}};
    auto block = ThreeDivide(0.9);
    EXPECT_EQ(block != nullptr, c.Block) << c.Placed << " " << int(c.Level);
    EXPECT_EQ(Outcome, c.Block ? 0 : 4);
    if (block) {
      EXPECT_TRUE(block->FIsFull);
    }
  }
}

TEST_F(GeneratorTest, ThreeDivisionPacksOnlyTheLeadingKindsOfALongList) {
  AddKinds(60, 100, 100, {40});  // q passes 1.0 of the 13-band after 33 kinds; the stop needs n > 34
  Packers.Steps = {{100, 0.0, 2}};
  ASSERT_NE(ThreeDivide(0.9), nullptr);
  ASSERT_EQ(Packers.Calls.size(), 1u);
  EXPECT_EQ(Packers.Calls[0].Rects.size(), 35u);
}

TEST_F(GeneratorTest, ThreeDivisionSubsetRetryReplacesOnlyABetterPacking) {
  AddRetryKinds();
  // First packing U 0.88 (not accepted at the raised target 0.90285), then the subset.
  Packers.Steps = {{88, 0.0, 2}, {92, 0.0, 2}};
  auto better = ThreeDivide(0.9);
  ASSERT_NE(better, nullptr);
  ASSERT_EQ(Packers.Calls.size(), 2u);
  ASSERT_EQ(Packers.Calls[1].Rects.size(), 5u);
  EXPECT_EQ(Packers.Calls[1].Rects[0].Id, 9);
  EXPECT_NEAR(Packers.Calls[1].Target, 0.9 + 1.14 * 0.0025, 1e-12);
  ASSERT_EQ(better->NestedParts().Count(), 92);
  EXPECT_EQ(ShapeOf(*better, 0), Shapes.Shapes[9].get());  // subset position 0 is kind 9
  EXPECT_EQ(ShapeOf(*better, 60), Shapes.Shapes[8].get());

  // U2 0.87 does not beat U: the first packing stays, and the retry's level 1 accepts it.
  Packers.Calls.clear();
  Packers.Steps = {{88, 0.0, 2}, {87, 0.0, 1}};
  auto kept = ThreeDivide(0.9);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Packers.Calls.size(), 2u);
  ASSERT_EQ(kept->NestedParts().Count(), 88);
  EXPECT_EQ(ShapeOf(*kept, 0), Shapes.Shapes[0].get());
}

TEST_F(GeneratorTest, IterativeRejections) {
  EXPECT_EQ(Iterative(0.9), nullptr);
  EXPECT_EQ(Outcome, -1);
  AddKinds(2, 100, 100, {37});  // R 0.74
  EXPECT_EQ(Iterative(0.9), nullptr);
  EXPECT_EQ(Outcome, 2);
  EXPECT_TRUE(Packers.Calls.empty());
}

TEST_F(GeneratorTest, IterativePacksTheInterleavedSelectionAndTranslatesIds) {
  AddKinds(51, 100, 100, {2});  // R 1.02
  Gap = 1e-3;
  Packers.Steps = {{54, 0.95, 0}};
  auto block = Iterative(0.9);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(Packers.Calls.size(), 1u);
  const TNestRectList& got = Packers.Calls[0].Rects;
  ASSERT_EQ(got.size(), 51u);
  for (std::int32_t i = 0; i <= 25; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)].Id, 2 * i);
  for (std::int32_t i = 26; i < 51; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)].Id, 49 - 2 * (i - 26));
  EXPECT_DOUBLE_EQ(Packers.Calls[0].Plate.xmax, 1000.0);
  EXPECT_EQ(Outcome, 0);
  EXPECT_EQ(block->FBlockType, 4);
  EXPECT_TRUE(block->FIsFull);
  ASSERT_EQ(block->NestedParts().Count(), 54);
  EXPECT_EQ(ShapeOf(*block, 2), Shapes.Shapes[2].get());
  EXPECT_EQ(ShapeOf(*block, 53), Shapes.Shapes[49].get());
  EXPECT_NEAR(block->NestedParts()[0]->Trans().y, 900.0, 1e-9);
}

TEST_F(GeneratorTest, IterativeAcceptsABelowTargetPackingOnlyWithTheFlag) {
  AddKinds(3, 100, 100, {30});  // R 0.9; five rectangles leave too much waste for the count test
  for (const std::uint8_t flag : {0, 1}) {
    Packers.Steps = {{5, 0.86, flag}};
    auto block = Iterative(0.95);
    EXPECT_EQ(block != nullptr, flag == 1);
    EXPECT_EQ(Outcome, flag == 1 ? 0 : 4);
  }
}

TEST_F(GeneratorTest, IterativeSubsetRetry) {
  struct Case {
    TStep Retry;
    bool Block;
  };
  // Target 0.95: the first packing (U 0.88, waste 0.12) is not accepted; the retry's own test is
  // U above 0.912 with more than 4 rectangles, its flag rule U above 0.8 with more than 5.
  const std::vector<Case> cases = {{{0, 0.0, 0, true}, false},
                                   {{93, 0.93, 0}, true},
                                   {{93, 0.9, 1}, true},
                                   {{93, 0.9, 0}, false},
                                   {{4, 0.95, 0}, false}};
  AddRetryKinds();
  for (const Case& c : cases) {
    Packers.Calls.clear();
    Packers.Steps = {{88, 0.88, 0}, c.Retry};
    std::unique_ptr<TNestPartBlock> block;
    ASSERT_NO_THROW(block = Iterative(0.95));
    EXPECT_EQ(Packers.Calls.size(), 2u);
    EXPECT_EQ(block != nullptr, c.Block) << c.Retry.Usage;
    EXPECT_EQ(Outcome, c.Block ? 0 : 4);
    if (block) {
      EXPECT_EQ(ShapeOf(*block, 0), Shapes.Shapes[9].get());
    }
  }
}

// The single-kind maker: a row of min(amount, Capacity) copies (nil for a negative capacity).
class SingleKindGeneratorTest : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    TBlockNester::SetSingleBlockGenRunner([this](const TRect2D& plate, const TNestRect& rect, double gap,
                                                 TNestPartShape* shape, const TPoint2D& attach, std::int32_t algo,
                                                 double, bool) -> std::unique_ptr<TNestPartBlock> {
      Made.push_back({plate, rect.Amount, algo});
      if (Capacity < 0) return nullptr;
      auto block = std::make_unique<TNestPartBlock>(shape->NestDocument(), gap, plate.Width(), plate.Height());
      for (std::int32_t i = 0; i < std::min(rect.Amount, Capacity); ++i)
        block->AddMember(shape, attach + TPoint2D(i * (rect.Width() + gap), 0.0), 0.0);
      block->FBlockType = 12;
      return block;
    });
  }
  void TearDown() override {
    TBlockNester::SetSingleBlockGenRunner(nullptr);
    GeneratorTest::TearDown();
  }

  struct TMade {
    TRect2D Plate;
    std::int32_t Amount;
    std::int32_t Algo;
  };
  std::vector<TMade> Made;
  std::int32_t Capacity = 0;
};

TEST_F(SingleKindGeneratorTest, ThreeDivisionMakesOnePlatesShareOfASingleKind) {
  AddKinds(1, 500, 480, {10});  // ratio 3: R 0.8, one plate's share 3 on the ladder's plate
  const double shortened = 1000.0 * 0.8 / 0.86;
  for (const std::int32_t capacity : {3, 2}) {
    Made.clear();
    Capacity = capacity;
    auto block = ThreeDivide(0.9, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Outcome, 1);
    EXPECT_TRUE(Packers.Calls.empty());
    ASSERT_EQ(Made.size(), capacity == 3 ? 1u : 2u);
    EXPECT_EQ(Made[0].Amount, 3);
    EXPECT_EQ(Made[0].Algo, 2);
    EXPECT_NEAR(Made[0].Plate.xmax, shortened, 1e-9);
    EXPECT_LE(block->NestedParts().Count(), 3);
    EXPECT_DOUBLE_EQ(block->PlateX(), 1000.0);
    EXPECT_EQ(block->FBlockType, 12);
    // A complete block on the shortened plate is not full; the remake on the space is.
    EXPECT_EQ(block->FIsFull, capacity == 2);
    if (capacity == 2) {
      EXPECT_EQ(Made[1].Algo, 0);
      EXPECT_DOUBLE_EQ(Made[1].Plate.xmax, 1000.0);
    }
  }
}

TEST_F(SingleKindGeneratorTest, NoSingleKindBlockFallsBackToThePacking) {
  AddKinds(1, 500, 480, {11});  // ratio 3: R 0.88, the whole space
  Capacity = -1;
  Packers.Steps = {{3, 0.0, 2}};
  ThreeDivide(0.9, 3);
  EXPECT_EQ(Made.size(), 1u);
  ASSERT_EQ(Packers.Calls.size(), 1u);
  EXPECT_EQ(Packers.Calls[0].Rects[0].Amount, 3);
  EXPECT_NE(Outcome, 1);
  Made.clear();
  Packers.Calls.clear();
  Packers.Steps = {{3, 0.95, 0}};
  EXPECT_NE(Iterative(0.9), nullptr);  // the iterative generator goes on the same way
  EXPECT_EQ(Made.size(), 1u);
  EXPECT_EQ(Packers.Calls.size(), 1u);
  EXPECT_EQ(Outcome, 0);
}

TEST_F(SingleKindGeneratorTest, IterativeSingleKindBlockKeepsTheOutcome) {
  AddKinds(1, 500, 480, {4});  // R 0.96
  Capacity = 3;                // one short: made again with algorithm 0 on the space
  auto block = Iterative(0.9);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Outcome, -1);
  ASSERT_EQ(Made.size(), 2u);
  EXPECT_EQ(Made[0].Algo, 2);
  EXPECT_EQ(Made[1].Algo, 0);
  EXPECT_DOUBLE_EQ(Made[0].Plate.xmax, 1000.0);
  EXPECT_TRUE(Packers.Calls.empty());
}

TEST_F(GeneratorTest, PackerErrorsOutsideTheIterativeRetryReachTheCaller) {
  AddKinds(4, 100, 100, {30});  // R 1.2: every generator packs the whole space
  Packers.Steps = {{0, 0.0, 0, true}};
  EXPECT_THROW(ThreeDivide(0.9), ENestError);
  EXPECT_THROW(Iterative(0.9), ENestError);
  EXPECT_THROW(Smart(0.9), ENestError);
  EXPECT_EQ(Packers.Calls.size(), 3u);
}

TEST_F(GeneratorTest, IterativeRetryFailureIsWrittenOnlyUnderTheDebugSwitch) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_itera_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::create_directories(dir);
  AddRetryKinds();
  Packers.Steps = {{88, 0.88, 0}, {0, 0.0, 0, true}};
  ::unsetenv(TGeometryLog::SwitchVariable);
  EXPECT_EQ(Iterative(0.95), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  Packers.Calls.clear();
  ::setenv(TGeometryLog::SwitchVariable, dir.c_str(), 1);
  EXPECT_EQ(Iterative(0.95), nullptr);
  ::unsetenv(TGeometryLog::SwitchVariable);
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    std::stringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  std::filesystem::remove_all(dir);
  EXPECT_NE(text.find("# Gap=0.0\n"), std::string::npos);
  EXPECT_NE(text.find("# rect 4 id 5 amount 60"), std::string::npos);  // the subset, kind 5 last
}

TEST(SmartGenerator, OwnShortening) {
  struct Case {
    double R;
    std::int32_t T;
    double Length;
  };
  const std::vector<Case> cases = {{0.8, 100, 1000 * 0.8 / 0.95 * 0.965},
                                   {0.5, 100, 1000 * 0.5 / 0.93 * 0.965},
                                   {0.8, 90, 1000 * 0.8 / 0.95},
                                   {0.45, 8, 1000 * 0.45 / 0.89},
                                   {0.7, 9, 1000 * 0.7 / 0.93},
                                   {0.8, 500, 1000 * 0.8 / 0.95 * 0.935},
                                   {0.88, 100, 1000}};
  for (const Case& c : cases) {
    TRect2D plate(0, 0, 1000, 500);
    bool full = true;
    EXPECT_EQ(TBlockNester::ShortenForSmart(plate, c.R, c.T, full), c.R < 0.88);
    EXPECT_EQ(full, !(c.R < 0.88));
    EXPECT_NEAR(plate.xmax, c.Length, 1e-9) << c.R << " " << c.T;
  }
}

TEST_F(GeneratorTest, SmartWidensTwiceThenTakesTheWholeSpace) {
  AddKinds(3, 200, 200, {7});  // R 0.84, T 21: 1000 × 0.84 / 0.95
  Packers.Steps = {{20, 0.9, 0}};
  auto block = Smart(0.9);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(Packers.Calls.size(), 3u);
  const double first = 1000.0 * 0.84 / 0.95;
  EXPECT_NEAR(Packers.Calls[0].Plate.xmax, first, 1e-9);
  EXPECT_NEAR(Packers.Calls[1].Plate.xmax, (first + 1000.0) / 2.0, 1e-9);
  EXPECT_DOUBLE_EQ(Packers.Calls[2].Plate.xmax, 1000.0);
  EXPECT_EQ(Packers.Calls[0].Packer, TGenPacker::Smart);
  EXPECT_EQ(block->FBlockType, 3);
  EXPECT_TRUE(block->FIsFull);
  EXPECT_EQ(block->NestedParts().Count(), 20);
  EXPECT_EQ(block->NestedParts()[0]->Trans(), TPoint2D(0, 0));  // no mirror of its own
}

TEST_F(GeneratorTest, SmartMirrorsALowPackingOnAPoorlyUsedPlate) {
  AddKinds(3, 200, 200, {8, 7});  // R 0.88: the whole space
  // Eleven copies: ten on the bottom row, one above; the centre (y 118) is below 0.485 × 400.
  for (const double usage : {0.5, 0.85}) {
    Packers.Calls.clear();
    Packers.Steps = {{11, usage, 0}};
    auto block = Smart(0.9);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Packers.Calls.size(), 1u);
    EXPECT_TRUE(block->FIsFull);
    EXPECT_EQ(block->NestedParts()[0]->Trans(), usage < 0.8 ? TPoint2D(0, 800) : TPoint2D(0, 0)) << usage;
  }
}

TEST_F(GeneratorTest, SmartRejectsOnlyWhenStrictAndEmpty) {
  EXPECT_EQ(Smart(0.9), nullptr);
  AddKinds(1, 100, 100, {10});  // R 0.1
  EXPECT_EQ(Smart(0.9, true), nullptr);
  EXPECT_TRUE(Packers.Calls.empty());
  Shapes.Rects[0].Amount = 90;     // R 0.9: the whole space
  Packers.Steps = {{1, 0.01, 0}};  // a poor packing; Strict is dropped below R 5.0
  EXPECT_NE(Smart(0.9, true), nullptr);
  Packers.Steps = {{0, 0.0, 0}};
  EXPECT_EQ(Smart(0.9, false), nullptr);
  EXPECT_EQ(Packers.Calls.size(), 2u);
}

}  // namespace
}  // namespace quorvan
