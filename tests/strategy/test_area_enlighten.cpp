// The area estimator: spacing allowances, the floor of the free area, the remaining-area and
// right-distance queries, nested boxes, and the union of the placed boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Sums signed areas, so a hole, wound the opposite way to its outline, is subtracted. Path
// coordinates are integers scaled by IntScale, hence the division by its square.
double PathsArea(const TPaths& paths) {
  double a = 0.0;
  for (const TPath& p : paths) a += TPathUtils::Area(p);
  return a / (IntScale * IntScale);
}

// Each test starts with an empty 1000 × 100 plate, so a free area of 100000. The plate is declared
// after the job because it is built on the job's document and has to be freed first.
struct TEstimatorFixture : ::testing::Test {
  TJobFixture Job;
  std::unique_ptr<TNestPlate> Plate = RectPlate(Job.Doc, 1000, 100);
};

}  // namespace

TEST_F(TEstimatorFixture, SpacingAllowances) {
  struct TCase {
    double Gap;
    bool Raw;
    double Lowered;
  };
  // One 10 × 10 part has area 100. A gap of 2 adds 2 × 1.25 % and gives 102.5; a gap of 8 is
  // capped at 5 and gives 106.25; raw registration adds nothing.
  const TCase cases[] = {{2, false, 102.5}, {2, true, 100}, {8, false, 106.25}, {0, false, 100}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Gap);
    auto shape = RectShape(Job.Doc, 10, 10);
    shape->SetGap(c.Gap);
    TAreaEnlighten est(false);
    est.SetPartsArea(1000);
    est.RegisterPlate(Plate.get());
    EXPECT_DOUBLE_EQ(est.FCurrEmptyArea, 100000);
    TNestedParts parts(true);
    parts.Add(std::make_unique<TNestedPart>(Plate.get(), shape.get(), TPoint2D(), 0.0));
    est.RegisterNestedParts(parts, false, c.Raw);
    EXPECT_DOUBLE_EQ(100000 - est.FCurrEmptyArea, c.Lowered);
    // The spacing allowance touches only the free area and CurrNested. The remaining parts area
    // and PlateRemainArea fall by the bare 100 whatever the gap.
    EXPECT_DOUBLE_EQ(est.FWholeRemainArea, 900);
    EXPECT_DOUBLE_EQ(est.PlateRemainArea(), 100000 - 100);
    EXPECT_DOUBLE_EQ(est.CurrNested(), c.Lowered);
    est.RegisterNestedParts(parts, true, c.Raw);  // taken back: 1.25 % per unit of gap, raw or not
    // A raw registration is not undone exactly: with gap 2 it took 100 but gives back 102.5, so
    // the free area ends 2.5 above its start. The other cases return to zero.
    EXPECT_NEAR(100000 - est.FCurrEmptyArea, c.Lowered - 100 * (1 + 0.0125 * std::min(c.Gap, 5.0)), 1e-9);
    EXPECT_DOUBLE_EQ(est.FWholeRemainArea, 1000);
  }
}

