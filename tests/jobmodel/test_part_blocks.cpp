// Part blocks: creation markers, lazy rates, collision test, nested rectangles, generation from
// placed parts, clones, common-cut groups, hole-filled blocks and reads from several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// Runs fn and demands an ENestError with exactly this text. A normal return is reported as a
// failure, and an exception of another type leaves the function and fails the calling test.
void ExpectError(const std::function<void()>& fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// A test shape of a w × h rectangle with a given fill ratio.
std::unique_ptr<TTestShape> Shape(TNestDocument& doc, double w, double h, double fill = 1.0) {
  // The rectangle starts at the origin, so a member's position is its lower left corner while it
  // is not turned. The fill ratio is set by hand because it selects the formula in GetUsageRate.
  auto shape = std::make_unique<TTestShape>(&doc, RectList(0, 0, w, h));
  shape->SetFill(fill);
  return shape;
}

// Copies the group into a vector so that one EXPECT_EQ compares the length, the order and the
// identity of the parts.
std::vector<TNestedPart*> Members(const TGroup<TNestedPart*>& group) { return {group.begin(), group.end()}; }

}  // namespace

TEST(PartBlock, CreationMarkersAndPlate) {
  TJobFixture f;
  auto shape = Shape(f.Doc, 4, 2);
  TNestPartBlock plain(&f.Doc, 0.5);
  // The gap of the block decides the start value: 0.5 gives cut ratio 1 and a block that is not
  // commoned, while gap 0 below gives ratio 0 and a commoned one.
  EXPECT_EQ(plain.CutRatio(), 1);
  EXPECT_FALSE(plain.IsCommoned());
  EXPECT_TRUE(plain.FIsFull);
  EXPECT_EQ(plain.FLost, -1.0);
  EXPECT_EQ(plain.GetSizeCode(), -1);  // empty block
  EXPECT_EQ(plain.GetUsageRate(), 0.0);
  // An empty block answers without a plate area to divide by. Its waste of 1.1 lies above any rate
  // a filled block can have, so it ranks behind all of them.
  EXPECT_EQ(plain.GetWasteRate(), 1.1);
  EXPECT_EQ(plain.GetBoundBoxRate(), 0.0);

  TNestPartBlock sized(&f.Doc, 0.0, 10, 20);
  EXPECT_EQ(sized.CutRatio(), 0);
  EXPECT_TRUE(sized.IsCommoned());
  EXPECT_EQ(sized.Clone()->CutRatio(), 0);
  sized.SetCutRatio(0);
  EXPECT_EQ(sized.CutRatio(), 0);
  sized.SetCutRatio(3);
  EXPECT_EQ(sized.CutRatio(), 3);

  // The size code stays -1 for a block without members, so one is added before it is read. The
  // code then follows the 10 x 20 plate and not the 4 x 2 member.
  sized.AddMember(shape.get(), TPoint2D(), 0.0);
  const std::int64_t code = sized.GetSizeCode();
  EXPECT_EQ(code, RectangleSizeCode(TRect2D(0, 0, 10, 20)));
  sized.Rotate90();  // sides swap, the code stays
  EXPECT_EQ(sized.PlateX(), 20.0);
  EXPECT_EQ(sized.PlateY(), 10.0);
  EXPECT_EQ(sized.GetSizeCode(), code);
  // Unlike a quarter turn, a new plate size makes the stored code stale, so it has to be dropped
  // here.
  sized.SetPlate(30, 20);  // computed again
  EXPECT_EQ(sized.GetSizeCode(), RectangleSizeCode(TRect2D(0, 0, 30, 20)));
  EXPECT_EQ(sized.PlateArea(), 600.0);
}

TEST(PartBlock, KindGroups) {
  TJobFixture f;
  TNestPartBlock block(&f.Doc, 0.0);
  // Runs past both ends of each group, so that the neighbours 0, 5, 19, 24, 29 and 32 are seen to
  // belong to none.
  for (int kind = 0; kind < 40; ++kind) {
    block.FBlockType = static_cast<std::uint8_t>(kind);
    const bool multiRect = (kind >= 1 && kind <= 4) || (kind >= 20 && kind <= 23);
    EXPECT_EQ(block.IsMultiRectBlock(), multiRect) << kind;
    EXPECT_EQ(block.IsMultiCircleBlock(), kind == 30 || kind == 31) << kind;
  }
}

