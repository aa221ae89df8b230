// Lists of part groups and group candidates: the owning group list with its sort orders,
// first-part queries and the integer optimisation of copy counts (TNestPartGroupList), its
// non-owning view kept sorted by width (TNestPartGroups), the locked list of free-type groups that
// several threads fill (TFreeTypeGroupList), and the light pairing record of the grouping threads
// (TGroupCandidate) with its list (TGroupCandidates).
//
// Contract of the unit:
// - A TNestPartGroupList owns its groups (freed when they leave the list or the list is freed)
//   or, made non-owning, only refers to them (TNestPartGroups is always non-owning). Add of a
//   std::unique_ptr needs an owning list, Add of a plain pointer a non-owning one (ENestError
//   otherwise, nothing changed). Entries are never null.
// - Sorts use std::stable_sort with the three-way comparers of the groups (some compare within
//   tolerances, so they are no strict weak orders); the order of equal entries is kept.
// - ConstructDict answers non-owning per-shape lists: freeing the dictionary frees no group.
// - ProgrammingIniAmount solves one integer program through Cbc_IntLpSolve (10 s): a column per
//   group, a row per distinct member shape (first-seen order), the objective the groups' areas
//   (relative to the first group's area, or the areas themselves when that one is not above
//   1e-12, which leaves the optimum unchanged). Without a solution no count changes.
// - Only TFreeTypeGroupList is shared between threads: AddGroup and GroupCount take its lock.
//   Everything else runs on one thread at a time.
// - TGroupCandidate refuses a width or a box area that is not positive and finite
//   (ENestError "[Error] TGroupCandidate.Create: ..."); its score is 0 when the first shape's
//   box or hull has no area.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "containers/OwnValueDic.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestPartGroupList;

// First member shape → the groups (not owned) that start with it.
using TGroupListDict = TObjectMap<TNestPartShape*, TNestPartGroupList>;

class TNestPartGroupList {
 public:
  explicit TNestPartGroupList(bool OwnsObjects = true) : FOwnsObjects(OwnsObjects) {}
  virtual ~TNestPartGroupList();
  TNestPartGroupList(const TNestPartGroupList&) = delete;
  TNestPartGroupList& operator=(const TNestPartGroupList&) = delete;

  bool OwnsObjects() const { return FOwnsObjects; }
  // Switched off before the list is freed, the groups survive it (their new owner frees them).
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The group at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TNestPartGroup* operator[](std::int32_t Index) const;
  TNestPartGroup* Add(std::unique_ptr<TNestPartGroup> Group);
  void Add(TNestPartGroup* Group);
  std::int32_t IndexOf(const TNestPartGroup* Group) const;
  // Takes the entry out (freed when the list owns it).
  void Delete(std::int32_t Index);
  // Takes the entry out of an owning list and hands it over.
  std::unique_ptr<TNestPartGroup> Extract(std::int32_t Index);
  void Clear();
  const std::vector<TNestPartGroup*>& Items() const { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  // --- Sorts ---
  void SortByScore();
  void SortByArea();
  void SortByHullArea();
  void SortByCount();
  void SortByPart();
  void SortByProgNum();
  void SortByWidth();
  // sign(R.GetScore − L.GetScore).
  static std::int32_t CompareByScore(TNestPartGroup* Left, TNestPartGroup* Right);
  // sign(R.PartCount − L.PartCount).
  static std::int32_t CompareByCount(TNestPartGroup* Left, TNestPartGroup* Right);
  // sign(R.first hull − L.first hull), ties sign(R.box height − L.box height).
  static std::int32_t CompareByFirstPart(TNestPartGroup* Left, TNestPartGroup* Right);
  // sign(L.box width − R.box width), ties sign(L.hull area − R.hull area).
  static std::int32_t CompareByWidth(TNestPartGroup* Left, TNestPartGroup* Right);

  // --- First parts ---
  // The first member shape of the strictly largest hull area (earliest on ties), null when none.
  TNestPartShape* FirstPartBiggest() const;
  TNestPartShape* FirstPartKthBiggest(std::int32_t k) const;
  // A new list (shapes not owned) of up to max(1, k) first member shapes of falling hull area,
  // padded with its first shape.
  TNestPartShapes FirstPartKBiggest(std::int32_t k) const;

  // --- Amounts ---
  void InitializeGroupUsed();
  double TotalHullAreaInGroup() const;
  std::unique_ptr<TGroupListDict> ConstructDict() const;
  void DeductAmount(TShapeCountDict& Available) const;
  void DeleteByAmountDict(const TShapeCountDict& Available);
  void DeleteZeroProgNum();
  // True when any group's copy count changed. Available may be null.
  bool ProgrammingIniAmount(const TShapeCountDict* Available);

 protected:
  template <class TCmp>
  void SortBy(TCmp Compare);

  std::vector<TNestPartGroup*> FItems;
  bool FOwnsObjects;
};

// A non-owning view of groups, kept sorted by box width for a binary search.
class TNestPartGroups : public TNestPartGroupList {
 public:
  TNestPartGroups() : TNestPartGroupList(false) {}
  // The index of the first group whose box is wider than W, −1 when none (the list sorted by
  // width, ascending).
  std::int32_t FirstWidthLarger(double W) const;
};

// Free-type groups collected by several threads.
class TFreeTypeGroupList {
 public:
  TFreeTypeGroupList() { FItems.reserve(8); }
  TFreeTypeGroupList(const TFreeTypeGroupList&) = delete;
  TFreeTypeGroupList& operator=(const TFreeTypeGroupList&) = delete;

