// The constructive packer's step and loop: the first part, the stages, the gap, the timing
// lines, the loop's end, failures and the per-step DXF dump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/PlatformTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/dxf/DxfWriter.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Clock.h"
#include "special/PackerStrategy.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Collects the lines; raises at the line ThrowAt.
class TLineLogger : public TTestLogger {
 public:
  // The line is stored before the exception is raised, so the failing line itself can be found in
  // Lines. The comparison takes the whole text: "2" does not match a longer line that merely
  // contains it.
  void Send(const std::string& text) override {
    Lines.push_back(text);
    if (text == ThrowAt) throw ENestError("logger down");
  }
  std::vector<std::string> Lines;
  std::string ThrowAt = "never";
};

struct TStrategyFixture : TPackerFixture {
  explicit TStrategyFixture(double gap = 0.0) {
    // Param points at this object's own Logger, so the fixture has to stay alive and in place
    // while a packer uses Param.
    Param.TestLog = &Logger;
    Param.PartGapDist = gap;
  }
  // A w × h rectangle of the amount with the fixture's gap; the fixture owns it.
  TNestPart* Kind(double w, double h, std::int32_t amount) {
    Shapes.push_back(TNestPart::CreateTemp(&Doc, TVHPolygon(RectRing(0, 0, w, h)), amount, Param.PartGapDist));
    List.Add(Shapes.back().get());
    return Shapes.back().get();
  }
  // The plate and the packer are locals and end with this call, while the returned block lives on;
  // nothing in the block may depend on them.
  std::unique_ptr<TNestPartBlock> Pack(double plateX, double plateY) {
    TNestPlate plate(&Doc, TRect2D(0, 0, plateX, plateY), 0.0);
    TMinMabbPackingStrategy packer(Param);
    return packer.Packing(List, &plate);
  }
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    // Step lines are bare part counts and start with a digit, unlike the "Time", "Size" and "add"
    // lines. The cast matters because isdigit is undefined for negative char values.
    for (const std::string& l : Logger.Lines)
      if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) steps.push_back(l);
    return steps;
  }
  TLineLogger Logger;
  TNestPartShapes List;
};

// A step strategy of stage-1 sizes over the suites, with one cost type for both filters.
struct TStepSetup {
  TStepSetup(const TNestPartSuiteList& suites, std::int32_t angleStep, TCostType cost)
      : Order(suites), Angles(angleStep) {
    // Step refers to the two sibling members by address, so a copied setup would still use the
    // strategies of its source.
    Step.OrderStrategy = &Order;
    Step.AngleStrategy = &Angles;
    Step.PossibleNextPieceMaxNum = 10;
    Step.PositionFilterMaxNum = 1;
    Step.PositionFilterCostType = Step.FinalFilterCostType = cost;
  }
  TPackingOrderBigSmallArea Order;
  TPackingAngleStrategy Angles;
  TPackingStrategy Step;
};

// Boxes of the block's members (rectangles) keep the gap and lie in the plate at the origin.
void ExpectSoundLayout(const TNestPartBlock& block, double plateX, double plateY, double gap) {
  const TNestedParts& parts = block.NestedParts();
  for (std::int32_t i = 0; i < parts.Count(); ++i) {
    const TRect2D a = parts[i]->BoundBox();
    EXPECT_TRUE(TRect2D(0, 0, plateX, plateY).Holds(a, 1e-6)) << i;
    // Pack's plate is already gone when this runs, so a part still pointing at it would dangle.
    EXPECT_EQ(parts[i]->Plate(), nullptr);
    for (std::int32_t j = i + 1; j < parts.Count(); ++j) {
      const TRect2D b = parts[j]->BoundBox();
      // The separation along an axis is negative where the boxes overlap, and one axis with enough
      // distance is sufficient. Boxes 0..10 and 12..22 at the same height of 10 give dx = 2 and dy
      // = -10, so the larger value, 2, meets a gap of 2. For diagonal neighbours this is stricter
      // than the true distance.
      const double dx = std::max(a.xmin, b.xmin) - std::min(a.xmax, b.xmax);
      const double dy = std::max(a.ymin, b.ymin) - std::min(a.ymax, b.ymax);
      EXPECT_GE(std::max(dx, dy), gap - 0.01) << i << " and " << j;
    }
  }
}

}  // namespace

