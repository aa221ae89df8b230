// Part blocks: finished arrangements of many placed parts that a nester hands back as one unit,
// either a rectangular layout on a virtual plate (TNestPartBlock) or a host part whose holes are
// filled with smaller parts (THoleFilledBlock). Both are part groups, so they are counted,
// turned, scored and expanded onto real plates like any group.
//
// Block kinds (TNestPartBlock::FBlockType), the code of the nester that made the block:
//   0  default; single rectangle blocks of the rectangle packer; rectangle blocks of the strategy
//   1  three-division blocks           2  five-division strips and strip blocks
//   3  dynamic smart blocks            4  new three-division blocks
//   5  circle blocks on a plate or rectangle; single circle blocks of the strategy
//   6  small-plate best blocks of a group cluster
//   7  regular nest (first pattern)    8  special-shape blocks
//   9  regular nest (second pattern)   10 slow regular search; second regular try of the strategy
//   12 updated single blocks           13 rectangle blocks of the strategy
//   14 single blocks of the recursive five-block packer
//   15 regular blocks of the arbitrary-angle NFP nester       16 mirror blocks
//   20 depth-first multi-rectangle blocks (with or without common edges), multi-plate tree search
//   21 RSKF blocks; blocks learnt from a plate                 22 multi-plate column generation
//   23 four-division multi-rectangle blocks                    24 multi-plate SVC blocks
//   30, 31 greedy multi-circle multi-plate blocks              33 circle blocks in a circular plate
// Kind groups: multi-rectangle 1–4 and 20–23 (24 is not one), multi-circle 30 and 31, circle 5
// and 15, rectangle 0, 13 and 14, mirror 16.
//
// Contract of the unit:
// - Members are placed parts without plate, in the block's own frame; the virtual plate spans
//   (0, 0) to (FPlateX, FPlateY). GenerateBlock and Clone clear the plate link of every member
//   they make, so a block never points at the plate its parts came from (which may be a
//   temporary one that is freed before the block).
// - Lazy figures. The usage, waste and bound-box rates, the size code and the direct shape counts
//   are computed on first use. "Not computed" is: usage ≤ 0, waste ≥ 1.0 (1.1 at creation),
//   bound-box rate < 1e-12, size code < 1, shape counts absent or empty. They and the virtual
//   plate size live under the block's leaf lock (FLazyLock): it is taken last and no other lock is
//   taken, and no member is asked, while it is held. A figure is computed from the members outside
//   that lock and stored under it; the first value stored stays, so every thread reads the same
//   figure. The members, the common-cut groups and the source flag are set by the block's creator
//   before the block is shared and only read afterwards.
// - A block with members whose virtual plate has no area (not above 1e-12) cannot be measured:
//   its rates raise ENestError "[Error] TNestPartBlock: the block has no plate area".
// - RenewShape clears the usage and waste rates, the rectangle pattern and the shape counts (the
//   bound-box rate and the size code stay); SetPlate clears the size code; Rotate90 swaps the plate
//   sides and keeps every figure. References from GetShapeUsed are valid until RenewShape.
// - CheckCollision answers true ("not sound") when the members' common box lies in the block's
//   frame neither straight nor turned by a quarter turn: the frame runs from just before the
//   origin (by the growth of the top-ups' rectangle, see the implementation) to the plate's sides
//   plus 0.015, so the box's position counts, not only its size. Then the members (groups
//   expanded into their parts) go to the engine's collision test, relaxed by a tolerance drawn
//   from Tolerance; true when it finds two of them overlapping, and true also when the test
//   fails (a layout that could not be verified counts as colliding; the lines "Error in
//   FUNC[DetectCollisionInParts]" and "0 3 TNestPartBlock.CheckCollision" are logged).
// - Locks. Clone holds the source's lock A, then lock B, as the group operations do.
// - Generation maps a member to the last placed part its expansion appended; a member that
//   appended nothing is not mapped, and a common-cut member without generated parts is skipped
//   with the line "Error : <member index>" (both kinds of block).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "containers/Dictionary.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rectpack/RectPattern.h"

namespace quorvan {

class TNestDocument;
class TNestPlate;

// Part shape → the rectangle kind that stands for it in a packing.
using TShapeRectDict = TDictionary<TNestPartShape*, TNestRect>;

// A host part (member 0) with parts filled into its holes (members 1 and up).
class THoleFilledBlock : public TNestPartGroup {
 public:
  THoleFilledBlock(TNestDocument* NestDocument, double Gap);
  ~THoleFilledBlock() override;

  // Nil is ignored; otherwise the former groups are freed and the block owns these.
  void SetCoedged(std::unique_ptr<TNestedPartGroupList> Groups);
  const TNestedPartGroupList& CoedgedGroups() const { return *FCoedgedGroups; }

  // The hull area of the host part's shape (0 without members).
  double GetHullArea() override;
  // Writes nothing.
  void OutputGeometry(const std::string& Text) override;
  using TNestPartGroup::OutputGeometry;

