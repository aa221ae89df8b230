// Strips in the strategy driver: when the generators make strips and how they are filed, the
// whole-strip fill of a plate, the job-wide and best-fit strip choices, and the right-fit group.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grouping/StripGen.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/log/ErrorLog.h"
#include "strategy/GroupChoiceTestUtil.h"
#include "strategy/UtilStrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Near-rectangular parts on two equal 200 × 110 plates (and a larger one): two job-wide strips as
// it stands.
struct TStripFixture {
  TStripFixture() {
    Job.Param.RotStep = 90;
    Job.Param.CoedgeAll = false;
    Job.Param.CanCoedge = false;
    Job.Param.NestPriority = -1;
    P1 = &Job.Part(60, 40, 20);
    P2 = &Job.Part(45, 30, 20);
    P3 = &Job.Part(50, 35, 20);
    Job.Plate(200, 110);
    Job.Plate(200, 110);
    Job.Plate(220, 130);  // the current plate: room around a strip
  }
  TTestStrategy& Build() {
    TTestStrategy& s = Job.Build();
    Q = &Job.Part(35, 25, 40);
    s.FCurrPlate = Job.PlateObjs.back().get();
    s.UpdateCurrentPlateSize();
    return s;
  }
  // Strips of the two shapes from a generator of the first plates' size, owned by the job-wide list.
  std::vector<TNestStripGroup*> MakeStrips(TTestStrategy& s, TNestPartShape* a, TNestPartShape* b, bool AlignX) {
    TNestPartShapes shapes;
    shapes.Add(a);
    shapes.Add(b);
    TStripGen gen(200, 110, 0.0);
    std::unique_ptr<TNestPartGroupList> made = gen.StripAll(shapes, 0, 60);
    std::vector<TNestStripGroup*> out;
    while (made->Count() > 0) {
      auto* g = static_cast<TNestStripGroup*>(s.FNestStrips->Add(made->Extract(0)));
      g->FAlignX = AlignX;
      out.push_back(g);
    }
    return out;
  }
  TStrategyJob Job;
  TNestPart* P1;
  TNestPart* P2;
  TNestPart* P3;
  TNestPart* Q = nullptr;  // not in the job's parts; makes a strip with P2
};

struct TSwitchGuard {
  ~TSwitchGuard() {
    TUtilStrategy::SetStripsEnabled(true);
    SafeGapOpt.store(true);
  }
};

std::vector<std::string> CaptureErrors(const std::function<void()>& Body) {
  std::vector<std::string> lines;
  TCerr::TSink old = TCerr::SetSink([&](const std::string& t) { lines.push_back(t); });
  Body();
  TCerr::SetSink(old);
  return lines;
}

}  // namespace

// --- Generation ---

TEST(NestStrips, GatesOfTheJobWideStrips) {
  TSwitchGuard guard;
  struct TCase {
    const char* Name;
    std::function<void(TStripFixture&)> Before;
    std::function<void(TTestStrategy&)> After;
    bool Strips;
  };
  const std::vector<TCase> cases = {
      {"as it stands", nullptr, nullptr, true},
      {"RotStep 92", [](TStripFixture& f) { f.Job.Param.RotStep = 92; }, nullptr, false},
      {"rectangle ratio class 2", nullptr, [](TTestStrategy& s) { s.FRectRatio = 2; }, false},
      {"common-edge mode 3",
       [](TStripFixture& f) {
         f.Job.Param.CanCoedge = true;
         f.Job.Param.MaxCommonCount = 3;
       },
       nullptr, false},
      {"mode 0 without the safe-gap switch",
       [](TStripFixture& f) {
         f.Job.Param.CoedgeAll = true;
         f.Job.Param.CheckSafeGap = true;
         SafeGapOpt.store(false);
       },
       nullptr, false},
      {"more than 15 average parts per plate", [](TStripFixture& f) { f.Job.PlateObjs[0] = nullptr; }, nullptr,
       false},
      {"switched off", [](TStripFixture&) { TUtilStrategy::SetStripsEnabled(false); }, nullptr, false},
  };
  for (const TCase& c : cases) {
    TStripFixture f;
    if (c.Before && std::string(c.Name) == "more than 15 average parts per plate") {
      // A wider first plate (each plate its own size: no identical run beyond it either).
      f.Job.Plates = TNestPlates();
      f.Job.PlateObjs.clear();
      f.Job.Plate(400, 110);
      f.Job.Plate(400, 110);
      f.Job.Plate(220, 130);
    } else if (c.Before) {
      c.Before(f);
    }
    TTestStrategy& s = f.Build();
    if (c.After) c.After(s);
    const std::int32_t n = s.CalcNestStrips();
    EXPECT_EQ(n > 0, c.Strips) << c.Name;
    EXPECT_EQ(s.FNestStrips->Count(), n) << c.Name;
    TUtilStrategy::SetStripsEnabled(true);
    SafeGapOpt.store(true);
  }
}

