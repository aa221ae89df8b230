// The fixed-size plate chooser: evaluation, class-level operations, the trial loop, the
// shortcuts and forbidden plates.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/PlateTestUtil.h"
#include "multiplate/ChooserTestUtil.h"
#include "multiplate/PlatesChooser.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Parts and plates owned together; shapes and plates are listed in the job's lists.
struct TJob {
  // Most tests build one TJob, add parts and plates through the helpers, and hand Shapes, Plates
  // and Param() to a chooser. Changes to Param() must come before that, since the chooser gets its
  // parameters in its constructor.
  TJob() : F(ChooserParam()) {}
  TNestPartShape* Rect(double w, double h, std::int32_t amount) {
    // The part goes into the owning vector first and its raw pointer into the list. The pointer
    // stays good when the vector grows, because only the unique_ptr moves, not the part.
    Parts.push_back(RectPart(F.Doc, w, h, amount));
    Shapes.Add(Parts.back().get());
    return Parts.back().get();
  }
  // A right triangle with its corner at the origin. It covers half of its w by h box, and the
  // first point is repeated to close the ring.
  TNestPartShape* Triangle(double w, double h, std::int32_t amount) {
    TVPolyline2D ring;
    ring.Add(TPoint2D(0, 0));
    ring.Add(TPoint2D(w, 0));
    ring.Add(TPoint2D(0, h));
    ring.Add(TPoint2D(0, 0));
    Parts.push_back(TNestPart::CreateTemp(&F.Doc, TVHPolygon(ring), amount, 0.0));
    Shapes.Add(Parts.back().get());
    return Parts.back().get();
  }
  TNestPlate* Plate(double w, double h, std::int32_t ratio = 1) {
    Owned.push_back(RectPlate(F.Doc, w, h));
    Owned.back()->SetRatio(ratio);
    Plates.Add(Owned.back().get());
    return Owned.back().get();
  }
  TNestPlate* ContinuedPlate(double w, double h, std::int32_t ratio) {
    // The ratio is given to the host space here, whereas Plate() sets it on the finished plate.
    auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, w, h)), OneGap(0.0), ratio, true);
    Owned.push_back(std::make_unique<TNestPlate>(&F.Doc, space, false, 0.0));
    Plates.Add(Owned.back().get());
    return Owned.back().get();
  }
  TNsParam& Param() { return F.Param; }

  // Declared first so that it is destroyed last: the parts and plates are built with a pointer to
  // F.Doc. The pointer lists likewise go before the vectors that own what they point to.
  TJobFixture F;
  std::vector<std::unique_ptr<TNestPart>> Parts;
  TNestPartShapes Shapes;
  std::vector<std::unique_ptr<TNestPlate>> Owned;
  TNestPlates Plates;
};

// A chooser whose trial packer the test writes.
class TScriptedChooser : public TNestPlatesChooser {
 public:
  using TNestPlatesChooser::TNestPlatesChooser;
  // Set after construction, so a trial run from inside the base constructor could not reach it.
  // While it is empty the real packer runs.
  std::function<TNestedRects(const TRect2D&)> Pack;
  TNestedRects RunDfsNest(const TRect2D& Plate) const override {
    return Pack ? Pack(Plate) : TNestPlatesChooser::RunDfsNest(Plate);
  }
};

// Lays the copies in one row along x without looking at a plate or at the amount left. That lets a
// scripted packer claim more copies than the job has.
TNestedRects Placed(const TNestRect& kind, std::int32_t id, std::int32_t copies) {
  TNestedRects r;
  TNestRect k = kind;
  // The id is the index of the kind in FPartsNum, which is how a placement is matched to its
  // remaining amount.
  k.Id = id;
  for (std::int32_t i = 0; i < copies; ++i) r.Add(TNestedRect(k, TPoint2D(i * kind.Width(), 0)));
  return r;
}

