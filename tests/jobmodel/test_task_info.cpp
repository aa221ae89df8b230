// Task information and nest types.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestTypes.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/results/TaskInfo.h"

namespace quorvan {
namespace {

using test::RectPart;
using test::RectPlate;

// Ownership and lookup are split: the two Owned vectors hold the objects, while Parts and Plates
// hold raw pointers in the order added. The pointers survive growth of the vectors because only
// the unique_ptrs move. Job is declared first and so destroyed last, since every part and plate is
// built on its document.
struct TTaskFixture {
  test::TJobFixture Job;
  std::vector<std::unique_ptr<TNestPart>> PartsOwned;
  std::vector<std::unique_ptr<TNestPlate>> PlatesOwned;
  TNestPartShapes Parts;
  TNestPlates Plates;

  TNestPart* AddPart(double w, double h, std::int32_t amount) {
    PartsOwned.push_back(RectPart(Job.Doc, w, h, amount));
    Parts.Add(PartsOwned.back().get());
    return PartsOwned.back().get();
  }
  TNestPlate* AddPlate(double w, double h, std::int32_t ratio = 1) {
    PlatesOwned.push_back(RectPlate(Job.Doc, w, h));
    PlatesOwned.back()->SetRatio(ratio);
    Plates.Add(PlatesOwned.back().get());
    return PlatesOwned.back().get();
  }
  // Placed parts must go before the plates and parts.
  ~TTaskFixture() {
    // Plates are freed while the parts still exist. After both clears the pointers in Parts and
    // Plates dangle, so nothing may read those lists any more.
    PlatesOwned.clear();
    PartsOwned.clear();
  }
};

TEST(TaskInfo, Figures) {
  TTaskFixture f;
  f.AddPlate(1000, 1000);
  // The ratio of 3 makes this plate count three times in the average: (1 × 1,000,000 + 3 ×
  // 800,000) / 4 = 850,000.
  f.AddPlate(400, 2000, 3);
  f.AddPart(10, 10, 4);   // 400 / 10 = 40 > 11: small
  f.AddPart(100, 50, 2);  // 400 / 100 = 4: not small
  f.AddPart(40, 20, 5);   // 400 / 40 = 10 > 9 with 5 < 30: small
  const TNestingTaskInfo info(f.Parts, f.Plates, nullptr, f.Job.Param);
  EXPECT_DOUBLE_EQ(info.FBiggestPlateArea, 1e6);
  EXPECT_DOUBLE_EQ(info.FSmallestPlateArea, 800000.0);
  // The shorter side of the 400 × 2000 plate, although it was passed as the width. The small-part
  // quotients above divide this figure by a part's longer side.
  EXPECT_DOUBLE_EQ(info.FSmallestPlateHeight, 400.0);
  EXPECT_EQ(info.FNestingPartAmount, 11);
  EXPECT_DOUBLE_EQ(info.FNestingPartTotalArea, 14400.0);
  EXPECT_DOUBLE_EQ(info.FNestingPartTotalHullArea, 14400.0);
  // A share of area, not of pieces: 4 × 100 + 5 × 800 = 4400 is small, and the 2 × 5000 of the
  // middle shape completes the 14400.
  EXPECT_DOUBLE_EQ(info.FNestingSmallPartsRatio, 4400.0 / 14400.0);
  EXPECT_DOUBLE_EQ(info.FAvgPartArea, 14400.0 / 11);
  EXPECT_DOUBLE_EQ(info.FAvgPartHullArea, 14400.0 / 11);
  EXPECT_DOUBLE_EQ(info.FAvgPlateArea, 850000.0);
  EXPECT_FALSE(info.RepeatFisrt());
  EXPECT_EQ(info.FParams, f.Job.Param);

  // The document takes its two totals from the task information.
  EXPECT_EQ(f.Job.Doc.FNestingPartTotalArea, 1e20);
  // The area total still reads 1e20 before this call, so the 14400 checked next can only come from
  // info.
  f.Job.Doc.SetNestingInfo(info);
  EXPECT_DOUBLE_EQ(f.Job.Doc.FNestingPartTotalArea, 14400.0);
  EXPECT_DOUBLE_EQ(f.Job.Doc.FNestingPartTotalHullArea, 14400.0);
}

TEST(TaskInfo, EmptyTasksGiveFigures) {
  {
    TTaskFixture f;
    const TNestingTaskInfo info(f.Parts, f.Plates, nullptr, f.Job.Param);
    EXPECT_DOUBLE_EQ(info.FBiggestPlateArea, 0.0);
    // With no plates the minimum keeps its starting value, so a reader must not take it for a real
    // area.
    EXPECT_DOUBLE_EQ(info.FSmallestPlateArea, std::numeric_limits<double>::max());
    // The largest float widened to double, unlike the area above, so comparing with the double
    // maximum would fail here.
    EXPECT_DOUBLE_EQ(info.FSmallestPlateHeight, 3.4028234663852886e38);
    EXPECT_EQ(info.FNestingPartAmount, 0);
    EXPECT_DOUBLE_EQ(info.FNestingSmallPartsRatio, 0.0);
    EXPECT_DOUBLE_EQ(info.FAvgPartArea, 0.0);
    EXPECT_DOUBLE_EQ(info.FAvgPlateArea, 0.0);
    EXPECT_EQ(info.IteratePlateByPlate(), 0);
  }
  {
    // Plates and shapes, every amount 0.
    TTaskFixture f;
    f.AddPlate(100, 100);
    f.AddPlate(100, 100);
    // The shape list is not empty here but the piece count is 0, so a guard on the list alone
    // would still divide 0 by 0 in the averages and the ratio.
    f.AddPart(10, 10, 0);
    f.AddPart(20, 10, 0);
    const TNestingTaskInfo info(f.Parts, f.Plates, nullptr, f.Job.Param);
    EXPECT_EQ(info.FNestingPartAmount, 0);
    EXPECT_DOUBLE_EQ(info.FNestingPartTotalArea, 0.0);
    EXPECT_DOUBLE_EQ(info.FAvgPartArea, 0.0);
    EXPECT_DOUBLE_EQ(info.FAvgPartHullArea, 0.0);
    EXPECT_DOUBLE_EQ(info.FNestingSmallPartsRatio, 0.0);
    EXPECT_EQ(info.IteratePlateByPlate(), 0);
  }
}

TEST(TaskInfo, IteratePlateByPlate) {
  struct TCase {
    const char* Name;
    std::vector<double> PlateSides;    // square plates
    double PartSide;                   // square parts
    std::vector<std::int32_t> Amounts;  // one shape each
    bool Presets;
    std::int32_t Expected;
  };
  // The 2.5 comes from 10 parts of 2500 on a plate of 10,000. Ten shapes of 30 give 3 and four
  // give 2, so the number of shapes selects the result. Amounts 10 and 50 also average 30 yet give
  // 0, so the mean alone does not decide.
  const std::vector<TCase> cases = {
      {"one plate", {1000}, 10, std::vector<std::int32_t>(10, 30), false, 0},
      {"presets", {1000, 1000}, 10, std::vector<std::int32_t>(10, 30), true, 0},
      {"two shapes, 2.5 times the biggest plate", {100, 100}, 50, {5, 5}, false, 1},
      {"ten alike small shapes", {1000, 1000}, 10, std::vector<std::int32_t>(10, 30), false, 3},
      {"four alike small shapes", {1000, 1000}, 10, std::vector<std::int32_t>(4, 30), false, 2},
      {"amounts 10 and 50", {1000, 1000}, 10, {10, 50}, false, 0},
      {"mean amount 20", {1000, 1000}, 10, std::vector<std::int32_t>(4, 20), false, 0},
      {"parts too large", {1000, 1000}, 250, std::vector<std::int32_t>(4, 30), false, 0},
      {"no shapes", {1000, 1000}, 10, {}, false, 0},
  };
  // Only its presence is read: the list is never looked into.
  const auto* presets = reinterpret_cast<const TNestedPartParamList*>(&cases);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTaskFixture f;
    for (double side : c.PlateSides) f.AddPlate(side, side);
    for (std::int32_t amount : c.Amounts) f.AddPart(c.PartSide, c.PartSide, amount);
    const TNestingTaskInfo info(f.Parts, f.Plates, c.Presets ? presets : nullptr, f.Job.Param);
    EXPECT_EQ(info.IteratePlateByPlate(), c.Expected);
  }
}

TEST(NestTypes, PairsPerShape) {
  test::TJobFixture job;
  test::TTestShape a(&job.Doc);
  test::TTestShape b(&job.Doc);
  test::TTestShape c(&job.Doc);
  TShapeNestTypes types;
  types.AddOne(&a, 100, 1);
  // Repeating an identical pair adds nothing, hence the size of 1 below. A new pair needs a
  // different second or third argument, as the next two calls show.
  types.AddOne(&a, 100, 1);
  ASSERT_EQ(types.GetValue(&a)->size(), 1u);
  types.AddOne(&a, 200, 1);
  types.AddOne(&a, 200, 3);
  EXPECT_EQ(types.GetValue(&a)->size(), 3u);
  // The result is a position in insertion order: (100, 1), (200, 1), (200, 3) puts case 3 at index
  // 2. A case not recorded gives -1.
  EXPECT_EQ(types.GetValue(&a)->IndexCaseOf(3), 2);
  EXPECT_EQ(types.GetValue(&a)->IndexCaseOf(2), -1);
  types.AddOne(&b, 100, 3);
  EXPECT_TRUE(types.HasCase(&a, 200, 1));
  // Shape, value and case must match together: b has case 3 only with 100, and 200 with 3 belongs
  // to a.
  EXPECT_FALSE(types.HasCase(&b, 200, 3));
  // A shape that was never added answers false.
  EXPECT_FALSE(types.HasCase(&c, 100, 1));

  const TNestPartShapes three = types.NestCaseShapes(3);
  EXPECT_EQ(three.Items(), (std::vector<TNestPartShape*>{&a, &b}));
  // Shape a holds case 1 in two pairs, with 100 and with 200, but is listed once.
  EXPECT_EQ(types.NestCaseShapes(1).Items(), (std::vector<TNestPartShape*>{&a}));
  EXPECT_TRUE(types.NestCaseShapes(9).Empty());
}

}  // namespace
}  // namespace quorvan
