// Preset placements and user-defined groups.
//
// The host may hand a job placements that already exist: parts standing on plates (a continued
// nesting) and user-defined groups, sets of parts that the user arranged relative to each other
// and that are nested as one rigid unit. TNestedPartParam is one preset placement,
// TNestedPartParamList the whole preset input of a job and TUdfNestedGroup one user-defined group
// as the host gives it. TUdfGroup turns such a group into a part group in the job's orientation;
// TUdfGroupList orders the groups and decides how many copies of each the part amounts allow.
// Every copy of a group placed on a plate receives one group id (−2, −3, ...), so the result can
// tell the host which placed parts form one copy of which group.
//
// Contract of the unit:
// - The host's placements are in the host's frame. The job's parts are the host outlines
//   mirrored (when the orientation code asks for it, with the outline lists' MirrorX, y → −y) and
//   then turned by the code's extra turn r. A group member therefore stands at the host angle less
//   r; under the extra mirror the whole arrangement is mirrored with the matching point mirror
//   (TPoint2DUtils::YMirror) and every member becomes its mirror twin (a mirrored placement the
//   mirror part, a plain one the part itself). The offset between a host outline and the job's
//   outline turned back by −r is taken from the minimum corners of their boxes.
// - Construction runs while the job is set up, on one thread: it may build and link the mirror
//   part of an input part (SetMirror), which changes that part. It refuses, with ENestError, a
//   placement whose part index (|PartIdx| − IndexOffset) is outside the shape list
//   ("Error in [TUdfGroup.Create]: part index out of range"), an empty shape list (the same
//   text), a mirrored placement of a shape that is not an input part, or any placement of one
//   under a mirroring orientation code ("Error For Mirror Part!"),
//   and an input part whose mirror part is needed but cannot be built because it has no host part,
//   the host part has no mirrored twin or the host pack is missing
//   ("Error in [TUdfGroup.Create]: no mirror part"). A group without placements raises the group
//   constructor's "Error Input!".
// - GenerateNestedParts may run on several threads for different groups. With a plate, the id
//   hand-out (reading TNestedPart::CurrGroupId, writing it into the new placed parts, recording it
//   in the document's FUdfNested for the group's origin and decrementing it) is one step under the
//   process-wide CurrGroupIdLock(), taken inside the group's lock A, so no two copies share an id
//   and the document's lists never race. A group whose origin index has no list in the document
//   raises ENestError "Error in [TUdfGroup.GenerateNestedParts]: no user-defined nesting list"
//   before it generates anything.
// - GetUdfType is computed once (an atomic; a repeated computation gives the same answer).
// - TNestedPartParamList and TUdfGroupList are filled and sorted on one thread while the job is
//   set up, and only read afterwards; they take no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "containers/GroupSet.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/Point2D.h"

namespace quorvan {

// One preset placement. A negative PartIdx marks a mirrored placement (its absolute value is the
// part's index in the host's part list); Angle is in radians.
struct TNestedPartParam {
  std::int32_t PartIdx = 0;
  std::int32_t PlateIdx = 0;
  bool Mirror = false;
  TPoint2D Trans;
  double Angle = 0.0;

  TNestedPartParam() = default;
  TNestedPartParam(std::int32_t APartIdx, double X, double Y, double AAngle)
      : PartIdx(APartIdx), Trans(X, Y), Angle(AAngle) {}
  TNestedPartParam(std::int32_t APartIdx, const TPoint2D& ATrans, double AAngle)
      : PartIdx(APartIdx), Trans(ATrans), Angle(AAngle) {}
  TNestedPartParam(std::int32_t APartIdx, std::int32_t APlateIdx, const TPoint2D& ATrans, double AAngle)
      : PartIdx(APartIdx), PlateIdx(APlateIdx), Trans(ATrans), Angle(AAngle) {}

  // Field by field.
  bool operator==(const TNestedPartParam& Other) const = default;
  // Mirrored: PartIdx < 0 or Mirror.
  bool IsMirrored() const { return PartIdx < 0 || Mirror; }
};

// Hash of a preset placement, agreeing with operator== (0.0 and −0.0 hash alike).
struct TNestedPartParamHash {
  std::size_t operator()(const TNestedPartParam& P) const;
};

using TNestedPartParamGroupSet = TGroupSet<TNestedPartParam, TNestedPartParamHash>;

// The placements of one user-defined group.
class TUdfNestedGroup : public std::vector<TNestedPartParam> {
 public:
  explicit TUdfNestedGroup(bool IsCoedged = false) : FIsCoedged(IsCoedged) {}

  // The group's parts share cut lines.
  bool FIsCoedged;
};

// The preset input of a job: the preset placements (the list itself), their common-edge groups
// and the user-defined groups.
class TNestedPartParamList : public std::vector<TNestedPartParam> {
 public:
  TNestedPartParamList() = default;
  TNestedPartParamList(const TNestedPartParamList&) = delete;
  TNestedPartParamList& operator=(const TNestedPartParamList&) = delete;

