// The suite nests and the priority nest of the multi-rectangle thread, and RectNest, the single
// step of the priority nest.
//
// Contract of the unit:
// - MinimumSuiteNest nests on the suites of the suite calculator (CalcSuite, neither reduce nor
//   only-first) over the thread's rectangle shapes (the shapes of FParts that have an attach
//   translation, in FParts order); EvenSuiteNest on the even sequence (SuiteSpaces.h) over every
//   shape of FAttachTranses in its order. Both replace FRectSpaces only on the ways the sequence
//   is used (MinimumSuiteNest also when no suite has more than one sheet) and may start one add-on
//   thread (FAddOnThread), a thread built from copies of the rectangles and the add-on spaces,
//   started (and so counted in) inside the method, before the thread's own nest runs.
// - PriorityRectNest nests level by level of nest priority (0 .. MAX_NestPriority), each level on
//   the spaces the levels before it left; with NestPriority 1 each block is refilled with
//   rectangles of the later levels around its parts (TMultiRectPriorityNest). The last level's
//   blocks are discarded. A refill that would leave a block with no copy takes a clone of the
//   block instead; a cut ratio below 1 counts as 1. An over-consumed amount raises ENestError
//   "Error In FUNC[PriorityNest]". The block nester's terminate flag is read before each level
//   and each block of the refinement; blocks not yet refined when it is set are dropped.
// - RectNest runs one method by code through the thread's method table; an exception there (of
//   any type, as in the thread's Run) is written to TCerr::W as "Error in
//   FUNC[TBlockNester.MultiRectMultiNest, method: %d]" and, with a test logger, sent to it and
//   raised as ENestError; otherwise RectNest answers −1.
// - Everything here runs on the worker thread and touches only the thread's own containers, the
//   shapes' caches and the engine behind their own locks.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "blocknest/MultiRectPriorityNest.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "multiplate/MultiRectNestThread.h"
#include "multiplate/NestSuiteCalculater.h"
#include "multiplate/SuiteSpaces.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::int32_t TMultiRectNestThread::MinimumSuiteNest(std::int32_t SubCode, TNestPartBlockList& Blocks) {
  if (SubCode > 9 || FRectSpaces.Count() < 2 || FParts == nullptr || FPlates == nullptr) return -1;
  TNestPartShapes shapes;
  for (TNestPartShape* shape : *FParts)
    if (FAttachTranses.ContainsKey(shape)) shapes.Add(shape);
  TNestSuiteCalculater calc(shapes, *FPlates, FNestParam);
  const TNestPlateSuiteList suites = calc.CalcSuite(false, false);
  if (suites.empty()) return -1;
  std::int32_t total = 0;
  if (MinimumSuiteSpaces(suites, FNestParam.MinimizeSuite, FRectSpaces, total) == 0) return -1;

  if (FRectSpaces[0].Ratio > 3 && FAddOnThread == nullptr) {
    const TNestSpaceList addOn = MinimumSuiteAddOnSpaces(FRectSpaces, total, FNestParam.MinimizeSuite);
    FAddOnThread = std::make_unique<TMultiRectNestThread>(FPartRects, addOn, FRectMap, FAttachTranses, FNestParam,
                                                          SubCode);
    FAddOnThread->Start();
  }

  const TMultiRectMethods& m = Methods();
  if (SubCode == 2)
    m.MultiRectStripNest(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam.AutoRecommendation,
                         Blocks);
  else if (SubCode == 4)
    m.MultiRectMultiPlateDFS(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, Blocks, 0);
  else
    m.MultiRectMultiNest(SubCode, FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, Blocks);
  return FNestBlocks->BlockCount();
}