TEST(NestStrips, FiledByFirstPartAndRebuiltOnASecondCall) {
  TStripFixture f;
  TTestStrategy& s = f.Build();
  const std::int32_t n = s.CalcNestStrips();
  ASSERT_GT(n, 0);
  std::int32_t filed = 0, notX = 0;
  for (TNestPartGroup* g : *s.FNestStrips) {
    auto* strip = dynamic_cast<TNestStripGroup*>(g);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->IsCommoned(), s.StripGap() < 1e-6);
    TNestPartGroups* list = s.FPartStripMap->GetValue(strip->NestedParts()[0]->Part());
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->IndexOf(strip), 0);
    if (!strip->FAlignX) ++notX;
  }
  for (TNestPartShape* p : s.FParts->Items())
    if (TNestPartGroups* list = s.FPartStripMap->GetValue(p)) filed += list->Count();
  EXPECT_EQ(filed, n);
  EXPECT_EQ(s.FYAlignStrips->Count(), notX);
  // A second call keeps the former strips (the tree may name them) and files only the new ones.
  const std::vector<TNestPartGroup*> before = s.FNestStrips->Items();
  EXPECT_EQ(s.CalcNestStrips(), n);
  EXPECT_EQ(s.FRetiredStrips->Count(), n);
  for (TNestPartGroup* g : before) EXPECT_GE(s.FRetiredStrips->IndexOf(g), 0);
  filed = 0;
  for (TNestPartShape* p : s.FParts->Items())
    if (TNestPartGroups* list = s.FPartStripMap->GetValue(p))
      for (TNestPartGroup* g : *list) {
        EXPECT_GE(s.FNestStrips->IndexOf(g), 0);
        ++filed;
      }
  EXPECT_EQ(filed, n);
}

TEST(ExtraStrip, LengthBandIsStrict) {
  for (double len : {110.0, 82.5}) {
    TStripFixture f;
    TNestPart& key = f.Job.Part(len, 30, 10);
    TTestStrategy& s = f.Build();
    EXPECT_EQ(s.CalcExtraStrip(&key, s.FCurrPlate), 0) << len;
    EXPECT_EQ(s.FExtraStrips, nullptr) << len;
  }
}

TEST(OptionFitStrips, SideRatioOfExactlyTenIsNotThin) {
  // The lower region is 100 × bottom: ratio 10 exactly is not thin, and the right region (20 wide)
  // is not large enough to be taken on its own; above 10 the right region is taken.
  for (const auto& [bottom, made] : std::vector<std::pair<double, bool>>{{10.0, false}, {9.9, true}}) {
    TStripFixture f;
    f.Job.PlateObjs.clear();
    f.Job.Plates = TNestPlates();
    TNestPlate* plate = f.Job.Plate(100, 100);
    TNestPart& big = f.Job.Part(80, 90, 1);
    TTestStrategy& s = f.Build();
    const TVPoint2DList at = {TPoint2D(0, bottom)};
    TNestedOption opt(&big, plate, nullptr, &at, 0.0, 0);
    EXPECT_EQ(s.CalcOptionFitStrips(&opt) != nullptr, made) << bottom;
  }
}

// --- A whole strip for the plate ---