// A chooser with no parts over the given spaces, its figures set by the test.
std::unique_ptr<TScriptedChooser> BareChooser(TJob& job, const std::vector<std::pair<TRect2D, std::int32_t>>& spaces) {
  // With no parts in the job, the constructor has no areas to work from, so each test writes the
  // F... figures it needs by hand before calling a single step.
  TNestSpaceList list;
  for (const auto& [r, c] : spaces) list.Add(TNestSpace(r, c, false));
  TNsParam p = job.Param();
  p.NestPriority = 0;
  auto c = std::make_unique<TScriptedChooser>(job.Shapes, list, p, nullptr);
  // Puts the given spaces in place in their given order, whatever the constructor made of them for
  // an empty job. Tests can then address FPlates by index.
  c->FPlates = list;
  return c;
}

}  // namespace

// The parts cover 12 x 5000 + 20 x 1200 = 84000, more than one large sheet of 60000, so a
// recommendation of a single sheet fails the area check.
TEST(PlatesChooser, RectangleLikeJobWithTwoSizesIsRecommended) {
  TJob job;
  job.Rect(100, 50, 12);
  job.Rect(40, 30, 20);
  job.Plate(300, 200, 4);
  job.Plate(250, 120, 6);
  TNestPlatesChooser chooser(job.Shapes, job.Plates, job.Param(), nullptr);
  EXPECT_EQ(chooser.FPartFlag, 1);
  EXPECT_EQ(chooser.FPlates.Count(), 2);
  EXPECT_TRUE(TNestPlatesChooser::CanbeRecommended(job.Shapes, job.Plates, job.Param(), nullptr));
  auto list = TNestPlatesChooser::AutoRecommend(job.Shapes, job.Plates, job.Param(), nullptr);
  ASSERT_FALSE(list->Empty());
  // Enough area for every part, and no size asked beyond its stock.
  EXPECT_GE(list->TotalArea(), 12 * 100 * 50 + 20 * 40 * 30);
  // The limit of 50000 lies between the two sheet areas, 60000 and 30000, and so picks the stock
  // of 4 or 6 that applies.
  for (const TNestSpace& s : *list) EXPECT_LE(s.Ratio, s.Area() > 50000 ? 4 : 6);
}

// The ten triangles cover 50000 of the 60000 total part area, so the job is mostly irregular.
// Level 0 refuses it with flag -1 and an empty choice, while level 1 accepts the same job.
TEST(PlatesChooser, IrregularHullAreaNeedsRecommendLevel) {
  for (std::int32_t level : {0, 1}) {
    TJob job;
    job.Param().RecommendLevel = level;
    job.Rect(100, 50, 2);
    job.Triangle(100, 100, 10);
    job.Plate(300, 200, 4);
    job.Plate(250, 120, 6);
    TNestPlatesChooser chooser(job.Shapes, job.Plates, job.Param(), nullptr);
    EXPECT_EQ(chooser.FPartFlag, level == 0 ? -1 : 1) << level;
    if (level == 0) {
      EXPECT_TRUE(chooser.AutoChoose()->Empty());
    }
  }
}

// Merging compares a plate with the entry before it. In the first job 2 + 3 sheets become one
// entry of 5; in the second the 150 x 100 plate stands between the equal ones, so three entries
// remain.
TEST(PlatesChooser, EqualPlatesMergeOnlyWhenConsecutive) {
  TJob a;
  a.Rect(50, 50, 30);
  a.Plate(200, 100, 2);
  a.Plate(200, 100, 3);
  a.Plate(150, 100, 1);
  TNestPlatesChooser ca(a.Shapes, a.Plates, a.Param(), nullptr);
  ASSERT_EQ(ca.FPlates.Count(), 2);
  EXPECT_EQ(ca.FPlates[0].Ratio, 5);

  TJob b;
  b.Rect(50, 50, 30);
  b.Plate(200, 100, 2);
  b.Plate(150, 100, 1);
  b.Plate(200, 100, 3);
  TNestPlatesChooser cb(b.Shapes, b.Plates, b.Param(), nullptr);
  // The order of entries follows the order of plates, so the later 200 x 100 plate sits at index 2
  // with its own 3 sheets.
  ASSERT_EQ(cb.FPlates.Count(), 3);
  EXPECT_EQ(cb.FPlates[0].Ratio, 2);
  EXPECT_EQ(cb.FPlates[2].Ratio, 3);
}

