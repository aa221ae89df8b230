// Common-edge blocks from depth-first strips (closing up, alignment of attached strips, the
// chooser's failure cleaned up) and the depth-first generator for common-edge jobs (its gates,
// the single-kind trial and the packed block).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../bench/BlockGenJobs.h"
#include "coedge/CoedgeChooser.h"
#include "engine/AutoCoedgeCalculator.h"
#include "jobmodel/plates/NestPlate.h"
#include "platform/nfp/CoedgeInfo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using bench::TRectJob;

// A chooser that counts its choices; with Foreign set it names that placed part as sharing an
// edge with copy 0 and accepts, and it records the ids of the parts on the working plate.
class TTestChooser : public TCoedgeChooser {
 public:
  // The counter and the id list belong to the fixture and are reached by pointer. The nester makes
  // and destroys the chooser itself, so anything kept inside it would be gone before the test
  // could look.
  TTestChooser(TNestDocument* Doc, double Gap, std::int32_t* Calls, std::int64_t Foreign,
               std::vector<std::int64_t>* PlateIds)
      : TCoedgeChooser(Doc, Gap, 1.0, 99, 0, true, 1.5 * Gap), FCalls(Calls), FForeign(Foreign), FPlateIds(PlateIds) {}
  std::int32_t ChooseCoedgeLocation(TPlateCoedgeInfo* Groups, TAutoCoedgeInfoPack* Lines, std::int32_t Legal,
                                    const TVPoint2DList& Transes, const TRect2D& Box, TNestGeometricPack* Pack,
                                    TNestPlate* Plate, std::int32_t Start, std::int32_t Limit, TCoedgeShareMap& Map,
                                    const TDictionary<std::int64_t, bool>* Exclude) override {
    ++*FCalls;
    // A negative Foreign means normal work: the call is only counted and the base class decides.
    if (FForeign < 0)
      return TCoedgeChooser::ChooseCoedgeLocation(Groups, Lines, Legal, Transes, Box, Pack, Plate, Start, Limit, Map,
                                                  Exclude);
    // The ids are noted before the choice is returned, because the nester fails on this answer and
    // the working plate can't be inspected afterwards.
    for (const TNestedPart* p : Plate->NestedParts()) FPlateIds->push_back(p->GetId());
    // The named part is said to share an edge with copy 0 of the strip being placed, at no shift,
    // and 1 reports one accepted choice. The nester must then look for the part behind that id.
    Map.AddOrSetValue(FForeign, std::vector<std::int32_t>{0});
    FCoedgeTrans = TPoint2D();
    return 1;
  }
  bool CheckCoedgeAmount(TPlateCoedgeInfo* Groups, TCoedgeShareMap& Map, std::int32_t Amount, std::int32_t Count,
                         std::int32_t Size) override {
    if (FForeign < 0) return TCoedgeChooser::CheckCoedgeAmount(Groups, Map, Amount, Count, Size);
    // The amount check is skipped for the made-up choice, so that it can't be dropped before the
    // nester looks up the named part.
    return true;
  }

 private:
  std::int32_t* FCalls;
  std::int64_t FForeign;
  std::vector<std::int64_t>* FPlateIds;
};

// A calculator with a fixed common-edge step along the direction asked and, with Line, one
// candidate line inside every bottom-right limit.
class TFakeCalculator : public TAutoCoedgeNFPCalculator {
 public:
  TFakeCalculator(double Step, bool Line) : FStep(Step), FLine(Line) {}
  void SetBoundBox(const TRect2D&) override {}
  // The direction asked for is kept here and scaled in GetArrayInfo, so the nester must call the
  // two in this order. A direction of length 1 with FStep 50 gives copies 50 apart.
  void SetArrayInfo(const TArrayInfo& Info) override { FDir = Info.ArrayTrans1; }
  TArrayInfo GetArrayInfo() override { return TArrayInfo::Create(FDir * FStep, TPoint2D()); }
  std::unique_ptr<TAutoCoedgeInfoPack> GetResult() override {
    auto pack = std::make_unique<TAutoCoedgeInfoPack>();
    if (!FLine) return pack;
    TAutoCoedgeInfo info;
    // Far to the left and far up, so no limit used in these tests can exclude it. Both ends are
    // the same point and both are marked as present.
    info.P0 = info.P1 = TIntPoint(-10000000000LL, 10000000000LL);
    info.Has[0] = info.Has[1] = true;
    pack->AddInfo(info);
    return pack;
  }

