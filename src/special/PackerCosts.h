// Cost values of the constructive packer: the cost keys and the values that cost functions
// produce and candidates hold. Lower costs are better.
//
// Contract of the unit:
// - TCostType is the one-byte cost key, values 0 (ctNone) to 30 (ctLOO) in declaration order.
// - Compare(Other) is negative when Self is better (lower), 0 when the two count as equal,
//   positive otherwise. TCostTypeValue: 0 when |a − b| ≤ Epsilon() (1e-10), −1 when b > a,
//   else 1. TCostTypePri: the first non-zero pairwise result (lexicographic), 0 for all equal or
//   empty. TCostTypeVec: the sum of the pairwise results (a vote).
// - Comparing values of different classes raises ENestError "TCostTypeBase.Compare: cost classes
//   differ"; lists of different lengths raise "TCostTypePri: Lengths do not match!" or
//   "TCostTypeVec: Lengths do not match!". A slot that was never set (SetCount) or an index out
//   of range fails an assertion.
// - Ownership: a multi-value owns its elements; SetValueObj frees the element it replaces.
//   Clone returns a new deep copy that the caller owns.
// - Compare is no strict weak order (tolerance, votes): never hand it to std::sort.
// - No shared state, nothing locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvan {

enum class TCostType : std::uint8_t {
  ctNone,
  ctMabbArea,
  ctMabbAreaBalanced,
  ctAABBArea,
  ctAABBAreaBalanced,
  ctNegOverlap,
  ctNegOverlapBalanced,
  ctL1,
  ctLength,
  ctLengthBalanced,
  ctConvexHullArea,
  ctLocalConvexHullArea,
  ctConvexHullRatio,
  ctConcaveHullRatio,
  ctSUML1O2R1,
  ctSUML1O2,
  ctSumL1COR1,
  ctRatio,
  ctBottomLeft,
  ctLeftBound,
  ctRightBound,
  ctPriLBLR,
  ctPriLLBRB,
  ctSUMEXP,
  ctLadRatio,
  ctRBIncreased,
  ctPriRBIExp,
  ctPriL1R1O2,
  ctVecL1O2R1,
  ctOffsetOverlap,
  ctLOO,
};

class TCostTypeBase {
 public:
  virtual ~TCostTypeBase() = default;
  virtual std::unique_ptr<TCostTypeBase> Clone() const = 0;
  virtual int Compare(const TCostTypeBase& Other) const = 0;
};

class TCostTypeValue : public TCostTypeBase {
 public:
  explicit TCostTypeValue(double AValue) : FValue(AValue) {}
  std::unique_ptr<TCostTypeBase> Clone() const override;
  int Compare(const TCostTypeBase& Other) const override;
  virtual double Epsilon() const { return 1e-10; }
  virtual double Value() const { return FValue; }

 private:
  double FValue;
};

class TCostTypeMultiValue : public TCostTypeBase {
 public:
  void AddValue(double AValue);
  void AddValue(std::unique_ptr<TCostTypeBase> AValue);
  void SetValue(int Index, double AValue);
  void SetValueObj(int Index, std::unique_ptr<TCostTypeBase> AValue);
  // The element at Index (borrowed); nullptr for a slot that was never set.
  const TCostTypeBase* GetValue(int Index) const;
  int GetCount() const { return static_cast<int>(FValues.size()); }
  void SetCount(int Count);

 protected:
  void CloneValuesInto(TCostTypeMultiValue& Target) const;
  // The pairwise results of Self's and Other's elements; raises LengthText on a length mismatch.
  std::vector<int> PairwiseCompare(const TCostTypeMultiValue& Other, const char* LengthText) const;

 private:
  void CheckIndex(int Index) const;
  std::vector<std::unique_ptr<TCostTypeBase>> FValues;
};

class TCostTypePri : public TCostTypeMultiValue {
 public:
  std::unique_ptr<TCostTypeBase> Clone() const override;
  int Compare(const TCostTypeBase& Other) const override;
};

class TCostTypeVec : public TCostTypeMultiValue {
 public:
  std::unique_ptr<TCostTypeBase> Clone() const override;
  int Compare(const TCostTypeBase& Other) const override;
};

}  // namespace quorvan
