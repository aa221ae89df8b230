// Placed parts, their lists and the common-edge groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/GeometricPack.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

}  // namespace

// With no items the yes/no questions hold vacuously and the minimum ratio stays at 1.0, while sums
// and counts give 0. Callers that need to know whether there was anything to measure must test for
// emptiness themselves.
TEST(NestedParts, EmptyList) {
  TNestedParts list;
  EXPECT_TRUE(list.IsFromPart(nullptr));
  EXPECT_TRUE(list.IsAllRect());
  EXPECT_TRUE(list.IsAllSinglePart());
  EXPECT_EQ(list.MinFillRatio(), 1.0);
  EXPECT_FALSE(list.BoundBox().IsValid());
  EXPECT_EQ(list.FillRatio(), 0.0);
  EXPECT_EQ(list.GetPartMaxCount(0), 0);
  EXPECT_EQ(list.MaxEncircleArea(), 0.0);
  EXPECT_TRUE(list.BoundBoxUnion(1.0).empty());
  EXPECT_FALSE(list.CheckCollision(0.0, true));
  // GetGeoInfo is the exception among these calls: it throws on an empty list. The try block lets
  // the message text be compared, and FAIL() catches a call that returns normally.
  try {
    list.GetGeoInfo();
    FAIL();
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "Empty NestedParts!");
  }
}

TEST(NestedParts, Ownership) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  TNestedParts owning;
  TNestedPart* a = owning.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0));
  // The id is copied now because `a` dangles once the part is destroyed, yet the register still
  // has to be asked about it afterwards.
  const std::int64_t id = a->GetID();
  TNestedParts borrowed(false);
  borrowed.Add(a);
  // The argument type has to match the list's ownership. A unique_ptr is refused by a list that
  // could not free it, and a raw pointer by a list that would free something it was never given.
  EXPECT_THROW(borrowed.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0)), ENestError);
  EXPECT_THROW(owning.Add(a), ENestError);
  EXPECT_EQ(borrowed.Remove(a), 0);  // a non-owning list frees nothing
  EXPECT_EQ(f.Doc.GetNestedPart(id), a);
  // Extract takes the part out of the list without destroying it. The part, and with it the
  // register entry, ends only at the reset below.
  std::unique_ptr<TNestedPart> taken = owning.Extract(0);
  EXPECT_TRUE(owning.Empty());
  taken.reset();
  TCerrCapture capture;
  EXPECT_EQ(f.Doc.GetNestedPart(id), nullptr);
  EXPECT_THROW(owning[0], ENestError);
}

TEST(NestedParts, RangesHandOverAndDelete) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  // Returns the ids in list order, so that parts can still be told apart after some of them have
  // been freed.
  auto fill = [&](TNestedParts& list, int n) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(i, 0), 0.0))->GetID());
    return ids;
  };
  // The hand-over: the source's flag switched off, the owning list takes the items.
  TNestedParts source;
  const std::vector<std::int64_t> ids = fill(source, 4);
  // Switching the flag off before AddRange is what lets `source` keep its four pointers as mere
  // references. Left on, the source would be emptied, as happens to `more` below.
  source.SetOwnsObjects(false);
  TNestedParts target;
  target.AddRange(source);
  EXPECT_EQ(target.Count(), 4);
  EXPECT_EQ(source.Count(), 4);
  // A non-owning list only refers; an owning source hands its items over and is left empty.
  TNestedParts refs(false);
  refs.AddRange(target);
  EXPECT_EQ(target.Count(), 4);
  TNestedParts more;
  fill(more, 2);
  // Both lists own here, so the two parts move across: 4 + 2 = 6 in the target and none left in
  // `more`.
  target.AddRange(more);
  EXPECT_EQ(target.Count(), 6);
  EXPECT_TRUE(more.Empty());
  EXPECT_THROW(target.AddRange(target), ENestError);
  // Both lists refer to parts that the target is about to free, so they are cleared first. Neither
  // owns anything, so clearing them destroys no part, and the target can still be read below.
  source.Clear();
  refs.Clear();
  // DeleteRange frees what an owning list holds; a bad range changes nothing.
  EXPECT_THROW(target.DeleteRange(5, 2), ENestError);
  // The arguments are start and count. With six items, start 5 and count 2 would run to index 6,
  // one past the end, and -1 lies before the beginning. Both are refused as a whole, without
  // deleting the part of the range that does exist.
  EXPECT_THROW(target.DeleteRange(-1, 1), ENestError);
  EXPECT_EQ(target.Count(), 6);
  // Removes indexes 1 and 2, so the part that was at index 3 moves up to index 1 and 6 - 2 = 4
  // remain. The empty range after it is accepted and changes nothing.
  target.DeleteRange(1, 2);
  target.DeleteRange(0, 0);
  ASSERT_EQ(target.Count(), 4);
  EXPECT_EQ(target[0]->GetID(), ids[0]);
  EXPECT_EQ(target[1]->GetID(), ids[3]);
  EXPECT_EQ(f.Doc.GetNestedPart(ids[1]), nullptr);
  EXPECT_EQ(f.Doc.GetNestedPart(ids[2]), nullptr);
}

