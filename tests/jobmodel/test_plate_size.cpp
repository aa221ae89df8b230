// Plate-size comparison and the choice of big rectangular kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/plates/PlateSizeCompare.h"
#include "jobmodel/JobTestUtil.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TNestSpaceList Spaces(std::initializer_list<TRect2D> rects) {
  TNestSpaceList list;
  for (const TRect2D& r : rects) list.Add(TNestSpace(r, 1, false));
  return list;
}

TNestRect Kind(double w, double h, std::int32_t amount) {
  TNestRect r;
  r.Rect = TRect2D(0, 0, w, h);
  r.Amount = amount;
  return r;
}

}  // namespace

TEST(PlateSize, ComparePlateResultLadder) {
  const TNestSpaceList one = Spaces({TRect2D(0, 0, 100, 10)});
  struct TCase {
    double A1, A2, R1, R2;
    std::int32_t C1, C2;
    double Parts;
    bool Expected;
    const char* Why;
  };
  for (const TCase& c : {
           TCase{1000, 1000, 0.8, 0.8, 5, 5, 3000, true, "equal: rule 1, exchanged"},
           TCase{900, 1000, 0.846, 0.80, 5, 7, 1500, true, "rule 14: the 900 plate"},
           TCase{1000, 900, 0.80, 0.846, 7, 5, 1500, false, "rule 14, other order"},
           TCase{500, 1000, 0.815, 0.80, 5, 7, 1800, false, "rule 18, k = 11: the 1000 plate"},
           TCase{1000, 500, 0.80, 0.815, 7, 5, 1800, true, "rule 18, other order"},
           TCase{950, 1000, 0.8001, 0.80, 5, 7, 1000, false, "rule 1: dP below 0.0002"},
           TCase{990, 1000, 0.809, 0.80, 5, 7, 1000, true, "rule 3: less used area on the larger"},
           TCase{950, 1000, 0.805, 0.80, 5, 7, 1000, false, "rule 3: the larger uses more"},
           TCase{500, 1000, 0.6, 0.5, 5, 7, 1000, true, "rule 7"},
           TCase{0, 1000, 0.0, 0.5, 5, 5, 1000, false, "area 0 beside a plate"},
           TCase{0, 1000, 0.5, 0.0, 5, 5, 1000, true, "area 0, no used area on either: rule 2"},
           TCase{0, 0, 0.5, 0.0, 5, 5, 1000, true, "both areas 0"},
       })
    EXPECT_EQ(ComparePlateResult(c.A1, c.A2, c.R1, c.R2, c.C1, c.C2, one, c.Parts), c.Expected) << c.Why;

  // Rule 6a decides by used area when the last space has the larger size (UB 800 > UA 774.25);
  // with one space 6d decides by waste (175.75 < 200).
  const TNestSpaceList withLast = Spaces({TRect2D(0, 0, 30, 30), TRect2D(0, 0, 50, 20)});
  EXPECT_FALSE(ComparePlateResult(950, 1000, 0.815, 0.80, 5, 7, withLast, 5000));
  EXPECT_TRUE(ComparePlateResult(950, 1000, 0.815, 0.80, 5, 7, one, 5000));
}

TEST(PlateSize, FindBigRectShapes) {
  TJobFixture f;
  std::vector<std::unique_ptr<TTestShape>> owned;
  TRectShapeMap map;
  for (std::int32_t i = 0; i < 5; ++i) {
    owned.push_back(std::make_unique<TTestShape>(&f.Doc));
    map.Add(i, owned.back().get());
  }
  const TNestSpaceList plate = Spaces({TRect2D(0, 0, 1000, 500), TRect2D(0, 0, 500, 1000)});  // one size

  // Two kinds: nothing, whatever they are.
  EXPECT_TRUE(FindBigRectShapes({Kind(300, 260, 40), Kind(10, 10, 5)}, plate, map, 0.0).Empty());
  // No space, or parts that do not fill three plates: nothing.
  const std::vector<TNestRect> big{Kind(300, 260, 40), Kind(10, 10, 5), Kind(20, 20, 5)};
  EXPECT_TRUE(FindBigRectShapes(big, TNestSpaceList(), map, 0.0).Empty());
  EXPECT_TRUE(FindBigRectShapes({Kind(300, 260, 4), Kind(10, 10, 5), Kind(20, 20, 5)}, plate, map, 0.0).Empty());

  // A large kind that packs poorly (3 × 1 = 3 of 6.4 per plate area, usage 0.468) is chosen.
  const TNestPartShapes chosen = FindBigRectShapes(big, plate, map, 0.0);
  ASSERT_EQ(chosen.Count(), 1);
  EXPECT_EQ(chosen[0], owned[0].get());
  // A kind that packs well (250 × 250: usage 1) is not; the fallback takes the largest amount ×
  // area among the kinds of amount above 2.
  const TNestPartShapes fallback =
      FindBigRectShapes({Kind(250, 250, 40), Kind(10, 10, 5), Kind(100, 100, 3)}, plate, map, 0.0);
  ASSERT_EQ(fallback.Count(), 1);
  EXPECT_EQ(fallback[0], owned[0].get());
  // Amounts of 3 or less: only the fallback can choose, and it takes a kind of amount 3.
  const TNestPartShapes three =
      FindBigRectShapes({Kind(700, 480, 2), Kind(440, 440, 3), Kind(400, 400, 3), Kind(10, 10, 1)}, plate, map, 0.0);
  ASSERT_EQ(three.Count(), 1);
  EXPECT_EQ(three[0], owned[1].get());
  // A chosen kind without a shape is a named error.
  TRectShapeMap partial;
  partial.Add(1, owned[1].get());
  EXPECT_THROW(FindBigRectShapes(big, plate, partial, 0.0), ENestError);
}
