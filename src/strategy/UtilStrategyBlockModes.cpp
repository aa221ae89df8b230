// The block modes of the strategy driver: the multi-plate blocks of the worker threads (by block
// set), the one-kind grid and circle blocks made on the spot, the stored single-shape blocks of
// the group clusters (whole or cut to what is left), and the fills of a plate's remainder with a
// cut stored block. Every mode hands its block to PlaceRegisterBlock.
//
// Contract of the unit:
// - Answers: -1 nothing placed or tried; otherwise the code of PlaceRegisterBlock, raised by the
//   offsets of each mode (+10 a not-full special block, +6 a not-full best block placed, +20 a
//   placed remainder fill, +100 a placed multi-circle block). NestUseRectBlock, NestUseCircleBlock
//   and the two single variants answer -1 whatever they placed; callers read FCompleteCount.
// - The bench switch (SetBlockModesEnabled, on by default, atomic) turned off makes
//   GetBlockTypeByMode answer -1 and every mode answer -1 at once.
// - Locks: every read of a block list (count, items, sorting) holds the list's lock; a
//   dictionary is read through its own locked operations. Blocks are added with AddBlock.
//   Placement runs outside the list locks (the list may be appended to meanwhile; blocks are
//   never removed while an iteration runs).
// - Blocks made here that are not stored (cut or partial blocks) go to the cluster dictionary's
//   temporary list, which frees them with the dictionary; tree decisions may refer to them.
// - The integer program's blocks and a circle thread's packing results are read only once that
//   thread has finished (null while it runs); the class state and every list answer under their
//   own locks.
// - With the job model's SafeGapOpt set, the one-kind modes do not refuse common edges for all
//   under the safe-gap check (common-edge mode 0, FCoedgeType 0).
// - OutputCurrRemnant writes "remnant" only with the debug geometry switch on.
// - One-kind blocks of a shape are made at its own spacing, but never below the job's part
//   spacing, which the engine keeps between every two parts.
// - A full multi-plate block that fails all four repeat rules is passed over (its cut ratio
//   bounds its repetition), and the best single-kind block is tried instead.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/CircleNester.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/groups/PartGroup.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiCircleNesterThread.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Locks.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

// One switch serves the whole process. The modes read it on entry, so turning it off does not stop
// a placement that is already under way.
std::atomic<bool> GBlockModesEnabled{true};

// Gives null both for a null shape and for a shape that is not a block, so the result has to be
// tested before use.
TNestPartBlock* AsBlock(TNestPartShape* Shape) { return dynamic_cast<TNestPartBlock*>(Shape); }

std::int32_t Floor(double v) { return static_cast<std::int32_t>(std::floor(v)); }

bool IsOneOf(std::int32_t v, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// The common-edge mode of the parameters: 0 all with the safety check, 2 all, 1 two-part, 3
// other, -1 none.
std::int32_t CoedgeModeOf(const TNsParam& P) {
  // CoedgeAll is tested first and wins over CanCoedge: with both set the answer is 0 or 2,
  // whatever MaxCommonCount holds. With CanCoedge alone, a MaxCommonCount of 2 gives 1 and any
  // other count gives 3.
  if (P.CoedgeAll) return P.CheckSafeGap ? 0 : 2;
  if (P.CanCoedge) return P.MaxCommonCount == 2 ? 1 : 3;
  return -1;
}

// A snapshot of the list's blocks taken under its lock.
std::vector<TNestPartBlock*> Snapshot(TNestPartBlockList& List) {
  // The vector is copied before the guard releases the lock. It holds pointers, not copies of the
  // blocks, and a block added after this moment is not seen by the loop that walks the snapshot.
  TCSGuard lock(List.FCriticalSection);
  return List.Blocks();
}

// The searches in this unit stop at the first match, so the order left here decides which block
// they find. A snapshot taken earlier keeps the old order.
void SortByCount(TNestPartBlockList& List) {
  TCSGuard lock(List.FCriticalSection);
  List.SortByCount();
}

}  // namespace

void TUtilStrategy::SetBlockModesEnabled(bool Enabled) { GBlockModesEnabled.store(Enabled); }
bool TUtilStrategy::BlockModesEnabled() { return GBlockModesEnabled.load(); }

// ---------------------------------------------------------------------------------------------
// Block sets

std::int32_t TUtilStrategy::GetBlockTypeByMode() {
  if (!BlockModesEnabled()) return -1;
  // The numbers do not run in parallel: mode 28 gives set 7, mode 32 set 8 and mode 20 set 9,
  // while no mode gives 14. A new mode needs a case here and its set a case in GetBlocksByType.
  switch (FRectArrayMode) {
    case 21: return 0;
    case 22: return 1;
    case 23: return 2;
    case 24: return 3;
    case 25: return 4;
    case 26: return 5;
    case 27: return 6;
    case 28: return 7;
    case 32: return 8;
    case 20: return 9;
    case 33: return 10;
    case 34: return 11;
    case 35: return 12;
    case 36: return 13;
    case 39: return 15;
    case 57: return 16;
    case 58: return 17;
    case 67: return 26;
    case 68: return 27;
    default: return -1;
  }
}