void TMultiRectNestThread::EvenSuiteNest(std::int32_t, TNestPartBlockList& Blocks) {
  if (FRectSpaces.Count() < 2 || FPartRects.size() < 2 || FPlates == nullptr) return;
  TNestPartShapes shapes;
  for (const auto& entry : FAttachTranses) shapes.Add(entry.first);
  TNestSuiteCalculater calc(shapes, *FPlates, FNestParam);
  TEvenSuitePlan plan =
      EvenSuitePlan(calc.CalcSuite(true, false), static_cast<std::int32_t>(FPartRects.size()),
                    FNestParam.MinimizeSuite);
  if (!plan.Nest) return;
  FRectSpaces = plan.Spaces;
  if (plan.HasAddOn && FAddOnThread == nullptr) {
    FAddOnThread =
        std::make_unique<TMultiRectNestThread>(FPartRects, plan.AddOn, FRectMap, FAttachTranses, FNestParam, 9);
    FAddOnThread->Start();
  }
  Methods().MultiRectMultiPlateDFS(FPartRects, FRectSpaces, FGap, FAttachTranses, FRectMap, FNestParam, Blocks, 3);
}

std::int32_t TMultiRectNestThread::RectNest(TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                                            const TNestingAttachTranses& AttachTranses, TNestingRectMap& RectMap,
                                            const TNsParam& Param, TNestPartBlockList& Blocks, std::int32_t Code) {
  const TNsParam param = Param;
  const TMultiRectMethods& m = Methods();
  try {
    switch (Code) {
      case 13:
        return m.MultiRectMultiPlateRSKF(Rects, Spaces, Gap, AttachTranses, RectMap, param, Blocks, 0);
      case 15:
        return m.MultiRectMultiPlateRSKF(Rects, Spaces, Gap, AttachTranses, RectMap, param, Blocks, 1);
      case 4:
        return m.MultiRectMultiPlateDFS(Rects, Spaces, Gap, AttachTranses, RectMap, param, Blocks, 0);
      case 8:
        return m.MultiRectMultiPlateDFS(Rects, Spaces, Gap, AttachTranses, RectMap, param, Blocks, 1);
      case 9:
        return m.MultiRectMultiPlateDFS(Rects, Spaces, Gap, AttachTranses, RectMap, param, Blocks, 2);
      default:
        return m.MultiRectMultiNest(Code, Rects, Spaces, Gap, AttachTranses, RectMap, Blocks);
    }
  } catch (...) {
    const std::string text = Format("Error in FUNC[TBlockNester.MultiRectMultiNest, method: %d]", Code);
    TCerr::W(text);
    if (param.TestLog != nullptr) {
      param.TestLog->SendError(text);
      throw ENestError(text);
    }
    return -1;
  }
}

namespace {

// The working rectangle set of one level of the priority nest.
struct TWorkingSet {
  TNestRectList Rects;
  TNestSpaceList Spaces;
  TNestingRectMap RectMap;
  TNestingAttachTranses Attach;

  void Reset() {
    Rects.clear();
    Spaces.Clear();
    RectMap.Clear();
    Attach.Clear();
  }
};

}  // namespace

