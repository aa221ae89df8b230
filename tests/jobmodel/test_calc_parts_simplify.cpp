// Which parts of a range are built with the simplification of dense circular holes: the first
// three of each range and every part of a large amount.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobmodel/parts/CalcPartsThread.h"
#include "jobmodel/JobTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TEST(CalcPartsSimplify, FirstThreeOfARangeAndLargeAmounts) {
  TJobFixture f;
  // A square with a 360-point circular hole that the line-arc outline knows as a circle.
  TVHPolygon polygon(RectRing(0, 0, 200, 200));
  polygon.Add(CircleRing(100, 100, 20, 360, true));
  TLABHPolygon lab(TLABPolyline(RectRing(0, 0, 200, 200)));
  lab.Add(TLABPolyline::Circle(TPoint2D(100, 100), 20, false));
  TLABHPolygonList labs;
  labs.Add(lab);
  TVHPolygonList shape;
  shape.Add(polygon);
  // Amounts above 100 (where the flag counts) and at most 200, except the fifth.
  const std::int32_t amounts[] = {150, 150, 150, 150, 250, 150};
  TINestPartList hosts;
  for (std::int32_t a : amounts) hosts.push_back(std::make_shared<THostPart>(f.Engine, shape, labs, a));
  struct TCase {
    const char* Name;
    std::int32_t Start, End;
    std::vector<bool> Simplified;
  };
  const TCase cases[] = {
      {"a whole range", 0, 6, {true, true, true, false, true, false}},
      {"a range from 3", 3, 6, {true, true, true}},
      {"a range from 1", 1, 6, {true, true, true, true, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwnedNestParts out;
    TCalcPartsThread::CalcParts(hosts, &f.Doc, f.Param, c.Start, c.End, 0.0, false, 1, out);
    ASSERT_EQ(out.size(), c.Simplified.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t points = (*out[i]->GetPolygons())[0][1].Count();
      EXPECT_EQ(points < 100u, c.Simplified[i]) << i << ": " << points << " points";
    }
  }
}

}  // namespace
