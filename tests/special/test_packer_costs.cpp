// Cost values of the constructive packer: tolerance, lexicographic and vote comparisons, cloning
// and the class and length errors.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "platform/rtl/NestError.h"
#include "special/PackerCosts.h"
#include "special/PackerTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Checks how cost values compare, first as single numbers and then as lists. A priority list is
// decided by its first differing element, while a vector list adds up the results of its elements.
// Lists may hold other lists, so one comparison can run through several levels, and both sides
// must agree in class and length. The lists own their elements, which is why cloning and replacing
// slots are tested too.
template <class T>
T Multi(std::initializer_list<double> values) {
  T v;
  for (double x : values) v.AddValue(x);
  return v;
}

std::string ErrorOf(const TCostTypeBase& a, const TCostTypeBase& b) {
  return ErrorText([&] { a.Compare(b); });
}

}  // namespace

TEST(PackerCosts, KeysKeepTheirNumbers) {
  // Size and numbers are pinned, so inserting or reordering a key fails here.
  EXPECT_EQ(sizeof(TCostType), 1u);
  EXPECT_EQ(static_cast<int>(TCostType::ctNone), 0);
  EXPECT_EQ(static_cast<int>(TCostType::ctConcaveHullRatio), 13);
  EXPECT_EQ(static_cast<int>(TCostType::ctRightBound), 20);
  EXPECT_EQ(static_cast<int>(TCostType::ctSUMEXP), 23);
  EXPECT_EQ(static_cast<int>(TCostType::ctPriRBIExp), 26);
  EXPECT_EQ(static_cast<int>(TCostType::ctLOO), 30);
}

TEST(PackerCosts, SingleValuesCompareWithinTheTolerance) {
  // A difference of 5e-11 counts as equal in both orders, while 2e-10 is decided.
  struct Case {
    double a, b;
    int expected;
  } cases[] = {
      {1.0, 1.0 + 5e-11, 0}, {1.0 + 5e-11, 1.0, 0}, {1.0, 1.0 + 2e-10, -1},
      {1.0 + 2e-10, 1.0, 1}, {-3.0, 2.0, -1},        {0.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TCostTypeValue(c.a).Compare(TCostTypeValue(c.b)), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(PackerCosts, PriorityListsCompareLexicographically) {
  // The first elements tie, 5 against 6 decides, and the larger last element is never weighed.
  EXPECT_LT(Multi<TCostTypePri>({0, 5, 1}).Compare(Multi<TCostTypePri>({0, 6, 0})), 0);
  EXPECT_GT(Multi<TCostTypePri>({1, -100, -100}).Compare(Multi<TCostTypePri>({0, 100, 100})), 0);
  // A pair within the tolerance is a tie too, so it cannot decide the list.
  EXPECT_EQ(Multi<TCostTypePri>({2, 3 + 5e-11}).Compare(Multi<TCostTypePri>({2, 3})), 0);
  EXPECT_EQ(TCostTypePri().Compare(TCostTypePri()), 0);
}

TEST(PackerCosts, VectorListsVote) {
  // The votes are -1, +1 and +1, which sum to 1. The size of a difference has no weight.
  EXPECT_EQ(Multi<TCostTypeVec>({1, 2, 3}).Compare(Multi<TCostTypeVec>({2, 1, 0})), 1);
  // The sum is returned as it is, not cut to a sign, so callers may test only for below, above or
  // equal to zero.
  EXPECT_EQ(Multi<TCostTypeVec>({0, 0, 0}).Compare(Multi<TCostTypeVec>({1, 1, 1})), -3);
  EXPECT_EQ(Multi<TCostTypeVec>({1, 0}).Compare(Multi<TCostTypeVec>({0, 1})), 0);
  EXPECT_EQ(TCostTypeVec().Compare(TCostTypeVec()), 0);
}

TEST(PackerCosts, NestedListsCompareTheirElements) {
  TCostTypePri outer, other;
  outer.AddValue(1.0);
  outer.AddValue(std::make_unique<TCostTypeVec>(Multi<TCostTypeVec>({0, 0})));
  other.AddValue(1.0);
  other.AddValue(std::make_unique<TCostTypeVec>(Multi<TCostTypeVec>({1, 1})));
  // The 1.0s tie, so the inner vote decides, and its -2 comes out through the priority list
  // unchanged.
  EXPECT_EQ(outer.Compare(other), -2);
}

TEST(PackerCosts, ClassesAndLengthsMustMatch) {
  EXPECT_EQ(ErrorOf(Multi<TCostTypePri>({1}), Multi<TCostTypeVec>({1})),
            "TCostTypeBase.Compare: cost classes differ");
  EXPECT_EQ(ErrorOf(TCostTypeValue(1), Multi<TCostTypePri>({1})),
            "TCostTypeBase.Compare: cost classes differ");
  EXPECT_EQ(ErrorOf(Multi<TCostTypePri>({1}), TCostTypeValue(1)),
            "TCostTypeBase.Compare: cost classes differ");
  // The common elements are equal, yet the shorter list is neither smaller nor padded: unequal
  // lengths are an error.
  EXPECT_EQ(ErrorOf(Multi<TCostTypePri>({1, 2}), Multi<TCostTypePri>({1, 2, 3})),
            "TCostTypePri: Lengths do not match!");
  EXPECT_EQ(ErrorOf(Multi<TCostTypeVec>({1, 2}), Multi<TCostTypeVec>({1, 2, 3})),
            "TCostTypeVec: Lengths do not match!");
}

TEST(PackerCosts, SlotsAreSetReplacedAndChecked) {
  TCostTypePri v;
  // SetCount makes empty slots that read as null. Each must be filled before the list can be
  // compared.
  v.SetCount(2);
  EXPECT_EQ(v.GetValue(0), nullptr);
  EXPECT_THROW(v.Compare(Multi<TCostTypePri>({1, 2})), EAssertionFailed);
  v.SetValue(0, 4.0);
  v.SetValueObj(1, std::make_unique<TCostTypeValue>(7.0));
  v.SetValue(1, 8.0);  // replaces (and frees) the 7
  EXPECT_EQ(v.GetCount(), 2);
  EXPECT_DOUBLE_EQ(dynamic_cast<const TCostTypeValue*>(v.GetValue(1))->Value(), 8.0);
  // Valid indices run from 0 to count - 1, so 2 is already out of range for two slots.
  EXPECT_THROW(v.GetValue(2), EAssertionFailed);
  EXPECT_THROW(v.SetValue(-1, 0.0), EAssertionFailed);
}

TEST(PackerCosts, ClonesAreDeepAndKeepTheClass) {
  TCostTypeVec v = Multi<TCostTypeVec>({1, 2});
  std::unique_ptr<TCostTypeBase> copy = v.Clone();
  ASSERT_NE(dynamic_cast<TCostTypeVec*>(copy.get()), nullptr);
  EXPECT_EQ(copy->Compare(v), 0);
  v.SetValue(0, 5.0);  // the copy keeps its own elements
  // The copy still holds 1 against the changed 5 and ties on 2, so the vote is -1.
  EXPECT_EQ(copy->Compare(v), -1);
  EXPECT_EQ(TCostTypeValue(2.5).Clone()->Compare(TCostTypeValue(2.5)), 0);
  // Cloning through the base must give the same list class back, or later comparisons would fail
  // with the class error.
  EXPECT_NE(dynamic_cast<TCostTypePri*>(Multi<TCostTypePri>({1}).Clone().get()), nullptr);
}
