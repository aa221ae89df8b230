// The single-rectangle block thread (see RectNestThread.h).
#include "multiplate/RectNestThread.h"

#include <numbers>

#include "coedge/AutoCoedge.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Clock.h"

namespace quorvan {

TRectNestThread::TRectNestThread(TNestPartShapes* Parts, TGroupClusterDict* Clusters, TNestPlates* Plates,
                                 const TNsParam& Param, bool UseTotal)
    : TMultiRectNestThread(TNestRectList(), TNestSpaceList(), TNestingRectMap(), TNestingAttachTranses(), Param, -1) {
  FParts = nullptr;
  FPlates = nullptr;
  FGap = FNestParam.PartGapDist;
  FMinCoedgeLength = 10.0;
  if (FGap < 1e-6 || FNestParam.CoedgeAll) FMinCoedgeLength = FNestParam.CoedgeMinLength;
  // Must follow the rules above, as it overrides both values. The negative length later lets every
  // candidate through the common-edge test.
  if (FNestParam.CoedgeAll && !FNestParam.CheckSafeGap) {
    FMinCoedgeLength = -1.0;
    FGap = 0.0;
  }
  FUseTotal = UseTotal;
  FFirstTry = -1;
  FInitAmount = 0;
  FPartRects.clear();
  FRectSpaces.Clear();
  FRectMap.Clear();
  FAttachTranses.Clear();
  FAttachRotation.Clear();

  const std::int32_t mode = GetCoedgeType(FNestParam);
  // Both lists are still empty here, so Run ends at its first test.
  if (mode == 3 || (mode == 0 && !SafeGapOpt.load())) return;

  if (Plates != nullptr) {
    for (TNestPlate* plate : Plates->SizeUniquePlates(true))
      if (plate->IsRect() && plate->ContinueNested() <= 0)
        FRectSpaces.Add(TNestSpace(plate->BoundBox00(), std::max(1, plate->Ratio()), plate->IsUdf()));
  }
  if (Parts == nullptr) return;
  for (std::int32_t i = 0; i < Parts->Count(); ++i) {
    if (FNestParam.AngleStep > 90) break;
    TNestPartShape* shape = (*Parts)[i];
    if (shape->IsLock()) continue;
    if (FPartRects.size() >= 30) break;
    TNestPartShape* candidate = nullptr;
    // The shape itself needs at least 8 copies before its group is even looked up, and the group
    // then needs 8 of its own.
    if (GetAmount(shape) > 7) {
      const std::uint8_t feature = shape->GetShapeFeature();
      auto* part = dynamic_cast<TNestPart*>(shape);
      if (feature == 2) {
        candidate = shape;
      } else if (FNestParam.AngleStep < 90 && feature == 1 && part != nullptr && part->RegularGeom() != nullptr &&
                 shape->MabbRatio() > 0.95) {
        candidate = shape;
        // Kept in radians, as SingleBlockGen receives it, and turned back into degrees for
        // BoundBoxOfAngle below.
        FAttachRotation.AddOrSetValue(shape, part->GetRegularAngle() * std::numbers::pi / 180.0);
      }
      if (candidate == nullptr && Clusters != nullptr) {
        TGroupCluster* cluster = Clusters->FindCluster(shape);
        TNestPartShape* group = cluster != nullptr ? cluster->GetRectGroup() : nullptr;
        if (group != nullptr && GetAmount(group) > 7) candidate = group;
      }
    }
    if (candidate == nullptr) continue;
    const double* rotation = FAttachRotation.Find(candidate);
    // With a gap or the negative length every candidate passes. Otherwise a turned candidate is
    // refused, and an unturned one must be able to share edges.
    const bool used = FGap > 1e-6 || FMinCoedgeLength < -0.1 ||
                      (rotation == nullptr && candidate->CanBeCoedged(FNestParam.CoedgeMinLength, false));
    if (!used) continue;
    const TRect2D box =
        rotation != nullptr ? candidate->BoundBoxOfAngle(*rotation * 180.0 / std::numbers::pi) : candidate->BoundBox();
    const TPoint2D attach(-box.xmin, -box.ymin);
    const TRect2D rect(0.0, 0.0, box.Width(), box.Height());
    // The key is the position in FPartRects, while the Id is the shape's list index. If shapes 0
    // and 2 are chosen, the keys are 0 and 1 but the Ids 0 and 2.
    FRectMap.AddOrSetValue(static_cast<std::int32_t>(FPartRects.size()), candidate);
    FPartRects.emplace_back(GetAmount(candidate), i, rect);
    FAttachTranses.AddOrSetValue(candidate, attach);
  }
}

// The thread is stopped here, while the object is still a TRectNestThread: once this destructor
// has finished, the override of Run and this class's part of the object are gone.
TRectNestThread::~TRectNestThread() {
  Terminate();
  WaitFor();
}

// Each rectangle walks the spaces in order, and the copies placed on one space are deducted before
// the next is tried, so later sizes compete only for the rest.
void TRectNestThread::Run() {
  if (FPartRects.empty() || FRectSpaces.Empty()) return;
  const TStopwatch watch;
  const std::int32_t mode = GetCoedgeType(FNestParam);
  const TMultiRectMethods& methods = Methods();
  std::int32_t made = 0;
  std::int32_t exactMade = 0;
  const std::int32_t rectCount = static_cast<std::int32_t>(FPartRects.size());
  for (std::int32_t k = 0; k < rectCount && made < 20; ++k) {
    if (TBlockNester::IsTerminated()) break;
    const TNestRect& r = FPartRects[static_cast<std::size_t>(k)];
    std::int64_t left = r.Amount;
    TNestPartShape* shape = FRectMap.Items(k);
    double g = FGap;
    // Drops the gap for this rectangle alone; FGap stays as it is for the others.
    if (FNestParam.CoedgeAll && FGap > 0.09 && shape->GetWidth() > FNestParam.CoedgeMinLength &&
        dynamic_cast<TNestPart*>(shape) != nullptr && shape->CanBeCoedged(FNestParam.CoedgeMinLength, false))
      g = 0.0;
    const double* rotation = FAttachRotation.Find(shape);
    const TPoint2D attach = FAttachTranses.Items(shape);
    for (std::int32_t j = 0; j < FRectSpaces.Count(); ++j) {
      const TNestSpace& s = FRectSpaces[j];
      const std::int32_t count = std::max(1, s.Ratio);
      const std::int32_t bound = TRecursiveFiveblockNest::BarnesUpbound(s.Width(), s.Height(), r.Width() + g,
                                                                       r.Height() + g);
      // A space is skipped when the copies per sheet cannot nearly fill it. The division is whole:
      // 100 copies on 3 sheets give 33, so a bound of 36 (33.12) is skipped and 35 (32.2) is not.
      // A skip still lets the next size be tried.
      const bool skip = left < 4 || left > 99999 || bound * 0.92 > static_cast<double>(left / count);
      if (!skip) {
        // Leaves the space loop, so a lone unturned rectangle gets no block from this space or
        // later ones.
        if (rectCount == 1 && bound >= 600 && rotation == nullptr) break;
        // The costlier packer needs enough copies for a full sheet on one of the first two spaces.
        // A bound of 500 gets it when there is a single rectangle, but not when there are two.
        const bool exact = FNestBlocks->BlockCount() < 6 && j <= 1 && left / count >= bound &&
                           watch.ElapsedMilliseconds() < 6000 &&
                           ((k < 2 && bound < 380) || (rectCount == 1 && bound < 600));
        const std::int32_t algorithm = exact ? 1 : 0;
        std::unique_ptr<TNestPartBlock> block =
            TBlockNester::SingleBlockGen(TRect2D(0.0, 0.0, s.Width(), s.Height()), r, g, shape, attach, algorithm,
                                         rotation != nullptr ? *rotation : 0.0, false);
        if (block) {
          // Any adjustment has to happen while the block is still held here, before the list takes
          // it over.
          if (block->CoedgedGroups().empty() &&
              (mode == 1 || (block->GetGapDist() > 0.09 && FNestParam.CoedgeAll))) {
            if (methods.AdjustToCommon)
              methods.AdjustToCommon(block.get(), FNestParam);
            else
              AdjustToCommon(block.get(), FNestParam);
          }
          // Counted before the move below, which leaves the pointer empty.
          const std::int32_t placed = block->NestedParts().Count();
          FNestBlocks->AddBlock(std::move(block));
          ++made;
          if (algorithm == 1) ++exactMade;
          // A block stands for all sheets of its size: 30 parts on 4 sheets use up 120 copies.
          left -= static_cast<std::int64_t>(placed) * count;
        }
      }
      // The clock is read only after a space was handled, so past the limit each further rectangle
      // still gets its first space tried.
      if (j == 3 || made >= 20 || TBlockNester::IsTerminated() || watch.ElapsedMilliseconds() > 10000) break;
    }
  }
  // A single block survives if the five-block packer made it, since exactMade is then 1.
  if (exactMade == 0 && FNestBlocks->BlockCount() < 2) FNestBlocks->Clear();
}

}  // namespace quorvan
