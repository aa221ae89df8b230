// The unbounded knapsack with set-up costs of the ladder pattern: an item taken n >= 1 times
// takes GetSetupCost + n x GetCost of the space and yields GetSetupValue + n x GetValue; taken 0
// times it takes and yields nothing. The solver reduces it to the integer unbounded knapsack of
// TKnapsackSolver over scaled figures.
//
// Contract of the unit:
// - Dominance(B): this item is at least as valuable per repetition and for one use, and takes at
//   most the space of one use and of each further repetition.
// - SortAndRemoveDominancedItems: a stable ascending sort by GetValue, then from the last item
//   down, an item dominated by another one of no smaller value is deleted. Of two items that
//   dominate each other exactly one stays.
// - GetTotalValue: sum of GetValue x count, plus GetSetupValue once for every positive count.
// - SolveKKSProblem(Items, TotalSpace): one use count per item in list order, never past the
//   space. Each item becomes entries of multiplicity m (one run of m repetitions): an item without
//   set-up (both figures within 1e-6 of 0) one entry of multiplicity 1; otherwise (asserted: set-up
//   cost or set-up value above 0) with N the repetitions that fit after the set-up, m = 1 ..
//   Min(20, N), then N div 4, N div 2, 3 x (N div 4) and N, each only when above Min(20, N). An
//   item whose GetCost is not above 1e-9 gives no entry. Weights are rounded up at the scale,
//   values truncated, so a chosen run never passes the space.
// - Scale. Precision() <= 1000 units per unit: at most Min(64 MiB, half the available physical
//   memory) of table (12 bytes per capacity unit; no memory answer counts as 64 MiB) and at most
//   2^28 table cells times entries. Each call starts at 1000 and expands again at a lower scale.
//   A scale below 1, an empty list, or a space not above 0 gives zero counts; a space that is not
//   finite raises ENestError.
// - A solver object holds only the scale and entry count of its last call; not synchronised.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvan {

class TKnapSackWithSetupItem {
 public:
  virtual ~TKnapSackWithSetupItem() = default;
  virtual double GetCost() = 0;
  virtual double GetSetupCost() = 0;
  virtual double GetValue() = 0;
  virtual double GetSetupValue() = 0;
  bool Dominance(TKnapSackWithSetupItem& AnotherItem);
};

// The four figures of one item, as the non-generic solver core reads them.
struct TSetupKnapsackFigures {
  double Cost = 0.0;
  double SetupCost = 0.0;
  double Value = 0.0;
  double SetupValue = 0.0;
};

// The core of the dynamic-programming solver (see the header comment). Precision and Entries
// receive the scale and the number of expanded entries of the final expansion.
std::vector<std::int32_t> SolveSetupKnapsack(const std::vector<TSetupKnapsackFigures>& Items, double TotalSpace,
                                             std::int32_t& Precision, std::int32_t& Entries);

// The multiplicities one item expands to, given the repetitions N that fit after its set-up.
std::vector<std::int32_t> SetupKnapsackMultiplicities(std::int64_t N);

template <class TItem>
class TInfiniteKnapSackWithSetupSolverBase {
 public:
  using TItems = std::vector<std::unique_ptr<TItem>>;
  virtual ~TInfiniteKnapSackWithSetupSolverBase() = default;
  virtual std::vector<std::int32_t> SolveKKSProblem(TItems& Items, double TotalSpace) = 0;

  static double GetTotalValue(const TItems& Items, const std::vector<std::int32_t>& Usage) {
    double total = 0.0;
    for (std::size_t i = 0; i < Items.size() && i < Usage.size(); ++i)
      if (Usage[i] > 0) total += Items[i]->GetValue() * Usage[i] + Items[i]->GetSetupValue();
    return total;
  }

  static void SortAndRemoveDominancedItems(TItems& Items) {
    std::stable_sort(Items.begin(), Items.end(),
                     [](const std::unique_ptr<TItem>& a, const std::unique_ptr<TItem>& b) {
                       return a->GetValue() < b->GetValue();
                     });
    for (std::size_t i = Items.size(); i-- > 0;) {
      if (i >= Items.size()) continue;
      for (std::size_t j = Items.size(); j-- > 0;) {
        if (Items[j]->GetValue() < Items[i]->GetValue()) break;
        if (j != i && Items[j]->Dominance(*Items[i])) {
          Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }
};

template <class TItem>
class TInfiniteKnapSackWithSetupSolverDP : public TInfiniteKnapSackWithSetupSolverBase<TItem> {
 public:
  using typename TInfiniteKnapSackWithSetupSolverBase<TItem>::TItems;
  std::vector<std::int32_t> SolveKKSProblem(TItems& Items, double TotalSpace) override {
    std::vector<TSetupKnapsackFigures> figures;
    figures.reserve(Items.size());
    for (const auto& item : Items)
      figures.push_back({item->GetCost(), item->GetSetupCost(), item->GetValue(), item->GetSetupValue()});
    return SolveSetupKnapsack(figures, TotalSpace, FPrecision, FEntries);
  }
  std::int32_t Precision() const { return FPrecision; }
  std::int32_t Entries() const { return FEntries; }

 private:
  std::int32_t FPrecision = 1000;
  std::int32_t FEntries = 0;
};

}  // namespace quorvan