TEST(PartBlock, WasteRate) {
  TJobFixture f;
  struct TRow {
    double width;  // part of height 10 on a 10 × 10 plate
    double waste;  // NaN: raises
  };
  // The waste is 1 minus part area over plate area. Width 10.05 gives 1 - 100.5 / 100 = -0.005,
  // accepted as rounding; width 10.15 gives -0.015 and raises an error.
  for (const TRow row : {TRow{5.0, 0.5}, TRow{10.05, -0.005}, TRow{10.15, NAN}}) {
    auto shape = Shape(f.Doc, row.width, 10);
    TNestPartBlock block(&f.Doc, 0.0, 10, 10);
    block.AddMember(shape.get(), TPoint2D(), 0.0);
    if (std::isnan(row.waste)) {
      ExpectError([&] { block.GetWasteRate(); }, "Error in [TNestPartBlock.GetWasteRate]");
      // The value is stored before the check raises, so a second call returns it quietly. A caller
      // that swallows the first error will go on with a negative waste.
      EXPECT_NEAR(block.GetWasteRate(), -0.015, 1e-12);  // the value stays stored
    } else {
      EXPECT_NEAR(block.GetWasteRate(), row.waste, 1e-12) << row.width;
    }
  }
  auto shape = Shape(f.Doc, 1, 1);
  TNestPartBlock flat(&f.Doc, 0.0, 10, 0);
  // The member is needed to reach the division: an empty block returns its fixed rates before the
  // plate area is looked at.
  flat.AddMember(shape.get(), TPoint2D(), 0.0);
  ExpectError([&] { flat.GetWasteRate(); }, "[Error] TNestPartBlock: the block has no plate area");
  ExpectError([&] { flat.GetUsageRate(); }, "[Error] TNestPartBlock: the block has no plate area");
}

TEST(PartBlock, UsageAndBoundBoxRates) {
  TJobFixture f;
  // One 4 × 2 member (area 8) on a 20 × 20 plate.
  const double g = 0.5;
  // The area grown by the gap. A square of area A widened by g has the area A + 2 * g * sqrt(A) +
  // g * g, and the factor 1.99 stays just below that 2. Here it gives about 11.06 instead of 8.
  const double areaTerm = 8.0 + g * (g + 1.99 * std::sqrt(8.0));
  struct TRow {
    const char* name;
    double gap, fill;
    bool coedgeAll;
    double usage, boxRate;
  };
  // The two rates treat the gap differently: usage adds the whole gap to each plate side, 20.5,
  // while the box rate adds half of it, 20.25.
  const double hg = g / 2;
  // The first two rows stand on either side of the fill limit: up to 0.98 the part counts by area,
  // above it by its box, 4.5 * 2.5 = 11.25. In the last row the gap is set but ignored, as all
  // members share one common cut.
  const TRow rows[] = {
      {"fill 0.98: area formula", g, 0.98, false, areaTerm / (20.5 * 20.5), (4 + hg) * (2 + hg) / ((20 + hg) * (20 + hg))},
      {"fill 0.981: box formula", g, 0.981, false, 4.5 * 2.5 / (20.5 * 20.5), (4 + hg) * (2 + hg) / ((20 + hg) * (20 + hg))},
      {"tiny gap: no gap term", 0.0001, 0.5, false, 8.0 / (20.0001 * 20.0001), (4.00005 * 2.00005) / (20.00005 * 20.00005)},
      {"commoned (gap 0)", 0.0, 0.5, false, 8.0 / 400.0, 8.0 / 400.0},
      {"one group of all members", g, 0.981, true, 8.0 / 400.0, 8.0 / 400.0},
  };
  for (const TRow& row : rows) {
    auto shape = Shape(f.Doc, 4, 2, row.fill);
    TNestPartBlock block(&f.Doc, row.gap, 20, 20);
    block.AddMember(shape.get(), TPoint2D(), 0.0);
    if (row.coedgeAll) {
      auto groups = std::make_unique<TNestedPartGroupList>();
      // The group must point at the block's own members. With a single member, one group of one
      // already covers the whole block.
      groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{block.NestedParts()[0]}));
      block.SetCoedged(std::move(groups));
      ASSERT_TRUE(block.IsCoedgedAll());
    }
    EXPECT_NEAR(block.GetUsageRate(), row.usage, 1e-12) << row.name;
    EXPECT_NEAR(block.GetBoundBoxRate(), row.boxRate, 1e-12) << row.name;
  }
}

