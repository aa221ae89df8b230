// The ordered list of the part shapes of a job (input parts, groups or blocks) that the nesters
// walk in order: the questions the strategy, the drivers, the workers and the placement ask about
// the remaining work, and the nest orders the strategy tries.
//
// Terms (all read through the shapes' virtual operations): amount = GetAmount (copies still to
// nest), total = GetTotal, hull = GetHullArea, area = GetArea, width = GetWidth, length = Length,
// fill = GetFillRatio, feature = GetShapeFeature (2 rectangle-like, 3 circle-like, 4 and 5
// slender), priority = GetNestPriority, gap = GetGapDist. An index is a list position, −1 none.
//
// Contract of the unit:
// - The list refers to its shapes and never frees them; their owner keeps them alive while the
//   list holds them. Lists that queries answer (FirstPriorityParts, the classification) are new
//   objects the caller owns; a classification owns its member lists, not the shapes.
// - FSorted is false after construction. It says that the list is ordered by hull area, largest
//   first; only the orders set or clear it, and adding, deleting, swapping or moving shapes leaves
//   it as it is. Queries that read it (Biggest, Smallest, CurrSmallest, HasLitPart) trust it.
// - Start indexes: a negative start index of a walk counts as 0, one past the end gives the empty
//   walk (0, −1 or the start index as each query states). FirstAreaLessThan(start, end, bench)
//   refuses an index outside the list with ENestError "Argument out of range"; HasLitPart answers
//   false on any exception. MoveTo refuses a position outside the list with ENestError
//   "Argument out of range" before anything moves; Swap checks its indexes as operator[] does.
// - Orders. Comparers answer sign(key of right − key of left), so the orders put the largest key
//   first; keys within a comparer's tolerance count as equal and CompareByHullArea decides. Such
//   comparers are no strict weak orders, so every comparer-driven order runs std::stable_sort,
//   which stays inside the list whatever the comparer answers; shapes that compare equal keep
//   their previous order.
// - The priority switch of an order is the NestPriority of the parameters of the first shape's
//   document: at least 0 orders each priority class on its own (classes by ascending priority,
//   ClassifyByPriority then MergeToOneList). A list of fewer than two shapes keeps its order and
//   its FSorted under every order, but SortByArea still sets FSorted. ClassifyByPriority refuses a priority outside
//   0 .. MAX_NestPriority with ENestError "ClassifyByPriority: nest priority <p> of shape <id>
//   outside 0..<max>" before anything changes; an order that meets it leaves the list as it was.
// - Not synchronised: one thread orders and queries a list at a time. The shapes guard their own
//   caches, and the comparers and queries take only the shapes' own locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPartShapes;

// A classification by priority: one list per class, owned by the classification.
using TNestPartShapesList = std::vector<std::unique_ptr<TNestPartShapes>>;

// A shape's comparer: −1, 0 or 1, sign(key of Right − key of Left).
using TShapeComparer = std::int32_t (*)(TNestPartShape* Left, TNestPartShape* Right);