void TMultiRectNestThread::PriorityRectNest() {
  const std::int32_t maxLevel = std::max(0, MAX_NestPriority());
  std::vector<std::vector<TNestPartShape*>> levels(static_cast<std::size_t>(maxLevel) + 1);
  std::unordered_map<TNestPartShape*, std::int32_t> rectIndex;
  TShapeCountDict remaining;
  for (const auto& [idx, shape] : FRectMap) {
    if (idx < 0 || idx >= static_cast<std::int32_t>(FPartRects.size())) continue;
    const std::int32_t p = std::clamp(shape->GetNestPriority(), 0, maxLevel);
    levels[static_cast<std::size_t>(p)].push_back(shape);
    rectIndex[shape] = idx;
    remaining.AddOrSetValue(shape, FPartRects[static_cast<std::size_t>(idx)].Amount);
  }
  TWorkingSet work;
  const auto collect = [&](std::int32_t q) {
    for (TNestPartShape* shape : levels[static_cast<std::size_t>(q)]) {
      const std::int32_t left = remaining.Items(shape);
      if (left <= 0) continue;
      TNestRect rect = FPartRects[static_cast<std::size_t>(rectIndex.at(shape))];
      rect.Amount = left;
      rect.Id = static_cast<std::int32_t>(work.Rects.size());
      work.RectMap.AddOrSetValue(rect.Id, shape);
      work.Rects.push_back(rect);
      if (const TPoint2D* attach = FAttachTranses.Find(shape)) work.Attach.AddOrSetValue(shape, *attach);
    }
  };

  std::int32_t spaceStart = 0;
  for (std::int32_t p = 0; p <= maxLevel; ++p) {
    if (TBlockNester::IsTerminated()) return;
    if (levels[static_cast<std::size_t>(p)].empty()) continue;
    work.Reset();
    collect(p);
    if (work.Rects.empty()) continue;
    for (std::int32_t s = spaceStart; s < FRectSpaces.Count(); ++s) work.Spaces.Add(FRectSpaces[s]);
    if (work.Spaces.Empty()) return;
    auto blocks = std::make_unique<TNestPartBlockList>(true);
    const std::int32_t used =
        RectNest(work.Rects, work.Spaces, FGap, work.Attach, work.RectMap, FNestParam, *blocks, FFirstTry);
    if (used == -1 || p == maxLevel) return;  // the last level's blocks are not kept
    spaceStart += used;

    std::vector<TNestPartBlock*> made = blocks->Blocks();
    blocks->SetOwnsObjects(false);
    blocks->Clear();
    std::vector<std::unique_ptr<TNestPartBlock>> owned;
    for (TNestPartBlock* b : made) owned.emplace_back(b);

    if (FNestParam.NestPriority != 1) {
      for (auto& b : owned) FNestBlocks->AddBlock(std::move(b));
    } else {
      std::vector<std::unique_ptr<TNestPartBlock>> refined;
      for (auto& source : owned) {
        if (TBlockNester::IsTerminated()) break;  // the blocks not refined yet are dropped
        TNestPartBlock& block = *source;
        const std::int32_t cut = std::max(1, block.CutRatio());
        std::int32_t k = 0;
        while (k <= block.FCopyNum) {
          const std::int32_t copies = block.FCopyNum - k + 1;
          std::int32_t left = copies;
          work.Reset();
          for (std::int32_t q = p + 1; q <= maxLevel; ++q) collect(q);
          std::unique_ptr<TNestPartBlock> refilled;
          if (!work.Rects.empty()) {
            const TRect2D plate = block.GetPlateRect();
            const TNestSpace space(TRect2D(0.0, 0.0, plate.Width(), plate.Height()), cut, false);
            TMultiRectPriorityNest nest(work.Rects, work.RectMap, work.Attach, space, FGap);
            refilled = nest.RunNestWithNested(block.NestedParts());
            if (left > 1 && refilled) left = std::min(left, refilled->CalcAmountBy(remaining) / cut);
          }
          std::unique_ptr<TNestPartBlock> taken;
          const bool refill = refilled && refilled->NestedParts().Count() > block.NestedParts().Count() && left >= 1;
          if (refill) {
            taken = std::move(refilled);
            taken->FCopyNum = left - 1;
            taken->SetCutRatio(block.CutRatio());
            taken->FBlockType = block.FBlockType;
          } else {
            refilled.reset();
            left = copies;
            taken = block.Clone();
            taken->FCopyNum = left - 1;
          }
          for (const auto& [shape, count] : taken->GetShapeUsed()) {
            if (shape->GetNestPriority() <= p) continue;
            std::int32_t* rest = remaining.Find(shape);
            if (rest == nullptr) continue;
            *rest -= count * cut * left;
            if (*rest < 0) throw ENestError("Error In FUNC[PriorityNest]");
          }
          refined.push_back(std::move(taken));
          if (!refill) break;
          k += left;
        }
      }
      for (auto& b : refined) FNestBlocks->AddBlock(std::move(b));
    }
    for (TNestPartShape* shape : levels[static_cast<std::size_t>(p)]) remaining.AddOrSetValue(shape, 0);
  }
}

}  // namespace quorvan
