// What the block drivers share besides the class state: the finishing step that runs on every way
// out of a driver, and the rule for reporting a driver's plate count as the job's block count.
//
// Contract of the unit:
// - TDriverFinish runs its step once, when it goes out of scope (a return or an exception); the
//   step must not throw.
// - ShouldReportPlates and IsSameInput are pure functions of their arguments (IsSameInput reads
//   the published NestingRects).
// - TMultiPlateDriverCall holds the arguments of one multi-plate driver call (borrowed) and the
//   generator table taken at its start.
// - EliminateBlock hands a block to EliminatedBlockSet (freed when there is none); KeepBetter
//   replaces the block by a better challenger (the replaced block eliminated, a loser freed).
// - CompactRects keeps the rectangles above 0 in order (ids kept) and renumbers the position map
//   and the shape index by the new positions.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "blocknest/BlockNester.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TDriverFinish {
 public:
  explicit TDriverFinish(std::function<void()> Step) : FStep(std::move(Step)) {}
  ~TDriverFinish() {
    if (FStep) FStep();
  }
  TDriverFinish(const TDriverFinish&) = delete;
  TDriverFinish& operator=(const TDriverFinish&) = delete;

 private:
  std::function<void()> FStep;
};

// The driver starts from the job's own list: no block yet, more than 3 rectangles, as many as the
// published job list and the same first amount.
inline bool IsSameInput(const TNestRectList& PartRects, const TNestPartBlockList& Blocks) {
  const TNestRectList& job = TBlockNester::NestingRects();
  return Blocks.BlockCount() == 0 && PartRects.size() > 3 && PartRects.size() == job.size() &&
         job.front().Amount == PartRects.front().Amount;
}

struct TMultiPlateDriverCall {
  TMultiPlateDriverCall(TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                        const TNestingAttachTranses& AttachTranses, TNestingRectMap& RectMap,
                        const TNsParam& NestParam, TNestPartBlockList& NestBlocks, std::int32_t FirstTry)
      : FRects(PartRects),
        FSpaces(Spaces),
        FGap(Gap),
        FAttach(AttachTranses),
        FMap(RectMap),
        FParam(NestParam),
        FBlocks(NestBlocks),
        FFirstTry(FirstTry),
        FGen(TBlockNester::BlockGenerators()) {}

  TNestRectList& FRects;
  const TNestSpaceList& FSpaces;
  const double FGap;
  const TNestingAttachTranses& FAttach;
  TNestingRectMap& FMap;
  const TNsParam FParam;
  TNestPartBlockList& FBlocks;
  const std::int32_t FFirstTry;
  const std::shared_ptr<const TBlockGenTable> FGen;
};

// A driver's plates stand for the job only when its input was the whole job (see
// TBlockNester::IsWholeJobInput, decided at entry) and the run placed everything: no amount left
// above 0 and nothing held back or dropped.
inline bool ShouldReportPlates(bool WholeJobAtEntry, const TNestRectList& PartRects, bool HeldBackOrDropped) {
  if (!WholeJobAtEntry || HeldBackOrDropped) return false;
  for (const TNestRect& r : PartRects)
    if (r.Amount > 0) return false;
  return true;
}

// A block that lost its place goes to the eliminated set, which owns it from then on.
inline void EliminateBlock(std::unique_ptr<TNestPartBlock> Block) {
  if (!Block) return;
  if (TLockedBlockSet* set = TBlockNester::EliminatedBlockSet())
    if (set->Add(Block.get())) Block.release();
}

inline void KeepBetter(std::unique_ptr<TNestPartBlock>& Block, std::unique_ptr<TNestPartBlock> Challenger,
                       bool ByBoundBoxRate = false) {
  if (!Challenger || !TBlockNester::BetterThan(Challenger.get(), Block.get(), ByBoundBoxRate)) return;
  EliminateBlock(std::move(Block));
  Block = std::move(Challenger);
}

// The shape index of a position map: shape -> its position in Rects (positions outside skipped).
inline void RebuildShapeIndex(const TNestRectList& Rects, const TNestingRectMap& Map, TShapeCountDict& Index) {
  Index.Clear();
  for (const auto& [pos, shape] : Map)
    if (pos >= 0 && pos < static_cast<std::int32_t>(Rects.size())) Index.AddOrSetValue(shape, pos);
}

inline void CompactRects(TNestRectList& Rects, TNestingRectMap& Map, TShapeCountDict& Index) {
  TNestingRectMap old;
  for (const auto& [pos, shape] : Map) old.AddOrSetValue(pos, shape);
  Map.Clear();
  TNestRectList kept;
  for (std::int32_t p = 0; p < static_cast<std::int32_t>(Rects.size()); ++p) {
    TNestPartShape* shape = nullptr;
    if (Rects[static_cast<std::size_t>(p)].Amount <= 0 || !old.TryGetValue(p, shape)) continue;
    Map.AddOrSetValue(static_cast<std::int32_t>(kept.size()), shape);
    kept.push_back(Rects[static_cast<std::size_t>(p)]);
  }
  Rects = std::move(kept);
  RebuildShapeIndex(Rects, Map, Index);
}

}  // namespace quorvan
