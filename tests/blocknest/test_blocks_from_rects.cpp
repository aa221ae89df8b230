// Blocks from packings: parts of one placed rectangle (groups folded and unfolded), blocks from
// whole packings of every packer, the compaction in the turned frame and the mirror.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "blocknest/BlockTestUtil.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

using namespace quorvan::test;
constexpr double Pi = std::numbers::pi;

void ExpectBox(const TRect2D& a, const TRect2D& b, const std::string& what) {
  EXPECT_NEAR(a.xmin, b.xmin, 1e-6) << what;
  EXPECT_NEAR(a.ymin, b.ymin, 1e-6) << what;
  EXPECT_NEAR(a.xmax, b.xmax, 1e-6) << what;
  EXPECT_NEAR(a.ymax, b.ymax, 1e-6) << what;
}

TEST(BlocksFromRects, GetDocAnswersTheFirstShapeWithADocument) {
  TJobFixture f;
  TNestingAttachTranses attach;
  EXPECT_EQ(TBlockNester::GetDoc(attach), nullptr);
  TJobFixture g;
  TTestShape first(&f.Doc, RectList(0, 0, 1, 1));
  TTestShape second(&g.Doc, RectList(0, 0, 1, 1));
  attach.Add(&first, TPoint2D());
  attach.Add(&second, TPoint2D());
  EXPECT_EQ(TBlockNester::GetDoc(attach), &f.Doc);
}

TEST(BlocksFromRects, GroupsUnfoldOnlyWhenAskedAndCompletely) {
  TJobFixture f;
  TTestShape a(&f.Doc, RectList(0, 0, 4, 2));
  TTestShape b(&f.Doc, RectList(0, 0, 3, 3));
  TNestPartGroup pair(&a, &b, 0.0, 0.0, TPoint2D(0, 0), TPoint2D(4, 0), false);
  TNestPartGroup outer(&pair, &a, 0.0, Pi / 2.0, TPoint2D(0, 0), TPoint2D(9, 0), false);

  TNestedRect rect(TNestRect(1, 0, TRect2D(0, 0, 7, 3)), TPoint2D(10, 20));
  auto folded = TBlockNester::GenerateNestedParts(&pair, rect, TPoint2D(1, 1), 0.0, false);
  ASSERT_EQ(folded->Count(), 1);
  EXPECT_EQ((*folded)[0]->Part(), &pair);
  EXPECT_EQ((*folded)[0]->Trans(), TPoint2D(11, 21));
  EXPECT_EQ((*folded)[0]->Plate(), nullptr);

  auto unfolded = TBlockNester::GenerateNestedParts(&pair, rect, TPoint2D(1, 1), 0.0, true);
  ASSERT_EQ(unfolded->Count(), 2);
  EXPECT_EQ((*unfolded)[0]->Part(), &a);
  EXPECT_EQ((*unfolded)[1]->Part(), &b);
  EXPECT_EQ((*unfolded)[1]->Trans(), TPoint2D(15, 21));

  // A turned rectangle turns the group's members about the origin, then moves them.
  TNestedRect turned(TNestRect(1, 0, TRect2D(0, 0, 11, 4)), TPoint2D(30, 0), true);
  auto deep = TBlockNester::GenerateNestedParts(&outer, turned, TPoint2D(), 0.0, true);
  ASSERT_EQ(deep->Count(), 3);
  EXPECT_EQ((*deep)[0]->Part(), &a);
  EXPECT_EQ((*deep)[1]->Part(), &b);
  EXPECT_EQ((*deep)[2]->Part(), &a);
  ExpectBox((*deep)[1]->BoundBox(), TRect2D(27, 4, 30, 7), "member of the inner group");
  EXPECT_NEAR((*deep)[2]->Radian(), Pi, 1e-6);
  ExpectBox((*deep)[2]->BoundBox(), TRect2D(26, 7, 30, 9), "turned member of the outer group");
}

