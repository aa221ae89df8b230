/*
 * Keeps the candidate groups of each part shape in a cluster and answers questions about them,
 * first for one cluster, then through a dictionary that maps shapes to clusters. In a cluster, the
 * hole-filled list and the sub-optimal slot are swapped and read under one process-wide read-write
 * lock, while the other slots are used without it. The dictionary locks its map for lookups and
 * walks, and a walk may then take the shape lock inside, so the order is dictionary first.
 * Returned pointers are borrowed and are used after the lock is gone, so they depend on the owner
 * keeping the object.
 */
#include "jobmodel/groups/GroupCluster.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineUtils.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// One lock serves all clusters, so a writer on one cluster also waits for views held on any other.
TMultiReadExclusiveWriteSynchronizer& ShapeLock() {
  QV_ASSERT(NestShapeRwLock != nullptr, "NestShapeRwLock is not created (InitializeJobModel)");
  return *NestShapeRwLock;
}

}  // namespace

// --- THoleFilledGroupsView ---

THoleFilledGroupsView::THoleFilledGroupsView(TMultiReadExclusiveWriteSynchronizer& Lock,
                                             TNestPartGroupList* const& List)
    : FLock(Lock), FList(nullptr) {
  // List is a reference to the cluster's pointer, so the pointer is read only after the lock is
  // held. Copying it earlier could leave the view with a list that SetHoleFilledGroups has just
  // freed.
  FLock.BeginRead();
  FList = List;
}

THoleFilledGroupsView::~THoleFilledGroupsView() { FLock.EndRead(); }

// --- TGroupCluster ---

TGroupCluster::TGroupCluster() : FHoleFilledGroups(new TNestPartGroupList(true)), FSpecialBlocks(true) {}

// The list is deleted without the lock, so no view of this cluster may still be alive here.
TGroupCluster::~TGroupCluster() { delete FHoleFilledGroups; }

void TGroupCluster::SetSubOptGroup(std::unique_ptr<TFreeRotGroup> Group) {
  // Declared outside the guarded block so that the old group is destroyed after the write lock is
  // released, and its destructor does not hold up readers.
  std::unique_ptr<TFreeRotGroup> former;
  {
    TWriteGuard<TMultiReadExclusiveWriteSynchronizer> guard(ShapeLock());
    // Both pointers own the same group here, so one must let go or the group would be freed while
    // still in the slot. Null given to an empty slot also ends here.
    if (Group.get() == FSubOptGroup.get()) {
      (void)Group.release();
      return;
    }
    former = std::move(FSubOptGroup);
    FSubOptGroup = std::move(Group);
  }
}

bool TGroupCluster::PublishSubOptGroup(std::unique_ptr<TFreeRotGroup> Group) {
  TWriteGuard<TMultiReadExclusiveWriteSynchronizer> guard(ShapeLock());
  // The test and the store share one write lock. Two searches may both have seen an empty slot
  // earlier, but only the first to arrive fills it, and pointers already handed out stay valid.
  if (FSubOptGroup) return false;  // Group is freed on the way out
  FSubOptGroup = std::move(Group);
  return true;
}

TFreeRotGroup* TGroupCluster::GetSubOptGroup() {
  TReadGuard<TMultiReadExclusiveWriteSynchronizer> guard(ShapeLock());
  return FSubOptGroup.get();
}

void TGroupCluster::SetHoleFilledGroups(std::unique_ptr<TNestPartGroupList> List) {
  // Null becomes an empty owning list, so FHoleFilledGroups is never null and views can use it
  // without a test.
  if (!List) List = std::make_unique<TNestPartGroupList>(true);
  TNestPartGroupList* former = nullptr;
  {
    TWriteGuard<TMultiReadExclusiveWriteSynchronizer> guard(ShapeLock());
    if (List.get() == FHoleFilledGroups) {
      (void)List.release();
      return;
    }
    former = FHoleFilledGroups;
    FHoleFilledGroups = List.release();
  }
  delete former;  // no view refers to it any more: views hold the read lock
}

