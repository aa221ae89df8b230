// The stored single-shape block modes of an empty plate (the special kinds, the best block of any
// kind, one block of a kind) and the fills of a plate's remainder with a block cut from a stored
// one.
//
// Contract of the unit:
// - Answers as the block modes' unit says: -1 nothing placed or tried, else the code of
//   PlaceRegisterBlock; +10 for a not-full block of NestUseSingleSpecialBlock, +6 for a not-full
//   block placed by NestUseBestSingleBlock, +20 for a placed NestUseNotFullBlockFill.
// - A cut block is stored (not full) in the cluster of its source's first shape before it is
//   placed, so a failed placement leaves it for later iterations; the stored lists own it.
// - Every read of a stored list holds its lock (snapshots and sorts); placement runs outside it.
// - With the multi flag, an empty plate that no stored full block fits goes first to the
//   rectangle threads' best dictionary (NestUseMultiBlock, block set 0, no repeat check); its
//   answer stands when it is not negative.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Locks.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// Rounds towards minus infinity, so a fractional limit drops to the whole copy below: 0.95 of 50
// is 47.5 and gives 47.
std::int32_t Floor(double v) { return static_cast<std::int32_t>(std::floor(v)); }

// Copies the block pointers before the lock is released, so callers can loop and place without
// holding it. The pointers stay owned by the list. Sort reorders the stored list itself, not just
// the copy.
std::vector<TNestPartBlock*> SortedSnapshot(TNestPartBlockList& List, bool Sort) {
  TCSGuard lock(List.FCriticalSection);
  if (Sort) List.SortByCount();
  return List.Blocks();
}

// Null for a block without parts. The callers that use the result unchecked have already required
// a positive part count.
TNestPartShape* FirstShape(TNestPartBlock* Block) {
  return Block->NestedParts().Empty() ? nullptr : Block->NestedParts()[0]->Part();
}

std::int32_t Count(TNestPartBlock* Block) { return Block->NestedParts().Count(); }

// Accepts a block with no coedged groups or one with IsCoedgedAll, the two cases CutStoredBlock
// can rebuild: it makes either no group or a single group over all cut parts.
bool Cuttable(TNestPartBlock* Block) { return Block->CoedgedGroups().empty() || Block->IsCoedgedAll(); }

// The partial-candidate rules of the special and best modes (b: copies over the block's count,
// s: b × copies).
bool PartialWorth(double b, double s, bool oneKind, double fill, std::int32_t type, bool best) {
  // Both rule sets trade coverage against quantity: the smaller b is, the larger s must be, unless
  // only one kind is left. With 30 copies for a block of 60, b is 0.5 and s is 15, which passes in
  // both modes. With 20 for 40, s is 10 and the best mode refuses it unless oneKind holds. The
  // best mode ignores fill and type.
  if (best) return (b > 0.6 && s > 5.0) || (b > 0.33 && oneKind) || (b > 0.25 && s > 13.0) || (b > 0.2 && s > 25.0);
  return (b > 0.6 && s > 5.0) || (b > 0.33 && oneKind) || (b > 0.2 && s > 30.0) || (b > 0.35 && s > 12.0) ||
         (b > 0.4 && s > 6.0 && fill > 0.78) || (b > 0.25 && s > 13.0 && type != 7) ||
         (b > 0.2 && s > 25.0 && type != 8);
}

// Amount of the block's first shape over its count.
double AmountPerCount(TNestPartBlock* Block) {
  // Uses the undivided amount. The plate ratio is the same for every block compared, so leaving it
  // out does not change which one ranks higher. An empty block yields 0 instead of dividing by
  // zero.
  TNestPartShape* s = FirstShape(Block);
  return s != nullptr && Count(Block) > 0 ? static_cast<double>(s->GetAmount()) / Count(Block) : 0.0;
}

}  // namespace

