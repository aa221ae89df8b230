// The ordered plate list of a job and the suite lists.
//
// TNestPlates is the list of the plates of a job in the order in which the strategy fills them;
// it carries the reorderings (recommended order, moving a plate to the front) and the queries the
// nesters ask of the whole set. The suite lists describe one repeated set of plates and parts: how
// many copies of each part one suite holds and how many copies of each plate.
//
// Contract of the unit:
// - TNestPlates refers to its plates and never frees them; their owner keeps them alive while the
//   list holds them.
// - MoveToFront (both forms) runs under the list's re-entrant lock, so concurrent moves never
//   interleave. Every other operation assumes that no other thread changes the list meanwhile.
// - The sorts are stable: the comparers use tolerances and are no strict weak orders, and plates
//   or entries that compare equal keep their order.
// - GetRectPlateSet answers one rectangle-packer space per size code of the rectangular plates
//   that carry no fixed parts, the rectangle moved to the origin, with the ratios of its plates
//   summed.
// - AvgSuite of a list whose hull areas sum to 0 (an empty list too) answers 0.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TNestPlate;
class TNestPartShape;

class TNestPlates {
 public:
  TNestPlates() = default;
  TNestPlates(const TNestPlates& Other) : FItems(Other.FItems) {}
  TNestPlates& operator=(const TNestPlates& Other) {
    if (this != &Other) FItems = Other.FItems;
    return *this;
  }

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The plate at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TNestPlate* operator[](std::int32_t Index) const;
  void Add(TNestPlate* Plate) { FItems.push_back(Plate); }
  void Insert(std::int32_t Index, TNestPlate* Plate);
  void Delete(std::int32_t Index);
  std::int32_t IndexOf(const TNestPlate* Plate) const;
  void Clear() { FItems.clear(); }
  const std::vector<TNestPlate*>& Items() const { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // Sign(a.RecommendOrder − b.RecommendOrder) and Sign(a.GetArea − b.GetArea) (ascending).
  static std::int32_t CompareByRecommendOrder(TNestPlate* A, TNestPlate* B);
  static std::int32_t CompareByArea(TNestPlate* A, TNestPlate* B);
  // Non-rectangular or continued plates first (in their order), then the recommended
  // rectangular ones by recommended order, then the other rectangular ones by area.
  void SortByRecommendOrder();
  // Moves the plate to index 0 by stepwise swaps (the plates before it keep their order); its
  // former index, −1 when it is not in the list.
  std::int32_t MoveToFront(TNestPlate* Plate);
  // The same, and then the n plates that followed it, in their order, to indices 1 to n; the
  // followers move only when the former index i ≥ 1 and i + n < Count.
  void MoveToFront(TNestPlate* Plate, std::int32_t n);
  // With i out of range read as 0: the last plate holds exactly one placed part, or plate i holds
  // exactly one and the next one none.
  bool PlateNestOnlyOne(std::int32_t i);
  // Sum of the available areas of the leading non-rectangular plates.
  double RemnantPlatesArea() const;
  // Sum of the ratios of the plates with a recommended order ≥ 0.
  std::int32_t RecommendPlateCount() const;
  // The first plate of each size code (−1 for every non-rectangular plate), skipping plates with
  // fixed parts (ContinueNested ≥ 1) and, with RectOnly, non-rectangular plates.
  TNestPlates SizeUniquePlates(bool RectOnly) const;
  // Index of the first plate with placed parts, −1 when none.
  std::int32_t FirstNested() const;
  // Index of the first plate that can hold the part, −1 when none.
  std::int32_t FirstCanHold(TNestPartShape* Part) const;
  // IsRect of the first plate that can hold the shape; false when none can.
  bool FirstCanNestIsRect(TNestPartShape* Shape) const;
  // The plate of the id, null when none.
  TNestPlate* GetPlate(std::int64_t Id) const;
  TNestSpaceList GetRectPlateSet() const;
  bool HasMultiRatioPlate() const;
  // The first rectangular plate holds only placed parts of the shape, at least max(1, n) of them.
  bool FirstRectAllNested(const TNestPartShape* Shape, std::int32_t n) const;

 private:
  void DoMoveToFront(std::int32_t Index);

  std::vector<TNestPlate*> FItems;  // borrowed
  std::recursive_mutex FCriticalSection;
};

struct TNestPartSuite {
  TNestPartShape* Part = nullptr;  // borrowed
  std::int32_t Suite = 0;          // copies of the part in one suite

  TNestPartSuite() = default;
  TNestPartSuite(TNestPartShape* APart, std::int32_t ASuite) : Part(APart), Suite(ASuite) {}
  void FixSuite(std::int32_t n) { Suite += n; }
};

struct TNestPlateSuite {
  TNestPlate* Plate = nullptr;  // borrowed
  std::int32_t Suite = 0;       // copies of the plate in one suite
  bool IsUdf = false;

  TNestPlateSuite() = default;
  TNestPlateSuite(TNestPlate* APlate, std::int32_t ASuite) : Plate(APlate), Suite(ASuite) {}
  void IncSuite(std::int32_t n) { Suite += n; }
};

class TNestPartSuiteList : public std::vector<TNestPartSuite> {
 public:
  using std::vector<TNestPartSuite>::vector;

  // Hull-area-weighted mean suite count.
  double AvgSuite() const;
  // The largest suite, at least 0.
  std::int32_t MaxSuite() const;
  // Removes the entries with Suite < 1.
  void DeleteZero();
  TNestPartSuiteList GetNonZeroParts() const;
  // The entries of nest priority p with Suite > 0.
  TNestPartSuiteList GetNestPriorityParts(std::int32_t p) const;
  // Descending by hull area (beyond 0.001 and 1e-6 relative), then box area (beyond 0.01), then
  // suite count.
  static std::int32_t CompareByHullArea(const TNestPartSuite& L, const TNestPartSuite& R);
  // Descending by hull area × suite when they differ by at least 10 %, else CompareByHullArea.
  static std::int32_t CompareByTotalHullArea(const TNestPartSuite& L, const TNestPartSuite& R);
  void SortByHullArea();
  void SortByTotalHullArea();
};

class TNestPlateSuiteList : public std::vector<TNestPlateSuite> {
 public:
  using std::vector<TNestPlateSuite>::vector;

  std::int32_t TotalSuite() const;
  // The first index whose cumulative suite sum exceeds k; −1 past the end.
  std::int32_t GetSuiteIndex(std::int32_t k) const;
};

}  // namespace quorvan