TEST(PartBlock, RenewShapeClearsRatesButKeepsBoxRateAndCode) {
  TJobFixture f;
  auto shape = Shape(f.Doc, 4, 2);
  TNestPartBlock block(&f.Doc, 0.0, 10, 10);
  block.AddMember(shape.get(), TPoint2D(), 0.0);
  EXPECT_NEAR(block.GetUsageRate(), 0.08, 1e-12);
  // Read now so that it is stored with one member in the block; the checks at the end compare with
  // this value.
  const double boxRate = block.GetBoundBoxRate();
  const std::int64_t code = block.GetSizeCode();
  EXPECT_EQ(block.GetShapeUsed().Items(shape.get()), 1);
  // Adding a member does not touch the stored rates: usage stays 8 / 100 until something renews
  // the shape. Code that adds members after reading a rate has to renew the shape itself.
  block.AddMember(shape.get(), TPoint2D(4, 0), 0.0);
  EXPECT_NEAR(block.GetUsageRate(), 0.08, 1e-12);  // cached until renewed
  block.Translate(TPoint2D(1, 1));                 // renews the shape
  EXPECT_NEAR(block.GetUsageRate(), 0.16, 1e-12);
  EXPECT_NEAR(block.GetWasteRate(), 0.84, 1e-12);
  // The count of shapes is built anew together with the rates; it was read with one member before,
  // so a stale count would show 1.
  EXPECT_EQ(block.GetShapeUsed().Items(shape.get()), 2);
  // The box rate survives the renewal although the members now cover 8 x 2 instead of 4 x 2. The
  // size code may stay, since the plate is the same.
  EXPECT_EQ(block.GetBoundBoxRate(), boxRate);
  EXPECT_EQ(block.GetSizeCode(), code);
}

TEST(PartBlock, UsageAboveLimitOnlyLogs) {
  TJobFixture f;
  auto shape = Shape(f.Doc, 10.2, 10);
  TNestPartBlock block(&f.Doc, 0.0, 10, 10);
  block.AddMember(shape.get(), TPoint2D(), 0.0);
  // The capture has to exist before the first read, because the rate is computed and the message
  // written in that call. Usage is 10.2 * 10 / 100 = 1.02, and the caller still gets it.
  TCerrCapture errors;
  EXPECT_NEAR(block.GetUsageRate(), 1.02, 1e-12);
  EXPECT_TRUE(errors.Contains("Error in [TNestPartBlock.GetUsageRate: 1.020000]"));
}

TEST(PartBlock, CheckCollision) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 50, 50);
  auto bare = Shape(f.Doc, 50, 50);  // no engine face: the engine refuses it
  struct TRow {
    const char* name;
    double plateX, plateY, secondX, secondY;
    double dx;  // both members moved by (dx, 0)
    bool enginePart;
    bool collides, logged;
  };
  // The size is tested first, then the place in the frame, and then the engine is asked. The first
  // row proves the order: it uses the shape that the engine refuses, and yet nothing is logged.
  // Both tests allow a small overhang, 100.01 but not 100.02, and -0.0005 but not -0.001.
  const TRow rows[] = {
      {"box to (100.02, 50): too big, no engine call", 100, 100, 50.02, 0, 0, false, true, false},
      {"box to (100.01, 50): passes the size test", 100, 100, 50.01, 0, 0, true, false, false},
      {"fits only turned", 50, 100, 50, 0, 0, true, false, false},
      {"shifted off the frame: the size fits, not the place", 100, 100, 50, 0, 60, true, true, false},
      {"from x -0.0005, a top-up's border copy: passes", 100, 100, 50, 0, -0.0005, true, false, false},
      {"from x -0.001: off the frame", 100, 100, 50, 0, -0.001, true, true, false},
      {"overlapping members", 100, 100, 40, 0, 0, true, true, false},
      {"engine raises: not verified", 100, 100, 50, 0, 0, false, true, true},
  };
  for (const TRow& row : rows) {
    TNestPartBlock block(&f.Doc, 0.0, row.plateX, row.plateY);
    // The cast gives both branches one pointer type, since the two smart pointers hold different
    // classes.
    TNestPartShape* shape = row.enginePart ? static_cast<TNestPartShape*>(part.get()) : bare.get();
    const double dx = row.dx;
    block.AddMember(shape, TPoint2D(dx, 0), 0.0);
    block.AddMember(shape, TPoint2D(row.secondX + dx, row.secondY), 0.0);
    // New captures per row, so that a message from one row cannot satisfy or spoil the next.
    TCerrCapture errors;
    TCmdLogCapture lines;
    EXPECT_EQ(block.CheckCollision(0.0), row.collides) << row.name;
    // When the engine fails, the block counts as colliding, because its layout could not be
    // verified. The failure then appears both in the error log and in the command log.
    EXPECT_EQ(errors.Contains("Error in FUNC[DetectCollisionInParts]"), row.logged) << row.name;
    EXPECT_EQ(lines.Contains("0 3 TNestPartBlock.CheckCollision"), row.logged) << row.name;
  }
  TNestPartBlock empty(&f.Doc, 0.0, 1, 1);
  // No members means no collision, whatever the plate.
  EXPECT_FALSE(empty.CheckCollision(0.0));
}