TEST(TryFillCurrPlate, UsedUpStripsMoveTheStartOnlyWhenLeading) {
  struct TCase {
    const char* Name;
    bool FirstUsedUp, SecondUsedUp, Scatter;
    bool Result;
    std::int32_t NotUsed;
    std::size_t Errors;
  };
  const std::vector<TCase> cases = {
      {"all used up", true, true, true, false, 2, 0},
      {"used up before a usable one", true, false, true, true, 1, 0},
      {"scatter finds nothing", false, true, false, false, 0, 1},
  };
  for (const TCase& c : cases) {
    TStripFixture f;
    TTestStrategy& s = f.Build();
    std::vector<TNestStripGroup*> a = f.MakeStrips(s, f.P1, f.P2, true);
    std::vector<TNestStripGroup*> b = f.MakeStrips(s, f.P2, f.Q, true);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    s.FFullStrips->Add(a[0]);
    s.FFullStrips->Add(b[0]);
    if (c.FirstUsedUp) f.P1->AddAmountWithMirror(-f.P1->GetAmount());
    if (c.SecondUsedUp) f.Q->AddAmountWithMirror(-f.Q->GetAmount());
    if (c.Scatter) s.ScatterAnswer = {TPoint2D(1, 2)};
    bool result = false;
    const std::vector<std::string> errors = CaptureErrors([&] { result = s.TryFillCurrPlate(); });
    EXPECT_EQ(result, c.Result) << c.Name;
    EXPECT_EQ(s.FFullStripNotUsed, c.NotUsed) << c.Name;
    EXPECT_EQ(errors.size(), c.Errors) << c.Name;
    if (c.Result) {
      EXPECT_EQ(s.FDecideShape, b[0]) << c.Name;
      EXPECT_EQ(s.FDecideAngle, 0.0) << c.Name;
      EXPECT_EQ(s.FDecideTrans, TPoint2D(1, 2)) << c.Name;
      EXPECT_EQ(s.FSchemeCoedgeStatus, 0) << c.Name;
    }
  }
}

// --- The job-wide strip choice ---

TEST(ChooseNestStrip, FiltersCopiesAndRepeats) {
  struct TCase {
    const char* Name;
    std::int32_t StripUsed;
    bool AlignX, Nested, UsedUp;
    std::int32_t Ratio;
    bool Placed;
  };
  const std::vector<TCase> cases = {
      {"free plate", 0, true, false, false, 1, true},
      {"-2 never X-aligned", -2, true, false, false, 1, false},
      {"-2 takes the others", -2, false, false, false, 1, true},
      {"-1 only X-aligned", -1, false, false, false, 1, false},
      {"placed this iteration", 0, true, true, false, 1, false},
      {"amount 0", 0, true, false, true, 1, false},
      {"plate ratio above the amount", 0, true, false, false, 1000, false},
  };
  for (const TCase& c : cases) {
    TStripFixture f;
    TTestStrategy& s = f.Build();
    std::vector<TNestStripGroup*> strips = f.MakeStrips(s, f.P1, f.P2, c.AlignX);
    ASSERT_FALSE(strips.empty());
    TNestStripGroup* strip = strips[0];
    TNestPartShape* key = strip->NestedParts()[0]->Part();
    s.FPartStripMap->GetOrSet(key)->Add(strip);
    strip->FIsNested = c.Nested;
    if (c.UsedUp) f.P1->AddAmountWithMirror(-f.P1->GetAmount()), f.P2->AddAmountWithMirror(-f.P2->GetAmount());
    s.FCurrPlate->SetRatio(c.Ratio);
    s.FCurrPlateStripUsed = c.StripUsed;
    s.ScatterAnswer = {TPoint2D(0, 0)};
    std::int32_t index = -1;
    s.FDecideShape = nullptr;
    s.ChooseNestStrip(key, index);
    EXPECT_EQ(index == 0, c.Placed) << c.Name;
    EXPECT_EQ(s.FDecideShape == strip, c.Placed) << c.Name;
    if (c.Placed) {
      EXPECT_TRUE(strip->FIsNested) << c.Name;
    }
  }
}

TEST(ChooseNestStrip, CopiesBoundByPlateRatioAndWidth) {
  // 5 copies left on a plate of ratio 2: 2 asked for, and no more than fit across the plate.
  for (const std::int32_t across : {3, 1}) {
    TStripFixture f;
    TTestStrategy& s = f.Build();
    std::vector<TNestStripGroup*> strips = f.MakeStrips(s, f.P1, f.P2, true);
    ASSERT_FALSE(strips.empty());
    TNestStripGroup* strip = strips[0];
    TNestPartShape* key = strip->NestedParts()[0]->Part();
    s.FPartStripMap->GetOrSet(key)->Add(strip);
    for (const auto& [shape, count] : strip->PartsAmount()) shape->AddAmountWithMirror(5 * count - shape->GetAmount());
    ASSERT_EQ(strip->GetAmount(), 5);
    s.FCurrPlate->SetRatio(2);
    const double h = strip->BoundBox().Height();
    s.FCurrPlateHeight = (across + 0.5) * h;
    s.ScatterAnswer = {TPoint2D(0, 0)};
    std::int32_t index = -1;
    s.ChooseNestStrip(key, index);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(s.LastScatterCount, std::min(across, 2));
    EXPECT_EQ(s.FLeastPartAmount, 5 - 2);
  }
}

