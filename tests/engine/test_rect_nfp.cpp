// Part-to-part NFPs of axis rectangles made from their boxes: the same paths the calculator gives,
// only for outlines that are such rectangles, and through the manager the same answers as the
// cached path at every quarter turn, without touching the caches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/EngineUtils.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "engine/RectNFP.h"
#include "platform/nfp/NFPCalculator.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVHPolygonList Ring(std::vector<TPoint2D> points, std::vector<std::vector<TPoint2D>> holes = {}) {
  TVHPolygon poly(TVPolyline2D(std::move(points)));
  for (auto& h : holes) poly.Add(TVPolyline2D(std::move(h)));
  TVHPolygonList list;
  list.Add(std::move(poly));
  return list;
}

// The rectangle (x0, y0)-(x1, y1) as a ring from corner `first` (0..3 counter-clockwise from the
// lower left), clockwise when asked, closed when asked.
TVHPolygonList Rect(double x0, double y0, double x1, double y1, int first = 0, bool cw = false, bool closed = false) {
  std::vector<TPoint2D> c{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  std::vector<TPoint2D> ring;
  for (int k = 0; k < 4; ++k) ring.push_back(c[static_cast<std::size_t>((first + (cw ? -k : k) + 8) % 4)]);
  if (closed) ring.push_back(ring.front());
  return Ring(ring);
}

}  // namespace

TEST(RectNFP, TheBoxSumIsWhatTheCalculatorGives) {
  struct TCase {
    const char* Name;
    TVHPolygonList Sub, Obj;
  };
  const std::vector<TCase> cases = {
      {"origin squares", Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)},
      {"apart from the origin", Rect(3, -7, 15, 2), Rect(-40, 5, -12, 30)},
      {"clockwise, other first corners", Rect(0, 0, 12, 7, 2, true), Rect(1, 1, 9, 4, 3, true)},
      {"closed rings", Rect(0, 0, 12, 7, 1, false, true), Rect(0, 0, 5, 50, 0, true, true)},
      {"coordinates that round", Rect(0.123456, 0.000004, 7.654329, 3.3333333), Rect(-1.0000049, 2.5000051, 4.25, 9.1)},
      {"smallest sides", Rect(0, 0, 0.00004, 0.00004), Rect(0, 0, 0.00004, 0.00005)},
      {"long and thin", Rect(0, 0, 2000, 0.0001), Rect(0, 0, 0.0001, 1000)},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    const auto sub = TRectNFP::AxisRectBox(tc.Sub);
    const auto obj = TRectNFP::AxisRectBox(tc.Obj);
    ASSERT_TRUE(sub && obj);
    const TNFP expected = TNFPCalculator::CalcNFP(tc.Sub, tc.Obj, false, ntExact, "", "");
    const TNFP made = TRectNFP::NFPOf(*sub, *obj);
    EXPECT_EQ(made.Paths, expected.Paths);
    EXPECT_EQ(made.NFPType, expected.NFPType);
  }
}

TEST(RectNFP, OnlyOneAxisRectangleHasABox) {
  const double nan = std::nan("");
  struct TCase {
    const char* Name;
    TVHPolygonList Outline;
  };
  const std::vector<TCase> cases = {
      {"L shape", Ring({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}})},
      {"with a hole", Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}})},
      {"two rectangles",
       [] {
         TVHPolygonList l = Rect(0, 0, 1, 1);
         l.Add(TVHPolygon(RectRing(5, 5, 6, 6)));
         return l;
       }()},
      {"corners out of order", Ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}})},
      {"a point on a side", Ring({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}})},
      {"turned by 45 degrees", Ring({{0, -1}, {1, 0}, {0, 1}, {-1, 0}})},
      {"a corner twice", Ring({{0, 0}, {10, 0}, {10, 0}, {0, 10}})},
      {"side below the least", Rect(0, 0, 10, 0.00003)},
      {"not finite", Ring({{0, 0}, {nan, 0}, {nan, 10}, {0, 10}})},
      {"beyond the range", Rect(0, 0, 2e9, 10)},
      {"empty", TVHPolygonList()},
  };
  for (const TCase& tc : cases) EXPECT_FALSE(TRectNFP::AxisRectBox(tc.Outline)) << tc.Name;
  const auto box = TRectNFP::AxisRectBox(Rect(-1, 2, 3, 5, 2, true, true));
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (TRectBox{-100000, 200000, 300000, 500000}));
}

