// The priority-ordered rectangle nest: real parts placed on no-fit polygons around what a space
// already holds, level by nest priority (lowest value first).
//
// Contract of the unit:
// - TMultiRectPriorityNest(rects, rectMap, attachTranses, space, gap) copies the rectangles (the
//   id of entry i becomes i; each amount divided by the space's plate count when that exceeds 1),
//   takes the shape of entry i from rectMap[i] and builds the levels: the shapes sorted by
//   TNestPartShapes::SortByNestPriority, a new level whenever the nest priority changes. It raises
//   ENestError "Get NestDocument Err" when no shape of attachTranses has a document, and
//   "RectMap has no shape for rectangle <i>" when rectMap misses an entry. An empty rectangle list
//   builds no level: both runs then answer nil.
// - RunNestWithNested(parts) answers a new block of the space's size (cut ratio = the space's
//   plate count, gap = the nester's) holding copies of the given parts, moved so that the
//   upper-left corner of their box lies at (0, space height), followed by the parts it added; the
//   given parts are not changed. RunNest nests the empty space (level 0 by the bisection area
//   nest, then the other levels around it); nil when nothing was placed.
// - Each level is nested twice from the same start (aligned rows then leaning copies, and the
//   other way round, on fresh copies of the level's rectangles); the variant with the larger
//   placed area stays (the aligned-first one on a tie). Both nesting modes (0: leftmost centroid,
//   1: smallest common box) run over all levels; the larger placed area wins, within 1e-5 of it
//   the smaller bound box, and on equal boxes mode 1. Amounts left at one level do not carry over.
// - The working plate of a step holds every part placed before it (groups as their member parts)
//   on a temporary plate of the space's rectangle without gap, and releases them unfreed.
//   Leaning copies are tried only when the document's AngleStep is below 90.
// - One object serves one space on one thread; the engine serves many such nesters at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TNestDocument;
class TNestedParts;
class TNestPartBlock;
class TNestPartShape;
class TNestPlate;

class TMultiRectPriorityNest {
 public:
  TMultiRectPriorityNest(const TNestRectList& Rects, const TNestingRectMap& RectMap,
                         const TNestingAttachTranses& AttachTranses, const TNestSpace& Space, double Gap);

  std::unique_ptr<TNestPartBlock> RunNestWithNested(const TNestedParts& Parts);
  std::unique_ptr<TNestPartBlock> RunNest();

  // True when the amounts of the rectangles add up to more than N.
  static bool IsTerminated(const TNestRectList& Rects, std::int32_t N);

  // --- Steps (all append new parts to Added; Parts is only read) ---
  // Both modes over the levels from Start on; Parts receives the winner (its former items freed).
  void NestRectsNFP(std::unique_ptr<TNestedParts>& Parts, std::int32_t Start);
  // One mode over the levels from Start on: a new owning list of copies of Parts and the new parts.
  std::unique_ptr<TNestedParts> NestRectsNFP(const TNestedParts& Parts, std::int32_t Start, std::int32_t Mode);
  void NestRectsBinary(const TNestRectList& Rects, TNestedParts& Added);
  void NestOneRectsNFPXYAlign(TNestRectList& Rects, const TNestedParts& Parts, TNestedParts& Added,
                              std::int32_t Mode);
  void NestOneRectsNFPLeaning(TNestRectList& Rects, const TNestedParts& Parts, TNestedParts& Added,
                              std::vector<TRect2D>& Boxes);

  const TNestRectList& Rects() const { return FParts; }
  const std::vector<TNestRectList>& PriorityRects() const { return FPriorityRects; }
  TNestPartShape* Shape(std::int32_t i) const { return FShapes[static_cast<std::size_t>(i)]; }

 private:
  void ConstructPriorityRects();
  // The block of the space's size (cut ratio = plate count) holding the parts; nil for none.
  std::unique_ptr<TNestPartBlock> MakeBlock(const TNestedParts& Parts) const;
  // Copies of rectangle i's shape at angle A (radians) along the feasible region of the working
  // plate, up to N of them, appended to Out. Placed holds the parts before this run.
  void PlaceAlongNFP(const TNestRect& Rect, double A, std::int32_t N, TNestPlate& Plate,
                     const TNestedParts& Placed, TNestedParts& Out) const;
  TRect2D SpaceRect() const { return TRect2D(0.0, 0.0, FSpace.Width(), FSpace.Height()); }

  TNestRectList FParts;
  std::vector<TNestPartShape*> FShapes;
  const TNestingAttachTranses& FShape2TransesDict;
  TNestSpace FSpace;
  double FGap;
  TNestDocument* FNestDoc = nullptr;
  std::vector<TNestRectList> FPriorityRects;
  bool FWithOffSet;
};

}  // namespace quorvan
