// Part groups: rigid arrangements of placed parts that the nesters handle as one part shape, and
// the group kinds that carry what the grouping and array nesters learn about a group (free-type,
// free-rotation and special groups).
//
// A group's members are placed parts without plate (TNestedPart), each with its shape, its
// translation and its rotation (radians) relative to the group's origin. A member's shape may be a
// group itself, so groups nest to any depth; amounts, outlines, engine packs and generated
// placements always come from the base parts at the leaves (members whose shape is not a group).
// A base part's composite transform is its own placement followed by that of every enclosing
// member up to the group (turn about the origin, then move), folded step by step with
// TGeometryUtils::CalcEqualRotateAndTrans.
//
// Contract of the unit:
// - Ownership. A group owns its members (placed parts) and its common-edge group; it borrows the
//   member shapes, which must outlive it. Groups, like every shape, belong to one document.
// - Counts. Expanded counts (PartsAmount, CollectPartGroupAmount) expand member groups down to
//   the base parts; direct counts (ShapeAmount, CollectShapeAmount) count the direct members, a
//   member group as itself. Both count a mirror part (IsMirror with its twin set) for its
//   unmirrored source. GetAmount and GetTotal answer 2147483647 for a group without members.
// - Locks. Every group has three re-entrant critical sections: lock A (FCriticalSection) and
//   lock B (FCriticalSectionB) of the part shape, and its own FGroupSection. Order: FGroupSection,
//   then A, then B; a thread that holds B never takes A or FGroupSection, and one that holds A
//   never takes FGroupSection. A group takes its own locks before those of its member shapes
//   (never the other way round). Rotate, Translate and RenewShape hold A and then B for the whole
//   operation, the score recalculation included. The outline (GetPolygons), the engine pack
//   (GetGeometricInfo), LeftPartAngle and generation take B; the fill ratio, the largest hole, the
//   score, the largest member, the priority and the lazy figures of the kinds (reference score,
//   best array, best array angle) are read and filled under A; the array-direction test, the
//   equivalent-pair search and the border count take FGroupSection. The amount queries take no
//   lock: they only read the member list, which its creator fills before sharing the group.
// - Geometric renewal. Rotate, RenewShape and Translate renew the outline, the pack, the box and
//   centroid caches, the fill ratio, the minimum-area box, the convex hull, the width and the
//   mirrored copy (all computed again on demand) and recompute the score. References and
//   pointers taken from a group before a renewal (its pack, its MABB, its hull, its outline list)
//   describe the former geometry and must not be used across it.
// - Rotate reads member i back from pack entry i when every member is a base part whose own pack
//   holds exactly one entry, placed at the origin without turn; otherwise it turns every member's (radian, translation) about the
//   origin, so groups whose members are groups stay rigid.
// - A ratio whose divisor is not above 1e-12 (a member, or a group, whose box has no area) adds
//   nothing to a score and gives a fill ratio of 0, never an infinity or NaN.
// - Generation appends the placed parts of every base part; a member shape that generates itself
//   (any shape's GenerateNestedParts, user-defined groups included) is asked with its folded
//   transform. GenerateNestedDict maps each placed part that a direct member's generation appended
//   to that direct member.
// - Serial: every group object gets a process-wide serial at construction (atomic counter), never
//   reused and never copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/GroupSet.h"
#include "engine/ArrayInfo.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestPartGroup;

// Generated placed part → the direct member that generated it.
using TGeneratedMemberDict = TDictionary<TNestedPart*, TNestedPart*>;
// Common-edge groups of placed parts.
using TNestedPartGroupList = TGroupList<TGroup<TNestedPart*>>;

class TNestPartGroup : public TNestPartShape {
 public:
  static constexpr std::int32_t MaxInt = 2147483647;

