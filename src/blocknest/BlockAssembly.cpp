// Generator assembly: the single-kind block maker, the single-kind trial after a packing and the
// blocks the packing generators hand back (see BlockNester.h).
#include <memory>
#include <utility>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/RunnerSlot.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

TRunnerSlot<TSingleBlockGenRunner> SingleRunner;  // clear: the maker itself

// It does not return, so code after a failed lookup can use the shape and its attach point without
// another null test.
[[noreturn]] void NoShape(std::int32_t id) {
  throw ENestError(Format("GenerateBlock: no shape for rectangle id %d", id));
}

}  // namespace

void TBlockNester::SetSingleBlockGenRunner(TSingleBlockGenRunner Runner) {
  SingleRunner.Set(std::move(Runner));
}

// Makes a block of one kind holding no more parts than Rect.Amount: the maker fills the plate
// without regard to a surplus, and the surplus is cut off afterwards. A replacing runner is asked
// before the amount is looked at, so it has to deal with an amount of zero or less itself.
std::unique_ptr<TNestPartBlock> TBlockNester::SingleBlockGenWithAmount(const TRect2D& PlateRect, const TNestRect& Rect,
                                                                       double Gap, TNestPartShape* Shape,
                                                                       const TPoint2D& AttachTrans,
                                                                       std::int32_t AlgoType, double AttachRad,
                                                                       bool UnfoldGroup) {
  if (const std::shared_ptr<const TSingleBlockGenRunner> runner = SingleRunner.Current())
    return (*runner)(PlateRect, Rect, Gap, Shape, AttachTrans, AlgoType, AttachRad, UnfoldGroup);
  // No copy is wanted: there is no block to cut (the five-block packer ignores the amount).
  if (Rect.Amount <= 0) return nullptr;
  std::unique_ptr<TNestPartBlock> block =
      SingleBlockGen(PlateRect, Rect, Gap, Shape, AttachTrans, AlgoType, AttachRad, UnfoldGroup);
  // A null block and one within the amount go back as the maker left them. With an amount of 7, a
  // block of 7 parts is returned untouched, while one of 12 goes on to be cut to 7.
  if (!block || block->NestedParts().Count() <= Rect.Amount) return block;

  std::unique_ptr<TNestPartBlock> cut = ExtractPartialBlock(*block, Rect.Amount, false, false);
  // A failed cut raises instead of handing back the larger block, which would place more copies
  // than are wanted.
  if (!cut) throw ENestError("Error Message");
  // The cut is a separate block, so the type is carried over from the full one and the plate size
  // is set again. It is marked not full because parts were taken out of it.
  cut->FBlockType = block->FBlockType;
  cut->FIsFull = false;
  if (Gap < 1e-6) cut->SetIsCommoned(true);
  cut->SetPlate(PlateRect.Width(), PlateRect.Height());
  return cut;
}

std::unique_ptr<TNestPartBlock> TBlockNester::SingleKindBlock(const TRect2D& PlateRect, const TNestRectList& Rects,
                                                              std::int32_t k, const TNestingRectMap& rectMap,
                                                              const TNestingAttachTranses& attachTranses, double Gap,
                                                              std::int32_t AlgoType) {
  // k serves both as position in Rects and as key in rectMap, so the map's ids must be list
  // positions. The condition runs left to right: the range test guards the index used below, and
  // attach is looked up only with a shape at hand. Past the throw both pointers are set.
  TNestPartShape* shape = nullptr;
  const TPoint2D* attach = nullptr;
  if (k < 0 || k >= static_cast<std::int32_t>(Rects.size()) || !rectMap.TryGetValue(k, shape) || shape == nullptr ||
      (attach = attachTranses.Find(shape)) == nullptr)
    throw ENestError(Format("SingleKindBlock: no shape for rectangle id %d", k));
  return SingleBlockGenWithAmount(PlateRect, Rects[static_cast<std::size_t>(k)], Gap, shape, *attach, AlgoType, 0.0,
                                  false);
}

// Tries to beat a packing of usage U with a block of a single kind. SingleKindTrialKind picks the
// kind, and a negative answer means no trial. Null tells the caller that there is no better block.
std::unique_ptr<TNestPartBlock> TBlockNester::TrySingleKindBlock(bool IsFull, bool TrySingle, const TNestSpace& Space,
                                                                 double R, const TNestRectList& Working, double U,
                                                                 const TRect2D& WorkingPlate,
                                                                 const TNestingRectMap& rectMap,
                                                                 const TNestingAttachTranses& attachTranses, double Gap,
                                                                 bool Retry) {
  const std::int32_t k = SingleKindTrialKind(IsFull, TrySingle, Space.Ratio, R, Working, U, WorkingPlate);
  if (k < 0) return nullptr;
  std::unique_ptr<TNestPartBlock> block = SingleKindBlock(WorkingPlate, Working, k, rectMap, attachTranses, Gap, 2);
  // The first attempt uses algorithm 2 on the working plate. If it falls short of the wanted
  // amount, algorithm 0 on the whole space replaces it, even when the second result is smaller or
  // null. A null first attempt is not retried.
  if (Retry && block && block->NestedParts().Count() < Working[static_cast<std::size_t>(k)].Amount)
    block = SingleKindBlock(Space.Rect, Working, k, rectMap, attachTranses, Gap, 0);
  // The block must gain at least half a percentage point: against U = 0.80 it needs a usage of
  // 0.805. The rate is read before SetPlate below puts the whole space in, so the test sees the
  // block as its maker left it.
  if (block && block->GetUsageRate() < U + 0.005) block.reset();
  if (block) block->SetPlate(Space.Width(), Space.Height());
  return block;
}

