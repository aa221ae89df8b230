/*
 * Keeps blocks as raw pointers in the order they were appended, with one flag per list deciding
 * whether the list frees them, and files them by size code in a dictionary of owning lists.
 * Queries and sorts pull figures that a block may compute on first use, so even a const query can
 * do real work, or raise, while the list's lock is held. Filing moves ownership: the size codes
 * are read, the given list's flag is switched off, then each block goes to the list of its code.
 * Methods call one another with the lock already held, which relies on the lock being re-entrant.
 */
#include "jobmodel/blocks/PartBlockList.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "jobmodel/blocks/PartBlock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

std::int32_t Sign(double d) { return d > 0.0 ? 1 : (d < 0.0 ? -1 : 0); }

// Waste first (when the wastes differ by at least 0.001), then usage, on figures read before.
std::int32_t CompareWasteFigures(double LeftWaste, double LeftUsage, double RightWaste, double RightUsage) {
  // Wastes 0.1200 and 0.1204 differ by less than 0.001, so usages 0.80 and 0.85 decide: the result
  // is 1 and the right block goes first. The usage operands are swapped because higher usage is
  // better while lower waste is better.
  const double d = LeftWaste - RightWaste;
  if (std::fabs(d) >= 0.001) return Sign(d);
  return Sign(RightUsage - LeftUsage);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNestPartBlockList

TNestPartBlockList::~TNestPartBlockList() { Clear(); }

bool TNestPartBlockList::OwnsObjects() const {
  TCSGuard guard(FCriticalSection);
  return FOwnsObjects;
}

void TNestPartBlockList::SetOwnsObjects(bool Value) {
  TCSGuard guard(FCriticalSection);
  FOwnsObjects = Value;
}

void TNestPartBlockList::AddBlock(std::unique_ptr<TNestPartBlock> Block) {
  if (!Block) return;
  TCSGuard guard(FCriticalSection);
  if (!FOwnsObjects) throw ENestError("[Error] TNestPartBlockList.AddBlock: the list does not own its blocks");
  // The pointer is released only after push_back has succeeded; if growing the vector throws, the
  // unique_ptr still frees the block.
  FItems.push_back(Block.get());
  (void)Block.release();
}

void TNestPartBlockList::AddBlock(TNestPartBlock* Block) {
  if (Block == nullptr) return;
  TCSGuard guard(FCriticalSection);
  if (FOwnsObjects) throw ENestError("[Error] TNestPartBlockList.AddBlock: an owning list takes owned blocks only");
  FItems.push_back(Block);
}

std::int32_t TNestPartBlockList::BlockCount() const {
  TCSGuard guard(FCriticalSection);
  return static_cast<std::int32_t>(FItems.size());
}

// The lock covers the lookup only. The returned pointer stays usable as long as nobody deletes the
// block, so a caller that shares an owning list holds FCriticalSection across the use.
TNestPartBlock* TNestPartBlockList::Block(std::int32_t Index) const {
  TCSGuard guard(FCriticalSection);
  if (Index < 0 || Index >= static_cast<std::int32_t>(FItems.size())) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)];
}

std::vector<TNestPartBlock*> TNestPartBlockList::Blocks() const {
  TCSGuard guard(FCriticalSection);
  return FItems;
}

bool TNestPartBlockList::HasBlock(const TNestPartBlock* Block) const {
  TCSGuard guard(FCriticalSection);
  return std::find(FItems.begin(), FItems.end(), Block) != FItems.end();
}

std::int32_t TNestPartBlockList::DeleteBlock(TNestPartBlock* Block) {
  TCSGuard guard(FCriticalSection);
  const auto it = std::find(FItems.begin(), FItems.end(), Block);
  if (it == FItems.end()) return -1;
  // The index is taken before the erase, which invalidates the iterator.
  const auto index = static_cast<std::int32_t>(it - FItems.begin());
  FItems.erase(it);
  if (FOwnsObjects) delete Block;
  return index;
}