TEST_F(TEstimatorFixture, PlateWithPartsAndTheFloor) {
  auto part = RectPart(Job.Doc, 10, 10, 100, 8.0);
  TNestedParts placed(true);
  Plate->AddNestedPart(placed.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(), 0.0)), true);
  TAreaEnlighten est(false);
  est.SetPartsArea(5000);
  est.RegisterPlate(Plate.get());
  // Parts already on the plate at registration are charged 1 % per unit of gap, not the 1.25 % of
  // parts registered later.
  EXPECT_DOUBLE_EQ(est.FCurrEmptyArea, 100000 - 100 * 1.05);  // a gap of 8 counts as 5
  EXPECT_DOUBLE_EQ(est.FPlateNestedArea, 100);
  // The remaining 5000 is spread over a strip 60 − 10 = 50 long and 50 high. In the next call the
  // length is zero and is held at 1e-6, which avoids a division by zero.
  EXPECT_DOUBLE_EQ(est.RemainEnough(60, TRect2D(10, 0, 20, 50)), 5000.0 / (50 * 50));
  EXPECT_DOUBLE_EQ(est.RemainEnough(10, TRect2D(10, 0, 20, 50)), 5000.0 / (50 * 1e-6));

  auto tiny = RectPlate(Job.Doc, 10, 10);
  auto shape = RectShape(Job.Doc, 10, 10);
  shape->SetGap(2);
  est.RegisterPlate(tiny.get());
  TNestedPart big(tiny.get(), shape.get(), TPoint2D(), 0.0);
  // The part would take 102.5 from a free area of 100; the result stops at 0.01 instead of going
  // negative.
  est.RegisterNestedPart(big, false);
  EXPECT_DOUBLE_EQ(est.FCurrEmptyArea, 0.01);
  // The fixture's plate outlives the local parts, so it must drop them before they are freed.
  Plate->RemoveAll(false, true);
}

TEST_F(TEstimatorFixture, RemainingAreaAndRightDistance) {
  TAreaEnlighten est(false);
  double dist = 0;
  EXPECT_FALSE(est.EnoughDisToRight({{0, 0}}, TRect2D(0, 0, 100, 50), dist));  // no plate yet
  est.SetPartsArea(5000);
  est.RegisterPlate(Plate.get());
  EXPECT_EQ(est.RemainEnough(50, TRect2D(0, 0, 10, 10)), 3.4028234663852886e38);  // no part on the plate

  const TRect2D box(0, 0, 100, 50);
  // The answer does not grow with the distance: 9 and 14 pass, 50 and 91 fail, 92 passes again.
  // For 92 the second copy sits at x = 808 and its right edge at 908.
  const std::pair<double, bool> right[] = {{92, true}, {14, true}, {50, false}, {91, false}, {9, true}};
  for (auto [want, enough] : right) {
    const TVPoint2DList transes{{0, 0}, {1000 - 100 - want, 0}};
    EXPECT_EQ(est.EnoughDisToRight(transes, box, dist), enough) << want;
    EXPECT_DOUBLE_EQ(dist, want);
  }

  EXPECT_EQ(TAreaEnlighten::AnglePartTransBnd({}, box), box);
  EXPECT_EQ(TAreaEnlighten::AnglePartTransBnd({{0, 0}, {10, 0}}, box), TRect2D(0, 0, 110, 50));
  EXPECT_DOUBLE_EQ(TAreaEnlighten::AnglePartRight({{5, 0}, {30, 2}}, box), 130);
  // The left edge belongs to the copy at 30, the same one that gives the right edge 130, not to
  // the copy at 5.
  EXPECT_DOUBLE_EQ(TAreaEnlighten::AnglePartLeft({{5, 0}, {30, 2}}, box), 30);
  EXPECT_EQ(est.GetCurrPlateBoundBox(), TRect2D(0, 0, 1000, 100));
}