// The four placements overlap in different ways: three share y = 7, x = 0 and x = 5 occur twice
// each, and the last two have the same position but differ in angle.
TEST(NestedParts, PartMaxCountByMode) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  TNestedParts list;
  list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(0, 0), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(0, 7), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(5, 7), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(5, 7), Pi / 2));
  struct TCase {
    std::int32_t Mode;
    std::int32_t Expected;
  };
  // The mode is streamed into the message, because otherwise a failure in the loop would not tell
  // which row it came from.
  for (const TCase c : {TCase{-1, 2}, TCase{0, 3}, TCase{1, 2}, TCase{7, 1}})
    EXPECT_EQ(list.GetPartMaxCount(c.Mode), c.Expected) << c.Mode;
}

TEST(NestedPart, GeometryAndMeasures) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 30, 10);
  // The constructor takes radians. The 30 x 10 rectangle turned by 90 degrees covers x -10..0 and
  // y 0..30, and the move by (50, 5) gives (40, 5)-(50, 35).
  TNestedPart placed(nullptr, part.get(), TPoint2D(50, 5), Pi / 2);
  // Turned by a further 90 degrees about the origin: the part at 180 degrees, moved to (−5, 50).
  const TRect2D turned = placed.BoundBoxOfAngle(90.0);
  // BoundBoxOfAngle takes degrees and turns the position along with the shape. At 180 degrees the
  // part covers x -30..0 and y -10..0; adding (-5, 50) gives x -35..-5 and y 40..50. The placement
  // itself is not altered, as the outline below shows.
  EXPECT_NEAR(turned.xmin, -35.0, 1e-9);
  EXPECT_NEAR(turned.xmax, -5.0, 1e-9);
  EXPECT_NEAR(turned.ymin, 40.0, 1e-9);
  EXPECT_NEAR(turned.ymax, 50.0, 1e-9);
  const TVPolyline2D outline = placed.Outline();
  EXPECT_NEAR(outline.BoundBox().xmin, 40.0, 1e-9);
  // The absolute value keeps the check independent of the direction in which the outline runs,
  // since a signed area changes sign with it.
  EXPECT_NEAR(std::fabs(outline.Area()), 300.0, 1e-9);
  EXPECT_NEAR(placed.GetPolygons().BoundBox().ymax, 35.0, 1e-9);
  EXPECT_EQ(placed.GetOriginPart(), part.get());

  // IsWelt: the box is (40, 5)-(50, 35).
  EXPECT_TRUE(placed.IsWelt(TRect2D(0, 0, 50.0029, 100)));
  // An edge counts as lying on the rectangle's edge up to a distance of 0.003. The right side at x
  // = 50 passes against 50.0029 and fails against 50.0031; the left side at x = 40 is tried in the
  // same way. The other rectangle edges are kept far off so that they cannot give the answer.
  EXPECT_FALSE(placed.IsWelt(TRect2D(0, 0, 50.0031, 100)));
  EXPECT_TRUE(placed.IsWelt(TRect2D(39.997, -100, 200, 100)));
  EXPECT_FALSE(placed.IsWelt(TRect2D(39.9969, -100, 200, 100)));

  // SameAs compares placements with a tolerance: 5e-7 in y is taken as equal, 0.01 is not. Ids
  // play no part, since the clone below has another id and still compares as the same.
  TNestedPart twin(nullptr, part.get(), TPoint2D(50, 5 + 5e-7), Pi / 2);
  TNestedPart other(nullptr, part.get(), TPoint2D(50, 5.01), Pi / 2);
  EXPECT_TRUE(placed.SameAs(twin));
  EXPECT_FALSE(placed.SameAs(other));
  // A clone is a part in its own right, entered in the document under a new id, so looking up that
  // id yields the clone and not its source.
  const std::unique_ptr<TNestedPart> clone = placed.Clone();
  EXPECT_NE(clone->GetID(), placed.GetID());
  EXPECT_TRUE(placed.SameAs(*clone));
  EXPECT_EQ(f.Doc.GetNestedPart(clone->GetID()), clone.get());
}

