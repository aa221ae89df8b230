// The free-angle NFP nester: self NFP, lattice placement, greedy corners and the entries.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "engine/ArrayInfo.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"
#include "special/NfpNesterTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

TVPolyline2D Rect(double w, double h) { return TVPolyline2D::FromRect(TRect2D(0, 0, w, h)); }

struct TRectUnit {
  TNfpJob Job;
  std::unique_ptr<TNestPart> Unit = TNestPart::CreateTemp(&Job.Doc, TVHPolygon(Rect(10, 5)), 100, 0.0);
  TOpenNester Nester{TNsParam(), 0};
  // Counts the work of the greedy placement: an unchanged value across a call means that the
  // lattice alone gave the result.
  std::int64_t ArrayTransCalls() { return Job.Engine.GetStatistics().CalcArrayTransCount; }
};

}  // namespace

TEST(NfpNester, CreateKeepsTheFilter) {
  auto n = TArbitraryNFPNester::Create(TNsParam(), 1);
  EXPECT_EQ(n->Filter(), 1);
  EXPECT_EQ(n->FRatio, 1);
  // The largest signed 32-bit value, so the amount sets no practical limit until a caller assigns
  // FRestAmt.
  EXPECT_EQ(n->FRestAmt, 2147483647);
}

TEST(NfpNester, SelfNfpOfNoneOrTwoPathsPlacesNothing) {
  for (int paths : {0, 2}) {
    TRectUnit f;
    f.Job.PathsOverride = paths;
    // 77 and true differ from the 5 and false passed below, so a failed call that had already
    // stored its arguments would be noticed. Only a self NFP of exactly one path is accepted.
    f.Nester.FRestAmt = 77;
    f.Nester.FWithOffset = true;
    const TPaths region{IntRect(0, 0, 40, 15)};
    EXPECT_EQ(f.Nester.NestLargeNfp(region, f.Unit.get(), 0.0, false, 5), nullptr) << paths;
    EXPECT_EQ(f.Nester.NestSmallNfp(region, f.Unit.get(), 0.0, false, 5), nullptr) << paths;
    EXPECT_EQ(f.Nester.FRestAmt, 77);
    EXPECT_TRUE(f.Nester.FWithOffset);
  }
}

TEST(NfpNester, SelfNfpIsClosedAndSetsTheCall) {
  TRectUnit f;
  ASSERT_TRUE(f.Nester.CalcSelfNfp(f.Unit.get(), 0.0, false, 9));
  ASSERT_EQ(f.Nester.FPartNfp.size(), 1u);
  EXPECT_EQ(f.Nester.FPartNfp[0].front(), f.Nester.FPartNfp[0].back());
  // The NFP of a rectangle with itself has doubled sides, here 20 × 10. Both sides are scaled to
  // integers, hence IntScale squared, and fabs makes the check independent of the ring's
  // direction.
  EXPECT_NEAR(std::fabs(TPathUtils::Area(f.Nester.FPartNfp[0])), 20.0 * 10.0 * IntScale * IntScale, 1e6);
  EXPECT_EQ(f.Nester.FRestAmt, 9);
  EXPECT_FALSE(f.Nester.FWithOffset);
}

TEST(NfpNester, LatticeAloneFillsAnExactRegion) {
  TRectUnit f;
  // Positions of a 10 × 5 unit in a 50 × 20 box: a 5 × 4 grid.
  const TPaths region{IntRect(0, 0, 40, 15)};
  const std::int64_t before = f.ArrayTransCalls();
  auto list = f.Nester.NestLargeNfp(region, f.Unit.get(), 0.0, false, 20);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), 20u);
  // The lattice already reaches the 20 wanted, so there is nothing left for the greedy placement
  // to do.
  EXPECT_EQ(f.ArrayTransCalls(), before) << "the greedy placement ran";
  EXPECT_EQ(region, (TPaths{IntRect(0, 0, 40, 15)}));
  EXPECT_EQ(LayoutFaults(Rect(10, 5), *list, 0.0, 0.0), std::vector<std::string>{});
  // Fewer wanted: the lattice is cut down from its end.
  auto three = f.Nester.NestLargeNfp(region, f.Unit.get(), 0.0, false, 3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->size(), 3u);
}

