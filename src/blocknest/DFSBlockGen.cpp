// The depth-first block generator: the strips of the depth-first packer on the (possibly
// shortened) plate, or the shortest length of the area nest, mirrored into a block whose rest is
// filled (see BlockNester.h).
#include <algorithm>
#include <cstdint>
#include <memory>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

// Builds one block by nesting the list on the space, steered by the fill ratio R and the piece
// count T. With autoSize a sparse space ends the run, and the plate may be shortened. A working
// list of one kind goes straight to the single-kind builder. Otherwise the packer or the length
// search collects a packing, which a single-kind block may still replace before it becomes a
// block.
std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectDFSBlockGen(
    const TNestRectList& PartRects, const TNestingRectMap& rectMap, const TNestingAttachTranses& attachTranses,
    const TNestSpace& Space, double Gap, std::int32_t UsageEvaluate, bool TrySingle, bool autoSize) {
  if (PartRects.empty()) return nullptr;
  const double R = SpaceFillRatio(PartRects, Space, Gap);
  const std::int32_t T = TotalAmount(PartRects, 1);
  bool IsFull = true;
  TRect2D plate = Space.Rect;
  if (autoSize) {
    if (IsSparseSpace(R, T, 0.05, 0.2, 0.3)) return nullptr;
    ShortenByLadder(plate, R, 0.85, T, IsFull);
  }
  const TNestRectList working = WorkingList(PartRects, rectMap, Space, IsFull);

  if (working.size() == 1) {
    const TNestRect& only = working.front();
    if (only.Amount <= 2 && autoSize) return nullptr;
    // Gives large pieces slack on a shortened plate: at 1000 x 500 a piece of 200 x 200 (40000
    // against 33333) widens it to 1080, capped at the space's right edge.
    if (!IsFull && only.Area() > plate.AreaAbs() / 15.0)
      plate.xmax = std::min(Space.Rect.xmax, plate.xmin + plate.Width() * 1.08);
    std::unique_ptr<TNestPartBlock> block = SingleKindBlock(plate, working, 0, rectMap, attachTranses, Gap, 2);
    // When the first block holds fewer pieces than the kind's amount, a second run gets the whole
    // space.
    if (block && block->NestedParts().Count() < only.Amount)
      block = SingleKindBlock(Space.Rect, working, 0, rectMap, attachTranses, Gap, 0);
    if (block) block->SetPlate(Space.Width(), Space.Height());
    return block;
  }

  TNestedRects packing;
  double U = 0.0;
  // A small, nearly full job keeps the packer even on a shortened plate: R 0.82 with 40 pieces of
  // 4 kinds does, while 51 pieces go to the length search.
  if (IsFull || (R >= 0.8 && T <= 50 && working.size() <= 5)) {
    TRectPacking packer(plate, working, Gap, UsageEvaluate == 1 && R > 1.6);
    TNestedRectsDFSList strips;
    U = packer.Packing(strips);
    for (const TNestedRectsDFS& strip : strips) packing.AddRange(strip);
  } else {
    const std::int32_t k = MultiRectBinarySearchAreaNest(working, Space.Rect, Gap, 0, packing);
    if (k == 0 && packing.Count() < T) IsFull = true;
    double covered = 0.0;
    for (const TNestedRect& r : packing) covered += r.BoundBox().AreaAbs();
    U = Space.Area() > 0.0 ? covered / Space.Area() : 0.0;
  }
  std::unique_ptr<TNestPartBlock> single =
      TrySingleKindBlock(IsFull, TrySingle, Space, R, working, U, plate, rectMap, attachTranses, Gap, true);
  if (single) return single;
  if (packing.Empty()) return nullptr;
  std::unique_ptr<TNestPartBlock> block =
      BlockFromPacking(packing, rectMap, attachTranses, Space, Gap, 20, IsFull, true);
  FillBlockRest(*block, PartRects, rectMap, attachTranses, Space, Gap);
  return block;
}

}  // namespace quorvan