TEST(PartBlock, CheckCollisionExpandsMemberGroups) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 10, 10);
  // A pair whose parts overlap: the block's members do not, but the expanded parts do.
  TNestPartGroup pair(part.get(), part.get(), 0.0, 0.0, TPoint2D(), TPoint2D(5, 0), false);
  TNestPartBlock block(&f.Doc, 0.0, 100, 100);
  // The block has a single member, so a test between members could find nothing; the collision
  // comes from the two 10 wide parts set 5 apart inside the pair.
  block.AddMember(&pair, TPoint2D(), 0.0);
  EXPECT_TRUE(block.CheckCollision(0.0));
  TNestPartGroup apart(part.get(), part.get(), 0.0, 0.0, TPoint2D(), TPoint2D(11, 0), false);
  TNestPartBlock sound(&f.Doc, 0.0, 100, 100);
  sound.AddMember(&apart, TPoint2D(), 0.0);
  // The pair spans x from 0 to 21, with a gap of 1 inside, and this part begins at 30, so all
  // three expanded parts are clear of each other.
  sound.AddMember(part.get(), TPoint2D(30, 0), 0.0);
  EXPECT_FALSE(sound.CheckCollision(0.0));
}

TEST(PartBlock, CalcNestedRects) {
  TJobFixture f;
  auto shape = Shape(f.Doc, 4, 2);
  TShapeRectDict rects;
  // The dictionary ties the shape to the rectangle with Id 7, and the placed rectangles must lead
  // back to it.
  rects.Add(shape.get(), TNestRect(5, 7, TRect2D(0, 0, 4, 2)));
  TNestPartBlock block(&f.Doc, 0.0, 100, 100);
  // Members at π/2 and 3π/2 placed so that both cover the box (10, 10)-(12, 14).
  block.AddMember(shape.get(), TPoint2D(12, 10), Pi / 2);
  block.AddMember(shape.get(), TPoint2D(10, 14), 3 * Pi / 2);
  block.AddMember(shape.get(), TPoint2D(20, 0), 0.0);
  // A half turn covers the same box as no turn, here (30, 0) to (34, 2), so it is not marked as
  // turned. The angle of the next member is no multiple of a quarter turn and is kept in Rotation
  // instead.
  block.AddMember(shape.get(), TPoint2D(34, 2), Pi);
  block.AddMember(shape.get(), TPoint2D(50, 0), Pi / 6);
  const std::unique_ptr<TNestedRects> placed = block.CalcNestedRects(rects);
  ASSERT_EQ(placed->Count(), 5);
  for (int i : {0, 1}) {
    EXPECT_TRUE((*placed)[i].IsRotate) << i;
    EXPECT_NEAR((*placed)[i].Trans.x, 12.0, 1e-9) << i;
    EXPECT_NEAR((*placed)[i].Trans.y, 10.0, 1e-9) << i;
    EXPECT_EQ((*placed)[i].NestRect.Id, 7);
    EXPECT_TRUE((*placed)[i].BoundBox().IsEqualRel(TRect2D(10, 10, 12, 14), 1e-9));
  }
  for (int i : {2, 3}) {
    EXPECT_FALSE((*placed)[i].IsRotate) << i;
    EXPECT_TRUE((*placed)[i].BoundBox().IsEqualRel(block.NestedParts()[i]->BoundBox(), 1e-9)) << i;
  }
  EXPECT_FALSE((*placed)[4].IsRotate);
  EXPECT_NEAR((*placed)[4].Rotation, block.NestedParts()[4]->Radian(), 1e-12);
  EXPECT_TRUE((*placed)[4].BoundBox().IsEqualRel(block.NestedParts()[4]->BoundBox(), 1e-9));

  auto other = Shape(f.Doc, 1, 1);
  // This shape has no entry in the dictionary. The conversion logs and raises an error rather than
  // leaving the part out, which would yield fewer rectangles than members.
  block.AddMember(other.get(), TPoint2D(), 0.0);
  TCerrCapture errors;
  ExpectError([&] { block.CalcNestedRects(rects); }, "Shape map to rect Eroor");
  EXPECT_TRUE(errors.Contains("Shape map to rect Eroor"));
}

