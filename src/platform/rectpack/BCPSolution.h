// Solution holder of a cutting-stock model solved by column generation.
//
// A solution is a list of (pattern, count) pairs, each saying that a cutting pattern is used that
// many times. The holder owns its patterns, merges equal ones, prices the solution and sums the
// patterns' columns. Patterns come from outside (the rectangle packer's cutting pattern); the
// holder relies only on the six operations of TBCPPattern. Not synchronised.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/NestError.h"

namespace quorvan {

// The operations of a cutting pattern that a solution holder uses.
class TBCPPattern {
 public:
  virtual ~TBCPPattern() = default;
  // A new, independent pattern of the same type.
  virtual std::unique_ptr<TBCPPattern> Copy() const = 0;
  virtual double Cost() const = 0;
  // The price of the last pattern of a solution, which may be used only in part.
  virtual double PartialCost() const = 0;
  virtual bool IsEqual(const TBCPPattern& other) const = 0;
  // Negative, zero or positive; a strict weak order usable for sorting.
  virtual int CompareCost(const TBCPPattern& other) const = 0;
  // Fills column with the pattern's vecSize coefficients (column arrives with vecSize zeros).
  virtual void GetColumn(std::vector<double>& column, std::int32_t vecSize) const = 0;
};

template <class T = TBCPPattern>
class TBCPSolution {
  static_assert(std::is_base_of_v<TBCPPattern, T>, "patterns derive from TBCPPattern");

 public:
  struct TSubSolution {
    std::unique_ptr<T> Key;  // the pattern, owned by the holder
    std::int32_t Value = 0;  // how many times it is used
  };

  TBCPSolution() = default;
  TBCPSolution(const TBCPSolution&) = delete;
  TBCPSolution& operator=(const TBCPSolution&) = delete;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(FSubSolutions.size()); }

  const TSubSolution& GetSubSolution(std::int32_t idx) const {
    if (idx < 0 || idx >= GetCount()) throw ENestError("Out of Range in getting SubBCPSoution");
    return FSubSolutions[static_cast<std::size_t>(idx)];
  }

  // Appends (aVar, num), taking ownership of aVar.
  void AddSubSolution(std::unique_ptr<T> aVar, std::int32_t num) {
    if (!aVar) throw ENestError("[Error] TBCPSolution<T>.AddSubSolution: 方案为空");
    FSubSolutions.push_back(TSubSolution{std::move(aVar), num});
  }
  // Appends a copy of aVar with count num; the caller keeps aVar.
  void AddSubSolution(const T& aVar, std::int32_t num) { AddSubSolution(CopyOf(aVar), num); }

  // Appends copies of all pairs of aSolution, then merges equal patterns.
  void AddBCPSolution(const TBCPSolution& aSolution) {
    std::vector<TSubSolution> copies = aSolution.CopyPairs();
    for (auto& p : copies) FSubSolutions.push_back(std::move(p));
    MergeSameSolution();
  }

  // Copies of all pairs in the same order (no merge).
  std::unique_ptr<TBCPSolution> Clone() const {
    auto r = std::make_unique<TBCPSolution>();
    r->FSubSolutions = CopyPairs();
    return r;
  }

  void Delete(std::int32_t idx) {
    QV_ASSERT(idx >= 0 && idx < GetCount(), "[Error] TBCPSolution<T>.Delete: 下标越界");
    FSubSolutions.erase(FSubSolutions.begin() + idx);
  }

  void Clear() { FSubSolutions.clear(); }

  // Sorts the pairs by pattern cost and merges runs of neighbours whose patterns are equal
  // (the counts add up; the surplus patterns are freed).
  void MergeSameSolution() {
    if (FSubSolutions.empty()) return;
    std::stable_sort(FSubSolutions.begin(), FSubSolutions.end(), [](const TSubSolution& a, const TSubSolution& b) {
      return a.Key->CompareCost(*b.Key) < 0;
    });
    std::vector<TSubSolution> merged;
    merged.reserve(FSubSolutions.size());
    for (auto& p : FSubSolutions) {
      if (!merged.empty() && merged.back().Key->IsEqual(*p.Key)) {
        merged.back().Value += p.Value;
      } else {
        merged.push_back(std::move(p));
      }
    }
    FSubSolutions = std::move(merged);
  }

  // The sum of count x cost after merging, with one copy of the last pattern priced at its
  // partial cost.
  double GetCSPCost() {
    MergeSameSolution();
    double cost = 0.0;
    for (const auto& p : FSubSolutions) cost += p.Value * p.Key->Cost();
    if (!FSubSolutions.empty()) {
      const T& last = *FSubSolutions.back().Key;
      cost = cost - last.Cost() + last.PartialCost();
    }
    return cost;
  }

  // The sum of count x column over all pairs, aVecSize entries.
  std::vector<double> GetColumn(std::int32_t aVecSize) const {
    if (aVecSize < 0) throw ENestError("[Error] TBCPSolution<T>.GetColumn: 向量长度为负");
    const auto n = static_cast<std::size_t>(aVecSize);
    std::vector<double> result(n, 0.0), column;
    for (const auto& p : FSubSolutions) {
      column.assign(n, 0.0);
      p.Key->GetColumn(column, aVecSize);
      for (std::size_t i = 0; i < n && i < column.size(); ++i) result[i] += p.Value * column[i];
    }
    return result;
  }

 private:
  static std::unique_ptr<T> CopyOf(const T& pattern) {
    std::unique_ptr<TBCPPattern> copy = pattern.Copy();
    T* typed = dynamic_cast<T*>(copy.get());
    if (typed == nullptr) throw ENestError("[Error] TBCPSolution<T>.Copy: 方案类型不符");
    copy.release();
    return std::unique_ptr<T>(typed);
  }

  std::vector<TSubSolution> CopyPairs() const {
    std::vector<TSubSolution> r;
    r.reserve(FSubSolutions.size());
    for (const auto& p : FSubSolutions) r.push_back(TSubSolution{CopyOf(*p.Key), p.Value});
    return r;
  }

  std::vector<TSubSolution> FSubSolutions;
};

}  // namespace quorvan
