// The alterable-size plate chooser: kinds and benches, blocking, result shaping, the restore of
// the plate list and independence from the number of workers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/PlateTestUtil.h"
#include "multiplate/ChooserTestUtil.h"
#include "multiplate/AlterablePlatesChooser.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Owns the parts and plates of one alterable-size job; Shapes and Plates list raw pointers into
// Parts and Store. F is declared first so that its document is destroyed last, after the parts and
// plates made from it.
struct TAlterJob {
  TAlterJob() : F(ChooserParam(0)) {}
  void Rect(double w, double h, std::int32_t amount) {
    Parts.push_back(RectPart(F.Doc, w, h, amount));
    Shapes.Add(Parts.back().get());
  }
  TNestPlate* Plate(double w, double h, std::int32_t amount = 10) {
    Store.push_back(RectPlate(F.Doc, w, h));
    Store.back()->SetRatio(1);
    Plates.Add(Store.back().get());
    (void)amount;
    return Store.back().get();
  }
  TJobFixture F;
  std::vector<std::unique_ptr<TNestPart>> Parts;
  TNestPartShapes Shapes;
  std::vector<std::unique_ptr<TNestPlate>> Store;
  TNestPlates Plates;
};

}  // namespace

// Sixteen heights from 100 to 250, each in widths 200 and 300, give 32 plates but 16 kinds: plates
// of one height share a kind. Indexes run kind by kind with the narrower plate first, so index 1
// is the widest of kind 0 and index 3 belongs to kind 1.
TEST(AlterableChooser, KindsAndFirstBench) {
  TAlterJob job;
  job.Rect(90, 90, 200);
  for (int k = 0; k < 16; ++k) {
    job.Plate(200, 100 + 10 * k);
    job.Plate(300, 100 + 10 * k);
  }
  TAlterablePlatesChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
  EXPECT_EQ(c.KindCount(), 16);
  EXPECT_EQ(c.FFirstKindBench, 6);
  EXPECT_EQ(c.FIndex2Kind[3], 1);
  EXPECT_TRUE(c.FIsMaxSize[1]);
  EXPECT_FALSE(c.FIsMaxSize[0]);
}

// Fills the usage and packing lists by hand, so BlockForever judges known figures without a
// packing run before it.
TEST(AlterableChooser, FirstStepKeepsBenchPlusWidestAndDropsEmptyPackings) {
  TAlterJob job;
  job.Rect(90, 90, 200);
  for (int i = 0; i < 40; ++i) job.Plate(100 + 10 * i, 100);
  TAlterablePlatesChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
  ASSERT_EQ(c.KindCount(), 1);
  ASSERT_EQ(c.FPlates.Count(), 40);
  TNestedRects one;
  one.Add(TNestedRect(TNestRect(1, 0, TRect2D(0, 0, 10, 10)), TPoint2D()));
  for (int i = 0; i < 40; ++i) {
    // 7 and 40 share no factor, so (i * 7) % 40 differs for each plate and the usages are spread
    // from 0.500 to 0.539 in an order unrelated to width: plate 17 gets 0.539, plate 39 gets
    // 0.533. Plate 5 is the exception, with usage 0 and no packing.
    c.FCurrUsageList[static_cast<std::size_t>(i)] = i == 5 ? 0.0 : 0.5 + 0.001 * ((i * 7) % 40);
    if (i != 5) c.FNestedRectsList[static_cast<std::size_t>(i)] = one;
  }
  c.BlockForever();
  std::int32_t free = 0;
  for (int i = 0; i < 40; ++i) free += c.IsBlocked(i) ? 0 : 1;
  EXPECT_LE(free, 9);
  EXPECT_FALSE(c.IsBlocked(39));  // the longest
  EXPECT_TRUE(c.IsBlocked(5));    // no packing
  EXPECT_EQ(c.FForeverBlocked, 40 - free);
}