TEST(PartBlock, CoedgedByTwo) {
  TJobFixture f;
  auto shape = Shape(f.Doc, 1, 1);
  TNestPartBlock block(&f.Doc, 0.0, 10, 10);
  // An odd number of members: they are paired in the order of adding, and the fifth stays without
  // a group. For that reason the block is not fully grouped.
  for (int i = 0; i < 5; ++i) block.AddMember(shape.get(), TPoint2D(i, 0), 0.0);
  block.CoedgedByTwo();
  const TNestedParts& m = block.NestedParts();
  ASSERT_EQ(block.CoedgedGroups().size(), 2u);
  EXPECT_EQ(Members(*block.CoedgedGroups()[0]), (std::vector<TNestedPart*>{m[0], m[1]}));
  EXPECT_EQ(Members(*block.CoedgedGroups()[1]), (std::vector<TNestedPart*>{m[2], m[3]}));
  EXPECT_FALSE(block.IsCoedgedAll());
}

TEST(PartBlock, GenerateBlockFromATemporaryPlate) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 4, 2);
  auto plate = RectPlate(f.Doc, 50, 40);
  TNestedParts placed;
  TNestedPart* a = placed.Add(std::make_unique<TNestedPart>(plate.get(), part.get(), TPoint2D(0, 0), 0.0));
  TNestedPart* b = placed.Add(std::make_unique<TNestedPart>(plate.get(), part.get(), TPoint2D(4, 0), 0.0));
  TNestedPart* c = placed.Add(std::make_unique<TNestedPart>(plate.get(), part.get(), TPoint2D(0, 2), 0.0));
  // A part on the same plate that is not in the placed list. The block gets no copy of it, so a
  // group must not keep a pointer to it.
  TNestedPart outsider(plate.get(), part.get(), TPoint2D(30, 30), 0.0);
  TNestedPartGroupList groups;
  groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{a, b}));
  groups.push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{c, &outsider}));  // one left: dropped

  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(placed, &groups, true);
  // From here on, a member that still pointed to the plate would reach freed memory, so the
  // members must be copies without a plate.
  plate.reset();  // the temporary plate goes first
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->IsCommoned());
  EXPECT_TRUE(block->FIsFull);
  EXPECT_EQ(block->CutRatio(), 1);
  // The plate is the extent of the parts plus a margin of 0.005: 4 + 4 + 0.005 wide and 2 + 2 +
  // 0.005 high.
  EXPECT_NEAR(block->PlateX(), 8.005, 1e-12);
  EXPECT_NEAR(block->PlateY(), 4.005, 1e-12);
  const TNestedParts& m = block->NestedParts();
  ASSERT_EQ(m.Count(), 3);
  for (const TNestedPart* member : m) {
    EXPECT_EQ(member->Plate(), nullptr);
    EXPECT_NE(member, a);
  }
  EXPECT_EQ(m[1]->Trans(), TPoint2D(4, 0));
  ASSERT_EQ(block->CoedgedGroups().size(), 1u);
  // The surviving group is translated from the source parts a and b to the block's own copies,
  // which stand at the same places in the list.
  EXPECT_EQ(Members(*block->CoedgedGroups()[0]), (std::vector<TNestedPart*>{m[0], m[1]}));
  EXPECT_FALSE(block->GetPolygons()->Empty());
  EXPECT_FALSE(block->CheckCollision(0.0));  // no freed plate is reached (AddressSanitizer)

  TNestedParts none;
  // Nothing placed gives a null pointer and no empty block, so callers have to test the result.
  EXPECT_EQ(TNestPartBlock::GenerateBlock(none, nullptr, true), nullptr);
}