// --- The best-fit strip choice ---

TEST(ChooseBestFitStrip, KeyPartWalkStartsAtTheFirstUnusedStrip) {
  TStripFixture f;
  TTestStrategy& s = f.Build();
  std::vector<TNestStripGroup*> a = f.MakeStrips(s, f.P1, f.P2, true);
  std::vector<TNestStripGroup*> b = f.MakeStrips(s, f.P2, f.Q, true);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // The plate holds the key part alone; its best-fit list is (used up, usable).
  TNestPart& key = f.Job.Part(10, 10, 2);
  s.FKeyPart = &key;
  TNestedParts placed(true);
  s.FCurrPlate->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &key, TPoint2D(210, 120), 0.0)), false);
  TNestPartGroupList* list = s.FBestFitStrips->GetOrSet(&key);
  list->Add(s.FNestStrips->Extract(s.FNestStrips->IndexOf(a[0])));
  list->Add(s.FNestStrips->Extract(s.FNestStrips->IndexOf(b[0])));
  f.P1->AddAmountWithMirror(-f.P1->GetAmount());
  s.ScatterAnswer = {TPoint2D(100, 0)};
  std::int32_t index = -1;
  EXPECT_EQ(s.ChooseBestFitStrip(index), b[0]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(s.FKeyStripNotUsed, 1);
  // From there on the strip before FKeyStripNotUsed is not read again, even with copies back.
  f.P1->AddAmountWithMirror(20);
  s.FDecideShape = nullptr;
  index = -1;
  EXPECT_EQ(s.ChooseBestFitStrip(index), b[0]);
  // No position: a warning, nothing decided.
  s.ScatterAnswer.clear();
  s.FDecideShape = nullptr;
  index = -1;
  const std::vector<std::string> errors = CaptureErrors([&] { s.ChooseBestFitStrip(index); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Error in FUNC[ChooseBestFitStrip]"), std::string::npos);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(s.FDecideShape, nullptr);
  s.FCurrPlate->DetachNestedParts();  // before the placed parts are freed
}

TEST(ChooseRightFitGroup, SchemeAtTheAngleTheGroupWasLocatedAt) {
  // A view turned by 90 degrees starts the parts at a quarter turn, while a group on the 90-degree
  // grid is located at its own angle (0 here): the scheme, its box and its right edge follow the
  // located group, a pair 20 long, not one part turned.
  TNsParam param;
  param.IsViewCw90 = true;
  param.AngleStep = 90;
  param.RotStep = 90;
  TGroupFixture f({{10, 5, 40}}, 100, 50, param);
  TUtilStrategy& s = *f.S;
  ASSERT_NE(s.FInitialAngle, 0);
  TNestPartShape* a = &f.Part(0);
  f.Cluster().SetBestArrayGroup(std::make_unique<TScoredFreeRot>(a, TPoint2D(10, 0)));
  f.Cluster().SetEquivalent(std::make_unique<TFreeRotGroup>(a, a, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(10, 0), false));
  std::int32_t index = -1;
  TNestPartShape* chosen = s.ChooseRightFitGroup(a, index);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen, static_cast<TNestPartShape*>(f.Cluster().EquivalentGroup()));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(s._nestangle, 0);
  EXPECT_DOUBLE_EQ(s.FDecideAngle, 0.0);
  EXPECT_NEAR(s.FAnglePartBnd.Width(), 20.0, 1e-6);
  EXPECT_NEAR(s.FAnglePartBnd.Height(), 5.0, 1e-6);
  ASSERT_FALSE(s.FTranses->empty());
  double right = -1e300;
  for (const TPoint2D& t : *s.FTranses) right = std::max(right, t.x + s.FAnglePartBnd.xmax);
  EXPECT_NEAR(s.FLineRight, right, 1e-6);
}
