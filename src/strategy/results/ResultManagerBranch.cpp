// The branch choice of the result manager and the finders on a result's path.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/ResultManager.h"
#include "strategy/results/ShapeKinds.h"

namespace quorvan {

namespace {

// Walking up from this leaf through the parents gives the whole layout of a result. A null result,
// or one whose Source is null, gives null, which PathOf turns into an empty path.
TResultTree* LeafOf(const TOneResult* r) { return r != nullptr ? static_cast<TResultTree*>(r->Source) : nullptr; }

// The nodes of a path from the leaf up to, not including, the root.
std::vector<TResultTree*> PathOf(TResultTree* Leaf) {
  // Index 0 is the leaf and back() is the root's child, so a rising index moves back to earlier
  // decisions. A null leaf, or a leaf that is itself the root, gives an empty vector, and callers
  // that use back() or leave out the last node have to check for that first.
  std::vector<TResultTree*> path;
  for (TResultTree* n = Leaf; n != nullptr && n->Parent() != nullptr; n = n->ParentTree()) path.push_back(n);
  return path;
}

// A maximal run of consecutive path nodes on one plate: Path[First .. Last] (leaf side first).
struct TRun {
  std::size_t First;
  std::size_t Last;
  TNestPlate* Plate;
};

// The runs of Path[0 .. Count − 1].
std::vector<TRun> RunsOf(const std::vector<TResultTree*>& Path, std::size_t Count) {
  // Only neighbours are merged, so a plate that comes back after another one gets a second run:
  // plates A A B A give [0..1], [2..2] and [3..3]. Count must not exceed Path.size(). Callers pass
  // size − 1 to keep the root's child out.
  std::vector<TRun> runs;
  for (std::size_t i = 0; i < Count; ++i) {
    TNestPlate* p = Path[i]->DecidePlate();
    if (runs.empty() || runs.back().Plate != p) runs.push_back({i, i, p});
    else runs.back().Last = i;
  }
  return runs;
}

// -1 stands for "no plate" and is also the "not found" answer of the id finders, which is why
// BranchPlateNodeById turns away negative ids.
std::int64_t PlateIdOf(const TNestPlate* P) { return P != nullptr ? P->GetID() : -1; }

// The cast of a null shape is null, so callers may pass the shape of a node without looking first.
// Shapes of another kind, such as groups, give false.
bool IsInputPart(TNestPartShape* Shape) { return dynamic_cast<TNestPart*>(Shape) != nullptr; }

TNestPartShape* DecidedShape(const TBasicNode* n) { return n->Decide() != nullptr ? n->Decide()->Part() : nullptr; }

// u(r): the area used on the result's last plate.
double LastPlateUsed(const TOneResult& r) { return r.LastPlateRate / 100.0 * r.LastPlateArea; }

// L2(r): the node before the last two plate runs (null when there is none).
TBasicNode* SecondLastPlateNode(const TOneResult& r) {
  return TBasicNode::LastPlateNode(TBasicNode::LastPlateNode(LeafOf(&r)));
}

// w(r): the area used on the result's last two plates.
double LastTwoPlatesUsed(const TOneResult& r) {
  // l1 is where the last plate's run ends on the root side, l2 the same for the plate before it.
  // With no l1 there is just one plate and nothing is added; with l1 but no l2 the earlier plate
  // reaches back to the root, so its area is summed that far.
  const TBasicNode* l1 = TBasicNode::LastPlateNode(LeafOf(&r));
  const TBasicNode* l2 = TBasicNode::LastPlateNode(l1);
  double before = 0.0;
  if (l1 != nullptr) before = l2 != nullptr ? l1->NestedAreaBackTo(l2) : l1->NestedAreaBackToRoot();
  return LastPlateUsed(r) + before;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Branch choice

TResultTree* TResultManager::ChooseBranchNode() {
  auto H = [this](std::int32_t k) -> TNodeHeap& { return *FNodeHeaps[static_cast<std::size_t>(k)]; };
  auto count = [this]() { return static_cast<std::int32_t>(FNodeHeaps.size()); };
  const std::int32_t n = count();
  const std::int32_t F = FBranchNodes.FinaleCount();

  // 1. The starting heap.
  std::int32_t k = n - 1;
  // The last heap is passed over at the start when it has been branched often for its size. With 3
  // heaps, an amount of 4 and 3 branches, k starts at 1; with 5 heaps, an amount of 10 and 4
  // branches, the ratio 0.4 is over 0.35 and k starts at 3. With no heaps k is -1 and the later
  // steps on heaps are skipped.
  if (n >= 1) {
    const TNodeHeap& L = H(n - 1);
    const double amount = L.FNodeAmount;
    const double ratio = amount > 0 ? L.FBranchCount / amount : 0.0;
    if ((n >= 3 && L.FNodeAmount <= 5 && L.FBranchCount >= 3) ||
        (n >= 5 && L.FNodeAmount > 5 && L.FNodeAmount < 13 && ratio > 0.35) ||
        (n >= 5 && L.FNodeAmount >= 13 && ratio > 0.25))
      k = n - 2;
  }

  // 2. The budget per heap.
  for (;;) {
    // Heap 0 is never given up here, nor is a heap with fewer than 6 branches. From 6 on it
    // depends: any time limit of 0 or more moves on at once, otherwise it takes 11 branches or a
    // spent heap. With FOptCounter at 150, 7 branches and 5 nodes to the head, 5 < 7 makes the
    // heap spent.
    if (k < 1 || k >= n || H(k).FBranchCount < 6) break;
    const TNodeHeap& h = H(k);
    const bool spent = FOptCounter > 100 && h.FJudge != nullptr && NodeCountToHead(h.FJudge) < h.FBranchCount;
    if (FTimeLimit >= 0 || h.FBranchCount >= 11 || spent) --k;
    else break;
  }

  // 3. Empty heaps go.
  while (k > 0 && k < count() && H(k).Empty()) {
    DeleteHeap(k);
    --k;
  }

  // 4. The search loop.
  TResultTree* R = nullptr;
  const TOneResult* lastJudge = nullptr;
  while (!FNodeHeaps.empty() && k >= 0 && k < count()) {
    // h refers to the heap that DeleteHeap(k) removes, so every branch that deletes must go on to
    // the next pass without touching h again.
    TNodeHeap& h = H(k);
    const TOneResult* J = h.FJudge;
    if (J == nullptr) {  // a.
      --k;
      continue;
    }
    // Kept outside the loop because the branch record needs the leaf of the last judged result
    // after k has moved on.
    lastJudge = J;
    const TResultTree* leaf = LeafOf(J);
    const std::int32_t depth = leaf != nullptr ? leaf->NodeCountUntilRoot() : 0;

    std::unique_ptr<TTarjanNode> entry = h.ExtractMin();  // b.
    if (!entry) {
      DeleteHeap(k);
      --k;
      // Reached when the lowest heap runs dry under a positive time limit. It returns at once, so
      // an R found earlier is dropped and neither the branch count nor the branch record is
      // updated.
      if (k < 0 && FTimeLimit > 0 && !FResults.empty() && FResults.back()->PartCount > 3) return FRoot;
      continue;
    }

    // The node is read from the entry before the entry is freed; N belongs to the result tree and
    // is used long after that.
    TResultTree* N = TNodeHeap::NodeOf(entry.get());  // c.
    entry.reset();
    // d1 is the distance from the judged leaf to N, and -1 when there is no leaf. That -1 fails
    // the d1 == 0 test in f but passes the d1 <= 1 tests in g and h.
    const std::int32_t d1 = leaf != nullptr ? leaf->NodeCountUntil(N) : -1;
    const std::int32_t d2 = NodeCountToHead(J);
    TNestPartShape* shape = DecidedShape(N);
    const bool block = shape != nullptr && IsPartBlock(shape);
    const bool parentIsRoot = N->Parent() == nullptr || N->Parent()->Parent() == nullptr;

    // d. Poor branch points.
    if (N->FIsCopy) continue;
    if (block && N->FLost < 1e-6) continue;
    if (count() > 1 && N->IsLeaf() && !parentIsRoot &&
        (F >= 2 || (F == 1 && shape != nullptr && shape->GetFillRatio() > 0.67)))
      continue;

    if (FOptCounter > 50 && !parentIsRoot && N->Parent()->TriedCount() >= 2 && shape != nullptr && !block &&
        N->IsTracedOver()) {  // e.
      // A provisional choice: the search goes on in the same heap and a later node that passes
      // replaces it. It stands only if nothing else is accepted.
      R = N;
      continue;
    }
    if (d1 == 0 && FTimeLimit <= 0) {  // f.
      R = N;
      // Steps down only from the upper half of the heaps and only after 60 rounds: of 10 heaps, k
      // = 6 goes to 5, but k = 5 stays and the next entry of that heap is tried.
      if (k > 0 && k > count() / 2 && FOptCounter > 60) --k;
      continue;
    }
    if (d1 <= 1 && FTimeLimit <= 0 && d2 <= 3 && h.FBranchCount >= 1) {  // g.
      R = N;
      if (k > 0 && FOptCounter > 80) --k;
      continue;
    }
    if (FTimeLimit < 0 && depth > 30 && count() > 200 &&
        ((d1 <= 1 && d2 <= 4 && k > 150) || (d1 <= 2 && d2 <= 7 && depth > 50 && k > 350))) {  // h.
      // The budget is half the distance to the head, but at least one: d2 = 7 allows 3 branches,
      // d2 = 1 allows 1. A heap that has reached it is deleted and N is not taken; below it N is
      // kept provisionally.
      if (h.FBranchCount >= std::max(1, d2 / 2)) {
        DeleteHeap(k);
        --k;
      } else {
        R = N;
        if (h.FBranchCount > 0) --k;
      }
      continue;
    }
    R = N;  // i.
    // The one regular way out with a final choice: the heap still has fewer branches than nodes to
    // its head. Otherwise N stays provisional and the next lower heap is tried. At k = 0 the loop
    // remains on heap 0 until it stops here or the heap is empty.
    if (h.FBranchCount < d2) break;
    if (k > 0) --k;
  }

  // 5. The heap it stops at has been branched once more.
  if (k >= 0 && k < count()) H(k).FBranchCount += 1;

  // 6. The branch record.
  if (R != nullptr && lastJudge != nullptr) {
    TNewBranchInfo B(R->ParentTree(), LeafOf(lastJudge));
    // The root has no parent to record, so the node itself is stored.
    if (R == FRoot) B.FNode = R;
    // A node found forward of the previous record lies on that record's path, not necessarily on
    // this record's leaf's: where the two layouts part below it, this record answers -1 (with the
    // path warning) on every request while it is among the last twelve, and the redirect that it
    // would otherwise hold off for those choices may come again.
    if (FNewBranchInfos.Total() > 128 && FNewBranchInfos.MaxUnNested(12) < 0.2) {
      if (TResultTree* found = FNewBranchInfos.back().SearchForward(0.7)) {
        R = found;
        B.SetNode(found);
      }
    }
    FNewBranchInfos.push_back(B);
  }

  // 7.
  if (R != nullptr) return R;
  // With no node found, a restart from the root is allowed only early on: fewer than 9 rounds, at
  // least 3 results and no more than 4 seconds of nesting. Otherwise null tells the caller that
  // there is no branch point.
  if (FOptCounter >= 9 || ResultCount() < 3 || GetNestSeconds() > 4) return nullptr;
  return FRoot;
}

// ---------------------------------------------------------------------------------------------
// Finders on a result's path

TResultTree* TResultManager::LeafNode(std::int32_t i) const {
  if (i < 0 || i >= ResultCount()) throw ENestError("Error BranchId");
  return LeafOf(FResults[static_cast<std::size_t>(i)].get());
}

// Walks up from the leaf, taking off the parts each node placed, until at most n parts remain; n
// below 1 counts as 1. With 10 parts, a leaf that placed 3, a parent that placed 2 and n = 5, the
// count goes 10, 7, 5 and the leaf's grandparent is returned. The parts of the returned node are
// still in the count. The root is returned if the count never gets that low.
TResultTree* TResultManager::BranchNode(std::int32_t i, std::int32_t n) const {
  if (i < 0 || i >= ResultCount()) throw ENestError("Error in FUNC[BranchNode]");
  const TOneResult& r = *FResults[static_cast<std::size_t>(i)];
  const std::int32_t m = std::max(n, 1);
  std::int32_t c = r.PartCount;
  TResultTree* node = LeafOf(&r);
  while (node != nullptr && node->Parent() != nullptr && c > m) {
    c -= node->NestedParts().Count();
    node = node->ParentTree();
  }
  return node;
}

// The walk starts at the leaf, so the first hit is the latest placement of the part. With
// NearestRoot it goes on and each hit replaces the one before, which leaves the earliest. Null
// when the part is not on the path.
TResultTree* TResultManager::BranchNode(std::int32_t i, const TNestPartShape* Part, bool NearestRoot) const {
  TResultTree* found = nullptr;
  for (TResultTree* n : PathOf(CheckedLeaf(i, "BranchNode"))) {
    const auto& parts = n->NestedParts().Items();
    if (std::none_of(parts.begin(), parts.end(), [Part](const TNestedPart* p) { return p->Part() == Part; })) continue;
    found = n;
    if (!NearestRoot) break;
  }
  return found;
}

// The id is overwritten at each hit on the way up, so the last write, nearest the root, is the
// plate where the shape was first nested. A node counts when the shape was decided there or is the
// origin of its first nested part. Gives -1 without a hit.
std::int64_t TResultManager::BranchFirstNestId(std::int32_t i, const TNestPartShape* Shape) const {
  std::int64_t id = -1;
  for (TResultTree* n : PathOf(CheckedLeaf(i, "BranchFirstNestId"))) {
    const bool decided = DecidedShape(n) == Shape;
    const bool first = !n->NestedParts().Empty() && n->NestedParts().First()->GetOriginPart() == Shape;
    if (decided || first) id = PlateIdOf(n->DecidePlate());
  }
  return id;
}

std::int64_t TResultManager::BranchFirstNestId(std::int32_t i, const TNestPartShapes& Shapes) const {
  TResultTree* leaf = CheckedLeaf(i, "BranchFirstNestId");
  // Tested after CheckedLeaf, so the index is checked even for an empty list.
  if (Shapes.Empty()) return -1;
  std::unordered_set<const TNestPartShape*> set;
  // Each path node may need two lookups; from 12 shapes on a hash set replaces the linear IndexOf,
  // with the same answer.
  const bool hashed = Shapes.Count() >= 12;
  if (hashed) set.insert(Shapes.begin(), Shapes.end());
  auto listed = [&](const TNestPartShape* s) { return hashed ? set.count(s) != 0 : Shapes.IndexOf(s) >= 0; };
  std::int64_t id = -1;
  for (TResultTree* n : PathOf(leaf)) {
    TNestPartShape* decided = DecidedShape(n);
    bool hit = listed(decided);
    if (!hit && !n->NestedParts().Empty()) {
      const TNestPartShape* origin = n->NestedParts().First()->GetOriginPart();
      hit = origin != decided && listed(origin);
    }
    if (hit) id = PlateIdOf(n->DecidePlate());
  }
  return id;
}

// Gives the node just before the plate on which one of the shapes is first nested, or the root if
// that plate was the first. When no shape is on the path the id is -1 and the answer is null.
TResultTree* TResultManager::BranchFirstNestNode(std::int32_t i, const TNestPartShapes& Shapes) const {
  return BranchPlateNodeById(i, BranchFirstNestId(i, Shapes));
}

TResultTree* TResultManager::BranchFirstMirrorPartNode(std::int32_t i, TGroupClusterDict* Groups) const {
  const std::vector<TNestPartShape*> mirrored = ShapesWithBlockType(Groups, 16);
  // No such shapes at all gives the root, while shapes that exist but do not occur on this path
  // give null through BranchFirstNestNode.
  if (mirrored.empty()) return FRoot;
  TNestPartShapes shapes;
  for (TNestPartShape* s : mirrored) shapes.Add(s);
  return BranchFirstNestNode(i, shapes);
}

// Counts plate runs from the leaf and returns the root-side node of the n-th, that is, the first
// decision on that plate. n is brought into 1 .. PlateCount − 1: with 3 plates, n = 5 becomes 2. A
// single plate gives null, and if the path has fewer runs than asked for, the root's child is
// returned.
TResultTree* TResultManager::BranchPlateNode(std::int32_t i, std::int32_t n) const {
  TResultTree* leaf = CheckedLeaf(i, "BranchPlateNode");
  const std::int32_t plates = FResults[static_cast<std::size_t>(i)]->PlateCount;
  std::int32_t m = std::max(n, 1);
  if (m >= plates) m = plates - 1;
  if (m <= 0) return nullptr;
  const std::vector<TResultTree*> path = PathOf(leaf);
  if (path.empty()) return nullptr;
  const std::vector<TRun> runs = RunsOf(path, path.size());
  if (static_cast<std::size_t>(m) <= runs.size()) return path[runs[static_cast<std::size_t>(m) - 1].Last];
  return path.back();
}

TResultTree* TResultManager::BranchPlateNodeById(std::int32_t i, std::int64_t PlateId) const {
  TResultTree* leaf = CheckedLeaf(i, "BranchPlateNode");
  if (leaf == nullptr || leaf->Decide() == nullptr || PlateId < 0) return nullptr;
  // Finds the run of the plate nearest the leaf and returns the first node above it, which belongs
  // to another plate. For plates 7 7 4 from the leaf up, id 7 gives the node on 4, and id 4 gives
  // the root because its run reaches the top.
  bool met = false;
  for (TResultTree* n : PathOf(leaf)) {
    if (PlateIdOf(n->DecidePlate()) == PlateId) met = true;
    else if (met) return n;
  }
  return met ? FRoot : nullptr;
}

// Returns the latest decision on the plate. A bad index gives null here instead of an error.
TResultTree* TResultManager::BranchPlateLastNode(std::int32_t i, const TNestPlate* Plate) const {
  if (i < 0 || i >= ResultCount()) return nullptr;
  for (TResultTree* n : PathOf(LeafOf(FResults[static_cast<std::size_t>(i)].get())))
    if (n->IsDecidePlate(Plate)) return n;
  return nullptr;
}

TResultTree* TResultManager::BranchLastPlateStartNode(std::int32_t i) const {
  return dynamic_cast<TResultTree*>(TBasicNode::LastPlateNode(CheckedLeaf(i, "BranchLastPlateStartNode")));
}

// Mode 0 returns the parent of the earliest decision whose shape feature is not 2, so that this
// decision can be taken anew. Mode 1 looks for the earliest decision with feature 4 or 5, leaf
// included, and goes back to the start of its plate. Any other mode throws, unless i is negative,
// which gives null first.
TResultTree* TResultManager::BranchShapeNode(std::int32_t i, std::int32_t Mode) const {
  if (i < 0) return nullptr;
  if (Mode != 0 && Mode != 1) throw ENestError("Error Input");
  const std::vector<TResultTree*> path = PathOf(CheckedLeaf(i, "BranchShapeNode"));
  if (Mode == 0) {
    // From the root downwards, the leaf left out.
    for (std::size_t j = path.size(); j-- > 1;) {
      TNestPartShape* s = DecidedShape(path[j]);
      if (s != nullptr && s->GetShapeFeature() != 2) return path[j]->ParentTree();
    }
    return nullptr;
  }
  for (std::size_t j = path.size(); j-- > 0;) {
    TNestPartShape* s = DecidedShape(path[j]);
    if (s == nullptr) continue;
    const std::uint8_t f = s->GetShapeFeature();
    if (f == 4 || f == 5) return dynamic_cast<TResultTree*>(path[j]->NodeBackToPlateRoot());
  }
  return nullptr;
}

TResultTree* TResultManager::BranchArrayNode(std::int32_t i, std::int32_t Mode) const {
  if (i < 0 || i >= ResultCount() || Mode < 0) return nullptr;
  for (TResultTree* n : PathOf(LeafOf(FResults[static_cast<std::size_t>(i)].get()))) {
    const std::uint8_t a = n->FArrayMode;
    // Modes 0 and 1 ask for one exact value, 1 or 3; from mode 2 on any odd value will do. The hit
    // nearest the leaf wins.
    if ((Mode == 0 && a == 1) || (Mode == 1 && a == 3) || (Mode >= 2 && a % 2 == 1)) return n;
  }
  return nullptr;
}

TResultTree* TResultManager::CurrPlateNode() const {
  if (FCurrNode == nullptr || FCurrNode->Decide() == nullptr) return nullptr;
  return dynamic_cast<TResultTree*>(FCurrNode->NodeBackToPlateRoot());
}

// Measures from Node back to the node before its plate run, so only what was placed up to Node
// counts, not what later nodes add to the plate.
double TResultManager::PlateUsageRate(const TResultTree* Node) {
  if (Node == nullptr || Node->Parent() == nullptr) return 0.0;
  return TBasicNode::UsageRateBetween(Node, TBasicNode::LastPlateNode(Node));
}

// For each result that branches below Node, counts the parts placed after Node on Node's own
// plate, and returns the largest count. Node itself is left out. With OnlyShape only parts of the
// decided shape count; for a group that is its first member's shape, as the comparison is made
// with single nested parts.
std::int32_t TResultManager::MaxNestedCountAfter(const TResultTree* Node, bool OnlyShape) const {
  if (Node == nullptr || Node->Decide() == nullptr) return 0;
  const TNestPlate* P = Node->DecidePlate();
  TNestPartShape* S = Node->Decide()->Part();
  if (TNestPartGroup* g = AsGroup(S))
    if (TNestPartShape* first = GroupFirstMemberShape(g)) S = first;
  std::int32_t best = 0;
  for (std::int32_t k : Node->GetChildrenBranches()) {
    if (k < 0 || k >= ResultCount()) continue;
    std::int32_t c = 0;
    for (const TBasicNode* n = LeafOf(FResults[static_cast<std::size_t>(k)].get());
         n != nullptr && n != Node && n->Parent() != nullptr; n = n->Parent()) {
      // Skipped rather than ended, because the walk starts at the leaf and may cross later plates
      // before it gets to Node's.
      if (!n->IsDecidePlate(P)) continue;
      if (!OnlyShape) {
        c += n->NestedParts().Count();
      } else {
        for (const TNestedPart* p : n->NestedParts())
          if (p->Part() == S) ++c;
      }
    }
    best = std::max(best, c);
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Layout recognisers

std::int64_t TResultManager::FindLayout1(std::int32_t i, TGroupClusterDict* Groups) const {
  if (i < 0 || i >= ResultCount()) return -1;
  const std::vector<TResultTree*> path = PathOf(LeafOf(FResults[static_cast<std::size_t>(i)].get()));
  // One node is left out below, so at least two are needed for there to be a run to measure.
  if (path.size() < 2) return -1;
  // The path's first decision (the root's child) is never measured.
  for (const TRun& run : RunsOf(path, path.size() - 1)) {
    TNestPlate* P = run.Plate;
    if (P == nullptr || !P->IsRect()) continue;
    double D = 0, A = 0, P2 = 0, S = 0, Hh = 0;
    for (std::size_t j = run.First; j <= run.Last; ++j) {
      const TResultTree* n = path[j];
      D += 1;
      A += n->NestedParts().Area();
      if (TNestPartGroup* g = AsGroup(DecidedShape(n)); g != nullptr && GroupMemberCount(g) == 2) P2 += 1;
      for (const TNestedPart* p : n->NestedParts()) {
        double half = 0.0;
        if (ClusterPairHalfArea(Groups, p->Part(), half)) {
          S += p->Part()->GetArea();
          Hh += half;
        }
      }
    }
    const double avail = P->AvailArea();
    // Of more than 3 decisions, under 65 % may be groups of two: 3 of 5 passes, 4 of 5 does not.
    // Over 85 % of the nested area must come from clustered parts, and their area over the summed
    // half areas must beat the plate's own usage: S = 900, Hh = 1000, A = 1000 and avail = 2000
    // give 0.9 > 0.5. The lower bounds come first to keep the divisions off zero.
    if (D > 3 && P2 / D < 0.65 && A > 0 && S / A > 0.85 && Hh > 1e-12 && avail > 1e-12 && S / Hh > A / avail)
      return P->GetID();
  }
  return -1;
}

std::int64_t TResultManager::FindLayout3(std::int32_t i) const {
  if (i < 0 || i >= ResultCount()) return -1;
  const std::vector<TResultTree*> path = PathOf(LeafOf(FResults[static_cast<std::size_t>(i)].get()));
  for (const TRun& run : RunsOf(path, path.size())) {
    TNestPlate* P = run.Plate;
    if (P == nullptr || !P->IsRect() || !(P->GetWidth() > 1e-12) || !(P->GetLength() / P->GetWidth() > 2.0)) continue;
    // The collection needs the node above the run as its end; for the run that reaches the root's
    // child this is the root, which PathOf leaves out.
    const TBasicNode* until = run.Last + 1 < path.size() ? path[run.Last + 1] : static_cast<const TBasicNode*>(FRoot);
    const std::unique_ptr<TNestedParts> parts = TBasicNode::CollectNestedParts(path[run.First], until);
    const double avail = P->AvailArea();
    if (avail <= 1e-12 || parts->Count() >= 300) continue;
    const double r = parts->Area() / avail;
    if (!(r > 0.58 && r < 0.76)) continue;
    const TRect2D box = parts->BoundBox();
    if (!(std::max(box.Width(), box.Height()) > 0.9 * P->GetLength())) continue;
    const TNestPartShapes shapes = parts->CollectParts();
    if (shapes.Count() != 2) continue;
    TNestPartShape* a = shapes[0];
    TNestPartShape* b = shapes[1];
    if (a->GetShapeFeature() != 3 || b->GetShapeFeature() != 3) continue;
    const double wa = a->GetWidth(), wb = b->GetWidth();
    if (wa <= 1e-12 || wb <= 1e-12) continue;
    // The first collected shape must fit three times across the plate width and the second twice:
    // on a width of 100, widths 30 and 45 give 3 and 2.
    if (std::floor(P->GetWidth() / wa) == 3.0 && std::floor(P->GetWidth() / wb) == 2.0) return P->GetID();
  }
  return -1;
}

// Looks from the leaf for a poorly used rectangular plate dominated by one long, narrow shape that
// is not in Shapes. Shape is written only on success; with -1 the caller's value is untouched.
std::int64_t TResultManager::FindLayoutAndShape(std::int32_t i, TNestPartShape*& Shape,
                                                const TNestPartShapes& Shapes) const {
  if (i < 0 || i >= ResultCount()) return -1;
  const std::vector<TResultTree*> path = PathOf(LeafOf(FResults[static_cast<std::size_t>(i)].get()));
  if (path.size() < 2) return -1;
  for (const TRun& run : RunsOf(path, path.size() - 1)) {
    TNestPlate* P = run.Plate;
    TNestPartShape* s = DecidedShape(path[run.First]);
    if (P == nullptr || s == nullptr || !P->IsRect() || Shapes.IndexOf(s) >= 0) continue;
    const double L = P->GetLength(), W = P->GetWidth();
    const double longEdge = s->LongEdgeLength(), shortEdge = s->ShortEdgeLength();
    const double area = s->GetArea();
    // On a plate of 3000 by 1000 the long edge must lie between 1000 and 2400 and the short edge
    // below 500. A shape of 1500 by 300 passes, also the next test, as its ratio is 5.
    if (!(longEdge > std::max(0.3 * L, W)) || !(longEdge < 0.8 * L) || !(shortEdge < 0.5 * W)) continue;
    if (!(shortEdge > 1e-12) || !(longEdge / shortEdge > 4.5) || !(area > 1e-12)) continue;
    // Asks for enough copies to nearly fill the plate at the shape's own fill ratio: an available
    // area of 10000, a ratio of 0.8 and a part area of 100 need a total above 76.
    if (!(s->GetTotal() > 0.95 * P->AvailArea() * s->GetFillRatio() / area)) continue;
    // This index exists because the runs leave out the root's child.
    const TBasicNode* until = path[run.Last + 1];
    if (!(TBasicNode::UsageRateBetween(path[run.First], until) < 0.6)) continue;
    if (!(TBasicNode::OccupyRate(path[run.First], until, s) > 0.8)) continue;
    Shape = s;
    return P->GetID();
  }
  return -1;
}

std::int64_t TResultManager::FindLayoutAndShape(std::int32_t i, TNestPartShape*& Shape) const {
  return FindLayoutAndShape(i, Shape, TNestPartShapes());
}

// True when at least three different input parts with feature 4 or 5 make up over 90 % of the hull
// area on Node's plate. The walk ends at the first node on another plate. Groups add to the total
// but not to the slender share, so they count against the match.
bool TResultManager::FinaleIsLayout1(const TResultTree* Node) {
  if (Node == nullptr || Node->Decide() == nullptr) return false;
  const TNestPlate* P = Node->DecidePlate();
  double total = 0.0, slender = 0.0;
  std::vector<const TNestPartShape*> shapes;
  for (const TBasicNode* n = Node; n != nullptr && n->IsDecidePlate(P); n = n->Parent()) {
    const double hull = n->NestedParts().HullArea();
    total += hull;
    TNestPartShape* s = n->DecideShape();
    if (!IsInputPart(s)) continue;
    const std::uint8_t f = s->GetShapeFeature();
    if (f != 4 && f != 5) continue;
    slender += hull;
    if (std::find(shapes.begin(), shapes.end(), s) == shapes.end()) shapes.push_back(s);
  }
  return shapes.size() > 2 && total > 100.0 && slender > 0.9 * total;
}

bool TResultManager::FinaleIsLayout2(const TResultTree* Node, std::int32_t n) {
  if (Node == nullptr || Node->Decide() == nullptr) return false;
  TNestPlate* P = Node->DecidePlate();
  if (P == nullptr || !P->IsRect()) return false;
  std::vector<std::pair<TNestPartShape*, std::int32_t>> counted;
  for (const TBasicNode* c = Node; c != nullptr && c->IsDecidePlate(P); c = c->Parent()) {
    TNestPartShape* s = c->DecideShape();
    if (!IsInputPart(s)) continue;
    auto it = std::find_if(counted.begin(), counted.end(), [s](const auto& e) { return e.first == s; });
    if (it != counted.end()) {
      it->second += c->NestedParts().Count();
    } else {
      const std::uint8_t f = s->GetShapeFeature();
      // The filter applies when a shape is first met; later nodes with the same shape only add to
      // its count.
      if (s->GetFillRatio() < 0.9 && f != 2 && f != 3) counted.emplace_back(s, c->NestedParts().Count());
    }
  }
  if (static_cast<std::int32_t>(counted.size()) < n) return false;
  const double height = P->BoundBox().Height();
  std::int32_t found = 0;
  for (const auto& [s, count] : counted) {
    if (found >= n) break;
    // With room for 5 in a column the limit is 7.5, so 8 parts are needed; the floor of 6 governs
    // when columns are short.
    if (count >= 6 && count >= 1.5 * s->YColCountMax(height)) ++found;
  }
  return found >= n;
}

// ---------------------------------------------------------------------------------------------
// Special finders

TResultTree* TResultManager::GetSpecialNodeA(std::int32_t i) const {
  if (i < 0 || i >= ResultCount()) throw ENestError("Error Message");
  const TOneResult& ri = *FResults[static_cast<std::size_t>(i)];
  if (ResultCount() == 1 || ri.PlateKinds < 2) return nullptr;
  double a;
  std::int32_t plates;
  double rateBelow;
  if (ri.LastPlateBoxRate > 90) {
    a = LastPlateUsed(ri);
    plates = ri.PlateCount + 1;
    rateBelow = 25;
  } else if (ri.LastPlateBoxRate < 10) {
    a = LastTwoPlatesUsed(ri);
    plates = ri.PlateCount;
    rateBelow = 50;
  } else {
    return nullptr;
  }
  TBasicNode* candidate = nullptr;
  for (std::int32_t j = 0; j < ResultCount(); ++j) {
    if (j == i) continue;
    const TOneResult& rj = *FResults[static_cast<std::size_t>(j)];
    if (rj.PlateCount != plates || !(rj.LastPlateRate < rateBelow)) continue;
    const double w = LastTwoPlatesUsed(rj);
    TBasicNode* l2 = SecondLastPlateNode(rj);
    // The bound drops only along with a usable node, so a result without an earlier plate cannot
    // shut out the others. The smallest area wins, and a tie keeps the first one found.
    if (a > w && l2 != nullptr) {
      a = w;
      candidate = l2;
    }
  }
  return dynamic_cast<TResultTree*>(candidate);
}

// Works like GetSpecialNodeA but without looking at how full the last plate is: it always compares
// the last two plates, and admits any result with at most one plate more.
TResultTree* TResultManager::GetSpecialNodeB(std::int32_t i) const {
  if (i < 0 || i >= ResultCount()) throw ENestError("Error Message");
  const TOneResult& ri = *FResults[static_cast<std::size_t>(i)];
  if (ResultCount() == 1 || ri.PlateKinds < 2) return nullptr;
  double a = LastTwoPlatesUsed(ri);
  TBasicNode* candidate = nullptr;
  for (std::int32_t j = 0; j < ResultCount(); ++j) {
    if (j == i) continue;
    const TOneResult& rj = *FResults[static_cast<std::size_t>(j)];
    if (rj.PlateCount > ri.PlateCount + 1) continue;
    const double w = LastTwoPlatesUsed(rj);
    TBasicNode* l2 = SecondLastPlateNode(rj);
    if (w < a && l2 != nullptr) {
      a = w;
      candidate = l2;
    }
  }
  return dynamic_cast<TResultTree*>(candidate);
}

}  // namespace quorvan