// Extracts up to Count parts from Source, wraps them in a new block and hands that block to the
// stored list. The returned pointer does not own it. Null means nothing was stored, and callers
// turn that into a negative answer or try no placement.
TNestPartBlock* TUtilStrategy::CutStoredBlock(TNestPartBlock* Source, std::int32_t Count, bool Wide, bool Tight,
                                              std::int32_t MinCount) {
  TNestPartShape* first = FirstShape(Source);
  TGroupClusterDict* dict = GroupDict();
  if (first == nullptr || dict == nullptr || Count <= 0) return nullptr;
  std::unique_ptr<TNestedParts> parts = TBlockNester::ExtractNestedParts(Source->NestedParts(), Count, Wide, Tight);
  if (!parts || parts->Empty()) return nullptr;
  std::unique_ptr<TNestedPartGroupList> groups;
  // The extracted parts do not bring the source's group along, so it is built again from them. A
  // single part gets none.
  if (Source->IsCoedgedAll() && parts->Count() > 1) {
    groups = std::make_unique<TNestedPartGroupList>();
    groups->push_back(std::make_unique<TGroup<TNestedPart*>>(parts->ToCoedgeGroup()));
  }
  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(*parts, groups.get(), false);
  // Tested before AddBlock, so a cut that came out too small is destroyed here and never reaches
  // the stored list.
  if (!block || block->NestedParts().Count() < MinCount) return nullptr;
  // Set before the block becomes visible in the list. The callers also read this flag after the
  // cut to choose the offset of their answer.
  block->FIsFull = false;
  // Passes the mark on, because NestUseNotFullBlockFill refuses marked blocks as candidates.
  block->FFromNotFull = Source->FFromNotFull;
  // The raw pointer must be taken before the move, which leaves the unique_ptr empty.
  TNestPartBlock* ref = block.get();
  dict->Groups(first)->SpecialBlocks().AddBlock(std::move(block));
  return ref;
}

// ---------------------------------------------------------------------------------------------
// Empty plates

std::int32_t TUtilStrategy::NestUseBestRectBlocks() {
  TSizeKeyBlockDict* best = GetBestRectBlocks();
  return best != nullptr ? NestUseMultiBlock(FCurrPlate, 0, best, false) : -1;
}

