// Learning from finished plates and iterations: back-trace points for the branch cycles, a special
// block, shuffles of the part order, the extra-strip start, the key part's usage mean, lowered
// branch-heap keys of poor plates (LearnFromPlate), and after each iteration the order reset,
// shuffles, a layout point and a good option (LearnFromResult).
//
// Contract of the unit:
// - Both run on the driver's thread and only add to lists that outlive the iteration, or move
//   heap keys of the current branch; the nodes' losses stay as they were.
// - The special block is kept only when it holds exactly the shape's total; a block of another
//   part count is freed.
// - Engine and geometry errors pass on.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/plates/PlateRoutines.h"
#include "grouping/Orientation.h"
#include "special/Special90.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// Read here as an iteration limit: the extra-strip step runs up to this iteration, the good-option
// step up to one past it but at least up to 5.
extern std::atomic<std::int32_t> Selection5Start;

namespace {

// Both ends are widened by 1e-6, so a ratio that misses a bound by rounding still passes; NaN
// fails.
bool InRange(double V, double Lo, double Hi) { return V >= Lo - 1e-6 && V <= Hi + 1e-6; }

// Unchecked cast: the caller must know that the node is a TResultTree. Null stays null, so results
// are tested after the cast.
TResultTree* AsTree(TBasicNode* Node) { return static_cast<TResultTree*>(Node); }

}  // namespace