void TGroupCluster::AddHoleFilledGroups(TNestPartGroupList& List) {
  // The cluster's list deletes what it holds, so taking groups from a list that does not own them
  // would free objects belonging to someone else.
  if (!List.OwnsObjects()) throw ENestError("AddHoleFilledGroups needs an owning list");
  TWriteGuard<TMultiReadExclusiveWriteSynchronizer> guard(ShapeLock());
  // Adding the list to itself would move its first group to its own end over and over, and the
  // loop below would never finish.
  QV_ASSERT(&List != FHoleFilledGroups, "the hole-filled list added to itself");
  while (List.Count() > 0) FHoleFilledGroups->Add(List.Extract(0));
}

// The read lock is taken here and lasts as long as the caller's view. An unnamed view ends with
// the full expression, a named one with its scope.
THoleFilledGroupsView TGroupCluster::GetHoleFilledGroups() { return THoleFilledGroupsView(ShapeLock(), FHoleFilledGroups); }

// Does nothing without an equivalent group, but throws when there is one and the best-array group
// or a second member is missing.
void TGroupCluster::AdjustEqtGroup() {
  if (!FEquivalentGroup) return;
  if (!FBestArrayGroup) throw ENestError("AdjustEqtGroup needs a best-array group");
  TNestPartGroup& eqt = *FEquivalentGroup;
  const TNestedParts& members = eqt.NestedParts();
  if (members.Count() < 2) throw ENestError("AdjustEqtGroup needs two members");
  const TRect2D b0 = members[0]->BoundBox();
  const TRect2D b1 = members[1]->BoundBox();
  const TPoint2D t = FBestArrayGroup->GetBestArray().ArrayTrans1;
  // Member 1 moves along the array step when member 0 reaches higher, otherwise against it, equal
  // tops included. With a step of (2, 10) and tops 30 and 20, a member 1 at (5, 0) goes to (7,
  // 10); with tops 20 and 30 it goes to (3, -10).
  const TPoint2D shift = b0.ymax > b1.ymax ? t : TPoint2D(-t.x, -t.y);
  // The new group is built aside because eqt and members refer to the old one until the last line
  // replaces it. An exception on the way leaves the old group in place.
  auto group = std::make_unique<TNestPartGroup>(eqt.NestDocument(), eqt.GetGapDist());
  for (std::int32_t i = 0; i < members.Count(); ++i) {
    const TNestedPart* m = members[i];
    // Members after index 1 are copied unmoved, and all keep their rotation.
    group->AddMember(m->Part(), i == 1 ? m->Trans() + shift : m->Trans(), m->Radian());
  }
  group->GetPolygons();
  group->SetIsCommoned(false);
  group->SetIsLock(false);
  group->SetRotCount(1);
  FEquivalentGroup = std::move(group);
}

// Looks at the first regular group and the minimum-MABB group, not at the best-array group. Ratios
// of 0.72 and 0.81 give 0.81; with neither group the answer is 0.
double TGroupCluster::BestGroupFillRatio() {
  TCSGuard guard(FCriticalSection);
  double r = FRegularGroups.Empty() ? 0.0 : FRegularGroups[0]->GetFillRatio();
  if (FMinMabbGroup) r = std::max(FMinMabbGroup->GetFillRatio(), r);
  return r;
}

// The shape is not stored in the cluster, so it is read from the first member of a group. A
// cluster whose regular and best-array groups are missing or empty gives null, even if other slots
// are filled.
TNestPartShape* TGroupCluster::GetPart() {
  TNestPartGroup* first = FirstRegularGroup();
  if (first != nullptr && !first->NestedParts().Empty()) return first->NestedParts()[0]->Part();
  if (FBestArrayGroup && !FBestArrayGroup->NestedParts().Empty()) return FBestArrayGroup->NestedParts()[0]->Part();
  return nullptr;
}

TNestPartGroup* TGroupCluster::GetRectGroup() {
  // The order is the priority: the first candidate with shape feature 2 wins, whatever its score.
  TNestPartGroup* candidates[] = {FirstRegularGroup(), FBestArrayGroup.get(), FMinMabbGroup.get()};
  for (TNestPartGroup* g : candidates)
    if (g != nullptr && g->GetShapeFeature() == 2) return g;
  return nullptr;
}

