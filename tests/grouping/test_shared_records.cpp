// The small shared records: running mean, width-sorted list, buckled-array cache, heuristic
// records, position orderings and the shared sort.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <vector>

#include "blocknest/SharedRecords.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// Checks the small records one by one: their starting values, how they change, and the order that
// comparisons give. The position tests place 2 by 2 squares by their centres, compare them
// pairwise, then sort whole lists with the same comparers. Since those comparers treat nearly
// equal coordinates as ties, the last test sorts a long chain of near ties and asks only for
// repeatable results with no part lost.
TEST(SharedRecords, MovingMeanTracksMeanAndExtremes) {
  TMovingMean m = TMovingMean::Create();
  EXPECT_EQ(m.N, 0);
  EXPECT_EQ(m.Max, std::numeric_limits<double>::lowest());
  EXPECT_EQ(m.Min, std::numeric_limits<double>::max());
  EXPECT_DOUBLE_EQ(m.Move(5.0), 5.0);
  EXPECT_DOUBLE_EQ(m.Min, 5.0);
  EXPECT_DOUBLE_EQ(m.Max, 5.0);
  EXPECT_DOUBLE_EQ(m.Move(3.0), 4.0);
  EXPECT_DOUBLE_EQ(m.Min, 3.0);
  EXPECT_DOUBLE_EQ(m.Max, 5.0);
  EXPECT_EQ(m.N, 2);
}

TEST(SharedRecords, WidthListWidestFirst) {
  TWdSortedList list;
  list.Add(std::make_unique<TId2Width>(0, 3.0));
  list.Add(std::make_unique<TId2Width>(1, 9.0));
  list.Add(std::make_unique<TId2Width>(2, 3.0));
  list.Add(std::make_unique<TId2Width>(3, 5.0));
  list.SortbyWidth();
  EXPECT_EQ(list[0]->Id, 1);
  EXPECT_EQ(list[1]->Id, 3);
  // Ids 0 and 2 share width 3.0, so only the widths are checked here; their mutual order is left
  // open.
  EXPECT_DOUBLE_EQ(list[2]->Width, 3.0);
  EXPECT_DOUBLE_EQ(list[3]->Width, 3.0);
  // Four entries make 3 the last valid index; 4 raises an error.
  EXPECT_THROW(list[4], ENestError);
  // A negative result means the first argument goes first, here because 9 is wider than 5.
  EXPECT_EQ(TWdSortedList::CompareByWidth(*list[0], *list[1]), -1);
}

TEST(SharedRecords, BuckleArrayInfoClearAndXDifference) {
  TBuckleArrayInfo info;
  info.TransList1 = {TPoint2D(2, 0), TPoint2D(9, 9)};
  EXPECT_EQ(info.TransXDiff(), 0.0);  // second list empty
  EXPECT_FALSE(info.SameAmount());
  info.TransList2 = {TPoint2D(-3, 4)};
  // Taken from the first entry of each list: 2 - (-3) = 5. The extra (9, 9) plays no part.
  EXPECT_DOUBLE_EQ(info.TransXDiff(), 5.0);
  // These fields are moved off their reset values first, so that the checks after Clear show a
  // real reset.
  info.Angle1 = 90;
  info.IsCoedged = true;
  info.MinAmount = 7;
  info.ArrayDis = TPoint2D(3, 3);
  info.Clear();
  EXPECT_TRUE(info.TransList1.empty());
  EXPECT_TRUE(info.TransList2.empty());
  EXPECT_EQ(info.Angle1, -1.0);
  EXPECT_EQ(info.Angle2, -1.0);
  EXPECT_EQ(info.ArrayDis.x, -1.0);
  // The reset distance is (-1, 0), not (-1, -1).
  EXPECT_EQ(info.ArrayDis.y, 0.0);
  EXPECT_FALSE(info.IsCoedged);
  EXPECT_EQ(info.MinAmount, 2);
}

TEST(SharedRecords, MetaHeuristicsDefaultAndEquality) {
  const TMetaHeuristics d = TMetaHeuristics::Create();
  EXPECT_EQ(d.Placement, 0);
  EXPECT_EQ(d.Selection, 0);
  EXPECT_EQ(d.NestOrder, 0);
  EXPECT_EQ(d.IterPlate, -1);
  EXPECT_EQ(d.PlateId, -1);
  EXPECT_EQ(d.Node, nullptr);
  EXPECT_TRUE(d.IsDefault());
  TMetaHeuristics withNode = d;
  withNode.Node = reinterpret_cast<TResultTree*>(&withNode);  // compared by address only
  EXPECT_FALSE(withNode.IsDefault());
  EXPECT_FALSE(withNode == d);
  TMetaHeuristics plate = d;
  // One differing field is enough to make a record count as not default.
  plate.PlateId = 7;
  EXPECT_FALSE(plate.IsDefault());
}