// Works on the plate in hand and on the manager's current node. After the guards no step returns
// early: each one tests its own conditions, so several can fire for the same plate.
void TUtilStrategy::LearnFromPlate() {
  if (FNestParam.OptimizeCount < 7 || FCurrPlate == nullptr) return;
  TResultManager* M = NestTree();
  if (M == nullptr) return;
  TNestPlate* P = FCurrPlate;
  const TNestedParts& parts = P->NestedParts();
  const std::int32_t n = parts.Count();
  TNestPartShape* first = n > 0 ? parts[0]->Part() : nullptr;
  TResultTree* curr = M->FCurrNode;
  const double plateBndArea = FCurrPlateBnd.AreaAbs();
  // A negative continued count is taken as none.
  const std::int32_t cont = std::max(0, P->ContinueNested());
  const bool level = FNestParam.StrategyLevel > 0;
  // A. Not-full blocks.
  if (level && FRectArrayMode == 30 && FPlacementHeuristics != 30 && FUseTraceNode == -1 && n > 2 && curr != nullptr &&
      curr->HasNotFullBlock()) {
    auto* s = AsTree(TBasicNode::LastPlateNode(curr));
    if (s != nullptr) {
      FGoodBackTraces->push_back(TBackTraceNode::Create(s, 30));
      // Share of the plate's bounding area covered by the box around its placed parts. A plate
      // without area gives 0, which fails both thresholds below.
      const double r = plateBndArea > 0.0 ? parts.BoundBox().AreaAbs() / plateBndArea : 0.0;
      // With a plate area of 1,000,000, the second point needs a box over 900,000 and more than
      // 10,000 of unnested area, or a box over 350,000 and at least four decisions on this plate.
      if ((r > 0.9 && FParts->UnnestedArea(0) > 0.01 * plateBndArea) || (r > 0.35 && curr->SamePlateDecideCount() > 3)) {
        TResultTree* c = n > 1 ? s->ChildBranchNode() : nullptr;
        if (c != nullptr && c->Decide() != nullptr && dynamic_cast<TNestPartBlock*>(c->Decide()->Part()) != nullptr)
          FGoodBackTraces->push_back(TBackTraceNode::Create(c, 30));
      }
    }
  }
  // B. A special block of the first shape (the shape of the plate's first part); the lock test
  // alone asks the first shape of the part order.
  TNestPartShape* S = first;
  TNestPartShape* leading = FParts->Count() > 0 ? (*FParts)[0] : nullptr;
  // The height is tested before it divides. The first run must cover nearly the whole plate but
  // not all of it: n = 20 gives min(17, 18), so 17 to 19 parts, and n = 60 gives min(57, 54), so
  // 54 to 59. The search for type 21 keeps a second block from being built while the first one's
  // trace is listed.
  if (level && FAutoNestCount <= 1 && FPlates->Count() == 1 && cont <= 0 && FCurrPlateHeight > 0.0 &&
      FCurrPlateWidth / FCurrPlateHeight > 1.5 && n >= 12 && n <= 90 && S != nullptr &&
      InRange(S->GetFillRatio(), 0.4, 0.8) && P->FirstNestNum() < n && leading != nullptr && !leading->IsLock() &&
      FNestParam.AngleStep <= 90 && plateBndArea > 0.0 && InRange(parts.HullArea() / plateBndArea, 0.5, 0.8) &&
      P->FirstNestNum() >= std::min(n - 3, static_cast<std::int32_t>(std::nearbyint(0.9 * n))) &&
      FGoodBackTraces->FindNodeType(21) == -1 && FParts->UnnestedCount(0) >= 1 &&
      !(FNestParam.CanCoedge && S->CanCoedge(FNestParam.CoedgeMinLength, FNestParam.CoedgeType == 1))) {
    // _d1, _d2 and _int1 are scratch members of the driver, so earlier values are lost here. The
    // angle stays 0 unless the part may turn in steps below 90 degrees, is unlocked and fills less
    // than 0.75 of its hull.
    _d1 = 0.0;
    if (FNestParam.AngleStep < 90 && !S->IsLock() && S->GetFillRatio() < 0.75)
      _d1 = orientation::CalcRegularAngle(S->GetGeometricInfo()) + 90.0;
    // Cleared before the call because it is judged afterwards: a value left at 0 fails the lower
    // bounds below and no block is built.
    _d2 = 0.0;
    _int1 = XFirstNest(*S, *P, _d1, FNestParam.PartGapDist, _d2);
    const std::int32_t total = S->GetTotal();
    const double len = S->Length();
    // The total must lie close to the count just found: for 20 it may be 18 to 21. For a part 1000
    // long, _d2 must also fall strictly between 210 and 330.
    if (_int1 >= P->FirstNestNum() && total >= _int1 - 2 && total <= _int1 + 1 && _d2 > 0.06 * FCurrPlateHeight &&
        _d2 > 0.21 * len && _d2 < 0.33 * len) {
      std::unique_ptr<TNestPartBlock> block = TSpecial90::NestSpecial(S, P, _d1, total, FNestParam.PartGapDist);
      TGroupCluster* cluster = ShapeCluster(S);
      if (block != nullptr && block->NestedParts().Count() == total && cluster != nullptr) {
        // The type is set before the move, since the pointer is empty afterwards. It is the same
        // 21 that the trace below carries.
        block->FBlockType = 21;
        cluster->SpecialBlocks().AddBlock(std::move(block));
        FGoodBackTraces->push_back(TBackTraceNode::Create(M->FRoot, 21));
      }
    }
  }
  // C. First-shape shuffle.
  if (FAutoNestCount == 0 && FPlateIdx == 0 && FParts->Count() > 2 && curr != nullptr && curr->Decide() != nullptr) {
    TNestPartShape* s0 = (*FParts)[0];
    TNestPartShape* s1 = (*FParts)[1];
    // The leading shape is used up, while the second is partly placed and still outweighs it. With
    // hull 100 and total 4 the first weighs 400, so a second shape of hull 50 needs at least 9
    // parts left.
    if (s0->GetAmount() == 0 && s1->GetFillRatio() > 0.85 && curr->Decide()->Part() == s1 &&
        dynamic_cast<TNestPart*>(s0) != nullptr && dynamic_cast<TNestPart*>(s1) != nullptr && s1->GetAmount() > 0 &&
        s1->GetAmount() < s1->GetTotal() &&
        s1->GetAmount() * s1->GetHullArea() > s0->GetHullArea() * s0->GetTotal()) {
      TShuffleNodes& list = M->FShuffleNodes;
      // Only the front entry is checked for the root, which suffices to stop a repeat as long as
      // this node stays in front.
      if (list.empty() || list.front()->ShuffleNode != M->FRoot)
        list.insert(list.begin(), std::make_unique<TShuffleNode>(0, 1, M->FRoot, -1));
    }
  }
  // D. Extra-strip start.
  const double rate = P->Rate();
  if (FAutoNestCount <= Selection5Start.load() && FAutoNestCount != 1 && FRectRatio < 2 && rate > 72.0 && rate < 90.0 &&
      P->FirstNestNum() > 1 && n > 2 && n < 15 && first != nullptr && first->GetHullArea() > FAvgPartArea) {
    const std::int32_t e = CalcExtraStrip(first, P);
    // The start is set once, at the first plate that qualifies; -1 means not set. A rate of 80 is
    // enough by itself, while 87 also needs a positive strip count.
    if (FExtraStripStart == -1 && (e > 0 || rate < 85.0)) FExtraStripStart = FPlateIdx;
  }
  // E. Key part usage.
  if (FAutoNestCount == 0 && FKeyPart != nullptr && n == 3 && parts[0]->Part() == FKeyPart &&
      parts[1]->Part() == FKeyPart)
    FKeyUsageMean.Move(rate);
  // F. Poor plate: lower the heap keys of the decision and of its parent.
  const double E = FAddStrategy.load()->FAreaEnlighten->FCurrEmptyArea;
  // The last plate is left out. The empty area must exceed 1.25 times the first part's hull, so E
  // is positive below and the keys can only go down.
  if (FAutoNestCount < 8 && n > 1 && n <= 3 && rate < 50.0 && FPlateIdx < FPlates->Count() - 1 && curr != nullptr &&
      curr != M->FRoot && curr->Decide() != nullptr && curr->Decide()->Part()->GetAmount() > 0 && first != nullptr &&
      E > 1.25 * first->GetHullArea()) {
    if (!curr->GetOnlyOneChoice()) {
      // A node without an entry in the current branch's heap is passed over.
      if (TTarjanNode* e = M->CurrBranchEntry(curr)) {
        const double f = curr->Decide()->Part()->GetFillRatio();
        // Parts that fill their hull well lower the key less: a fill ratio of 0.9 takes off 0.3 E,
        // one of 0.8 or below the full E.
        const double v = f > 0.8 ? (1.2 - f) * E : E;
        M->DecreaseNodeKey(curr, e->Key() - v);
      }
    }
    auto* parent = AsTree(curr->Parent());
    if (parent != nullptr && !parent->GetOnlyOneChoice()) {
      // Taking off the key's own magnitude as well puts the parent below zero whatever its key
      // was: with E = 50, a key of 100 becomes -50 and a key of -100 becomes -250.
      if (TTarjanNode* e = M->CurrBranchEntry(parent)) M->DecreaseNodeKey(parent, e->Key() - (E + std::fabs(e->Key())));
    }
  }
  // G.
  if (FNestParam.OptimizeCount > 8) UpdateSingleBlock();
  // H. A continued plate that took one part only.
  if (FNestParam.StrategyLevel >= 1 && cont > 8 && FPlateIdx < FPlates->Count() - 1 && curr != nullptr &&
      curr->NestedParts().Count() == 1 && n - cont == 1 && !FParts->NestedOver())
    M->AdjustNodeLost(curr, curr->FLost / 10.0);
}

