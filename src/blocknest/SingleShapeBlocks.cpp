// Single-shape blocks: one plate rectangle filled with copies of one shape's bounding rectangle,
// and the block of a shape on a plate adjusted for common cutting (see BlockNester.h; the cut to
// the shape's amount is in BlockAssembly.cpp).
#include <cmath>
#include <cstdint>
#include <memory>

#include "blocknest/BlockNester.h"
#include "coedge/AutoCoedge.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

// Packs copies of the rectangle, mirrors the packing, turns each placed rectangle into nested
// parts and then sets the block's common-cut state and type. The caller owns the block; null means
// that not one copy was placed.
std::unique_ptr<TNestPartBlock> TBlockNester::SingleBlockGen(const TRect2D& PlateRect, const TNestRect& Rect,
                                                             double Gap, TNestPartShape* Shape,
                                                             const TPoint2D& AttachTrans, std::int32_t AlgoType,
                                                             double AttachRad, bool UnfoldGroup) {
  bool full = true;
  // Only type 2 is switched by this bound on the number of copies; above 350 it falls back to the
  // packer of type 0. The gap is added to both sides so that spacing counts in the bound.
  if (AlgoType == 2 && TRecursiveFiveblockNest::BarnesUpbound(PlateRect.Width(), PlateRect.Height(),
                                                              Rect.Width() + Gap, Rect.Height() + Gap) > 350)
    AlgoType = 0;
  TNestedRects placed;
  if (AlgoType == 0) {
    TRectangleNest(PlateRect, Rect, Gap).SingleNest(placed, full);
  } else {
    TRecursiveFiveblockNest(PlateRect, Rect, Gap, 2).SingleNest(placed, -1, 0);
    if (Gap == 0.0) RectBlockJostler(placed, PlateRect, true);
  }
  if (placed.Empty()) return nullptr;

  auto block = std::make_unique<TNestPartBlock>(Shape->NestDocument(), Gap, PlateRect.Width(), PlateRect.Height());
  // Must come before the parts are generated, because they take their positions from these
  // rectangles.
  XMirrorRects(placed, PlateRect);
  TNestedParts& members = block->NestedParts();
  for (const TNestedRect& rect : placed) {
    // One rectangle may yield several parts; extracting from the front hands them to the block in
    // their order and leaves the temporary list empty.
    std::unique_ptr<TNestedParts> parts = GenerateNestedParts(Shape, rect, AttachTrans, AttachRad, UnfoldGroup);
    while (!parts->Empty()) members.Add(parts->Extract(0));
  }
  // A gap of practically zero marks the whole block as common cut. With a real gap, only a
  // commoned group of exactly two parts gets the pairwise treatment.
  if (Gap < 1e-12) {
    block->SetIsCommoned(true);
  } else if (const auto* group = dynamic_cast<const TNestPartGroup*>(Shape);
             group != nullptr && group->IsCommoned() && group->NestedParts().Count() == 2) {
    block->CoedgedByTwo();
  }
  block->GetPolygons();
  block->SetRotCount(1);
  block->FIsFull = full;
  // Reads AlgoType after the possible fallback, so a type 2 request over the bound is recorded as
  // 0, not 14.
  block->FBlockType = AlgoType == 0 ? 0 : 14;
  return block;
}

std::unique_ptr<TNestPartBlock> TBlockNester::SingleRectNest(TNestPartShape* AShape, const TRect2D& PlateRect,
                                                             double Gap, bool UseTotal, const TNsParam& NestParam,
                                                             std::int32_t AlgoType, bool UnfoldGroup) {
  const TRect2D box = AShape->BoundBox();
  // Moves the shape's box to the origin: a box from (3, 4) to (10, 9) gives attach (-3, -4) and a
  // rectangle from (0, 0) to (7, 5).
  const TPoint2D attach{-box.xmin, -box.ymin};
  const TRect2D moved(box.xmin + attach.x, box.ymin + attach.y, box.xmax + attach.x, box.ymax + attach.y);
  const TNestRect rect(UseTotal ? AShape->GetTotal() : AShape->GetAmount(), 0, moved);
  // Types 3 to 5 select the form with an amount and reach it as 0 to 2, so 4 is passed as 1.
  std::unique_ptr<TNestPartBlock> block =
      AlgoType >= 3 && AlgoType <= 5
          ? SingleBlockGenWithAmount(PlateRect, rect, Gap, AShape, attach, AlgoType - 3, 0.0, UnfoldGroup)
          : SingleBlockGen(PlateRect, rect, Gap, AShape, attach, AlgoType, 0.0, UnfoldGroup);
  if (!block) return block;
  // Wider than the 1e-12 test in SingleBlockGen, so a gap of 1e-8 is marked here. Returning now
  // skips the adjustment below.
  if (Gap < 1e-6) {
    block->SetIsCommoned(true);
    return block;
  }
  const std::int32_t mode = GetCoedgeType(NestParam);
  // Mode 1 adjusts only a block without coedged groups; mode 0 only when the gap used matches
  // PartGapDist: 5 against 5.00005 passes, 5 against 5.001 does not. Other modes leave the block
  // as packed.
  if ((mode == 1 && block->CoedgedGroups().empty()) ||
      (mode == 0 && std::fabs(NestParam.PartGapDist - Gap) <= 0.0001))
    AdjustToCommon(block.get(), NestParam);
  return block;
}

std::unique_ptr<TNestPartBlock> TBlockNester::SingleRectNest(TNestPartShape* AShape, TNestPlate& APlate, double Gap,
                                                             bool UseTotal, const TNsParam& NestParam,
                                                             std::int32_t AlgoType, bool UnfoldGroup) {
  const TRect2D box = APlate.BoundBox();
  // Only the plate's size is passed on, so a box from (100, 50) to (1100, 550) becomes (0, 0) to
  // (1000, 500) and the block lies relative to the box's corner.
  return SingleRectNest(AShape, TRect2D(0.0, 0.0, box.Width(), box.Height()), Gap, UseTotal, NestParam, AlgoType,
                        UnfoldGroup);
}

}  // namespace quorvan
