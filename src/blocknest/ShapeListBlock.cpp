// The shape-list block: the rectangle-like shapes of a list become rectangles and one block for
// the whole plate is asked of the three-division generator; the strip form answers nothing.
//
// Contract of the unit:
// - A shape takes part when it is rectangle-like (feature 2) and is no group or a group of exactly
//   two members, with a positive amount (its total with useTotal); its rectangle is its box moved
//   to the origin, the move its attach translation, its position in the list its key.
// - The generator is reached through the drivers' generator table.
// - Every failure is caught, logged as a warning and answered with nil; the block answered
//   belongs to the caller.
#include <exception>
#include <memory>

#include "blocknest/BlockNester.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/log/ErrorLog.h"

namespace quorvan {

namespace {

struct TShapeRects {
  TNestRectList Rects;
  TNestingRectMap RectMap;
  TNestingAttachTranses Attach;
};

TShapeRects BuildShapeRects(const TNestPartShapes& Shapes, bool useTotal) {
  TShapeRects out;
  for (TNestPartShape* shape : Shapes) {
    if (shape == nullptr) continue;
    auto* group = dynamic_cast<TNestPartGroup*>(shape);
    if (group != nullptr && group->PartCount() != 2) continue;
    if (shape->GetShapeFeature() != 2) continue;
    const std::int32_t amount = useTotal ? shape->GetTotal() : shape->GetAmount();
    if (amount <= 0) continue;
    const TRect2D box = shape->BoundBox();
    const TPoint2D move = TPoint2D() - box.MinPoint();
    const auto id = static_cast<std::int32_t>(out.Rects.size());
    out.Rects.emplace_back(amount, id, TRect2D(0, 0, box.Width(), box.Height()));
    out.RectMap.Add(id, shape);
    out.Attach.Add(shape, move);
  }
  return out;
}

TRect2D PlateRect(TNestPlate& APlate) {
  const TRect2D box = APlate.BoundBox();
  return TRect2D(0, 0, box.Width(), box.Height());
}

}  // namespace

std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectNest(const TNestPartShapes& Shapes, TNestPlate& APlate,
                                                            double Gap, bool useTotal, TPoint2D& GroupTrans) {
  if (Shapes.Count() < 2) return nullptr;
  try {
    const TRect2D box = APlate.BoundBox();
    GroupTrans = box.MinPoint();
    const TNestSpace space(PlateRect(APlate), APlate.Ratio(), false);
    const TShapeRects rects = BuildShapeRects(Shapes, useTotal);
    std::int32_t outcome = -1;
    return BlockGenerators()->ThreeDivide(rects.Rects, rects.RectMap, rects.Attach, space, Gap, outcome, 0.95);
  } catch (const std::exception&) {
    TCerr::W("Something wrong in Threee Block Nester");
    return nullptr;
  }
}

std::unique_ptr<TNestPartBlock> TBlockNester::StripBlockNest(const TNestPartShapes& Shapes, TNestPlate& APlate,
                                                             double Gap, bool useTotal) {
  if (Shapes.Count() < 2) return nullptr;
  try {
    const TShapeRects rects = BuildShapeRects(Shapes, useTotal);
    return StripBlockNest(rects.Rects, rects.RectMap, rects.Attach, PlateRect(APlate), Gap, 0.95);
  } catch (const std::exception&) {
    TCerr::W("Something wrong in FUNC[StripBlockNest]");
    return nullptr;
  }
}

std::unique_ptr<TNestPartBlock> TBlockNester::StripBlockNest(const TNestRectList&, const TNestingRectMap&,
                                                             const TNestingAttachTranses&, const TRect2D&, double,
                                                             double) {
  // No packing step: the placement stays empty, so the usage test never passes.
  return nullptr;
}

}  // namespace quorvan