TEST(BlocksFromRects, GenerateBlockMovesThePartsAndFinishesTheBlock) {
  TJobFixture f;
  TRectShapes shapes(f.Doc);
  shapes.Add(4, 2);
  shapes.Add(3, 5);

  TNestPartBlock empty(&f.Doc, 0.0, 50, 50);
  empty.FIsFull = false;
  TBlockNester::GenerateBlock(TNestedRects(), shapes.RectMap, shapes.Attach, empty);
  EXPECT_TRUE(empty.FIsFull);
  EXPECT_TRUE(empty.NestedParts().Empty());

  TNestedRects rects;
  rects.Add(TNestedRect(shapes.Rects[1], TPoint2D(0, 0)));
  rects.Add(TNestedRect(shapes.Rects[0], TPoint2D(10, 0)));
  const std::vector<std::int32_t> idList = {1, 0};
  rects[0].NestRect.Id = 0;  // index 0 of idList: shape 1
  rects[1].NestRect.Id = 1;  // shape 0
  TNestPartBlock block(&f.Doc, 0.0, 50, 50);
  block.FIsFull = false;
  TBlockNester::GenerateBlock(rects, shapes.RectMap, shapes.Attach, block, &idList);
  ASSERT_EQ(block.NestedParts().Count(), 2);
  EXPECT_EQ(block.NestedParts()[0]->Part(), shapes.Shapes[1].get());
  EXPECT_EQ(block.NestedParts()[1]->Part(), shapes.Shapes[0].get());
  EXPECT_TRUE(block.FIsFull);
  ExpectBox(block.BoundBox(), TRect2D(0, 0, 14, 5), "outline rebuilt");
}

TEST(BlocksFromRects, GenerateBlockRaisesForAMissingShapeBeforeTouchingTheBlock) {
  TJobFixture f;
  TRectShapes shapes(f.Doc);
  shapes.Add(4, 2);
  TNestedRects rects;
  rects.Add(TNestedRect(shapes.Rects[0], TPoint2D(0, 0)));
  TNestRect stranger(1, 7, TRect2D(0, 0, 1, 1));
  rects.Add(TNestedRect(stranger, TPoint2D(5, 0)));
  TNestPartBlock block(&f.Doc, 0.0, 50, 50);
  const std::int32_t registered = f.Doc.NestedPartCount();
  try {
    TBlockNester::GenerateBlock(rects, shapes.RectMap, shapes.Attach, block);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "GenerateBlock: no shape for rectangle id 7");
  }
  EXPECT_TRUE(block.NestedParts().Empty());
  EXPECT_EQ(f.Doc.NestedPartCount(), registered);  // the parts made so far are freed

  const std::vector<std::int32_t> shortList = {0};
  rects.Delete(1);
  rects[0].NestRect.Id = 1;
  EXPECT_THROW(TBlockNester::GenerateBlock(rects, shapes.RectMap, shapes.Attach, block, &shortList), ENestError);
}

// For packings of every packer, the block's parts cover exactly the packed footprints, and after
// the mirror their mirror images.
TEST(BlocksFromRects, PartsHaveThePackersFootprints) {
  TJobFixture f;
  std::mt19937 random(34);
  std::uniform_real_distribution<double> side(4.0, 30.0);
  std::uniform_int_distribution<int> amount(1, 6);
  TRectShapes shapes(f.Doc);
  for (int i = 0; i < 8; ++i) {
    const double h = std::round(side(random));  // one draw a statement: the same set under every compiler
    const double w = std::round(side(random));
    shapes.Add(w, h);
    shapes.Rects.back().Amount = amount(random);
  }
  const TRect2D plate(0, 0, 120, 80);
  for (int method = 0; method <= 8; ++method) {
    TNestedRects packing;
    if (method <= 5) {
      TBlockNester::RunAreaNestPacker(method, plate, shapes.Rects, 1.0, packing);
    } else if (method == 6) {
      TBlockRectWithItera packer(plate, shapes.Rects, 1.0, 0.95);
      bool reached = false;
      packer.BeginNest(packing, reached);
    } else if (method == 7) {
      TRectangleNest packer(plate, shapes.Rects[2], 1.0);
      bool full = false;
      packer.SingleNest(packing, full);
    } else {
      TNestRect many = shapes.Rects[3];
      many.Amount = 40;
      TRecursiveFiveblockNest packer(plate, many, 1.0, 2);
      packer.SingleNest(packing, -1, 0);
      for (TNestedRect& r : packing) r.NestRect.Id = 3;
    }
    ASSERT_FALSE(packing.Empty()) << method;
    for (int pass = 0; pass < 2; ++pass) {
      TNestPartBlock block(&f.Doc, 1.0, plate.Width(), plate.Height());
      TBlockNester::GenerateBlock(packing, shapes.RectMap, shapes.Attach, block);
      ASSERT_EQ(block.NestedParts().Count(), packing.Count());
      for (std::int32_t i = 0; i < packing.Count(); ++i)
        ExpectBox(block.NestedParts()[i]->BoundBox(), packing[i].BoundBox(),
                  "method " + std::to_string(method) + " pass " + std::to_string(pass) + " rect " + std::to_string(i));
      if (pass == 0) {
        const TNestedRects before = packing;
        TBlockNester::XMirrorRects(packing, plate);
        for (std::int32_t i = 0; i < packing.Count(); ++i) {
          const TRect2D a = before[i].BoundBox();
          const TRect2D b = packing[i].BoundBox();
          ExpectBox(b, TRect2D(a.xmin, plate.Height() - a.ymax, a.xmax, plate.Height() - a.ymin), "mirror");
        }
        TNestedRects twice = packing;
        TBlockNester::XMirrorRects(twice, plate);
        for (std::int32_t i = 0; i < packing.Count(); ++i) {
          EXPECT_NEAR(twice[i].Trans.x, before[i].Trans.x, 1e-9);
          EXPECT_NEAR(twice[i].Trans.y, before[i].Trans.y, 1e-9);
          EXPECT_EQ(twice[i].IsRotate, before[i].IsRotate);
        }
      }
    }
  }
}