// The caller borrows the dictionary and must test for null, which comes back for -1 and other
// unlisted sets, and for set 15 while its solve is still running.
TSizeKeyBlockDict* TUtilStrategy::GetBlocksByType(std::int32_t BlockType) {
  switch (BlockType) {
    case 0: return FNestBlocksA;
    case 1: return FNestBlocksB;
    case 2: return FNestBlocksC;
    case 3: return FNestBlocksD;
    case 4: return FNestBlocksE;
    case 5: return FNestBlocksG;
    case 6: return FNestBlocksY;
    case 7: return FNestBlocksYR;
    case 8: return FNestBlocksF;
    case 9: return FNestBlocksX;
    case 10: return FNestBlocksFR;
    case 11: return FNestBlocksP;
    case 12: return FNestBlocksQ;
    case 13: return FNestBlocksZ;
    case 15: return IlpBlocks();
    case 16: return FNestBlocksYS;
    case 17: return FNestBlocksYT;
    case 26: return FNestBlocksYSAddOn;
    case 27: return FNestBlocksYTAddOn;
    default: return nullptr;
  }
}

TSizeKeyBlockDict* TUtilStrategy::IlpBlocks() {
  // The class state answers under its own lock; a solve still running files its result later.
  const TBlockILPThread* thread = TBlockILPThread::ILPThread();
  // A missing thread does not block the answer; null is forced here just for a thread that exists
  // and has not finished.
  if (thread != nullptr && !thread->Finished()) return nullptr;
  return TBlockILPThread::ILPBlocks();
}

TNestPartBlockList* TUtilStrategy::MultiCircleResults(std::int32_t Index) {
  // An index outside 0 to 2 ends as a null thread and so gets the same null answer as a packer
  // that is still running. The list returned is a member of the thread object and lives no longer
  // than it.
  TMultiCircleNesterThread* thread = Index == 0   ? FMultiCircleNester0
                                     : Index == 1 ? FMultiCircleNester1
                                     : Index == 2 ? FMultiCircleNester2
                                                  : nullptr;
  // The packing results are read once the thread has finished.
  return thread != nullptr && thread->Finished() ? &thread->FPackingResult : nullptr;
}

std::int32_t TUtilStrategy::BlockDictCount(TSizeKeyBlockDict* Blocks) {
  // A missing dictionary counts as empty, so the result of GetBlocksByType can be passed in
  // untested.
  return Blocks != nullptr ? Blocks->TotalCount() : 0;
}

std::int32_t TUtilStrategy::BlockCutRatio(TNestPartShape* Block) {
  TNestPartBlock* b = AsBlock(Block);
  // A null shape or one that is not a block answers 1, which keeps it below the ratio of 2 that
  // the repeat rules of NestUseMultiBlock look for.
  return b != nullptr ? b->CutRatio() : 1;
}

bool TUtilStrategy::BlockUsesPart(TNestPartShape* Block, TNestPartShape* Part) {
  TNestPartBlock* b = AsBlock(Block);
  return b != nullptr && b->PartUsed(Part);
}

// Searches the lists of all plate sizes in the set, not just the current plate's. Blocks already
// used at the current tree node are left out; with no current node, all blocks count.
bool TUtilStrategy::IsUsedInRemBlocks(TNestPartShape* Shape, std::int32_t BlockType) {
  TSizeKeyBlockDict* dict = GetBlocksByType(BlockType);
  if (dict == nullptr) return false;
  const TResultTree* node = NestTree()->FCurrNode;
  // Codes and lists are fetched by separate calls, so a code without a list is skipped rather than
  // taken as an error.
  for (std::int64_t code : dict->SizeCodes()) {
    TNestPartBlockList* list = dict->GetList(code);
    if (list == nullptr) continue;
    for (TNestPartBlock* b : Snapshot(*list)) {
      if (node != nullptr && node->ShapeIsUsed(b)) continue;
      if (b->PartUsed(Shape)) return true;
    }
  }
  return false;
}

void TUtilStrategy::OutputCurrRemnant() {
  TNestEngine* engine = FNestDoc != nullptr ? FNestDoc->FNestEngine : nullptr;
  // The log switch is tested before the remainder is computed, so a run without debug geometry
  // does not pay for GetPlateRemainShape.
  if (FCurrPlate == nullptr || engine == nullptr || !TGeometryLog::Enabled()) return;
  const TVHPolygonList remain = engine->GetPlateRemainShape(*FCurrPlate);
  std::vector<TVPolyline2D> lines;
  // Rings of all polygons go into one flat list; which ring belonged to which polygon is not kept.
  for (const TVHPolygon& poly : remain)
    for (const TVPolyline2D& ring : poly.Rings()) lines.push_back(ring);
  if (!lines.empty()) TGeometryLog::OutputDebugGeometry(lines, "remnant");
}