TEST(MinMabbPacking, PacksEveryPartAndLogsInTableOrder) {
  // With the fake clock in place before packing, the durations are a fixed 0 ms and the timing
  // lines can be compared as exact text.
  TFakeClock clock;
  TClockGuard guard(&clock);
  TStrategyFixture f;
  // The smaller kind is listed first on purpose: the first placed part can then be the 20 × 10 one
  // only if area, not list order, decides.
  f.Kind(10, 10, 3);
  TNestPart* big = f.Kind(20, 10, 2);
  const auto block = f.Pack(100, 50);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->NestedParts().Count(), 5);
  // The first part is the largest, unrotated and untranslated.
  const TNestedPart* first = block->NestedParts()[0];
  EXPECT_EQ(first->Part(), big);
  EXPECT_EQ(first->Radian(), 0.0);
  EXPECT_TRUE(first->Trans().IsZero(0.0));
  EXPECT_EQ(block->NestDocument(), &f.Doc);
  ExpectSoundLayout(*block, 100, 50, 0.0);

  const std::vector<std::string> head(f.Logger.Lines.begin(), f.Logger.Lines.begin() + 7);
  EXPECT_EQ(head, (std::vector<std::string>{"Time(Init): 0 ms", "add start", "1", "2", "3", "4", "5"}));
  // Seven opening lines, one "Size: " line and eight closing lines make 16. The size line is
  // checked by its prefix alone.
  ASSERT_EQ(f.Logger.Lines.size(), 16u);
  EXPECT_EQ(f.Logger.Lines[7].rfind("Size: ", 0), 0u);
  const std::vector<std::string> tail(f.Logger.Lines.begin() + 8, f.Logger.Lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Time(AddNewPart): 0 ms", "Time(NextPiece): 0 ms", "Time(Angle): 0 ms",
                                            "Time(Position): 0 ms", "Time(Position: CalcPositions): 0 ms",
                                            "Time(Outline): 0 ms", "add end", "Time: 0 ms"}));
}

TEST(MinMabbPacking, PartsKeepTheGap) {
  TStrategyFixture f(2.0);
  f.Engine.SetPartOffset(2.0);  // the host's spacing, which the engine's NFPs keep
  f.Kind(10, 10, 4);
  // Counting each part with its gap, 4 × 12 × 12 + 3 × 22 × 7 = 1038 of 62 × 32 = 1984, so there
  // is ample room for all seven.
  f.Kind(20, 5, 3);
  const auto block = f.Pack(60, 30);
  EXPECT_EQ(block->NestedParts().Count(), 7);
  ExpectSoundLayout(*block, 60, 30, 2.0);
}

TEST(MinMabbPacking, OversizedLargestPartIsGivenUpForTheNextPiece) {
  TStrategyFixture f;
  // Even at 45 degrees its box would measure (40 + 10) / √2, about 35.4, on each side.
  f.Kind(40, 10, 1);  // fits 30 × 30 at no angle
  TNestPart* small = f.Kind(10, 10, 2);
  const auto block = f.Pack(30, 30);
  ASSERT_EQ(block->NestedParts().Count(), 2);
  EXPECT_EQ(block->NestedParts()[0]->Part(), small);
  // Giving up the long part writes no step line of its own; the first line already counts the
  // first small square.
  EXPECT_EQ(f.Steps(), (std::vector<std::string>{"1", "2"}));
}

