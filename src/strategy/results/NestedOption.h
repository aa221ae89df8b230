// The alternatives the search may come back to: placement options not taken (TNestedOption), the
// strategy's priority list of them with the history of every option offered (TGoodNodes),
// reversible changes of the part order (TShuffleNode) and the records of how much of a layout a
// branch re-nested (TNewBranchInfo).
//
// Contract of the unit:
// - An option borrows its shape, plate and tree node and owns its translations. Option angles are
//   degrees in [0, 360).
// - TGoodNodes owns its options and its history. Add takes the option over: it goes to the list,
//   or, when the history already holds an equal option, to the history alone.
// - A shuffle borrows its tree node. Swap checks the positions before it changes anything: a
//   position outside the shape list raises ENestError "Index out of range." and leaves the list
//   and the shuffle as they were.
// - TNewBranchInfo borrows its nodes. GetUnNestedRatio caches only a ratio that is not negative;
//   above 1.000001 it writes "Something wrong in [GetUnNestedRatio]" to the error log and raises
//   ENestError "Error in [GetUnNestedRatio]".
// - Everything here belongs to the thread that runs the iterations; nothing locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

class TNestPartShape;
class TNestPartShapes;
class TNestPlate;
class TResultTree;

class TNestedOption {
 public:
  TNestedOption(TNestPartShape* AShape, TNestPlate* APlate, TResultTree* AParent, const TVPoint2DList* ATranses,
                double AAngle, std::uint8_t CoedgeStatus);
  TNestedOption(TNestPartShape* AShape, TNestPlate* APlate, TResultTree* AParent, const TVPoint2DList* ATranses,
                double AAngle, std::uint8_t OptionType, std::uint8_t Priority, std::uint8_t CoedgeStatus);

  std::unique_ptr<TNestedOption> Clone() const;
  double GetRadian() const;
  // Same option type and shape, as many translations, angles within 1e-6.
  bool IsSame(const TNestedOption& Other) const;
  // Same plate and shape, angles within 1e-6 and, when this option has translations, first
  // translations within 0.001.
  bool EqualTo(const TNestedOption& Other) const;
  void SetOption(std::uint8_t Type, std::uint8_t Priority) {
    FOptionType = Type;
    FPriority = Priority;
  }
  // An option of type 0 and priority at least 3 goes to priority 4 (true); otherwise false.
  bool SetHighestPriority();
  // The placed parts of the shape at every translation on the plate (a new owning list).
  std::unique_ptr<TNestedParts> MakeNestedParts() const;

  TNestPartShape* FShape;  // borrowed
  TNestPlate* FPlate;      // borrowed
  TResultTree* FParent;    // borrowed
  double FPlateRate = -1.0;
  double FAngle = 0.0;
  std::int32_t FPlateId = 0;
  double FPlateRemainArea = 0.0;
  TVPoint2DList FTranses;
  std::uint8_t FCoedgeStaus = 0;
  std::uint8_t FOptionType = 1;
  std::uint8_t FPriority = 0;
};

class TGoodNodes {
 public:
  TGoodNodes() = default;
  TGoodNodes(const TGoodNodes&) = delete;
  TGoodNodes& operator=(const TGoodNodes&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Option i (ENestError "Index Out of Range in [TGoodNodes]" outside the list).
  TNestedOption* operator[](std::int32_t i) const;
  // Takes option i out and hands it over (the same range check).
  std::unique_ptr<TNestedOption> Extract(std::int32_t i);
  void Clear() { FItems.clear(); }

  void Add(std::unique_ptr<TNestedOption> Option, bool Sorted);
  // Higher priority first; the order among equal priorities is not kept.
  void SortByPriority();
  static std::int32_t CompareByPriority(const TNestedOption& A, const TNestedOption& B);
  // Index of the last option of priority strictly above P (binary search on the ordered list);
  // -1 when none.
  std::int32_t LastPriorityLarger(std::int32_t P) const;
  std::int32_t HistoryCount(std::uint8_t Type) const;
  std::int32_t NodeCount(std::int32_t P) const;
  const std::vector<std::unique_ptr<TNestedOption>>& History() const { return FAddHistory; }

 private:
  std::vector<std::unique_ptr<TNestedOption>> FItems;
  std::vector<std::unique_ptr<TNestedOption>> FAddHistory;
};

class TShuffleNode {
 public:
  TShuffleNode(std::int32_t AShuffleId, std::int32_t ASwapId, TResultTree* ANode, std::int32_t ABranchId)
      : FBranchId(ABranchId), ShuffleId(AShuffleId), SwapId(ASwapId), ShuffleNode(ANode) {}

  bool Swap(TNestPartShapes& Shapes);
  void Swapback(TNestPartShapes& Shapes);
  bool SameAs(const TShuffleNode& Other) const { return ShuffleId == Other.ShuffleId && SwapId == Other.SwapId; }
  bool EqualWith(const TShuffleNode& Other) const { return SameAs(Other) && ShuffleNode == Other.ShuffleNode; }

  bool FShuffled = false;
  std::int32_t FBranchId;
  std::int32_t ShuffleId;
  std::int32_t SwapId;
  std::int32_t Priority = 0;
  TResultTree* ShuffleNode;  // borrowed
};

class TShuffleNodes : public std::vector<std::unique_ptr<TShuffleNode>> {
 public:
  static std::int32_t CompareById(const TShuffleNode& A, const TShuffleNode& B) { return A.ShuffleId - B.ShuffleId; }
  std::int32_t IndexOfHighPriority() const;
};

struct TNewBranchInfo {
  TNewBranchInfo() = default;
  TNewBranchInfo(TResultTree* ANode, TResultTree* ALeaf) : FNode(ANode), FLeaf(ALeaf) {}

  void SetNode(TResultTree* ANode);
  double GetUnNestedRatio();
  // An ancestor of the branch node to branch from instead, or null.
  TResultTree* SearchForward(double Target);

  double FUnNestedRatio = -1.0;
  double FNestedTotal = 0.0;
  TResultTree* FNode = nullptr;  // borrowed
  TResultTree* FLeaf = nullptr;  // borrowed
};

class TNewBranchInfoList : public std::vector<TNewBranchInfo> {
 public:
  // The largest un-nested ratio of the last n records (all when n ≤ 0 or n > count); 0 when
  // empty.
  double MaxUnNested(std::int32_t n);
  // Lets the records before the last Keep go; Total still counts them.
  void KeepLast(std::size_t Keep);
  // The records ever appended, those let go included.
  std::int64_t Total() const { return static_cast<std::int64_t>(size()) + FLetGo; }

 private:
  std::int64_t FLetGo = 0;
};

}  // namespace quorvan
