// Strips: the scoring of one rectangle and of pairs, the greedy search, the plate-filling pairs
// and full strips on plain rectangles, and the strip generator on input parts (registration,
// filters, group placement, type check, common cuts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"
#include "grouping/PairTestUtil.h"
#include "grouping/StripGen.h"
#include "grouping/StripModel.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Checks strip results in two ways: small cases whose scores, counts and sizes can be worked out
// by hand, and larger mixes whose placements are turned back into boxes and tested for bounds and
// spacing. Plain rectangles go straight to the strip helper, built with a percentage that decides
// which strips it accepts; input parts go through the generator, which returns groups of placed
// parts. Strips point at the rectangles they were made from, so those must outlive them. Some
// searches take copies off a rectangle's Amount and others leave it alone, so the tests look at
// Amount afterwards as well.
std::unique_ptr<TRectPart> R(double x, double y, std::int32_t n) {
  return std::make_unique<TRectPart>(TRect2D(0, 0, x, y), n);
}

// The box a placed rectangle covers.
TRect2D Covered(const TNestedRectangle& r) {
  // A turned copy is rotated a quarter turn counterclockwise about its origin corner before it is
  // moved, so Trans is its lower right corner. A 10 × 4 box turned at (20, 0) covers x from 16 to
  // 20 and y from 0 to 10. This holds only for boxes that start at (0, 0), as those from R do.
  const double x = r.Part->XExtent(), y = r.Part->YExtent();
  if (r.IsRotate) return TRect2D(r.Trans.x - y, r.Trans.y, r.Trans.x, r.Trans.y + x);
  return TRect2D(r.Trans.x, r.Trans.y, r.Trans.x + x, r.Trans.y + y);
}

// Every placed rectangle lies in the plate and keeps the spacing from every other one.
void ExpectValid(const TNestedRectList& list, const TPoint2D& P, double g) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TRect2D a = Covered(list[i]);
    EXPECT_TRUE(TRect2D(0, 0, P.x, P.y).Holds(a, 1e-9)) << "rect " << i;
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      const TRect2D b = Covered(list[j]);
      // A gap in one direction is enough, because two boxes may overlap in x when they are far
      // enough apart in y. With g = 0 touching boxes pass, and the tolerance absorbs rounding in
      // the summed positions.
      const bool apart = b.xmin - a.xmax >= g - 1e-9 || a.xmin - b.xmax >= g - 1e-9 ||
                         b.ymin - a.ymax >= g - 1e-9 || a.ymin - b.ymax >= g - 1e-9;
      EXPECT_TRUE(apart) << "rects " << i << " and " << j;
    }
  }
}

}  // namespace

// --- One rectangle ---