// The list holds base-class pointers, so entries of another type are skipped by the cast.
// Eigenvalues match within 1e-6: 0.5 finds 0.5000004 but not 0.500002.
TSpecialGroup* TGroupCluster::GetSpecialGroup(std::uint8_t GroupType, double EigenValue) {
  for (TNestPartGroup* g : FSpecialGroups) {
    auto* special = dynamic_cast<TSpecialGroup*>(g);
    if (special != nullptr && special->FGroupType == GroupType &&
        std::fabs(special->FEigenValue - EigenValue) <= 1e-6)
      return special;
  }
  return nullptr;
}

// Gives the first index of that type and ignores the eigenvalue, so several groups of one type
// share one answer.
std::int32_t TGroupCluster::SpecIndex(std::uint8_t GroupType) {
  for (std::int32_t i = 0; i < FSpecialGroups.Count(); ++i) {
    auto* special = dynamic_cast<TSpecialGroup*>(FSpecialGroups[i]);
    if (special != nullptr && special->FGroupType == GroupType) return i;
  }
  return -1;
}

// Covers the regular, best-array and minimum-MABB groups; the status of groups in the other slots
// and lists is left as it was.
void TGroupCluster::ResetNestStatus() {
  for (TNestPartGroup* g : FRegularGroups) g->SetNestStatus(-1);
  if (FBestArrayGroup) FBestArrayGroup->SetNestStatus(-1);
  if (FMinMabbGroup) FMinMabbGroup->SetNestStatus(-1);
}

TNestPartBlock* TGroupCluster::GetAMirrorBlockIfExist() { return FSpecialBlocks.TryGetBlock(16); }

// Kind is the kind left out. With Kind 6, a block of kind 6 with 12 parts and one of kind 16 with
// 4 parts give 4.
std::int32_t TGroupCluster::MaxBlockPartsNum(std::uint8_t Kind) {
  std::int32_t n = 0;
  for (TNestPartBlock* block : FSpecialBlocks.Blocks())
    if (block->FBlockType != Kind) n = std::max(n, block->PartCount());
  return n;
}

TNestPartGroup* TGroupCluster::HighestScoreGroup() {
  TNestPartGroup* c = FirstRegularGroup();
  for (TNestPartGroup* g : {static_cast<TNestPartGroup*>(FBestArrayGroup.get()),
                            static_cast<TNestPartGroup*>(FMinMabbGroup.get())}) {
    if (g == nullptr) continue;
    // Scores of 70, 70 and 65 select the best-array group, because the equal score replaces the
    // regular one.
    if (c == nullptr || c->GetScore() <= g->GetScore()) c = g;
  }
  return c;
}

// --- TGroupClusterDict ---

std::atomic<TGroupClusterDict*> TGroupClusterDict::GlobalDict{nullptr};

TGroupClusterDict::TGroupClusterDict() : FUdfGroups(std::make_unique<TUdfGroupList>()), FTempGroups(true) {}

TGroupClusterDict::~TGroupClusterDict() = default;

void TGroupClusterDict::AddCluster(TNestPartShape* Shape, std::unique_ptr<TGroupCluster> Cluster) {
  TCSGuard guard(FCriticalSection);
  FClusters.Add(Shape, std::move(Cluster));
}

// Lookup and insertion share one lock, so two threads asking for the same new shape get the same
// cluster.
TGroupCluster* TGroupClusterDict::Groups(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  if (TGroupCluster* c = Find(Shape)) return c;
  auto made = std::make_unique<TGroupCluster>();
  // The raw pointer is taken before the move, which leaves made empty.
  TGroupCluster* r = made.get();
  FClusters.Add(Shape, std::move(made));
  return r;
}

TGroupCluster* TGroupClusterDict::FindCluster(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  return Find(Shape);
}

std::int32_t TGroupClusterDict::Count() {
  TCSGuard guard(FCriticalSection);
  return static_cast<std::int32_t>(FClusters.Count());
}

// No method takes a group out of the temporary list, so a group added here lives as long as the
// dictionary.
void TGroupClusterDict::AddTemp(std::unique_ptr<TNestPartGroup> Group) {
  if (!Group) return;
  TCSGuard guard(FCriticalSection);
  FTempGroups.Add(std::move(Group));
}

std::int32_t TGroupClusterDict::TempCount() {
  TCSGuard guard(FCriticalSection);
  return FTempGroups.Count();
}

