// Free-angle nesting of the plate remainder: the gates, smaller parts first, the region walk's
// end on a region no larger than the part, and the count of slow attempts.
#include <gtest/gtest.h>

#include <memory>

#include "jobmodel/plates/NestPlate.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/UtilStrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A clock that moves on by Step at every reading.
class TStepClock : public IClock {
 public:
  std::int64_t NowMs() override { return Now += Step; }
  std::int64_t UnixSeconds() override { return 1798761600; }
  void SleepMs(std::int64_t ms) override { Now += ms; }
  std::int64_t Now = 1000;
  std::int64_t Step = 0;
};

struct TArbFixture {
  TArbFixture() {
    Job.Param.AngleStep = 5;
    Job.Param.OptimizeCount = 9;
    Job.Plate(100, 100);
  }
  TTestStrategy& Build() {
    TTestStrategy& s = Job.Build();
    s.FCurrPlate = Job.PlateObjs[0].get();
    s.UpdateCurrentPlateSize();
    s.FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea = 1e9;
    return s;
  }
  TStrategyJob Job;
};

}  // namespace

TEST(TryArbitraryNest, GatesAnswerMinusOne) {
  struct TCase {
    const char* Name;
    std::int32_t AngleStep, OptimizeCount;
    bool Enabled;
  };
  for (const TCase& c : {TCase{"AngleStep 60", 60, 9, true}, TCase{"OptimizeCount 7", 5, 7, true},
                         TCase{"switched off", 5, 9, false}}) {
    TArbFixture f;
    f.Job.Param.AngleStep = c.AngleStep;
    f.Job.Param.OptimizeCount = c.OptimizeCount;
    TNestPart& part = f.Job.Part(20, 10, 3);
    TTestStrategy& s = f.Build();
    TUtilStrategy::SetFreeAngleFillEnabled(c.Enabled);
    EXPECT_EQ(s.TryArbitraryNest(&part, 0), -1.0) << c.Name;
    TUtilStrategy::SetFreeAngleFillEnabled(true);
    EXPECT_TRUE(s.FTranses->empty()) << c.Name;
  }
}

TEST(TryArbitraryNest, SmallerShapesFirstOnAFilledPlate) {
  TArbFixture f;
  TNestPart& part = f.Job.Part(50, 50, 3);
  for (int i = 0; i < 3; ++i) f.Job.Part(10, 10 - i, 5);
  TTestStrategy& s = f.Build();
  TNestedParts placed(true);
  s.FCurrPlate->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, &part, TPoint2D(), 0.0)), false);
  s.FPartIdx = 0;
  EXPECT_EQ(s.TryArbitraryNest(&part, 0), -2.0);
  EXPECT_TRUE(s.FToBeTreated->ContainsKey(&part));
  s.FCurrPlate->DetachNestedParts();  // before the placed parts are freed
}

TEST(TryArbitraryNest, RegionNoLargerThanThePartAndSlowAttempts) {
  // A part whose hull exceeds the plate: the walk ends at the first region. Each attempt lasts one
  // clock step; steps of 101, 99 and 97 ms each exceed the falling bound (100, 98, 96).
  TArbFixture f;
  TNestPart& part = *[&] {
    auto p = TNestPart::CreateTemp(&f.Job.Doc(), TVHPolygon(TVPolyline2D({{0, 0}, {300, 0}, {0, 300}, {0, 0}})), 3, 0.0);
    TNestPart* raw = p.get();
    f.Job.Parts.Add(raw);
    f.Job.Owned.push_back(std::move(p));
    return raw;
  }();
  TTestStrategy& s = f.Build();
  TStepClock clock;
  TClockGuard guard{&clock};
  for (const std::int64_t step : {101, 99, 97}) {
    clock.Step = step;
    EXPECT_EQ(s.TryArbitraryNest(&part, 0), -1.0);
  }
  EXPECT_EQ(s.FPlateTryArbitrary, 3);
}
