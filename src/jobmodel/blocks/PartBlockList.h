// Block lists: the locked list of candidate blocks that block nesters fill from worker threads
// and the strategy driver sorts and queries, and the locked dictionary that files blocks by the
// size code of their virtual plate.
//
// Contract of the unit:
// - TNestPartBlockList owns its blocks or only refers to them, as made. An owning list frees a
//   block when it is deleted, cleared or the list is freed. AddBlock of a std::unique_ptr needs an
//   owning list, AddBlock of a plain pointer a non-owning one (ENestError otherwise, nothing
//   changed); a null block is ignored either way. The list never holds null.
// - Every operation, TotalPlateUsed included, runs under the list's re-entrant FCriticalSection,
//   which a caller may hold itself to make several calls one step. The blocks' own figures are
//   read under it, so it comes before the locks of the blocks and of their member shapes (and a
//   block's leaf lock comes last).
// - Sorts read every block's waste and usage rate first (a rate that raises leaves the order
//   unchanged), then sort stably on those figures; blocks that compare equal keep their order.
// - TSizeKeyBlockDict owns its lists, and they own the blocks filed there. Its FCriticalSection
//   comes before any list's lock; AddBlocks takes the given list's lock and each target list's
//   lock one at a time under it, never two list locks at once.
// - AddBlocks takes the blocks of an owning list over: the list is made non-owning first, then
//   each block is filed once under its size code (a block already held under that code is not
//   added again). A non-owning list's blocks belong to someone else: filing one that is not yet
//   held raises ENestError "[Error] TSizeKeyBlockDict.AddBlocks: the list does not own its blocks"
//   before anything is filed. A list of the dictionary itself raises ENestError too.
// - Lists handed out by GetList stay owned by the dictionary; change them only through it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/OwnValueDic.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestPartBlock;

class TNestPartBlockList {
 public:
  // An empty owning list.
  TNestPartBlockList() : TNestPartBlockList(true) {}
  explicit TNestPartBlockList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  ~TNestPartBlockList();
  TNestPartBlockList(const TNestPartBlockList&) = delete;
  TNestPartBlockList& operator=(const TNestPartBlockList&) = delete;

  bool OwnsObjects() const;
  // The list stops or starts owning the blocks it holds.
  void SetOwnsObjects(bool Value);

  // Owning list: appends and owns the block.
  void AddBlock(std::unique_ptr<TNestPartBlock> Block);
  // Non-owning list: appends a reference.
  void AddBlock(TNestPartBlock* Block);
  std::int32_t BlockCount() const;
  // The block at the index (ENestError "Index out of range." outside the list).
  TNestPartBlock* Block(std::int32_t Index) const;
  // A copy of the list's entries in order.
  std::vector<TNestPartBlock*> Blocks() const;
  bool HasBlock(const TNestPartBlock* Block) const;
  // Removes the block and answers its former index (−1 when absent); an owning list frees it.
  std::int32_t DeleteBlock(TNestPartBlock* Block);
  void Clear();

  bool ContainsBlock(std::uint8_t Kind) const;
  // A block of kind 5 or 15.
  bool ContainsCircleBlock() const;
  // A block of kind 0, 13 or 14.
  bool ContainsRectBlock() const;
  // The first block of the kind, null when none.
  TNestPartBlock* TryGetBlock(std::uint8_t Kind) const;
  // The largest member count among the full blocks of the size code; 0 when none.
  std::int32_t MaxNestAmount(std::int64_t SizeCode) const;
  // True for fewer than two blocks, else when every block has the first block's size code.
  bool IsSameSize() const;
  // The mean usage rate; with fewer than two blocks the plain sum (the one rate, or 0).
  double AvgUsageRate() const;
  // Σ FCutRatio over the blocks, the last one counting FCutRatio − 1 + its usage rate; 0 when
  // empty.
  double TotalPlateUsed() const;
  void SortByWaste();
  void SortByCount();

  // Wastes differing by at least 0.001: lower waste first; otherwise higher usage first.
  static std::int32_t CompareByWaste(TNestPartBlock* Left, TNestPartBlock* Right);
  // More members first.
  static std::int32_t CompareByCount(TNestPartBlock* Left, TNestPartBlock* Right);

  mutable TCriticalSection FCriticalSection;

 private:
  std::vector<TNestPartBlock*> FItems;
  bool FOwnsObjects;
};

class TSizeKeyBlockDict {
 public:
  TSizeKeyBlockDict() = default;
  ~TSizeKeyBlockDict() = default;
  TSizeKeyBlockDict(const TSizeKeyBlockDict&) = delete;
  TSizeKeyBlockDict& operator=(const TSizeKeyBlockDict&) = delete;

  // Files the list's blocks by size code (see the header comment); answers how many were added.
  std::int32_t AddBlocks(TNestPartBlockList& List);
  // Σ w × list mean over the codes with w = block count × plate area of the list's first block,
  // divided by Σ w; 0 when Σ w is not above 1e-12.
  double AvgUsageRate() const;
  std::int32_t TotalCount() const;
  // Frees every list with its blocks.
  void Clear();
  // The list of a size code (still owned by the dictionary), null when none.
  TNestPartBlockList* GetList(std::int64_t SizeCode) const;
  // The size codes in the order they were first filed.
  std::vector<std::int64_t> SizeCodes() const;

  mutable TCriticalSection FCriticalSection;

 private:
  TObjectMap<std::int64_t, TNestPartBlockList> FLists;
};

}  // namespace quorvan