TEST(PartBlock, GenerateBlockOfARealPlate) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 4, 2);
  auto plate = RectPlate(f.Doc, 50, 40);
  TNestedParts owner;
  plate->AddNestedPart(owner.Add(std::make_unique<TNestedPart>(plate.get(), part.get(), TPoint2D(1, 1), 0.0)), false);
  plate->AddNestedPart(owner.Add(std::make_unique<TNestedPart>(plate.get(), part.get(), TPoint2D(6, 1), 0.0)), false);
  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(*plate, nullptr);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->FSource, 1);
  EXPECT_FALSE(block->FIsFull);
  // Made from a real plate, the block takes the whole 50 x 40 sheet and not the extent of the
  // parts, so it is not marked full and its usage is just 16 / 2000.
  EXPECT_EQ(block->PlateX(), 50.0);
  EXPECT_EQ(block->PlateY(), 40.0);
  EXPECT_NEAR(block->GetUsageRate(), 16.0 / 2000.0, 1e-12);
  // The owner was declared after the plate and is destroyed before it, so the plate has to let go
  // of the parts while they still exist.
  plate->RemoveAll(false, false);
}

TEST(PartBlock, CloneCopiesFiguresAndGroups) {
  TJobFixture f;
  auto shape = Shape(f.Doc, 4, 2);
  TNestPartBlock block(&f.Doc, 0.5, 10, 10);
  for (int i = 0; i < 3; ++i) block.AddMember(shape.get(), TPoint2D(4.5 * i, 0), 0.0);
  block.CoedgedByTwo();
  block.FBlockType = 21;
  block.FIsFull = false;
  block.FFromNotFull = true;
  block.FBigFirst = true;
  block.FCopyNum = 4;
  block.FSource = 1;
  block.FLost = 3.0;
  block.SetCutRatio(2);
  // Both rates are read before cloning, so the stored values are there to be copied and can be
  // compared exactly.
  const double usage = block.GetUsageRate();
  const double waste = block.GetWasteRate();
  std::unique_ptr<TNestPartBlock> copy = block.Clone();
  EXPECT_EQ(copy->FBlockType, 21);
  EXPECT_FALSE(copy->FIsFull);
  EXPECT_TRUE(copy->FFromNotFull);
  // From here on the fields are those a copy does not inherit: it starts with the values of a new
  // block for FBigFirst, FCopyNum, FSource and FLost. The block type, the full markers and the cut
  // ratio above are carried over.
  EXPECT_FALSE(copy->FBigFirst);
  EXPECT_EQ(copy->FCopyNum, 0);
  EXPECT_EQ(copy->FSource, 0);
  EXPECT_EQ(copy->FLost, -1.0);
  EXPECT_EQ(copy->CutRatio(), 2);
  EXPECT_EQ(copy->GetSizeCode(), block.GetSizeCode());
  EXPECT_EQ(copy->GetUsageRate(), usage);
  EXPECT_EQ(copy->GetWasteRate(), waste);
  EXPECT_EQ(copy->GetID(), block.GetID());
  EXPECT_TRUE(copy->IsSameAs(&block));
  const TNestedParts& m = copy->NestedParts();
  ASSERT_EQ(m.Count(), 3);
  ASSERT_EQ(copy->CoedgedGroups().size(), 1u);
  // The groups of the copy must point at the members of the copy. Pointers to the old members
  // would dangle once the original block is gone.
  EXPECT_EQ(Members(*copy->CoedgedGroups()[0]), (std::vector<TNestedPart*>{m[0], m[1]}));
}

TEST(PartBlock, SameAsAndBoxOverlap) {
  TJobFixture f;
  auto a = Shape(f.Doc, 4, 2);
  // The same area of 8 as the first shape, so the comparison below cannot succeed by area alone.
  auto b = Shape(f.Doc, 2, 4);
  auto make = [&](TNestPartShape* second, double plateX, double secondX) {
    auto block = std::make_unique<TNestPartBlock>(&f.Doc, 0.0, plateX, 10);
    block->AddMember(a.get(), TPoint2D(), 0.0);
    block->AddMember(second, TPoint2D(secondX, 0), 0.0);
    return block;
  };
  // The second member starts at x = 4, exactly where the first one ends; this block is the base
  // for both the comparison and the overlap checks.
  auto base = make(a.get(), 10, 4);
  EXPECT_TRUE(base->IsSameAs(make(a.get(), 10, 5).get()));  // positions do not matter
  EXPECT_FALSE(base->IsSameAs(make(b.get(), 10, 4).get()));  // other shape, same area
  EXPECT_FALSE(base->IsSameAs(make(a.get(), 11, 4).get()));  // other plate
  EXPECT_FALSE(base->IsSameAs(nullptr));

  EXPECT_FALSE(base->IsPartBoundBoxOverlap(0.0));               // touching edges shrink apart
  EXPECT_TRUE(make(a.get(), 10, 3)->IsPartBoundBoxOverlap(0.0));
  // A gap of 0.01 widens the boxes, so members that merely touch now overlap.
  EXPECT_TRUE(base->IsPartBoundBoxOverlap(0.01));
}