// The order reset runs only when Updated is false, the search for an untried shape in both cases,
// and all later steps only when it is true. Shuffle nodes store positions in the part order, so
// nothing here may reorder the parts once nodes have been made.
void TUtilStrategy::LearnFromResult(bool Updated) {
  TResultManager* M = NestTree();
  if (M == nullptr) return;
  const std::int32_t iter = FAutoNestCount;
  const bool deep = FNestParam.OptimizeCount > 7;
  TOneResult* last = M->ResultCount() > 0 ? M->Result(M->ResultCount() - 1) : nullptr;
  // 1. Order reset.
  if (FNestOrderHeuristics == 4 && !Updated) {
    // Sorting comes before the next step, which stores positions of this order in its shuffle
    // node. Clearing the mode keeps the sort from repeating until the mode is 4 again.
    FParts->SortByArea(true);
    FNestOrderHeuristics = 0;
  }
  // 2. Untried big shapes.
  if (iter < 5 && deep && FPlates->Count() > 1 && last != nullptr && !last->Completed &&
      last->PlateCount < FPlates->Count()) {
    const std::int32_t big = FParts->Biggest();
    // Without a biggest part the limit is 0, so the hull test below skips every shape.
    const double bigHull = big >= 0 ? (*FParts)[big]->GetHullArea() : 0.0;
    for (std::int32_t i = 0; i < FParts->Count(); ++i) {
      TNestPartShape* s = (*FParts)[i];
      // Passes only a plain part of which nothing is placed yet, smaller than the biggest and able
      // to fit the first plate.
      if (dynamic_cast<TNestPart*>(s) == nullptr || s->GetAmount() == 0 || s->GetAmount() != s->GetTotal() ||
          s->GetHullArea() >= bigHull || !(*FPlates)[0]->CanHold(s))
        continue;
      auto node = std::make_unique<TShuffleNode>(i, -1, M->FRoot, -1);
      node->Priority = 1;
      M->FShuffleNodes.push_back(std::move(node));
      // At most one such node is added per call.
      break;
    }
  }
  if (!Updated) return;
  // 3. Layout point.
  if (iter == 0 && deep && FNestParam.StrategyLevel > 0 && TResultManager::FinaleIsLayout1(M->FCurrNode)) {
    if (TResultTree* t = M->FCurrNode->TraceNode1()) FGoodBackTraces->push_back(TBackTraceNode::Create(t, 7));
  }
  // 4. A good option beside the first part of one plate.
  if (iter < 9 && deep && iter <= std::max(5, Selection5Start.load() + 1) && last != nullptr) {
    // The copies must exceed this limit: 30 plates give 5, 80 plates give 8.
    const std::int32_t lim = std::max(5, last->PlateCount / 10);
    for (const auto& [Q, copy] : last->PlateCopyInfo) {
      auto* plate = const_cast<TNestPlate*>(Q);
      double qRate = 0.0;
      last->PlatesRate.TryGetValue(plate->GetID(), qRate);
      if (copy.Amount <= lim || plate->NestedParts().Empty() || plate->NestedParts()[0]->Part() == FKeyPart ||
          qRate >= 76.0 || !plate->IsRect())
        continue;
      TNestedPart* p = plate->NestedParts()[0];
      TNestPartShape* s = p->Part();
      const TRect2D sb = s->BoundBox(), pb = p->BoundBox(), qb = plate->BoundBox();
      const double ratio = plate->GetWidth() > 0.0 ? s->Length() / plate->GetWidth() : 0.0;
      // Looks for two long, well-filled parts lying across the plate: on a plate 1000 wide the
      // part is between 650 and 1000 long, and its placed box is wide where the plate is tall, or
      // the reverse.
      if (s->GetFillRatio() > 0.9 && plate->AvailArea() > 0.0 && sb.AreaAbs() / plate->AvailArea() > 0.28 &&
          plate->FirstNestNum() == 2 && ratio > 0.65 && ratio < 1.0 &&
          (pb.Width() > pb.Height()) != (qb.Width() > qb.Height())) {
        auto* node = AsTree(TBasicNode::LastPlateNode(static_cast<TBasicNode*>(copy.Node)));
        if (node != nullptr) {
          const TVPoint2DList at = {p->Trans()};
          auto option = std::make_unique<TNestedOption>(s, plate, node, &at, p->Radian() * 180.0 / std::numbers::pi, 0);
          option->SetOption(0, iter <= 1 ? 2 : 3);
          option->FPlateRate = qRate;
          // Equal options are taken out first so that the new one replaces them. Walking downwards
          // keeps the positions still to be visited valid after an extraction.
          for (std::int32_t i = FGoodNodes->LastPriorityLarger(1); i >= 0; --i)
            if (i < FGoodNodes->Count() && (*FGoodNodes)[i]->IsSame(*option)) FGoodNodes->Extract(i);
          FGoodNodes->Add(std::move(option), true);
        }
      }
      // Only the first plate that passes the filter is examined, even when it yields no option.
      break;
    }
  }
  // 5. Single-part plates.
  if (iter < 9 && deep) {
    std::vector<std::int32_t> remembered;
    // Indexed by position in the part order, this marks the shapes listed during this call, so
    // that the spreading below does not list one twice.
    std::vector<bool> marked(static_cast<std::size_t>(FParts->Count()), false);
    std::int32_t c = 0;
    TShuffleNodes& list = M->FShuffleNodes;
    for (std::int32_t qi = 0; qi < FPlates->Count() && c < 5; ++qi) {
      TNestPlate* Q = (*FPlates)[qi];
      if (Q->NestedParts().Empty()) break;
      if (Q->NestedParts().Count() != 1) continue;
      TNestPartShape* s = Q->NestedParts()[0]->Part();
      if (dynamic_cast<TNestPart*>(s) == nullptr) continue;
      // Counted before the size tests, so rejected plates also use up the limit of five.
      ++c;
      const double lastHull = FParts->Count() > 0 ? (*FParts)[FParts->Count() - 1]->GetHullArea() : 0.0;
      // The cap of six applies only here; the neighbours added further down may take the list
      // beyond it.
      if (list.size() >= 6 || s->GetHullArea() <= 1.1 * lastHull || s->GetWidth() <= 0.5 * Q->BoundBox().Height() ||
          s->GetHullArea() <= 0.3 * Q->AvailArea())
        continue;
      bool pointed = false;
      for (const auto& sh : list)
        pointed = pointed || (sh->ShuffleId >= 0 && sh->ShuffleId < FParts->Count() && (*FParts)[sh->ShuffleId] == s);
      // A shape that is already listed ends the walk over the plates, not just the turn of this
      // plate.
      if (pointed) break;
      const std::int32_t k = FParts->IndexOf(s);
      if (k < 0) continue;
      list.push_back(std::make_unique<TShuffleNode>(k, -1, M->FRoot, -1));
      marked[static_cast<std::size_t>(k)] = true;
      bool same = false;
      for (std::int32_t r : remembered) same = same || (*FParts)[r]->SameAs(s);
      // Only the first of several equal shapes is remembered as a starting point, though each of
      // them gets its own node above.
      if (!same) remembered.push_back(k);
    }
    for (std::int32_t k : remembered) {
      // Adds the neighbour at m if it has the same hull, and returns false to stop the walk
      // otherwise. From k = 4 with equal hulls at 3 and 2 but not at 1, it adds 3 and 2 and stops.
      // A marked neighbour stops it too, even if equal hulls lie beyond.
      auto follow = [&](std::int32_t m) {
        if (marked[static_cast<std::size_t>(m)] || !(*FParts)[m]->SameHull((*FParts)[k])) return false;
        marked[static_cast<std::size_t>(m)] = true;
        list.push_back(std::make_unique<TShuffleNode>(m, -1, M->FRoot, -1));
        return true;
      };
      for (std::int32_t m = k - 1; m >= 0 && follow(m); --m) {
      }
      for (std::int32_t m = k + 1; m < FParts->Count() && follow(m); ++m) {
      }
    }
    // The whole list is sorted, older nodes included; the stable sort keeps entries that compare
    // equal in their order of arrival.
    if (!remembered.empty())
      std::stable_sort(list.begin(), list.end(), [](const auto& A, const auto& B) {
        return TShuffleNodes::CompareById(*A, *B) < 0;
      });
  }
  // 6. The last small part.
  if (deep && iter < 9 && FRectRatio > 2 && FParts->Count() < 11 && FAMountCount < 25) {
    const bool onePlate = FPlates->Count() == 1;
    // For example 20 parts wanted and 19 completed on a single plate.
    const bool oneLeft = onePlate && FAMountCount - FCompleteCount == 1;
    if (oneLeft || (const_cast<TNestPlates*>(FPlates)->PlateNestOnlyOne(1) && last != nullptr && last->Completed)) {
      TNestPartShape* s = nullptr;
      // With one plate the shape is the first that has one part left; with more it is that of the
      // first part on the second plate.
      if (onePlate) {
        for (TNestPartShape* x : FParts->Items())
          if (x->GetAmount() == 1) {
            s = x;
            break;
          }
      } else if (FPlates->Count() > 1 && !(*FPlates)[1]->NestedParts().Empty()) {
        s = (*FPlates)[1]->NestedParts()[0]->Part();
      }
      const std::int32_t k = s != nullptr ? FParts->IndexOf(s) : -1;
      TShuffleNodes& list = M->FShuffleNodes;
      // A found position proves that the order is not empty, so reading its first shape is valid.
      // A hull of 10 needs a first shape above 50. Only the last entry is compared, which stops
      // direct repeats; the node also records the index of the latest result, where the other
      // steps pass -1.
      if (s != nullptr && k >= 0 && dynamic_cast<TNestPart*>(s) != nullptr && s->GetHullArea() < FAvgPartArea &&
          (*FParts)[0]->GetHullArea() > 5.0 * s->GetHullArea() && (list.empty() || list.back()->ShuffleId != k))
        list.push_back(std::make_unique<TShuffleNode>(k, -2, M->FRoot, M->ResultCount() - 1));
    }
  }
}

}  // namespace quorvan