// Scans the shapes from FPartIdx for a full block of the type that the amounts can supply,
// remembering the best partial on the way. The order of preference is the full block, then the
// dictionary if Fill is set, then a cut of the partial.
std::int32_t TUtilStrategy::NestUseSingleSpecialBlock(std::int32_t BlockType, bool Fill) {
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsRect() || !FCurrPlate->IsEmpty()) return -1;
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  // At least 1, since amounts are divided by it. The integer division drops the rest: an amount of
  // 11 at ratio 4 counts as 2 copies, too few to go on.
  const std::int32_t ratio = std::max(1, plate.Ratio());
  const bool filter = FNestParam.NestPriority >= 0;
  const std::int32_t prio = BlockPriority();
  const std::int64_t code = plate.SizeCode();
  const bool oneKind = FParts->Count() == 1;
  TNestPartBlock* chosen = nullptr;
  TNestPartBlock* partial = nullptr;
  // 1.
  for (std::int32_t i = std::max(0, FPartIdx); i < FParts->Count() && chosen == nullptr; ++i) {
    TNestPartShape* shape = (*FParts)[i];
    TGroupCluster* cluster = ShapeCluster(shape);
    const std::int32_t n = shape->GetAmount() / ratio;
    // 2.
    if (cluster == nullptr || n < 3) continue;
    TNestPartBlockList& stored = cluster->SpecialBlocks();
    std::vector<TNestPartBlock*> blocks = SortedSnapshot(stored, BlockType == 9);
    if (blocks.empty()) continue;
    // 3.
    TNestPartBlock* notFull = nullptr;
    // Looks for a not-full block of the plate's height that is no wider than the plate and holds
    // more than 85% of n: for n = 20, at least 18 copies. Types 7 and 9 take the first match; the
    // others keep the one with the most copies per plate area.
    for (TNestPartBlock* b : blocks) {
      if (b->FIsFull || b->GetNestPriority() > prio) continue;
      if (std::fabs(b->PlateY() - FCurrPlateBnd.Height()) > 0.001 || b->PlateX() > FCurrPlateBnd.Width() + 0.001)
        continue;
      if (Count(b) <= 0.85 * n) continue;
      if (notFull == nullptr) {
        notFull = b;
        if (BlockType == 7 || BlockType == 9) break;
      } else if (!(filter && b->GetNestPriority() > notFull->GetNestPriority()) &&
                 Count(b) / b->PlateArea() > Count(notFull) / notFull->PlateArea()) {
        notFull = b;
      }
    }
    // 4.
    const double hullBox = std::sqrt(shape->GetHullArea() * shape->BoundBox().AreaAbs());
    // The geometric mean of hull and box area estimates the room one copy takes: hull 64 and box
    // 100 give 80, so an available area of 8000 holds about 100. Zero would break the division
    // below.
    if (hullBox <= 0.0) continue;
    double c = plate.AvailArea() / hullBox;
    // A stored maximum above 2 for this plate size caps the geometric estimate. _int1 is a member,
    // and the amount test below reads it again.
    _int1 = stored.MaxNestAmount(code);
    if (_int1 > 2 && _int1 < c) c = _int1;
    // Share of a plate the remaining copies would fill. With several kinds left and no not-full
    // block, 6 copies at c = 8 give 0.75, below the 0.8 asked of small plates, so the shape is
    // skipped. A not-full block lifts these limits, but n must then reach 80% of its count.
    const double q = n / c;
    // 5.
    if (n < std::min(5, _int1) || (q < 0.3 && notFull == nullptr) ||
        (!oneKind && notFull == nullptr && ((c < 9.0 && q < 0.8) || (c < 20.0 && q < 0.75))) ||
        (notFull != nullptr && static_cast<double>(n) / Count(notFull) < 0.8))
      continue;
    // 7.
    for (TNestPartBlock* b : blocks) {
      if (!b->FIsFull || b->FBlockType != BlockType || b->GetSizeCode() != code) continue;
      if (filter && b->GetNestPriority() != prio) continue;
      // The first full block with enough parts ends both loops, so list order decides between
      // several that fit.
      if (b->PartAmountEnough(1)) {
        chosen = b;
        break;
      }
      if (Count(b) <= 5 || n <= 4) continue;
      const double bb = static_cast<double>(n) / Count(b), s = bb * n;
      // A not-full block that still covers n with fewer copies than the full one needs less
      // cutting, so it is preferred as the source.
      if (notFull != nullptr && Count(notFull) >= n && Count(notFull) < Count(b)) {
        if (partial == nullptr || partial->NestedParts().HullArea() < notFull->NestedParts().HullArea())
          partial = notFull;
      } else if (PartialWorth(bb, s, oneKind, shape->GetFillRatio(), BlockType, false) && Count(b) > 2 &&
                 (partial == nullptr || AmountPerCount(b) > AmountPerCount(partial))) {
        partial = b;
      }
    }
    // 8.
    if (chosen == nullptr && partial == nullptr && notFull != nullptr && Count(notFull) >= n) partial = notFull;
  }
  // 9.
  const std::int32_t multi = chosen == nullptr && Fill ? NestUseBestRectBlocks() : -1;
  // A negative dictionary answer falls through to the partial, and is what the method returns if
  // no block can be cut either.
  if (multi >= 0) return multi;
  // 10.
  TNestPartBlock* block = chosen;
  if (block == nullptr && partial != nullptr && Cuttable(partial)) {
    const std::int32_t n = FirstShape(partial)->GetAmount() / ratio;
    const std::int32_t count = Count(partial);
    // Tight is requested only when a real share is cut away. For a full block of 30 the limit is
    // min(28, 28), so 27 copies are cut tight and 28 are not; for a not-full block of 30 the limit
    // is 29.
    const bool tight = partial->FIsFull ? n < std::min(Floor(0.95 * count), count - 2)
                                        : n < std::min(Floor(0.97 * count), count - 1);
    block = CutStoredBlock(partial, n, true, tight);
  }
  // 11.
  if (block == nullptr) return multi;
  const bool full = block->FIsFull;
  const std::int32_t r = PlaceRegisterBlock(block, false);
  return full ? r : r + 10;
}

