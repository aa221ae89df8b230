#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rectpack/BCPSolution.h"
#include "containers/Nullable.h"
#include "platform/geometry/Rect2D.h"

using namespace quorvan;

TEST(Nullable, PresenceAndDefaults) {
  TNullable<std::int64_t> n(false, 5);
  EXPECT_TRUE(n.GetIsNull());
  EXPECT_EQ(n.Value, 5);  // stored even without the flag
  EXPECT_EQ(n.GetValueOrDefault(7), 7);
  EXPECT_EQ(n.GetValueOrDefault(), 0);
  TNullable<std::int64_t> m(true, 9);
  EXPECT_FALSE(m.GetIsNull());
  EXPECT_EQ(m.GetValueOrDefault(7), 9);
  m.Clear();
  EXPECT_TRUE(m.GetIsNull());
  EXPECT_EQ(m.Value, 0);
  TNullable<TRect2D> box(true, TRect2D(1, 2, 3, 4));
  box.Clear();
  EXPECT_EQ(box.GetValueOrDefault(), TRect2D());
  EXPECT_TRUE(TNullable<TRect2D>(true).GetValueOrDefault() == TRect2D());
}

namespace {

// A pattern priced by a cost, equal to another of the same id, with a column of id + 1 in slot id.
class TTestPattern : public TBCPPattern {
 public:
  static inline int Live = 0;
  TTestPattern(int id, double cost, double partial) : FId(id), FCost(cost), FPartial(partial) { ++Live; }
  TTestPattern(const TTestPattern& o) : TBCPPattern(), FId(o.FId), FCost(o.FCost), FPartial(o.FPartial) { ++Live; }
  ~TTestPattern() override { --Live; }
  std::unique_ptr<TBCPPattern> Copy() const override { return std::make_unique<TTestPattern>(*this); }
  double Cost() const override { return FCost; }
  double PartialCost() const override { return FPartial; }
  bool IsEqual(const TBCPPattern& other) const override {
    return static_cast<const TTestPattern&>(other).FId == FId;
  }
  int CompareCost(const TBCPPattern& other) const override {
    double d = FCost - other.Cost();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  void GetColumn(std::vector<double>& column, std::int32_t vecSize) const override {
    if (FId < vecSize) column[static_cast<std::size_t>(FId)] = FId + 1;
  }
  int FId;

 private:
  double FCost, FPartial;
};

using TSolution = TBCPSolution<TTestPattern>;

std::unique_ptr<TTestPattern> P(int id, double cost, double partial = 0) {
  return std::make_unique<TTestPattern>(id, cost, partial);
}

}  // namespace

TEST(BCPSolution, CostMergeAndColumns) {
  TTestPattern::Live = 0;
  {
    TSolution s;
    EXPECT_EQ(s.GetCSPCost(), 0.0);
    EXPECT_EQ(s.GetColumn(3), std::vector<double>(3, 0.0));
    s.AddSubSolution(P(2, 20, 5), 1);
    s.AddSubSolution(P(1, 10, 99), 2);
    EXPECT_EQ(s.GetCSPCost(), 25.0);  // 10 x 2 + 20 x 1 - 20 + 5: the cost-20 pattern sorts last
    EXPECT_EQ(s.GetSubSolution(0).Key->FId, 1);
    EXPECT_EQ(s.GetColumn(3), (std::vector<double>{0, 4, 3}));

    TTestPattern kept(1, 10, 0);
    s.AddSubSolution(kept, 3);  // a copy; the caller keeps its own
    EXPECT_EQ(TTestPattern::Live, 4);
    s.MergeSameSolution();  // equal (P, 2) and (P', 3) merge into 5, one pattern freed
    EXPECT_EQ(s.GetCount(), 2);
    EXPECT_EQ(s.GetSubSolution(0).Value, 5);
    EXPECT_EQ(TTestPattern::Live, 3);

    // Only neighbours merge: an unequal pattern of the same cost between two equal ones keeps
    // them apart.
    TSolution apart;
    apart.AddSubSolution(P(7, 1), 1);
    apart.AddSubSolution(P(8, 1), 1);
    apart.AddSubSolution(P(7, 1), 1);
    apart.MergeSameSolution();
    EXPECT_EQ(apart.GetCount(), 3);

    auto clone = s.Clone();
    clone->AddBCPSolution(s);  // copies, then merge: the same patterns with doubled counts
    EXPECT_EQ(clone->GetCount(), 2);
    EXPECT_EQ(clone->GetSubSolution(0).Value, 10);
    EXPECT_EQ(clone->GetSubSolution(1).Value, 2);
    EXPECT_EQ(s.GetSubSolution(0).Value, 5);

    clone->Delete(1);  // the last pair: only shortens
    EXPECT_EQ(clone->GetCount(), 1);
    EXPECT_EQ(clone->GetSubSolution(0).Key->FId, 1);
    EXPECT_THROW(clone->Delete(1), EAssertionFailed);
    try {
      clone->GetSubSolution(1);
      FAIL();
    } catch (const ENestError& e) {
      EXPECT_STREQ(e.what(), "Out of Range in getting SubBCPSoution");
    }
    clone->Clear();
    EXPECT_EQ(clone->GetCount(), 0);
    EXPECT_THROW(s.AddSubSolution(std::unique_ptr<TTestPattern>(), 1), ENestError);
  }
  EXPECT_EQ(TTestPattern::Live, 0);
}