TEST(SingleStrip, NoStripWhenTooWideOrOneCopy) {
  const TStripHelper h(90);
  TNestedRectList list;
  std::int32_t count = -1;
  double length = -1, width = -1;
  // Both sides exceed the plate height of 100, so neither orientation gives a row, although 120
  // would fit the length of 200. A score of 1.0 means no strip; the outputs then keep what the
  // caller put in, hence the -1 start values.
  auto wide = R(120, 150, 50);
  EXPECT_EQ(h.SingleStrip({100, 200}, 0, *wide, list, count, length, width), 1.0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(count, -1);
  auto one = R(10, 4, 1);
  EXPECT_EQ(h.SingleStrip({100, 100}, 0, *one, list, count, length, width), 1.0);
}

TEST(SingleStrip, FewCopiesMakeOneLyingRowWithDoubledScore) {
  const TStripHelper h(90);
  TNestedRectList list;
  std::int32_t count = 0;
  double length = 0, width = 0;
  auto r = R(10, 4, 9);
  const double score = h.SingleStrip({100, 100}, 0, *r, list, count, length, width);
  // 10 of 100 left empty, the row penalty and its cosine cancel, doubled for one orientation.
  EXPECT_NEAR(score, 0.2, 1e-12);
  // Ten boxes of length 10 would fit into 100, but there are only nine copies, so the row ends at
  // 90.
  EXPECT_EQ(count, 9);
  EXPECT_EQ(list.size(), 9u);
  EXPECT_DOUBLE_EQ(length, 90);
  EXPECT_DOUBLE_EQ(width, 4);
  for (const TNestedRectangle& p : list) EXPECT_FALSE(p.IsRotate);
}

TEST(SingleStrip, NoStandingBlockAboveTwoThirdsOrAtHalfMismatch) {
  const TStripHelper h(90);
  struct TCase {
    double x, y, PX, PY;
  };
  // Long side 70 above 2/3 of 100; a 15 × 10 box whose one standing row overhangs by exactly half a
  // lying row (2/3 of 30 holds one row only).
  for (const TCase c : {TCase{10, 70, 200, 100}, TCase{15, 10, 100, 30}}) {
    TNestedRectList list;
    std::int32_t count = 0;
    double length = 0, width = 0;
    auto r = R(c.x, c.y, 100);
    // Only the placements and the width matter here, so the score is dropped. In both cases one
    // lying row remains, with the short side of 10 as its width.
    h.SingleStrip({c.PX, c.PY}, 0, *r, list, count, length, width);
    ASSERT_FALSE(list.empty());
    const bool lying = c.x < c.y;  // a lying copy of a standing box is turned
    for (const TNestedRectangle& p : list) EXPECT_EQ(p.IsRotate, lying) << c.x;
    EXPECT_DOUBLE_EQ(width, std::min(c.x, c.y));
  }
}

TEST(SingleStrip, StripAsWideAsThePlateIsNoStrip) {
  // Two squares fill the length exactly, but the row is as wide as the plate: its penalty has no
  // positive cosine, so it never wins.
  const TStripHelper h(50);
  TNestedRectList list;
  std::int32_t count = 0;
  double length = 0, width = 0;
  auto r = R(100, 100, 4);
  EXPECT_GE(h.SingleStrip({200, 100}, 0, *r, list, count, length, width), 1.0);
  TRectPartList rects;
  rects.Add(R(100, 100, 4));
  // Starts as true so that the false below shows that StripProc writes the flag when it finds
  // nothing.
  bool accepted = true;
  EXPECT_EQ(h.StripProc({200, 100}, 0, rects, accepted), nullptr);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(rects[0]->Amount, 4);
}

TEST(Strips, EveryStripFitsThePlateAndKeepsTheSpacing) {
  struct TCase {
    double x, y;
    std::int32_t n;
  };
  const TPoint2D P(300, 120);
  // Spacing 0 lets neighbours touch, while spacing 2 has to show up between copies and in the
  // strip's size.
  for (double g : {0.0, 2.0}) {
    TRectPartList rects;
    for (const TCase c : {TCase{30, 20, 40}, TCase{20, 45, 25}, TCase{17, 11, 60}, TCase{52, 33, 5}})
      rects.Add(R(c.x, c.y, c.n));
    const TStripHelper h(70);
    auto strips = h.StripAll(P, g, rects, 100);
    ASSERT_GT(strips->Count(), 0);
    for (std::int32_t i = 0; i < strips->Count(); ++i) {
      const TNestStrip& s = *(*strips)[i];
      ASSERT_TRUE(s.Nested);
      // Amount0 and Amount1 count the copies of the two parts in one strip, and Nested holds the
      // placements of that one strip. Amount says how often the strip is repeated, so a strip uses
      // Amount0 × Amount copies of its first part.
      EXPECT_EQ(static_cast<std::int32_t>(s.Nested->size()), s.Amount0 + s.Amount1);
      EXPECT_GE(s.Amount, 1);
      ExpectValid(*s.Nested, P, g);
      // The box starts out empty and grows by what the copies really cover, so the recorded size
      // is compared with the placements and not with the search's own sums.
      TRect2D box = TRect2D::Invalid();
      for (const TNestedRectangle& p : *s.Nested) box.Extend(Covered(p));
      EXPECT_NEAR(box.Width(), s.Width, 1e-9);
      EXPECT_NEAR(box.Height(), s.Height, 1e-9);
    }
    // Successive strips draw on the same amounts, so a strip that used more copies than were left
    // would show as a negative amount.
    for (std::int32_t i = 0; i < rects.Count(); ++i) EXPECT_GE(rects[i]->Amount, 0);
  }
}

TEST(PairStrip, PairFitsThePlateAndOversizedPairsAreNone) {
  const TStripHelper h(80);
  const TPoint2D P(200, 90);
  auto a = R(90, 20, 30);
  auto b = R(25, 14, 30);
  TNestedRectList list;
  std::int32_t ca = 0, cb = 0;
  double length = 0, width = 0;
  const double score = h.PairStrip(P, 1.0, *a, *b, list, ca, cb, length, width);
  ASSERT_LT(score, 1.0);
  EXPECT_EQ(static_cast<std::int32_t>(list.size()), ca + cb);
  ExpectValid(list, P, 1.0);
  TNestedRectList none;
  // At 500 × 500 it fits the 200 × 90 plate in neither orientation. The variables still hold the
  // values of the strip found above, so the 0 shows that PairStrip resets the width on failure,
  // where SingleStrip leaves its outputs alone.
  auto tiny = R(500, 500, 3);
  EXPECT_EQ(h.PairStrip(P, 1.0, *tiny, *tiny, none, ca, cb, length, width), 1.0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(width, 0.0);
}

// --- Choosing and sequencing ---

TEST(StripSearch, EmptyListsZeroCountAndHighLevels) {
  TRectPartList empty;
  bool accepted = true;
  const TStripHelper h(90);
  EXPECT_EQ(h.StripProc({100, 100}, 0, empty, accepted), nullptr);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(h.StripAll({100, 100}, 0, empty, 5)->Count(), 0);

  TRectPartList rects;
  rects.Add(R(10, 4, 50));
  EXPECT_EQ(h.StripAll({100, 100}, 0, rects, 0)->Count(), 0);
  EXPECT_LT(rects[0]->Amount, 50);  // the strip taken is dropped, its copies stay taken

  TRectPartList again;
  again.Add(R(10, 4, 50));
  // With a level above 100 no strip is accepted and no copies are taken, unlike the count of 0
  // above, where the amount drops although nothing is returned.
  EXPECT_EQ(TStripHelper(101).StripAll({100, 100}, 0, again, 5)->Count(), 0);
  EXPECT_EQ(again[0]->Amount, 50);
}

TEST(StripSearch, StopsWhenTheBlockNesterStops) {
  TRectPartList rects;
  rects.Add(R(10, 4, 50));
  // The stop flag is static and shared by every test in the process. It is cleared before the
  // checks, and nothing that could leave the test early may come between the two calls, or later
  // searches would stop too.
  TBlockNester::SetTerminate(true);
  const std::int32_t strips = TStripHelper(90).StripAll({100, 100}, 0, rects, 5)->Count();
  TBlockNester::SetTerminate(false);
  EXPECT_EQ(strips, 0);
  EXPECT_LT(rects[0]->Amount, 50);  // the one strip taken keeps its copies
}

TEST(StripSearch, TakesAmountsOnlyForReturnedStrips) {
  TRectPartList rects;
  rects.Add(R(10, 4, 50));
  rects.Add(R(13, 7, 20));
  const TStripHelper h(80);
  bool accepted = false;
  std::unique_ptr<TNestStrip> s = h.StripProc({100, 100}, 0, rects, accepted);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(accepted);
  // ScoreRate is 1 minus the score, so a higher rate is better. Level 80 lets scores up to 0.8
  // through, which is a rate of at least 0.2.
  EXPECT_GE(s->ScoreRate, 0.2);
  // StripProc has already taken the copies, so what is left plus what the strip uses must give the
  // starting amount. With 10 copies per strip and 2 strips, 50 would have become 30.
  const std::int32_t used0 = s->Amount0 * s->Amount;
  EXPECT_EQ(s->Part0->Amount + used0, s->Part0 == rects[0] ? 50 : 20);
}

TEST(StripSearch, SingleAndPairProcAcceptAtOrAboveTheThreshold) {
  // Unused wrappers keep their own sense: a strip only when the score reaches 1 - level / 100.
  auto r = R(10, 4, 9);  // scores 0.2
  bool accepted = false;
  // Level 90 puts the threshold at 0.1, which the score of 0.2 reaches. Level 50 below puts it at
  // 0.5, so the same strip is refused.
  std::unique_ptr<TNestStrip> low = TStripHelper(90).SingleProc({100, 100}, 0, *r, accepted);
  ASSERT_NE(low, nullptr);
  EXPECT_TRUE(accepted);
  EXPECT_NEAR(low->ScoreRate, 0.8, 1e-12);
  EXPECT_EQ(low->Amount, 1);
  // Unlike StripProc, SingleProc leaves the amount as it was even when it returns a strip.
  EXPECT_EQ(r->Amount, 9);
  EXPECT_EQ(TStripHelper(50).SingleProc({100, 100}, 0, *r, accepted), nullptr);
  EXPECT_FALSE(accepted);
  auto a = R(90, 20, 30), b = R(25, 14, 30);
  // The same pair and plate as in the PairStrip test, where the score is below 1. Level 99 asks
  // for only 0.01, while level 0 asks for 1, which this pair cannot reach.
  std::unique_ptr<TNestStrip> pair = TStripHelper(99).PairProc({200, 90}, 1, *a, *b, accepted);
  ASSERT_NE(pair, nullptr);
  EXPECT_FALSE(pair->isSingle);
  EXPECT_EQ(pair->Part1, b.get());
  EXPECT_EQ(TStripHelper(0).PairProc({200, 90}, 1, *a, *b, accepted), nullptr);
  EXPECT_FALSE(accepted);
}

TEST(RectPartList, FirstLargerByBinarySearch) {
  TRectPartList list;
  EXPECT_EQ(list.FirstWidthLarger(1), -1);
  EXPECT_EQ(list.FirstXWidthLarger(1), -1);
  for (double s : {30.0, 5.0, 12.0, 12.0, 20.0}) list.Add(R(s, 100, 1));
  // The binary search needs the list sorted by the same key first. The order becomes 5, 12, 12,
  // 20, 30: asking for 12 skips both equal entries and gives index 3, and asking for 30 gives -1
  // because nothing is strictly larger.
  list.SortByWidth();
  EXPECT_EQ(list.FirstWidthLarger(4), 0);
  EXPECT_EQ(list.FirstWidthLarger(12), 3);
  EXPECT_EQ(list.FirstWidthLarger(29.9), 4);
  EXPECT_EQ(list.FirstWidthLarger(30), -1);
  list.SortByXWidth();
  EXPECT_EQ(list.FirstXWidthLarger(11.9), 1);
}

TEST(StripModel, SingleAngleAndBiggerRect) {
  auto a = R(10, 5, 3);
  auto b = R(20, 5, 3);
  TNestStrip s;
  s.isSingle = true;
  s.Part0 = a.get();
  s.Nested = std::make_unique<TNestedRectList>();
  // The fields are the part, whether the copy is turned, and its translation. Two turned copies
  // share one angle; the unturned third one below breaks that.
  s.Nested->push_back({a.get(), true, {}});
  s.Nested->push_back({a.get(), true, {20, 0}});
  EXPECT_TRUE(s.SingleAngle());
  s.Nested->push_back({a.get(), false, {40, 0}});
  EXPECT_FALSE(s.SingleAngle());
  EXPECT_EQ(s.BiggerRect(), a.get());
  s.isSingle = false;
  // Part1 counts only once isSingle is false; then 20 × 5 beats 10 × 5.
  s.Part1 = b.get();
  EXPECT_EQ(s.BiggerRect(), b.get());
  EXPECT_FALSE(s.SingleAngle());
}

// --- Plate-filling strips ---

TEST(PlateStrips, TallPlatesGiveNothing) {
  // The two rectangles would stand side by side, 40 + 1 + 55 = 96 within 100 and 90 within 120, so
  // it is the plate being higher than long that makes both searches return nothing.
  const TStripHelper h(80);
  TRectPartList rects;
  rects.Add(R(40, 90, 4));
  rects.Add(R(55, 90, 4));
  EXPECT_EQ(h.PairStrips({100, 120}, 1, rects)->Count(), 0);
  EXPECT_EQ(h.StripFull({100, 120}, 1, *rects[0], rects, 3)->Count(), 0);
}

TEST(PlateStrips, PairStripsFillThePlateAndNeedTwoCopiesForASelfPair) {
  const TStripHelper h(80);
  const TPoint2D P(100, 95);
  TRectPartList rects;
  // Standing, this one is 49 wide and pairs with a 48: 49 + 1 + 48 = 98 fits 100. That uses its
  // only copy and leaves two of the 48s, which pair with each other at 48 + 1 + 48 = 97, so the
  // second rectangle ends at 0.
  rects.Add(R(90, 49, 1));  // the widest, lying: turned to stand
  rects.Add(R(48, 90, 3));
  auto strips = h.PairStrips(P, 1, rects);
  ASSERT_GT(strips->Count(), 0);
  for (std::int32_t i = 0; i < strips->Count(); ++i) {
    const TNestStrip& s = *(*strips)[i];
    EXPECT_FALSE(s.isSingle && s.Part0->XExtent() == 90);  // no self-pair of the one-copy rectangle
    EXPECT_GE(s.Amount, 1);
    ExpectValid(*s.Nested, P, 1);
  }
  const TNestStrip& first = *(*strips)[0];
  EXPECT_EQ(first.Part0->XExtent(), 90);
  EXPECT_TRUE((*first.Nested)[0].IsRotate);
  EXPECT_EQ(rects[1]->Amount, 0);  // the rest of the 48-wide copies paired with themselves
}

TEST(PlateStrips, PairStripsXCountsAndLeavesAmounts) {
  const TStripHelper h(80);
  const TPoint2D P(100, 200);
  TRectPartList two;
  // The widths give 30 + 1 + 68 = 99 of 100, so this pair fits across the plate.
  two.Add(R(30, 49, 5));
  two.Add(R(68, 50, 5));
  auto one = h.PairStripsX(P, 1, two);
  EXPECT_LE(one->Count(), 1);
  ASSERT_EQ(one->Count(), 1);
  // PairStripsX only proposes pairs: the repeat count stays 0 and no copies are taken, where
  // PairStrips returns at least 1 and uses copies up.
  EXPECT_EQ((*one)[0]->Amount, 0);
  ExpectValid(*(*one)[0]->Nested, P, 1);
  EXPECT_EQ(two[0]->Amount, 5);
  TRectPartList many;
  for (std::int32_t i = 0; i < 9; ++i) many.Add(R(44 + i, 30, 1));
  EXPECT_LE(h.PairStripsX(P, 1, many)->Count(), 3);
  TRectPartList single;
  // Two copies would fit at 49 + 1 + 49 = 99, yet PairStripsX does not pair a rectangle with
  // itself, as PairStrips does.
  single.Add(R(49, 30, 5));
  EXPECT_EQ(h.PairStripsX(P, 1, single)->Count(), 0);
}

TEST(PlateStrips, StripFullIsBestFirstAndCapped) {
  const TStripHelper h(60);
  const TPoint2D P(300, 100);
  // The key is kept out of the candidate list. There are three candidates and a cap of 2, so the
  // cap can take effect.
  auto key = R(40, 90, 40);
  TRectPartList rects;
  rects.Add(R(25, 80, 30));
  rects.Add(R(90, 33, 30));
  rects.Add(R(18, 85, 30));
  auto strips = h.StripFull(P, 1, *key, rects, 2);
  ASSERT_GT(strips->Count(), 0);
  EXPECT_LE(strips->Count(), 2);
  for (std::int32_t i = 0; i < strips->Count(); ++i) {
    ExpectValid(*(*strips)[i]->Nested, P, 1);
    if (i > 0) {
      EXPECT_GE((*strips)[i - 1]->ScoreRate, (*strips)[i]->ScoreRate);
    }
  }
  EXPECT_EQ(h.StripFull(P, 1, *key, rects, 0)->Count(), 0);
}

// --- The strip generator on input parts ---

namespace {

// Parts owns the input parts and Shapes only refers to them. Growing the vector moves the owning
// pointers but not the parts, so the addresses in Shapes and those returned by Add stay valid.
// Groups made from the shapes refer to these parts too, so the job must outlive them.
struct TStripJob : TPairJob {
  explicit TStripJob(double gap) : TPairJob(gap) {}
  TNestPart* Add(const TVHPolygonList& outline, std::int32_t amount) {
    Parts.push_back(Part(outline, Gap, amount));
    Shapes.Add(Parts.back().get());
    return Parts.back().get();
  }
  std::vector<std::unique_ptr<TNestPart>> Parts;
  TNestPartShapes Shapes;
};

TVHPolygonList MovedRect(double x0, double y0, double w, double h) {
  return Poly({{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}});
}

// Every pair of the group's members keeps the spacing, and the group fits the plate box.
void ExpectGroupValid(TNestPartGroup& g, double gap, double PX, double PY) {
  const TNestedParts& m = g.NestedParts();
  for (std::int32_t i = 0; i < m.Count(); ++i)
    for (std::int32_t j = i + 1; j < m.Count(); ++j)
      EXPECT_TRUE(KeepSpacing(Placed(*m[i]->Part(), m[i]->Radian(), m[i]->Trans()),
                              Placed(*m[j]->Part(), m[j]->Radian(), m[j]->Trans()), gap))
          << i << " " << j;
  // Only the size of the group's box is compared with the plate, since a group may lie anywhere
  // relative to the origin.
  const TRect2D box = m.BoundBox();
  EXPECT_LE(box.Width(), PX + 1e-6);
  EXPECT_LE(box.Height(), PY + 1e-6);
}

}  // namespace

TEST(StripGen, StripAllCountsAndFilters) {
  TStripJob job(1.0);
  TStripGen gen(300, 120, 1.0);
  job.Add(Rect(30, 20), 40);
  EXPECT_EQ(gen.StripAll(job.Shapes, 0, 80)->Count(), 0);  // one shape
  job.Add(Triangle(30, 20), 40);                          // fails the fill ratio
  EXPECT_EQ(gen.StripAll(job.Shapes, 0, 80)->Count(), 0);  // one qualifying: 0 strips asked
  job.Add(Rect(17, 11), 60);
  job.Add(MovedRect(5, 7, 52, 33), 6);
  // A count of 0 lets the generator choose: one strip fewer than there are qualifying rectangles.
  // The triangle does not count, so 30 × 20, 17 × 11 and 52 × 33 allow two.
  auto groups = gen.StripAll(job.Shapes, 0, 70);
  ASSERT_GT(groups->Count(), 0);
  EXPECT_LE(groups->Count(), 2);  // three rectangles: two strips at most
  for (TNestPartGroup* g : *groups) {
    auto* strip = dynamic_cast<TNestStripGroup*>(g);
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->IsCommoned());
    EXPECT_EQ(strip->RotCount(), 0);
    EXPECT_GT(strip->GetScore(), 0.0);
    ExpectGroupValid(*strip, 1.0, 300, 120);
    // Never a strip of one orientation only.
    bool mixed = false;
    // Comparing with the first member is enough: if none differs from it in angle or in part, the
    // whole group is uniform.
    for (TNestedPart* p : strip->NestedParts())
      mixed = mixed || std::fabs(p->Radian() - strip->NestedParts()[0]->Radian()) > 1e-9 ||
              p->Part() != strip->NestedParts()[0]->Part();
    EXPECT_TRUE(mixed);
  }
}

TEST(StripGen, ShiftedBoxesAreMovedBackAndOriginBoxesKeepTranslations) {
  // The same strips from a rectangle drawn away from the origin and from one drawn at it.
  TStripJob atOrigin(1.0), shifted(1.0);
  atOrigin.Add(Rect(20, 10), 30);
  atOrigin.Add(Rect(13, 7), 30);
  // The corner at (5, 7) has to be taken out of the translation. An unturned copy meant for (0, 0)
  // is moved by (-5, -7); for a turned copy the offset turns as well, to (-7, 5), so its
  // translation changes by (7, -5).
  shifted.Add(MovedRect(5, 7, 20, 10), 30);
  shifted.Add(Rect(13, 7), 30);
  TStripGen gen(100, 60, 1.0);
  auto a = gen.StripAll(atOrigin.Shapes, 0, 70);
  auto b = gen.StripAll(shifted.Shapes, 0, 70);
  ASSERT_GT(a->Count(), 0);
  ASSERT_EQ(a->Count(), b->Count());
  for (std::int32_t i = 0; i < a->Count(); ++i) {
    const TNestedParts& ma = (*a)[i]->NestedParts();
    const TNestedParts& mb = (*b)[i]->NestedParts();
    ASSERT_EQ(ma.Count(), mb.Count());
    for (std::int32_t k = 0; k < ma.Count(); ++k) {
      // The boxes are compared and not the translations, because the translations differ between
      // the two drawings even where the copies cover the same place.
      const TRect2D ba = ma[k]->BoundBox(), bb = mb[k]->BoundBox();
      EXPECT_NEAR(ba.xmin, bb.xmin, 1e-6);
      EXPECT_NEAR(ba.ymin, bb.ymin, 1e-6);
      EXPECT_NEAR(ba.xmax, bb.xmax, 1e-6);
      // At the origin the translation is the strip's own: the box corner of an unturned copy,
      // the right edge of a turned one.
      if (std::fabs(ma[k]->Radian()) < 1e-12) {
        EXPECT_EQ(ma[k]->Trans(), TPoint2D(ba.xmin, ba.ymin));
      } else {
        EXPECT_NEAR(ma[k]->Trans().x, ba.xmax, 1e-9);
      }
    }
    ExpectGroupValid(*(*b)[i], 1.0, 100, 60);
  }
}

TEST(StripGen, TypeCheckAndMissingRectangle) {
  TStripJob job(1.0);
  job.Add(Rect(30, 20), 40);
  // This shape is not a TNestPart. The list takes it without complaint, and the error comes only
  // when StripAll reads the shapes.
  TTestShape other(&job.Doc, Rect(30, 20));
  job.Shapes.Add(&other);
  TStripGen gen(300, 120, 1.0);
  EXPECT_EQ(NestErrorOf([&] { gen.StripAll(job.Shapes, 0, 80); }), "Invalid class typecast");
  // This rectangle was not made from an input shape, so the generator finds no part for it and
  // raises an error instead of building a group.
  auto rect = R(10, 10, 1);
  TNestStrip strip;
  strip.Part0 = rect.get();
  EXPECT_EQ(NestErrorOf([&] { gen.GenGroupFromStrip(strip); }), "Error in Strip Calc!");
  // The result is a null pointer and not an empty list, so it has to be tested before use.
  EXPECT_EQ(gen.FullPlateStrips(job.Shapes, 80), nullptr);
}

TEST(StripGen, StripFullKeyLengthBounds) {
  TStripJob job(1.0);
  // The key's longer side must reach 54 here, which is 90 % of 60 % of the plate's 100, and must
  // not exceed 100. The 25 × 80 part is there so that the empty results don't come from a lack of
  // partners.
  TNestPart* shortKey = job.Add(Rect(40, 50), 20);
  TNestPart* longKey = job.Add(Rect(40, 130), 20);
  job.Add(Rect(25, 80), 20);
  TStripGen gen(300, 100, 1.0);
  EXPECT_EQ(gen.StripFull(shortKey, job.Shapes, 60)->Count(), 0);  // 50 < 100 × 60 × 0.9 %
  EXPECT_EQ(gen.StripFull(longKey, job.Shapes, 60)->Count(), 0);   // longer than the plate
}

TEST(StripGen, YPairGroupsTurnedAndCommonedOnlyWithoutGap) {
  for (double gap : {0.0, 1.0}) {
    TStripJob job(gap);
    job.Add(Rect(30, 49), 6);
    job.Add(Rect(68, 50), 6);
    // The pair measures 30 + 68 plus the gap, 98 or 99, which is too long for the 80 but fits the
    // 100. Turned, it is about 50 wide and runs along Y.
    TStripGen gen(80, 100, gap);
    auto groups = gen.YPairGroups(job.Shapes, 90);
    ASSERT_EQ(groups->Count(), 1) << gap;
    TNestPartGroup& g = *(*groups)[0];
    EXPECT_EQ(g.IsCommoned(), gap == 0.0);
    const TRect2D box = g.NestedParts().BoundBox();
    EXPECT_GT(box.Height(), box.Width());  // the pair across the plate, turned to run along Y
    ExpectGroupValid(g, gap, 80, 100);
    // Strips from StripAll are not marked as commoned even at gap 0; only the pair groups are.
    auto pairs = gen.StripAll(job.Shapes, 0, 90);
    for (TNestPartGroup* p : *pairs) EXPECT_FALSE(p->IsCommoned());
  }
}

TEST(StripGen, AdjustToCommonLeavesGroupsWithCommonCutsAlone) {
  TNsParam param;
  param.CanCoedge = true;
  param.PartGapDist = 1.0;
  TStripJob job(1.0);
  job.Add(Rect(30, 20), 40);
  job.Add(Rect(17, 11), 60);
  job.Add(Rect(52, 33), 6);
  TStripGen gen(300, 120, 1.0);
  auto groups = gen.StripAll(job.Shapes, 0, 70);
  ASSERT_GT(groups->Count(), 0);
  // The last group is adjusted for real and the first is used for the refusal below. If there is
  // only one group, both are the same object, which still works because its common cuts are
  // cleared first.
  auto* fresh = dynamic_cast<TNestStripGroup*>((*groups)[groups->Count() - 1]);
  ASSERT_NE(fresh, nullptr);
  const double score = fresh->GetScore();
  TStripGen::AdjustToCommon(*fresh, param);
  EXPECT_FALSE(fresh->CoedgedGroups().empty());
  EXPECT_EQ(fresh->GetScore(), score);
  // Parts on common cuts touch without overlap.
  const TNestedParts& m = fresh->NestedParts();
  for (std::int32_t i = 0; i < m.Count(); ++i)
    for (std::int32_t j = i + 1; j < m.Count(); ++j)
      EXPECT_LT(GrownOverlap(Placed(*m[i]->Part(), m[i]->Radian(), m[i]->Trans()),
                             Placed(*m[j]->Part(), m[j]->Radian(), m[j]->Trans()), -0.0005),
                1e-9);
  auto* strip = dynamic_cast<TNestStripGroup*>((*groups)[0]);
  ASSERT_NE(strip, nullptr);
  strip->CoedgedGroups().clear();
  // One entry is enough to mark the group as done, even an empty one. AdjustToCommon must then add
  // no entry and move no part.
  strip->CoedgedGroups().push_back(std::make_unique<TGroup<TNestedPart*>>());
  std::vector<TPoint2D> before;
  for (TNestedPart* p : strip->NestedParts()) before.push_back(p->Trans());
  TStripGen::AdjustToCommon(*strip, param);
  ASSERT_EQ(strip->CoedgedGroups().size(), 1u);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(strip->NestedParts()[static_cast<std::int32_t>(i)]->Trans(), before[i]);
}
