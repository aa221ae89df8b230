// Result generation: plate amounts, the limited repeat count, the host's view of mirrored
// plates, preset placements and continued plates.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dispatch/DispatchTestUtil.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"

namespace quorvan::test {
namespace {

// Runs a one-part job whose hook places copies of the part on plate 0 by hand and hands the
// nester, the plate and the part to Check.
std::shared_ptr<INestPart> Source;

template <class F>
void WithPlacedPlate(std::uint8_t Direction, const std::vector<TPoint2D>& At, double Radian, F Check,
                     bool ContinuedPlate = false) {
  TDispatchJob job;
  auto host = job.Part(10, 10, 5);
  Source = host->FSourceOverride;
  job.Space(100, 100, ContinuedPlate);
  TNsParam p = JobParam();
  p.NestDirection = Direction;
  TAutoNestDispatcher d;
  bool ran = false;
  d.FOnJobDone = [&](TAutoNester& n) {
    TNestPlate* plate = (*n.FPlates)[0];
    TNestPartShape* shape = (*n.FInitialParts)[0];
    // What the nesting itself placed is taken off for the check and put back afterwards.
    std::vector<TNestedPart*> nested;
    for (TNestedPart* q : plate->NestedParts()) nested.push_back(q);
    for (TNestedPart* q : nested) plate->RemoveNestedPart(q, false);
    TNestedParts placed(true);
    for (const TPoint2D& t : At) {
      TNestedPart* q = placed.Add(std::make_unique<TNestedPart>(plate, shape, t, Radian));
      plate->AddNestedPart(q, false);
    }
    Check(n, *plate, placed);
    for (TNestedPart* q : placed) plate->RemoveNestedPart(q, false);
    for (TNestedPart* q : nested) plate->AddNestedPart(q, false);
    ran = true;
  };
  job.Run(d, p);
  Source.reset();
  ASSERT_TRUE(ran);
}

TEST(ResultGeneration, RepeatedLayoutCountsItsPlatesAndKeepsHostParts) {
  WithPlacedPlate(0, {TPoint2D(10, 20), TPoint2D(40, 20)}, 0.3, [](TAutoNester& n, TNestPlate&, TNestedParts&) {
    auto r = n.GetPlateResult(0, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Amount, 4);
    ASSERT_EQ(r->NestedParts.size(), 2u);
    EXPECT_NEAR(r->NestedParts[0]->FRotation, 0.3, 1e-5);
    EXPECT_NEAR(r->NestedParts[0]->FTranslation.x, 10, 1e-5);
    EXPECT_NEAR(r->NestedParts[0]->FTranslation.y, 20, 1e-9);
    EXPECT_LT(r->NestedParts[0]->FContinueIdx, 0);
    EXPECT_FALSE(r->NestedParts[0]->FMirrored);
    // The host part named as the part's source.
    EXPECT_EQ(r->NestedParts[0]->FPart, Source);
  });
}

TEST(ResultGeneration, MirroredPlateReportsNegatedRotationAndMirroredTranslation) {
  // Direction 1: the pass mirrors the plates and turns them a quarter.
  WithPlacedPlate(1, {TPoint2D(10, 20)}, 0.3, [](TAutoNester& n, TNestPlate& plate, TNestedParts&) {
    ASSERT_TRUE(plate.AdditionalMirror());
    auto r = n.GetPlateResult(0, 0);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->NestedParts.size(), 1u);
    // Turned back by the plate's quarter turn: (10, 20) → (20, −10); mirrored: (20, 10).
    EXPECT_NEAR(r->NestedParts[0]->FRotation, -0.3, 1e-5);
    EXPECT_NEAR(r->NestedParts[0]->FTranslation.x, 20, 1e-9);
    EXPECT_NEAR(r->NestedParts[0]->FTranslation.y, 10, 1e-9);
  });
}

TEST(ResultGeneration, PresetKeepsItsIndexAndContinuedPlateReportsItsRatio) {
  WithPlacedPlate(0, {TPoint2D(10, 20)}, 0.0, [](TAutoNester& n, TNestPlate& plate, TNestedParts& placed) {
    placed.First()->SetContinueIdx(1);
    ASSERT_TRUE(plate.GetIsContinue());
    auto r = n.GetPlateResult(0, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Amount, plate.Ratio());  // not the copies + 1
    EXPECT_EQ(r->NestedParts[0]->FContinueIdx, 1);
  }, true);
}

TEST(ResultGeneration, LimitedRepeatCountIsAtLeastOne) {
  WithPlacedPlate(0, {TPoint2D(10, 20), TPoint2D(40, 20)}, 0.0, [](TAutoNester&, TNestPlate&, TNestedParts& placed) {
    TNestPartShape* shape = placed.First()->GetOriginPart();
    struct TCase {
      std::int32_t Left, Copies, Expected;
    };
    const TCase cases[] = {{5, 3, 2}, {1, 3, 1}, {0, 3, 1}, {100, 3, 4}, {5, 0, 1}};
    for (const TCase& c : cases) {
      TAutoNester::TAmountDict amounts;
      amounts.AddOrSetValue(shape, c.Left);
      EXPECT_EQ(TAutoNester::LimitedRepeatCount(placed, c.Copies, amounts), c.Expected) << c.Left << " left";
    }
  });
}

}  // namespace
}  // namespace quorvan::test