  // An empty group on the document with the spacing.
  TNestPartGroup(TNestDocument* NestDocument, double Gap);
  // Two members: ShapeA at (TransA, RadianA) and ShapeB at (TransB, RadianB), on ShapeA's
  // document with its spacing; the outline is built.
  TNestPartGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA, double RadianB,
                 const TPoint2D& TransA, const TPoint2D& TransB, bool Commoned);
  // One member per placed part (same shape, translation and rotation, no plate); an empty list
  // raises ENestError "Error Input!".
  TNestPartGroup(const TNestedParts& PlacedParts, bool Commoned);
  ~TNestPartGroup() override;

  // A new plain group (whatever the class of this one): clones of the members, the outline built,
  // then CopyData.
  std::unique_ptr<TNestPartGroup> Clone();

  // --- Overrides of the part shape ---
  // The outline: the base parts' polygons at their composite transforms (built once, under B).
  TVHPolygonList* GetPolygons() override;
  // The outline is built first; an area below 1e-12 becomes the sum of the direct members' areas.
  double GetArea() override;
  std::int32_t GetAmount() override;
  // The target must be a group (ENestError otherwise): FArea, FGapDist, FID, the hull area
  // (GetHullArea), FNestStatus, FFillRatio, FIsCommoned, FScore, FAlgType, FProgNum; the target's
  // group lock flag takes this group's shape lock flag.
  void CopyData(TNestShape& Target) override;
  double GetMaxHole() override;
  std::int32_t GetTotal() override;
  TNestGeometricPack* GetGeometricInfo() override;
  double GetHullArea() override;
  double GetFillRatio() override;
  std::int32_t GetNestPriority() override;
  void AddAmountWithMirror(std::int32_t n) override;
  void GenerateNestedParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                           TNestedParts& NestedParts) override;
  bool DisableCommon() override;
  // Two members with the same origin part: that part; null otherwise.
  TNestPartShape* ShapePart() override;
  // The number of direct members.
  std::int32_t PartCount() override;
  // The sum of the members' HoleArea.
  double HoleArea(double MinHole) override;
  // False unless the group has exactly two members and is commoned; then the shape's judgement.
  bool JudgeCoedged(double MinLen, bool OnlyLength) override;

  // --- New virtual operations ---
  virtual double GetOriScore();
  virtual void CalcScore();
  virtual void Rotate90() { Rotate(std::numbers::pi / 2.0); }
  virtual void RenewShape();
  // Writes nothing.
  virtual void OutputGeometry(const std::string& Text);
  using TNestPartShape::OutputGeometry;

  // --- Members ---
  TNestedParts& NestedParts() { return FNestedParts; }
  const TNestedParts& NestedParts() const { return FNestedParts; }
  // Appends a member (a placed part without plate).
  TNestedPart* AddMember(TNestPartShape* Shape, const TPoint2D& Trans, double Radian);

  // --- Amounts ---
  std::int32_t CalcAmountBy(const TShapeCountDict& Available);
  bool PartAmountEnough(std::int32_t n);
  void CollectPartGroupAmount(TShapeCountDict& Counts);
  void CollectShapeAmount(TShapeCountDict& Counts);
  TShapeCountDict ShapeAmount();
  TShapeCountDict PartsAmount();
  std::int32_t ExpandedPartCount();

  // --- Measures ---
  double TotalHullArea();
  TNestPartShape* GetMaxPart();
  double GetPartFillRatio(std::int32_t Index);
  double GetScore();
  bool IsGoodGroup();
  bool IsVeryGood();
  bool IsBadGroup();
  bool BetterThan(TNestPartGroup& Other);

  // --- Geometry ---
  void Rotate(double Radian);
  void Translate(const TPoint2D& V);
  void NormalizeToFirst();
  double XBoxOverlap();
  bool IsLROverlap(double Angle);
  double LeftPartAngle();
  bool IsAligned();
  bool IsSamePart();
  bool PartUsed(const TNestPartShape* Shape);
  // Side 0 top, 1 left, 2 bottom, 3 right; any other side raises ENestError
  // "Error Input For BorderNestedCount".
  std::int32_t BorderNestedCount(std::int32_t Side);
  std::int32_t YTransRatio(TNestPartGroup& Other, double Angle, double OtherAngle);
  std::int32_t GoodArrayDir();
  bool CanTryCoedgeTwo(double Angle);
  TPoint2D EquivalentMinMabbTrans(const TArrayInfo& ArrayInfo, bool UseMabb);

  // --- Common edges ---
  bool IsCommoned() const { return FIsCommoned; }
  void SetIsCommoned(bool Value) { FIsCommoned = Value; }
  // Takes Group over when it is set and commoned (the former one is freed); otherwise Group stays
  // with the caller.
  void SetCoedgedGroup(std::unique_ptr<TNestPartGroup>&& Group);
  TNestPartGroup* GetCoedgedGroup();
  std::unique_ptr<TNestedPartGroupList> CopyCoedgeRelationToGenerated(const TNestedParts& Generated,
                                                                      const TNestedPartGroupList& CoedgeGroups);

  // --- Generation ---
  void GenerateNestedDict(TNestPlate* APlate, const TPoint2D& Trans, double Radian, TNestedParts& NestedParts,
                          TGeneratedMemberDict& Dict);

  // --- Fields ---
  bool GroupIsLock() const { return FIsLock; }
  void SetGroupIsLock(bool Value) { FIsLock = Value; }
  std::int32_t NestStatus() const { return FNestStatus; }
  void SetNestStatus(std::int32_t Value) { FNestStatus = Value; }
  std::uint8_t AlgType() const { return FAlgType; }
  void SetAlgType(std::uint8_t Value) { FAlgType = Value; }
  std::int32_t ProgNum() const { return FProgNum; }
  // Negative values are ignored.
  void SetProgNum(std::int32_t n) {
    if (n >= 0) FProgNum = n;
  }
  std::int32_t UsedNum() const { return FUsedNum; }
  void SetUsedNum(std::int32_t n) { FUsedNum = n; }

  // A process-wide serial of this group object: never handed out twice and not copied by Clone
  // or CopyData, so a key that outlives the group never matches a later one.
  std::uint64_t Serial() const { return FSerial; }

  // --- List comparers ---
  // sign(R.FProgNum − L.FProgNum), ties by the area comparer.
  static std::int32_t CompareByProgNum(TNestPartGroup* Left, TNestPartGroup* Right);

  // The group's own lock (see the header comment).
  TCriticalSection FGroupSection;

 protected:
  // The shared part of the two-shape and placed-part constructions.
  void InitAsPair(bool Commoned);
  // Clears what a geometric change makes stale (callers hold A and B).
  void ClearGeometryCaches();
  // Clones of the members into Target, then the outline and CopyData.
  void CloneInto(TNestPartGroup& Target);

  bool FIsCommoned = false;
  std::unique_ptr<TNestPartGroup> FCoedgedGroup;
  bool FIsLock = false;  // the group lock flag (the shape's own flag is TNestPartShape::FIsLock)
  std::int32_t FNestStatus = -1;
  std::uint8_t FAlgType = 0;
  TNestPartShape* FMaxPart = nullptr;  // borrowed; guarded by lock A
  std::int32_t FProgNum = MaxInt;
  std::int32_t FUsedNum = 0;
  double FScore = 0.0;  // guarded by lock A
  TNestedParts FNestedParts;

 private:
  static std::uint64_t NextSerial();
  const std::uint64_t FSerial = NextSerial();
};

