// Common-edge judgement of part shapes and groups: the rectangle shortcut, the fill-ratio and
// line-count rules, the pair test and its error line, and the group override.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "engine/AutoCoedgeCalculator.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// An input part made from a host part (so it has its line-arc outline).
std::unique_ptr<TNestPart> HostMadePart(TNestDocument& doc, TNestEngine& engine, const TVHPolygonList& shape) {
  auto host = std::make_shared<THostPart>(engine, shape, 10);
  return std::make_unique<TNestPart>(&doc, host, false, 0.0, false, false);
}

TVHPolygonList Outline(TVPolyline2D ring) {
  TVHPolygonList list;
  list.Add(TVHPolygon(std::move(ring)));
  return list;
}

// A calculator whose group lines are n long lines along x.
class TGroupLines : public TAutoCoedgeNFPCalculator {
 public:
  explicit TGroupLines(int n) : FN(n) {}
  void SetBoundBox(const TRect2D&) override {}
  void SetArrayInfo(const TArrayInfo&) override {}
  TArrayInfo GetArrayInfo() override { return TArrayInfo::Create({1000, 0}, {0, 0}); }
  // Line i runs from (0, i) to (1000, i), so every line has length 1000 and the tests vary nothing
  // but the number of lines.
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult() override {
    auto p = std::make_unique<TAutoCoedgeInfoPack>();
    for (int i = 0; i < FN; ++i) p->AddInfo(TAutoCoedgeInfo::FromLine(TLine2D(0, i, 1000, i)));
    return p;
  }
  int FN;
};

}  // namespace

TEST(CoedgeJudgement, ExactRectangleByWidthWithoutCalculator) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 100, 20);
  int made = 0;
  // The factory counts its calls and hands back null. The final check of made == 0 therefore shows
  // that the rectangle's own sides settle the answer.
  TCoedgeCalculatorFactoryGuard guard([&](auto&&...) {
    ++made;
    return std::unique_ptr<TAutoCoedgeNFPCalculator>();
  });
  for (bool onlyLength : {true, false}) {
    EXPECT_TRUE(part->CanBeCoedged(19, onlyLength));
    // The shorter side of the 100 × 20 part must exceed the asked width: 19 passes and an equal 20
    // is refused.
    EXPECT_FALSE(part->CanBeCoedged(20, onlyLength));
  }
  EXPECT_EQ(made, 0);
}

TEST(CoedgeJudgement, FillRatioAndGroupLineCount) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 100, 20));
  shape.SetFill(0.95);
  EXPECT_FALSE(shape.JudgeCoedged(5, true));

  // An input part that is no exact rectangle (a corner cut off).
  TVPolyline2D ring{{0, 0}, {100, 0}, {100, 19}, {99, 20}, {0, 20}, {0, 0}};
  // The cut corner takes 0.5 off an area of 2000, a fill ratio of 0.99975. That lies above the
  // fill limit yet below an exact rectangle, so the group lines have to decide.
  auto part = HostMadePart(f.Doc, f.Engine, Outline(ring));
  ASSERT_GT(part->GetFillRatio(), 0.95);
  ASSERT_LT(part->GetFillRatio(), 0.999999);
  {
    // Three lines are refused here and four accepted below. The guard lives in its own block, so
    // the last judgements use the engine's calculator again.
    TCoedgeCalculatorFactoryGuard guard([](auto&&...) { return std::make_unique<TGroupLines>(3); });
    EXPECT_FALSE(part->JudgeCoedged(5, false));
    EXPECT_FALSE(part->CanBeCoedged(5, true));
  }
  {
    TCoedgeCalculatorFactoryGuard guard([](auto&&...) { return std::make_unique<TGroupLines>(4); });
    EXPECT_TRUE(part->JudgeCoedged(5, false));
  }
  // The engine's own calculator: the half-turned copy shares the long sides.
  EXPECT_TRUE(part->JudgeCoedged(5, true));
  EXPECT_TRUE(part->CanCoedge(5, false));
  // No side of the 100 × 20 part reaches 150.
  EXPECT_FALSE(part->CanCoedge(150, false));
}

TEST(CoedgeJudgement, PairTestErrorIsLoggedAndRaisedAgain) {
  TNestEngine engine(false, "test", std::string(), [](auto&&...) -> TNFP { throw ENestError("injected"); });
  TNsParam param;
  TNestDocument doc(&engine, nullptr, param);
  auto part = HostMadePart(doc, engine, RectList(0, 0, 30, 10));
  // The capture has to exist before CanCoedge runs, because the error line is written during that
  // call.
  TCerrCapture log;
  try {
    part->CanCoedge(5, false);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "injected");
  }
  EXPECT_TRUE(log.Contains("Some thing wrong in TryGeoPackCoedge"));
}

TEST(CoedgeJudgement, GroupsJudgeOnlyTwoCommonedMembers) {
  TJobFixture f;
  auto a = HostMadePart(f.Doc, f.Engine, RectList(0, 0, 50, 10));
  // The half turn takes (x, y) to (50 − x, 20 − y), so the copy covers y from 10 to 20 and shares
  // the whole 50 long edge with the first member.
  TNestPartGroup pair(a.get(), a.get(), 0.0, Pi, TPoint2D(), TPoint2D(50, 20), false);
  EXPECT_FALSE(pair.JudgeCoedged(5, true));
  pair.SetIsCommoned(true);
  // The qualified call bypasses the group's override and gives the plain shape's judgement for
  // comparison.
  EXPECT_EQ(pair.JudgeCoedged(5, true), pair.TNestPartShape::JudgeCoedged(5, true));
  EXPECT_TRUE(pair.JudgeCoedged(5, true));
  TNestPartGroup three(&f.Doc, 0.0);
  // The three copies touch at y = 10 and y = 20 and are marked as commoned, which leaves the
  // member count as the reason for refusal.
  for (int i = 0; i < 3; ++i) three.AddMember(a.get(), TPoint2D(0, 10.0 * i), 0.0);
  three.SetIsCommoned(true);
  EXPECT_FALSE(three.JudgeCoedged(5, true));
}