// A continued plate with a ratio above 1 makes the job unsuitable. One of the three sizes is in
// FPlates at that point, so the list does not describe the stock, and AutoChoose must return
// nothing.
TEST(PlatesChooser, ContinuedMultiRatioPlateKeepsMinusFive) {
  TJob job;
  job.Rect(50, 50, 30);
  job.Plate(200, 100, 1);
  job.ContinuedPlate(150, 100, 2);
  job.Plate(100, 100, 1);
  TNestPlatesChooser chooser(job.Shapes, job.Plates, job.Param(), nullptr);
  EXPECT_EQ(chooser.FPartFlag, -5);
  EXPECT_EQ(chooser.FPlates.Count(), 1);
  EXPECT_TRUE(chooser.AutoChoose()->Empty());
}

// The recommendation first asks for three 200 x 100 sheets where a1 and a2 offer two. The shortage
// must be found before any plate is numbered or moved.
TEST(PlatesChooser, RestoreRecommendOrderChecksBeforeNumbering) {
  TJob job;
  TNestPlate* a1 = job.Plate(200, 100);
  TNestPlate* b1 = job.Plate(150, 100);
  TNestPlate* a2 = job.Plate(200, 100);
  TNestSpaceList rec;
  rec.Add(TNestSpace(TRect2D(0, 0, 150, 100), 1, false));
  rec.Add(TNestSpace(TRect2D(0, 0, 200, 100), 3, false));
  // A plain try block is used because the message text is checked as well as the exception type.
  try {
    TNestPlatesChooser::RestoreRecommendOrder(rec, job.Plates);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Error Message");
  }
  // b1 could have been served by the first entry, so its order of -1 shows that nothing was
  // written before the error.
  for (TNestPlate* p : {a1, b1, a2}) EXPECT_EQ(p->RecommendOrder(), -1);
  EXPECT_EQ(job.Plates[0], a1);

  // Two sheets can be met. Numbers run through the recommendation in order: b1 gets 0, then the
  // two equal plates get 1 and 2 in their list order, and the job's list is sorted to match.
  rec[1].Ratio = 2;
  EXPECT_TRUE(TNestPlatesChooser::RestoreRecommendOrder(rec, job.Plates));
  EXPECT_EQ(b1->RecommendOrder(), 0);
  EXPECT_EQ(a1->RecommendOrder(), 1);
  EXPECT_EQ(a2->RecommendOrder(), 2);
  EXPECT_EQ(job.Plates[0], b1);
  EXPECT_FALSE(TNestPlatesChooser::RestoreRecommendOrder(TNestSpaceList(), job.Plates));

  // The two separate 200 x 100 plates come back as one space of ratio 2.
  auto spaces = TNestPlatesChooser::CreateResultSpaces(rec, job.Plates);
  ASSERT_EQ(spaces->Count(), 2);
  EXPECT_EQ((*spaces)[1].Ratio, 2);
}

// One plate with ratio 4 can serve a request for 3 sheets. The order still counts plates, so it
// gets 1 and not a number per sheet.
TEST(PlatesChooser, RestoreRecommendOrderCountsAPlatesRatioAsSheets) {
  TJob job;
  TNestPlate* a = job.Plate(200, 100, 4);
  TNestPlate* b = job.Plate(150, 100, 1);
  TNestSpaceList rec;
  rec.Add(TNestSpace(TRect2D(0, 0, 150, 100), 1, false));
  rec.Add(TNestSpace(TRect2D(0, 0, 200, 100), 3, false));
  EXPECT_TRUE(TNestPlatesChooser::RestoreRecommendOrder(rec, job.Plates));
  EXPECT_EQ(b->RecommendOrder(), 0);
  EXPECT_EQ(a->RecommendOrder(), 1);
  // Five sheets are more than the 4 the plate stands for, which is the same shortage as with
  // separate plates.
  rec[1].Ratio = 5;
  EXPECT_THROW(TNestPlatesChooser::RestoreRecommendOrder(rec, job.Plates), ENestError);
}