TEST(BlocksFromRects, JostlerWorksInTheTurnedFrame) {
  const TRect2D plate(0, 0, 100, 50);
  const TNestRect kind(1, 0, TRect2D(0, 0, 10, 20));

  // A rotation outside 0, pi/2, pi leaves the packing alone.
  TNestedRects odd;
  odd.Add(TNestedRect(kind, TPoint2D(5, 5)));
  odd[0].Rotation = 3.0 * Pi / 2.0;
  TBlockNester::RectBlockJostler(odd, plate, false);
  EXPECT_EQ(odd[0].Trans, TPoint2D(5, 5));

  // Both directions: in the turned frame x runs down from the top, y along the original x.
  TNestedRects rects;
  rects.Add(TNestedRect(kind, TPoint2D(5, 5)));
  TBlockNester::RectBlockJostler(rects, plate, false);
  EXPECT_NEAR(rects[0].Trans.x, 0.0, 1e-9);
  EXPECT_NEAR(rects[0].Trans.y, 30.0, 1e-9);
  EXPECT_FALSE(rects[0].IsRotate);

  // A turned copy: it covers [x - h, x] x [y, y + w] before and after.
  TNestedRects turned;
  turned.Add(TNestedRect(kind, TPoint2D(40, 5), true));
  TBlockNester::RectBlockJostler(turned, plate, false);
  EXPECT_TRUE(turned[0].IsRotate);
  EXPECT_NEAR(turned[0].Rotation, Pi / 2.0, 1e-12);
  ExpectBox(turned[0].BoundBox(), TRect2D(0, 40, 20, 50), "turned copy");

  // Two ways with no common edge either way: the second way (toward the original x = 0) wins.
  TNestedRects both;
  both.Add(TNestedRect(kind, TPoint2D(5, 5)));
  TBlockNester::RectBlockJostler(both, plate, true);
  EXPECT_NEAR(both[0].Trans.x, 0.0, 1e-9);
  EXPECT_NEAR(both[0].Trans.y, 5.0, 1e-9);

  // Already compact: the jostler moves nothing and the packing stays as it was.
  TNestedRects compact;
  compact.Add(TNestedRect(kind, TPoint2D(0, 30)));
  compact.Add(TNestedRect(kind, TPoint2D(30, 0), true));
  compact[1].Trans = TPoint2D(20, 40);
  const TNestedRects before = compact;
  TBlockNester::RectBlockJostler(compact, plate, false);
  for (std::int32_t i = 0; i < compact.Count(); ++i) {
    EXPECT_EQ(compact[i].Trans, before[i].Trans);
    EXPECT_EQ(compact[i].IsRotate, before[i].IsRotate);
  }
}

}  // namespace
}  // namespace quorvan
