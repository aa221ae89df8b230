/*
 * Keeps the nesters in use in one shared pointer behind a mutex, together with a stateless adapter
 * that passes each call on to the two nest classes. The adapter is made by the first request that
 * finds the pointer null.
 */
#include "blocknest/RectFillNest.h"

#include <mutex>
#include <utility>

#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"

namespace quorvan {

namespace {

class TBuiltInFillNesters : public IRectFillNesters {
 public:
  std::unique_ptr<TNestPartBlock> RunPriorityNest(const TNestRectList& Rects, const TNestingRectMap& RectMap,
                                                  const TNestingAttachTranses& AttachTranses, const TNestSpace& Space,
                                                  double Gap, const TNestedParts& Parts) override {
    TMultiRectPriorityNest nester(Rects, RectMap, AttachTranses, Space, Gap);
    return nester.RunNestWithNested(Parts);
  }
  bool FindLeaningPos(const std::vector<TRect2D>& Boxes, const TNestRectList& Rects, const TRect2D& Plate, double Gap,
                      std::int32_t& Index, double& Angle, std::vector<TPoint2D>& Points) override {
    std::vector<TRect2D> boxes = Boxes;
    return TRectLeaningNest::FindLeaningPos(boxes, Rects, Plate, Gap, Index, Angle, Points);
  }
};

std::mutex NestersLock;
std::shared_ptr<IRectFillNesters> Nesters;  // null: the built-in ones

}  // namespace

std::shared_ptr<IRectFillNesters> RectFillNesters() {
  std::lock_guard<std::mutex> guard(NestersLock);
  // Testing and filling under the lock keeps two first callers from each creating an adapter.
  if (!Nesters) Nesters = std::make_shared<TBuiltInFillNesters>();
  return Nesters;
}

void SetRectFillNesters(std::shared_ptr<IRectFillNesters> NewNesters) {
  std::lock_guard<std::mutex> guard(NestersLock);
  // The previous nesters may be destroyed here with the lock still held, so their destructor must
  // not call either function.
  Nesters = std::move(NewNesters);
}

}  // namespace quorvan