// Turns a packing into a block through GenerateBlock, which resolves the ids with the two maps.
// Kind and IsFull are the caller's statement about the packing and are not checked here.
std::unique_ptr<TNestPartBlock> TBlockNester::BlockFromPacking(const TNestedRects& Packing,
                                                               const TNestingRectMap& rectMap,
                                                               const TNestingAttachTranses& attachTranses,
                                                               const TNestSpace& Space, double Gap, std::uint8_t Kind,
                                                               bool IsFull, bool Mirror) {
  auto block = std::make_unique<TNestPartBlock>(GetDoc(attachTranses), Gap, Space.Width(), Space.Height());
  if (Mirror) {
    // Packing is const and still belongs to the caller, so the mirroring within the space works on
    // a copy.
    TNestedRects mirrored = Packing;
    XMirrorRects(mirrored, Space.Rect);
    GenerateBlock(mirrored, rectMap, attachTranses, *block);
  } else {
    GenerateBlock(Packing, rectMap, attachTranses, *block);
  }
  block->FBlockType = Kind;
  block->FIsFull = IsFull;
  return block;
}

// Builds the block from the parts of each rectangle itself, where BlockFromPacking leaves that to
// GenerateBlock. This allows an idList, for packings whose ids are positions in a reduced list:
// with idList {5, 7, 9}, id 2 stands for rectMap id 9. Without a list the ids go to rectMap
// directly.
std::unique_ptr<TNestPartBlock> TBlockNester::BlockFromPlacedRects(const TNestedRects& Packing,
                                                                   const TNestingRectMap& rectMap,
                                                                   const TNestingAttachTranses& attachTranses,
                                                                   const TNestSpace& Space, double Gap,
                                                                   std::uint8_t Kind, bool IsFull, bool Mirror,
                                                                   const std::vector<std::int32_t>* idList) {
  TNestedRects placed = Packing;
  if (Mirror) XMirrorRects(placed, Space.Rect);
  TNestedParts collected;  // owning: freed on the way out when a rectangle has no shape
  TNestDocument* doc = nullptr;
  bool first = true;
  for (const TNestedRect& rect : placed) {
    std::int32_t id = rect.NestRect.Id;
    if (idList != nullptr) {
      // The range is tested before the list is indexed; the error names the packing's id, whereas
      // a failed lookup further down names the translated one.
      if (id < 0 || id >= static_cast<std::int32_t>(idList->size())) NoShape(id);
      id = (*idList)[static_cast<std::size_t>(id)];
    }
    TNestPartShape* shape = nullptr;
    const TPoint2D* attach = nullptr;
    if (!rectMap.TryGetValue(id, shape) || shape == nullptr || (attach = attachTranses.Find(shape)) == nullptr)
      NoShape(id);
    // The first shape supplies the document for the whole block, so all shapes should belong to
    // the same one. An empty packing leaves it null and gives a block without parts.
    if (first) doc = shape->NestDocument();
    first = false;
    // The loop below takes parts from the front, which hands over their ownership and keeps their
    // order.
    std::unique_ptr<TNestedParts> parts = GenerateNestedParts(shape, rect, *attach, 0.0, false);
    while (!parts->Empty()) collected.Add(parts->Extract(0));
  }
  // The block needs the document, known only after the loop above, so the parts wait in collected
  // until now.
  auto block = std::make_unique<TNestPartBlock>(doc, Gap, Space.Width(), Space.Height());
  TNestedParts& members = block->NestedParts();
  while (!collected.Empty()) members.Add(collected.Extract(0));
  block->FIsFull = IsFull;
  if (Gap < 1e-12) block->SetIsCommoned(true);
  // The returned value is not used; the call has to follow the move of the parts so that it works
  // on the complete block.
  block->GetPolygons();
  block->SetRotCount(1);
  block->FBlockType = Kind;
  return block;
}

void TBlockNester::FillBlockRest(TNestPartBlock& Block, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                                 const TNestingAttachTranses& attachTranses, const TNestSpace& Space, double Gap) {
  TShapeCountDict shapeIndex;
  // Reverses the map from id to shape, since the block reports its use by shape. If two ids share
  // a shape, the one visited last is kept.
  for (const auto& entry : rectMap) shapeIndex.AddOrSetValue(entry.second, entry.first);
  // The deduction works on a copy, so the caller's amounts stay as they were and FillRest gets
  // only what the block has not used.
  TNestRectList rest = PartRects;
  DeductRectNum(rest, Block.GetShapeUsed(), shapeIndex, Space.Ratio);
  FillRest(Block, rest, rectMap, attachTranses, Space, Gap);
}

}  // namespace quorvan