 private:
  double FStep;
  bool FLine;
  TPoint2D FDir;
};

// Step and Line are captured by value, because the factory is called long after this function has
// returned. Each call makes a new calculator and ignores the engine's arguments.
TAutoCoedgeNFPCalculator::TFactory FakeCalculators(double Step, bool Line) {
  return [=](TNestEngine&, const TNestGeometricPack&, IENestPlate*, double, double, bool) {
    return std::make_unique<TFakeCalculator>(Step, Line);
  };
}

class CoedgeDFSBlockTest : public ::testing::Test {
 protected:
  static constexpr double W = 1000.0;
  static constexpr double H = 500.0;
  static constexpr double G = 5.0;

  void SetUp() override {
    Job = std::make_unique<TRectJob>(TRect2D(0, 0, W, H), 1, G);
    // Kind 0 is 100 x 50, the size that Strip uses for its copies; the two must be changed
    // together.
    Job->Add(100, 50, 20);
    Job->Param.CanCoedge = true;
    Job->Param.CoedgeAll = true;
    Job->Param.CheckSafeGap = true;
    Job->Param.CoedgeMinLength = 1.0;
    // The lambda reads Foreign when the nester asks for a chooser, not now, so a test may still
    // set it after SetUp and before Build.
    TBlockNester::SetCoedgeChooserFactory(
        [this](TNestDocument* doc, double gap, double, std::int32_t, std::uint8_t, bool, double) {
          return std::make_unique<TTestChooser>(doc, gap, &ChooserCalls, Foreign, &PlateIds);
        });
  }
  // The factory holds a pointer to this fixture and is kept by TBlockNester beyond the test, so it
  // must be removed before the fixture is destroyed.
  void TearDown() override { TBlockNester::SetCoedgeChooserFactory(nullptr); }

  // A strip of n copies of kind 0 in the top-down frame: a column downwards from (x, top) or a row
  // rightwards from (x, top), the gap apart.
  static TNestedRectsDFS Strip(std::int32_t n, bool row, double x, double top, std::int32_t link) {
    // Positions are lower-left corners, hence the 50 taken off the top. A column from top 400 has
    // its copies at y = 350, 295, 240, a step of 50 + 5; a row keeps y and steps by 105 in x.
    TNestedRectsDFS s;
    s.FIsRow = row;
    s.FLinkCode = link;
    for (std::int32_t i = 0; i < n; ++i) {
      const double px = row ? x + i * (100 + G) : x;
      const double py = row ? top - 50 : top - 50 - i * (50 + G);
      s.Add(TNestedRect(TNestRect(1, 0, TRect2D(0, 0, 100, 50)), TPoint2D(px, py)));
    }
    return s;
  }
  std::unique_ptr<TNestPartBlock> Build(const TNestedRectsDFSList& strips) {
    auto block = std::make_unique<TNestPartBlock>(Job->Doc.get(), G, W, H);
    // The generator fills the block in place. If it throws, the partly filled block is destroyed
    // on the way out, and the failure test relies on that.
    TBlockNester::GenerateBlockDFSWithCoedge(strips, Job->RectMap, Job->Attach, Job->Param, *block);
    return block;
  }
  // The joint box of a run of members. Members follow strip order, so with strips of two, members
  // 0 and 1 are the first strip and 2 and 3 the second.
  static TRect2D BoxOf(TNestPartBlock& block, std::int32_t from, std::int32_t count) {
    TRect2D box = TRect2D::Invalid();
    for (std::int32_t i = from; i < from + count; ++i) box.Extend(block.NestedParts()[i]->BoundBox());
    return box;
  }