// A group with a kind code.
class TFreeTypeGroup : public TNestPartGroup {
 public:
  using TNestPartGroup::TNestPartGroup;
  // A new free-type group: clones of the members, outline, CopyData (kind code 0).
  std::unique_ptr<TFreeTypeGroup> Clone();

  std::uint8_t FGroupType = 0;
};

// A group that may turn to any angle and keeps its best array: angle, vectors and reference score.
class TFreeRotGroup : public TNestPartGroup {
 public:
  // The unset best array: ArrayTrans1 (3.4028234663852886e38, 0), ArrayTrans2 (0, the same).
  static constexpr double UnsetArrayLength = 3.4028234663852886e38;
  // The best array counts as unset while ArrayTrans1 is longer than this.
  static constexpr double UnsetArrayBound = 1.7014117331926443e38;

  TFreeRotGroup(TNestDocument* NestDocument, double Gap);
  TFreeRotGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA, double RadianB,
                const TPoint2D& TransA, const TPoint2D& TransB, bool Commoned);
  TFreeRotGroup(const TNestedParts& PlacedParts, bool Commoned);

  // A new free-rotation group with the best array angle, the best array and the reference score
  // of this one (computed here first when still unknown).
  std::unique_ptr<TFreeRotGroup> Clone();
  // The plain group clone.
  std::unique_ptr<TNestPartGroup> CloneAsPartGroup() { return TNestPartGroup::Clone(); }

  double GetOriScore() override;
  void CalcScore() override;
  void RenewShape() override;

  // The array of the pack at radian 0 along y, asked of the engine once until a renewal.
  TArrayInfo GetBestArray();
  // Keeps Info as the best array (until a renewal).
  void SetBestArray(const TArrayInfo& Info);
  double GetBestArrayAngle();
  void SetBestArrayAngle(double Angle);
  double ArrayAngleDiff();
  // A plain two-member group shifted by one array step (see the implementation); a group without
  // exactly two members raises ENestError "This Group Cannot be Called in the Condition.".
  std::unique_ptr<TNestPartGroup> CalcEquivalent(bool Flag);

  bool Mod90() const { return FMod90.load(); }
  void SetMod90(bool Value) { FMod90.store(Value); }

 private:
  void ResetBestArray();
  // 50 × fill ratio over the first member shape's fill ratio (0 when that is not above 1e-12).
  double RelativeFill();

  double FBestArrayAngle = -1.0;  // guarded by lock A
  TArrayInfo FBestArray;          // guarded by lock A
  std::atomic<bool> FMod90{false};
  double FOriScore = -1.0;  // guarded by lock A
};

// A group made by the special-shape nesters.
class TSpecialGroup : public TNestPartGroup {
 public:
  using TNestPartGroup::TNestPartGroup;

  std::uint8_t FGroupType = 0;
  double FEigenValue = 0.0;
};

}  // namespace quorvan
