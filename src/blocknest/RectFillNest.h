// The nesters that fill the free room of a block: the priority-ordered rectangle nest, which
// places rectangles around parts already present, and the leaning nest, which places copies of
// one kind at a tilt. The rest fill of TBlockNester reaches them only through IRectFillNesters,
// so tests can put fakes in their place.
//
// Contract of the unit:
// - TMultiRectPriorityNest (MultiRectPriorityNest.h) places rectangles around parts already
//   present; the built-in RunPriorityNest creates one on the arguments and runs RunNestWithNested.
// - TRectLeaningNest (RectLeaningNest.h) finds the tilted placements; the built-in
//   FindLeaningPos works on a copy of the boxes, so the caller's list stays as it was.
// - RectFillNesters() answers the nesters in use (the built-in ones unless a test set others);
//   SetRectFillNesters(nullptr) restores the built-in ones. Replace them only while no worker runs;
//   callers hold the answer for the whole of their call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/MultiRectPriorityNest.h"
#include "blocknest/RectLeaningNest.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TNestedParts;
class TNestPartBlock;

class IRectFillNesters {
 public:
  virtual ~IRectFillNesters() = default;
  // Create the priority nester on the arguments and run RunNestWithNested(Parts).
  virtual std::unique_ptr<TNestPartBlock> RunPriorityNest(const TNestRectList& Rects, const TNestingRectMap& RectMap,
                                                          const TNestingAttachTranses& AttachTranses,
                                                          const TNestSpace& Space, double Gap,
                                                          const TNestedParts& Parts) = 0;
  virtual bool FindLeaningPos(const std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D& Plate,
                              double Gap, std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points) = 0;
};

std::shared_ptr<IRectFillNesters> RectFillNesters();
void SetRectFillNesters(std::shared_ptr<IRectFillNesters> Nesters);

}  // namespace quorvan