class TNestPartShapes {
 public:
  TNestPartShapes() = default;
  // A list of the same shapes in the same order (FSorted false).
  TNestPartShapes Copy() const;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The shape at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TNestPartShape* operator[](std::int32_t Index) const;
  void Add(TNestPartShape* Shape) { FItems.push_back(Shape); }
  void Insert(std::int32_t Index, TNestPartShape* Shape);
  void Delete(std::int32_t Index);
  // Index of the first entry that is the shape; −1 when none.
  std::int32_t IndexOf(const TNestPartShape* Shape) const;
  void Clear() { FItems.clear(); }
  const std::vector<TNestPartShape*>& Items() const { return FItems; }
  std::vector<TNestPartShape*>& Items() { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // --- Counts and flags ---
  // Shapes whose priority field (Priority) is at least 0 and whose amount is positive.
  std::int32_t AvailableCount() const;
  // Every shape has a total of at most 1 (true for an empty list).
  bool EveryOnlyOne() const;
  std::int32_t SlenderCount(double SlenderRatio) const;
  std::int32_t LArcCount(std::int32_t MinTotal) const;
  std::int32_t NotRectCount() const;
  std::int32_t NotRectShapeCount(std::int32_t CurrIdx, std::int32_t MinAmount) const;
  std::int32_t RectShapeCount() const;
  std::int32_t RectShapeAmount() const;
  std::int32_t UnnestedCount(std::int32_t StartIdx) const;
  // Number of distinct priorities.
  std::int32_t NestPriorityCount() const;
  bool HasPartHoleBanned() const;
  // No shape has a positive amount (true for an empty list); the second form ignores APart.
  bool NestedOver() const;
  bool NestedOver(const TNestPartShape* APart) const;
  // False when a slave input part of MasterPart has no mirror twin.
  bool AllSlaveHasMirror(const TNestPartShape* MasterPart) const;
  // The lists differ in count or in the shape (identity) at some index.
  bool OrderDiffAs(const TNestPartShapes& AList) const;

  // --- Sums (0 for an empty list) ---
  double TotalHullArea() const;
  double TotalBoundArea() const;
  double LArcTotalHullArea() const;
  double NotRectTotalHullArea() const;
  double RectHullTotalArea() const;
  double UnnestedRectShapeArea() const;
  // Area × amount × (1 + 0.0135 × min(gap of the first shape, 5)) from StartIdx on.
  double UnnestedArea(std::int32_t StartIdx) const;
  // OccupiedArea(true) × amount × (1 + 0.01 × min(gap of the first shape, 5)) from StartIdx on,
  // over the shapes of fill above MinFillRatio.
  double UnnestedAreaOccupied(std::int32_t StartIdx, double MinFillRatio) const;
  // Amount × HoleArea(max(hull of the Smallest shape + 0.1, MinHole)).
  double UnnestedHoleArea(double MinHole) const;

  // --- Ratios ---
  double RectHullAreaRatio() const;
  double RectHullAreaRemRatio() const;
  // Smallest width among the shapes with amount; 0.1 when none.
  double MinWidthOfResidue() const;

  // --- Positions ---
  std::int32_t Biggest() const;
  std::int32_t Smallest() const;
  std::int32_t CurrSmallest() const;
  // Binary search on a list ordered by hull, largest first, between the two indexes (both in
  // 0 .. Count-1, else ENestError "Argument out of range"): the first index whose hull is below
  // Bench, −1 when none.
  std::int32_t FirstAreaLessThan(std::int32_t StartIndex, std::int32_t EndIndex, double Bench) const;
  // The first index after StartIndex with amount and a hull strictly below the hull at StartIndex.
  std::int32_t FirstAreaLessThan(std::int32_t StartIndex) const;
  bool HasLitPart(double Area, std::int32_t Start) const;
  std::int32_t FindShape(std::int32_t N) const;
  std::int32_t FindMidHull(std::int32_t StartIdx, double LessThan) const;
  std::int32_t FirstNestPriorityId() const;
  std::unique_ptr<TNestPartShapes> FirstPriorityParts() const;
  std::int32_t UnnestedBigThan(double PlateArea, std::int32_t StartIdx) const;

  // --- Other ---
  void AmountDict(TDictionary<TNestPartShape*, std::int32_t>& ADict, bool OnlyMaster) const;
  void Swap(std::int32_t I, std::int32_t J);
  bool MoveTo(TNestPartShape* AShape, std::int32_t NewPos);
  void MoveNextUntil(TNestPartShape* AShape);
  std::int32_t RemoveSlaveParts();
  bool NeedAnotherDirection() const;
  bool NeedSortByLength(double PlateHeight) const;
  std::int32_t NeedSortByLength(const TRect2D& PlateRect) const;
  bool NeedNestOrder6() const;

  // --- Priority classes ---
  // One list per priority 0 .. MAX_NestPriority, each shape appended in list order to the list of
  // its priority; with DelEmpty the empty lists are left out.
  TNestPartShapesList ClassifyByPriority(bool DelEmpty) const;

  // --- Comparers ---
  static std::int32_t CompareByHullArea(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByLength(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByArcLength(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByTotalArea(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByWidth(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByWidthFirst(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByAmountArea(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByAmountAreaFix(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByContactRatio(TNestPartShape* Left, TNestPartShape* Right);

  // --- Nest orders ---
  void SortByArea(bool PriorityFirst);
  void SortByLength(bool BigNotFirst);
  void SortByFeature(bool StrictRect);
  void SortByNestOrder6();
  void SortByNestOrder7();
  void SortByNestOrder7Fix();
  void SortByNestOrder7RectFirst();
  void SortByNestOrder07(double TotalArea);
  void SortByNestOrder9();
  void SortByLArcFirst();
  void SortByTotalArea();
  void SortByWeightedPerimeter();
  void SortByWidth();
  void SortByWidthFirst();
  void SortByAmountArea(bool Fix);
  void SortByArcLength();
  void SortByContactRatio();
  void SortByNestPriority();

  bool FSorted = false;

 private:
  // The priority switch (see the header comment); false for an empty list.
  bool PrioritySwitch() const;
  // The whole list by the comparer (nothing for fewer than two shapes).
  void SortWith(TShapeComparer Comparer);
  // Runs Order on each priority class when the switch is on (then refills the list class by
  // class), else on the whole list, and clears FSorted; nothing for fewer than two shapes.
  template <class TOrder>
  void OrderByClass(TOrder Order);
  // Shapes passing Test first, then the others, each part ordered by its own order.
  template <class TTest, class TFirst, class TRest>
  void SplitOrder(TTest Test, TFirst OrderFirst, TRest OrderRest);
  // The orders on one list (one class, or the whole list with the switch off).
  void AreaOrder() { SortWith(&CompareByHullArea); }
  void FeatureOrder(bool StrictRect);
  void NestOrder6();
  void NestOrder7RectFirst();
  void NestOrder07(double TotalArea);
  void NestOrder9();
  void LArcFirstOrder();

  std::vector<TNestPartShape*> FItems;  // borrowed
};

// Appends to Target, in class order, the shapes of every non-empty list of the classification;
// Target is not cleared first and the classification stays as it is.
void MergeToOneList(const TNestPartShapesList& Lists, TNestPartShapes& Target);

}  // namespace quorvan