  std::int32_t ChooserCalls = 0;
  // Negative leaves the chooser to its normal work; a part's id makes it name that part as the
  // neighbour.
  std::int64_t Foreign = -1;
  std::vector<std::int64_t> PlateIds;
  std::unique_ptr<TRectJob> Job;
};

TEST_F(CoedgeDFSBlockTest, AStartingColumnClosesUpToItsArrayStepAtTheTopLeftAsOneGroup) {
  TCoedgeCalculatorFactoryGuard calc(FakeCalculators(50.0, false));  // copies touching: one cut line
  // The strip starts at (300, 400) with its copies 55 apart. Neither may survive: the block must
  // begin at the plate's top-left corner with copies 50 apart.
  std::unique_ptr<TNestPartBlock> block = Build({Strip(3, false, 300, 400, 0)});
  ASSERT_EQ(block->NestedParts().Count(), 3);
  const TRect2D first = block->NestedParts()[0]->BoundBox();
  EXPECT_NEAR(first.xmin, 0.0, 1e-6);
  EXPECT_NEAR(first.ymax, H, 1e-6);
  const TPoint2D t0 = block->NestedParts()[0]->Trans();
  const double step = t0.y - block->NestedParts()[1]->Trans().y;
  EXPECT_NEAR(step, 50.0, 1e-6);
  // Each copy is measured from the first, not from its neighbour, so small errors can't add up
  // unseen along the column.
  for (std::int32_t i = 1; i < 3; ++i) {
    EXPECT_NEAR(block->NestedParts()[i]->Trans().x, t0.x, 1e-6);
    EXPECT_NEAR(t0.y - block->NestedParts()[i]->Trans().y, i * step, 1e-6);
  }
  // All three copies must land in a single group; two groups would mean that the column's common
  // cut is broken somewhere.
  ASSERT_EQ(block->CoedgedGroups().size(), 1u);
  EXPECT_EQ(block->CoedgedGroups()[0]->size(), 3u);
  EXPECT_TRUE(block->FIsFull);
  EXPECT_EQ(ChooserCalls, 0);
  EXPECT_FALSE(block->CheckCollision(0.02));
}

TEST_F(CoedgeDFSBlockTest, AttachedStripsAreAlignedAndAFirstStripOnlyAsksNoChooser) {
  struct TCase {
    const char* Name;
    bool FirstRow;
    std::int32_t Link;
    bool Below;  // else right of the first strip, tops level
  };
  // The link code is relative to the first strip's direction: 1 goes on below a column but to the
  // right of a row, and 2 is the other way round.
  const TCase cases[] = {{"link 1 after a column", false, 1, true},
                         {"link 2 after a column", false, 2, false},
                         {"link 1 after a row", true, 1, false},
                         {"link 2 after a row", true, 2, true}};
  TCoedgeCalculatorFactoryGuard calc(FakeCalculators(0.0, false));  // no closing up: strips keep their sizes
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All four cases share one fixture, so the counter starts again for each.
    ChooserCalls = 0;
    // The second strip is given at (600, 200), away from all the expected places, so its final
    // position can only come from the link code. A first column covers y from 395 to 500: below it
    // the next top is at 390, and beside it the next left edge is at 105.
    std::unique_ptr<TNestPartBlock> block = Build({Strip(2, c.FirstRow, 0, H, 0), Strip(2, false, 600, 200, c.Link)});
    ASSERT_EQ(block->NestedParts().Count(), 4);
    const TRect2D a = BoxOf(*block, 0, 2);
    const TRect2D b = BoxOf(*block, 2, 2);
    if (c.Below) {
      EXPECT_NEAR(b.xmin, a.xmin, 1e-6);
      EXPECT_NEAR(b.ymax, a.ymin - G, 1e-6);
    } else {
      EXPECT_NEAR(b.xmin, a.xmax + G, 1e-6);
      EXPECT_NEAR(b.ymax, a.ymax, 1e-6);
    }
    EXPECT_EQ(ChooserCalls, 0);
    EXPECT_FALSE(block->CheckCollision(0.02));
  }
}