  // All members, host part included, against each other (TNestedParts::CheckCollision(0.025,
  // true)); true means a collision.
  bool CheckCollision();
  // Whole copies of the block that the available amounts allow, counting the filled parts only
  // (the host part's shape needs no entry); 2147483647 without filled parts.
  std::int32_t CalcAmountByFilledParts(const TShapeCountDict& Available);
  // Appends the placed parts of the filled parts (members 1 and up) for the block at (Trans,
  // Radian) on the plate; with OutGroups, a copy of every common-cut group over the generated
  // parts is appended to it (see the header comment for members without parts).
  void GenerateFilledParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian, TNestedParts& Out,
                           TNestedPartGroupList* OutGroups);

 private:
  std::unique_ptr<TNestedPartGroupList> FCoedgedGroups;
};

class TNestPartBlock : public TNestPartGroup {
 public:
  // FCutRatio 1, virtual plate 0 × 0.
  TNestPartBlock(TNestDocument* NestDocument, double Gap);
  // The virtual plate given; FCutRatio 0.
  TNestPartBlock(TNestDocument* NestDocument, double Gap, double PlateX, double PlateY);
  ~TNestPartBlock() override;

  // A new block of clones of the placed parts (kind 0, not commoned unless the first part's
  // shape has a spacing below 1e-12), on a plate of their common box plus 0.005; common-cut
  // groups are carried over to the clones, a group left with fewer than 2 parts is dropped. Null
  // for an empty list.
  static std::unique_ptr<TNestPartBlock> GenerateBlock(const TNestedParts& Parts,
                                                       const TNestedPartGroupList* CoedgeGroups, bool IsFull);
  // The block of a real plate's placed parts: not full, on the plate box's size, source 1.
  static std::unique_ptr<TNestPartBlock> GenerateBlock(TNestPlate& APlate, const TNestedPartGroupList* CoedgeGroups);

  // Expands the block at (Trans, Radian) into Out and carries its common-cut groups over to the
  // generated parts (appended to OutGroups when given).
  void GenerateNestedPartsAndCoedgeInfo(TNestPlate* APlate, const TPoint2D& Trans, double Radian, TNestedParts& Out,
                                        TNestedPartGroupList* OutGroups);
  // Deep copy (see the implementation for what is copied).
  std::unique_ptr<TNestPartBlock> Clone();
  // The common-cut groups become the member pairs (0, 1), (2, 3), ...
  void CoedgedByTwo();
  // True when the block is not sound: the members do not fit the virtual plate or overlap.
  bool CheckCollision(double Tolerance);
  // Exactly one common-cut group, holding as many parts as the block has members.
  bool IsCoedgedAll() const;
  bool IsMultiCircleBlock() override { return FBlockType == 30 || FBlockType == 31; }
  bool IsMultiRectBlock() const { return (FBlockType >= 1 && FBlockType <= 4) || (FBlockType >= 20 && FBlockType <= 23); }
  // The group's quarter turn, then the plate sides swap; every figure is kept.
  void Rotate90() override;
  void RenewShape() override;
  bool IsSameAs(TNestPartBlock* Other);
  bool IsPartBoundBoxOverlap(double Tolerance);

  void SetPlate(double X, double Y);
  double PlateX() const;
  double PlateY() const;
  TRect2D GetPlateRect() const;
  double PlateArea() const;
  // A new placed rectangle per member from the shapes' rectangles; a member shape without one
  // logs and raises ENestError "Shape map to rect Eroor".
  std::unique_ptr<TNestedRects> CalcNestedRects(const TShapeRectDict& ShapeRects);

  // The direct shape counts (owned by the block).
  const TShapeCountDict& GetShapeUsed();
  std::int64_t GetSizeCode();
  double GetWasteRate();
  double GetUsageRate();
  double GetBoundBoxRate();

  void SetCoedged(std::unique_ptr<TNestedPartGroupList> Groups);
  const TNestedPartGroupList& CoedgedGroups() const { return *FCoedgedGroups; }
  // The list itself, for the common-cut regrouping that rebuilds it in place before the block is
  // shared.
  TNestedPartGroupList& CoedgedGroups() { return *FCoedgedGroups; }
  std::int32_t CutRatio() const { return FCutRatio; }
  // Only n > 0 is stored.
  void SetCutRatio(std::int32_t n) {
    if (n > 0) FCutRatio = n;
  }
  // Nil is ignored; otherwise the former pattern is freed and the block owns this one.
  void SetNestedRects(std::unique_ptr<TRectPattern> Pattern);
  TRectPattern* NestedRects() const { return FNestedRects.get(); }

  // Plain flags, set by the nesters before the block is shared.
  std::uint8_t FBlockType = 0;
  std::uint8_t FSource = 0;  // 0 built from parts, 1 from the placed parts of a real plate
  bool FIsFull = true;
  bool FBigFirst = false;
  bool FFromNotFull = false;
  std::int32_t FCopyNum = 0;
  double FLost = -1.0;

 private:
  void InitBlock();

  // Guarded by FLazyLock.
  double FUsageRate = 0.0;
  double FWasteRate = 1.1;
  double FBoundBoxRate = 0.0;
  double FPlateX = 0.0;
  double FPlateY = 0.0;
  std::int64_t FSizeCode = -1;
  std::unique_ptr<TShapeCountDict> FShapeUsed;
  mutable std::mutex FLazyLock;

  std::int32_t FCutRatio = 1;
  std::unique_ptr<TNestedPartGroupList> FCoedgedGroups;
  std::unique_ptr<TRectPattern> FNestedRects;
};

}  // namespace quorvan
