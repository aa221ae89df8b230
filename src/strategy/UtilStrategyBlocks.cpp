// Placing a precomputed part block whole on the current plate (PlaceBlock, PlaceRegisterBlock),
// what the registration reads of a block, the generation of a block's parts with their common-cut
// groups, the block cut from a plate's placed parts, and the single-shape block learnt from a
// finished plate (UpdateSingleBlock, CanShapeNestUseBlock).
//
// Contract of the unit:
// - PlaceBlock answers 0 placed unturned, 1 placed turned by a quarter turn, -1 not placed (bad
//   block, too few copies, no single position, no part generated, a colliding block, a block that
//   fits nowhere on an empty plate) and -2 no feasible region. Failures of the block itself are
//   warnings ("Error Block: Type: %d, Plate: %d", "Block[%d] Collision" also to the test log,
//   "BAD Block Cannot Be Nested In!!!"), never exceptions; the iteration goes on.
// - The position the scatter placement answers is moved into the plate's box per axis where the
//   block fits by size, and centred on that axis where it does not; a block still sticking out by
//   more than 0.01 is not placed.
// - FPlacementHeuristics, changed for the one scatter call, is restored on every way out;
//   FCoedgedGroups is cleared on every way out.
// - PlaceRegisterBlock owns the generated parts until the registration takes them; parts the
//   tree did not take are freed (or kept aside while the plate's common-cut record may name
//   them).
// - Blocks made here for the copy path and the learnt single-shape blocks are owned by the group
//   clusters (the temporary list, the special-block lists); a replaced learnt block goes to the
//   temporary list, so tree decisions that refer to it stay valid.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/log/ErrorLog.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ShapeKinds.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

TNestPartBlock* AsBlock(TNestPartShape* Shape) { return dynamic_cast<TNestPartBlock*>(Shape); }

// The shift along one axis that brings [lo, hi] into [min, max]: inside where it fits, centred
// where it does not.
double AxisShift(double lo, double hi, double min, double max) {
  if (hi - lo > max - min) return (min + max) / 2.0 - (lo + hi) / 2.0;
  if (lo < min) return min - lo;
  if (hi > max) return max - hi;
  return 0.0;
}

