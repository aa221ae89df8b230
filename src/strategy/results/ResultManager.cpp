/*
 * Keeps the books of a tree search over partial layouts and bounds the memory they take. An
 * iteration opens a heap with StartNewBranch, moves the cursor FCurrNode down one node per
 * RegisterPlaceResult, and closes with AddOneResult, which ranks the heap by the new result. The
 * repeat lookups answer a child index in the form RegisterPlaceResult takes, so a known placement
 * can be replayed instead of stored twice. In FNodeHeaps the ranked heaps stand in front, worst
 * first, and heaps still without a judge stand behind them; AddOneResult and BoundHeaps rely on
 * that order. TrimTree marks what can still be reached and frees the rest.
 */
#include "strategy/results/ResultManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ShapeKinds.h"

namespace quorvan {

namespace {

// Placed parts one copy of the shape yields: the member count of a group, else 1.
std::int32_t PartsPerCopy(TNestPartShape* Shape) {
  // A group whose member count comes out as 0 still counts as one part, so the expected part
  // counts built from this never collapse to zero through the shape.
  TNestPartGroup* g = AsGroup(Shape);
  return g != nullptr ? std::max(1, GroupMemberCount(g)) : 1;
}

// Gap measured the short way round the circle: 359.5 and 0.5 differ by 359 after normalising, and
// min(359, 1) gives 1.
double AngleGap(double a, double b) {
  const double d = std::fabs(TMathUtils::NormDeg(a) - TMathUtils::NormDeg(b));
  return std::min(d, 360.0 - d);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TNodeHeap

TTarjanNode* TNodeHeap::InsertOneNode(std::unique_ptr<TTarjanNode> Entry) {
  // The node is read before the move, because Entry is empty once the heap has taken it.
  const TResultTree* node = Entry ? NodeOf(Entry.get()) : nullptr;
  TTarjanNode* e = Insert(std::move(Entry));
  FNodeDict[node] = e;
  FWeight += NodeWeight(node);
  FBytes += NodeBytes(node);
  // Counts insertions and is not lowered when an entry leaves, unlike the weight and the bytes; an
  // entry that AdjustNodeLost replaces therefore counts again.
  ++FNodeAmount;
  return e;
}

// The entry is compared as well as the node, so removing an older entry does not lose the record
// of a newer one for the same node.
void TNodeHeap::Forget(const TTarjanNode* Entry) {
  auto it = FNodeDict.find(NodeOf(Entry));
  if (it != FNodeDict.end() && it->second == Entry) FNodeDict.erase(it);
}

// The dictionary and both totals are brought up to date here, while the entry still names its
// node; the entry then belongs to the caller.
std::unique_ptr<TTarjanNode> TNodeHeap::ExtractMin() {
  std::unique_ptr<TTarjanNode> e = TFHeap::ExtractMin();
  if (e) {
    Forget(e.get());
    FWeight -= NodeWeight(NodeOf(e.get()));
    FBytes -= NodeBytes(NodeOf(e.get()));
  }
  return e;
}

void TNodeHeap::DeleteEntry(TTarjanNode* Entry) {
  // An entry that is not inside must not lower the totals. The bookkeeping comes before the base
  // call because the entry is gone after it.
  if (Contains(Entry)) {
    Forget(Entry);
    FWeight -= NodeWeight(NodeOf(Entry));
    FBytes -= NodeBytes(NodeOf(Entry));
  }
  TFHeap::DeleteEntry(Entry);
}

TTarjanNode* TNodeHeap::EntryOf(const TResultTree* Node) const {
  auto it = FNodeDict.find(Node);
  return it == FNodeDict.end() ? nullptr : it->second;
}

std::int32_t NodeCountToHead(const TOneResult* Result) {
  if (Result == nullptr || Result->Source == nullptr || Result->Head == nullptr)
    throw ENestError("Error input for NodeCountToHead");
  const auto* leaf = static_cast<const TResultTree*>(Result->Source);
  const auto* head = static_cast<const TResultTree*>(Result->Head);
  return leaf->NodeCountUntil(head);
}

// On equal scores the result with fewer steps from leaf to head ranks lower: 3 steps against 5
// gives -1. A heap without judge raises, so such heaps must be kept out of any sorted search.
std::int32_t TSearchNodeHeaps::CompareByJudge(const TNodeHeap& A, const TNodeHeap& B) {
  if (A.FJudge == nullptr || B.FJudge == nullptr) throw ENestError("Error input for NodeCountToHead");
  const std::int32_t c = A.FJudge->CompareTo(*B.FJudge);
  if (c != 0) return c > 0 ? 1 : -1;
  const std::int32_t d = NodeCountToHead(A.FJudge) - NodeCountToHead(B.FJudge);
  return (d > 0) - (d < 0);
}

// ---------------------------------------------------------------------------------------------
// TResultManager: life

TResultManager::TResultManager(std::int32_t TimeLimit)
    : FRoot(new TResultTree(0.0, nullptr, -1, nullptr, nullptr, 0)),
      FTimeLimit(TimeLimit),
      FIniIter(TimeLimit),
      FCurrNode(FRoot) {}

// The lists that borrow nodes are emptied before the tree goes, and the heaps go before the
// results because each FJudge points at one. The heaps outlive the tree here, so tearing them down
// must not touch the nodes their entries name.
TResultManager::~TResultManager() {
  FBranchNodes.clear();
  FCurrHeap = nullptr;
  FShuffleNodes.clear();
  FNewBranchInfos.clear();
  TBasicNode::FreeSelfAndChildren(FRoot);
  FRoot = FCurrNode = nullptr;
  FNodeHeaps.clear();
  FResults.clear();
}

TResultRelease::~TResultRelease() {
  FShuffleNodes.clear();
  TBasicNode::FreeSelfAndChildren(FRoot);
  FRoot = nullptr;
  FNodeHeaps.clear();
  FResults.clear();
}

std::unique_ptr<TResultRelease> TResultManager::Release() {
  auto r = std::make_unique<TResultRelease>();
  r->FRoot = FRoot;
  r->FNodeHeaps = std::move(FNodeHeaps);
  r->FShuffleNodes = std::move(FShuffleNodes);
  r->FResults = std::move(FResults);
  // A moved-from container is only guaranteed to be valid, not empty, hence the explicit clears.
  FNodeHeaps.clear();
  FShuffleNodes.clear();
  FResults.clear();
  FBranchNodes = TResultTreeList();
  FNewBranchInfos = TNewBranchInfoList();
  FCurrHeap = nullptr;
  FUseShuffle = -1;
  FCheckAvoid = false;
  FRoot = FCurrNode = new TResultTree(0.0, nullptr, -1, nullptr, nullptr, 0);
  FTreeWeight = 0;
  // With both figures at 0, TrimDue answers true straight away.
  FTrimAt = 0;
  return r;
}

// The current-heap pointer is dropped before the erase, which would otherwise leave it dangling.
// Later heaps move down one place, so index k then names the next heap.
void TResultManager::DeleteHeap(std::int32_t k) {
  auto it = FNodeHeaps.begin() + k;
  if (it->get() == FCurrHeap) FCurrHeap = nullptr;
  FNodeHeaps.erase(it);
}

// Only the index is checked. The leaf itself may be null, as TrimTree clears Source when a path
// goes, so callers must test it.
TResultTree* TResultManager::CheckedLeaf(std::int32_t i, const char* Operation) const {
  if (i < 0 || i >= ResultCount()) throw ENestError(std::string("Index Out of Range in [") + Operation + "]");
  return static_cast<TResultTree*>(FResults[static_cast<std::size_t>(i)]->Source);
}

TOneResult* TResultManager::Result(std::int32_t i) const {
  if (i < 0 || i >= ResultCount()) throw ENestError("Index Out of Range in [Result]");
  return FResults[static_cast<std::size_t>(i)].get();
}

// ---------------------------------------------------------------------------------------------
// Branches, registration, results

void TResultManager::StartNewBranch(TResultTree* Node, bool CountDown) {
  if (Node == nullptr) throw ENestError("[Error] TResultManager.StartNewBranch: no node");
  if (CountDown) FTimeLimit -= 1;
  // The start node may already have children from earlier branches, so the repeat lookups are
  // switched on.
  FCheckAvoid = true;
  FCurrNode = Node;
  FBranchNodes.push_back(Node);
  // The branch id is the current result count, which is the index the next result added will get.
  FNodeHeaps.push_back(std::make_unique<TNodeHeap>(ResultCount()));
  FCurrHeap = FNodeHeaps.back().get();
}

TResultTree* TResultManager::RegisterPlaceResult(std::unique_ptr<TNestedPart>& Decide,
                                                 std::unique_ptr<TNestedParts>& Parts, std::int32_t BranchId,
                                                 std::int32_t ChildIndex, double Lost) {
  if (ChildIndex < 0) {
    // Both checks come before the moves below, so a refused registration leaves the decision and
    // the parts with the caller.
    if (FCurrHeap == nullptr) throw ENestError("[Error] TResultManager.RegisterPlaceResult: no branch open");
    if (Parts && !Parts->OwnsObjects())
      throw ENestError("[Error] TResultManager.RegisterPlaceResult: placed parts must come in an owning list");
    auto* node = new TResultTree(Lost, FCurrNode, BranchId, std::move(Decide), std::move(Parts), 0);
    FCurrNode->AddChild(node);
    FCurrNode = node;
    // A node just made has no children, so there is nothing to repeat below it until a branch
    // starts or a child is replayed.
    FCheckAvoid = false;
    // The node carries the mark of the latest trim. TrimTree raises the mark before it starts, so
    // the next trim still has to reach this node for it to stay.
    node->FKeepMark = FTrimMark;
    FTreeWeight += TNodeHeap::NodeWeight(node);
    // Negating the loss makes the minimum heap yield the largest loss first: losses 5 and 2 become
    // keys -5 and -2, and -5 comes out before -2.
    FCurrHeap->InsertOneNode(std::make_unique<TTarjanNode>(-Lost, node));
    return node;
  }
  // Replay of an existing child: the cursor moves and the trace count rises, but no heap entry is
  // made and the tree weight stays the same.
  if (ChildIndex < FCurrNode->ChildCount()) {
    TResultTree* child = FCurrNode->ChildTree(ChildIndex);
    QV_ASSERT(child != nullptr, "child of the result tree is no result-tree node");
    FCurrNode = child;
    child->SetTraceCount(child->FTraceCount + 1);
    FCheckAvoid = true;
    return child;
  }
  throw ENestError("Error in FUNC[RegisterPlaceResult]");
}

void TResultManager::AddOneResult(std::unique_ptr<TOneResult> Result) {
  if (!Result) return;
  // Frees heaps of branches that ended without a result, sparing the last one, which is the branch
  // now finishing. With two ranked heaps followed by two without judge, index 2 goes and the loop
  // stops at index 1.
  for (std::int32_t k = static_cast<std::int32_t>(FNodeHeaps.size()) - 2; k >= 0; --k) {
    if (FNodeHeaps[static_cast<std::size_t>(k)]->FJudge != nullptr) break;
    DeleteHeap(k);
  }
  TOneResult* judge = Result.get();
  FResults.push_back(std::move(Result));
  // The branch in progress is the last heap and has no judge yet.
  if (FNodeHeaps.empty() || FNodeHeaps.back()->FJudge != nullptr) return;
  // The heap is taken off the list before the search for its place, so that the search sees only
  // the ranked heaps.
  std::unique_ptr<TNodeHeap> heap = std::move(FNodeHeaps.back());
  FNodeHeaps.pop_back();
  // Nothing left to branch from, for instance when the iteration only replayed known nodes.
  if (heap->Empty()) {
    if (heap.get() == FCurrHeap) FCurrHeap = nullptr;
    return;  // freed here
  }
  heap->FJudge = judge;
  // What the heap keeps in the tree: its result's whole path, from the leaf up to the root. The
  // nodes above the branch node stay for the result's sake too, and once the heaps of the results
  // they were made for are gone, nothing else keeps them; counting the whole path for each heap
  // bounds the union of the kept paths by the heaps' bytes.
  {
    // The root is not counted. A path of three nodes with two parts each weighs 3 * (1 + 2) = 9
    // and is estimated at 3 * (288 + 2 * 112) = 1536 bytes.
    std::int64_t w = 0, b = 0;
    for (const TBasicNode* n = static_cast<const TBasicNode*>(judge->Source); n != nullptr && !n->IsRoot();
         n = n->Parent()) {
      w += TNodeHeap::NodeWeight(n);
      b += TNodeHeap::NodeBytes(n);
    }
    heap->SetHeld(w, b);
  }
  // Ascending by CompareByJudge; among equal heaps the new one goes first (lower bound).
  auto pos = std::lower_bound(FNodeHeaps.begin(), FNodeHeaps.end(), heap,
                              [](const std::unique_ptr<TNodeHeap>& a, const std::unique_ptr<TNodeHeap>& b) {
                                return TSearchNodeHeaps::CompareByJudge(*a, *b) < 0;
                              });
  FNodeHeaps.insert(pos, std::move(heap));
  // The new heap may itself be the one dropped if it ranks lowest; DeleteHeap then clears
  // FCurrHeap too.
  BoundHeaps();
}

void TResultManager::BoundHeaps() {
  std::int64_t weight = 0, bytes = 0;
  for (const auto& h : FNodeHeaps) {
    weight += h->HeldWeight();
    bytes += h->HeldBytes();
  }
  // The list is sorted ascending: the heaps of the worst results come first. A heap without judge
  // (a branch in progress) never goes here.
  std::size_t k = 0;
  // At least one heap survives whatever FMinHeaps says. With the default bounds, six heaps of 3
  // MiB (18 in all) lose one and stop at 15, under the 16 MiB limit; five heaps of 5 MiB lose one
  // and stop at four, although 20 MiB remain.
  while (static_cast<std::int32_t>(FNodeHeaps.size()) > std::max(FMinHeaps, 1) && k < FNodeHeaps.size() &&
         (static_cast<std::int32_t>(FNodeHeaps.size()) > FMaxHeaps || weight > FMaxHeapWeight ||
          bytes > FMaxHeapBytes)) {
    if (FNodeHeaps[k]->FJudge == nullptr) {
      ++k;
      continue;
    }
    weight -= FNodeHeaps[k]->HeldWeight();
    bytes -= FNodeHeaps[k]->HeldBytes();
    // k is not advanced, because the next heap has moved into this place.
    DeleteHeap(static_cast<std::int32_t>(k));
  }
}

std::int64_t TResultManager::TrimTree(const std::vector<const TBasicNode*>& KeepNodes,
                                      const std::vector<std::int32_t>& KeepResults,
                                      const std::function<void(TBasicNode&)>& BeforeFree) {
  // A fresh mark value makes the marks of earlier trims stale without a pass over the tree to
  // clear them.
  const std::uint32_t mark = ++FTrimMark;
  // A kept node keeps its path: the branch that starts there puts the path back onto the plates,
  // and every query on a node walks up from it.
  auto keep = [mark](const TBasicNode* n) {
    // The climb ends at the first node already marked, since its whole path was marked with it;
    // paths that share their upper part are thus walked once.
    for (; n != nullptr && n->FKeepMark != mark; n = n->Parent()) n->FKeepMark = mark;
  };
  auto keepResult = [&](std::int32_t i) {
    // Indexes outside the results are ignored, which covers the -1 that arises below when there
    // are no results yet.
    if (i < 0 || i >= ResultCount()) return;
    const TOneResult& r = *FResults[static_cast<std::size_t>(i)];
    keep(static_cast<const TBasicNode*>(r.Source));
    keep(static_cast<const TBasicNode*>(r.Head));
  };
  keep(FRoot);
  keep(FCurrNode);
  // Every node a heap can still hand to the branch choice, and the path of the result that ranks
  // the heap.
  for (const auto& h : FNodeHeaps) {
    h->ForEachNode(keep);
    if (h->FJudge != nullptr) {
      keep(static_cast<const TBasicNode*>(h->FJudge->Source));
      keep(static_cast<const TBasicNode*>(h->FJudge->Head));
    }
  }
  // The first result (the document's clock is reached through it), the newest and the callers'.
  keepResult(0);
  keepResult(ResultCount() - 1);
  for (std::int32_t i : KeepResults) keepResult(i);
  for (const auto& sh : FShuffleNodes) {
    if (!sh) continue;
    keep(sh->ShuffleNode);
    keepResult(sh->FBranchId);
  }
  // Old records are dropped before the marking, so that they no longer hold their nodes in the
  // tree.
  FNewBranchInfos.KeepLast(KeptBranchInfos);
  for (const TNewBranchInfo& b : FNewBranchInfos) {
    keep(b.FNode);
    keep(b.FLeaf);
  }
  for (const TBasicNode* n : KeepNodes) keep(n);
  // A result whose leaf stays keeps its branch node too.
  for (const auto& r : FResults) {
    const auto* leaf = static_cast<const TBasicNode*>(r->Source);
    if (leaf != nullptr && leaf->FKeepMark == mark) keep(static_cast<const TBasicNode*>(r->Head));
  }

  // The records let go: a result whose path goes keeps its figures (every ranking and count of
  // the results reads them) but no longer names nodes; its per-plate records and its remnant
  // outline go (only the best and the newest result are asked for them).
  auto kept = [mark](const void* n) { return n == nullptr || static_cast<const TBasicNode*>(n)->FKeepMark == mark; };
  // This must run before the sweep, as the test reads the marks inside the nodes. If either end of
  // the path goes, the record gives up both; a record that already names no nodes passes as kept
  // and is not touched again.
  for (const auto& r : FResults) {
    if (kept(r->Source) && kept(r->Head)) continue;
    // The area is read and stored while the outline is still there, because the outline is emptied
    // a few lines below.
    r->SetLastPlateRemnantArea(r->GetLastPlateRemnantArea());
    r->Source = nullptr;
    r->Head = nullptr;
    r->PlateCopyInfo.Clear();
    r->PlatesRate.Clear();
    r->LastPlateRemnant = TVHPolygon();
  }
  // The branch starts are filtered before the sweep too, while their nodes can still be read.
  FBranchNodes.LetGo([&](const TResultTree* n) { return kept(n); });

  // Sweep: below every kept node, the children that are not kept go with their subtrees (none of
  // their descendants is kept, or they would be).
  std::int64_t freed = 0;
  // The tree weight is counted anew from the nodes that stay, rather than reduced by what goes.
  std::int64_t weight = 0;
  std::vector<TBasicNode*> level{FRoot};
  std::vector<TBasicNode*> dropped;
  auto count = [&](TBasicNode& n) {
    ++freed;
    if (BeforeFree) BeforeFree(n);
  };
  while (!level.empty()) {
    TBasicNode* n = level.back();
    level.pop_back();
    if (n != FRoot) weight += TNodeHeap::NodeWeight(n);
    dropped.clear();
    // Unmarked children are first detached from their parent and collected, then freed with their
    // subtrees, so the child list walked afterwards holds survivors only.
    n->DropChildren([mark](const TBasicNode* c) { return c->FKeepMark == mark; }, dropped);
    for (TBasicNode* d : dropped) TBasicNode::FreeSelfAndChildren(d, count);
    for (TBasicNode* c : n->Children()) level.push_back(c);
  }
  FTreeWeight = weight;
  // Next threshold: a kept weight of 200000 grows by 200000 / 8 = 25000 to 225000, while 40000
  // would grow by only 5000, so the default step of 16384 applies and gives 56384.
  FTrimAt = weight + std::max<std::int64_t>(weight / 8, FTrimStep);
  return freed;
}

TTarjanNode* TResultManager::CurrBranchEntry(const TResultTree* Node) const {
  return FCurrHeap != nullptr && Node != nullptr ? FCurrHeap->EntryOf(Node) : nullptr;
}

bool TResultManager::AdjustNodeLost(TResultTree* Node, double Key) {
  TTarjanNode* e = CurrBranchEntry(Node);
  if (e == nullptr) return false;
  // DecreaseKey can only lower a key. Raising one, say from -5 to -2 when the loss shrinks from 5
  // to 2, needs a new entry; it is built first, and the old pointer must not be used once it has
  // been deleted.
  if (e->Key() >= Key) {
    FCurrHeap->DecreaseKey(e, Key);
  } else {
    auto fresh = std::make_unique<TTarjanNode>(Key, Node);
    FCurrHeap->DeleteOneNode(e);
    FCurrHeap->InsertOneNode(std::move(fresh));
  }
  Node->SetLost(-Key);
  return true;
}

bool TResultManager::DecreaseNodeKey(TResultTree* Node, double Key) {
  TTarjanNode* e = CurrBranchEntry(Node);
  // A key equal to the present one is accepted and answers true.
  if (e == nullptr || Key > e->Key()) return false;
  FCurrHeap->DecreaseKey(e, Key);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Queries

void TResultManager::ResetRight(TNestPlate* Plate) {
  if (Plate == nullptr) return;
  // The plate's left edge is the lower limit, so an empty plate gives its xmin. A null plate
  // leaves FRight as it was.
  FRight = Plate->BoundBox().xmin;
  const TNestedParts& parts = Plate->NestedParts();
  if (!parts.Empty()) FRight = std::max(FRight, parts.BoundBox().xmax);
}

std::int32_t TResultManager::IsPlaceAvoidNode(TNestPartShape* Shape, TNestPlate* Plate, const TVPoint2DList& Transes,
                                              double Angle) const {
  if (!FCheckAvoid || Transes.empty()) return -1;
  // Four translations of a group of three members must have placed 12 parts. Below, only the first
  // translation is compared by position; the rest are covered by this count.
  const std::int32_t want = static_cast<std::int32_t>(Transes.size()) * PartsPerCopy(Shape);
  for (std::int32_t i = 0; i < FCurrNode->ChildCount(); ++i) {
    const TBasicNode* c = FCurrNode->GetChild(i);
    const TNestedPart* d = c->Decide();
    if (d == nullptr || d->Part() != Shape || c->NestedParts().Empty()) continue;
    if (c->NestedParts().First()->Plate() != Plate) continue;
    if (AngleGap(d->GetAngle(), Angle) > 0.01) continue;
    if (std::fabs(d->Trans().x - Transes[0].x) > 0.001 || std::fabs(d->Trans().y - Transes[0].y) > 0.001) continue;
    if (c->NestedParts().Count() != want) continue;
    return i;
  }
  return -1;
}

std::int32_t TResultManager::IsPlaceSimilarNode(TNestPartShape* Shape, TNestPlate* Plate, const TVPoint2DList& Transes,
                                                double Angle) const {
  // The ratio test is written negated so that a ratio that is not a number is rejected as well.
  if (Shape == nullptr || Plate == nullptr || !(Shape->GetFillRatio() > 0.85) || !Plate->IsRect() || !FCheckAvoid)
    return -1;
  const std::int32_t want = static_cast<std::int32_t>(Transes.size()) * PartsPerCopy(Shape);
  const double a = TMathUtils::NormDeg(Angle);
  for (std::int32_t i = 0; i < FCurrNode->ChildCount(); ++i) {
    const TBasicNode* c = FCurrNode->GetChild(i);
    const TNestedPart* d = c->Decide();
    if (d == nullptr || c->NestedParts().Empty() || c->NestedParts().First()->Plate() != Plate) continue;
    // The turn is rounded to whole degrees, and multiples of 180 match: 270 against 90 gives 180
    // and passes, 179.4 rounds to 179 and fails. The position is not compared.
    const std::int64_t turn = RoundEvenInt64(a - d->GetAngle());
    if (turn % 180 != 0) continue;
    if (c->NestedParts().Count() != want) continue;
    return i;
  }
  return -1;
}

TShuffleNode* TResultManager::GetShuffle(std::int32_t i) const {
  if (i < 0 || i >= static_cast<std::int32_t>(FShuffleNodes.size()))
    throw ENestError("Index Out of Range in [GetShuffle]");
  return FShuffleNodes[static_cast<std::size_t>(i)].get();
}

void TResultManager::SetShuffle(std::int32_t i, std::unique_ptr<TShuffleNode> Shuffle) {
  // An index outside the list is ignored without an error, unlike in GetShuffle, and the shuffle
  // passed in is freed on return.
  if (i >= 0 && i < static_cast<std::int32_t>(FShuffleNodes.size()))
    FShuffleNodes[static_cast<std::size_t>(i)] = std::move(Shuffle);
}

TShuffleNode* TResultManager::GetCurrShuffle() const {
  if (FShuffleNodes.empty()) return nullptr;
  // An index that is unset (-1) or past the end falls back to the first shuffle.
  if (FUseShuffle >= 0 && FUseShuffle < static_cast<std::int32_t>(FShuffleNodes.size()))
    return FShuffleNodes[static_cast<std::size_t>(FUseShuffle)].get();
  return FShuffleNodes.front().get();
}

bool TResultManager::NodeSwaped() const {
  return std::any_of(FShuffleNodes.begin(), FShuffleNodes.end(),
                     [](const auto& s) { return s != nullptr && s->FShuffled; });
}

TNestPartShape* TResultManager::SourcePart(std::int32_t i) const {
  const TResultTree* leaf = CheckedLeaf(i, "SourcePart");
  return leaf != nullptr ? leaf->DecideShape() : nullptr;
}

TNestPlate* TResultManager::SourcePlate(std::int32_t i) const {
  const TResultTree* leaf = CheckedLeaf(i, "SourcePlate");
  return leaf != nullptr ? leaf->DecidePlate() : nullptr;
}

TResultTree* TResultManager::ChooseBranchResult(const TNestPlates*, TOneResult*& Best) const {
  Best = nullptr;
  // Only a strictly better result replaces the best so far, so the earliest wins a tie. Results
  // whose path was trimmed still compete, so the leaf answered can be null while Best is set.
  for (const auto& r : FResults)
    if (Best == nullptr || r->BetterThan(*Best)) Best = r.get();
  return Best != nullptr ? static_cast<TResultTree*>(Best->Source) : nullptr;
}

std::int64_t TResultManager::GetNestSeconds() const {
  if (FResults.empty()) return 0;
  // The document is reached through the first result's leaf, which is why TrimTree keeps that
  // result's path whatever its rank.
  const auto* leaf = static_cast<const TResultTree*>(FResults.front()->Source);
  if (leaf == nullptr || leaf->Decide() == nullptr || leaf->Decide()->Part() == nullptr) return 0;
  const TNestDocument* doc = leaf->Decide()->Part()->NestDocument();
  return doc != nullptr ? doc->Seconds() : 0;
}

void TResultManager::GetPartsLeftToLine(std::int32_t i, const TNestPlate* Plate, double X, TNestedParts& Parts) const {
  // Walks from the leaf towards the root and stops before the root. A trimmed result has no leaf,
  // so Parts is left unchanged.
  for (const TBasicNode* n = CheckedLeaf(i, "GetPartsLeftToLine"); n != nullptr && n->Parent() != nullptr;
       n = n->Parent()) {
    // Nodes decided on other plates are skipped. The line itself is excluded: with X at 100, a
    // part whose right edge is at 100 is not taken.
    if (!n->IsDecidePlate(Plate)) continue;
    for (TNestedPart* p : n->NestedParts())
      if (p->BoundBox().xmax < X) Parts.Add(p);
  }
}

}  // namespace quorvan
