/*
 * Pins the defaults, the JSON form and the small derived rules of the nesting parameter records,
 * and the global nest limits. Many record tests start from Unusual(), change or read the record,
 * and compare it as a whole with an expected one, so a single field lost on the way fails the
 * test. What the JSON does not carry is checked apart, by ExpectFieldsOutsideJsonAreDefaults. The
 * limits outlive a test, so the test that changes them puts the initial values back at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <string>

#include "jobmodel/NestIntf.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

namespace {

// The JSON form of a new record: member order, kinds and default values.
const char* const kDefaultJson =
    R"({"AutoRefresh":false,"ContinueNest":false,"StrategyName":"","StrategyLevel":1,)"
    R"("AngleStep":90,"RotStep":90,"IsViewCw90":false,"IsUdfRatio":false,"AutoGroup":false,)"
    R"("UseOptimizer":true,"OptimizeCount":1,"MaxNestResultCount":9999,"CanCoedge":false,)"
    R"("CoedgeAll":false,"CoedgeMinLength":20.0,"CoedgeType":1,"CoedgeGap":0.1,"MaxCommonCount":2,)"
    R"("IsAutoTest":false,"CheckCollision":false,"AutoRecommendation":false,"AlterableSize":-1,)"
    R"("MinSize":100.0,"MaxSize":100000.0,"SizeStep":100.0,"RecommendLevel":0,"CheckSafeGap":true,)"
    R"("MinimizeSuite":false,"UdfGroupFirst":false,"ScrapFirst":false,"IterationLimit":2147483647,)"
    R"("NestTime":-1,"NestPriority":-1,"NestDemand":0,"NestDirection":0,"AnotherDirection":9,)"
    R"("SmartDirection":true,"UserChosenDirection":2,"MirrorNest":false,"PartGapDist":1.0})";

// A comparison of JSON texts cannot see these fields: the logger, the plate gap and the message
// texts are no members of the JSON form.
void ExpectFieldsOutsideJsonAreDefaults(const TNsParam& p) {
  EXPECT_EQ(p.TestLog, GlobalTestLogger());
  EXPECT_EQ(p.PlateGapDist, 1.0);
  EXPECT_EQ(p.SInitHint, "初始化排样引擎......");
  EXPECT_EQ(p.SRecommendationSuccess, "板材推荐成功");
  EXPECT_EQ(p.SOptimize, "第%d次优化，");
  EXPECT_EQ(p.SPlaced, "已排入%d 个");
  // Read as a printf format, this takes an integer first and a floating-point number second, and
  // %% prints one percent sign. A changed text has to keep that order.
  EXPECT_EQ(p.SProgressNestInfo, "当前最优结果：使用板材数-%d，平均利用率-%.2f%%");
}

// A record with every field away from its default.
TNsParam Unusual() {
  // Sets exactly the 40 fields that the JSON form carries; the logger, PlateGapDist and the texts
  // stay at their defaults. A new JSON member needs a line here as well, or the round-trip test
  // would not notice its loss.
  TNsParam p;
  p.AutoRefresh = true;
  p.ContinueNest = true;
  p.StrategyName = "策略 A";
  p.StrategyLevel = 0;
  p.AngleStep = 15;
  p.RotStep = 45;
  p.IsViewCw90 = true;
  p.IsUdfRatio = true;
  p.AutoGroup = true;
  p.UseOptimizer = false;
  p.OptimizeCount = 7;
  p.MaxNestResultCount = 12;
  p.CanCoedge = true;
  p.CoedgeAll = true;
  p.CoedgeMinLength = 12.25;
  p.CoedgeType = 3;
  // 0.3 has no exact binary form, so equality after a round trip also requires the JSON text to
  // hold enough digits to give back the same double.
  p.CoedgeGap = 0.3;
  p.MaxCommonCount = 4;
  p.IsAutoTest = true;
  p.CheckCollision = true;
  p.AutoRecommendation = true;
  p.AlterableSize = 2;
  p.MinSize = 250.5;
  p.MaxSize = 6000.0;
  p.SizeStep = 50.0;
  p.RecommendLevel = 3;
  p.CheckSafeGap = false;
  p.MinimizeSuite = true;
  p.UdfGroupFirst = true;
  p.ScrapFirst = true;
  p.IterationLimit = 500;
  p.NestTime = 3;
  p.NestPriority = 2;
  p.NestDemand = 1;
  p.NestDirection = 3;
  p.AnotherDirection = 4;
  p.SmartDirection = false;
  p.UserChosenDirection = 255;
  p.MirrorNest = true;
  p.PartGapDist = 2.5;
  return p;
}

}  // namespace

TEST(NsParam, NewRecordHoldsTheDefaults) {
  TNsParam p;
  EXPECT_EQ(p.ToSuperObject()->Dump(), kDefaultJson);
  EXPECT_EQ(p.ToSuperObject()->Count(), 40u);
  ExpectFieldsOutsideJsonAreDefaults(p);
}

// Default() is no full reset: AutoRefresh, ContinueNest, CoedgeAll and NestPriority keep what they
// held. Once these four are set back by hand, the whole-record comparison proves that everything
// else was reset, including the plate gap, logger and text changed here.
TEST(NsParam, DefaultLeavesTheFourCarriedFieldsAlone) {
  TNsParam p = Unusual();
  p.PlateGapDist = 3.0;
  p.TestLog = nullptr;
  p.SPlaced = "x";
  p.Default();
  EXPECT_TRUE(p.AutoRefresh);
  EXPECT_TRUE(p.ContinueNest);
  EXPECT_TRUE(p.CoedgeAll);
  EXPECT_EQ(p.NestPriority, 2);
  p.AutoRefresh = p.ContinueNest = p.CoedgeAll = false;
  p.NestPriority = -1;
  EXPECT_EQ(p, TNsParam());
}

TEST(NsParam, EmptyObjectReadsAsTheDefaults) {
  TNsParam p = Unusual();
  // The four fields that Default() carries over are set to their defaults first, so the result
  // does not depend on whether a read carries them too.
  p.AutoRefresh = p.ContinueNest = p.CoedgeAll = false;
  p.NestPriority = -1;
  p.ReadFromSuperObject(ParseJson("{}"));
  EXPECT_EQ(p, TNsParam());
  EXPECT_EQ(p.AngleStep, 90);
  EXPECT_EQ(p.IterationLimit, 2147483647);
  EXPECT_TRUE(p.UseOptimizer);
  ExpectFieldsOutsideJsonAreDefaults(p);
}

TEST(NsParam, RoundTripRestoresTheJsonFormOnly) {
  TNsParam source = Unusual();
  source.PlateGapDist = 3.0;
  source.SOptimize = "iteration %d";
  source.TestLog = nullptr;
  ISuperObject json = source.ToSuperObject();
  ASSERT_EQ(json->Count(), 40u);

  TNsParam back;
  // Goes through indented text and the parser, not the object itself, so writing, layout and
  // parsing are all covered.
  back.ReadFromSuperObject(ParseJson(json->Dump(2)));
  TNsParam expected = source;
  // These three are not in the JSON, so the record that was read has its own defaults here and not
  // the values of the source.
  expected.PlateGapDist = 1.0;
  expected.SOptimize = TNsParam().SOptimize;
  expected.TestLog = GlobalTestLogger();
  EXPECT_EQ(back, expected);
  EXPECT_EQ(back.ToSuperObject()->Dump(), json->Dump());
}

TEST(NsParam, PartialObjectKeepsDefaultsOfAbsentMembers) {
  TNsParam p;
  // The integer 2 is accepted for a double field, and the unknown member is ignored without an
  // error.
  p.ReadFromSuperObject(ParseJson(R"({"PartGapDist": 2, "NestTime": 5, "StrategyName": "fast",
                                      "CheckSafeGap": false, "Unknown": 1})"));
  TNsParam expected;
  expected.PartGapDist = 2.0;
  expected.NestTime = 5;
  expected.StrategyName = "fast";
  expected.CheckSafeGap = false;
  EXPECT_EQ(p, expected);
}

TEST(NsParam, MemberConversions) {
  TNsParam p;
  p.ReadFromSuperObject(ParseJson(R"({"AnotherDirection": 265, "NestDirection": -1,
      "UserChosenDirection": 2.5, "NestTime": 3.5, "AngleStep": 1e12, "RotStep": -1e12,
      "IterationLimit": 4294967296, "MinSize": 7, "UseOptimizer": 1, "OptimizeCount": "4",
      "StrategyName": 3})"));
  EXPECT_EQ(p.AnotherDirection, 9);    // low byte of 265
  EXPECT_EQ(p.NestDirection, 255);     // low byte of -1
  EXPECT_EQ(p.UserChosenDirection, 2); // 2.5 rounds to even
  // 3.5 gives 4 and 2.5 above gives 2: halves go to the even neighbour, so neither truncation nor
  // rounding up would pass both.
  EXPECT_EQ(p.NestTime, 4);
  EXPECT_EQ(p.AngleStep, 2147483647);  // saturated
  EXPECT_EQ(p.RotStep, -2147483647 - 1);
  // 4294967296 is 2^32, whose low 32 bits are zero. Integers are clamped, while the byte-sized
  // directions above wrap.
  EXPECT_EQ(p.IterationLimit, 2147483647);
  EXPECT_EQ(p.MinSize, 7.0);
  // A member of the wrong kind reads as false, 0 or empty, not as its default: UseOptimizer would
  // be true and OptimizeCount 1 if the members were absent.
  EXPECT_FALSE(p.UseOptimizer);        // a number is no boolean
  EXPECT_EQ(p.OptimizeCount, 0);       // a string is no number
  EXPECT_EQ(p.StrategyName, "");
}

TEST(NsParam, ReadRefusesWhatIsNoObject) {
  TNsParam p;
  EXPECT_THROW(p.ReadFromSuperObject(nullptr), ENestError);
  EXPECT_THROW(p.ReadFromSuperObject(ParseJson("[]")), ENestError);
  // A null pointer, an array and a plain number are each refused; an empty object is valid input.
  EXPECT_THROW(p.ReadFromSuperObject(ParseJson("{\"a\": 1}")->Child("a")), ENestError);
}

TEST(NsParam, NonFiniteDoubleCannotBeWritten) {
  TNsParam p;
  p.CoedgeGap = std::numeric_limits<double>::infinity();
  try {
    p.ToSuperObject();
    FAIL();
  } catch (const ENestError& e) {
    // JSON has no infinity, so the write throws, and the message must name the field at fault.
    EXPECT_NE(std::string(e.what()).find("CoedgeGap"), std::string::npos);
  }
}

TEST(NsParam, OrientationCodes) {
  constexpr double pi = std::numbers::pi;
  const struct {
    // Kept as int because a uint8_t would be streamed as a character in the failure message.
    int code;
    bool mirrored;
    double radian;
  } cases[] = {{0, false, 0},          {1, true, pi / 2},  {2, false, 3 * pi / 2},
               {3, true, pi},          {4, false, pi},     {5, true, 3 * pi / 2},
               {6, false, pi / 2},     {7, true, 0},       {8, false, 0},
               {9, true, 0},           {200, false, 0},    {255, true, 0}};
  // Odd codes mirror and even ones do not, even past the turning codes 1 to 6: 255 is mirrored
  // with no turn, 200 is neither.
  for (const auto& c : cases) {
    EXPECT_EQ(TNsParam::GetAdditionalMirror(static_cast<uint8_t>(c.code)), c.mirrored) << c.code;
    EXPECT_DOUBLE_EQ(TNsParam::GetAdditionalRadian(static_cast<uint8_t>(c.code)), c.radian) << c.code;
  }
}

TEST(NsParam, CoedgePartly) {
  TNsParam p;
  const bool cases[][3] = {{false, false, false}, {false, true, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    p.CanCoedge = c[0];
    p.CoedgeAll = c[1];
    EXPECT_EQ(p.CoedgePartly(), c[2]);
  }
}

TEST(NestLimits, InitialValuesAndSetters) {
  EXPECT_EQ(MAX_NestPriority(), 20);
  EXPECT_EQ(MaxNestPartCount(), 2000);
  EXPECT_EQ(MaxNestPartAmount(), 99999);
  EXPECT_EQ(MaxNestPlateCount(), 999);
  EXPECT_EQ(MaxNestPlateAmount(), 9999);
  EXPECT_EQ(MaxNestResultCount(), 9999);
  EXPECT_EQ(MaxNestResultAmount(), 9999);

  // The priority is capped from above only: 250 becomes 100, while -3 is stored as it is.
  SetMax_NestPriority(250);
  EXPECT_EQ(MAX_NestPriority(), 100);
  SetMax_NestPriority(-3);
  EXPECT_EQ(MAX_NestPriority(), -3);
  SetMax_NestPriority(20);

  // The other setters store any value unchanged.
  SetMaxNestPartCount(1000000);
  SetMaxNestPartAmount(-5);
  SetMaxNestPlateCount(101);
  SetMaxNestPlateAmount(102);
  SetMaxNestResultCount(103);
  SetMaxNestResultAmountValue(104);
  EXPECT_EQ(MaxNestPartCount(), 1000000);
  EXPECT_EQ(MaxNestPartAmount(), -5);
  EXPECT_EQ(MaxNestPlateCount(), 101);
  EXPECT_EQ(MaxNestPlateAmount(), 102);
  EXPECT_EQ(MaxNestResultCount(), 103);
  EXPECT_EQ(MaxNestResultAmount(), 104);
  // Later tests in the same process read these limits, so the initial values must return.
  SetMaxNestPartCount(2000);
  SetMaxNestPartAmount(99999);
  SetMaxNestPlateCount(999);
  SetMaxNestPlateAmount(9999);
  SetMaxNestResultCount(9999);
  SetMaxNestResultAmountValue(9999);
  EXPECT_EQ(MinPlateGapDist, 0.1);
}

TEST(NsPartParam, Defaults) {
  TNsPartParam p;
  p.Priority = -1;
  p.MirrorNest = false;
  p.GapDist = 4.0;
  p.Default();
  EXPECT_EQ(p.MaxRotationCount, 3);
  EXPECT_EQ(p.GapDist, 1.0);
  EXPECT_FALSE(p.Locked);
  EXPECT_EQ(p.Priority, 5);
  EXPECT_FALSE(p.DisableCoedge);
  EXPECT_FALSE(p.NotFreeRotate);
  EXPECT_EQ(p.AmountAvail, 0);
  EXPECT_FALSE(p.NoInnerNest);
  EXPECT_TRUE(p.MirrorNest);
  EXPECT_EQ(p.NestPriority, 1);
}

TEST(NsPlateParam, DefaultAndSetZero) {
  TNsPlateParam p;
  EXPECT_FALSE(p.PlateGap.DiffGapDist);
  EXPECT_EQ(p.AlterableSize, -1);
  for (double g : {p.PlateGap.GapDist, p.PlateGap.LGapDist, p.PlateGap.RGapDist, p.PlateGap.BGapDist,
                   p.PlateGap.TGapDist})
    EXPECT_EQ(g, 1.0);
  p.PlateGap.DiffGapDist = true;
  p.PlateGap.LGapDist = 5.0;
  p.AlterableSize = 3;
  p.SetZero();
  EXPECT_FALSE(p.PlateGap.DiffGapDist);
  EXPECT_EQ(p.PlateGap.GapDist, 0.0);
  // SetZero clears the per-side switch and the common gap only. The side values stay stored but do
  // not count while the switch is off.
  EXPECT_EQ(p.PlateGap.LGapDist, 5.0);
  EXPECT_EQ(p.AlterableSize, 3);
}

TEST(NsPlateParam, IsSameGap) {
  auto uniform = [](double g) {
    TPlateGapRec r;
    r.GapDist = g;
    r.LGapDist = r.RGapDist = r.BGapDist = r.TGapDist = 99.0;  // unused when uniform
    return r;
  };
  auto sides = [](double l, double r, double b, double t) {
    TPlateGapRec g;
    g.DiffGapDist = true;
    g.GapDist = 99.0;  // unused when per side
    g.LGapDist = l;
    g.RGapDist = r;
    g.BGapDist = b;
    g.TGapDist = t;
    return g;
  };
  // A uniform gap compares as four equal sides, so one side of 2 against 1 is enough to differ.
  // The last case swaps bottom and top: sides are matched by place, not as a set.
  const struct {
    TPlateGapRec mine, other;
    bool same;
  } cases[] = {
      {sides(1, 1, 1, 2), uniform(1), false},
      {sides(1, 1, 1, 1), uniform(1), true},
      {uniform(1), sides(1, 1, 1, 2), false},
      {uniform(1), sides(1, 1, 1, 1.0005), true},  // within the tolerance
      {uniform(1), uniform(1.01), false},
      {uniform(2), uniform(2), true},
      {sides(1, 2, 3, 4), sides(1, 2, 3, 4), true},
      {sides(1, 2, 3, 4), sides(1, 2, 4, 3), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TNsPlateParam p;
    p.PlateGap = cases[i].mine;
    EXPECT_EQ(p.IsSameGap(cases[i].other, 0.001), cases[i].same) << "case " << i;
  }
}

TEST(NsMaterial, Default) {
  TNsMaterial m;
  EXPECT_EQ(m.ID, -1);
  EXPECT_EQ(m.Name, "_Default");
  EXPECT_EQ(m.NestParam, TNsParam());
  m.ID = 4;
  m.Name = "steel";
  m.NestParam.AngleStep = 5;
  m.NestParam.NestPriority = 3;
  m.CADParam.CompensationSize = 0.2;
  m.Default();
  EXPECT_EQ(m.ID, -1);
  EXPECT_EQ(m.Name, "_Default");
  EXPECT_EQ(m.NestParam.AngleStep, 90);
  EXPECT_EQ(m.NestParam.NestPriority, 3);  // carried, as by TNsParam::Default
  // Material defaults reset the ID, the name and the nest parameters but leave the CAD parameters
  // alone.
  EXPECT_EQ(m.CADParam.CompensationSize, 0.2);
}