TEST(NfpNester, GreedyFillsWhatTheLatticeLeaves) {
  TRectUnit f;
  // The best lattice fills the box and misses the small piece above it.
  const TPaths region{IntRect(0, 0, 40, 15), IntRect(44, 21, 49, 24)};
  // NestLarge is called directly below and works from the state that CalcSelfNfp sets, so this
  // call has to come first.
  ASSERT_TRUE(f.Nester.CalcSelfNfp(f.Unit.get(), 0.0, false, 100));
  const std::size_t lattice = f.Nester.NestLarge(region, f.Unit.get(), 0.0).size();
  // An amount of 100 leaves the greedy placement free to add what fits. One more than the lattice
  // leaves it a single copy, and the two bounds below then allow exactly that count: a lattice of
  // 20 must end at 21.
  for (int count : {100, static_cast<int>(lattice) + 1}) {
    const std::int64_t before = f.ArrayTransCalls();
    auto list = f.Nester.NestLargeNfp(region, f.Unit.get(), 0.0, false, count);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(f.ArrayTransCalls(), before) << count;
    EXPECT_GT(list->size(), lattice) << count;
    EXPECT_LE(list->size(), static_cast<std::size_t>(count));
    EXPECT_EQ(LayoutFaults(Rect(10, 5), *list, 0.0, 0.0), std::vector<std::string>{}) << count;
  }
}

TEST(NfpNester, TurnedUnitWithSpacingKeepsApart) {
  TRectUnit f;
  // The spacing comes from the engine's part offset and applies because the calls pass true;
  // LayoutFaults checks against the same 1.0.
  f.Job.Engine.SetPartOffset(1.0);
  const TPaths region{IntPath({{0, 0}, {60, 5}, {50, 40}, {5, 30}})};
  for (bool large : {true, false}) {
    auto list = large ? f.Nester.NestLargeNfp(region, f.Unit.get(), Pi / 6, true, 50)
                      : f.Nester.NestSmallNfp(region, f.Unit.get(), Pi / 6, true, 50);
    ASSERT_NE(list, nullptr);
    // A low floor only: the region's area is 1725, while a copy with its spacing takes about 11 ×
    // 6 = 66.
    EXPECT_GE(list->size(), 8u) << large;
    EXPECT_EQ(LayoutFaults(Rect(10, 5), *list, Pi / 6, 1.0), std::vector<std::string>{}) << large;
  }
}

TEST(NfpNester, CountZeroAndRestZero) {
  TRectUnit f;
  const TPaths region{IntRect(0, 0, 40, 15)};
  // A count of zero gives an empty list, whereas null is the answer to an unusable self NFP. The
  // entry handles the zero, as NestSmall on its own places a copy even with no amount left.
  auto none = f.Nester.NestSmallNfp(region, f.Unit.get(), 0.0, false, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());
  // The greedy placement itself still places one copy.
  ASSERT_TRUE(f.Nester.CalcSelfNfp(f.Unit.get(), 0.0, false, 0));
  EXPECT_EQ(f.Nester.NestSmall(region, f.Unit.get(), 0.0).size(), 1u);
  EXPECT_TRUE(f.Nester.NestSmall(TPaths(), f.Unit.get(), 0.0).empty());
}