// Like the special mode, but takes full blocks of any type and scans from the first shape. Ratio
// is a lower bound on the usage rate; below 1e-6 it is switched off.
std::int32_t TUtilStrategy::NestUseBestSingleBlock(bool Fill, double Ratio) {
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsRect() || !FCurrPlate->IsEmpty()) return -1;
  if (GroupDict() == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  const std::int32_t ratio = std::max(1, plate.Ratio());
  const bool filter = FNestParam.NestPriority >= 0;
  const std::int32_t prio = BlockPriority();
  const std::int64_t code = plate.SizeCode();
  const bool oneKind = FParts->Count() == 1;
  const bool left = FPlacementHeuristics != 30;
  TNestPartBlock* chosen = nullptr;
  TNestPartBlock* partial = nullptr;
  for (std::int32_t i = 0; i < FParts->Count() && chosen == nullptr; ++i) {
    TNestPartShape* shape = (*FParts)[i];
    TGroupCluster* cluster = ShapeCluster(shape);
    const std::int32_t n = shape->GetAmount() / ratio;
    if (cluster == nullptr || n < 3) continue;
    TNestPartBlockList& stored = cluster->SpecialBlocks();
    // 3.
    const TRect2D box = shape->BoundBox();
    const double gap = shape->GetGapDist();
    // The gap is added to both box sides: a 9 by 19 box with gap 1 counts as 200, and with hull
    // 128 the mean is 160.
    const double root = std::sqrt(shape->GetHullArea() * (box.Height() + gap) * (box.Width() + gap));
    if (root <= 0.0) continue;
    double c = plate.AvailArea() / root;
    _int1 = stored.MaxNestAmount(code);
    if (_int1 > 2 && _int1 < c) c = _int1;
    const double q = n / c;
    if (n < std::min(6, _int1) || q < 0.35 || (!oneKind && ((c < 9.0 && q < 0.8) || (c < 20.0 && q < 0.75))))
      continue;
    // 4.
    _nestb1 = true;
    const std::vector<TNestPartBlock*> blocks = SortedSnapshot(stored, true);
    // 5.
    for (TNestPartBlock* b : blocks) {
      if (!b->FIsFull || b->GetSizeCode() != code) continue;
      if (filter && b->GetNestPriority() != prio) continue;
      if (Ratio >= 1e-6) {
        TNestPartShape* f = FirstShape(b);
        const double fill = f != nullptr ? f->GetFillRatio() : 0.0;
        // Poorly filling shapes are exempt from the usage bound. At fill 0.7 a block of 40 copies
        // must exceed Ratio while one of 60 passes; below 0.6 every count passes.
        if (fill >= 0.6 && (fill >= 0.8 || Count(b) <= 50) && b->GetUsageRate() <= Ratio) continue;
      }
      if (b->PartAmountEnough(1)) {
        chosen = b;
        break;
      }
      if (_nestb1 && Count(b) > 11 && n > 4) {
        _nestb1 = false;
        const double bb = static_cast<double>(n) / Count(b), s = bb * n;
        if (PartialWorth(bb, s, oneKind, shape->GetFillRatio(), -1, true) && Count(b) > 2 &&
            (partial == nullptr || AmountPerCount(b) > AmountPerCount(partial)))
          partial = b;
      }
    }
  }
  // 6.
  const std::int32_t multi = chosen == nullptr && Fill ? NestUseBestRectBlocks() : -1;
  if (multi >= 0) return multi;
  // 7.
  TNestPartBlock* block = chosen;
  // The usage bound is checked again without exemptions, as the loop may have let a low-usage
  // block through as the partial.
  if (block == nullptr && partial != nullptr && Cuttable(partial) &&
      (Ratio < 1e-6 || partial->GetUsageRate() > Ratio)) {
    const std::int32_t n = FirstShape(partial)->GetAmount() / ratio;
    const std::int32_t count = Count(partial);
    block = CutStoredBlock(partial, n, left, n < std::min(Floor(0.9 * count), count - 2));
  }
  // 8.
  if (block == nullptr) return multi;
  const bool full = block->FIsFull;
  const std::int32_t r = PlaceRegisterBlock(block, false);
  // The offset is added to non-negative answers only, so a failure stays negative for the caller.
  return !full && r >= 0 ? r + 6 : r;
}

