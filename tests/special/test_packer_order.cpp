// The part order of the constructive packer: by area, largest first; availability at each
// request; the big-small pair; walking by copies.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "special/PackerOrder.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A partial solution's view: amounts left per id and the given-up ids.
struct TAvailability : TPackingPartAvailability {
  std::map<std::int32_t, std::int32_t> Left;
  std::set<std::int32_t> Forbidden;
  std::int32_t AvailableAmount(std::int32_t id) const override { return Left.count(id) ? Left.at(id) : 0; }
  bool IsForbiddenPart(std::int32_t id) const override { return Forbidden.count(id) > 0; }
};

// Squares of areas 5, 9 and 7 (ids 0, 1, 2) with suite amounts 3, 2 and 4, all available.
struct TOrderFixture : TPackerFixture {
  TOrderFixture() {
    const double areas[] = {5, 9, 7}, amounts[] = {3, 2, 4};
    for (int i = 0; i < 3; ++i) {
      Suites.push_back({Rect(areas[i], 1), static_cast<std::int32_t>(amounts[i])});
      PS.Left[i] = static_cast<std::int32_t>(amounts[i]);
    }
  }
  TNestPartSuiteList Suites;
  TAvailability PS;
};

using Ids = std::vector<std::int32_t>;

}  // namespace

TEST(PackingOrder, LargerAreaFirstAndOnlyAvailableParts) {
  TOrderFixture f;
  TPackingOrderBigSmallArea order(f.Suites);
  EXPECT_EQ(order.Order(), Ids({1, 2, 0}));
  EXPECT_EQ(order.GetNestPartIDs(f.PS, 10), Ids({1, 2, 0}));
  EXPECT_EQ(order.GetNestPartIDs(f.PS, 0), Ids({1}));
  EXPECT_EQ(order.GetNextPartIDInOrder(1), 2);
  EXPECT_EQ(order.GetNextPartIDInOrder(0), -1);

  f.PS.Left[1] = 0;        // the largest used up
  f.PS.Forbidden.insert(2);  // the middle one given up
  EXPECT_EQ(order.GetNextPartID(f.PS), 0);
  EXPECT_EQ(order.GetNestPartIDs(f.PS, 3), Ids({0}));
  EXPECT_EQ(order.GetNextPartIDInOrder(1), 2);  // in order, available or not
}

TEST(PackingOrder, BigSmallPairs) {
  TOrderFixture f;
  TPackingOrderBigSmallArea order(f.Suites);
  EXPECT_EQ(order.GetNestPartIDs(f.PS, 2), Ids({1, 0}));
  f.PS.Left[1] = 0;
  EXPECT_EQ(order.GetNestPartIDs(f.PS, 2), Ids({2, 0}));
  f.PS.Left[0] = 0;
  EXPECT_EQ(order.GetNestPartIDs(f.PS, 2), Ids({2}));
  f.PS.Forbidden.insert(2);
  EXPECT_TRUE(order.GetNestPartIDs(f.PS, 2).empty());
  EXPECT_TRUE(order.GetNestPartIDs(f.PS, 5).empty());
  EXPECT_EQ(order.GetNextPartID(f.PS), -1);
  EXPECT_EQ(order.GetLastPartID(f.PS), -1);
}

TEST(PackingOrder, EqualAreasKeepTheirIds) {
  TPackerFixture f;
  TNestPartSuiteList suites{{f.Rect(2, 2), 1}, {f.Rect(3, 3), 1}, {f.Rect(1, 4), 1}, {f.Rect(4, 1), 1}};
  EXPECT_EQ(TPackingOrderBigSmallArea(suites).Order(), Ids({1, 0, 2, 3}));
  TNestPartSuiteList none;
  TPackingOrderBigSmallArea empty(none);
  TAvailability ps;
  EXPECT_TRUE(empty.GetNestPartIDs(ps, 2).empty());
  EXPECT_EQ(empty.GetNextPartID(ps), -1);
}

TEST(PackingOrder, PartByCopyNumber) {
  TOrderFixture f;  // in order: id 1 (2 copies), id 2 (4), id 0 (3)
  TPackingOrderBigSmallArea order(f.Suites);
  const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 0}, {9, 0}};
  for (const auto& [num, id] : cases) EXPECT_EQ(order.GetPartID(num), id) << num;
  EXPECT_EQ(ErrorText([&] { order.GetPartID(10); }),
            "TPackingOrderBase.GetPartID: Num larger than total number of parts!");
  EXPECT_THROW(order.GetNextPartIDInOrder(3), EAssertionFailed);
}