  // Adds the group under the lock (a null group is ignored).
  void AddGroup(std::unique_ptr<TFreeTypeGroup> Group);
  std::int32_t GroupCount();
  // The group at the index, read once the threads are done (ENestError "Index out of range.").
  TFreeTypeGroup* operator[](std::int32_t Index);

  TCriticalSection FCriticalSection;

 private:
  std::vector<std::unique_ptr<TFreeTypeGroup>> FItems;  // guarded by FCriticalSection
};

// The pairing of two shapes that a grouping thread keeps before it builds a group.
class TGroupCandidate {
 public:
  TGroupCandidate(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double AngleA, double AngleB,
                  const TPoint2D& TransA, const TPoint2D& TransB, double Width, double Area, bool IsCommon);
  TGroupCandidate(const TGroupCandidate&) = delete;
  TGroupCandidate& operator=(const TGroupCandidate&) = delete;

  // 50 × |2h / FArea| / |h / first box area|, h the first shape's hull area.
  void CalcScore();
  double FillRatio() const;
  bool VeryGood() const;
  bool BetterThan(const TGroupCandidate& Other) const;
  double DiffWith(const TGroupCandidate& Other) const;

  TNestPartShapes FParts;
  std::vector<double> FAngles;
  TVPoint2DList FTranses;
  double FWidth;
  double FArea;
  double FHeight;
  bool FIsCommon;
  double FScore = 0.0;
  std::unique_ptr<TGroupCandidate> FTwinGroup;
};

class TGroupCandidates {
 public:
  // sign(L.FArea − R.FArea).
  static std::int32_t CompareByArea(const TGroupCandidate* Left, const TGroupCandidate* Right);
  // sign(R.FScore − L.FScore).
  static std::int32_t CompareByScore(const TGroupCandidate* Left, const TGroupCandidate* Right);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TGroupCandidate* Add(std::unique_ptr<TGroupCandidate> Candidate);
  // The candidate at the index (ENestError "Index out of range.").
  TGroupCandidate* operator[](std::int32_t Index) const;
  void Delete(std::int32_t Index);
  // Takes the candidate out and hands it over (ENestError "Index out of range.").
  std::unique_ptr<TGroupCandidate> Extract(std::int32_t Index);
  void Clear() { FItems.clear(); }
  void Reserve(std::int32_t Count) { FItems.reserve(static_cast<std::size_t>(std::max(Count, 0))); }
  void SortByArea();
  void SortByScore();

 private:
  std::vector<std::unique_ptr<TGroupCandidate>> FItems;
};

}  // namespace quorvan