TEST(PartBlock, FreshBlockReadFromSeveralThreads) {
  TJobFixture f;
  auto a = Shape(f.Doc, 4, 2, 0.5);
  auto b = Shape(f.Doc, 3, 3);
  TNestPartBlock block(&f.Doc, 0.25, 30, 30);
  // Odd indexes take a and even ones b, ten of each, laid out on a 5 x 4 grid. No rate is read
  // before the threads start, so the first computation happens while they compete.
  for (int i = 0; i < 20; ++i) block.AddMember(i % 2 ? a.get() : b.get(), TPoint2D(5 * (i % 5), 4 * (i / 5)), 0.0);
  struct TSeen {
    double usage = 0, waste = 0, box = 0;
    std::int64_t code = 0;
    const TShapeCountDict* used = nullptr;
  };
  // Sized before any thread starts: each thread writes its own element, so the vector needs no
  // lock and must not grow.
  std::vector<TSeen> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&block, &seen, t] {
      seen[t].used = &block.GetShapeUsed();
      seen[t].usage = block.GetUsageRate();
      seen[t].code = block.GetSizeCode();
      seen[t].waste = block.GetWasteRate();
      seen[t].box = block.GetBoundBoxRate();
    });
  // The results may be read only after every thread has ended.
  for (std::thread& t : threads) t.join();
  for (const TSeen& s : seen) {
    EXPECT_EQ(s.usage, seen[0].usage);
    EXPECT_EQ(s.waste, seen[0].waste);
    EXPECT_EQ(s.box, seen[0].box);
    EXPECT_EQ(s.code, seen[0].code);
    // The same address in all threads shows that they share one dictionary; a rebuilt one would
    // leave earlier readers with a dead pointer.
    EXPECT_EQ(s.used, seen[0].used);
  }
  EXPECT_EQ(seen[0].used->Items(a.get()), 10);
  // Ten parts of 8 and ten of 9 make 170 on a plate of 900. The gap of 0.25 does not enter the
  // waste.
  EXPECT_NEAR(seen[0].waste, 1.0 - 170.0 / 900.0, 1e-12);
}

TEST(PartBlock, ExpandWithCommonCutGroups) {
  TJobFixture f;
  auto part = RectPart(f.Doc, 2, 1);
  // The second part of the pair sits 2 to the right of the first, so the three members expand to
  // four parts.
  TNestPartGroup pair(part.get(), part.get(), 0.0, 0.0, TPoint2D(), TPoint2D(2, 0), false);
  TNestPartBlock block(&f.Doc, 0.0, 10, 10);
  block.AddMember(part.get(), TPoint2D(0, 0), 0.0);
  block.AddMember(&pair, TPoint2D(0, 1), 0.0);
  block.AddMember(part.get(), TPoint2D(0, 2), 0.0);

  TNestedParts out;
  TNestedPartGroupList outGroups;
  block.GenerateNestedPartsAndCoedgeInfo(nullptr, TPoint2D(10, 0), 0.0, out, &outGroups);  // no groups
  EXPECT_EQ(out.Count(), 4);
  EXPECT_TRUE(outGroups.empty());

  const TNestedParts& m = block.NestedParts();
  auto groups = std::make_unique<TNestedPartGroupList>();
  // The pair is named first on purpose: an output group follows the order inside the source group,
  // while the parts in out follow the order of the members.
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[1], m[0]}));
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[2]}));
  block.SetCoedged(std::move(groups));
  // Only the parts are cleared, as the first call left the group list empty.
  out.Clear();
  block.GenerateNestedPartsAndCoedgeInfo(nullptr, TPoint2D(10, 0), 0.0, out, &outGroups);
  ASSERT_EQ(out.Count(), 4);
  ASSERT_EQ(outGroups.size(), 2u);
  // Member 1 (the pair) gave out[1] and out[2], member 0 gave out[0].
  EXPECT_EQ(Members(*outGroups[0]), (std::vector<TNestedPart*>{out[1], out[2], out[0]}));
  EXPECT_EQ(Members(*outGroups[1]), (std::vector<TNestedPart*>{out[3]}));
  // The offsets add up: 10 from the call, (0, 1) from the member and (2, 0) from the pair give
  // (12, 1).
  EXPECT_EQ(out[2]->Trans(), TPoint2D(12, 1));
}

