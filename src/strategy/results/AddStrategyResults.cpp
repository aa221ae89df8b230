// Result keeping across iterations: copy counts of repeated plate layouts, the common-edge
// records of each iteration, restoring a result path onto the plates and the budget of large
// jobs. The repeat of a plate layout on the identical plates that follow (TryCopyResult) works on
// the strategy driver and lives beside it (strategy/AddStrategyCopy.cpp).
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultTree.h"

namespace quorvan {

namespace {

// Copies of the entries of Source with at least one group whose key passes Keep.
template <class F>
void CopyEntries(const TPlateCoedgeInfoDict& Source, TPlateCoedgeInfoDict& Target, bool OnlyWithGroups, F Keep) {
  for (const auto& entry : Source) {
    if (!entry.second || !Keep(entry.first)) continue;
    if (OnlyWithGroups && entry.second->GroupCount() == 0) continue;
    Target.AddOrSetValue(entry.first, entry.second->Clone());
  }
}

}  // namespace

// AddResultCopy must run before RemoveAll, because it walks the parts still lying on the plate. A
// plate count of 3 is booked with n = -3, so each nested part gives 3 back to its shape. The total
// in dummy is not used.
void TAddStrategy::ClearResults(const TNestPlates& Plates) {
  for (TNestPlate* plate : Plates) {
    std::int32_t dummy = 0;
    AddResultCopy(plate, -FNestDocument->GetPlateCount(plate), dummy);
    plate->RemoveAll(true, true);
  }
}

// n is signed: a positive n takes amounts from the shapes, a negative one gives them back. With 5
// parts and n = 2, each part charges its shape 2 and Count rises by 10; a shape lying there three
// times is charged 6.
void TAddStrategy::AddResultCopy(TNestPlate* Plate, std::int32_t n, std::int32_t& Count) {
  if (n == 0 || Plate == nullptr) return;
  FNestDocument->AddPlateCount(Plate, n);
  const TNestedParts& parts = Plate->NestedParts();
  for (TNestedPart* p : parts) p->Part()->AddAmountWithMirror(-n);
  Count += parts.Count() * n;
}

void TAddStrategy::RecordCopyNumber(TNestPlate* Plate, std::int32_t n) { FNestDocument->AddPlateCount(Plate, n); }

void TAddStrategy::AttachCopyInfo(TBasicNode* Node, std::int32_t n) { FNodeCopyInfo.TryAdd(Node, n); }

// A node without an entry counts as having no copies. The const_cast only fits the key type; the
// node is looked up, not changed.
std::int32_t TAddStrategy::GetNodeCopyCount(const TBasicNode* Node) const {
  std::int32_t n = 0;
  return FNodeCopyInfo.TryGetValue(const_cast<TBasicNode*>(Node), n) ? n : 0;
}

// Walks from the current node towards the root and sums 1 plus the copy count over the first
// unbroken run that decides Block. With FromCurrent the run has to start at the current node;
// otherwise other decisions before it are skipped. For the decisions B, A (2 copies), A, B, A,
// Block A gives 3 + 1 = 4, or 0 with FromCurrent.
std::int32_t TAddStrategy::ContinuousCopyCount(const TNestPartShape* Block, bool FromCurrent) const {
  std::int32_t sum = 0;
  bool inRun = false;
  for (const TBasicNode* node = FResultManager->FCurrNode; node != nullptr && node->Decide() != nullptr;
       node = node->Parent()) {
    if (node->Decide()->Part() == Block) {
      inRun = true;
      sum += std::max(1, 1 + GetNodeCopyCount(node));
    } else if (inRun || FromCurrent) {
      break;
    }
  }
  return sum;
}

// The result is never null: an iteration out of range, a record released by TrimResults and a
// plate without info each give an empty list. The groups are handed out as clones, not as the
// record's own.
std::unique_ptr<TGroupList<TGroup<TNestedPart*>>> TAddStrategy::GetCoedgeGroups(std::int32_t Iteration,
                                                                                std::int32_t PlateIndex) const {
  auto list = std::make_unique<TGroupList<TGroup<TNestedPart*>>>();
  if (Iteration < 0 || Iteration >= static_cast<std::int32_t>(FCoedgeIterInfo.size())) return list;
  const TPlateCoedgeInfoDict* record = FCoedgeIterInfo[static_cast<std::size_t>(Iteration)].get();
  const TPlateCoedgeInfo* info = record != nullptr ? record->GetCoedgeInfo(PlateIndex) : nullptr;
  if (info == nullptr) return list;
  for (std::int32_t g = 0; g < info->GroupCount(); ++g) list->push_back(info->GetGroup(g).Clone());
  return list;
}

TPlateCoedgeInfo* TAddStrategy::CurrCoedgeInfo(std::int32_t Iteration, std::int32_t PlateIndex) {
  if (Iteration < 0) throw ENestError("Error in FUNC[CurrCoedgeInfo]");
  while (static_cast<std::int32_t>(FCoedgeIterInfo.size()) <= Iteration)
    FCoedgeIterInfo.push_back(std::make_unique<TPlateCoedgeInfoDict>());
  std::unique_ptr<TPlateCoedgeInfoDict>& record = FCoedgeIterInfo[static_cast<std::size_t>(Iteration)];
  // TrimResults leaves a null slot for a released iteration; it is filled again here.
  if (!record) record = std::make_unique<TPlateCoedgeInfoDict>();
  return record->GetOrSet(PlateIndex);
}

// Starts the record of a new iteration from the state it resumes at. With PlateIndex 2, plates 0
// and 1 come from the earlier record, plate 2 is regrouped from Parts, and plates 3 upwards come
// from the continued record. Iteration -1 with continued parts takes the continued record alone.
void TAddStrategy::GetCoedgeIterInfo(std::int32_t PlateIndex, std::int32_t Iteration, const TNestedParts& Parts) {
  const bool continued = FContinueParts != nullptr && !FContinueParts->Empty();
  const bool fromContinued = Iteration == -1 && continued && FContinueCoedge != nullptr;
  const bool fromEarlier = FCanCoedge && !fromContinued && (PlateIndex != 0 || !Parts.Empty());
  // The record copied from must be an earlier one (checked before anything is appended).
  const auto count = static_cast<std::int32_t>(FCoedgeIterInfo.size());
  if (fromEarlier) QV_ASSERT(Iteration >= 0 && Iteration < count, "Assertion failure");
  // Appended even when common edges are off, since the other methods use the iteration number as
  // the index into this list.
  FCoedgeIterInfo.push_back(std::make_unique<TPlateCoedgeInfoDict>());
  TPlateCoedgeInfoDict& record = *FCoedgeIterInfo.back();
  if (!FCanCoedge) return;
  if (fromContinued) {
    CopyEntries(*FContinueCoedge, record, true, [](std::int32_t) { return true; });
    return;
  }
  if (!fromEarlier) return;
  const TPlateCoedgeInfoDict none;  // for a record let go
  // Bound only after the push_back above, which may move the vector's elements and would leave an
  // older reference dangling.
  const std::unique_ptr<TPlateCoedgeInfoDict>& earlier = FCoedgeIterInfo[static_cast<std::size_t>(Iteration)];
  const TPlateCoedgeInfoDict& from = earlier ? *earlier : none;
  CopyEntries(from, record, false, [&](std::int32_t k) { return k < PlateIndex; });
  const TPlateCoedgeInfo* e = Parts.Empty() ? nullptr : from.GetCoedgeInfo(PlateIndex);
  if (FContinueCoedge) CopyEntries(*FContinueCoedge, record, true, [&](std::int32_t k) { return k > PlateIndex; });
  if (e == nullptr) return;
  // The parts, then the continued parts, sorted into E's groups.
  std::vector<std::vector<TNestedPart*>> buckets(static_cast<std::size_t>(e->GroupCount()));
  auto sort = [&](const TNestedParts& list) {
    for (TNestedPart* p : list) {
      const std::int32_t g = e->QueryGroup(p);
      if (g >= 0) buckets[static_cast<std::size_t>(g)].push_back(p);
    }
  };
  sort(Parts);
  if (FContinueParts != nullptr) sort(*FContinueParts);
  auto groups = std::make_unique<TPlateCoedgeInfo>();
  // Buckets with fewer than two parts are dropped, as a common edge needs two parts.
  for (const auto& b : buckets)
    if (b.size() > 1) groups->AddNewGroup(b);
  record.AddOrSetValue(PlateIndex, std::move(groups));
}

std::int64_t TAddStrategy::TrimResults(const std::vector<const TBasicNode*>& KeepNodes,
                                      const std::vector<std::int32_t>& KeepResults) {
  // These addresses are only compared, never followed, so it does not matter if the parts are gone
  // once TrimTree returns.
  std::unordered_set<const TNestedPart*> freedParts;
  const std::int64_t freed = FResultManager->TrimTree(KeepNodes, KeepResults, [&](TBasicNode& n) {
    // The map is keyed by node address, so a stale entry could pass its count to a later node
    // allocated at the same address.
    FNodeCopyInfo.Remove(&n);
    if (!FCanCoedge) return;
    for (const TNestedPart* p : n.NestedParts()) freedParts.insert(p);
  });
  if (freed == 0 || FCoedgeIterInfo.empty()) return freed;
  // The iterations that still have a node in the tree; the last record belongs to the iteration
  // in progress or the next one and always stays.
  std::vector<bool> live(FCoedgeIterInfo.size(), false);
  live.back() = true;
  std::vector<const TBasicNode*> walk{FResultManager->FRoot};
  while (!walk.empty()) {
    const TBasicNode* n = walk.back();
    walk.pop_back();
    const std::int32_t b = n->GetBranchId();
    if (b >= 0 && static_cast<std::size_t>(b) < live.size()) live[static_cast<std::size_t>(b)] = true;
    for (const TBasicNode* c : n->Children()) walk.push_back(c);
  }
  for (std::int32_t i : KeepResults)
    if (i >= 0 && static_cast<std::size_t>(i) < live.size()) live[static_cast<std::size_t>(i)] = true;
  for (std::size_t i = 0; i < FCoedgeIterInfo.size(); ++i) {
    std::unique_ptr<TPlateCoedgeInfoDict>& record = FCoedgeIterInfo[i];
    if (!live[i]) {
      // Releases the record but keeps its slot, so the indexes of the later iterations still hold.
      record.reset();
      continue;
    }
    if (!record || record->IsEmpty()) continue;
    if (freedParts.empty()) continue;
    // The keys are copied first because the loop below replaces entries of the dictionary they
    // come from.
    std::vector<std::int32_t> plates;
    for (const auto& entry : *record) plates.push_back(entry.first);
    for (std::int32_t plate : plates) {
      const TPlateCoedgeInfo* info = record->GetCoedgeInfo(plate);
      if (info == nullptr) continue;
      bool touched = false;
      for (std::int32_t g = 0; g < info->GroupCount() && !touched; ++g)
        for (TNestedPart* p : info->GetGroup(g)) touched = touched || freedParts.count(p) != 0;
      if (!touched) continue;
      auto clean = std::make_unique<TPlateCoedgeInfo>();
      for (std::int32_t g = 0; g < info->GroupCount(); ++g) {
        std::vector<TNestedPart*> members;
        for (TNestedPart* p : info->GetGroup(g))
          if (freedParts.count(p) == 0) members.push_back(p);
        // A group that lost all its members is dropped, which moves the groups after it to lower
        // indexes; a group with one survivor stays.
        if (!members.empty()) clean->AddNewGroup(members);
      }
      record->AddOrSetValue(plate, std::move(clean));
    }
  }
  return freed;
}

// Puts the parts on the path from the root to Node onto their plates and returns how many that
// makes, copies included. The root itself has an empty path and gives 0; a null Node throws.
std::int32_t TAddStrategy::PlaceNestedResults(TResultTree* Node, const TNestPlates& Plates, bool NoCoedge) {
  if (Node == nullptr) throw ENestError("Error in FUNC[PlaceNestedResults]");
  std::int32_t plateIndex = 0;
  std::int32_t iteration = -1;
  TNestPlate* last = nullptr;
  if (!Node->IsRoot()) {
    last = Node->DecidePlate();
    iteration = Node->GetBranchId();
    plateIndex = Plates.IndexOf(last);
  }
  // The path from the root's side to the node, with the copy count of each node's plate run.
  std::vector<const TBasicNode*> path;
  for (const TBasicNode* n = Node; n != nullptr && !n->IsRoot(); n = n->Parent()) path.push_back(n);
  std::reverse(path.begin(), path.end());
  std::vector<std::int32_t> copies(path.size(), 0);
  // A run ends where the next node (towards the leaf) decides another plate.
  for (std::size_t i = path.size(); i-- > 0;) {
    const bool runEnd = i + 1 == path.size() || path[i + 1]->DecidePlate() != path[i]->DecidePlate();
    // The copy count is read from the last node of a plate's run and spread back over the run.
    // Nodes on plates P, P, Q with attached counts 0, 2, 0 get 2, 2, 0; if they hold 3, 1 and 2
    // parts, the returned total is 9 + 3 + 2 = 14.
    copies[i] = runEnd ? GetNodeCopyCount(path[i]) : copies[i + 1];
  }
  if (!NoCoedge) {
    TNestedParts onLast(false);
    for (const TBasicNode* n : path) {
      const TNestedParts& parts = n->NestedParts();
      if (parts.Empty() || parts.First()->Plate() != last) continue;
      for (TNestedPart* p : parts) onLast.Add(p);
    }
    GetCoedgeIterInfo(plateIndex, iteration, onLast);
  }
  std::int32_t count = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::int32_t c = copies[i];
    for (TNestedPart* p : path[i]->NestedParts()) {
      TNestedParts one(false);
      one.Add(p);
      p->Plate()->PlaceNestedParts(one, true);
      count += 1 + c;
      if (c != 0) p->Part()->AddAmountWithMirror(-c);
    }
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The plate count is booked once per run, not per node: two nodes of one run with 2 copies
    // would otherwise add 4.
    const bool runEnd = i + 1 == path.size() || path[i + 1]->DecidePlate() != path[i]->DecidePlate();
    if (runEnd && copies[i] != 0) RecordCopyNumber(path[i]->DecidePlate(), copies[i]);
  }
  return count;
}