void TUtilStrategy::TestNestBlocks() {
  // The plate count must be tested before the first plate is read below. The check covers set 0
  // and the size of that first plate, nothing more.
  if (FNestBlocksA == nullptr || FPlates->Count() == 0) return;
  TNestPartBlockList* list = FNestBlocksA->GetList((*FPlates)[0]->SizeCode());
  if (list == nullptr) return;
  for (TNestPartBlock* b : Snapshot(*list))
    if (b->NestedParts().Empty()) throw ENestError("Error Message");
}

// ---------------------------------------------------------------------------------------------
// Priority filter

std::int32_t TUtilStrategy::BlockPriority() {
  // The largest integer stands for "no priority". When NestPriority is negative the callers do not
  // compare it at all; when no part yields a priority id, just blocks that report the same value
  // pass their filter.
  if (FNestParam.NestPriority < 0) return std::numeric_limits<std::int32_t>::max();
  const std::int32_t id = FParts->FirstNestPriorityId();
  return id >= 0 ? (*FParts)[id]->GetNestPriority() : std::numeric_limits<std::int32_t>::max();
}

// ---------------------------------------------------------------------------------------------
// Multi-plate blocks

std::int32_t TUtilStrategy::NestUseMultiBlock(TNestPlate*, std::int32_t BlockType, TSizeKeyBlockDict* Blocks,
                                              bool Flag) {
  // Tries three sources in order: a full block, the best single-kind block, then a block that is
  // not full. The plate argument is unnamed and unused; the work is done on FCurrPlate, which must
  // be empty.
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsEmpty()) return -1;
  // A dictionary passed in replaces the set's own one, but BlockType still steers the rules for
  // blocks that are not full further down.
  TSizeKeyBlockDict* dict = Blocks != nullptr ? Blocks : GetBlocksByType(BlockType);
  if (dict == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  // A ratio of zero or less is raised to 1, so the amount test and the area below work with at
  // least one plate.
  const std::int32_t ratio = std::max(1, plate.Ratio());
  // 1.
  const bool filter = FNestParam.NestPriority >= 0;
  const std::int32_t prio = BlockPriority();
  TNestPartBlockList* list = dict->GetList(plate.SizeCode());
  const std::vector<TNestPartBlock*> blocks = list != nullptr ? Snapshot(*list) : std::vector<TNestPartBlock*>{};
  // 2.
  TAddStrategy* add = FAddStrategy.load();
  const TResultTree* node = NestTree()->FCurrNode;
  // When this is true the repeat rules are bypassed, and the first full block with enough parts
  // and a matching priority is taken. That happens without Flag, without a tree node, or when the
  // node has no decision yet.
  const bool opens = !Flag || node == nullptr || node->Decide() == nullptr;
  TNestPartBlock* chosen = nullptr;
  for (TNestPartBlock* b : blocks) {
    if (!b->FIsFull || !b->PartAmountEnough(ratio)) continue;
    if (filter && b->GetNestPriority() != prio) continue;
    const std::int32_t t = b->FBlockType;
    // One true term is enough to accept the block. The copy count matters last: a block of type 2
    // with cut ratio 3 under mode 33 is accepted after two copies in a row (2 < 3) and passed over
    // after three.
    if (opens || (b->CutRatio() < 2 && !IsOneOf(FRectArrayMode, {33, 34, 35, 39, 57, 58, 67, 68})) ||
        !((t >= 0 && t <= 4) || (t >= 20 && t <= 24)) || add->ContinuousCopyCount(b, false) < b->CutRatio()) {
      chosen = b;
      break;
    }
  }
  // 3.
  std::int32_t r = -1;
  // The answer for a chosen block is final. Even a -1 is returned as it is, without trying the
  // single-kind or not-full blocks.
  if (chosen != nullptr) return PlaceRegisterBlock(chosen, false);
  // 4.
  if (!IsRectArrayModeUsed(30)) {
    // With two kinds or fewer, or no available area, the minimum stays 0 and the single-kind block
    // is asked for without a raised bar.
    double minimum = 0.0;
    const std::int32_t kinds = FParts->UnnestedCount(0);
    const double area = plate.AvailArea() * ratio;
    if (kinds > 2 && area > 0.0) {
      // Expresses the remaining demand as a multiple of the plate area. At 5.5 with 8 kinds the
      // minimum is 0.775; with 7 kinds the same demand falls through to 0.75, and with 3 kinds to
      // 0.73. _d1 and _d2 are not locals, so their values outlast the call.
      _d1 = FParts->UnnestedAreaOccupied(0, 0.72) / area;
      if (_d1 > 6.0 && kinds >= 8)
        minimum = 0.79;
      else if (_d1 > 5.0 && kinds >= 8)
        minimum = 0.775;
      else if (_d1 > 4.0 && kinds >= 6)
        minimum = 0.75;
      else if (_d1 > 2.8 || (_d1 > 2.5 && kinds >= 5))
        minimum = 0.73;
      if (_d1 > 2.0) {
        // Measures the demand again with 0.8 in place of 0.72 and overwrites _d1, so the ladder
        // below reads the new value. A demand of 3.2 with 5 kinds gives 0.83.
        _d1 = FParts->UnnestedAreaOccupied(0, 0.8) / area;
        if (_d1 > 5.0 && kinds >= 6)
          _d2 = 0.86;
        else if (_d1 > 3.5 && kinds >= 6)
          _d2 = 0.85;
        else if (_d1 > 3.0 && kinds >= 5)
          _d2 = 0.83;
        else if (_d1 > 2.0 || (_d1 > 1.6 && kinds >= 3))
          _d2 = 0.81;
        else
          _d2 = 0.0;
        // The second ladder can raise the bar but not lower it: 0.83 here against 0.73 from the
        // first gives 0.83, while a 0.0 leaves the first result standing.
        minimum = std::max(_d2, minimum);
      }
    }
    // Skipped when array mode 30 is in use; r then keeps its -1 and control goes on to the blocks
    // that are not full.
    r = NestUseBestSingleBlock(false, minimum);
  }
  // 5.
  if (r >= 0) return r;
  const bool loose = IsOneOf(BlockType, {6, 7, 8, 15, 16, 26, 27});
  // For sets outside the loose ones, a non-zero FRectRatio ends the search here unless the set is
  // 0 to 3. The r returned is negative at this point.
  if (!loose && FRectRatio != 0 && !IsOneOf(BlockType, {0, 1, 2, 3})) return r;
  const bool fewKinds = FParts->Count() - FRectPartNum <= 35;
  for (TNestPartBlock* b : blocks) {
    if (b->FIsFull || !b->PartAmountEnough(ratio)) continue;
    const double usage = b->GetUsageRate();
    // Passes over thinly filled blocks unless they hold many parts. At a usage of 0.2, 50 parts
    // give 10 and the block is skipped, while 150 parts give 30 and it is kept. Loose sets and
    // jobs above the kind limit skip this test.
    if (fewKinds && !loose && usage <= 0.25 && usage * b->NestedParts().Count() <= 20.0) continue;
    return PlaceRegisterBlock(b, false);
  }
  return r;
}