std::unique_ptr<TUdfGroupList> TGroupClusterDict::GenerateUdfGroups(
    const std::vector<std::unique_ptr<TUdfNestedGroup>>& NestedGroups, const TNestPartShapes& Shapes,
    std::int32_t IndexOffset, bool UseAnother) {
  auto list = std::make_unique<TUdfGroupList>();
  if (Shapes.Count() == 0) return list;
  std::int32_t originId = 0;
  for (const auto& nested : NestedGroups) {
    if (nested) list->Add(std::make_unique<TUdfGroup>(*nested, Shapes, IndexOffset, originId, UseAnother));
    // A null entry still uses up its id, so the id stays the index in NestedGroups: entries A,
    // null, C give ids 0 and 2. The ids are set before sorting changes the order.
    ++originId;
  }
  if (list->Count() > 0) Shapes[0]->NestDocument()->InitializeUdfNested(list->Count());
  list->SortUdf();
  return list;
}

// Ignoring null keeps UdfGroups() dereferenceable. References obtained from it earlier dangle once
// the list is replaced.
void TGroupClusterDict::SetUdfGroups(std::unique_ptr<TUdfGroupList> List) {
  if (!List) return;
  TCSGuard guard(FCriticalSection);
  FUdfGroups = std::move(List);
}

bool TGroupClusterDict::HasGroup(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  // Needs both a regular and a best-array group, whereas HasOneGroup accepts either of them or a
  // minimum-MABB group.
  return c != nullptr && !c->RegularGroups().Empty() && c->BestArrayGroup() != nullptr;
}

bool TGroupClusterDict::HasOneGroup(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  return c != nullptr &&
         (!c->RegularGroups().Empty() || c->BestArrayGroup() != nullptr || c->MinMabbGroup() != nullptr);
}

bool TGroupClusterDict::HasBoundBoxGroup(TGroupClusterDict* Dict, TNestPartShape* Shape) {
  if (Dict == nullptr) return false;
  TCSGuard guard(Dict->FCriticalSection);
  TGroupCluster* c = Dict->Find(Shape);
  return c != nullptr && (c->MinMabbGroup() != nullptr || !c->RegularGroups().Empty());
}

bool TGroupClusterDict::HasGoodRegGroup(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  TNestPartGroup* g = c != nullptr ? c->FirstRegularGroup() : nullptr;
  if (g == nullptr) return false;
  const double score = g->GetScore();
  // The limits are strict. A score of 75 passes with a fill ratio of 0.92, but with 0.88 it needs
  // IsVeryGood; a score of exactly 80 needs one of the other two conditions.
  return score > 80.0 || g->IsVeryGood() || (g->GetFillRatio() > 0.9 && score > 70.0);
}

bool TGroupClusterDict::HasNiceRegGroup(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  TNestPartGroup* g = c != nullptr ? c->FirstRegularGroup() : nullptr;
  // A low array score is the good side here, so a group can pass on it whatever its GetScore
  // value. This test therefore does not follow from, or imply, the tests with limits 80 and 55.
  return g != nullptr && (g->GetScore() > 65.0 || g->CalcArrayScore(0.0) < 0.8);
}

bool TGroupClusterDict::HasNotBadRegGroup(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  TNestPartGroup* g = c != nullptr ? c->FirstRegularGroup() : nullptr;
  return g != nullptr && g->GetScore() > 55.0;
}

bool TGroupClusterDict::AABBMaybeGood(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  TNestPartGroup* g = c != nullptr ? c->FirstRegularGroup() : nullptr;
  if (g == nullptr) return false;
  TFreeRotGroup* best = c->BestArrayGroup();
  // Without a best-array group there is nothing to compare with and the answer is true. Against a
  // best box of 100, a regular box of 40 passes and one of 50 does not.
  return best == nullptr || g->BoundBox().AreaAbs() < 0.5 * best->BoundBox().AreaAbs();
}

double TGroupClusterDict::EqtAngle(TNestPartShape* Shape) {
  TCSGuard guard(FCriticalSection);
  TGroupCluster* c = Find(Shape);
  TNestPartGroup* eqt = c != nullptr ? c->EquivalentGroup() : nullptr;
  if (eqt == nullptr || eqt->NestedParts().Count() != 2) return -1.0;
  return RadianToLocalDeg(eqt->NestedParts()[0]->Radian());
}