// The 3 chosen sheets come off the entry at index 2, 4 - 3 = 1, and the equal entry at index 0
// keeps its 4. The chosen 90 x 90 size matches no space and is passed over without an error.
TEST(PlatesChooser, DeductSpaceListUsesTheLastOfARepeatedSize) {
  TNestSpaceList spaces;
  spaces.Add(TNestSpace(TRect2D(0, 0, 200, 100), 4, false));
  spaces.Add(TNestSpace(TRect2D(0, 0, 150, 100), 4, false));
  spaces.Add(TNestSpace(TRect2D(0, 0, 200, 100), 4, false));
  TNestSpaceList chosen;
  chosen.Add(TNestSpace(TRect2D(0, 0, 200, 100), 3, false));
  chosen.Add(TNestSpace(TRect2D(0, 0, 90, 90), 3, false));
  TNestPlatesChooser::DeductSpaceList(spaces, chosen);
  EXPECT_EQ(spaces[0].Ratio, 4);
  EXPECT_EQ(spaces[1].Ratio, 4);
  EXPECT_EQ(spaces[2].Ratio, 1);
}

TEST(PlatesChooser, ProcessResultAddsSmallestSheetsForPriorityOne) {
  TJob job;
  auto c = BareChooser(job, {{TRect2D(0, 0, 200, 100), 5}, {TRect2D(0, 0, 100, 100), 1}, {TRect2D(0, 0, 50, 50), 1}});
  // Written to the chooser's own parameters, because BareChooser has already built it with
  // priority 0.
  c->FNestParam.NestPriority = 1;
  TNestSpaceList result;
  result.Add(TNestSpace(TRect2D(0, 0, 200, 100), 2, false));
  c->ProcessResult(result);
  // One extra sheet of the smallest size still stocked.
  ASSERT_EQ(result.Count(), 2);
  EXPECT_EQ(result[0].Ratio, 2);
  EXPECT_DOUBLE_EQ(result[1].Area(), 2500.0);
  // The extra sheet is also taken out of the stock, 1 - 1 = 0, so it cannot be handed out again.
  EXPECT_EQ(c->FPlates[2].Ratio, 0);

  // Equal sizes merge (first kept) and the list is sorted by total area.
  c->FNestParam.NestPriority = -1;
  // With priority -1 no sheet is added. The two 50 x 50 entries merge to 2 sheets of 5000 in
  // total, which puts them behind the single 100 x 100 sheet of 10000.
  TNestSpaceList r2;
  r2.Add(TNestSpace(TRect2D(0, 0, 50, 50), 1, false));
  r2.Add(TNestSpace(TRect2D(0, 0, 100, 100), 1, false));
  r2.Add(TNestSpace(TRect2D(0, 0, 50, 50), 1, false));
  c->ProcessResult(r2);
  ASSERT_EQ(r2.Count(), 2);
  EXPECT_DOUBLE_EQ(r2[0].Area(), 10000.0);
  EXPECT_EQ(r2[1].Ratio, 2);
}

// The stock is 2 x 10000 + 3 x 20000 = 80000 and the parts need 79200 of it. With so little to
// spare there is nothing to choose, so answer 1 leads to BigFirstOrder, which takes all the stock
// and puts the larger size first although it was listed second.
TEST(PlatesChooser, ShortcutUseEveryPlateLargestFirst) {
  TJob job;
  auto c = BareChooser(job, {{TRect2D(0, 0, 100, 100), 2}, {TRect2D(0, 0, 200, 100), 3}});
  c->FTotalPlateArea = c->FPlates.TotalArea();
  c->FLeastPartArea = 0.99 * c->FTotalPlateArea;
  ASSERT_EQ(c->IsSpecialType(), 1);
  TNestSpaceList r;
  c->BigFirstOrder(r);
  ASSERT_EQ(r.Count(), 2);
  EXPECT_DOUBLE_EQ(r[0].Area(), 20000.0);
  EXPECT_EQ(r[0].Ratio, 3);
  EXPECT_EQ(r[1].Ratio, 2);
}