TEST(NfpNester, LatticeStepsBelowTheLimitGiveNoLattice) {
  TRectUnit f;
  // Above the 20 points of the fullest case, so the amount never cuts a lattice short here.
  f.Nester.FRestAmt = 100;
  const TPaths region{IntRect(0, 0, 40, 15)};
  // t1.x is the step within a row, t2.y the distance between rows and t2.x the shift of each row
  // against the last. With {5, 5} the rows start at 0, 5, 0 and 5 within a width of 40, which
  // gives 5 + 4 + 5 + 4 = 18.
  struct Case {
    TPoint2D t1, t2;
    std::size_t points;
  } cases[] = {
      {{0, 0}, {0, 0}, 0},          // no array vectors
      {{10, 0}, {0, 0}, 0},         // dy 0
      {{0.005, 0}, {0, 5}, 0},      // dx below 0.01
      {{10, 0}, {3, 0.009}, 0},     // dy below 0.01
      {{10, 0}, {0, 5}, 20},        // the plain grid
      {{10, 0}, {5, 5}, 18},        // sheared rows: 5, 4, 5, 4
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.Nester.NestLattice(region, TArrayInfo::Create(c.t1, c.t2)).size(), c.points) << c.t1.x << " " << c.t2.y;
}

TEST(NfpNester, LatticeCountsBoundsAndStopsAtTheRest) {
  TRectUnit f;
  f.Nester.FRestAmt = 7;
  EXPECT_EQ(f.Nester.NestLattice(TPaths{IntRect(0, 0, 40, 15)}, TArrayInfo::Create({10, 0}, {0, 5})).size(), 7u);
  // A region with a hole: no point in the hole, bounds included.
  f.Nester.FRestAmt = 1000;
  TPath hole = IntRect(12, 2, 28, 13);
  // The ring must run against the outer one to count as a hole. Of the 20 grid points it removes
  // (20, 5) and (20, 10), which leaves 18.
  std::reverse(hole.begin(), hole.end());
  const TVPoint2DList pts = f.Nester.NestLattice(TPaths{IntRect(0, 0, 40, 15), hole}, TArrayInfo::Create({10, 0}, {0, 5}));
  EXPECT_EQ(pts.size(), 18u);
  for (const TPoint2D& p : pts) EXPECT_FALSE(p.x > 12.001 && p.x < 27.999 && p.y > 2.001 && p.y < 12.999);
}

TEST(NfpNester, ChordTableRepeatsAndRejectsAnOpenNfp) {
  TOpenNester n(TNsParam(), 0);
  n.FPartNfp = {IntRect(-10, -5, 10, 5)};
  // GetAngLen expects a closed ring, so the first point is repeated at the end before the call.
  TPathUtils::CloseHeadTail(n.FPartNfp);
  n.GetAngLen();
  ASSERT_EQ(n.FPartNfpAngLen.size(), 361u);
  // Each entry is the length, in model units, of the chord through the origin at that many
  // degrees. At 45 the line leaves the 20 × 10 box at (5, 5) and (−5, −5), so the chord is 10√2.
  EXPECT_NEAR(n.FPartNfpAngLen[0], 20.0, 1e-9);
  EXPECT_NEAR(n.FPartNfpAngLen[90], 10.0, 1e-9);
  EXPECT_NEAR(n.FPartNfpAngLen[45], 10.0 * std::sqrt(2.0), 1e-9);
  // Opposite directions lie on the same line, so the halves of the table must match exactly; entry
  // 360 closes the turn.
  for (int d = 0; d < 180; ++d) EXPECT_EQ(n.FPartNfpAngLen[d + 180], n.FPartNfpAngLen[d]) << d;
  EXPECT_EQ(n.FPartNfpAngLen[360], n.FPartNfpAngLen[0]);

  // An NFP away from the origin: most lines through the origin miss it.
  n.FPartNfp = {IntRect(10, 10, 20, 20)};
  std::vector<std::string> lines;
  {
    // The block limits the capture to the failing call, and the lines are read before the capture
    // ends.
    TCerrCapture capture;
    try {
      n.GetAngLen();
      ADD_FAILURE() << "no error";
    } catch (const ENestError& e) {
      EXPECT_EQ(std::string(e.what()), "wrong NFP!!!");
    }
    lines = capture.Lines();
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("Something wrong in FUNC[GetAngLen]"), std::string::npos);
}