// The hole is deducted only if the given shape's hull, enlarged by the factor 1.002, fits into its
// area. The first shape comes to exactly 2500 and gives 10000 - 2500 = 7500. The second comes to
// about 2500.01, so the hole counts as used up and the full 10000 is returned.
TEST(NestedPart, ActualAreaAtTheHoleBound) {
  TJobFixture f;
  TVHPolygon frame(RectRing(0, 0, 100, 100));
  frame.Add(RectRing(10, 10, 60, 60));  // hole of 2500
  auto framePart = TNestPart::CreateTemp(&f.Doc, frame, 1, 0.0);
  TNestedPart placed(nullptr, framePart.get(), TPoint2D(), 0.0);
  TTestShape fits(&f.Doc), tooBig(&f.Doc);
  fits.SetHull(2500.0 / 1.002);
  tooBig.SetHull(2500.0 / 1.002 + 0.01);
  EXPECT_NEAR(placed.ActualArea(&fits), 7500.0, 1e-9);
  EXPECT_NEAR(placed.ActualArea(&tooBig), 10000.0, 1e-9);
}

TEST(NestedParts, ListMeasures) {
  TJobFixture f;
  auto a = RectPart(f.Doc, 10, 10, 5, 2.0);
  auto b = RectPart(f.Doc, 20, 5, 5);
  TTestGroup group(&f.Doc, RectList(0, 0, 4, 4));
  TNestedParts list;
  list.Add(std::make_unique<TNestedPart>(nullptr, a.get(), TPoint2D(0, 0), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, a.get(), TPoint2D(10, 0), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, b.get(), TPoint2D(0, 20), 0.0));
  // Two squares of 100 and one rectangle of 20 x 5 make 300. PartCount below counts different
  // shapes, not placements, hence 2 for three items.
  EXPECT_NEAR(list.Area(), 300.0, 1e-9);
  EXPECT_EQ(list.PartCount(), 2);
  EXPECT_EQ(list.PartNested(a.get()), 2);
  EXPECT_FALSE(list.IsFromPart(a.get()));
  EXPECT_EQ(list.GetPartNested(a.get())->Count(), 2);
  // The filtered list only refers to the items. It is a temporary here, and if it owned them its
  // end would free parts that `list` still holds.
  EXPECT_FALSE(list.GetPartNested(a.get())->OwnsObjects());
  EXPECT_TRUE(list.IsAllSinglePart());
  EXPECT_EQ(list.TotalOutlinePoints(), 15u);
  EXPECT_EQ(list.ToCoedgeGroup().size(), 3u);

  // Counts and deductions: once per placed part.
  const TShapeCountDict counts = list.CollectPartsAmount();
  EXPECT_EQ(counts.Items(a.get()), 2);
  EXPECT_EQ(counts.Items(b.get()), 1);
  TShapeCountDict amounts;
  amounts.Add(a.get(), 10);
  // The factor applies to each placement: two of `a` at 3 apiece take 10 down to 4. Shape `b` has
  // no entry in the dictionary, and the call does not throw over it.
  list.DeductAmount(amounts, 3);
  EXPECT_EQ(amounts.Items(a.get()), 4);

  // The boxes grown by half the first shape's spacing (1) plus 0.5: the two touching squares
  // merge with the rectangle above them into one loop.
  const TVPolyline2DList loops = list.BoundBoxUnion(0.5);
  // Each box grows by 1 + 0.5 = 1.5, so the squares reach up to y = 11.5 while the rectangle
  // starts at 20 - 1.5 = 18.5. With 4.0 the growth is 5 and both meet exactly at y = 15, which is
  // enough to join them.
  ASSERT_EQ(loops.size(), 2u);  // (−1.5 .. 21.5) × (−1.5 .. 11.5) and the rectangle apart
  const TVPolyline2DList merged = list.BoundBoxUnion(4.0);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_GT(merged[0].Area(), 0.0);

  // One engine pack of all items at their places.
  const std::unique_ptr<TNestGeometricPack> pack = list.GetGeoInfo();
  ASSERT_EQ(pack->Count(), 3);
  EXPECT_EQ(pack->GetTrans(1), TPoint2D(10, 0));
  const TRect2D box = pack->BoundBox(0.0);
  // The right edge comes from the second square, 10 + 10, and from the rectangle, 0 + 20; the top
  // is the rectangle's 20 + 5.
  EXPECT_NEAR(box.xmax, 20.0, 1e-6);
  EXPECT_NEAR(box.ymax, 25.0, 1e-6);

  list.Add(std::make_unique<TNestedPart>(nullptr, &group, TPoint2D(), 0.0));
  EXPECT_FALSE(list.IsAllSinglePart());
  EXPECT_EQ(list.CollectPartsAmount().Count(), 2u);  // a group shape adds no input-part count
}

