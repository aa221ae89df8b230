// The multi-plate methods over the host's plate-space packers: column generation over the seeds of
// the other drivers, the SVC packer and the multi-plate depth-first tree search (see
// BlockNester.h).
//
// Contract of the unit:
// - Every block made here is added to the caller's owning list or freed before the method is
//   left; a colliding block is freed before its error is raised.
// - Column generation opens the five seeding slots and waits on the replaceable clock; the
//   packers run within their seconds on the same clock and end on their stop flags.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

bool Same(double a, double b) { return std::fabs(a - b) <= 0.001; }

// The block of a pattern of a plate-space packer: on the pattern's plate size, jostled one way
// when asked, carried by Count plates, of the kind; a collision frees it and raises Error.
std::unique_ptr<TNestPartBlock> PatternBlock(const TNestedRects& Rects, const TRect2D& Plate, bool Jostle,
                                             std::int32_t Count, std::uint8_t Kind,
                                             const TNestingRectMap& rectMap,
                                             const TNestingAttachTranses& attachTranses, double Gap,
                                             const char* Error) {
  auto block =
      std::make_unique<TNestPartBlock>(TBlockNester::GetDoc(attachTranses), Gap, Plate.Width(), Plate.Height());
  // The pattern is const, so the jostler gets a copy to change. It has to run before
  // GenerateBlock, which builds the block from these rectangles.
  TNestedRects rects = Rects;
  if (Jostle) TBlockNester::RectBlockJostler(rects, Plate, false);
  TBlockNester::GenerateBlock(rects, rectMap, attachTranses, *block);
  block->SetCutRatio(Count);
  block->FBlockType = Kind;
  if (block->CheckCollision(0.03)) throw ENestError(Error);
  return block;
}

}  // namespace

// Sums the plate counts of equal sizes, taking a size and its quarter turn as one. A 2000 × 1000
// space of 2 plates followed by a 1000 × 2000 space of 3 becomes one 2000 × 1000 space of 5: the
// first one seen sets the orientation and the place in the list.
TNestSpaceList TBlockNester::MergeColumnGenerationSpaces(const TNestSpaceList& Spaces) {
  TNestSpaceList merged;
  for (const TNestSpace& space : Spaces) {
    bool kept = false;
    for (TNestSpace& k : merged) {
      const bool straight = Same(k.Width(), space.Width()) && Same(k.Height(), space.Height());
      const bool turned = Same(k.Width(), space.Height()) && Same(k.Height(), space.Width());
      if (straight || turned) {
        k.Ratio += space.Ratio;
        kept = true;
        break;
      }
    }
    if (!kept) merged.Add(space);
  }
  return merged;
}

// Packs the parts of the last block again on a plate cut down to the width they now use, and
// replaces the block only if all of them fit in a clearly smaller width. Each early return leaves
// NestBlocks untouched, because nothing is changed before the new block is complete. PartRects
// supplies the sizes and rectMap the link from shape to position.
void TBlockNester::ImproveLastBlock(const TNestRectList& PartRects, const TNestingRectMap& rectMap,
                                    const TNestingAttachTranses& attachTranses, double Gap,
                                    TNestPartBlockList& NestBlocks) {
  if (NestBlocks.BlockCount() <= 1) return;
  TNestPartBlock* last = NestBlocks.Block(NestBlocks.BlockCount() - 1);
  if (last->CutRatio() != 1 || last->NestedParts().Count() <= 4 || !(last->GetWasteRate() > 0.2)) return;
  TShapeCountDict shapeIndex;
  for (const auto& [id, shape] : rectMap) shapeIndex.AddOrSetValue(shape, id);
  TNestRectList rects;
  TNestingRectMap map;
  std::int32_t total = 0;
  for (const auto& [shape, n] : last->GetShapeUsed()) {
    const std::int32_t* index = shapeIndex.Find(shape);
    if (index == nullptr || *index < 0 || *index >= static_cast<std::int32_t>(PartRects.size())) return;
    TNestRect r = PartRects[static_cast<std::size_t>(*index)];
    // The amount becomes what this block holds, not what the job asks for. The ids are renumbered
    // from 0 in step with map, whose keys GenerateBlock needs to match the nested rectangles to
    // their shapes.
    r.Amount = n;
    r.Id = static_cast<std::int32_t>(rects.size());
    map.Add(r.Id, shape);
    rects.push_back(r);
    total += n;
  }
  if (rects.empty()) return;
  const double oldWidth = last->NestedParts().BoundBox().Width();
  TRect2D plate = last->GetPlateRect();
  // Only a plate wider than high is narrowed. With 2200 used on a 3000 × 1500 plate, the search
  // runs on 2200 × 1500.
  if (plate.Height() < plate.Width() && oldWidth < plate.Width()) plate.xmax = plate.xmin + oldWidth;
  // Method 0 needs many parts of few kinds: 30 parts of 5 kinds pass (30 > 20), while 30 parts of
  // 8 kinds do not (30 > 32 fails) and use method 2.
  const std::int32_t method = total >= 21 && total > 4 * static_cast<std::int32_t>(rects.size()) ? 0 : 2;
  TNestedRects nested;
  const std::int32_t steps = MultiRectBinarySearchAreaNest(rects, plate, Gap, method, nested);
  // The count test keeps parts from being lost in the exchange. The width must also shrink by more
  // than 1 %, so an old width of 2200 needs a result below 2178.
  if (steps <= 0 || nested.Count() < total || !(nested.BoundBox().Width() < 0.99 * oldWidth)) return;
  // Takes the old block's full plate size, not the narrowed search plate.
  auto better = std::make_unique<TNestPartBlock>(GetDoc(attachTranses), Gap, last->PlateX(), last->PlateY());
  GenerateBlock(nested, map, attachTranses, *better);
  // The replacing block stands where the old one stood: the same kind, one plate.
  better->FBlockType = 22;
  better->SetCutRatio(1);
  // Deleted only now, since the new block reads its plate size from last and an exception while
  // building it must leave the old one in the list.
  NestBlocks.DeleteBlock(last);
  NestBlocks.AddBlock(std::move(better));
}