// Places the first stored block that matches type and plate size and has enough parts, and returns
// that placement's answer even if it failed. No further block is tried, and nothing is cut.
std::int32_t TUtilStrategy::NestUseASingleBlock(std::int32_t BlockType) {
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsRect() || !FCurrPlate->IsEmpty()) return -1;
  const std::int64_t code = FCurrPlate->SizeCode();
  for (std::int32_t i = 0; i < FParts->Count(); ++i) {
    TGroupCluster* cluster = ShapeCluster((*FParts)[i]);
    if (cluster == nullptr) continue;
    for (TNestPartBlock* b : SortedSnapshot(cluster->SpecialBlocks(), false))
      if (b->FBlockType == BlockType && b->GetSizeCode() == code && b->PartAmountEnough(1))
        return PlaceRegisterBlock(b, false);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Remainder fills

std::int32_t TUtilStrategy::NestUseBestSingleBlockFill() {
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsRect() || FCurrPlate->IsEmpty()) return -1;
  TNestPlate& plate = *FCurrPlate;
  const std::int32_t ratio = std::max(1, plate.Ratio());
  // 1.
  const TRect2D nb = plate.NestedParts().BoundBox();
  const double freeW = FCurrPlateBnd.Width() - nb.Width();
  const double freeH = FCurrPlateBnd.Height() - nb.Height();
  // Decides which strip is filled and how the cut is extracted. On a 2000 by 1000 plate with a
  // nested box of 1500 by 900, 500 is free across and 100 upwards, so the strip is the full height
  // times 500 less the part gap.
  const bool wide = freeW >= freeH;
  // 2.
  const double narrow =
      FLeastWidthId >= 0 && FLeastWidthId < FParts->Count() ? (*FParts)[FLeastWidthId]->BoundBox().Width() : 0.0;
  if (FCurrPlateBnd.AreaAbs() <= 0.0 || nb.AreaAbs() / FCurrPlateBnd.AreaAbs() > 0.85 ||
      std::max(90.0, narrow) > std::max(freeW, freeH))
    return -1;
  // 3.
  const double strip = wide ? FCurrPlateBnd.Height() * (freeW - FNestParam.PartGapDist)
                            : FCurrPlateBnd.Width() * (freeH - FNestParam.PartGapDist);
  const bool filter = FNestParam.NestPriority >= 0;
  const std::int32_t prio = BlockPriority();
  const std::int64_t code = plate.SizeCode();
  // The index is valid because an empty plate was turned away above. The shape placed last is not
  // used again for the fill.
  TNestPartShape* last = plate.NestedParts()[plate.NestedParts().Count() - 1]->Part();
  // 4.
  TNestPartBlock* chosen = nullptr;
  TNestPartBlock* alternative = nullptr;
  // Declared outside the loop because the cut count is taken from it. The loop ends as soon as a
  // block is chosen, so the value belongs to that block's shape.
  double c = 0.0;
  for (std::int32_t i = 0; i < FParts->Count() && chosen == nullptr; ++i) {
    TNestPartShape* shape = (*FParts)[i];
    TGroupCluster* cluster = ShapeCluster(shape);
    const std::int32_t n = shape->GetAmount() / ratio;
    if (shape == last || cluster == nullptr || n < 5) continue;
    const TRect2D box = shape->BoundBox();
    const double gap = shape->GetGapDist();
    const double root = std::sqrt(shape->GetHullArea() * (box.Height() + gap) * (box.Width() + gap));
    if (root <= 0.0) continue;
    c = strip / root;
    const double fill = shape->GetFillRatio();
    // Lowers the estimate for loosely filling shapes: fill 0.7 gives a factor of 0.95, so 100
    // copies become 95.
    if (fill < 0.88) c *= 1.0 - (0.9 - fill) / 4.0;
    // Too few copies for the whole strip are accepted only for well-filling shapes in quantity. At
    // c = 20 and fill 0.85, 15 copies pass and 14 do not.
    if (n < c && (fill < 0.8 || n < 12 || n < Floor(0.75 * c))) continue;
    const std::vector<TNestPartBlock*> blocks = SortedSnapshot(cluster->SpecialBlocks(), true);
    for (std::size_t j = 0; j < blocks.size(); ++j) {
      TNestPartBlock* b = blocks[j];
      if (!b->FIsFull || b->GetSizeCode() != code || (filter && b->GetNestPriority() != prio)) continue;
      chosen = b;
      if (j + 1 < blocks.size()) {
        // Only the direct neighbour in the sorted list can become the fallback, and it must hold
        // more than 90% of the chosen count: at least 19 for 20.
        TNestPartBlock* next = blocks[j + 1];
        if (next->FIsFull && next->GetSizeCode() == code && Count(next) > 0.9 * Count(b)) alternative = next;
      }
      break;
    }
  }
  // 5.
  if (chosen == nullptr || !Cuttable(chosen)) return -1;
  std::int32_t k = RoundEvenInt32(c);
  if (TNestPartShape* f = FirstShape(chosen); f != nullptr && f->GetAmount() > 9) k = std::min(f->GetAmount(), k);
  // 6.
  auto tryCut = [&](TNestPartBlock* Source, std::int32_t K) -> std::int32_t {
    // At least half of K must come out, and never fewer than 2: for K = 15 the minimum is 7. A
    // smaller cut answers -1, which does not start the retry.
    TNestPartBlock* cut = CutStoredBlock(Source, K, wide, true, std::max(2, K / 2));
    if (cut == nullptr) return -1;
    return PlaceRegisterBlock(cut, false);
  };
  std::int32_t r = tryCut(chosen, k);
  if (r == -2) {
    // Drops at least 2 copies: 30 becomes 27 and 10 becomes 8. If k falls to zero or below,
    // CutStoredBlock refuses it and the answer is -1. The alternative is tried with this reduced
    // count.
    k = std::min(k - 2, RoundEvenInt32(0.9 * k));
    r = tryCut(chosen, k);
    if (r == -2 && alternative != nullptr) r = tryCut(alternative, k);
  }
  return r;
}

