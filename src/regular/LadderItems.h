// The knapsack items of the ladder pattern and their owning list. A full item is one part group,
// piled NumPiling times across the knapsack dimension in each repetition and repeated along it by
// an array translation; a half item is a full item whose run is closed by one more repetition that
// keeps only the lower half of each group's parts. The list builds items from part-group lists
// and lays the used items one after the other into a block.
//
// Contract of the unit:
// - Full item: cost = length of the translation; set-up cost = E + gap − cost (E the group box's
//   extent along the dimension), 0 below 0 and within 1e-5 of 0; value = parts per repetition;
//   no set-up value. A translation with a component across the dimension beyond 1e-6 raises
//   ENestError "TLadNestGroupKSSItem.Create: 背包方向的阵列位移不在正确的坐标轴上"; a step of at
//   least E + gap − 1e-5 becomes exactly E + gap. CreateAsBox steps by E + gap.
// - Half item: valid only when the parts per repetition are even, the group's direct members are
//   even, all plain parts and half of them per pile make half the repetition. Its construction
//   sorts the group's own members by their box maximum along the dimension (they stay so). Used
//   once it takes set-up + 2 × cost of the full item less the reach of the upper half; a group
//   whose halves end level gives no half item.
// - Laying: Num repetitions from Position (the group box's lower-left corner there); NextPosition
//   is beside (dimX) or above (dimY) the box of everything in the target list plus the gap. The
//   half item lays Num + 1 repetitions and deletes the parts reaching furthest along the dimension.
// - AddToNestedBlock lays the used items (count > 0) in list order into the block's parts and
//   asserts the block collision-free (tolerance 0.03); assertions raise ENestError
//   "Assertion failure". The items borrow their groups; the list owns its items.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/Point2D.h"
#include "regular/SetupKnapsack.h"

namespace quorvan {

class TNestPartBlock;
class TNestPartGroup;
class TNestPartGroupList;

enum class TDimension : std::int32_t { dimX = 0, dimY = 1 };

class TLadNestGroupKSSItemBase : public TKnapSackWithSetupItem {
 public:
  // Appends the parts of Num uses to Nested; NextPosition receives where the next item starts.
  virtual bool AddToNestedParts(const TPoint2D& Position, std::int32_t Num, TNestedParts& Nested,
                                TPoint2D& NextPosition) = 0;
};

class TLadNestGroupKSSItem : public TLadNestGroupKSSItemBase {
 public:
  TLadNestGroupKSSItem(TNestPartGroup* Group, double Gap, TDimension KnapPackDim, std::int32_t NumPiling,
                       const TPoint2D& KSSTrans);
  static std::unique_ptr<TLadNestGroupKSSItem> CreateAsBox(TNestPartGroup* Group, double Gap, TDimension KnapPackDim,
                                                           std::int32_t NumPiling);
  ~TLadNestGroupKSSItem() override;

  double GetCost() override;
  double GetSetupCost() override;
  double GetValue() override;
  double GetSetupValue() override { return 0.0; }
  bool AddToNestedParts(const TPoint2D& Position, std::int32_t Num, TNestedParts& Nested,
                        TPoint2D& NextPosition) override;

  TDimension KSSDim() const { return FKSSDim; }
  std::int32_t NumPiling() const { return FNumPiling; }
  std::int32_t TotalPartAmount() const { return FTotalPartAmount; }
  TNestPartGroup* Group() const { return FGroup; }
  const TPoint2D& Trans() const { return FTrans; }
  double Gap() const { return FGap; }

 private:
  TLadNestGroupKSSItem() = default;

  TDimension FKSSDim = TDimension::dimX;
  std::int32_t FNumPiling = 0;
  std::int32_t FTotalPartAmount = 0;
  TNestPartGroup* FGroup = nullptr;
  TPoint2D FTrans;
  double FGap = 0.0;
  bool FOwnGroup = false;
};

class TLadNestHalfGroupKSSItem : public TLadNestGroupKSSItemBase {
 public:
  explicit TLadNestHalfGroupKSSItem(const TLadNestGroupKSSItem& FullGroup);

  double GetCost() override;
  double GetSetupCost() override;
  double GetValue() override;
  double GetSetupValue() override;
  bool AddToNestedParts(const TPoint2D& Position, std::int32_t Num, TNestedParts& Nested,
                        TPoint2D& NextPosition) override;

  bool Valid() const { return FValid; }
  std::int32_t HalfPartAmount() const { return FHalfPartAmount; }
  double HalfGroupBound() const { return FHalfGroupBound; }

 private:
  double FHalfGroupBound = 0.0;
  std::unique_ptr<TLadNestGroupKSSItem> FFullGroup;
  std::int32_t FHalfPartAmount = 0;
  bool FValid = false;
};

class TKSSItemList {
 public:
  using TItems = std::vector<std::unique_ptr<TLadNestGroupKSSItemBase>>;

  void AddItem(std::unique_ptr<TLadNestGroupKSSItemBase> AItem, bool TryAddHalfGroup);
  void AddPartGroupList(const TNestPartGroupList& APartGroupList, double Gap, TDimension KnapPackDim,
                        const std::vector<std::int32_t>& ANumPilingList);
  void AddPartGroupListWithConsecutiveNumPiling(const TNestPartGroupList& APartGroupList, double Gap,
                                                TDimension KnapPackDim, std::int32_t MinNumPiling);
  void AddToNestedBlock(const std::vector<std::int32_t>& Usage, TNestPartBlock& Block);

  std::int32_t Count() const { return static_cast<std::int32_t>(Items.size()); }

  TItems Items;
};

using TLadderKnapsackSolver = TInfiniteKnapSackWithSetupSolverDP<TLadNestGroupKSSItemBase>;

}  // namespace quorvan