TEST(NfpNester, ChooseBestPosDefaults) {
  TOpenNester n(TNsParam(), 0);
  // Equal chords in all directions leave the choice to the shape of the region.
  n.FPartNfpAngLen.assign(361, 1.0);
  const TPaths square{IntPath({{1, 1}, {2, 1}, {2, 2}, {1, 2}})};
  // Perimeter 4 below 1.3 × 10: the first vertex.
  EXPECT_EQ(n.ChooseBestPos(square, 10 * IntScale, 1 * IntScale, 0.0, Pi), square[0][0]);
  // No array vector: the first vertex.
  const TPaths tri{IntPath({{0, 0}, {30, 0}, {0, 20}})};
  // The triangle's perimeter, about 86, is well above 1.3 × 1, so the short-boundary rule does not
  // decide here. Its angles are about 90, 34 and 56 degrees in vertex order, which makes the
  // second vertex the sharp corner expected further down.
  EXPECT_EQ(n.ChooseBestPos(tri, 1 * IntScale, 0.0, 0.0, Pi), tri[0][0]);
  // A window longer than the whole boundary: the first vertex.
  EXPECT_EQ(n.ChooseBestPos(tri, 1 * IntScale, 1000 * IntScale, 0.0, Pi), tri[0][0]);
  // A sharp corner wins when the chords count...
  EXPECT_EQ(n.ChooseBestPos(tri, 1 * IntScale, 5 * IntScale, 0.0, Pi), tri[0][1]);
  // ... and with no chord no vertex scores above 0.
  n.FPartNfpAngLen.assign(361, 0.0);
  EXPECT_EQ(n.ChooseBestPos(tri, 1 * IntScale, 5 * IntScale, 0.0, Pi), tri[0][0]);
}

TEST(NfpNester, DetachedSmallPieceTakesTheFarSide) {
  TOpenNester n(TNsParam(), 0);
  n.FPartNfpAngLen.assign(361, 1.0);
  for (double deg : {80.0, 170.0}) {
    // At a distance of 60 the small piece clears the square, which ends at 50, by about 7: above
    // it at 80 degrees, to its left at 170.
    const TPoint2D c = TPoint2D(std::cos(deg * Pi / 180), std::sin(deg * Pi / 180)) * 60.0;
    const TPath small = IntPath({c + TPoint2D(2, -2), c + TPoint2D(1.5, 2), c + TPoint2D(-1, 1.8), c + TPoint2D(-2, -1)});
    const TPaths region{IntRect(-50, -50, 50, 50), small};
    std::int32_t index = -1;
    const TIntPoint want = deg < 90 ? TPathUtils::TopRightPoint(small, index) : TPathUtils::LeftTopPoint(small, index);
    // The first vertex is the default answer, so the expected one must be another for the next
    // check to mean anything.
    EXPECT_NE(index, 0);
    EXPECT_EQ(n.ChooseBestPos(region, 20 * IntScale, 10 * IntScale, 0.0, Pi), want) << deg;
  }
}

TEST(NfpNester, GreedyAloneFillsARectangle) {
  TRectUnit f;
  const TPaths region{IntRect(0, 0, 40, 15)};
  auto list = f.Nester.NestSmallNfp(region, f.Unit.get(), 0.0, false, 100);
  ASSERT_NE(list, nullptr);
  // Greedy corners need not fall into the perfect grid, so a range is accepted; 20 copies would
  // cover the whole 50 × 20 box.
  EXPECT_GE(list->size(), 12u);
  EXPECT_LE(list->size(), 20u);
  EXPECT_EQ(LayoutFaults(Rect(10, 5), *list, 0.0, 0.0), std::vector<std::string>{});
}