// With a time limit in minutes, the packer gets what is left of it after s seconds, but at least
// 10: NestTime 2 and s = 50 give 70. Otherwise the budget grows with the time already spent,
// within bounds: s = 10 gives 25, s = 40 gives 66, and s = 100 is held at 100.
std::int32_t TBlockNester::SVCSeconds(std::int64_t s, std::int32_t NestTime, bool HasRects) {
  if (NestTime > 0 && HasRects) return static_cast<std::int32_t>(std::max<std::int64_t>(10, NestTime * 60LL - s));
  const double e = static_cast<double>(std::max<std::int64_t>(5, s));
  const auto nint = [](double v) { return static_cast<std::int32_t>(std::nearbyint(v)); };
  if (e < 25.0) return std::max(15, std::min(nint(2.5 * e), 45));
  if (e < 45.0) return std::min(nint(1.65 * e), 75);
  return std::min(nint(1.5 * e), 100);
}

std::int32_t TBlockNester::MultiPlateColumnGeneration(const TNestRectList& PartRects, const TNestSpaceList& Spaces,
                                                      double Gap, const TNestingAttachTranses& attachTranses,
                                                      const TNestingRectMap& rectMap, const TNsParam& NestParam,
                                                      TNestPartBlockList& NestBlocks) {
  if (NestingRects().size() <= 2 || NestingSpaces().Count() <= 2 || Spaces.HasMultiRatio(true)) return -1;
  // The seeding drivers fill a slot only while it is open, so the slots are opened before the wait
  // for them begins.
  for (auto& slot : InitialSolutionStatus) slot.store(SlotOpen);
  WaitTimeOver.store(false);
  // NestTime 2 gives 120 seconds and no limit gives 300. The wait and the packer each receive the
  // whole of t; it is not shared out between them.
  const std::int64_t t = NestParam.NestTime > 0 ? NestParam.NestTime * 60LL : 300;
  if (!WaitForPrepared(t) || IsTerminated()) return -1;

  const TNestSpaceList merged = MergeColumnGenerationSpaces(Spaces);
  std::unique_ptr<TRectSolution> solution;
  {
    TCGRectNest packer(PartRects, merged, Gap);
    packer.RunRectNest(static_cast<double>(t), solution);
  }
  TCGRectNest::Initialize();
  if (solution) {
    solution->MergeSameSolution();
    for (std::int32_t i = 0; i < solution->GetCount(); ++i) {
      const auto& sub = solution->GetSubSolution(i);
      // Parts are shifted only when no gap has to be kept and the pattern itself does not forbid
      // it.
      const bool jostle = Gap == 0.0 && !sub.Key->NoJostle();
      NestBlocks.AddBlock(PatternBlock(sub.Key->Rects(), sub.Key->PlateRect(), jostle, sub.Value, 22, rectMap,
                                       attachTranses, Gap, "Error Block[ColumnGeneration]"));
    }
  }
  NestBlocks.SortByWaste();
  // Must follow the sort, because it looks only at the block that then stands last.
  ImproveLastBlock(PartRects, rectMap, attachTranses, Gap, NestBlocks);
  return NestBlocks.BlockCount();
}

