// Block division: scores, the axis cuts, runs of equal extent and the rows of equal pieces.
#include <gtest/gtest.h>

#include <memory>

#include "coedge/BlockDivide.h"
#include "platform/rtl/NestError.h"
#include "strategy/UtilStrategyTestUtil.h"

namespace quorvan::test {
namespace {

struct TDivideJob {
  TNestedPart* Put(TNestPartShape& Shape, double X, double Y) {
    owned.Add(std::make_unique<TNestedPart>(nullptr, &Shape, TPoint2D(X, Y), 0.0));
    parts.Add(owned.Last());
    return owned.Last();
  }
  // A rows × cols grid of w × h parts with the given pitch, from (X0, Y0).
  void Grid(TNestPartShape& Shape, int Rows, int Cols, double PitchX, double PitchY, double X0 = 0, double Y0 = 0) {
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) Put(Shape, X0 + c * PitchX, Y0 + r * PitchY);
  }

  TStrategyJob job;
  TNestedParts owned{true};
  TNestedParts parts{false};
};

TEST(BlockDivide, Score) {
  TDivideJob j;
  TNestPart& a = j.job.Part(10, 10, 100);
  TPartPieces division;
  EXPECT_DOUBLE_EQ(TBlockDivide::EvulateScore(division), 0.0);
  division.push_back(std::make_unique<TNestedParts>(false));
  division.back()->Add(j.Put(a, 0, 0));
  division.back()->Add(j.Put(a, 20, 0));
  EXPECT_NEAR(TBlockDivide::EvulateScore(division), 0.55, 1e-12);
}

TEST(BlockDivide, AxisCuts) {
  TDivideJob grid;
  TNestPart& a = grid.job.Part(10, 10, 100);
  grid.Grid(a, 3, 3, 15, 15);
  bool succ = false;
  TPartPieces d = TBlockDivide::DividePartByAxis(grid.parts, succ);
  ASSERT_TRUE(succ);
  ASSERT_EQ(d.size(), 3u);
  // The x division: horizontal cuts, so each piece is one row of equal y.
  for (const auto& piece : d) {
    ASSERT_EQ(piece->Count(), 3);
    EXPECT_EQ((*piece)[0]->Trans().y, (*piece)[2]->Trans().y);
  }

  TDivideJob row;
  TNestPart& b = row.job.Part(10, 10, 100);
  row.Grid(b, 1, 4, 15, 0);
  EXPECT_EQ(TBlockDivide::TryDivideByX(row.parts).size(), 1u);
  EXPECT_EQ(TBlockDivide::TryDivideByY(row.parts).size(), 4u);
  EXPECT_TRUE(TBlockDivide::DividePartByAxis(row.parts, succ).empty());
  EXPECT_FALSE(succ);

  // Touching boxes stay in one piece; a gap of any width parts them.
  TDivideJob touch;
  TNestPart& c = touch.job.Part(10, 10, 100);
  touch.Grid(c, 1, 3, 10, 0);
  EXPECT_EQ(TBlockDivide::TryDivideByY(touch.parts).size(), 1u);
  touch.Put(c, 30.001, 0);
  EXPECT_EQ(TBlockDivide::TryDivideByY(touch.parts).size(), 2u);

  // The block forms cut over the sets' union boxes.
  std::vector<TNestedParts*> sets{&grid.parts, &row.parts};
  EXPECT_EQ(TBlockDivide::TryDivideBlockByY(sets).size(), 1u);

  TNestedParts empty(false);
  EXPECT_THROW(TBlockDivide::TryDivideByX(empty), ENestError);
  EXPECT_THROW(TBlockDivide::TryDivideBlockByY({}), ENestError);
}

TEST(BlockDivide, RunsOfEqualExtent) {
  TDivideJob j;
  TNestPart& a = j.job.Part(10, 10, 100);
  // One run along x broken by a wide gap into 3 + 2, a run of one part (dropped), and parts whose
  // extents round apart.
  j.Grid(a, 1, 3, 12, 0);
  j.Put(a, 60, 0);
  j.Put(a, 72, 0);
  j.Put(a, 0, 40);           // alone on its row
  j.Put(a, 0, 80.4);         // rounds to 80
  j.Put(a, 12, 80.6);        // rounds to 81: another run
  TPartPieces d = TBlockDivide::DividePart(j.parts, true, 5.0);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]->Count(), 3);
  EXPECT_EQ(d[1]->Count(), 2);
  // A run interrupted by a lone part between pairs: the lone part is dropped.
  TDivideJob k;
  TNestPart& b = k.job.Part(10, 10, 100);
  for (double x : {0.0, 12.0, 40.0, 70.0, 82.0}) k.Put(b, x, 0);
  d = TBlockDivide::DividePart(k.parts, true, 5.0);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]->Count() + d[1]->Count(), 4);
}