// Each temporary view releases the shape lock before the next cluster is visited, so the walk
// holds one read lock at a time.
bool TGroupClusterDict::HasHoleFilledGroup() {
  TCSGuard guard(FCriticalSection);
  for (auto& entry : FClusters)
    if (!entry.second->GetHoleFilledGroups().Empty()) return true;
  return false;
}

bool TGroupClusterDict::HasSpecGroup(std::uint8_t GroupType) {
  TCSGuard guard(FCriticalSection);
  for (auto& entry : FClusters)
    if (entry.second->SpecIndex(GroupType) >= 0) return true;
  return false;
}

TFreeTypeGroup* TGroupClusterDict::FindBiggestFreeTypeGroup() {
  TCSGuard guard(FCriticalSection);
  TFreeTypeGroup* best = nullptr;
  double bestArea = 0.0;
  for (auto& entry : FClusters) {
    TFreeTypeGroupList& list = entry.second->FreeTypeGroups();
    const std::int32_t n = list.GroupCount();
    for (std::int32_t i = 0; i < n; ++i) {
      TFreeTypeGroup* g = list[i];
      // Groups with no amount left are passed over. As bestArea starts at 0 and the comparison is
      // strict, a group of zero area is never chosen and a tie keeps the one met first.
      if (g->GetAmount() <= 0) continue;
      const double area = g->GetHullArea();
      if (area > bestArea) {
        bestArea = area;
        best = g;
      }
    }
  }
  return best;
}

double TGroupClusterDict::FreeGroupsTotalHullArea() {
  TCSGuard guard(FCriticalSection);
  // A non-owning list, because the clusters still own these groups and would otherwise see them
  // deleted at the end of this method. Unlike FindBiggestFreeTypeGroup, it takes groups whatever
  // their amount.
  TNestPartGroupList all(false);
  for (auto& entry : FClusters) {
    TFreeTypeGroupList& list = entry.second->FreeTypeGroups();
    const std::int32_t n = list.GroupCount();
    for (std::int32_t i = 0; i < n; ++i) all.Add(static_cast<TNestPartGroup*>(list[i]));
  }
  return all.TotalHullAreaInGroup();
}

void TGroupClusterDict::InitializeHoleBlocksUsed() {
  TCSGuard guard(FCriticalSection);
  // The view lives until InitializeGroupUsed returns, so the list cannot be replaced during the
  // call.
  for (auto& entry : FClusters) entry.second->GetHoleFilledGroups()->InitializeGroupUsed();
}

std::int32_t TGroupClusterDict::OtherPartGroupCount() {
  TCSGuard guard(FCriticalSection);
  std::int32_t n = 0;
  for (auto& entry : FClusters)
    if (entry.second->OtherPartGroup() != nullptr) ++n;
  return n;
}

TNestPartShapes TGroupClusterDict::PartsHasBlock(std::uint8_t BlockType) {
  TCSGuard guard(FCriticalSection);
  TNestPartShapes shapes;
  for (auto& entry : FClusters)
    if (entry.second->SpecialBlocks().ContainsBlock(BlockType)) shapes.Add(entry.first);
  return shapes;
}

TNestPartBlock* TGroupClusterDict::GetFirstMirrorBlock() {
  TCSGuard guard(FCriticalSection);
  for (auto& entry : FClusters)
    if (TNestPartBlock* block = entry.second->GetAMirrorBlockIfExist()) return block;
  return nullptr;
}

// Counts shapes, not blocks: a shape with three special blocks adds 1.
std::int32_t TGroupClusterDict::PartSpecialBlockCount() {
  TCSGuard guard(FCriticalSection);
  std::int32_t n = 0;
  for (auto& entry : FClusters)
    if (entry.second->SpecialBlocks().BlockCount() > 0) ++n;
  return n;
}

std::int32_t TGroupClusterDict::PartSpecialBlockTypeCount(std::uint8_t BlockType) {
  TCSGuard guard(FCriticalSection);
  std::int32_t n = 0;
  for (auto& entry : FClusters) {
    TNestPartBlock* block = entry.second->SpecialBlocks().TryGetBlock(BlockType);
    // The emptiness test must come first, since the next line reads the shape from member 0.
    if (block == nullptr || block->NestedParts().Empty()) continue;
    // The shape counts when its quantity fills at least one whole block: a block of 8 parts needs
    // a total of 8, and 7 is too few.
    if (block->PartCount() <= block->NestedParts()[0]->Part()->GetTotal()) ++n;
  }
  return n;
}