TEST_F(CoedgeDFSBlockTest, ALaterStartingStripIsOfferedToTheChooser) {
  TCoedgeCalculatorFactoryGuard calc(FakeCalculators(0.0, true));
  // Link code 0 on the second strip makes it a new start instead of an attachment, and that is
  // what brings in the chooser. It begins at 105, one gap to the right of the first column.
  std::unique_ptr<TNestPartBlock> block = Build({Strip(2, false, 0, H, 0), Strip(2, false, 105, H, 0)});
  // The strip is offered once as a whole, not once for each of its two copies, and the first strip
  // isn't offered at all.
  EXPECT_EQ(ChooserCalls, 1);
  ASSERT_EQ(block->NestedParts().Count(), 4);
  EXPECT_FALSE(block->CheckCollision(0.02));
  EXPECT_GE(BoxOf(*block, 2, 2).xmin, BoxOf(*block, 0, 2).xmax - 1e-6);
}

TEST_F(CoedgeDFSBlockTest, AChosenPartWithoutStripPartRaisesAndLeavesNoPlacementBehind) {
  TCoedgeCalculatorFactoryGuard calc(FakeCalculators(0.0, true));
  // A real part with a valid id, but on no plate and in none of the strips, so the nester can't
  // find a strip part to match it.
  TNestedPart foreign(nullptr, Job->Parts[0].get(), TPoint2D(700, 0), 0.0);
  Foreign = foreign.GetId();
  std::string text;
  try {
    Build({Strip(2, false, 0, H, 0), Strip(2, false, 105, H, 0)});
  } catch (const ENestError& e) {
    // The text stays empty when nothing is thrown, so the comparison below also fails if the error
    // never comes.
    text = e.what();
  }
  EXPECT_EQ(text, "Can not find original part!!!");
  // With no ids recorded, the loop below would pass without checking anything.
  ASSERT_FALSE(PlateIds.empty());
  for (const std::int64_t id : PlateIds) EXPECT_FALSE(Job->Engine->IsPlaced(id)) << id;
  EXPECT_EQ(foreign.Plate(), nullptr);
  // The engine takes the parts' ids again afterwards.
  std::unique_ptr<TNestPartBlock> again = Build({Strip(2, false, 0, H, 0)});
  // Foreign is still set, but a single starting strip never asks the chooser, so this build goes
  // through. It shows that the failed one left nothing in the engine that blocks the next.
  EXPECT_EQ(again->NestedParts().Count(), 2);
}

// The generator for common-edge jobs on a 1000 x 1000 space without gap.
class CoedgeDFSGenTest : public ::testing::Test {
 protected:
  // The runner set by a test captures that test's locals by reference, so it must not outlive the
  // test.
  void TearDown() override { TBlockNester::SetSingleBlockGenRunner(nullptr); }
  std::unique_ptr<TRectJob> NewJob() {
    auto job = std::make_unique<TRectJob>(TRect2D(0, 0, 1000, 1000), 1, 0.0);
    job->Param.CanCoedge = true;
    job->Param.CoedgeAll = true;
    job->Param.CheckSafeGap = true;
    return job;
  }
  static std::unique_ptr<TNestPartBlock> Gen(const TRectJob& j) {
    return TBlockNester::MultiRectDFSWithCoedgeBlockGen(j.Rects, j.RectMap, j.Attach, j.Space, j.Gap, j.Param, 0);
  }
};

