// The seed pool of column generation: a driver's block list becomes suites (block, plates), the
// rest amounts are packed into further blocks, neighbouring suites of the same parts merge, and
// the suites' patterns become one seed kept by the pool and handed to the column-generation
// packer (see BlockNester.h). Also the plates of a job as packer spaces.
//
// Contract of the unit:
// - A seeding slot is taken by one compare-exchange (negative -> SlotSeeding), so of several
//   drivers that seed the same slot at once only one seeds; the taker leaves the slot at SlotDone
//   on every path.
// - The pool (InitialNestSolution) owns the seed until Finalize; the packer keeps its own copy.
// - The blocks made for the rest amounts belong to the caller's list; the suites only borrow
//   blocks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

// Leaves the slot at SlotDone when the scope ends, however it ends.
class TSlotDoneGuard {
 public:
  explicit TSlotDoneGuard(std::atomic<std::int32_t>* Slot) : FSlot(Slot) {}
  ~TSlotDoneGuard() {
    if (FSlot != nullptr) FSlot->store(TBlockNester::SlotDone);
  }
  TSlotDoneGuard(const TSlotDoneGuard&) = delete;
  TSlotDoneGuard& operator=(const TSlotDoneGuard&) = delete;

 private:
  std::atomic<std::int32_t>* FSlot;
};

bool AnyRestLeft(const TShapeCountDict& Rest) {
  for (const auto& entry : Rest)
    if (entry.second > 0) return true;
  return false;
}

void GiveBack(TShapeCountDict& Rest, TNestPartBlock& Block, std::int32_t Times) {
  for (const auto& [shape, n] : Block.GetShapeUsed()) {
    std::int32_t* rest = Rest.Find(shape);
    if (rest != nullptr) *rest += Times * n;
  }
}

// Packs the rest amounts on Space into blocks appended to ExtraBlocks.
void FillRestBlocks(TShapeCountDict& Rest, const TShapeRectDict& shapeRects, const TNestSpace& Space,
                    TNestPartBlockList& ExtraBlocks) {
  bool produced = true;
  while (produced && AnyRestLeft(Rest) && !TBlockNester::IsTerminated()) {
    TNestRectList rects;
    TNestingRectMap map;
    for (const auto& [shape, rect] : shapeRects) {
      const std::int32_t* rest = Rest.Find(shape);
      if (rest == nullptr || *rest < 1) continue;
      TNestRect r = rect;
      r.Amount = *rest;
      r.Id = static_cast<std::int32_t>(rects.size());
      map.Add(r.Id, shape);
      rects.push_back(r);
    }
    if (rects.empty()) break;
    const TNestingAttachTranses& attach = TBlockNester::NestingAttachTranses();
    const double gap = TBlockNester::NestingGap();
    std::unique_ptr<TNestPartBlock> block =
        TBlockNester::MultiRectDFSBlockGen(rects, map, attach, Space, gap, 0, true, false);
    if (!block) block = TBlockNester::DynamicSmartBlockGen(rects, map, attach, Space, gap, 0.01, false);
    produced = block != nullptr;
    if (!block) break;
    for (const auto& [shape, n] : block->GetShapeUsed()) {
      std::int32_t* rest = Rest.Find(shape);
      if (rest != nullptr) *rest -= n;
    }
    ExtraBlocks.AddBlock(std::move(block));
  }
}

}  // namespace

void TBlockNester::InitializeSolution(std::int32_t index, const TNestPartBlockList& Blocks,
                                      const TShapeRectDict& shapeRects) {
  std::atomic<std::int32_t>* slot = nullptr;
  if (index >= 0 && index <= 4) {
    slot = &InitialSolutionStatus[static_cast<std::size_t>(index)];
    std::int32_t current = slot->load();
    do {
      if (current >= SlotSeeding) return;
    } while (!slot->compare_exchange_weak(current, SlotSeeding));
  }
  TSlotDoneGuard done(slot);
  if (!Blocks.IsSameSize()) return;
  TNestPartBlockList extra;  // owns the blocks made for the rest
  const TBlockSuiteList suites = CreateInitialBlockSuite(Blocks, extra, shapeRects);
  AddToSolution(suites, shapeRects);
}

