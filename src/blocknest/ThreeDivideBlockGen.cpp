// The three-division block generators: the prefix generator on a possibly shortened plate (kind 1)
// and the iterative one on the whole space over an interleaved kind selection (kind 4).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The level of a packing no packer run of the call has judged: none of the level rules (0, 1)
// matches it.
constexpr std::uint8_t UnknownLevel = 255;

// Relabels every placed rectangle's id through the index list (position in the packed list →
// position in the working list).
void TranslateIds(TNestedRects& Packing, const std::vector<std::int32_t>& Index) {
  for (TNestedRect& r : Packing) {
    const std::int32_t id = r.NestRect.Id;
    if (id < 0 || id >= static_cast<std::int32_t>(Index.size()))
      throw ENestError(Format("GenerateBlock: no shape for rectangle id %d", id));
    r.NestRect.Id = Index[static_cast<std::size_t>(id)];
  }
}

bool NoUdfGroupsInPass() {
  TGroupClusterDict* dict = TGroupClusterDict::GlobalDict.load();
  return dict == nullptr || dict->UdfGroups().Empty();
}

// The subset of the retry: copies of the kinds with large amounts and their working-list
// positions; empty when the retry does not apply (one kind or fewer, or a short index list).
std::vector<std::int32_t> RetrySubset(const TNestRectList& Working, const TNestSpace& Space, double R,
                                      TNestRectList& Subset) {
  std::vector<std::int32_t> index =
      TBlockNester::FentchOutRects(Working, Subset, Space.Area() * std::max(R / 2.0, 1.8));
  if (Subset.size() <= 1 || index.size() != Subset.size()) index.clear();
  return index;
}

// A single-kind block of the working list's first kind: on Plate with algorithm 2, made again on
// the space rectangle with algorithm 0 when it holds fewer parts than the kind's amount (Remade
// then tells so); its plate is the space's size. Nil when no block can be made.
std::unique_ptr<TNestPartBlock> FirstKindBlock(const TRect2D& Plate, const TNestRectList& Working,
                                               const TNestingRectMap& rectMap,
                                               const TNestingAttachTranses& attachTranses, const TNestSpace& Space,
                                               double Gap, bool& Remade) {
  Remade = false;
  std::unique_ptr<TNestPartBlock> block =
      TBlockNester::SingleKindBlock(Plate, Working, 0, rectMap, attachTranses, Gap, 2);
  if (block && block->NestedParts().Count() < Working.front().Amount) {
    block.reset();
    block = TBlockNester::SingleKindBlock(Space.Rect, Working, 0, rectMap, attachTranses, Gap, 0);
    Remade = true;
  }
  if (block) block->SetPlate(Space.Width(), Space.Height());
  return block;
}

}  // namespace

std::unique_ptr<TNestPartBlock> TBlockNester::ThreeDivideBlockGen(const TNestRectList& PartRects,
                                                                  const TNestingRectMap& rectMap,
                                                                  const TNestingAttachTranses& attachTranses,
                                                                  const TNestSpace& Space, double Gap,
                                                                  std::int32_t& Outcome, double TargetUsage) {
  Outcome = -1;
  const double R = SpaceFillRatio(PartRects, Space, Gap);
  if (R < 0.7) {
    Outcome = 0;
    return nullptr;
  }
  if (R < 0.75) {
    Outcome = 2;
    return nullptr;
  }
  const double target = RaiseTargetUsage(TargetUsage, R);
  const TNestRectList working = WorkingList(PartRects, rectMap, Space, R > 0.85);
  const TNestRectList leading = SelectLeadingKinds(working, Space.Rect, Gap, TLeadingBands::ThreeDivision);
  const TRect2D& spaceRect = Space.Rect;
  TNestedRects packing;

  bool IsFull = true;
  TRect2D plate = spaceRect;
  const std::int32_t T = TotalAmount(leading, 1);
  ShortenByLadder(plate, R, 0.87, T, IsFull);

  // A space of one kind: the single-kind block of one plate's share (the working list's, not the
  // whole space's amount).
  if (PartRects.size() == 1 && !working.empty() && working.front().Amount > 0) {
    Outcome = 1;
    bool remade = false;
    std::unique_ptr<TNestPartBlock> single = FirstKindBlock(plate, working, rectMap, attachTranses, Space, Gap, remade);
    if (single) {
      single->FIsFull = IsFull || remade;
      return single;
    }
  }

  double U = 0.0;
  std::uint8_t level = UnknownLevel;
  if (!IsFull) {
    if (R < 0.82 || T > 40 || leading.size() > 5) {
      const std::int32_t k = MultiRectBinarySearchAreaNest(leading, spaceRect, Gap, 0, packing);
      if (k == 0 && packing.Count() < T) IsFull = true;
      if (Gap < 1e-6 && !packing.Empty()) RectBlockJostler(packing, spaceRect, true);
    } else {
      RunGenPacker(TGenPacker::MultiRect, plate, leading, Gap, target, packing, level);
      U = UsageRatio(packing, plate, Gap);
      if (packing.Count() != T) packing.Clear();
      if (Gap < 1e-6 && !packing.Empty()) RectBlockJostler(packing, plate, true);
    }
  }
  if (packing.Empty()) {
    IsFull = true;
    RunGenPacker(TGenPacker::MultiRect, spaceRect, leading, Gap, target, packing, level);
    if (Gap == 0.0) RectBlockJostler(packing, spaceRect, true);
    U = UsageRatio(packing, spaceRect, Gap);
  }

  Outcome = 4;
  bool accept = U > 0.99 * target || (level <= 1 && U > 0.91) || (level == 0 && U > 0.88);
  if (!accept && level == 1 && U > 0.9 && leading.size() > 2 && WasteRatio(packing, spaceRect) < 0.1)
    accept = IsNearlyComplete(packing, working);

  if (IsFull && !accept && NoUdfGroupsInPass() && U > 0.85 && R > 2.5 && working.size() > 9 &&
      HasKindBelowRowCount(working, spaceRect, Gap) && packing.Count() > 1) {
    TNestRectList subset;
    const std::vector<std::int32_t> index = RetrySubset(working, Space, R, subset);
    if (!index.empty()) {
      TNestedRects second;
      RunGenPacker(TGenPacker::MultiRect, spaceRect, subset, Gap, target, second, level);
      if (Gap == 0.0) RectBlockJostler(second, spaceRect, true);
      const double U2 = UsageRatio(second, spaceRect, Gap);
      TranslateIds(second, index);
      if (U2 > 0.85 * target && U2 > U) {
        accept = true;
        packing = std::move(second);
      }
    }
  }
  if (!accept && level == 1 && U > 0.82 && packing.Count() > 5) accept = true;

  if (!accept && (IsFull || packing.Empty())) return nullptr;
  Outcome = 0;
  return BlockFromPlacedRects(packing, rectMap, attachTranses, Space, Gap, 1, level <= 1 || IsFull, true);
}