TEST_F(CoedgeDFSGenTest, SparseSpacesGoToThePlainGeneratorAndNearlySparseOnesGetNothing) {
  // R = 0.59: exactly the plain depth-first block.
  std::unique_ptr<TRectJob> sparse = NewJob();
  sparse->Add(300, 300, 3);   // 0.27
  sparse->Add(400, 200, 4);   // 0.32
  std::unique_ptr<TNestPartBlock> got = Gen(*sparse);
  std::unique_ptr<TNestPartBlock> plain = TBlockNester::MultiRectDFSBlockGen(
      sparse->Rects, sparse->RectMap, sparse->Attach, sparse->Space, sparse->Gap, 0, false, true);
  ASSERT_TRUE(got && plain);
  ASSERT_EQ(got->NestedParts().Count(), plain->NestedParts().Count());
  // Comparing part by part, and not only by count, shows that the sparse job really took the plain
  // generator's path.
  for (std::int32_t i = 0; i < got->NestedParts().Count(); ++i)
    EXPECT_TRUE(got->NestedParts()[i]->SameAs(*plain->NestedParts()[i])) << i;

  // R = 0.62: T = 12 (R T = 7.44) gives nil, T = 13 (8.06) is packed.
  for (const std::int32_t T : {12, 13}) {
    SCOPED_TRACE(T);
    std::unique_ptr<TRectJob> job = NewJob();
    // The copy size is derived from T so that the total area stays 620000, which is R = 0.62 on
    // the 1000 x 1000 space. Only T differs between the runs: 12 copies of height 258.3 against 13
    // of height 238.5.
    const double area = 620000.0 / T;
    // Two kinds of equal size instead of one, because a single kind would go to the maker's trial
    // first.
    job->Add(200, area / 200, T - 2);
    job->Add(200, area / 200, 2);
    std::unique_ptr<TNestPartBlock> block = Gen(*job);
    if (T == 12) {
      EXPECT_EQ(block, nullptr);
    } else {
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->FBlockType, 20);
      EXPECT_FALSE(block->FIsFull);  // the ladder shortened the plate
      EXPECT_EQ(block->NestedParts().Count(), T);
      EXPECT_EQ(bench::BlockLayoutFaults(*job, *block), std::vector<std::string>());
    }
  }
}

TEST_F(CoedgeDFSGenTest, ASingleKindTriesTheMakerFirstAndIsPackedWhenItFails) {
  std::vector<TRect2D> plates;
  bool make = true;
  TBlockNester::SetSingleBlockGenRunner([&](const TRect2D& plate, const TNestRect& rect, double gap,
                                            TNestPartShape* shape, const TPoint2D& attach, std::int32_t, double,
                                            bool) -> std::unique_ptr<TNestPartBlock> {
    // Each plate tried is noted before the outcome is decided, so failed trials are recorded too.
    plates.push_back(plate);
    if (!make) return nullptr;
    auto block = std::make_unique<TNestPartBlock>(shape->NestDocument(), gap, plate.Width(), plate.Height());
    // The copies stand edge to edge, 200 apart, so five of them take up exactly the 1000 of the
    // space.
    for (std::int32_t i = 0; i < rect.Amount; ++i) block->AddMember(shape, attach + TPoint2D(i * 200.0, 0), 0.0);
    block->FBlockType = 12;
    return block;
  });
  // R = 0.8, T = 5: the ladder's plate (1000 x 0.8 / 0.86) lengthened by 1.08 is the whole space.
  std::unique_ptr<TRectJob> job = NewJob();
  job->Add(200, 800, 5);
  std::unique_ptr<TNestPartBlock> single = Gen(*job);
  ASSERT_NE(single, nullptr);
  ASSERT_EQ(plates.size(), 1u);
  // The trial plate is capped at the space: 1000 × 0.8 / 0.86 = 930.2, and 930.2 × 1.08 = 1004.7
  // would stick out.
  EXPECT_DOUBLE_EQ(plates[0].xmax, 1000.0);
  EXPECT_TRUE(single->FIsFull);
  // Type 12 is set only by the fake maker, so it proves that the maker's block was returned as it
  // was and nothing was packed anew.
  EXPECT_EQ(single->FBlockType, 12);
  EXPECT_DOUBLE_EQ(single->PlateX(), 1000.0);

  // With the same job but a maker that gives null, the generator must go on to its own packing,
  // which shows as type 20 with all five copies placed.
  make = false;
  std::unique_ptr<TNestPartBlock> packed = Gen(*job);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->FBlockType, 20);
  EXPECT_EQ(packed->NestedParts().Count(), 5);
  EXPECT_EQ(bench::BlockLayoutFaults(*job, *packed), std::vector<std::string>());
}

}  // namespace
}  // namespace quorvan