TEST(AlterableChooser, BlockNextSparesTheFirstEightAndSmallSets) {
  TAlterJob job;
  job.Rect(90, 90, 200);
  for (int i = 0; i < 40; ++i) job.Plate(100 + 10 * i, 100);
  TAlterablePlatesChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
  c.FCores = 2;
  // Listed in reverse so that position and plate index differ: positions 0 to 7 hold plates 39 to
  // 32, the eight that must stay free.
  for (int i = 0; i < 40; ++i) c.FNotBlockedIds.push_back(39 - i);
  c.FAvgChoosedPlateArea = 10000.0;
  c.FLeastPartArea = 5 * 10000.0;  // 5.6 sheets still needed
  c.BlockNext();
  for (int p = 0; p < 8; ++p) EXPECT_FALSE(c.FNextBlocked[static_cast<std::size_t>(c.FNotBlockedIds[p])]);
  std::int32_t blocked = 0;
  for (bool b : c.FNextBlocked) blocked += b ? 1 : 0;
  EXPECT_GE(blocked, 1);

  // 8 or fewer plates that are not blocked for good: nothing is blocked.
  for (int i = 0; i < 32; ++i) c.BlockOnePlate(i);
  // Plates 0 to 31 are now blocked for good, which leaves eight. The call must also clear the
  // marks of the first one, since all 40 flags are checked.
  c.BlockNext();
  for (bool b : c.FNextBlocked) EXPECT_FALSE(b);
}

TEST(AlterableChooser, AllPlatesBlockedEndsWithTheResultSoFar) {
  TAlterJob job;
  job.Rect(10, 10, 5);
  job.Plate(100, 100);
  job.Plate(120, 100);
  TAlterablePlatesChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
  c.FFirstCalc = false;
  // Blocking both plates leaves the run nothing to pack, so it reports 0 plates and logs why;
  // ChooseOneResult then answers -1.
  c.BlockOnePlate(0);
  c.BlockOnePlate(1);
  TCerrCapture log;
  EXPECT_EQ(c.RunPlatesNotBlocked(), 0);
  EXPECT_TRUE(log.Contains("All Plate is blocked!"));
  EXPECT_EQ(c.ChooseOneResult(TNestSpaceList()), -1);
}

TEST(AlterableChooser, ProcessResultAddsOneSheetToTheFirstEntry) {
  TAlterJob job;
  job.Rect(10, 10, 5);
  job.Plate(100, 100);
  job.Plate(120, 100);
  TAlterablePlatesChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
  TNestSpaceList r;
  r.Add(TNestSpace(TRect2D(0, 0, 300, 100), 2, false));
  r.Add(TNestSpace(TRect2D(0, 0, 200, 100), 1, false));
  r.Add(TNestSpace(TRect2D(0, 0, 100, 100), 1, false));
  c.ProcessResult(r);
  ASSERT_EQ(r.Count(), 3);
  EXPECT_EQ(r[0].Ratio, 3);
  // The first call, with NestDemand 0, raised the entry from 2 sheets to 3. The same list goes in
  // again, so a count of 4 would mean that NestDemand 1 still adds a sheet.
  c.FNestParam.NestDemand = 1;
  c.ProcessResult(r);
  EXPECT_EQ(r[0].Ratio, 3);
}

