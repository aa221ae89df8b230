// Array information of the decision in hand: patterns by rect-array code, the fallback grid,
// common-edge arrays of groups and strip steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AutoCoedgeCalculator.h"
#include "platform/log/ErrorLog.h"
#include "strategy/LocationTestUtil.h"

namespace quorvan::test {
namespace {

const TArrayInfo kPreset = TArrayInfo::Create({1, 2}, {3, 4}, {5, 6}, {7, 8});

TEST(CalcArrayInfo, ShapeOwnCodesWriteOnlyTheFirstVector) {
  for (std::uint8_t code : {0, 5, 6, 7}) {
    TLocationFixture f;
    f.S->FUseRectArray = code;
    TArrayInfo a = kPreset;
    f.S->CalcArrayInfo(a, f.Part.get(), 0.0, false, true);
    EXPECT_NE(a.ArrayTrans1, kPreset.ArrayTrans1) << int(code);
    EXPECT_EQ(a.ArrayTrans1B, kPreset.ArrayTrans1B);
    EXPECT_EQ(a.ArrayTrans2, kPreset.ArrayTrans2);
    EXPECT_EQ(a.ArrayTrans2B, kPreset.ArrayTrans2B);
    // Kind 2 (code 0) steps along y, kind 1 along x.
    EXPECT_EQ(AlongAxis(a.ArrayTrans1), code == 0 ? 1 : -1) << int(code);
  }
}

TEST(CalcArrayInfo, EngineAndOwnPatternsOfARectangle) {
  TLocationFixture f;
  // Engine path: rows along y, the second vector a plain step along x (no correction).
  f.S->FUseRectArray = 1;
  TArrayInfo a;
  f.S->CalcArrayInfo(a, f.Part.get(), 0.0, false, true);
  EXPECT_EQ(AlongAxis(a.ArrayTrans1), 1);
  EXPECT_EQ(AlongAxis(a.ArrayTrans2), -1);
  EXPECT_GE(a.ArrayTrans1.y, 5.0 - 1e-6);
  // Code 8: the shape's own pattern with the first vector along x.
  f.S->FUseRectArray = 8;
  TArrayInfo b;
  f.S->CalcArrayInfo(b, f.Part.get(), 0.0, false, true);
  EXPECT_EQ(AlongAxis(b.ArrayTrans1), -1);
}

// The fallback is a sound pattern: the line is a diagnostic, not a warning a user sees.
TEST(CalcArrayInfo, AFailureGivesTheBoxGridAndADiagnostic) {
  TLocationFixture f;
  f.Part->NoPack = true;
  f.S->FUseRectArray = 1;
  TCerrCapture log;
  TArrayInfo a = kPreset;
  f.S->CalcArrayInfo(a, f.Part.get(), 90.0, false, true);
  EXPECT_EQ(log.Diagnostics(), std::vector<std::string>{"Error in FUN[CalcArrayInfo]"});
  EXPECT_TRUE(log.Warnings().empty());
  const double g = f.Part->GetGapDist();
  EXPECT_NEAR(a.ArrayTrans1.y, 10 + g, 1e-9);  // the box turned a quarter
  EXPECT_NEAR(a.ArrayTrans2.x, 5 + g, 1e-9);
  EXPECT_EQ(a.ArrayTrans1.x, 0.0);
  EXPECT_EQ(a.ArrayTrans2.y, 0.0);
  EXPECT_EQ(a.ArrayTrans1B, kPreset.ArrayTrans1B);
  EXPECT_EQ(a.ArrayTrans2B, kPreset.ArrayTrans2B);
}

class TFixedCoedge : public TAutoCoedgeNFPCalculator {
 public:
  explicit TFixedCoedge(TArrayInfo a) : FA(a) {}
  void SetBoundBox(const TRect2D&) override {}
  void SetArrayInfo(const TArrayInfo&) override {}
  TArrayInfo GetArrayInfo() override { return FA; }
  TArrayInfo FA;
};

TEST(CalcGroupCoedgeArrayInfo, StatusByCommonCutCountAndRows) {
  TLocationFixture f(10, 10, 4, 100, 50);
  TCoedgeCalculatorFactoryGuard guard(
      [](auto&&...) { return std::make_unique<TFixedCoedge>(TArrayInfo::Create({0, 10}, {0, 0})); });
  TLocationGroup g3(&f.Job.Doc, f.Part.get(), {{0, 0}, {10, 0}, {20, 0}}, 3);
  f.S->FMaxCoedgeAmount = 5;
  TArrayInfo a = kPreset;
  EXPECT_EQ(f.S->CalcGroupCoedgeArrayInfo(a, &g3, 0.0), 0);
  EXPECT_EQ(a.ArrayTrans1, kPreset.ArrayTrans1);
  // Two parts, 10 common-cut parts, 3 copies; rows of 5 on the plate: fewer than two full rows.
  TLocationGroup g2(&f.Job.Doc, f.Part.get(), {{0, 0}, {10, 0}}, 3);
  f.S->FMaxCoedgeAmount = 10;
  f.S->FUseRectArray = 2;
  EXPECT_EQ(f.S->CalcGroupCoedgeArrayInfo(a, &g2, 0.0), 2);
  EXPECT_EQ(a.ArrayTrans1, TPoint2D(0, 10));
  EXPECT_EQ(a.ArrayTrans2, kPreset.ArrayTrans2);
  // No common-edge step at all.
  TCoedgeCalculatorFactoryGuard none([](auto&&...) { return std::make_unique<TFixedCoedge>(TArrayInfo{}); });
  TArrayInfo b = kPreset;
  EXPECT_EQ(f.S->CalcGroupCoedgeArrayInfo(b, &g2, 0.0), 0);
  EXPECT_EQ(b.ArrayTrans1, kPreset.ArrayTrans1);
}

TEST(CalcStripArray, StepsByCommonEdgeMode) {
  struct TCase {
    bool CoedgeAll, CheckSafeGap, AlignX;
    TPoint2D T1, T2;
    std::uint8_t Coedge;
  };
  // The strip is 40 × 8; the part spacing 2.
  const std::vector<TCase> cases = {
      {true, false, true, {0, 8}, {0, 0}, 2},     // exact box, common-edge steps
      {true, false, false, {0, 0}, {40, 0}, 2},
      {false, true, true, {0, 10}, {0, 0}, 0},    // plain step with spacing
  };
  for (const TCase& c : cases) {
    TNsParam p;
    p.CoedgeAll = c.CoedgeAll;
    p.CheckSafeGap = c.CheckSafeGap;
    p.PartGapDist = 2;
    TLocationFixture f(10, 5, 4, 100, 50, p);
    auto piece = RectPart(f.Job.Doc, 10, 8, 4);
    TLocationGroup strip(&f.Job.Doc, piece.get(), {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 1);
    f.S->FSchemeCoedge = 0;
    TArrayInfo a = kPreset;
    f.S->CalcStripArray(a, &strip, c.AlignX);
    EXPECT_EQ(a.ArrayTrans1, c.T1);
    EXPECT_EQ(a.ArrayTrans2, c.T2);
    EXPECT_EQ(a.ArrayTrans1B, TPoint2D());
    EXPECT_EQ(f.S->FSchemeCoedge, c.Coedge);
  }
}

}  // namespace
}  // namespace quorvan::test