// Tests whether the shape's quantity is enough for k columns along Size, with n clamped to 1 to
// 10. It holds no lock itself because Groups takes it.
bool TGroupClusterDict::GroupArrayColumn(TNestPartShape* Shape, double Size, std::int32_t n) {
  if (Shape->GetTotal() < 9) return false;
  const std::int32_t k = std::max(1, std::min(10, n));
  std::int64_t c = TNestPartGroup::MaxInt;
  // Groups adds an empty cluster for a shape not yet in the map. MaxInt in c means that no group
  // has given a count.
  if (TFreeRotGroup* best = Groups(Shape)->BestArrayGroup()) c = best->YColCount(Size, 0.0);
  TGroupCluster* cluster = Groups(Shape);
  if (TNestPartGroup* reg = cluster->FirstRegularGroup()) {
    // The marker must be cleared first, or it would win both maxima below.
    if (c == TNestPartGroup::MaxInt) c = 0;
    c = std::max<std::int64_t>(c, reg->YColCount(Size, 0.0));
    c = std::max<std::int64_t>(c, reg->YColCount(Size, 90.0));
  }
  if (c != TNestPartGroup::MaxInt) {
    c = 2 * c;
  } else {
    const std::int32_t larger = std::max(Shape->YColCount(Size, 0.0), Shape->YColCount(Size, 90.0));
    // Without groups, the larger count of the bare shape is raised by a fifth and rounded: 7 gives
    // 8.4, then 8.
    c = static_cast<std::int64_t>(std::nearbyint(1.2 * larger));
  }
  // One part short is accepted. A group count of 6 is doubled to 12, so k = 2 needs 23 parts.
  return static_cast<std::int64_t>(Shape->GetTotal()) >= k * c - 1;
}

bool TGroupClusterDict::ArtShapesIsMore(TGroupClusterDict* Dict, const TNestPartShapes& Shapes, double Size,
                                        std::int32_t n) {
  if (Dict == nullptr) return false;
  std::int32_t count = 0;
  for (TNestPartShape* shape : Shapes) {
    if (shape->GetShapeFeature() == 2) continue;
    // HasOneGroup goes first so that GroupArrayColumn, which would create a missing cluster, runs
    // only for shapes that have one.
    if (!Dict->HasOneGroup(shape) || !Dict->GroupArrayColumn(shape, Size, 2)) continue;
    ++count;
    // Stops at the n-th match, so the answer means at least n shapes, and n must be 1 or more.
    if (count == n) return true;
  }
  return false;
}

std::int32_t TGroupClusterDict::ArtShapesCount(TGroupClusterDict* Dict, const TNestPartShapes& Shapes, double Size) {
  std::int32_t count = 0;
  for (TNestPartShape* shape : Shapes) {
    if (shape->GetTotal() <= 5) continue;
    const bool grouped = Dict != nullptr && Dict->HasOneGroup(shape);
    const bool rectLike = shape->GetShapeFeature() == 2;
    const bool lowFill = shape->GetFillRatio() < 0.6;
    // Amounts to low fill, or grouped without shape feature 2. At a fill ratio of 0.9 such a
    // grouped shape counts and an ungrouped one does not; at 0.5 both do. A null Dict makes all
    // shapes ungrouped.
    const bool awkward = (grouped && !rectLike) || (lowFill && ((grouped && rectLike) || !grouped));
    if (awkward && shape->Length() + shape->GetWidth() <= Size) ++count;
  }
  return count;
}

std::int32_t TGroupClusterDict::MabbGroupsCount(TGroupClusterDict* Dict, const TNestPartShapes& Shapes, double Size) {
  if (Dict == nullptr) return 0;
  std::int32_t count = 0;
  for (TNestPartShape* shape : Shapes) {
    if (shape->GetTotal() < 4) continue;
    // Groups creates the cluster when it is missing, so this count can enlarge the dictionary;
    // FindCluster would not.
    if (Dict->Groups(shape)->MinMabbGroup() == nullptr) continue;
    if (shape->GetShapeFeature() == 2) continue;
    if (shape->Length() + shape->GetWidth() <= Size) ++count;
  }
  return count;
}

}  // namespace quorvan
