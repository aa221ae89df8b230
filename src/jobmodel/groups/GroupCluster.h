// Group clusters: every candidate group of one part shape in one place (regular, twin, special,
// best-array, sub-optimal, minimum-MABB, equivalent, other-part, free-type and hole-filled
// groups), the searches that derive further candidates from them, and the dictionary that holds
// the cluster of every shape of a nesting pass.
//
// Contract of the unit:
// - Ownership. A cluster owns every group and list it holds. A setter given the group already in
//   its slot does nothing (the unique_ptr is released, so nothing is freed twice); given another
//   group (or null) it frees the former occupant and keeps the new one. The dictionary owns its
//   clusters, its temporary groups and, later, its user-defined groups; its keys are borrowed.
// - NestShapeRwLock (created by InitializeJobModel; a cluster that needs it while it is missing
//   raises EAssertionFailed) guards, in a cluster, only the hole-filled list and the sub-optimal
//   slot. Writers (SetHoleFilledGroups, AddHoleFilledGroups, SetSubOptGroup) hold its write lock.
//   GetSubOptGroup reads the slot under the read lock. GetHoleFilledGroups answers a view that
//   holds the read lock for its whole life, so a walk of the list never meets a concurrent
//   append or a replacement that frees the groups; while a thread holds a view it must not
//   write to the hole-filled list or the sub-optimal slot (that would wait for itself) and
//   should not take the lock again.
// - SetSubOptGroup replaces and frees the former sub-optimal group: it is for set-up, while no
//   reader holds that group. CalcSubOptGroup finishes its group (turned, array computed) before
//   it publishes it, and publishes only into an empty slot; a concurrent second search frees its
//   own group and answers false, so a reader sees null or a finished group and never a freed one.
// - The other slots and lists are read and written without a lock (the grouping stage fills them
//   before they are shared); FCriticalSection guards only BestGroupFillRatio.
// - The dictionary's lock (FCriticalSection) guards its map: AddCluster, Groups, AddTemp and every
//   query hold it for their whole run, the walks over all clusters included (so no walk meets a
//   concurrent insertion). It is taken before NestShapeRwLock, never after.
// - GlobalDict is process-wide and null at start. The automatic nesting driver sets it to the
//   pass's dictionary and clears it before that dictionary is freed, so a reader never sees a freed
//   dictionary; it is an atomic, so readers on worker threads never race with the driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "containers/OwnValueDic.h"
#include "engine/ArrayInfo.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestPartBlock;
class TNestPartShape;
class TNestPlate;

// The hole-filled groups of a cluster, read under the read lock of NestShapeRwLock for as long
// as the view lives.
class THoleFilledGroupsView {
 public:
  THoleFilledGroupsView(TMultiReadExclusiveWriteSynchronizer& Lock, TNestPartGroupList* const& List);
  ~THoleFilledGroupsView();
  THoleFilledGroupsView(const THoleFilledGroupsView&) = delete;
  THoleFilledGroupsView& operator=(const THoleFilledGroupsView&) = delete;

  TNestPartGroupList& List() const { return *FList; }
  TNestPartGroupList* operator->() const { return FList; }
  std::int32_t Count() const { return FList->Count(); }
  bool Empty() const { return FList->Empty(); }
  auto begin() const { return FList->begin(); }
  auto end() const { return FList->end(); }

 private:
  TMultiReadExclusiveWriteSynchronizer& FLock;
  TNestPartGroupList* FList;
};

class TGroupCluster {
 public:
  TGroupCluster();
  ~TGroupCluster();
  TGroupCluster(const TGroupCluster&) = delete;
  TGroupCluster& operator=(const TGroupCluster&) = delete;

  // The replace pattern of the single-group slots (see the header comment).
  template <class T>
  static void SetNewGroup(std::unique_ptr<T> NewGroup, std::unique_ptr<T>& Slot) {
    if (NewGroup.get() == Slot.get()) {
      (void)NewGroup.release();  // the stored group itself: nothing happens
      return;
    }
    Slot = std::move(NewGroup);
  }

  // --- Setters ---
  void SetEquivalent(std::unique_ptr<TNestPartGroup> Group) { SetNewGroup(std::move(Group), FEquivalentGroup); }
  void SetMinMabbGroup(std::unique_ptr<TFreeRotGroup> Group) { SetNewGroup(std::move(Group), FMinMabbGroup); }
  void SetBestArrayGroup(std::unique_ptr<TFreeRotGroup> Group) { SetNewGroup(std::move(Group), FBestArrayGroup); }
  void SetOtherPartGroup(std::unique_ptr<TNestPartGroup> Group) { SetNewGroup(std::move(Group), FOtherPartGroup); }
  void SetTwinGroup(std::unique_ptr<TNestPartGroup> Group) { SetNewGroup(std::move(Group), FTwinGroup); }
  // Under the write lock.
  void SetSubOptGroup(std::unique_ptr<TFreeRotGroup> Group);