void TNestPartBlockList::Clear() {
  TCSGuard guard(FCriticalSection);
  std::vector<TNestPartBlock*> items;
  // The entries are moved out first, so the list already reads as empty while the blocks are being
  // freed.
  items.swap(FItems);
  if (FOwnsObjects)
    for (TNestPartBlock* block : items) delete block;
}

bool TNestPartBlockList::ContainsBlock(std::uint8_t Kind) const { return TryGetBlock(Kind) != nullptr; }

bool TNestPartBlockList::ContainsCircleBlock() const {
  TCSGuard guard(FCriticalSection);
  return std::any_of(FItems.begin(), FItems.end(),
                     [](const TNestPartBlock* b) { return b->FBlockType == 5 || b->FBlockType == 15; });
}

bool TNestPartBlockList::ContainsRectBlock() const {
  TCSGuard guard(FCriticalSection);
  return std::any_of(FItems.begin(), FItems.end(), [](const TNestPartBlock* b) {
    return b->FBlockType == 0 || b->FBlockType == 13 || b->FBlockType == 14;
  });
}

TNestPartBlock* TNestPartBlockList::TryGetBlock(std::uint8_t Kind) const {
  TCSGuard guard(FCriticalSection);
  for (TNestPartBlock* block : FItems)
    if (block->FBlockType == Kind) return block;
  return nullptr;
}

std::int32_t TNestPartBlockList::MaxNestAmount(std::int64_t SizeCode) const {
  TCSGuard guard(FCriticalSection);
  std::int32_t best = 0;
  // The full flag is tested first, so partly filled blocks are not asked for a size code, which
  // may have to be computed.
  for (TNestPartBlock* block : FItems)
    if (block->FIsFull && block->GetSizeCode() == SizeCode) best = std::max(best, block->NestedParts().Count());
  return best;
}

bool TNestPartBlockList::IsSameSize() const {
  TCSGuard guard(FCriticalSection);
  if (FItems.size() < 2) return true;
  const std::int64_t first = FItems.front()->GetSizeCode();
  return std::all_of(FItems.begin() + 1, FItems.end(),
                     [first](TNestPartBlock* b) { return b->GetSizeCode() == first; });
}

double TNestPartBlockList::AvgUsageRate() const {
  TCSGuard guard(FCriticalSection);
  double sum = 0.0;
  for (TNestPartBlock* block : FItems) sum += block->GetUsageRate();
  return FItems.size() < 2 ? sum : sum / static_cast<double>(FItems.size());
}

double TNestPartBlockList::TotalPlateUsed() const {
  TCSGuard guard(FCriticalSection);
  double total = 0.0;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    TNestPartBlock* block = FItems[i];
    // Each block but the last counts as whole plates. Cut ratios 3 and 2 with a last usage of 0.4
    // give 3 + (2 - 1 + 0.4) = 4.4.
    if (i + 1 < FItems.size()) total += block->CutRatio();
    else total += block->CutRatio() - 1 + block->GetUsageRate();
  }
  return total;
}

void TNestPartBlockList::SortByWaste() {
  TCSGuard guard(FCriticalSection);
  if (FItems.size() < 2) return;
  struct TKey {
    TNestPartBlock* Block;
    double Waste, Usage;
  };
  // The figures are captured once per block, so comparisons during the sort take no block locks
  // and cannot raise.
  std::vector<TKey> keys;
  keys.reserve(FItems.size());
  for (TNestPartBlock* block : FItems) keys.push_back({block, block->GetWasteRate(), block->GetUsageRate()});
  std::stable_sort(keys.begin(), keys.end(), [](const TKey& l, const TKey& r) {
    return CompareWasteFigures(l.Waste, l.Usage, r.Waste, r.Usage) < 0;
  });
  for (std::size_t i = 0; i < keys.size(); ++i) FItems[i] = keys[i].Block;
}

void TNestPartBlockList::SortByCount() {
  TCSGuard guard(FCriticalSection);
  if (FItems.size() < 2) return;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](TNestPartBlock* l, TNestPartBlock* r) { return CompareByCount(l, r) < 0; });
}

std::int32_t TNestPartBlockList::CompareByWaste(TNestPartBlock* Left, TNestPartBlock* Right) {
  return CompareWasteFigures(Left->GetWasteRate(), Left->GetUsageRate(), Right->GetWasteRate(), Right->GetUsageRate());
}