TEST(MinMabbPacking, StepThatPlacesNothingRepeatsTheCountAndTheLoopEnds) {
  TStrategyFixture f;
  f.Kind(10, 10, 1);  // covers the whole plate
  f.Kind(5, 1, 2);
  const auto block = f.Pack(10, 10);
  EXPECT_EQ(block->NestedParts().Count(), 1);
  // The first step places the square and logs 1. The second finds no room for the 5 × 1 kind, so
  // the count stays 1, and the loop ends without a further try for its other copy.
  EXPECT_EQ(f.Steps(), (std::vector<std::string>{"1", "1"}));
}

TEST(MinMabbPacking, StageTwoStartsStrictlyPastEightyPercentOfTheShortSide) {
  // The hull is measured along the plate's shorter side against 0.8 × 50 = 40: exactly 40 stays in
  // stage 1, 40.05 moves on. On the square plate the height is what counts, since 45 × 40 fails
  // and 10 × 40.05 passes. An invalid box, as with no hull yet, never reaches stage 2.
  struct Case {
    double plateX, plateY;
    TRect2D hull;
    bool stage2;
  } cases[] = {
      {100, 50, TRect2D(0, 0, 90, 40), false},   {100, 50, TRect2D(0, 0, 10, 40.05), true},
      {50, 100, TRect2D(0, 0, 40, 90), false},   {50, 100, TRect2D(0, 0, 40.05, 10), true},
      {50, 50, TRect2D(0, 0, 45, 40), false},    {50, 50, TRect2D(0, 0, 10, 40.05), true},
      {100, 50, TRect2D::Invalid(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TMinMabbPackingStrategy::SpansPlate(c.hull, c.plateX, c.plateY), c.stage2)
        << c.plateX << " × " << c.plateY << ", hull " << c.hull.Width() << " × " << c.hull.Height();
}

TEST(MinMabbPacking, CommonCutsForAllWithoutSafeGapPackWithoutGap) {
  TNsParam p;
  p.PartGapDist = 2.5;
  p.CheckSafeGap = false;
  EXPECT_EQ(TMinMabbPackingStrategy(p).NestGap(), 2.5);
  // Only the pair of settings, CoedgeAll on and CheckSafeGap off, drops the gap to 0; switching
  // the check back on below restores 2.5.
  p.CoedgeAll = true;
  EXPECT_EQ(TMinMabbPackingStrategy(p).NestGap(), 0.0);
  p.CheckSafeGap = true;
  EXPECT_EQ(TMinMabbPackingStrategy(p).NestGap(), 2.5);
}

TEST(MinMabbPacking, RefusesAnEmptyListAndAMissingPlate) {
  TStrategyFixture f;
  TNestPlate plate(&f.Doc, TRect2D(0, 0, 10, 10), 0.0);
  TMinMabbPackingStrategy packer(f.Param);
  // Each call breaks just one precondition, so each message can be tied to its own check.
  EXPECT_EQ(ErrorText([&] { packer.Packing(f.List, &plate); }), "TMinMabbPackingStrategy.Packing: empty part list");
  f.Kind(1, 1, 1);
  EXPECT_EQ(ErrorText([&] { packer.Packing(f.List, nullptr); }), "TMinMabbPackingStrategy.Packing: no plate");
  // Both refusals come before the first log line, so a rejected call leaves no opened "add start"
  // section behind.
  EXPECT_TRUE(f.Logger.Lines.empty());
}

TEST(MinMabbPacking, FailureInTheLoopSendsTheClosingLinesAndReachesTheCaller) {
  TStrategyFixture f;
  f.Kind(10, 10, 3);
  // The lines before it are the init time, "add start" and "1", so the exception comes at index 3,
  // once a second step has run.
  f.Logger.ThrowAt = "2";
  EXPECT_EQ(ErrorText([&] { f.Pack(100, 50); }), "logger down");
  const auto& lines = f.Logger.Lines;
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "2");
  EXPECT_EQ(lines[4].rfind("Size: ", 0), 0u);
  // After a failure the closing lines stop at the outline time: "add end" and the total are left
  // out, unlike in a completed run.
  EXPECT_EQ(lines.back().rfind("Time(Outline): ", 0), 0u);
}

TEST(PackingStrategy, FirstPartIsUncostedAndAFailingCostReachesTheCaller) {
  TStrategyFixture f;
  TNestPartSuiteList suites{{f.Kind(10, 10, 3), 3}};
  TPackingPartialSolution ps(suites, 100, 50, 0.0);
  // Evaluating this cost type raises "forfeited". The first part goes in without a cost, so the
  // error appears only when the second copy is to be placed, and the part already placed stays in
  // the solution.
  TStepSetup setup(suites, 90, TCostType::ctConcaveHullRatio);
  EXPECT_EQ(ErrorText([&] { setup.Step.Packing(ps); }), "forfeited");
  EXPECT_EQ(ps.Data().Count(), 1);
}

TEST(PackingStrategy, GroupShapeLoopEndsWithEveryMemberIndexed) {
  TStrategyFixture f;
  TNestPart* square = f.Kind(10, 10, 100);
  TNestPartGroup pair(square, square, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), false);
  // The suite's amount of 3 pairs governs here, not the 100 of the square. Were members counted as
  // copies, two pairs would already give 4 and the loop would end too early; it has to reach 3
  // copies with 6 indexed parts.
  TNestPartSuiteList suites{{&pair, 3}};
  TPackingPartialSolution ps(suites, 100, 50, 0.0);
  TStepSetup setup(suites, 360, TCostType::ctSUMEXP);
  setup.Step.Packing(ps);
  EXPECT_TRUE(ps.IsFullSolution());
  EXPECT_EQ(ps.PlacedCopies(), 3);
  EXPECT_EQ(ps.Data().Count(), 6);
  EXPECT_EQ(ps.SearchTree().Count(), 6);
}