  // --- Slots and lists ---
  TNestPartGroupList& RegularGroups() { return FRegularGroups; }
  TNestPartGroupList& SpecialGroups() { return FSpecialGroups; }
  TFreeTypeGroupList& FreeTypeGroups() { return FFreeTypeGroups; }
  // The ready-made blocks of the shape (owning).
  TNestPartBlockList& SpecialBlocks() { return FSpecialBlocks; }
  TNestPartGroup* TwinGroup() const { return FTwinGroup.get(); }
  TFreeRotGroup* BestArrayGroup() const { return FBestArrayGroup.get(); }
  TFreeRotGroup* MinMabbGroup() const { return FMinMabbGroup.get(); }
  TNestPartGroup* EquivalentGroup() const { return FEquivalentGroup.get(); }
  TNestPartGroup* OtherPartGroup() const { return FOtherPartGroup.get(); }
  // The first regular group, null when none.
  TNestPartGroup* FirstRegularGroup() const { return FRegularGroups.Empty() ? nullptr : FRegularGroups[0]; }
  // Under the read lock.
  TFreeRotGroup* GetSubOptGroup();

  // --- Hole-filled groups ---
  // Under the write lock: frees the current list and keeps List (which must not be it; null
  // leaves an empty list).
  void SetHoleFilledGroups(std::unique_ptr<TNestPartGroupList> List);
  // Under the write lock: appends the groups of List in order; the cluster owns them from then
  // on. List must be owning; it is left empty.
  void AddHoleFilledGroups(TNestPartGroupList& List);
  THoleFilledGroupsView GetHoleFilledGroups();

  // --- Queries ---
  void FreeMinMabbGroup() { FMinMabbGroup.reset(); }
  // Rebuilds the equivalent group with member 1 moved by one array step of the best array.
  void AdjustEqtGroup();
  double BestGroupFillRatio();
  TNestPartShape* GetPart();
  TNestPartGroup* GetRectGroup();
  TSpecialGroup* GetSpecialGroup(std::uint8_t GroupType, double EigenValue);
  std::int32_t SpecIndex(std::uint8_t GroupType);
  void ResetNestStatus();
  // The first special block of kind 16 (mirror block), null when none.
  TNestPartBlock* GetAMirrorBlockIfExist();
  // The largest member count among the special blocks of another kind than Kind; 0 when none.
  std::int32_t MaxBlockPartsNum(std::uint8_t Kind);
  // The first regular group, then the best-array and the minimum-MABB groups, each replacing the
  // current choice when its score is at least as high (later candidates win ties).
  TNestPartGroup* HighestScoreGroup();

  // --- Searches (GroupClusterSearch.cpp) ---
  // A copy of the best-array group turned so that an axis-aligned array is nearly as dense as the
  // best one, stored as the sub-optimal group; false when one exists, when there is no best-array
  // group or when the search finds none.
  bool CalcSubOptGroup();
  // The cell-area limit T of the sub-optimal search for vectors meeting at Theta degrees (45 to
  // 90) over a best cell of area C0.
  static double SubOptCellLimit(double Theta, double C0);
  // A block of kind 6 of 180-degree pairs of the shape filling the small rectangular plate, or
  // null; Gap at most 1e-6 makes it commoned. The caller owns the block.
  std::unique_ptr<TNestPartBlock> CalcSmallPlateBestBlock(TNestPlate& Plate, double Gap);

  TCriticalSection FCriticalSection;

 private:
  // The slot written only when it is empty, under the write lock; false (Group freed) otherwise.
  bool PublishSubOptGroup(std::unique_ptr<TFreeRotGroup> Group);

  TNestPartGroupList* FHoleFilledGroups;  // owned; the reference is guarded by NestShapeRwLock
  TNestPartGroupList FRegularGroups;
  std::unique_ptr<TNestPartGroup> FTwinGroup;
  TNestPartGroupList FSpecialGroups;
  std::unique_ptr<TFreeRotGroup> FBestArrayGroup;
  std::unique_ptr<TFreeRotGroup> FSubOptGroup;  // guarded by NestShapeRwLock
  std::unique_ptr<TFreeRotGroup> FMinMabbGroup;
  std::unique_ptr<TNestPartGroup> FEquivalentGroup;
  std::unique_ptr<TNestPartGroup> FOtherPartGroup;
  TNestPartBlockList FSpecialBlocks;
  TFreeTypeGroupList FFreeTypeGroups;
};