std::int32_t TNestPartBlockList::CompareByCount(TNestPartBlock* Left, TNestPartBlock* Right) {
  // Right minus left puts larger blocks first: 5 members against 8 gives 3, hence 1, and the right
  // block leads.
  const std::int32_t d = Right->NestedParts().Count() - Left->NestedParts().Count();
  return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// ---------------------------------------------------------------------------------------------
// TSizeKeyBlockDict

std::int32_t TSizeKeyBlockDict::AddBlocks(TNestPartBlockList& List) {
  TCSGuard guard(FCriticalSection);
  // Checked before anything changes: a list filed here would lose its ownership below, and its
  // blocks, being found as already held, would be left without an owner.
  for (const auto& [code, list] : FLists)
    if (list.get() == &List) throw ENestError("[Error] TSizeKeyBlockDict.AddBlocks: the list is filed here");

  // The given list's blocks, their size codes and its ownership, taken in one step under its
  // lock; the codes are read before the list gives its blocks up, so a code that raises leaves
  // the list as it was.
  std::vector<TNestPartBlock*> blocks;
  std::vector<std::int64_t> codes;
  bool owned;
  {
    // Held across the snapshot and the ownership switch so that no other thread can add or delete
    // a block in between; it is released before a target list is locked.
    TCSGuard listGuard(List.FCriticalSection);
    blocks = List.Blocks();
    for (TNestPartBlock* block : blocks) codes.push_back(block->GetSizeCode());
    owned = List.OwnsObjects();
    if (owned) List.SetOwnsObjects(false);
  }
  if (!owned) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // Looks up without creating, so a refused list leaves no empty entry behind. Passing the
      // same list a second time, now non-owning, ends here with 0 added as long as its blocks are
      // still filed.
      const TNestPartBlockList* target = FLists.GetValue(codes[i]);
      if (target == nullptr || !target->HasBlock(blocks[i]))
        throw ENestError("[Error] TSizeKeyBlockDict.AddBlocks: the list does not own its blocks");
    }
    return 0;
  }

  std::int32_t added = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    TNestPartBlockList* target = FLists.GetOrSet(codes[i]);
    // A pointer that occurs twice in the given list must be wrapped only once, otherwise two
    // entries would free the same block.
    if (target->HasBlock(blocks[i])) continue;
    target->AddBlock(std::unique_ptr<TNestPartBlock>(blocks[i]));
    ++added;
  }
  return added;
}

double TSizeKeyBlockDict::AvgUsageRate() const {
  TCSGuard guard(FCriticalSection);
  double sum = 0.0, weight = 0.0;
  for (const auto& [code, list] : FLists) {
    const std::int32_t count = list->BlockCount();
    // An empty list has no first block, and Block(0) would raise.
    if (count < 1) continue;
    // Two blocks on plates of area 10 with mean usage 0.8 weigh 20, one block of area 20 with
    // usage 0.5 also weighs 20, giving (16 + 10) / 40 = 0.65.
    const double w = count * list->Block(0)->PlateArea();
    sum += w * list->AvgUsageRate();
    weight += w;
  }
  return weight > 1e-12 ? sum / weight : 0.0;
}

void TSizeKeyBlockDict::Clear() {
  TCSGuard guard(FCriticalSection);
  // Pointers obtained from GetList dangle after this, as do the entries still held by a list whose
  // blocks were taken over.
  FLists.Clear();
}

std::int32_t TSizeKeyBlockDict::TotalCount() const {
  TCSGuard guard(FCriticalSection);
  std::int32_t total = 0;
  for (const auto& [code, list] : FLists) total += list->BlockCount();
  return total;
}

TNestPartBlockList* TSizeKeyBlockDict::GetList(std::int64_t SizeCode) const {
  TCSGuard guard(FCriticalSection);
  return FLists.GetValue(SizeCode);
}

std::vector<std::int64_t> TSizeKeyBlockDict::SizeCodes() const {
  TCSGuard guard(FCriticalSection);
  return FLists.Keys();
}

}  // namespace quorvan