TEST_F(TEstimatorFixture, UnionOfBoxesKeepsEveryBox) {
  auto s10 = RectShape(Job.Doc, 10, 10);
  auto s8 = RectShape(Job.Doc, 8, 8);
  auto s5 = RectShape(Job.Doc, 5, 5);
  TAreaEnlighten est(true);
  est.FCalcUnion = true;
  est.RegisterPlate(Plate.get());
  // Three overlapping boxes and one apart: 100 + 100 − 25 + 64 − 9 + 25.
  TNestedParts parts(true);
  // The first two boxes share a 5 × 5 corner (25); the third overlaps the second over x 12–15 and
  // y 5–8 (9).
  parts.Add(std::make_unique<TNestedPart>(Plate.get(), s10.get(), TPoint2D(0, 0), 0.0));
  parts.Add(std::make_unique<TNestedPart>(Plate.get(), s10.get(), TPoint2D(5, 5), 0.0));
  parts.Add(std::make_unique<TNestedPart>(Plate.get(), s8.get(), TPoint2D(12, 0), 0.0));
  parts.Add(std::make_unique<TNestedPart>(Plate.get(), s5.get(), TPoint2D(30, 30), 0.0));
  est.RegisterNestedParts(parts, false, false);
  EXPECT_NEAR(PathsArea(est.FUnionBound), 255, 1e-9);
  EXPECT_EQ(Plate->NestedBoundBox(), TRect2D(0, 0, 35, 35));  // kept with FCalcBound

  // A ring of boxes with a hole, then a box that fills the hole.
  const TPaths before = est.FUnionBound;
  // UnionWithRect returns the enlarged union and leaves the stored one alone, so a caller that
  // wants to keep it must assign it.
  const TPaths with = est.UnionWithRect(TRect2D(100, 0, 120, 20));
  EXPECT_EQ(est.FUnionBound, before);
  EXPECT_NEAR(PathsArea(with), 255 + 400, 1e-9);
  // Registering the plate again discards the old union; otherwise the 255 would still be in the
  // sums below.
  est.RegisterPlate(Plate.get());
  // Four 30 × 10 bars total 1200 and share four 10 × 10 corners, leaving 800 around a 10 × 10
  // hole.
  for (const TRect2D& r : {TRect2D(0, 0, 30, 10), TRect2D(0, 20, 30, 30), TRect2D(0, 0, 10, 30),
                           TRect2D(20, 0, 30, 30)})
    est.FUnionBound = est.UnionWithRect(r);
  EXPECT_NEAR(PathsArea(est.FUnionBound), 800, 1e-9);
  EXPECT_NEAR(PathsArea(est.UnionWithRect(TRect2D(5, 5, 25, 25))), 900, 1e-9);

  EXPECT_TRUE(TClipperUtils::Orientation(TAreaEnlighten::BoundBoxToPath(TRect2D(0, 0, 1, 2), true)));
  EXPECT_FALSE(TClipperUtils::Orientation(TAreaEnlighten::BoundBoxToPath(TRect2D(0, 0, 1, 2), false)));
}

TEST_F(TEstimatorFixture, RemainAreaAndBoxesOverPlates) {
  auto part = RectPart(Job.Doc, 10, 10, 100);
  auto other = RectPlate(Job.Doc, 100, 100);
  TNestedParts placed(true);
  TNestedPart* fresh = placed.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  TNestedPart* kept = placed.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(20, 0), 0.0));
  kept->SetContinueIdx(0);  // continued from an earlier job
  other->AddNestedPart(fresh, true);
  other->AddNestedPart(kept, true);

  TNestPartShapes shapes;
  shapes.Add(part.get());
  TAreaEnlighten est(true);
  est.SetPartsArea(shapes);
  // The 100 here is the area of one 10 × 10 part, not the number ordered.
  EXPECT_DOUBLE_EQ(est.FWholePartsArea, 100 * part->GetAmount());
  TNestPlates plates;
  plates.Add(Plate.get());
  plates.Add(other.get());
  est.ResetRemainArea(plates);
  EXPECT_DOUBLE_EQ(est.FWholeRemainArea, est.FWholePartsArea - 100);  // only the new part counts
  EXPECT_EQ(other->NestedBoundBox(), TRect2D(0, 0, 30, 10));  // every part counts for the box
  // A plate without parts gets an invalid box, not an empty one at the origin.
  EXPECT_FALSE(Plate->NestedBoundBox().IsValid());

  est.FCalcUnion = true;
  // With FCalcUnion set beforehand, registering builds the union from parts already on the plate:
  // two separate boxes of 100.
  est.RegisterPlate(other.get());
  EXPECT_NEAR(PathsArea(est.FUnionBound), 200, 1e-9);
  // Locals are freed in reverse order, the placed parts before this plate, so it must let go of
  // them first.
  other->RemoveAll(false, true);
}