// The measure is the box area less the hull, 100 - 60 = 40, 100 - 90 = 10 and 100 - 70 = 30, and
// the result adds the two largest. With a single item it is that item's value alone.
TEST(NestedParts, EncircleAreaAndRectTest) {
  TJobFixture f;
  TTestShape s1(&f.Doc, RectList(0, 0, 10, 10)), s2(&f.Doc, RectList(0, 0, 10, 10)), s3(&f.Doc, RectList(0, 0, 10, 10));
  s1.SetHull(60);
  s2.SetHull(90);
  s3.SetHull(70);
  s1.SetFill(0.5);
  s2.SetFill(0.95);
  s3.SetFill(0.5);
  s3.SetFeature(2);
  TNestedParts list;
  list.Add(std::make_unique<TNestedPart>(nullptr, &s1, TPoint2D(), 0.0));
  EXPECT_NEAR(list.MaxEncircleArea(), 40.0, 1e-9);
  list.Add(std::make_unique<TNestedPart>(nullptr, &s2, TPoint2D(), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, &s3, TPoint2D(), 0.0));
  EXPECT_NEAR(list.MaxEncircleArea(), 70.0, 1e-9);  // 40 + 30
  EXPECT_NEAR(list.MinFillRatio(), 0.5, 1e-12);
  EXPECT_FALSE(list.IsAllRect());  // s1 is neither full nor rectangle-like
  // Without s1 each remaining shape passes on a different ground: s2 by its fill ratio of 0.95, s3
  // by its feature value although its ratio is just 0.5.
  list.Delete(0);
  EXPECT_TRUE(list.IsAllRect());
}

