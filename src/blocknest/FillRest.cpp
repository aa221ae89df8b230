// Rest fill: the free room of a block's plate filled with further, smaller parts through the
// priority nester, and copies of one kind placed at a tilt through the leaning nester.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/RectFillNest.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The move that puts the upper-left corner of the parts' box at (0, Height); none for no parts.
TPoint2D UpperLeftMove(const TNestedParts& Parts, double Height) {
  const TRect2D box = Parts.BoundBox();
  if (!box.IsValid()) return {};
  // With Height 500 and a box whose upper-left corner is (20, 480), the move is (-20, 20).
  return TPoint2D(0.0, Height) - box.XMinYMax();
}

constexpr std::size_t MaxRestKinds = 7;

}  // namespace

// Relies on the nester's result listing the parts of Nested first, in their order: everything from
// index before onwards counts as new. When the result is no longer than Nested, Nested stays
// untouched.
void TBlockNester::FillRest(TNestedParts& Nested, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                            const TNestingAttachTranses& attachTranses, const TNestSpace& Space, double Gap) {
  std::unique_ptr<TNestPartBlock> result =
      RectFillNesters()->RunPriorityNest(PartRects, rectMap, attachTranses, Space, Gap, Nested);
  if (!result) return;
  const TNestedParts& filled = result->NestedParts();
  const std::int32_t before = Nested.Count();
  if (filled.Count() <= before) return;
  // Must come before the loop: afterwards the box would include the new parts, and the move would
  // shift them too.
  Nested.Translate(UpperLeftMove(Nested, Space.Height()));
  // The new parts are cloned because result owns them and is destroyed on return.
  for (std::int32_t i = before; i < filled.Count(); ++i) Nested.Add(filled[i]->Clone());
}

void TBlockNester::FillRest(TNestPartBlock& Block, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                            const TNestingAttachTranses& attachTranses, const TNestSpace& Space, double Gap) {
  FillRest(Block.NestedParts(), PartRects, rectMap, attachTranses, Space, Gap);
  Block.RenewShape();
}

// Works from the published job lists and leaves Block as it is. The caller gets a separate block
// with the old and new parts together, or null when nothing could be added.
std::unique_ptr<TNestPartBlock> TBlockNester::FillRest(TNestPartBlock* Block, const TNestSpace& Space, double Gap) {
  if (Block == nullptr || Block->NestedParts().Empty() || !NestingFormPublished()) return nullptr;
  const TNestRectList& shared = NestingRects();
  const TNestingRectMap& sharedMap = NestingRectMap();
  const TNestingAttachTranses& sharedAttach = NestingAttachTranses();
  const TShapeCountDict used = Block->GetShapeUsed();
  const double spaceArea = Space.Area();

  TNestRectList kinds;
  // Runs backwards, so the at most seven kinds come from the end of the shared list; the later
  // reverse restores their shared order.
  for (std::int32_t i = static_cast<std::int32_t>(shared.size()) - 1; i >= 0; --i) {
    TNestPartShape* shape = nullptr;
    if (!sharedMap.TryGetValue(i, shape) || !sharedAttach.ContainsKey(shape)) continue;
    TNestRect kind = shared[static_cast<std::size_t>(i)];  // a copy: other workers read the shared one
    const double area = kind.Area();
    if (!(area > 0.0)) continue;
    const double r = spaceArea / area;
    std::int32_t inBlock = 0;
    used.TryGetValue(shape, inBlock);
    // For a space of 1000000, a kind of area 10000 (r = 100) is taken only if the block has none
    // of it. One of area 8000 (r = 125) is also taken when already used, provided the block type
    // is 20.
    if (!((r > 50.0 && inBlock == 0) || (r > 120.0 && Block->FBlockType == 20))) continue;
    kind.Amount -= inBlock;
    if (kind.Amount <= 0) continue;
    // Remembers the position in the shared list, because the position in kinds differs and the
    // shape is looked up by this id below.
    kind.Id = i;
    kinds.push_back(kind);
    if (kinds.size() >= MaxRestKinds) break;
  }
  if (kinds.empty()) return nullptr;
  std::reverse(kinds.begin(), kinds.end());
  TNestingRectMap kindMap;
  for (std::size_t j = 0; j < kinds.size(); ++j) {
    TNestPartShape* shape = nullptr;
    if (!sharedMap.TryGetValue(kinds[j].Id, shape)) throw ENestError("Error Idx");
    kindMap.Add(static_cast<std::int32_t>(j), shape);
  }
  // The nester receives clones, so the caller's block keeps its parts whatever the run does with
  // the list.
  TNestedParts clones;
  for (const TNestedPart* part : Block->NestedParts()) clones.Add(part->Clone());
  std::unique_ptr<TNestPartBlock> result =
      RectFillNesters()->RunPriorityNest(kinds, kindMap, sharedAttach, Space, Gap, clones);
  if (!result || result->NestedParts().Count() <= clones.Count()) return nullptr;
  return result;
}

void TBlockNester::RectLeaningFill(TNestedParts& Nested, const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                                   const TNestSpace& Space, double Gap) {
  TNestPartShape* first = nullptr;
  if (rectMap.IsEmpty() || !rectMap.TryGetValue(0, first) || first == nullptr) return;
  const TNestDocument* doc = first->NestDocument();
  // Only the document of the shape at position 0 is asked; an angle step of 90 or more means no
  // tilted copies for the whole list.
  if (doc == nullptr || !(doc->FNestParam.AngleStep < 90)) return;

  const TRect2D plate(0.0, 0.0, Space.Width(), Space.Height());
  const TRect2D placed = Nested.BoundBox();
  if (placed.IsValid()) {
    const TPoint2D move = plate.XMinYMax() - placed.XMinYMax();
    if (std::fabs(move.x) > 1e-6 || std::fabs(move.y) > 1e-6) Nested.Translate(move);
  }
  // Taken after the move, so that the occupied boxes and the plate, which starts at (0, 0), share
  // one coordinate system.
  std::vector<TRect2D> boxes;
  boxes.reserve(static_cast<std::size_t>(Nested.Count()));
  for (const TNestedPart* part : Nested) boxes.push_back(part->BoundBox());
  TNestRectList kinds;
  if (Space.Ratio < 2) {
    kinds = PartRects;
  } else {
    // Shares the amounts out over the ratio, 10 pieces at ratio 2 becoming 5, and sets each id to
    // the position that rectMap uses as its key.
    for (std::size_t i = 0; i < PartRects.size(); ++i)
      kinds.emplace_back(PartRects[i].Amount / Space.Ratio, static_cast<std::int32_t>(i), PartRects[i].Rect);
  }
  std::int32_t index = -1;
  double angle = 0.0;
  std::vector<TPoint2D> points;
  // Finding no position adds nothing, but the move to the upper-left corner above stays in effect.
  if (!RectFillNesters()->FindLeaningPos(boxes, kinds, plate, Gap, index, angle, points)) return;
  TNestPartShape* shape = nullptr;
  if (!rectMap.TryGetValue(index, shape) || shape == nullptr)
    throw ENestError("RectLeaningFill: no shape for rectangle id " + std::to_string(index));
  TVPolyline2D outline = TVPolyline2D::FromRect(shape->BoundBox());
  outline.Rotate(angle);
  // The point p is where the lowest corner of the turned box must land. If turning leaves that
  // corner at (-20, 0) and p is (50, 30), the part is shifted by (70, 30).
  const TPoint2D reference = outline.BoundBox().MinPoint();
  for (const TPoint2D& p : points) Nested.Add(std::make_unique<TNestedPart>(nullptr, shape, p - reference, angle));
}

}  // namespace quorvan