class TGroupClusterDict {
 public:
  using TClusterMap = TObjectMap<TNestPartShape*, TGroupCluster>;

  TGroupClusterDict();
  ~TGroupClusterDict();
  TGroupClusterDict(const TGroupClusterDict&) = delete;
  TGroupClusterDict& operator=(const TGroupClusterDict&) = delete;

  // The dictionary of the running pass (borrowed), null when none.
  static std::atomic<TGroupClusterDict*> GlobalDict;

  // --- Map access ---
  // A shape already present raises the dictionary's duplicate-key error.
  void AddCluster(TNestPartShape* Shape, std::unique_ptr<TGroupCluster> Cluster);
  // The shape's cluster, created empty when missing.
  TGroupCluster* Groups(TNestPartShape* Shape);
  // The shape's cluster, null when missing (nothing is created).
  TGroupCluster* FindCluster(TNestPartShape* Shape);
  std::int32_t Count();
  // The owning temporary list keeps the group.
  void AddTemp(std::unique_ptr<TNestPartGroup> Group);
  std::int32_t TempCount();

  // --- User-defined groups ---
  // A new list of one group per nested group, in list order (origin ids 0, 1, ...), sorted by
  // SortUdf; when some group was made, the document of the first shape prepares its user-defined
  // nesting lists for that many groups. An empty shape list gives an empty list.
  static std::unique_ptr<TUdfGroupList> GenerateUdfGroups(
      const std::vector<std::unique_ptr<TUdfNestedGroup>>& NestedGroups, const TNestPartShapes& Shapes,
      std::int32_t IndexOffset, bool UseAnother);
  // Null is ignored; otherwise the former list is freed and List kept.
  void SetUdfGroups(std::unique_ptr<TUdfGroupList> List);
  TUdfGroupList& UdfGroups() { return *FUdfGroups; }

  // --- Queries over one shape ---
  bool HasGroup(TNestPartShape* Shape);
  bool HasOneGroup(TNestPartShape* Shape);
  // True when Dict is given and the shape's cluster holds a minimum-MABB group or a regular group.
  static bool HasBoundBoxGroup(TGroupClusterDict* Dict, TNestPartShape* Shape);
  bool HasGoodRegGroup(TNestPartShape* Shape);
  bool HasNiceRegGroup(TNestPartShape* Shape);
  bool HasNotBadRegGroup(TNestPartShape* Shape);
  bool AABBMaybeGood(TNestPartShape* Shape);
  // The first member's rotation in degrees (4 decimals) of an equivalent group of exactly two
  // members; −1 otherwise.
  double EqtAngle(TNestPartShape* Shape);

  // --- Queries over all clusters ---
  bool HasHoleFilledGroup();
  bool HasSpecGroup(std::uint8_t GroupType);
  // The first mirror block met in map order, null when none.
  TNestPartBlock* GetFirstMirrorBlock();
  TFreeTypeGroup* FindBiggestFreeTypeGroup();
  double FreeGroupsTotalHullArea();
  void InitializeHoleBlocksUsed();
  std::int32_t OtherPartGroupCount();
  // Shapes whose special blocks hold a block of the kind (a new list, shapes not owned).
  TNestPartShapes PartsHasBlock(std::uint8_t BlockType);
  std::int32_t PartSpecialBlockCount();
  std::int32_t PartSpecialBlockTypeCount(std::uint8_t BlockType);

  // --- Size tests for rectangle nesting ---
  bool GroupArrayColumn(TNestPartShape* Shape, double Size, std::int32_t n);
  static bool ArtShapesIsMore(TGroupClusterDict* Dict, const TNestPartShapes& Shapes, double Size, std::int32_t n);
  static std::int32_t ArtShapesCount(TGroupClusterDict* Dict, const TNestPartShapes& Shapes, double Size);
  static std::int32_t MabbGroupsCount(TGroupClusterDict* Dict, const TNestPartShapes& Shapes, double Size);

  TCriticalSection FCriticalSection;

 private:
  // The cluster under the lock the caller holds, null when missing.
  TGroupCluster* Find(TNestPartShape* Shape) const { return FClusters.GetValue(Shape); }

  // Freed in reverse order: the temporary groups, the user-defined groups, then the clusters.
  TClusterMap FClusters;
  std::unique_ptr<TUdfGroupList> FUdfGroups;
  TNestPartGroupList FTempGroups;
};

}  // namespace quorvan