TEST(NestedPart, PlacedPartsKeepTheirPlace) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 10, 10);
  // Declared before the plate so that it is destroyed after it: the list owns the parts, and the
  // plate was handed a plain pointer to one of them.
  TNestedParts list;
  auto plate = RectPlate(f.Doc, 100, 100);
  TNestedPart* placed = list.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(10, 10), 0.0));
  TNestedPart* loose = list.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(30, 10), 0.0));
  plate->AddNestedPart(placed, true);
  ASSERT_TRUE(f.Engine.IsPlaced(placed->GetID()));
  // Once the engine knows the part as placed, the setters leave it alone without throwing. A
  // caller that needs to know whether a move took effect has to read the position back.
  placed->SetTrans(TPoint2D(50, 50));
  placed->SetRadian(1.0);
  EXPECT_EQ(placed->Trans(), TPoint2D(10, 10));
  EXPECT_EQ(placed->Radian(), 0.0);
  list.Translate(TPoint2D(1, 2));
  EXPECT_EQ(placed->Trans(), TPoint2D(10, 10));
  EXPECT_EQ(loose->Trans(), TPoint2D(31, 12));
  list.Rotate(Pi / 2);
  EXPECT_EQ(placed->Radian(), 0.0);
  // Rotate turns the position about the origin as well as the part: (31, 12) becomes (-12, 31),
  // and the angle grows by the same quarter turn.
  EXPECT_NEAR(loose->Trans().x, -12.0, 1e-9);
  EXPECT_NEAR(loose->Trans().y, 31.0, 1e-9);
  EXPECT_NEAR(loose->Radian(), Pi / 2, 1e-9);
}

TEST(NestedParts, CheckCollision) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 10, 10);
  TNestedParts apart, overlapping;
  apart.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  apart.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(10.5, 0), 0.0));
  overlapping.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  overlapping.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(5, 5), 0.0));
  overlapping.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(20, 0), 0.0));
  TNestedParts grazing;  // overlapping by 0.005, within the smallest tolerance 0.01
  grazing.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(0, 0), 0.0));
  grazing.Add(std::make_unique<TNestedPart>(nullptr, part.get(), TPoint2D(9.995, 0), 0.0));
  const std::int32_t registered = f.Doc.NestedPartCount();
  EXPECT_FALSE(apart.CheckCollision(0.0, true));
  EXPECT_TRUE(overlapping.CheckCollision(0.0, true));
  // Only the first two parts overlap, by 5 x 5. Leaving out index 0 compares the second, ending at
  // x = 15, with the third, starting at x = 20.
  EXPECT_FALSE(overlapping.CheckCollision(0.0, false));  // from index 1: the first part is left out
  EXPECT_FALSE(grazing.CheckCollision(0.0, true));
  EXPECT_EQ(f.Doc.NestedPartCount(), registered);        // the clones are gone again
}

// The parts lie 40 apart, so the true result can come only from the engine's failure. An
// arrangement that could not be tested is thus never reported as free of collisions, and the
// failure shows up in both the error stream and the command log.
TEST(NestedParts, CollisionTestFailureCountsAsCollision) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 10, 10));  // no engine face: the engine refuses it
  TNestedParts list;
  list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(0, 0), 0.0));
  list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(50, 0), 0.0));
  TCerrCapture errors;
  TCmdLogCapture lines;
  EXPECT_TRUE(list.CheckCollision(0.0, true));
  EXPECT_TRUE(errors.Contains("Error in FUNC[DetectCollisionInParts]"));
  EXPECT_TRUE(lines.Contains("0 3 TNestPartBlock.CheckCollision"));
}