TEST(PlatesChooser, ShortcutGlobalChoiceScoresAndLogs) {
  // Three sizes 10 % apart, 300 times the largest part, one sheet each: score 3, answer 2.
  {
    TJob job;
    auto c = BareChooser(job, {{TRect2D(0, 0, 300, 121), 1}, {TRect2D(0, 0, 300, 110), 1}, {TRect2D(0, 0, 300, 100), 1}});
    c->FMaxRectArea = 100.0;
    c->FMinPlateArea = 30000.0;
    c->FTotalPlateArea = c->FPlates.TotalArea();
    // The need fits on one sheet of any size and is about a fifth of the 99300 in stock, far from
    // the case where every plate is used.
    c->FLeastPartArea = 20000.0;
    EXPECT_EQ(c->IsSpecialType(), 2);
  }
  // Two sizes 5 % apart: the log line with the two numbers, answer 0.
  {
    TJob job;
    auto c = BareChooser(job, {{TRect2D(0, 0, 300, 105), 1}, {TRect2D(0, 0, 300, 100), 1}});
    c->FMaxRectArea = 100.0;
    c->FMinPlateArea = 30000.0;
    c->FTotalPlateArea = c->FPlates.TotalArea();
    c->FLeastPartArea = 20000.0;
    // The capture must exist before the call, since it collects what is written during its
    // lifetime.
    TCerrCapture log;
    EXPECT_EQ(c->IsSpecialType(), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    // 31500 / 30000 = 1.05 is the ratio of the two areas.
    EXPECT_NE(log.Lines()[0].find("1.05"), std::string::npos);
  }
  // A count of 10 at 2.5 times its area is capped to 3 sheets (3 + 1 points).
  {
    TJob job;
    auto c = BareChooser(job, {{TRect2D(0, 0, 300, 100), 10}});
    c->FMaxRectArea = 100.0;
    c->FMinPlateArea = 30000.0;
    c->FTotalPlateArea = c->FPlates.TotalArea();
    // 75000 needs three sheets, as two give 60000 and three give 90000. IsSpecialType writes that
    // cap into FPlates, so calling it changes the stock that later steps see.
    c->FLeastPartArea = 2.5 * 30000.0;
    EXPECT_EQ(c->IsSpecialType(), 2);
    EXPECT_EQ(c->FPlates[0].Ratio, 3);
  }
}

TEST(PlatesChooser, GlobalChoiceAddsOneSpareSmallestSheet) {
  TJob job;
  auto c = BareChooser(job, {{TRect2D(0, 0, 300, 200), 10}, {TRect2D(0, 0, 300, 100), 3}});
  c->FMaxRectArea = 100.0;
  c->FMinPlateArea = 30000.0;
  c->FTotalPlateArea = c->FPlates.TotalArea();
  // With the expected usage 0.979 the least area to cover is 420000: 7 large sheets (or 6 and 2
  // small ones), fewer small sheets than the 3 stocked.
  c->FLeastPartArea = 27000.0 + 0.979 * 420000.0;
  TNestSpaceList r;
  c->GlobalChoose(r);
  ASSERT_GE(r.TotalRatio(), 7);
  // The last entry is the spare sheet of the smallest size.
  EXPECT_DOUBLE_EQ(r[r.Count() - 1].Area(), 30000.0);
  EXPECT_EQ(r[r.Count() - 1].Ratio, 1);
  // Seven large sheets, or six and two small ones, give 420000, which is below FLeastPartArea. The
  // spare 30000 lifts the total to 450000 and past it.
  EXPECT_GE(r.TotalArea(), c->FLeastPartArea);
}

TEST(PlatesChooser, CalcCutRatioAndDeduction) {
  TJob job;
  auto c = BareChooser(job, {{TRect2D(0, 0, 100, 100), 5}, {TRect2D(0, 0, 90, 90), 5}});
  // FPartsNum and FCurrShapes are parallel lists, so both are set to the same length. The first
  // argument of TNestRect is the amount.
  c->FPartsNum = {TNestRect(6, 0, TRect2D(0, 0, 10, 10)), TNestRect(3, 0, TRect2D(0, 0, 20, 10))};
  c->FCurrShapes = {nullptr, nullptr};
  TNestedRects p = Placed(c->FPartsNum[0], 0, 2);
  p.AddRange(Placed(c->FPartsNum[1], 1, 1));
  // A sheet holds two of the first kind and one of the second, so the parts allow min(6 / 2, 3 /
  // 1) = 3 sheets. The second argument is the upper limit, which gives 1 here and leaves 3 below.
  EXPECT_EQ(c->CalcCutRatio(p, 1), 1);
  EXPECT_EQ(c->CalcCutRatio(p, 5), 3);
  EXPECT_DOUBLE_EQ(c->GetTotalArea(p), 400.0);
  // Three sheets use up 6 and 3 parts. Kinds that reach zero are removed, and false says that
  // nothing is left to place.
  EXPECT_FALSE(c->DeductPartNum(p, 3));
  EXPECT_TRUE(c->FPartsNum.empty());

  c->FPartsNum = {TNestRect(1, 0, TRect2D(0, 0, 10, 10))};
  c->FCurrShapes = {nullptr};
  TCerrCapture log;
  // Two copies are taken from an amount of one. The result is false here too, so the log line is
  // what tells this error from a normal end.
  EXPECT_FALSE(c->DeductPartNum(Placed(c->FPartsNum[0], 0, 2), 1));
  EXPECT_TRUE(log.Contains("Somethine Wrong in [TNestPlatesChooser]"));
}

// The job has 2 parts and the packer claims 3 per sheet, so the whole number of sheets is 2 / 3 =
// 0. The loop must stop with a log line rather than record a size with zero sheets or try the same
// step again.
TEST(PlatesChooser, OverplacingPackerEndsTheLoopWithoutAZeroSheetEntry) {
  TJob job;
  job.Rect(40, 40, 2);
  job.Plate(60, 60, 3);
  job.Plate(50, 50, 3);
  TScriptedChooser c(job.Shapes, job.Plates, job.Param(), nullptr);
  ASSERT_EQ(c.FPartFlag, 1);
  // The lambda reads FPartsNum when it is called, not when it is written, because the amounts
  // shrink as steps are taken.
  c.Pack = [&c](const TRect2D&) { return Placed(c.FPartsNum[0], 0, 3); };
  TCerrCapture log;
  auto r = c.AutoChoose();
  EXPECT_TRUE(log.Contains("Wrong Amount!"));
  for (const TNestSpace& s : *r) EXPECT_GT(s.Ratio, 0);
  EXPECT_TRUE(r->Empty());
}

// Four parts of 40 x 40 fit in two rows of two on 80 x 80 exactly and on 85 x 85 with room left,
// so one sheet of either size ends the job.
TEST(PlatesChooser, AllPartsOnOneSheetAndTheTimeBudget) {
  TJob job;
  job.Rect(40, 40, 4);
  job.Plate(85, 85, 3);
  job.Plate(80, 80, 3);
  TNestPlatesChooser c(job.Shapes, job.Plates, job.Param(), nullptr);
  auto r = c.AutoChoose();
  ASSERT_EQ(r->Count(), 1);
  EXPECT_EQ((*r)[0].Ratio, 1);

  // Every trial takes 15 s: the second step is never begun, the first step's sheets stay.
  TJob big;
  big.Rect(50, 50, 13);
  big.Plate(100, 100, 5);
  big.Plate(110, 110, 5);
  TScriptedChooser s(big.Shapes, big.Plates, big.Param(), nullptr);
  // The clock is declared before its guard, so the guard is gone before the clock it points to.
  TFakeClock clock(1000);
  TClockGuard guard(&clock);
  std::int32_t trials = 0;
  s.Pack = [&](const TRect2D& plate) {
    clock.Advance(15000);
    ++trials;
    (void)plate;
    return Placed(s.FPartsNum[0], 0, 4);
  };
  auto r2 = s.AutoChoose();
  // The first step tries both sizes once, which takes 30 s on the fake clock.
  EXPECT_EQ(trials, 2);
  ASSERT_EQ(r2->Count(), 1);
  // Four of the 13 parts go on a sheet, so the step takes 13 / 4 = 3 whole sheets. The thirteenth
  // part stays unplaced because time has run out.
  EXPECT_EQ((*r2)[0].Ratio, 3);
}

// Forty parts at four per sheet need 10 sheets, but a size has 5 in stock. One step cannot finish
// the job, so the loop must go on with another size after the first is used up.
TEST(PlatesChooser, StepsTakeSheetsUntilThePartsAreGone) {
  TJob job;
  job.Rect(50, 50, 40);
  job.Plate(100, 100, 5);
  job.Plate(101, 101, 5);
  job.Plate(102, 102, 5);
  TScriptedChooser s(job.Shapes, job.Plates, job.Param(), nullptr);
  s.Pack = [&](const TRect2D&) { return Placed(s.FPartsNum[0], 0, 4); };
  auto r = s.AutoChoose();
  EXPECT_EQ(r->TotalRatio(), 10);
  EXPECT_TRUE(s.FPartsNum.empty());
  EXPECT_EQ(s.FLeastPartAmount, 0);
}

TEST(PlatesChooser, ForbidPlatesNeedsManySheetsOrSizes) {
  TJob job;
  std::vector<std::pair<TRect2D, std::int32_t>> sizes;
  for (int i = 0; i < 10; ++i) sizes.push_back({TRect2D(0, 0, 100 + 10 * i, 100), 5});
  auto c = BareChooser(job, sizes);
  c->FMinPlateArea = 10000;
  c->FMaxPlateArea = 19000;
  c->FTotalPlateArea = c->FPlates.TotalArea();
  std::vector<double> usage;
  // Usage rises with the index, so index 0 is the worst size and the last index the best.
  for (int i = 0; i < 10; ++i) usage.push_back(0.5 + 0.04 * i);
  // need 3 with the top size of 19000: nothing is forbidden.
  c->FLeastPartArea = 2.5 * 19000 * 0.98;
  c->SetForbidPlates(usage, 1000);
  for (const TNestSpace& s : c->FPlates) EXPECT_EQ(s.Ratio, 5);

  // need 12 with 20 sizes: the worst sizes go while the stock left stays above the limit.
  TJob job2;
  std::vector<std::pair<TRect2D, std::int32_t>> sizes2;
  for (int i = 0; i < 20; ++i) sizes2.push_back({TRect2D(0, 0, 100 + 5 * i, 100), 20});
  auto d = BareChooser(job2, sizes2);
  d->FMinPlateArea = 10000;
  d->FMaxPlateArea = 19500;
  d->FTotalPlateArea = d->FPlates.TotalArea();
  std::vector<double> usage2;
  for (int i = 0; i < 20; ++i) usage2.push_back(0.6 + 0.015 * i);
  // 11.5 rounds up to a need of 12 sheets, and the area comes to 219765.
  d->FLeastPartArea = 11.5 * 19500 * 0.98;
  d->SetForbidPlates(usage2, 1000);
  std::int32_t forbidden = 0;
  for (const TNestSpace& s : d->FPlates) forbidden += s.Ratio == 0 ? 1 : 0;
  EXPECT_GT(forbidden, 0);
  EXPECT_EQ(d->FPlates[0].Ratio, 0);     // the worst goes first
  EXPECT_EQ(d->FPlates[19].Ratio, 20);   // the best stays
  // The stock starts at 5900000 and must be lowered with each forbidden size. The smaller of the
  // two limits is 1.6 x 219765 = 351624; the other comes to about 370253.
  EXPECT_GT(d->FTotalPlateArea, std::min(1.6 * d->FLeastPartArea, 1.05 * d->FLeastPartArea + 12.0 * 10000 + 19500));

  // The same job after a first step of under 100 ms: forbidding stops once 5 sizes remain.
  TJob job3;
  auto e = BareChooser(job3, sizes2);
  e->FMinPlateArea = 10000;
  e->FMaxPlateArea = 19500;
  e->FTotalPlateArea = e->FPlates.TotalArea();
  e->FLeastPartArea = d->FLeastPartArea;
  // The inputs equal those of the run above apart from the second argument, 50 in place of 1000.
  // The five best sizes still hold 1850000, far above the area limit, so the count of sizes is
  // what stops it.
  e->SetForbidPlates(usage2, 50);
  std::int32_t left = 0;
  for (const TNestSpace& s : e->FPlates) left += s.Ratio > 0 ? 1 : 0;
  EXPECT_EQ(left, 5);
}

// The first class needs 200000 and the second 60000, out of a stock of 420000. If the second class
// started from the full stock again, both could claim the same sheets.
TEST(PlatesChooser, PriorityClassesChooseFromWhatIsLeft) {
  TJob job;
  job.Param().NestPriority = 0;
  TNestPartShape* a = job.Rect(100, 50, 40);
  TNestPartShape* b = job.Rect(40, 30, 50);
  a->SetNestPriority(0);
  b->SetNestPriority(1);
  job.Plate(300, 200, 4);
  job.Plate(250, 120, 6);
  auto list = TNestPlatesChooser::AutoRecommend(job.Shapes, job.Plates, job.Param(), nullptr);
  ASSERT_FALSE(list->Empty());
  // No size is recommended beyond its stock over both classes.
  std::int32_t big = 0, small = 0;
  // The list may name a size once for each class, so the ratios are summed per size before they
  // are compared with the stock.
  for (const TNestSpace& s : *list) (s.Area() > 50000 ? big : small) += s.Ratio;
  EXPECT_LE(big, 4);
  EXPECT_LE(small, 6);
}

namespace {

// A pair group of a good fill ratio with a given box.
class TPairGroup : public TTestGroup {
 public:
  // The width and height shape the polygon only. BoundBox() returns FBox, which the test has to
  // set itself.
  TPairGroup(TNestDocument* doc, double w, double h) : TTestGroup(doc, RectList(0, 0, w, h)) {}
  double GetFillRatio() override { return 0.95; }
  TRect2D BoundBox() override { return FBox; }
  TRect2D FBox;
};

}  // namespace

// Five triangles make 5 / 2 = 2 pairs and one single. The single counts with its 100 x 100 box,
// not with the triangle's own 5000.
TEST(PlatesChooser, IrregularShapeWithAPairGroupBecomesGroupBoxesAndAnOddSingle) {
  TJob job;
  TNestPartShape* tri = job.Triangle(100, 100, 5);
  job.Plate(300, 200, 4);
  job.Plate(250, 120, 6);
  TGroupClusterDict clusters;
  auto cluster = std::make_unique<TGroupCluster>();
  auto group = std::make_unique<TPairGroup>(&job.F.Doc, 100, 150);
  group->FBox = TRect2D(0, 0, 100, 150);
  // The raw pointer is kept before the cluster is moved into the dictionary; the group itself
  // stays where it is.
  TNestPartGroup* g = cluster->RegularGroups().Add(std::move(group));
  clusters.AddCluster(tri, std::move(cluster));
  TNestPlatesChooser c(job.Shapes, job.Plates, job.Param(), &clusters);
  ASSERT_EQ(c.FPartsNum.size(), 2u);
  EXPECT_EQ(c.FPartsNum[0].Amount, 2);
  EXPECT_DOUBLE_EQ(c.FPartsNum[0].Area(), 15000.0);
  EXPECT_EQ(c.FPartsNum[1].Amount, 1);
  EXPECT_DOUBLE_EQ(c.FPartsNum[1].Area(), 10000.0);
  // FOriShapes runs parallel to FPartsNum and leads from a rectangle back to the group or part it
  // stands for.
  EXPECT_EQ(c.FOriShapes[0], g);
  EXPECT_EQ(c.FOriShapes[1], tri);
}

TEST(PlatesChooser, ChosenPackingBecomesABlock) {
  TJob job;
  job.Rect(40, 30, 6);
  job.Plate(200, 100, 3);
  job.Plate(150, 100, 2);
  TNestPlatesChooser c(job.Shapes, job.Plates, job.Param(), nullptr);
  ASSERT_EQ(c.FPartFlag, 1);
  const TNestSpace space(TRect2D(0, 0, 200, 100), 3, false);
  // The block takes its cut ratio from the space as given. Four parts on 3 sheets would be 12,
  // more than the job's 6, and no check against the amounts is made here.
  c.GenerateChoosedBlock(space, Placed(c.FPartsNum[0], 0, 4));
  ASSERT_EQ(c.FResultBlocks.BlockCount(), 1);
  TNestPartBlock* block = c.FResultBlocks.Block(0);
  EXPECT_EQ(block->CutRatio(), 3);
  EXPECT_EQ(block->NestedParts().Count(), 4);
  // An empty packing adds no block.
  c.GenerateChoosedBlock(space, TNestedRects());
  EXPECT_EQ(c.FResultBlocks.BlockCount(), 1);
}