// The recommendation asks for 3 + 2 sheets, so five new plates replace a and b, and with the
// continued plate the list holds six. The continued plate stays although no entry has its size of
// 150 x 100.
TEST(AlterableChooser, RestoreCopiesPlatesAndKeepsContinuedOnes) {
  TAlterJob job;
  TNestPlate* a = job.Plate(300, 100);
  TNestPlate* b = job.Plate(200, 100);
  auto space = std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, 150, 100)), OneGap(0.0), 1, true);
  job.Store.push_back(std::make_unique<TNestPlate>(&job.F.Doc, space, false, 0.0));
  TNestPlate* continued = job.Store.back().get();
  job.Plates.Add(continued);
  TNestSpaceList r;
  r.Add(TNestSpace(TRect2D(0, 0, 300, 100), 3, false));
  r.Add(TNestSpace(TRect2D(0, 0, 200, 100), 2, false));
  const std::size_t before = job.Store.size();
  EXPECT_TRUE(TAlterablePlatesChooser::RestoreRecommendOrder(r, job.Plates, job.Store));
  EXPECT_EQ(job.Store.size(), before + 5);  // the replaced plates stay in the store
  ASSERT_EQ(job.Plates.Count(), 6);
  std::vector<std::int32_t> orders;
  bool keptContinued = false;
  // The new plates carry the orders 0 to 4 in list order. Comparing with a and b is valid because
  // the store still owns them.
  for (TNestPlate* p : job.Plates) {
    EXPECT_NE(p, a);
    EXPECT_NE(p, b);
    if (p == continued)
      keptContinued = true;
    else
      orders.push_back(p->RecommendOrder());
  }
  EXPECT_TRUE(keptContinued);
  EXPECT_EQ(orders, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  // An empty recommendation is refused with false.
  EXPECT_FALSE(TAlterablePlatesChooser::RestoreRecommendOrder(TNestSpaceList(), job.Plates, job.Store));
}

// Each pass builds its own job, so the worker count is the one difference between them. The
// answers are compared entry by entry, order included; width and ratio are enough because all
// plates are 100 high.
TEST(AlterableChooser, SameRecommendationOnOneAndEightWorkers) {
  std::vector<std::vector<std::pair<double, std::int32_t>>> answers;
  for (std::int32_t cores : {1, 8}) {
    TAlterJob job;
    job.Rect(70, 40, 9);
    job.Rect(30, 25, 14);
    for (int i = 0; i < 12; ++i) job.Plate(100 + 20 * i, 100);
    TAlterablePlatesChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
    ASSERT_EQ(c.FPartFlag, 1);
    c.FCores = cores;
    auto r = c.AutoChoose();
    ASSERT_FALSE(r->Empty());
    std::vector<std::pair<double, std::int32_t>> a;
    for (const TNestSpace& s : *r) a.push_back({s.Width(), s.Ratio});
    answers.push_back(a);
  }
  EXPECT_EQ(answers[0], answers[1]);
}

namespace {

// A chooser whose packer fails on one plate width.
class TFailingChooser : public TAlterablePlatesChooser {
 public:
  using TAlterablePlatesChooser::TAlterablePlatesChooser;
  // No plate has a negative width, so until a test sets this the packer works as in the base
  // class. Set it before the run, as the workers read it.
  double FailWidth = -1.0;
  TNestedRects RunDfsNest(const TRect2D& Plate) const override {
    if (Plate.Width() == FailWidth) throw ENestError("packer failed");
    return TAlterablePlatesChooser::RunDfsNest(Plate);
  }
};

}  // namespace

// The 90 x 90 part fits every plate, so an empty packing can come only from the failure. Width 140
// is plate 2 of the widths 100 to 200.
TEST(AlterableChooser, AFailingWorkerLeavesItsPlatesWithoutAPacking) {
  TAlterJob job;
  job.Rect(90, 90, 200);
  for (int i = 0; i < 6; ++i) job.Plate(100 + 20 * i, 100);
  TFailingChooser c(job.Shapes, job.Plates, job.F.Param, nullptr);
  ASSERT_EQ(c.FPlates.Count(), 6);
  c.FCores = 6;  // one plate per worker
  c.FailWidth = 140;
  TCerrCapture log;
  // The failed plate counts as run, hence 6 and not 5; its error is logged and does not reach the
  // caller.
  EXPECT_EQ(c.RunPlatesNotBlocked(), 6);
  for (int i = 0; i < 6; ++i) {
    const bool failed = c.FPlates[i].Width() == 140;
    EXPECT_EQ(c.FNestedRectsList[static_cast<std::size_t>(i)].Empty(), failed) << i;
    EXPECT_EQ(c.FCurrUsageList[static_cast<std::size_t>(i)] > 0.0, !failed) << i;
  }
  EXPECT_TRUE(log.Contains("Error in TDummyThread: packer failed"));
}