std::int32_t TUtilStrategy::NestUseMultiCircleBlock(TNestPlate*, std::int32_t Nester) {
  if (!BlockModesEnabled() || FCurrPlate == nullptr || !FCurrPlate->IsEmpty()) return -1;
  TNestPartBlockList* list = MultiCircleResults(Nester);
  if (list == nullptr) return -1;
  const std::vector<TNestPartBlock*> blocks = Snapshot(*list);
  // No results at all ends the mode here. The single-kind fallback at the end is reached just when
  // blocks exist but none suits the plate, the amounts and the priority.
  if (blocks.empty()) return -1;
  const bool filter = FNestParam.NestPriority >= 0;
  const std::int32_t prio = BlockPriority();
  const std::int64_t code = FCurrPlate->SizeCode();
  for (TNestPartBlock* b : blocks) {
    if (b->GetSizeCode() != code || !b->PartAmountEnough(1)) continue;
    if (filter && b->GetNestPriority() != prio) continue;
    // The first suitable block settles the answer. The offset is added to successes alone, so a 0
    // becomes 100 while a -1 stays recognisable as a failure.
    const std::int32_t r = PlaceRegisterBlock(b, false);
    return r >= 0 ? r + 100 : r;
  }
  return IsRectArrayModeUsed(30) ? -1 : NestUseBestSingleBlock(false, 0.0);
}

// ---------------------------------------------------------------------------------------------
// One-kind blocks made on the spot

double TUtilStrategy::ShapeBlockGap(TNestPartShape* Shape) {
  // The engine keeps every pair of parts PartGapDist apart: a block at a shape's smaller own
  // spacing would not hold once placed.
  return std::max(Shape->GetGapDist(), FNestParam.PartGapDist);
}

// Estimates how far the parts would fill one plate by hull area. With 40 parts of hull area 100, a
// ratio of 2 and an available area of 2500, the result is 4000 / 2 / 2500 = 0.8. Values above 1
// mean more parts than one plate can take. FCurrPlate must be set.
double TUtilStrategy::BlockFillEstimate(TNestPartShape* Shape) {
  const double area = FCurrPlate->AvailArea();
  if (area <= 0.0) return 0.0;
  return Shape->GetAmount() * Shape->GetHullArea() / std::max(1, FCurrPlate->Ratio()) / area;
}

// Looks for a pair group suited to the current plate width and builds one on demand. The cluster
// owns a newly made group, so the caller gets a borrowed pointer, or null if the shape does not
// qualify or no pair can be calculated.
TNestPartGroup* TUtilStrategy::PairGroupFor(TNestPartShape* Shape, TGroupCluster& Cluster) {
  const double width = FCurrPlateBnd.Width();
  if (TNestPartGroup* pair = Cluster.GetSpecialGroup(2, width)) return pair;
  TNestPartGroup* bench = Cluster.FirstRegularGroup();
  if (Shape->GetShapeFeature() != 6 || bench == nullptr) return nullptr;
  std::unique_ptr<TSpecialGroup> made = TPartGrouper::CalcSpecialGroup2(Shape, bench, width);
  return made ? Cluster.SpecialGroups().Add(std::move(made)) : nullptr;
}