// Two pairs of touching parts in a run, d apart: one piece up to the gap (5), two pieces beyond
// it, also where d is less than two gaps; along x and along y alike.
TEST(BlockDivide, PartsMoreThanTheGapApartStartANewPiece) {
  for (const bool leftRight : {true, false}) {
    for (const double d : {0.0, 4.99, 5.0, 5.01, 7.5, 9.99, 10.5}) {
      SCOPED_TRACE(testing::Message() << (leftRight ? "along x, " : "along y, ") << d);
      TDivideJob j;
      TNestPart& a = j.job.Part(10, 10, 100);
      for (const double at : {0.0, 10.0, 20.0 + d, 30.0 + d}) leftRight ? j.Put(a, at, 0) : j.Put(a, 0, at);
      TPartPieces pieces = TBlockDivide::DividePart(j.parts, leftRight, 5.0);
      if (d <= 5.0) {
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0]->Count(), 4);
      } else {
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0]->Count(), 2);
        EXPECT_EQ(pieces[1]->Count(), 2);
      }
    }
  }
  // The rows of a block cut at the gap given, lowered to the smallest side plus twice the part's
  // own gap less 0.5: 10 + 0 - 0.5 below 15.
  for (const double d : {9.0, 9.5, 10.0, 12.0}) {
    SCOPED_TRACE(testing::Message() << "block, " << d);
    TDivideJob j;
    TNestPart& a = j.job.Part(10, 10, 100);
    for (const double at : {0.0, 10.0, 20.0 + d, 30.0 + d}) j.Put(a, at, 0);
    TNestedParts rest(false);
    TPieceRows rows = TBlockDivide::DivideBlock(j.parts, 15.0, rest);
    EXPECT_EQ(rows.size(), d <= 9.5 ? 1u : 2u);
    EXPECT_EQ(rest.Count(), 0);
  }
}

TEST(BlockDivide, RowsOfEqualPieces) {
  // Two runs of equal x range stacked, with and without a part of another shape between them.
  for (bool between : {false, true}) {
    SCOPED_TRACE(between);
    TDivideJob j;
    TNestPart& a = j.job.Part(10, 10, 100);
    TNestPart& other = j.job.Part(5, 5, 100);
    j.Grid(a, 1, 3, 12, 0);
    j.Grid(a, 1, 3, 12, 0, 0, 30);
    if (between) j.Put(other, 2, 15);
    TNestedParts rest(false);
    TPieceRows rows = TBlockDivide::DivideBlock(j.parts, 15.0, rest);
    ASSERT_EQ(rows.size(), between ? 2u : 1u);
    EXPECT_EQ(rows[0].size(), between ? 1u : 2u);
    EXPECT_EQ(rest.Count(), between ? 1 : 0);  // the other shape's lone part
  }
  // A shape whose runs hold one part each: everything goes to the rest.
  TDivideJob j;
  TNestPart& a = j.job.Part(10, 10, 100);
  j.Put(a, 0, 0);
  j.Put(a, 30, 30);
  j.Put(a, 60, 60);
  TNestedParts rest(false);
  EXPECT_TRUE(TBlockDivide::DivideBlock(j.parts, 15.0, rest).empty());
  EXPECT_EQ(rest.Count(), 3);
}

}  // namespace
}  // namespace quorvan::test