TEST(NestedPart, RegistryOutlivesEitherSide) {
  TNestEngine engine(false, "test");
  TNsParam param;
  // Held by pointer instead of through the fixture, because the document has to be destroyed in
  // the middle of the test while a part still exists.
  auto doc = std::make_unique<TNestDocument>(&engine, nullptr, param);
  TTestShape shape(doc.get(), RectList(0, 0, 4, 2));
  auto early = std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0);
  auto late = std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0);
  auto dropped = std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0);
  const std::int64_t earlyId = early->GetID();
  early.reset();
  {
    TCerrCapture capture;
    EXPECT_EQ(doc->GetNestedPart(earlyId), nullptr);
  }
  // Three parts were registered and `early` has signed itself off in its destructor.
  EXPECT_EQ(doc->NestedPartCount(), 2);
  doc->ClearAll();
  // ClearAll cuts the link but does not free the part, which still belongs to its unique_ptr. With
  // the link null, the destructor that follows has no document to sign off from.
  EXPECT_EQ(dropped->NestDocument(), nullptr);
  dropped.reset();
  EXPECT_EQ(late->NestDocument(), nullptr);  // ClearAll dropped it as well
  auto last = std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0);
  doc.reset();  // the document goes first: the part loses its link
  EXPECT_EQ(last->NestDocument(), nullptr);
  last.reset();  // and its destructor reaches no freed document (AddressSanitizer)
  late.reset();
}

TEST(NestedPart, GroupIdHandOut) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  TNestedPart::InitialzeCurrGroupId();
  EXPECT_EQ(TNestedPart::CurrGroupId.load(), -2);
  TNestedParts list;
  for (int i = 0; i < 3; ++i) list.Add(std::make_unique<TNestedPart>(nullptr, &shape, TPoint2D(), 0.0));
  // Starts at index 1, so the first item keeps -1. The others share the current id -2, and the
  // counter is not moved on, which the lowest id at the end of the test depends on.
  list.AssignGroupId(1);
  EXPECT_EQ(list[0]->ContinueIdx(), -1);
  EXPECT_EQ(list[1]->ContinueIdx(), -2);
  EXPECT_EQ(list[2]->ContinueIdx(), -2);

  // Hand-outs from several threads, each read-record-decrement under the lock: all ids distinct.
  std::vector<std::int32_t> handed;
  std::mutex handedLock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        // Created and destroyed outside the lock, so the document's register is used by four
        // threads at once as well.
        TNestedPart placed(nullptr, &shape, TPoint2D(), 0.0);
        {
          // AssignGroupId only reads the counter; the step to the next id is a separate call. An
          // atomic counter alone would let two threads read the same value between the two calls,
          // so the lock has to span both.
          std::lock_guard<std::mutex> guard(TNestedPart::CurrGroupIdLock());
          placed.AssignGroupId();
          TNestedPart::CurrGroupId.fetch_sub(1);
        }
        std::lock_guard<std::mutex> guard(handedLock);
        handed.push_back(placed.ContinueIdx());
      }
    });
  }
  for (auto& th : threads) th.join();
  // adjacent_find compares neighbours only, so duplicates are found reliably only after sorting.
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(std::adjacent_find(handed.begin(), handed.end()), handed.end());
  // Four threads with 100 ids each use 400 values from -2 downwards, the last being -2 - 399 =
  // -401.
  EXPECT_EQ(handed.front(), -401);
  // The counter is static and outlives the test, so it is put back to its starting value for
  // whatever runs next.
  TNestedPart::InitialzeCurrGroupId();
}

TEST(PlateCoedgeInfo, CloneAndLookUp) {
  TJobFixture f;
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  TNestedPart a(nullptr, &shape, TPoint2D(), 0.0), b(nullptr, &shape, TPoint2D(), 0.0);
  TPlateCoedgeInfoDict dict;
  // GetOrSet creates the entry on first use, whereas GetCoedgeInfo only looks and returns null for
  // an unknown key. The dictionary keeps the entry; `info` is a plain pointer into it.
  TPlateCoedgeInfo* info = dict.GetOrSet(3);
  info->AddNewGroup({&a, &b});
  EXPECT_EQ(dict.GetCoedgeInfo(3), info);
  EXPECT_EQ(dict.GetCoedgeInfo(4), nullptr);
  const std::unique_ptr<TPlateCoedgeInfo> copy = info->Clone();
  ASSERT_EQ(copy->GroupCount(), 1);
  EXPECT_EQ(copy->GetGroup(0).size(), 2u);
  // The copy's groups refer to the same parts, not to clones of them, so the address of `b` is
  // still found, in group 0.
  EXPECT_EQ(copy->QueryGroup(&b), 0);
}