TBlockSuiteList TBlockNester::CreateInitialBlockSuite(const TNestPartBlockList& Blocks,
                                                      TNestPartBlockList& ExtraBlocks,
                                                      const TShapeRectDict& shapeRects) {
  TBlockSuiteList suites;
  const std::vector<TNestPartBlock*> blocks = Blocks.Blocks();
  if (blocks.size() < 2 || IsTerminated()) return suites;
  bool allOne = true;
  for (TNestPartBlock* block : blocks) {
    allOne = allOne && block->CutRatio() == 1;
    suites.push_back({block, block->CutRatio()});
  }
  TShapeCountDict rest;
  for (const auto& entry : shapeRects) rest.AddOrSetValue(entry.first, entry.first->GetTotal());

  if (!allOne) {
    for (const TBlockSuite& suite : suites)
      for (const auto& [shape, n] : suite.Block->GetShapeUsed()) {
        std::int32_t* r = rest.Find(shape);
        if (r != nullptr) *r -= suite.Suite * n;
      }
  } else {
    for (TBlockSuite& suite : suites) {
      std::int32_t k = MaxInt;
      const TShapeCountDict& used = suite.Block->GetShapeUsed();
      for (const auto& [shape, n] : used) {
        const std::int32_t* r = rest.Find(shape);
        k = std::min(k, (r != nullptr ? *r : 0) / n);
        if (k <= 1) break;
      }
      if (k == 0) {
        TCerr::W("Amount Error in FUNC[InitializeSolution]");
        return suites;
      }
      for (const auto& [shape, n] : used) {
        std::int32_t* r = rest.Find(shape);
        if (r != nullptr) *r -= k * n;
      }
      suite.Suite = k;
    }
  }

  if (AnyRestLeft(rest)) {
    TNestPartBlock* last = suites.back().Block;
    const TNestSpace space(TRect2D(0.0, 0.0, last->PlateX(), last->PlateY()), 1, false);
    if (!last->FIsFull) {
      GiveBack(rest, *last, suites.back().Suite);
      suites.pop_back();
    }
    const std::int32_t before = ExtraBlocks.BlockCount();
    FillRestBlocks(rest, shapeRects, space, ExtraBlocks);
    for (std::int32_t i = before; i < ExtraBlocks.BlockCount(); ++i) {
      TNestPartBlock* block = ExtraBlocks.Block(i);
      suites.push_back({block, block->CutRatio()});
    }
  }

  for (std::size_t i = suites.size(); i-- > 1;) {
    if (suites[i].Block->NestedParts().SameAs(suites[i - 1].Block->NestedParts())) {
      suites[i - 1].Suite += suites[i].Suite;
      suites.erase(suites.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return suites;
}

bool TBlockNester::AddToSolution(const TBlockSuiteList& Suites, const TShapeRectDict& shapeRects) {
  auto seed = std::make_unique<TRectSolution>();
  for (const TBlockSuite& suite : Suites) {
    std::unique_ptr<TNestedRects> rects = suite.Block->CalcNestedRects(shapeRects);
    seed->AddSubSolution(std::make_unique<TRectPattern>(std::move(*rects), suite.Block->GetPlateRect()),
                         suite.Suite);
  }
  if (seed->GetCount() < 3 || IsTerminated()) return false;
  TCGRectNest::AddIntialSolution(*seed);
  if (TLockedSolutionList* pool = InitialNestSolution()) pool->Add(std::move(seed));
  return true;
}

TNestSpaceList TBlockNester::GetNestSpaces(TNestPlates& Plates, std::int32_t MaxRatio) {
  TNestSpaceList spaces;
  for (std::int32_t i = 0; i < Plates.Count(); ++i) {
    TNestPlate* plate = Plates[i];
    if (!plate->IsRect() || plate->ContinueNested() >= 1 || plate->Ratio() > MaxRatio) continue;
    const TRect2D box = plate->BoundBox();
    spaces.Add(TNestSpace(TRect2D(0.0, 0.0, box.Width(), box.Height()), plate->Ratio(), plate->IsUdf()));
  }
  return spaces;
}

std::vector<TRect2D> TBlockNester::GetRectPlates(TNestPlates& Plates, std::int32_t MaxRatio) {
  std::vector<TRect2D> rects;
  for (const TNestSpace& space : GetNestSpaces(Plates, MaxRatio)) rects.push_back(space.Rect);
  return rects;
}

}  // namespace quorvan