// Restores the placement heuristic when the scatter call ends.
struct THeuristicGuard {
  std::uint8_t& Field;
  std::uint8_t Saved;
  ~THeuristicGuard() { Field = Saved; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Facts and generation

bool TUtilStrategy::GetBlockFacts(TNestPartShape* Shape, TBlockFacts& Facts) {
  TNestPartBlock* block = AsBlock(Shape);
  if (block == nullptr) return IsPartBlock(Shape);
  Facts.Lost = block->FLost;
  Facts.UsageRate = block->NestedParts().Empty() ? 0.0 : block->GetUsageRate();
  Facts.MultiRect = block->IsMultiRectBlock();
  Facts.Commoned = block->IsCommoned();
  Facts.HasCoedgeGroups = !block->CoedgedGroups().empty();
  Facts.BlockType = block->FBlockType;
  Facts.CutRatio = block->CutRatio();
  return true;
}

void TUtilStrategy::GenerateBlockWithCoedge(TNestPartShape* Block, TNestPlate* Plate, const TPoint2D& Trans,
                                            double Radian, TNestedParts& Parts, TCoedgeGroupList& Groups) {
  if (TNestPartBlock* block = AsBlock(Block)) {
    block->GenerateNestedPartsAndCoedgeInfo(Plate, Trans, Radian, Parts, &Groups);
    return;
  }
  Block->GenerateNestedParts(Plate, Trans, Radian, Parts);
}

TNestPartShape* TUtilStrategy::GenerateBlockFromPlate(TNestPlate* Plate, const TCoedgeGroupList& Groups) {
  if (Plate == nullptr || Plate->NestedParts().Empty()) return nullptr;
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return nullptr;
  std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(*Plate, &Groups);
  if (!block) return nullptr;
  TNestPartBlock* ref = block.get();
  dict->AddTemp(std::move(block));
  return ref;
}

// ---------------------------------------------------------------------------------------------
// PlaceBlock

std::int32_t TUtilStrategy::PlaceBlock(TNestPartShape* Shape, TNestedParts& Parts, bool Paired) {
  TNestPartBlock* block = AsBlock(Shape);
  if (block == nullptr || FCurrPlate == nullptr || block->NestedParts().Empty()) return -1;
  TNestPlate& plate = *FCurrPlate;
  const std::int32_t type = block->FBlockType;
  // 1. A block whose rates cannot be measured is as bad as one that overfills its plate.
  bool bad = true;
  try {
    bad = block->GetUsageRate() > 1.001 && block->GetWasteRate() < 0.0;
  } catch (const ENestError&) {
  }
  if (bad) {
    TCerr::W(Format("Error Block: Type: %d, Plate: %d", type, FPlateIdx));
    return -1;
  }
  // 2.
  if (block->GetAmount() / std::max(1, plate.Ratio()) < 1) return -1;
  // 3. A colliding block is refused (a warning, not the end of the job).
  TNestPartShape* first = block->NestedParts()[0]->Part();
  std::int32_t limit = -1;
  if (type == 10) {
    if (TGroupCluster* c = ShapeCluster(first)) limit = c->MaxBlockPartsNum(10);
  }
  const std::int32_t count = block->NestedParts().Count();
  if ((FNestParam.IsAutoTest && FNestParam.CheckCollision) || type >= 30 ||
      (type == 10 && limit > 20 && count > limit * 1.07)) {
    if (block->CheckCollision(0.03)) {
      const std::string text = Format("Block[%d] Collision", type);
      if (FNestParam.TestLog != nullptr) FNestParam.TestLog->SendError(text);
      TCerr::W(text);
      return -1;
    }
  }
  // 4. By size only: the block's own box starts near the origin, the plate's need not (a plate
  // turned by a quarter turn lies at x < 0).
  const TRect2D blockBox = block->BoundBox();
  bool turned = Rect2DHolds(FCurrPlateBnd.InflatedRect(0.006), blockBox, 1e-6) != 3;
  // 5.
  TPaths region = CalcBoundBoxNFP(*block, plate, block->FSource == 1 ? 0.001 : 0.00035, turned);
  // 6.
  if (plate.IsRect() && region.empty()) {
    double margin = type >= 30 ? 0.003 : 0.0025;
    if (block->FSource == 1) margin = FCurrPlateBnd.Width() > 1000.0 ? 0.0035 : 0.0029;
    region = CalcBoundBoxNFP(*block, plate, margin, turned);
    if (region.empty() && plate.IsEmpty()) {
      const double w = FCurrPlateBnd.InflatedRect(0.006).Width();
      turned = std::fabs(w - blockBox.Height()) < std::fabs(w - blockBox.Width());
      if (Rect2DHolds90(FCurrPlateBnd.InflatedRect(0.011), blockBox) == 3)
        region = CalcBoundBoxNFP(*block, plate, plate.IsZeroGap() ? 0.006 : 0.011, turned);
      if (region.empty()) {
        if (FNestParam.IsAutoTest && CalcBoundBoxNFP(*block, plate, 3.0 * margin, turned).empty())
          TCerr::W("BAD Block Cannot Be Nested In!!!");
        return -1;
      }
    }
  }
  // 7.
  if (region.empty() && (!plate.IsRect() || (!plate.IsEmpty() && block->IsSamePart()))) {
    turned = false;
    if (TNestGeometricPack* pack = block->GetGeometricInfo()) {
      TNFP nfp = pack->NestEngine().CalcPartPackAllNFP(*pack, 0.0, plate, ntFine, true, true, false);
      region = std::move(nfp.Paths);
    }
  }
  // 8.
  if (region.empty()) return -2;
  // 9.
  const double angle = turned ? 90.0 : 0.0;
  FCurrNfps->clear();
  NormalizeTPaths(region, *FCurrNfps);
  // 10.
  TArrayInfo info = TArrayInfo::Create(TPoint2D(blockBox.Width(), 0.0), TPoint2D(0.0, blockBox.Height()));
  // 11. and 12.
  TVPoint2DList list;
  {
    THeuristicGuard guard{FPlacementHeuristics, FPlacementHeuristics};
    if (first->GetFillRatio() < 0.5 && type >= 7 && type <= 10 && plate.IsEmpty() && FLeastWidthId >= 0 &&
        FLeastWidthId < FParts->Count()) {
      const double narrow = (*FParts)[FLeastWidthId]->BoundBox().Width() / 2.0;
      if (blockBox.Height() < FCurrPlateBnd.Height() - std::max(2.0 * FNestParam.PartGapDist + 3.0, narrow)) {
        _int1 = block->BorderNestedCount(0);
        _int2 = block->BorderNestedCount(2);
        if (_int1 < _int2 / 2 && _int1 < first->YColCountMin(FCurrPlateBnd.Width())) FPlacementHeuristics = 7;
      }
    }
    list = DoScatterNest(info, block, angle, 1, nullptr);
    // 13.
    FNodeVisited = -1;
    TResultManager* mgr = NestTree();
    if (list.size() == 1) {
      FNodeVisited = mgr->IsPlaceAvoidNode(block, &plate, list, angle);
      if (FNodeVisited >= 0) {
        const TVPoint2DList avoid = list;
        list = DoScatterNest(info, block, angle, 1, &avoid);
        if (list.size() == 1) FNodeVisited = mgr->IsPlaceAvoidNode(block, &plate, list, angle);
      }
    }
  }
  // 14.
  if (list.size() != 1) return -1;
  // The position inside the plate's box.
  TPoint2D trans = list[0];
  const TRect2D at = block->BoundBoxOfAngle(angle).Offset(trans);
  trans.x += AxisShift(at.xmin, at.xmax, FCurrPlateBnd.xmin, FCurrPlateBnd.xmax);
  trans.y += AxisShift(at.ymin, at.ymax, FCurrPlateBnd.ymin, FCurrPlateBnd.ymax);
  const TRect2D moved = block->BoundBoxOfAngle(angle).Offset(trans);
  if (!FCurrPlateBnd.Holds(moved, 0.01)) return -1;
  if (trans.x != list[0].x || trans.y != list[0].y) FNodeVisited = -1;
  // 15.
  *FTranses = {trans};
  FBranchIdx = FNodeVisited;
  FAttachAngle = 0.0;
  FDecideShape = block;
  FDecideAngle = angle;
  FDecideTrans = trans;
  FLineRight = moved.xmax;
  // 16.
  struct TGroupsReset {
    std::unique_ptr<TCoedgeGroupList>& Groups;
    ~TGroupsReset() { Groups.reset(); }
  } reset{FCoedgedGroups};
  FCoedgedGroups.reset();
  const bool ownGroups = !block->CoedgedGroups().empty();
  if (block->GetGapDist() < 1e-12) {
    FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
    FSchemeCoedgeStatus = 2;
  } else if (ownGroups && !FNestParam.CoedgeAll) {
    FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
  } else {
    FSchemeCoedgeStatus = 0;
  }
  // 17.
  const std::int32_t from = Parts.Count();
  GenerateNestScheme(block, FDecideAngle, Parts, FCoedgedGroups.get());
  const std::int32_t made = Parts.Count() - from;
  std::vector<TNestedPart*> generated(Parts.Items().begin() + from, Parts.Items().end());
  // 18.
  if (Paired && FSchemeCoedgeStatus == 0 && made > 0 && made % 2 == 0) {
    FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
    for (std::size_t i = 0; i + 1 < generated.size(); i += 2)
      FCoedgedGroups->push_back(std::make_unique<TGroup<TNestedPart*>>(
          std::vector<TNestedPart*>{generated[i], generated[i + 1]}));
  }
  // 19.
  if (made > 0 && (!FCoedgedGroups || FCoedgedGroups->empty())) {
    if (block->IsCoedgedAll() || (ownGroups && static_cast<std::int64_t>(FMaxCoedgeAmount) > 2LL * made)) {
      FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
      FCoedgedGroups->push_back(std::make_unique<TGroup<TNestedPart*>>(generated));
    } else if (!block->IsCommoned() && ownGroups && made == count) {
      FCoedgedGroups = std::make_unique<TCoedgeGroupList>();
      const TNestedParts& members = block->NestedParts();
      for (const auto& g : block->CoedgedGroups()) {
        auto mapped = std::make_unique<TGroup<TNestedPart*>>();
        if (g->size() >= 2) {
          for (TNestedPart* m : *g) {
            const std::int32_t i = members.IndexOf(m);
            if (i >= 0 && i < made) mapped->push_back(generated[static_cast<std::size_t>(i)]);
          }
        }
        FCoedgedGroups->push_back(std::move(mapped));
      }
    }
  }
  // 20.
  if (made > 0 && FCoedgedGroups) TryCoedgeNest(block, FDecideAngle, Parts);
  // 21.
  if (made > 0 && block->FSource != 1 && plate.IsEmpty() && FNestParam.ScrapFirst) TryFillNestedParts(Parts);
  // 22.
  if (Parts.Count() - from < 1) return -1;
  return turned ? 1 : 0;
}

std::int32_t TUtilStrategy::PlaceRegisterBlock(TNestPartShape* Block, bool Flag) {
  TNestedParts list(false);
  bool registered = false;
  try {
    const std::int32_t r = PlaceBlock(Block, list, Flag);
    if (r >= 0) {
      RegisterResults(FCurrPlate, list);
      registered = true;
      FCompleteCount += list.Count() * std::max(1, FCurrPlate->Ratio());
      UpdateProgress(false);
    }
    ReleaseScheme(list, !registered && !list.Empty());
    return r;
  } catch (...) {
    ReleaseScheme(list, true);
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Single-shape blocks learnt from a plate

bool TUtilStrategy::UpdateSingleBlock() {
  // 1.
  if (FParts->Count() < 2 || FCurrPlate == nullptr || FCurrPlate->ContinueNested() > 0) return false;
  const TNestedParts& placed = FCurrPlate->NestedParts();
  if (placed.Count() < 7) return false;
  TResultTree* curr = NestTree()->FCurrNode;
  if (curr == nullptr || curr->Parent() == nullptr || curr->HasDecideBlock()) return false;
  // 2.
  const TRect2D plateBox = FCurrPlate->BoundBox();
  const TRect2D b = placed.BoundBox();
  if (b.Width() < 0.8 * plateBox.Width() || b.Height() < 0.8 * plateBox.Height() ||
      b.AreaAbs() < 0.85 * plateBox.AreaAbs())
    return false;
  // 3.
  TNestPartShape* s = placed[0]->Part();
  TNestedParts p(false);
  for (TNestedPart* q : placed)
    if (q->Part() == s) p.Add(q);
  if (p.Count() < 6) return false;
  // 4.
  const std::int32_t others = placed.Count() - p.Count();
  bool single = s->GetAmount() > 0 && (others == 0 || p.Count() > 10 * others);
  if (!single) {
    const TRect2D pb = p.BoundBox();
    single = pb.AreaAbs() > 0.925 * b.AreaAbs() && pb.AreaAbs() > 0.8 * plateBox.AreaAbs() &&
             p.HullArea() > 0.93 * placed.HullArea();
  }
  if (!single) return false;
  // 5.
  TGroupClusterDict* dict = GroupDict();
  if (dict == nullptr) return false;
  TNestPartBlockList& list = dict->Groups(s)->SpecialBlocks();
  // Tree decisions may still refer to a replaced block: it moves to the dictionary's temporary
  // list once the block list's lock is let go (the dictionary's lock comes first, never after a
  // block list's).
  std::unique_ptr<TNestPartGroup> replaced;
  {
    TCSGuard lock(list.FCriticalSection);
    TNestPartBlock* old = list.TryGetBlock(12);
    if (old != nullptr && old->NestedParts().Count() >= p.Count()) return false;
    std::unique_ptr<TNestPartBlock> block = TNestPartBlock::GenerateBlock(p, nullptr, true);
    if (!block) {
      TCerr::W("May Error In GenerateBlock");
      return false;
    }
    block->FBlockType = 12;
    if (old != nullptr) {
      list.SetOwnsObjects(false);
      list.DeleteBlock(old);
      list.SetOwnsObjects(true);
      replaced.reset(old);
    }
    list.AddBlock(std::move(block));
  }
  dict->AddTemp(std::move(replaced));
  return false;
}

bool TUtilStrategy::CanShapeNestUseBlock(TNestPartShape* Shape, std::int32_t N) {
  if (Shape == nullptr) return false;
  // 1.
  const std::int32_t i = FPlates->FirstNested();
  if (i < 0) return false;
  TNestPlate* plate = (*FPlates)[i];
  const double r = std::max(1, plate->Ratio());
  const double t = Shape->GetTotal();
  // 2.
  if (!(t / r > N)) return false;
  // 3.
  const double c = (plate->AvailArea() / r) / std::sqrt(Shape->GetHullArea() * Shape->BoundBox().AreaAbs());
  if (!(c >= 4.0 && c < 9999.0)) return false;
  // 4.
  return t / c > 0.78 - std::max(0.0, 0.2 * (0.75 - Shape->GetFillRatio()));
}

}  // namespace quorvan