std::int32_t TUtilStrategy::NestUseRectBlock(TNestPartShape* Shape) {
  if (!BlockModesEnabled() || Shape == nullptr || FCurrPlate == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  const std::int32_t ratio = std::max(1, plate.Ratio());
  // 1.
  const std::int32_t amount = Shape->GetAmount();
  // The cast to double matters at the limit: 11 parts at ratio 2 give 5.5 and pass, where integer
  // division would give 5 and refuse them. The fill estimate is cheap and comes before any
  // nesting.
  if (!plate.IsRect() || amount <= 5 || FNestParam.AngleStep > 90 || Shape->IsLock() ||
      static_cast<double>(amount) / ratio <= 5.0 || BlockFillEstimate(Shape) < 0.75 || !plate.IsEmpty() ||
      (!SafeGapOpt.load() && CoedgeModeOf(FNestParam) == 0))
    return -1;
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return -1;
  TGroupCluster* cluster = dict->Groups(Shape);
  // 2.
  TNestPartShape* unit = Shape;
  // The rectangle group replaces the shape if the group by itself has more than 5 units per plate
  // and enough fill. Otherwise the shape stays, and since new blocks are made just for feature 2,
  // a stored block is then its one chance.
  if (Shape->GetShapeFeature() != 2) {
    TNestPartGroup* g = cluster->GetRectGroup();
    if (g != nullptr && static_cast<double>(g->GetAmount()) / ratio > 5.0 && BlockFillEstimate(g) > 0.75) unit = g;
  }
  // 3.
  TNestPartGroup* unitGroup = AsGroup(unit);
  // A stored block's part count is compared with twice the amount for a group: 10 units of a group
  // allow a block of up to 20 parts.
  const std::int32_t limit = unitGroup != nullptr ? 2 * unit->GetAmount() : unit->GetAmount();
  // 4.
  TNestPartBlockList& stored = cluster->SpecialBlocks();
  const std::int64_t code = plate.SizeCode();
  TNestPartBlock* block = nullptr;
  for (TNestPartBlock* b : Snapshot(stored)) {
    if ((b->FBlockType == 0 || b->FBlockType == 13) && b->GetSizeCode() == code && b->NestedParts().Count() <= limit) {
      block = b;
      break;
    }
  }
  if (block != nullptr && FSingleRectBlockUse == 1 && block->FBlockType != 6) block = nullptr;
  // 5.
  double gap = unitGroup != nullptr ? FNestParam.PartGapDist : ShapeBlockGap(unit);
  if (block == nullptr && unit->GetShapeFeature() == 2) {
    // Sets how many common edges must be allowed before the gap may go to zero. With an available
    // area of 1,000,000 and a hull of 10,000 the bar is 99, so FMaxCoedgeAmount has to be at least
    // 100; for a commoned group the bar doubles to 198.
    const double factor = unitGroup != nullptr && unitGroup->IsCommoned() ? 1.98 : 0.99;
    const double hull = unit->GetHullArea();
    if (FCoedgeType == 2) {
      gap = 0.0;
    } else if (hull > 0.0 && FMaxCoedgeAmount > factor * plate.AvailArea() / hull) {
      const TRect2D box = unit->BoundBox();
      // The gap drops to zero just when the step found in both directions equals the box side
      // within 1e-4. The second direction is not calculated if the first already fails, and the
      // spaced gap is then kept.
      const TPoint2D x = CalcCoedgeInfo(unit, 0.0, true);
      if (FNestParam.CoedgeType != 1 && std::fabs(x.Length() - box.Width()) <= 1e-4) {
        const TPoint2D y = CalcCoedgeInfo(unit, 0.0, false);
        if (std::fabs(y.Length() - box.Height()) <= 1e-4) gap = 0.0;
      }
    } else if (FCoedgeType == 3) {
      return -1;
    }
    // The hull is tested before the division, so a zero hull takes algorithm 0. A plate of
    // 1,000,000 with a hull of 10,000 gives 100 and algorithm 1; a hull of 5,000 gives 200 and
    // algorithm 0.
    const std::int32_t algo = hull > 0.0 && FCurrPlateBnd.AreaAbs() / hull < 150.0 ? 1 : 0;
    std::unique_ptr<TNestPartBlock> made = TBlockNester::SingleRectNest(unit, plate, gap, false, FNestParam, algo, true);
    // A block with fewer than 5 parts is freed on return and not stored, so a later call nests
    // again.
    if (!made || made->NestedParts().Count() < 5) return -1;
    if (unitGroup == nullptr) made->FBlockType = 0;
    // The raw pointer must be taken before the move below; from then on the stored list owns the
    // block.
    block = made.get();
    stored.AddBlock(std::move(made));
    // 5.7 A twin or pair block with more parts.
    if (gap > 1e-6 && block->FIsFull && unitGroup != nullptr && GroupFirstMemberShape(unitGroup) == Shape &&
        block->NestedParts().Count() / 2 < unit->GetAmount()) {
      // The part count is halved with integer division before it is compared with the group's
      // amount: for 20 units, a block of 39 parts gives 19 and still leads here, one of 40 does
      // not. The twin is tried first, and the pair group just when no twin with feature 2 exists.
      TNestPartGroup* twin = cluster->TwinGroup();
      if (twin != nullptr && twin->GetShapeFeature() == 2) {
        std::unique_ptr<TNestPartBlock> b2 = TBlockNester::SingleRectNest(twin, plate, gap, false, FNestParam, 0, true);
        // A twin block is stored when it beats the first one and is otherwise dropped. The unit,
        // its group and the block must change together, because the placement at the end asks the
        // group whether it is commoned.
        if (b2 && b2->NestedParts().Count() > block->NestedParts().Count()) {
          b2->FBlockType = 13;
          unit = twin;
          unitGroup = twin;
          block = b2.get();
          stored.AddBlock(std::move(b2));
        }
      } else if (TNestPartGroup* pair = PairGroupFor(Shape, *cluster)) {
        std::unique_ptr<TNestPartBlock> b2 = TBlockNester::SingleRectNest(pair, plate, gap, false, FNestParam, 0, true);
        if (b2) {
          b2->FBlockType = 13;
          TNestPartBlock* ref = b2.get();
          const std::int32_t before = block->NestedParts().Count();
          // Unlike the twin, the pair block is stored even if it does not win. The pointer and the
          // earlier count were saved first because the move empties b2.
          stored.AddBlock(std::move(b2));
          if (ref->NestedParts().Count() > before) {
            block = ref;
            unit = pair;
            unitGroup = pair;
          } else if (before < 200) {
            FSingleRectBlockUse = 1;
          }
        }
      }
      SortByCount(stored);
    }
  }
  if (block == nullptr) return -1;
  // 6.
  PlaceRegisterBlock(block, gap > 1e-6 && unitGroup != nullptr && unitGroup->IsCommoned());
  return -1;
}

std::int32_t TUtilStrategy::NestUseCircleBlock(TNestPartShape* Shape) {
  if (!BlockModesEnabled() || Shape == nullptr || FCurrPlate == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  TNestPartGroup* group = AsGroup(Shape);
  // For a group this counts units, not single parts, which is why the limit further down doubles
  // it.
  const std::int32_t amount = Shape->GetAmount();
  // 1.
  if ((group != nullptr && Shape->IsLock()) || amount <= 4 || !plate.IsEmpty() ||
      static_cast<double>(amount) / std::max(1, plate.Ratio()) <= 5.0 || BlockFillEstimate(Shape) < 0.2 ||
      Shape->GetShapeFeature() != 3)
    return -1;
  // 2.
  if (plate.IsCircle()) return NestCircleInCircle(Shape, false);
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return -1;
  TNestPartBlockList& stored = dict->Groups(Shape)->SpecialBlocks();
  // 3.
  const std::int32_t limit = group != nullptr ? 2 * amount : amount;
  const std::int64_t code = plate.SizeCode();
  TNestPartBlock* block = nullptr;
  for (TNestPartBlock* b : Snapshot(stored)) {
    if (b->FBlockType == 5 && b->GetSizeCode() == code) {
      // A stored block that needs more parts than there are ends the mode, and no smaller one is
      // made here. With 10 plain circles, a stored block of 12 gives -1; for a group of 10 units
      // the limit is 20 and it would be used.
      if (b->NestedParts().Count() > limit) return -1;
      block = b;
      break;
    }
  }
  // 4.
  if (block == nullptr) {
    // The gap is zero just when common edges are allowed for all without the safety check; in the
    // other modes the shape's block gap applies.
    const double gap = CoedgeModeOf(FNestParam) == 2 ? 0.0 : ShapeBlockGap(Shape);
    std::unique_ptr<TNestPartBlock> made = TCircleNester::CircleNest(&plate, Shape, false, gap, FNestParam, false);
    if (!made || made->NestedParts().Count() <= 4) return -1;
    block = made.get();
    stored.AddBlock(std::move(made));
  }
  // 5.
  PlaceRegisterBlock(block, false);
  return -1;
}

std::int32_t TUtilStrategy::NestCircleInCircle(TNestPartShape* Shape, bool Flag) {
  if (!BlockModesEnabled() || Shape == nullptr || FCurrPlate == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  // 1.
  if (FNestParam.StrategyLevel < 1) return -1;
  const std::int32_t amount = Shape->GetAmount();
  // 2.
  if (Flag) {
    // With Flag set this is a direct call and the conditions are checked here. NestUseCircleBlock
    // passes false because it has made its own checks, with a lower fill bar of 0.2.
    if (Shape->GetShapeFeature() != 3) return -1;
    // A plate that is not round gets its own answer, -2, so a direct caller can tell it from a
    // refusal for other reasons.
    if (!plate.IsCircle()) return -2;
    if ((AsGroup(Shape) != nullptr && Shape->IsLock()) || amount <= 4 || !plate.IsEmpty() ||
        static_cast<double>(amount) / std::max(1, plate.Ratio()) <= 5.0 || BlockFillEstimate(Shape) < 0.65)
      return -1;
  }
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return -1;
  TNestPartBlockList& stored = dict->Groups(Shape)->SpecialBlocks();
  // 3.
  TNestPartBlock* block = nullptr;
  for (TNestPartBlock* b : Snapshot(stored)) {
    // Blocks are matched by width, not by size code, so one made for another plate can be reused
    // if it is no wider than this one and its expanded parts do not exceed the amount.
    if (b->FBlockType == 33 && b->FIsFull && b->BoundBox().Width() <= FCurrPlateBnd.Width() &&
        b->ExpandedPartCount() <= amount) {
      block = b;
      break;
    }
  }
  // 4.
  if (block == nullptr) {
    const double gap = CoedgeModeOf(FNestParam) == 2 ? 0.0 : ShapeBlockGap(Shape);
    const TRect2D box = Shape->BoundBox();
    // A quarter of width plus height is the mean radius. A 20 by 20 box with a gap of 1 gives d =
    // 11.
    const double d = (box.Width() + box.Height()) / 4.0 + gap;
    const double area = plate.AvailArea();
    const double m = area / (std::numbers::pi * d * d);
    // Turns the pure area quotient m into an expected count. For m = 100 the factor is 0.031 +
    // 0.785, so m1 is 81.6. The growing part of the factor is capped at 0.33.
    const double m1 = m * (std::min(m * 0.00031, 0.33) + 0.785);
    // Avoids a costly nesting that the amount cannot fill: for m1 = 81.6 at least 78 parts are
    // needed. If the job has a single part entry, smaller counts pass too, so m1 = 3.5 is accepted
    // with 3 parts.
    const bool worth = (m1 >= 4.0 && amount >= RoundEvenInt32(m1 * 0.955)) ||
                       (FParts->Count() == 1 && m1 >= 3.0 && amount >= RoundEvenInt32(m1 * 0.94));
    if (!worth) return -1;
    // The nester receives a radius derived from the available area instead of the plate itself,
    // which fits the reuse by width above.
    std::unique_ptr<TNestPartBlock> made =
        TCircleNester::CircleNest(std::sqrt(area / std::numbers::pi), Shape, false, gap, FNestParam);
    if (!made || made->NestedParts().Count() < 3) return -1;
    block = made.get();
    stored.AddBlock(std::move(made));
  }
  // 5.
  return PlaceRegisterBlock(block, false);
}

// ---------------------------------------------------------------------------------------------
// Single blocks of the group treatment

std::int32_t TUtilStrategy::NestUseSingleBlock(TNestPartShape* Shape, bool EmptyPlate, bool Circle) {
  if (!BlockModesEnabled() || Shape == nullptr || FCurrPlate == nullptr) return -1;
  TNestPlate& plate = *FCurrPlate;
  TNestPartGroup* group = AsGroup(Shape);
  // Parts per plate, rounded down: 7 parts at ratio 2 give 3. The minimum counts below are tested
  // against this value.
  const std::int32_t n = Shape->GetAmount() / std::max(1, plate.Ratio());
  const double fill = Shape->GetFillRatio();
  // 1.
  if (!plate.IsRect() || (EmptyPlate && !plate.IsEmpty()) || (!SafeGapOpt.load() && FCoedgeType == 0) ||
      FCoedgeType == 3)
    return -1;
  if (Circle) {
    if ((group != nullptr && Shape->IsLock()) || fill < 0.72 || fill > 0.79 || Shape->GetShapeFeature() != 3 || n < 4)
      return -1;
  } else {
    if (Shape->IsLock() || FNestParam.RotStep > 91 || fill < 0.85 || Shape->GetShapeFeature() != 2 || n < 3)
      return -1;
  }
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return -1;
  TNestPartBlockList& stored = dict->Groups(Shape)->SpecialBlocks();
  // 2.
  const std::int64_t code = plate.SizeCode();
  TNestPartBlock* found = nullptr;
  for (TNestPartBlock* b : Snapshot(stored)) {
    if (b->GetSizeCode() != code) continue;
    // A stored circle block has to be full to be reused here, while a rectangle block of type 0 or
    // 13 is accepted either way.
    if (Circle ? (b->FBlockType == 5 && b->FIsFull) : (b->FBlockType == 0 || b->FBlockType == 13)) {
      found = b;
      break;
    }
  }
  // 3. and 4.
  const double area = plate.AvailArea();
  // c is the number of parts a whole plate holds: the true count of a stored block, or else an
  // estimate rounded down. For rectangles, an area of 10,000 and a box of 950 give 10.
  double c = 0.0;
  if (found != nullptr)
    c = found->NestedParts().Count();
  else if (Circle)
    c = Floor(Shape->NestedEvaluate(area, true) * 0.98);
  else if (Shape->BoundBox().AreaAbs() > 0.0)
    c = Floor(area * 0.95 / Shape->BoundBox().AreaAbs());
  // Must come before the division below; a shape with an empty box leaves c at 0 and ends here.
  if (c <= 0.0) return -1;
  const double r = n / c;
  // Too small a share of a plate is not worth a block. For rectangles, 4 parts out of 10 pass with
  // 0.4 because c is above 7, but 3 out of 7 (about 0.43) fail because small plates need at least
  // 0.5.
  if (Circle ? !(c > 3 && r >= 0.3) : !(c > 4 && r >= 0.3 && (r >= 0.5 || c > 7))) return -1;
  // 5.
  const double gap = FCoedgeType == 2 ? 0.0 : FNestParam.PartGapDist;
  // Nests into a strip at the left edge, full plate height, sized to the share r. The divisors
  // leave some slack: at a plate width of 1000, r = 0.6 gives about 706 and r = 0.4 gives 500.
  auto partial = [&]() -> std::unique_ptr<TNestPartBlock> {
    const double w = FCurrPlateBnd.Width();
    double width = r < 0.5 ? w * r / 0.8 : r < 0.75 ? w * r / 0.85 : w * r / 0.9;
    if (Circle && c > 30 && FCurrPlateBnd.Height() > 0.0 &&
        std::max(FCurrPlateBnd.Width(), FCurrPlateBnd.Height()) / std::min(FCurrPlateBnd.Width(), FCurrPlateBnd.Height()) >
            2.5)
      width *= 0.9;
    if (!Circle && n <= 3) return nullptr;
    // The strip is capped at the plate width, since a high share divided by 0.9 can exceed it.
    const TRect2D rect(FCurrPlateBnd.xmin, FCurrPlateBnd.ymin, FCurrPlateBnd.xmin + std::min(width, w),
                       FCurrPlateBnd.ymax);
    std::unique_ptr<TNestPartBlock> b =
        Circle ? TCircleNester::CircleNest(rect, Shape, false, gap, FNestParam)
               : TBlockNester::SingleRectNest(Shape, rect, gap, false, FNestParam, 3, false);
    // The strip covers part of the plate, so the block is marked as not full whatever the nester
    // set.
    if (b) b->FIsFull = false;
    return b;
  };
  std::unique_ptr<TNestPartBlock> temp;
  TNestPartBlock* block = found;
  // 6.
  if (found == nullptr) {
    // With nearly enough parts the whole plate is nested instead of a strip. 7 parts for a
    // capacity of 8 give 0.875 and qualify; 17 for 20 give 0.85 and get a strip.
    if (r >= 0.9 || (c < 10 && r > 0.85)) {
      std::unique_ptr<TNestPartBlock> whole =
          Circle ? TCircleNester::CircleNest(&plate, Shape, false, gap, FNestParam, false)
                 : TBlockNester::SingleRectNest(Shape, plate, gap, false, FNestParam, 3, false);
      // A full block is worth keeping for later plates of this size and goes to the stored list.
      // One that is not full depends on the current amount, so it is treated as temporary.
      if (whole && whole->FIsFull) {
        whole->FBlockType = Circle ? 5 : (group != nullptr ? 13 : 6);
        block = whole.get();
        stored.AddBlock(std::move(whole));
      } else {
        temp = std::move(whole);
      }
    } else {
      temp = partial();
    }
  } else if (n < found->NestedParts().Count()) {
    // 7.
    const std::int32_t count = found->NestedParts().Count();
    // When few parts are missing, the stored layout is cut down to n; otherwise a new strip is
    // nested. The last argument is true for n = 36 of 40, below min(38, 39), and false for n = 38.
    // If n covers the stored block it is used whole.
    if (r >= 0.9 || (c < 20 && r > 0.85) || (c < 10 && r > 0.8))
      temp = TBlockNester::ExtractPartialBlock(*found, n, true, n < std::min(Floor(count * 0.97), count - 1));
    else
      temp = partial();
  }
  // 8.
  if (temp) {
    // A temporary block takes precedence over the stored one. Its address is read before ownership
    // passes to the dictionary, which must keep it alive beyond this call.
    block = temp.get();
    dict->AddTemp(std::move(temp));
  }
  if (block == nullptr) return -1;
  // 9.
  PlaceRegisterBlock(block, gap > 1e-6 && group != nullptr && group->IsCommoned());
  return -1;
}

std::int32_t TUtilStrategy::NestUseSingleRectBlock(TNestPartShape* Shape, bool EmptyPlate) {
  return NestUseSingleBlock(Shape, EmptyPlate, false);
}

std::int32_t TUtilStrategy::NestUseSingleCircleBlock(TNestPartShape* Shape, bool EmptyPlate) {
  return NestUseSingleBlock(Shape, EmptyPlate, true);
}

}  // namespace quorvan