TEST(MinMabbPacking, DumpsOneDxfPerStepOnlyUnderTheDebugSwitch) {
  quorvan_test::TTempDir dir;
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    // Directory iteration has no guaranteed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  // The writer is registered before the first case, so the absence of files there is due to the
  // switch and not to a missing service.
  RegisterDxfWriterService();
  {
    ::unsetenv("QUORVAN_DEBUG_GEOMETRY");
    TStrategyFixture f;
    f.Kind(10, 10, 3);
    TCerrCapture cerr;
    EXPECT_EQ(f.Pack(100, 50)->NestedParts().Count(), 3);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(cerr.Lines().empty());
  }
  ::setenv("QUORVAN_DEBUG_GEOMETRY", dir.Path().c_str(), 1);
  {
    TStrategyFixture f;
    f.Kind(10, 10, 3);
    EXPECT_EQ(f.Pack(100, 50)->NestedParts().Count(), 3);
    // The number in a file name is the step's: three parts placed one per step give 1 to 3.
    EXPECT_EQ(files(), (std::vector<std::string>{"OpenHoles1.dxf", "OpenHoles2.dxf", "OpenHoles3.dxf"}));
    EXPECT_NE(quorvan_test::ReadWholeFile(dir / "OpenHoles3.dxf").find("LWPOLYLINE"), std::string::npos);
  }
  // The last case keeps the switch on but has no writer. Packing must still place both parts, with
  // one message on cerr for each of the two steps.
  AppSys().UnregisterService(IID_IDxfWriter);
  {
    TStrategyFixture f;
    f.Kind(10, 10, 2);
    TCerrCapture cerr;
    EXPECT_EQ(f.Pack(100, 50)->NestedParts().Count(), 2);
    EXPECT_EQ(cerr.Lines(), (std::vector<std::string>{"DxfWriter not exist!", "DxfWriter not exist!"}));
  }
  ::unsetenv("QUORVAN_DEBUG_GEOMETRY");
}