// Through the manager: every quarter turn of subject and object, with and without spacing and
// fit gap, answers what the cached path of a manager with the calculator given answers, and the
// direct path neither stores nor counts; a pair that is not two rectangles still goes by the cache.
TEST(RectNFP, TheManagerAnswersLikeTheCachedPathAndLeavesTheCachesAlone) {
  TNestEngine engine(false, "v");
  TTestPart aHost(1, RectShape(0, 0, 12.3, 7.1));
  TTestPart bHost(2, RectShape(-2, 1, 30, 4.4));
  TTestPart lHost(3, Ring({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}}));
  TBasePartPtr a = engine.GetBasePart(aHost);
  TBasePartPtr b = engine.GetBasePart(bHost);
  TBasePartPtr l = engine.GetBasePart(lHost);
  TNFPManager direct(&engine);
  TNFPManager cached(&engine, &TNFPCalculator::CalcNFP);
  direct.SetDoesAutoCalcNFP(false);
  cached.SetDoesAutoCalcNFP(false);
  for (std::int32_t sa = 0; sa < LocalFullTurn; sa += 900000)
    for (std::int32_t oa = 0; oa < LocalFullTurn; oa += 900000)
      for (std::int32_t offset : {0, 50000})
        for (bool fitGap : {false, true}) {
          SCOPED_TRACE(std::to_string(sa) + " " + std::to_string(oa) + " " + std::to_string(offset) + " " +
                       std::to_string(fitGap));
          const TAnglePart& s = *a->GetAnglePart(sa);
          const TAnglePart& o = *b->GetAnglePart(oa);
          const TNFP want = cached.CalcNFP(s, o, offset, ntExact, fitGap);
          const TNFP got = direct.CalcNFP(s, o, offset, ntExact, fitGap);
          EXPECT_EQ(got.Paths, want.Paths);
          EXPECT_EQ(got.NFPType, want.NFPType);
        }
  EXPECT_EQ(direct.NFPCache().SaveCount(), 0);
  EXPECT_EQ(direct.GetStatistics().PartNFPMissCacheCount + direct.GetStatistics().PartNFPHitCacheCount, 0);
  EXPECT_GT(cached.NFPCache().SaveCount(), 0);

  // Nothing is queued for two rectangles; the L shape with a rectangle is queued and cached.
  direct.PreCalcNFP(*a, *b, 0.0, ntExact, false);
  EXPECT_EQ(direct.NFPQueue().QueuedCount() + direct.NFPQueue().CalculatingCount(), 0);
  const TNFP first = direct.CalcNFP(*l->GetAnglePart(0), *b->GetAnglePart(900000), 0, ntExact, false);
  EXPECT_EQ(direct.GetStatistics().PartNFPMissCacheCount, 1);
  EXPECT_EQ(direct.NFPCache().SaveCount(), 1);
  const TNFP again = direct.CalcNFP(*l->GetAnglePart(0), *b->GetAnglePart(900000), 0, ntExact, false);
  EXPECT_EQ(direct.GetStatistics().PartNFPHitCacheCount, 1);
  EXPECT_EQ(again.Paths, first.Paths);
}

// A renewed outline: once the old shape is removed, the new outline's box answers.
TEST(RectNFP, ARenewedShapeAnswersItsNewOutline) {
  TNestEngine engine(false, "v");
  TTestPart aHost(1, RectShape(0, 0, 10, 5));
  TTestPart bHost(2, RectShape(0, 0, 4, 4));
  TBasePartPtr a = engine.GetBasePart(aHost);
  TBasePartPtr b = engine.GetBasePart(bHost);
  TNFPManager manager(&engine);
  manager.SetDoesAutoCalcNFP(false);
  const std::int64_t oldId = a->GetShapeId();
  const TNFP before = manager.CalcNFP(*a->GetAnglePart(0), *b->GetAnglePart(0), 0, ntExact, false);
  EXPECT_EQ(before.Paths, TNFPCalculator::CalcNFP(RectShape(0, 0, 10, 5), RectShape(0, 0, 4, 4), false, ntExact, "", "").Paths);
  aHost.SetShape(RectShape(0, 0, 20, 5));
  a = engine.GetBasePart(aHost);
  manager.RemoveShape(oldId);
  const TNFP after = manager.CalcNFP(*a->GetAnglePart(0), *b->GetAnglePart(0), 0, ntExact, false);
  EXPECT_EQ(after.Paths, TNFPCalculator::CalcNFP(RectShape(0, 0, 20, 5), RectShape(0, 0, 4, 4), false, ntExact, "", "").Paths);
}