std::unique_ptr<TNestPartBlock> TBlockNester::NewThreeDivideBlockGen(const TNestRectList& PartRects,
                                                                     const TNestingRectMap& rectMap,
                                                                     const TNestingAttachTranses& attachTranses,
                                                                     const TNestSpace& Space, double Gap,
                                                                     std::int32_t& Outcome, double TargetUsage) {
  Outcome = -1;
  if (PartRects.empty()) return nullptr;
  const double R = SpaceFillRatio(PartRects, Space, Gap);
  if (R < 0.75) {
    Outcome = 2;
    return nullptr;
  }
  const double target = RaiseTargetUsage(TargetUsage, R);
  const TNestRectList working = WorkingList(PartRects, rectMap, Space, R > 0.85);
  const TRect2D& spaceRect = Space.Rect;

  if (working.size() == 1 && working.front().Amount > 0) {
    bool remade = false;
    std::unique_ptr<TNestPartBlock> single =
        FirstKindBlock(spaceRect, working, rectMap, attachTranses, Space, Gap, remade);
    if (single) return single;
  }

  // Every packing below carries working-list positions as ids (translated once, right after
  // its run).
  TNestRectList selected;
  const std::vector<std::int32_t> index = SelectIterativeKinds(working, spaceRect, Gap, selected);
  TNestedRects packing;
  std::uint8_t flag = 0;
  double U = RunGenPacker(TGenPacker::Itera, spaceRect, selected, Gap, target, packing, flag);
  if (Gap == 0.0) RectBlockJostler(packing, spaceRect, true);
  TranslateIds(packing, index);

  Outcome = 4;
  bool accept = U > 0.95 * target || U > 0.9 || (flag != 0 && U > 0.85);
  if (!accept && U > 0.85 && selected.size() > 2 && WasteRatio(packing, spaceRect) < 0.09)
    accept = IsNearlyComplete(packing, working);

  if (!accept && U > 0.85 && R > 2.5 && working.size() > 9 && HasKindBelowRowCount(working, spaceRect, Gap)) {
    TNestRectList subset;
    const std::vector<std::int32_t> retryIndex = RetrySubset(working, Space, R, subset);
    if (!retryIndex.empty()) {
      packing.Clear();
      TNestedRects second;
      bool packed = true;
      try {
        U = RunGenPacker(TGenPacker::Itera, spaceRect, subset, Gap, target, second, flag);
      } catch (const std::exception&) {
        // The retry is an extra: its failure leaves the packing empty and is kept for study.
        packed = false;
        WriteRectsToFile(subset, spaceRect, Format("Gap=%.1f", Gap));
      }
      if (packed) {
        if (Gap == 0.0) RectBlockJostler(second, spaceRect, true);
        TranslateIds(second, retryIndex);
        packing = std::move(second);
      }
      if (packing.Count() > 4 && U > 0.96 * target) accept = true;
    }
  }
  if (flag != 0 && !accept && U > 0.8 && packing.Count() > 5) accept = true;

  if (!accept) return nullptr;
  Outcome = 0;
  return BlockFromPlacedRects(packing, rectMap, attachTranses, Space, Gap, 4, true, true);
}

}  // namespace quorvan
