// The repeat of a plate layout on the identical plates that follow (TAddStrategy::TryCopyResult,
// declared with the add strategy in strategy/results/AddStrategy.h). It reads the strategy
// driver's plates, modes and blocks and places blocks through it, so it lives with the driver,
// above the add strategy's own folder.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "platform/rtl/NestError.h"
#include "strategy/UtilStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultTree.h"

namespace quorvan {

namespace {

bool InBlockCopySet(std::int32_t t) { return (t >= 0 && t <= 4) || (t >= 20 && t <= 24) || t == 30 || t == 31; }

// WithMode33 settles mode 33 alone: step 5 limits the copy count in that mode too, while the block
// path of step 8 is not refused by it.
bool ModeLimitsCopies(std::uint8_t m, bool WithMode33) {
  switch (m) {
    case 33:
      return WithMode33;
    case 34:
    case 35:
    case 39:
    case 57:
    case 58:
    case 67:
    case 68:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Moves PlateIdx only where it answers true: past a replayed plate with its recorded copies, past
// m new copies at once, or past one plate filled by a block.
bool TAddStrategy::TryCopyResult(TUtilStrategy& Strategy, std::int32_t& PlateIdx) {
  const TNestPlates& plates = *Strategy.FPlates;
  const std::int32_t plateCount = plates.Count();
  if (PlateIdx < 0 || PlateIdx >= plateCount) return false;
  TNestPlate* plate = plates[PlateIdx];
  TResultTree* cur = FResultManager->FCurrNode;
  // 1. Replay of an existing path.
  if (!plate->IsEmpty() && FResultManager->FCheckAvoid) {
    std::int32_t c = 0;
    if (plate->NestedParts().Last()->IsNew() && FNodeCopyInfo.TryGetValue(cur, c)) {
      QV_ASSERT(PlateIdx + c < plateCount, "Trace Back Error!");
      // PlateIdx is the filled source plate here, so the step covers it and its c copies: from 2
      // with c 3 it goes to 6.
      PlateIdx += c + 1;
      return true;
    }
    return false;
  }
  // 2.
  if (PlateIdx == 0) return false;
  TNestPlate* prev = plates[PlateIdx - 1];
  if (!prev->SameAs(*plate, false) || prev->GetIsContinue() || prev->IsEmpty()) return false;
  if (prev->Ratio() > 1 && plate->Ratio() < prev->Ratio()) return false;
  if (plate->Ratio() != 1) return false;
  // 3.
  TShapeCountDict counts;
  for (const TNestedPart* p : prev->NestedParts()) {
    TNestPartShape* origin = p->GetOriginPart();
    if (std::int32_t* c = counts.Find(origin))
      ++*c;
    else
      counts.Add(origin, 1);
  }
  // k counts PlateIdx itself and ends at the first plate that differs, since the copies are
  // consecutive; a null shape leaves it at 1.
  std::int32_t k = 1;
  const TVHPolygon* shape = plate->GetShape();
  for (std::int32_t i = PlateIdx + 1; i < plateCount; ++i) {
    TNestPlate* next = plates[i];
    const TVHPolygon* other = next->GetShape();
    if (next->Ratio() != 1 || shape == nullptr || other == nullptr || !other->IsEqualTo(*shape)) break;
    ++k;
  }
  // 4.
  std::int32_t m = k;
  bool master = false;
  bool possible = true;
  for (const auto& [s, count] : counts) {
    std::int32_t a = s->GetAmount();
    if (auto* part = dynamic_cast<TNestPart*>(s); part != nullptr && s->IsMaster()) {
      // For a master part, growth of its total over InitTotal does not count: amount 5, growth 4
      // and count 2 give 1 / 2 = 0 copies.
      a -= part->GetTotal() - part->InitTotal();
      master = true;
    }
    m = std::min(m, a / count);
    if (m <= 0) {
      possible = false;
      break;
    }
  }
  // 5.
  TUtilStrategy::TBlockFacts facts;
  TNestPartShape* decided = cur->Decide() != nullptr ? cur->Decide()->Part() : nullptr;
  const bool curBlock = decided != nullptr && Strategy.GetBlockFacts(decided, facts);
  if (possible && curBlock && InBlockCopySet(facts.BlockType) &&
      (facts.CutRatio > 1 || ModeLimitsCopies(Strategy.FRectArrayMode, true))) {
    // The previous plate is already one of the CutRatio layouts, so a ratio of 4 allows 3 more. An
    // m of 0 leaves possible true, so the call ends at the m < 1 test, not on the block path.
    m = std::min(m, facts.CutRatio - 1);
    if (ContinuousCopyCount(decided, true) >= facts.CutRatio) m = 0;
  }
  // 6. and 7.
  if (!(master && !possible && prev->Ratio() == 1)) {
    if (!possible) return false;
    if (cur->FBranchId < Strategy.FAutoNestCount) {
      // A node of an earlier branch must repeat its recorded count exactly: with m 5, a recorded 2
      // gives 2 copies and a recorded 6 is refused.
      const std::int32_t recorded = GetNodeCopyCount(cur);
      if (recorded > m) return false;
      m = recorded;
    }
    if (m < 1 || m > k) return false;
    AddResultCopy(prev, m, Strategy.FCompleteCount);
    AttachCopyInfo(cur, m);
    const double rate = prev->Rate(), boxRate = prev->BoundBoxRate();
    for (std::int32_t i = PlateIdx; i < PlateIdx + m; ++i) plates[i]->SetRates(rate, boxRate);
    PlateIdx += m;
    return true;
  }
  // 8. The block path.
  std::int32_t m2 = k;
  // Whole amounts count here, so the master part with amount 5 and count 2 now passes with 2. m2
  // is only a gate, as one plate is filled per call.
  for (const auto& [s, count] : counts) m2 = std::min(m2, s->GetAmount() / count);
  if (m2 <= 0 || !curBlock) return false;
  if (ModeLimitsCopies(Strategy.FRectArrayMode, false) && InBlockCopySet(facts.BlockType) &&
      ContinuousCopyCount(decided, false) >= facts.CutRatio)
    return false;
  TNestPartShape* block = decided;
  auto* group = dynamic_cast<TNestPartGroup*>(decided);
  // The decided group is reused when its member count and hull area match the whole previous
  // plate; otherwise a block is made from that plate.
  const bool same = group != nullptr && group->NestedParts().Count() == prev->NestedParts().Count() &&
                    std::fabs(decided->GetHullArea() - prev->NestedParts().HullArea()) <= 0.0001;
  if (!same) {
    block = Strategy.GenerateBlockFromPlate(prev, *GetCoedgeGroups(Strategy.FAutoNestCount, PlateIdx - 1));
    if (block == nullptr) return false;
  }
  if (Strategy.PlaceRegisterBlock(block, false) < 0) return false;
  PlateIdx += 1;
  TResultTree* node = FResultManager->FCurrNode;
  node->FIsCopy = true;
  if (TNestPlate* p = node->DecidePlate()) p->CalcRate(true);
  return true;
}

}  // namespace quorvan