TEST(SharedRecords, HeuristicsListQueries) {
  THeuristicsList list;
  EXPECT_FALSE(list.ContainsNotDefault(-3));
  TMetaHeuristics noOrder = TMetaHeuristics::Create();
  noOrder.NestOrder = 255;
  noOrder.Placement = 4;  // differs from the default, but entries without an order never count
  TMetaHeuristics plain = TMetaHeuristics::Create();
  TMetaHeuristics chosen = TMetaHeuristics::Create();
  chosen.NestOrder = 3;
  // The order of insertion matters below: index 0 has order 3, index 1 has no order, index 2 is
  // the default.
  list.push_back(chosen);
  list.push_back(noOrder);
  list.push_back(plain);
  EXPECT_TRUE(list.ContainsOrder(3));
  // The order query does not skip entries marked 255, unlike the search for non-default entries.
  EXPECT_TRUE(list.ContainsOrder(255));
  EXPECT_FALSE(list.ContainsOrder(2));
  EXPECT_TRUE(list.ContainsNotDefault(-3));  // searches from the first entry
  EXPECT_TRUE(list.ContainsNotDefault(0));
  // From index 1 on, the entry without an order is skipped and the last one is default, so nothing
  // is found.
  EXPECT_FALSE(list.ContainsNotDefault(1));
  // A start equal to the list's size, or past it as in the next check, gives false and no error.
  EXPECT_FALSE(list.ContainsNotDefault(3));
  EXPECT_FALSE(list.ContainsNotDefault(100));
}

namespace {

// Placed 2 x 2 squares whose box centres are the given points.
struct TPlacedSquares {
  test::TJobFixture f;
  std::unique_ptr<TNestPart> square = test::RectPart(f.Doc, 2, 2);
  TNestedParts parts;
  TNestedPart* Add(double cx, double cy) {
    // The square's lower left corner is its origin, so subtracting half the side puts the centre
    // at (cx, cy). The list takes ownership and the caller gets a plain pointer.
    return parts.Add(std::make_unique<TNestedPart>(nullptr, square.get(), TPoint2D(cx - 1, cy - 1), 0.0));
  }
};

}  // namespace

TEST(SharedRecords, PositionOrderings) {
  TPlacedSquares p;
  TNestedPart* low = p.Add(0.0, 0.0);
  TNestedPart* high = p.Add(0.005, 5.0);  // within 0.01 in x: by y, the higher first
  TNestedPart* right = p.Add(3.0, 9.0);
  const TXYComparer xy;
  const TYXComparer yx;
  EXPECT_EQ(xy.Compare(high, low), -1);
  EXPECT_EQ(xy.Compare(low, high), 1);
  EXPECT_EQ(xy.Compare(low, right), -1);
  EXPECT_EQ(xy.Compare(low, low), 0);
  // The mirror case: within 0.01 in y, the smaller x first; else the higher first.
  TNestedPart* a = p.Add(4.0, 1.0);
  TNestedPart* b = p.Add(2.0, 1.005);
  // The y values differ by 0.005 and count as equal, so x decides: 2 comes before 4.
  EXPECT_EQ(yx.Compare(a, b), 1);
  EXPECT_EQ(yx.Compare(b, a), -1);
  EXPECT_EQ(yx.Compare(right, low), -1);

  SortNestedParts(p.parts, xy);
  // In x the order is 0 and 0.005 (a tie, so the higher one leads), then 2, 3 and 4.
  const std::vector<TNestedPart*> expected{high, low, b, right, a};
  EXPECT_EQ(p.parts.Items(), expected);
}

TEST(SharedRecords, SharedSortOfChainedCentresStaysInBoundsAndRepeats) {
  // Centres 0.006 apart in x chain within the tolerance: the comparer is no strict weak order.
  TPlacedSquares p;
  // A fixed seed gives the same input on each run with the same library.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> y(0.0, 100.0);
  std::vector<TNestedPart*> input;
  // Each x occurs twice. Centres 0.006 apart tie, but those two steps apart differ by 0.012 and do
  // not, so ties are not transitive.
  for (int i = 0; i < 1000; ++i) input.push_back(p.Add(0.006 * (i % 500), y(random)));
  std::shuffle(input.begin(), input.end(), random);
  auto sorted = [&](const TXYComparer& comparer) {
    // This list must not own the parts, since p.parts already does. Each call refills it in the
    // same input order, so two runs are comparable.
    TNestedParts list(false);
    for (TNestedPart* part : input) list.Add(part);
    SortNestedParts(list, comparer);
    return list.Items();
  };
  const TXYComparer xy;
  const std::vector<TNestedPart*> first = sorted(xy);
  EXPECT_EQ(sorted(xy), first);
  // A set drops duplicates, so 1000 distinct pointers show that no part was lost or repeated.
  EXPECT_EQ(std::set<TNestedPart*>(first.begin(), first.end()).size(), 1000u);
  const TYXComparer yx;
  const std::vector<TNestedPart*> second = sorted(yx);
  EXPECT_EQ(std::set<TNestedPart*>(second.begin(), second.end()).size(), 1000u);
  EXPECT_EQ(sorted(yx), second);
}

}  // namespace
}  // namespace quorvan