TEST(HoleFilledBlock, AmountByFilledParts) {
  TJobFixture f;
  auto host = Shape(f.Doc, 20, 20);
  auto filled = Shape(f.Doc, 2, 2);
  THoleFilledBlock block(&f.Doc, 0.0);
  TShapeCountDict available;
  EXPECT_EQ(block.CalcAmountByFilledParts(available), TNestPartGroup::MaxInt);
  block.AddMember(host.get(), TPoint2D(), 0.0);
  // The first member is the host and sets no limit, so with nothing filled in, the amount is
  // unbounded.
  EXPECT_EQ(block.CalcAmountByFilledParts(available), TNestPartGroup::MaxInt);  // no filled parts
  block.AddMember(filled.get(), TPoint2D(5, 5), 0.0);
  block.AddMember(filled.get(), TPoint2D(10, 5), 0.0);
  EXPECT_EQ(block.CalcAmountByFilledParts(available), 0);  // the filled shape has no entry
  available.Add(filled.get(), 7);
  // Each block takes two filled parts, so 7 in stock are enough for 7 / 2 = 3 whole blocks. The
  // host has no entry in the stock and does not bring the amount to 0.
  EXPECT_EQ(block.CalcAmountByFilledParts(available), 3);  // the host shape needs none
  host->SetHull(400.0);
  // The hull area of the block is that of the host, since the filled parts lie inside it.
  EXPECT_EQ(block.GetHullArea(), 400.0);
}

TEST(HoleFilledBlock, GenerateFilledPartsSkipsTheHostInGroups) {
  TJobFixture f;
  // A 20 × 20 frame with a 16 × 16 hole.
  auto host = TNestPart::CreateTemp(&f.Doc, TVHPolygon(std::vector<TVPolyline2D>{RectRing(0, 0, 20, 20), RectRing(2, 2, 18, 18)}), 10, 0.0);
  auto filled = RectPart(f.Doc, 2, 1);
  THoleFilledBlock block(&f.Doc, 0.0);
  block.AddMember(host.get(), TPoint2D(), 0.0);
  block.AddMember(filled.get(), TPoint2D(5, 5), 0.0);
  block.AddMember(filled.get(), TPoint2D(10, 5), Pi / 2);
  const TNestedParts& m = block.NestedParts();
  auto groups = std::make_unique<TNestedPartGroupList>();
  // The group names the host together with the filled parts. No part is generated for the host, so
  // the output group has to close up around the other two.
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[0], m[1], m[2]}));
  block.SetCoedged(std::move(groups));

  TNestedParts out;
  TNestedPartGroupList outGroups;
  TCerrCapture errors;
  // Each filled part is turned with the block and then shifted: (5, 5) becomes (-5, 5) and ends at
  // (95, 5), while (10, 5) ends at (95, 10). The second part's own quarter turn adds up to a half
  // turn.
  block.GenerateFilledParts(nullptr, TPoint2D(100, 0), Pi / 2, out, &outGroups);
  ASSERT_EQ(out.Count(), 2);  // the host part is not generated
  EXPECT_NEAR(out[0]->Trans().x, 95.0, 1e-9);
  EXPECT_NEAR(out[0]->Trans().y, 5.0, 1e-9);
  EXPECT_NEAR(out[1]->Trans().x, 95.0, 1e-9);
  EXPECT_NEAR(out[1]->Trans().y, 10.0, 1e-9);
  EXPECT_NEAR(out[1]->Radian(), Pi, 1e-9);
  ASSERT_EQ(outGroups.size(), 1u);
  EXPECT_EQ(Members(*outGroups[0]), (std::vector<TNestedPart*>{out[0], out[1]}));
  // The message goes to the log while the call still delivers its parts and the group.
  EXPECT_TRUE(errors.Contains("Error : 0"));

  // Inside the hole the first part covers x 5 to 7 and the turned one x 9 to 10, so they are
  // apart. The part added next starts at 5.5 and overlaps the first.
  EXPECT_FALSE(block.CheckCollision());
  block.AddMember(filled.get(), TPoint2D(5.5, 5), 0.0);
  EXPECT_TRUE(block.CheckCollision());
}