// Returns the free share of the current plate, or 1 without a usable area, and may lower the time
// limit but never raises it. The lowered limit is the start of the next call, so cuts add up. With
// limit 10, share 0.25 and n = 2000, the chain below stops at n >= 1889 and the limit falls to 4.
double TAddStrategy::AdjustIterNest(std::int32_t n) {
  const std::int32_t t = FResultManager->FTimeLimit;
  TNestPlate* plate = FAreaEnlighten->FCurrPlate;
  const double avail = plate != nullptr ? plate->AvailArea() : 0.0;
  const double r = avail > 0.0 ? FAreaEnlighten->FCurrEmptyArea / avail : 1.0;
  std::int32_t b = t;
  if (t >= 5 && r < 0.33) {
    if (r < 0.2 && n >= 4000) {
      b = t - 2;
    } else if (t > 5) {
      if (r < 0.15 && n >= 3000)
        b = 2;
      else if (r < 0.2 && n >= 2389)
        b = 3;
      else if (r < 0.3 && n >= 1889)
        b = 4;
      else if (n >= 1112)
        b = 5;
      else
        b = 6;
    } else {
      b = n < 1556 && r >= 0.2 ? 3 : 2;
    }
  } else if (n > 999) {
    b = t - 1;
  }
  if (b < t) FResultManager->FTimeLimit = b;
  return r;
}

}  // namespace quorvan