// Fills the strip right of FLastLineRight from a stored not-full block. An empty plate is accepted
// unless Flag is set. The search compares candidates across all eligible shapes before anything is
// cut or placed.
std::int32_t TUtilStrategy::NestUseNotFullBlockFill(std::int32_t BlockType, bool Flag) {
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsRect()) return -1;
  TNestPlate& plate = *FCurrPlate;
  if (Flag && plate.IsEmpty()) return -1;
  const std::int32_t ratio = std::max(1, plate.Ratio());
  // 1.
  const double w = FCurrPlateBnd.xmax - FLastLineRight - FNestParam.PartGapDist;
  // The strip must take at least 16.5% of the plate width, 330 on a width of 2000. The zero test
  // comes first to protect the division.
  if (FCurrPlateWidth <= 0.0 || w / FCurrPlateWidth < 0.165) return -1;
  const TRect2D strip(0.0, 0.0, w, FCurrPlateHeight);
  const bool filter = FNestParam.NestPriority >= 0;
  const std::int32_t prio = BlockPriority();
  // 2.
  TNestPartBlock* cand = nullptr;
  auto hullDensity = [](TNestPartBlock* b) { return b->NestedParts().HullArea() / b->PlateArea(); };
  for (std::int32_t i = std::max(0, FPartIdx); i < FParts->Count(); ++i) {
    TNestPartShape* shape = (*FParts)[i];
    if (filter && shape->GetNestPriority() > prio) continue;
    TGroupCluster* cluster = ShapeCluster(shape);
    const std::int32_t n = shape->GetAmount() / ratio;
    if (cluster == nullptr || n < 16) continue;
    const double e = shape->NestedEvaluate(w * FCurrPlateHeight, true);
    // The copies must cover a fifth of what the strip could hold, or 80% when it is narrower than
    // 22% of the plate. For e = 100 that means 20 copies, or 80 in a narrow strip.
    if (e <= 0.0 || n / e < 0.2 || (w / FCurrPlateWidth < 0.22 && n / e < 0.8)) continue;
    // 3.
    for (TNestPartBlock* b : SortedSnapshot(cluster->SpecialBlocks(), false)) {
      // Type 255 accepts every block type.
      if (b->FIsFull || b->FFromNotFull || (BlockType != 255 && b->FBlockType != BlockType)) continue;
      // Count and plate area are checked here because both serve as divisors in the comparisons
      // below.
      if (std::fabs(b->PlateY() - FCurrPlateBnd.Height()) > 0.001 || Count(b) < n || b->PlateArea() <= 0.0) continue;
      if (cand == nullptr) {
        cand = b;
        continue;
      }
      // The width must be at least about 15% nearer to the strip's, with little density lost. For
      // w = 500, a block of 660 beats a candidate of 700, since 160 is below 170.
      const bool closer = std::fabs(w - b->PlateX()) < 0.85 * std::fabs(w - cand->PlateX()) &&
                          hullDensity(b) > 0.9 * hullDensity(cand);
      // Each test compares with the current candidate only, so the result can depend on the order
      // of shapes and blocks.
      if (closer || b->PlateArea() / Count(b) < 0.85 * cand->PlateArea() / Count(cand) ||
          hullDensity(b) > 1.1 * hullDensity(cand) ||
          (b->PlateArea() > cand->PlateArea() / 2.0 && hullDensity(b) > hullDensity(cand)))
        cand = b;
    }
  }
  if (cand == nullptr) return -1;
  // 4.
  TNestPartBlock* block = cand;
  // A block that cannot be cut is placed whole.
  if (Cuttable(cand)) {
    const std::int32_t count = Count(cand);
    std::int32_t k = std::min(FirstShape(cand)->GetAmount() / ratio, count);
    // The estimate gets a 20% allowance before it limits the cut: 25 copies become 30, which
    // lowers a k of 40 to 30.
    const std::int32_t e2 =
        RoundEvenInt32(1.2 * FirstShape(cand)->NestedEvaluate(w * FCurrPlateHeight, cand->GetGapDist() > 0.001));
    if (e2 < k && e2 < count) k = e2;
    const TRect2D cb = cand->BoundBox();
    const bool left = !(std::fabs(FCurrPlateHeight - cb.Width()) < std::fabs(FCurrPlateHeight - cb.Height()));
    // A trial extraction that is not stored, so a count found too large leaves no block behind in
    // the list.
    std::unique_ptr<TNestedParts> probe = TBlockNester::ExtractNestedParts(cand->NestedParts(), k, left, true);
    if (e2 > 0 && static_cast<double>(k) / e2 > 0.9 && probe && !probe->Empty() &&
        Rect2DHolds90(strip, probe->BoundBox()) != 3) {
      // Reduces a count close to the estimate when the trial does not fit the strip: 30 becomes
      // 27. Results of 15 or less are ignored, so 17 stays 17.
      const std::int32_t k2 = std::min(k - 2, RoundEvenInt32(0.9 * k));
      if (k2 > 15) k = k2;
    }
    block = CutStoredBlock(cand, k, left, true);
    if (block == nullptr) return -1;
  }
  // 5.
  const std::int32_t r = PlaceRegisterBlock(block, false);
  return r >= 0 ? r + 20 : r;
}

}  // namespace quorvan