std::int32_t TBlockNester::MultiPlateSVCNest(const TNestRectList& PartRects, const TNestSpaceList& Spaces, double Gap,
                                             const TNestingAttachTranses& attachTranses,
                                             const TNestingRectMap& rectMap, const TNsParam& NestParam,
                                             TNestPartBlockList& NestBlocks) {
  std::int64_t s = 0;
  TNestPartShape* first = nullptr;
  if (rectMap.TryGetValue(0, first) && first != nullptr && first->NestDocument() != nullptr)
    s = first->NestDocument()->Seconds();
  const std::int32_t t = SVCSeconds(s, NestParam.NestTime, !rectMap.IsEmpty());

  TSVCBPRGNest packer(Spaces, PartRects, Gap, t, false, 1);
  TRectSolution solution;
  TShapeRectDict shapeRects;
  for (std::size_t i = 0; i < PartRects.size(); ++i) {
    TNestPartShape* shape = nullptr;
    if (!rectMap.TryGetValue(static_cast<std::int32_t>(i), shape) || shape == nullptr) continue;
    TNestRect r = PartRects[i];
    // The id records the position in PartRects, as in the shape tables the other drivers pass to
    // InitializeSolution.
    r.Id = static_cast<std::int32_t>(i);
    shapeRects.AddOrSetValue(shape, r);
  }
  packer.Nest(solution);
  for (std::int32_t i = 0; i < solution.GetCount(); ++i) {
    const auto& sub = solution.GetSubSolution(i);
    NestBlocks.AddBlock(PatternBlock(sub.Key->Rects(), sub.Key->PlateRect(), Gap < 1e-6, sub.Value, 24, rectMap,
                                     attachTranses, Gap, "Error Block[SVCNest]"));
  }
  NestBlocks.SortByWaste();
  // Marked after the sort so that the flag lands on the block that ends up last; the count test
  // covers a run that made none.
  if (NestBlocks.BlockCount() > 0) NestBlocks.Block(NestBlocks.BlockCount() - 1)->FIsFull = false;
  InitializeSolution(-1, NestBlocks, shapeRects);
  return NestBlocks.BlockCount();
}

// Turns each plate packing into a block by its kind: 0 is built from strips, 1 from a plain
// rectangle list. The answer is the size of the whole list, including blocks that were there
// before the call.
std::int32_t TBlockNester::MultiPlateTreeSearch(const TNestRectList& PartRects, const TNestSpaceList& Spaces,
                                                double Gap, const TNestingAttachTranses& attachTranses,
                                                const TNestingRectMap& rectMap, const TNsParam& NestParam,
                                                TNestPartBlockList& NestBlocks) {
  TMultiRectMultiPlateDFS packer(PartRects, Spaces, Gap, 0, false, 0);
  std::vector<std::int32_t> kinds;
  std::vector<TMultiRectMultiPlateDFS::TPlatePacking> records = packer.Packing(kinds);
  const bool withCoedge = GetCoedgeType(NestParam) == 0 && Gap > 1e-6;
  for (std::size_t i = 0; i < records.size() && i < kinds.size(); ++i) {
    TMultiRectMultiPlateDFS::TPlatePacking& record = records[i];
    auto block = std::make_unique<TNestPartBlock>(GetDoc(attachTranses), Gap, record.Plate.Width(),
                                                  record.Plate.Height());
    if (kinds[i] == 0 && !record.Strips.empty()) {
      // Without coedge the strips are joined and mirrored as one list. The coedge generator takes
      // them separately, so there each strip is mirrored in place.
      if (!withCoedge) {
        TNestedRects joined;
        for (const TNestedRectsDFS& strip : record.Strips) joined.AddRange(strip);
        XMirrorRects(joined, record.Plate);
        GenerateBlock(joined, rectMap, attachTranses, *block);
      } else {
        for (TNestedRectsDFS& strip : record.Strips) XMirrorRects(strip, record.Plate);
        GenerateBlockDFSWithCoedge(record.Strips, rectMap, attachTranses, NestParam, *block);
      }
    } else if (kinds[i] == 1 && !record.Rects.Empty()) {
      GenerateBlock(record.Rects, rectMap, attachTranses, *block);
    }
    // Covers an unknown kind or a packing without rectangles: the empty block is freed here and
    // never reaches the list.
    if (block->NestedParts().Empty()) continue;
    block->FBlockType = 20;
    block->FIsFull = true;
    block->SetCutRatio(record.PlateCount);
    // Checked while the block is still owned here, so the exception frees it; blocks added earlier
    // stay in the list.
    if (block->CheckCollision(0.02)) throw ENestError("Error Block[TreeSearch]");
    NestBlocks.AddBlock(std::move(block));
  }
  return NestBlocks.BlockCount();
}

}  // namespace quorvan