  // Adds a group of presets to the common-edge groups (merging groups that share a preset).
  void AddCommonGroup(const std::vector<TNestedPartParam>& Group) { FNestedCoedgeInfo.AddGroup(Group); }
  // Adds n to FNestedPartsAmount when n ≥ 0.
  void NestAmount(std::int32_t n) {
    if (n >= 0) FNestedPartsAmount += n;
  }

  std::int32_t FContinueInfo = -1;
  std::int32_t FNestedPartsAmount = 0;
  std::int32_t FTotalAmount = 0;
  TNestedPartParamGroupSet FNestedCoedgeInfo;
  std::vector<std::unique_ptr<TUdfNestedGroup>> FUdfGroups;
};

// A user-defined group as a rigid part group in the job's orientation (see the header comment).
class TUdfGroup : public TNestPartGroup {
 public:
  // A group of 101 placed parts or more counts as separated.
  static constexpr std::int32_t SeparatedPartCount = 101;

  // The group of the host's placements Nested; a placement's shape is Shapes[|PartIdx| −
  // IndexOffset]. The orientation code is the job's NestDirection, or AnotherDirection with
  // UseAnother, read from the document of Shapes[0].
  TUdfGroup(const TUdfNestedGroup& Nested, const TNestPartShapes& Shapes, std::int32_t IndexOffset,
            std::int32_t OriginId, bool UseAnother);

  // The group's placed parts at the place; with a plate they receive the next group id, which is
  // recorded for FOriginId in the document (see the header comment).
  void GenerateNestedParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                           TNestedParts& NestedParts) override;
  // 1 (separated) for 101 placed parts or more, or when the boxes of some two placed parts, each
  // grown by max(1.0, 0.67 × the job's PartGapDist), neither touch nor overlap (tolerance 1e-6);
  // else 0 (compact). Computed once.
  std::int32_t GetUdfType();
  bool IsSeparated() override { return GetUdfType() == 1; }

  // Index of the user-defined nested group the group was built from.
  const std::int32_t FOriginId;
  // Copies of the group that may be placed; −1 until the group list sets it.
  std::int32_t FMaxAmount = -1;

 private:
  TUdfGroup(std::unique_ptr<TNestedParts> Placed, bool IsCoedged, std::int32_t OriginId);

  std::atomic<std::int32_t> FUdfType{-1};
};

// The user-defined groups of a job (owned), with the shapes they use and the copies they reserve.
class TUdfGroupList {
 public:
  TUdfGroupList() = default;
  TUdfGroupList(const TUdfGroupList&) = delete;
  TUdfGroupList& operator=(const TUdfGroupList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The group at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TUdfGroup* operator[](std::int32_t Index) const;
  TUdfGroup* Add(std::unique_ptr<TUdfGroup> Group);
  const std::vector<std::unique_ptr<TUdfGroup>>& Items() const { return FItems; }

  // The part-shape comparers of the same names on two groups.
  static std::int32_t CompareByArea(TUdfGroup* Left, TUdfGroup* Right);
  static std::int32_t CompareByHullArea(TUdfGroup* Left, TUdfGroup* Right);
  static std::int32_t CompareByValue(TUdfGroup* Left, TUdfGroup* Right);
  // Stable sorts by those comparers (largest first).
  void SortByArea();
  void SortByHullArea();
  void SortByValue();

  // Some group's shape lock flag (the part shape's IsLock) is set.
  bool HasLockedGroup() const;
  // Groups with fill ratio above 0.8 and shape class 2.
  std::int32_t RectGroupCount() const;
  // The groups of shape class 2 first, then the others, each band sorted by CompareByValue.
  void SortRectsFirst();
  // Records for every shape the index of the first group that uses it (FInGroupParts) and whether
  // some shape is used by more than one group (FCommonUsed); then SortRectsFirst and SetMaxAmount.
  void SortUdf();
  // The copies of each group: without shared shapes each group's total; with shared shapes the
  // groups in list order take what the remaining amounts allow, and FPartUsed collects what they
  // take.
  void SetMaxAmount();

  bool FCommonUsed = false;
  bool FCanNestedOver = false;
  // Shape → index of the first group that holds it.
  TShapeCountDict FInGroupParts;
  // Shape → copies reserved by the groups.
  TShapeCountDict FPartUsed;

 private:
  using TGroupComparer = std::int32_t (*)(TUdfGroup* Left, TUdfGroup* Right);
  // Stable sort of FItems[From, To) by the comparer.
  void SortRange(std::size_t From, std::size_t To, TGroupComparer Comparer);

  std::vector<std::unique_ptr<TUdfGroup>> FItems;
};

}  // namespace quorvan
