// The regular nester for shapes that turn in quarter turns: the frame every regular array nester
// derives from. For one part shape on one plate it runs several pattern generators, keeps the
// block with the most placed parts and finishes it (kind, orientation, common-edge groups). With
// it come the top-ups that add further copies at no-fit-polygon positions (static, usable without
// a nester: NfpAdditions.cpp) and the keep-more rule of candidates.
//
// Contract of the unit:
// - Creation. Nesters are made through a class reference (TRegularNesterClass): a small value
//   that holds the class's static Create. Create copies the parameter record, sets both ladder
//   try flags and FWithOffset := not CanCoedge or CheckSafeGap; every other field is zero, null or
//   false and the working lists do not exist.
// - Runs. Each entry (RegularNest0, RegularNest1) starts with InitParams, which reads the plate
//   size (a null plate keeps FX and FY), the gap and the shape's measures and creates new working
//   lists, so one nester may run several entries one after the other. Each entry ends with
//   DealFinalAndFree, which releases the working lists on every path (an exception included).
//   Units: model units, radians; the shape's per-angle boxes are read in degrees.
// - Patterns. RegularNest0 runs L_Nest and then, unless TBlockNester::IsTerminated, Lad_Nest;
//   RegularNest1 runs Rect_Nest, TwoKnapsackAndCornerAdjust and T_Nest. FGroupList is emptied
//   between patterns. Each pattern call runs under a guard: an ENestError it raises (assertions
//   included) is written as one "CmdLogln" line "[Warning] TRegular90.<pattern>: <text>" and
//   counts as no block; other exceptions pass on. A pattern not built yet answers null.
// - Keep-more rule (KeepMorePartsBlock, KeepMorePartsList): a candidate replaces the current one
//   only with strictly more placed parts (or when current is null); the loser is freed and its
//   pointer reset; a null candidate changes nothing. So on a tie the earlier candidate stays.
// - Finishing (DealFinalAndFree): the kind goes into FBlockType. A block without parts gets its
//   kind only. Otherwise it is turned a quarter (Rotate90) when |H − PH| > |W − PH| (W, H its box,
//   PH the plate's box height, FY without plate), and its members are moved so that their box
//   starts at (0, 0) (the turn is about the origin). With FGap < 1e-6 one new common-edge group of
//   all its parts in block order is appended and the block is marked commoned; else its
//   single-part common-edge groups are deleted (last to first) and AdjustToCommon runs unless the
//   common-edge mode (GetCoedgeType) is 3.
// - Frame of a pattern's block: a pattern hands back its block with the members' box starting at
//   (0, 0), the corner of its virtual plate, so that the block passes its own check
//   (TNestPartBlock::CheckCollision). MoveMembersToOrigin does the move; the patterns whose
//   top-ups may lay copies left of or below the origin (AddByNfp anchors its rectangle at the
//   far corners of the parts too) call it on the block they return.
// - Switch. SetRegularNestersEnabled(false) (process-wide, atomic; on by default) makes every
//   entry answer null at once without running anything (the slow parameter search and the mirror
//   nest too, which the background searches call as entries); a bench switch that compares with
//   the part-by-part layout.
// - Errors. The frame raises no error of its own, except "Wrong Input" for a null shape; an
//   InitParams whose figures are not finite (a shape without hull area) stores 0 for FGuessNum.
// - Threads. A nester is used by one thread at a time and locks nothing; several nesters may run
//   at once on different threads (they share only shapes, whose caches lock themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TGroupCluster;
class TNestPartShape;
class TNestPlate;
class TRegular90;
class TScratchPlate;
struct TLadderSettings;

// The class reference of the regular nesters: the class's Create as a value.
class TRegularNesterClass {
 public:
  using TCreateFn = std::unique_ptr<TRegular90> (*)(const TNsParam&);
  constexpr explicit TRegularNesterClass(TCreateFn Create) : FCreate(Create) {}
  std::unique_ptr<TRegular90> Create(const TNsParam& NestParam) const { return FCreate(NestParam); }
  bool operator==(const TRegularNesterClass&) const = default;

 private:
  TCreateFn FCreate;
};

// The bench switch of the regular nesters (see the header comment).
void SetRegularNestersEnabled(bool Enabled);
bool RegularNestersEnabled();

class TRegular90 {
 public:
  virtual ~TRegular90() = default;
  TRegular90(const TRegular90&) = delete;
  TRegular90& operator=(const TRegular90&) = delete;

  // The virtual constructor and the class reference of this class.
  static std::unique_ptr<TRegular90> Create(const TNsParam& NestParam);
  static TRegularNesterClass Class() { return TRegularNesterClass(&TRegular90::Create); }

  // --- Virtual operations ---
  // The angle at which the L pattern lays the shape; answers CheckRad of it.
  virtual bool CalcRadian_L(double& Radian);
  // |q − trunc(q)| ≤ 0.01 with q = Radian / (π/2).
  virtual bool CheckRad(double Radian);
  // The finishing step (see the header comment); Flag is not read by this class. Block may be null.
  virtual void DealFinalAndFree(TNestPartBlock* Block, std::int32_t Kind, TNestPlate* Plate, bool Flag);
  // The pattern generators: a new block or null ("no block").
  virtual std::unique_ptr<TNestPartBlock> Lad_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                   TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> L_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                 TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> T_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                 TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> Rect_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                    TGroupCluster* Groups);
  // The entries: the finished best block (kind 7, resp. 9) or null. Groups may be null.
  virtual std::unique_ptr<TNestPartBlock> RegularNest0(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                       TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> RegularNest1(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                       TGroupCluster* Groups);

  // --- Run set-up and common-edge bookkeeping ---
  void InitParams(TNestPlate* Plate, TNestPartShape* Shape, double Gap);
  // After a pattern appended the placed parts of one instance of Group to Parts: for a commoned
  // group with FGap ≥ 1e-6, a new common-edge group of the last n entries of Parts (n the group's
  // part count, at most Parts.Count()) goes to FCoedgeList.
  void AddCoedge(TNestPartGroup* Group, const TNestedParts& Parts);
  // Appends a clone of every group of FCoedgeList, in order, to the block's common-edge groups.
  void CombineCoedge(TNestPartBlock& Block);
  // The two-knapsack layout with corner adjustment (not virtual): a new block or null.
  std::unique_ptr<TNestPartBlock> TwoKnapsackAndCornerAdjust(TNestPlate* Plate, TGroupCluster* Groups, double Gap);
  // The layout of one group on the rectangle (KnapsackPattern.cpp): an owning list, never null,
  // empty when the group does not fit. AddExt fills the free top corner (one level deep).
  std::unique_ptr<TNestedParts> TwoKnapsackAndCornerAdjust(const TRect2D& Plate, TNestPartGroup& Group, double Gap,
                                                           bool BottomLeft, bool AddExt);
  // Turns one corner copy of Shape to its L angle in the top-right (TopRight) or top-left corner
  // of the frame and fills the room it makes; Nested changes only when that gives more parts.
  void CornerAdjust(TNestedParts& Nested, TNestPartShape* Shape, bool TopRight);

  // --- Corner vertices of a region (TopCorner.cpp) ---
  // The vertex of largest y − Weight × x (CalcLeftTop) or y + Weight × x (CalcRightTop), the
  // first on ties; (0, 0) for an empty path.
  static TIntPoint CalcLeftTop(const TPath& Path, double Weight);
  static TIntPoint CalcRightTop(const TPath& Path, double Weight);

  // --- Diagonal fills from the top corners (TopCorner.cpp) ---
  // Parts is an owning list on Plate; the fills append their copies to both.
  // Copies of the shape in its oblique array from the top-left (top-right) corner of the feasible
  // region, the half-turned family in the gaps, the rest by quarter turns.
  void AddTopLeft(TNestedParts& Parts, TScratchPlate& Plate, TNestPartShape* Shape, double Extra);
  void AddTopRight(TNestedParts& Parts, TScratchPlate& Plate, TNestPartShape* Shape, double Extra);
  // Whether the rows beside a diagonal along A (rows B apart) may slide to the plate edges.
  bool CanCling(TNestPartShape* Shape, const TPoint2D& A, const TPoint2D& B, double Theta);
  // Moves the parts from index From on together against the plate's right (0), top (1) or left
  // (2) edge.
  static void ClingToEdge(TNestedParts& Parts, TScratchPlate& Plate, std::int32_t From, std::int32_t Edge);
  // The quarter-turn rest fill, also tried on the plate's box centred on the parts (below 50
  // parts); the alternative is kept only with more parts.
  void AddRestByNfp(TNestedParts& Parts, double Theta, TScratchPlate& Plate, TNestPartShape* Shape, bool Left);
  // Copies at θ + π/2, then at θ + 3π/2, one at a time at a corner of the feasible region.
  void AddRestSpace(TNestedParts& Parts, double Theta, TScratchPlate& Plate, TNestPartShape* Shape, bool Left);
  // A diagonal fill (Left: from the top-left corner) of Rect, made landscape, into Parts.
  void AddByDiag_L(TNestedParts& Parts, TNestPartShape* Shape, const TRect2D& Rect, bool Left);

  // --- Multi-L layouts (LPattern.cpp) ---
  // Interlocked pairs of rows at the L angle stacked in a column, the rest filled along the
  // array vector; the better of two row lengths as an owning list, or null (see LPattern.cpp).
  std::unique_ptr<TNestedParts> MultiLGroupVer();
  // MultiLGroupVer on the exchanged plate sizes (restored on every path).
  std::unique_ptr<TNestedParts> MultiLGroupHor();

  // --- Compact turned pairs and the T grid (TPattern.cpp) ---
  // Positions of a copy of Shape turned by A2 beside Shape turned by A1, best first (empty when
  // their no-fit polygon is empty); H ranks by the convex hull of both, else by their box.
  std::vector<TPoint2D> CalcMinBoundPos(TNestPartShape* Shape, double A1, double A2, bool H);
  // Where the outline's mass lies in its box: the quadrant (0 … 3) of the direction from the
  // box centre to the centroid, plus 4 for a box taller than wide.
  static std::int32_t MassSector(const TVPolyline2D& Fixed);
  // The quadrant (0 … 3) of v's direction angle taken into [0, 2π).
  static std::int32_t DirectionQuadrant(const TPoint2D& V);
  // The T grid counts on an X × Y plate (Across × Up) and on the plate turned a quarter
  // (AcrossT × UpT) for a group Qw × Qh with steps Sx, Sy.
  struct TTGrid {
    std::int32_t Across = 0, Up = 0, AcrossT = 0, UpT = 0;
  };
  static TTGrid TGridOf(double X, double Y, double Qw, double Qh, double Sx, double Sy);

  // --- Rectangle patterns (RectPatterns.cpp) ---
  // The shape, and each regular group of the cluster (counted twice), packed as copies of its
  // box by the one-kind packer on the FX × FY frame; the best of them as an owning list, or null
  // when nothing fits. Spacing FGap (Gap is not read).
  std::unique_ptr<TNestedParts> AddBySingleRect(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                TGroupCluster* Groups);
  // The shape and the regular groups packed together by value (parts + 1 per box area, 1.0 for
  // the shape) on the plate's box; an owning list, or null when nothing fits.
  std::unique_ptr<TNestedParts> AddByMultiRect(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                               TGroupCluster* Groups);
  // Four-part groups of the shape (a row of k copies, the row turned a quarter beside it, both
  // turned a half beside them), k = 1 … 16 while the best fill keeps up; an owning list.
  std::unique_ptr<TNestPartGroupList> CalcFourthGroup(double Ratio);
  // The groups of List (their common edges recorded), the four-part groups and the half-turned
  // pair packed as boxes on the FX × FY frame, the rest filled at no-fit-polygon positions;
  // always a block (it may hold no part).
  std::unique_ptr<TNestPartBlock> TryRectBlock(TNestPartGroupList* List);
  // Adds group Idx of FGroupList at Pos, angle 0, and drops the added parts whose right edge
  // passes Limit + 0.001; true when an added part stays. False, Nested unchanged, for an Idx
  // outside FGroupList.
  bool TryGroupAddMore(std::int32_t Idx, const TPoint2D& Pos, double Limit, TNestedParts& Nested);
  // As TryGroupAddMore, but drops the added parts whose left edge lies below Limit − 0.001.
  bool TryAddPrev(std::int32_t Idx, const TPoint2D& Pos, double Limit, TNestedParts& Nested);
  bool TryAddPrev(TNestPartGroup* Group, const TPoint2D& Pos, double Limit, TNestedParts& Nested);

  // --- No-fit-polygon top-ups (NfpAdditions.cpp) ---
  // Appends copies of Shape to Nested at extreme points of its feasible region in PlateRect, the
  // best of up to 16 passes from different corners and orientations within TimeLim milliseconds
  // (negative: the rectangle centred on the parts, at most 4 passes). ModPlate anchors the
  // rectangle at the parts' box. On a list that does not own its items the new copies are handed
  // to it as plain references (the caller owns them as it owns the other items). PassesRun, when
  // given, receives the number of passes that ran.
  static void AddByNfp(TNestedParts& Nested, TNestPartShape* Shape, const TRect2D& PlateRect, bool OffSet,
                       double InitRad, std::int32_t TimeLim, bool ModPlate, std::int32_t* PassesRun = nullptr);
  // Appends copies of Shape at InitAng at the left-top point of the feasible region until the
  // region is empty, a copy collides or the rectangle holds MaxNum parts (tested after each copy,
  // so one copy is always tried).
  static void AddNfpByConstAng(TNestedParts& Nested, TNestPartShape* Shape, const TRect2D& PlateRect, bool OffSet,
                               double InitAng, std::int32_t MaxNum);

 protected:
  explicit TRegular90(const TNsParam& NestParam);

  // The pair of a row of K copies at angle A (steps T) with the row turned a half at the
  // smallest common MABB; null when it does not fit the FX × FY plate.
  std::unique_ptr<TNestPartGroup> LGroupStep(std::int32_t K, double A, const TPoint2D& T);
  // The diagonal fill from the top-left (Left) or the top-right corner.
  void TopCornerFill(TNestedParts& Parts, TScratchPlate& Plate, TNestPartShape* Shape, double Extra, bool Left);
  // The column of pairs and the rest fill into L; false when the column step does not rise.
  bool LColumnAndRest(TNestPartGroup& Pair, double A, const TPoint2D& T, bool Upright, TNestedParts& L);

  // The ladder's settings from this nester's fields (outline points, top-up limit, spacing flag,
  // orientations).
  TLadderSettings LadderSettings() const;
  // Runs one pattern under the guard of the header comment.
  std::unique_ptr<TNestPartBlock> RunPattern(const char* Name,
                                             const std::function<std::unique_ptr<TNestPartBlock>()>& Pattern);
  // Frees the three working lists (virtual: a subclass drops what it keeps per group).
  virtual void ReleaseLists();
  // Empties FGroupList when it exists (virtual as ReleaseLists).
  virtual void ClearGroupList();
  // The common-edge adjustment of the finishing step: AdjustToCommon(Block, FNestParam). Virtual
  // only so that tests can watch the call.
  virtual void AdjustCommon(TNestPartBlock& Block);

  // Fields in their declared order.
  std::int32_t FShapeCnt = 0;
  std::int32_t FGuessNum = 0;
  double FX = 0.0;
  double FY = 0.0;
  double FGap = 0.0;
  double FNfpNumLimit = 0.0;
  double FRatio = 0.0;
  bool FLadNestTryOriginalAngle = false;
  bool FLadNestTryRot90 = false;
  bool FIncSelf = false;
  bool FWithOffset = false;
  TNestPartShape* FShape = nullptr;  // borrowed
  TNestPlate* FPlate = nullptr;      // borrowed; set by the ladder patterns
  TPoint2D FMabbVec;
  TPoint2D FMinTransVec;
  TNsParam FNestParam;
  double FLen = 0.0;
  double FWide = 0.0;
  double FMinTrans = 0.0;
  bool FPlace180 = false;
  std::unique_ptr<TNestPartGroupList> FGroupList;
  std::unique_ptr<TNestedPartGroupList> FCoedgeList;
  std::unique_ptr<std::vector<TRect2D>> FBoundList;
};

// The finishing of a single-kind block with parts (see Finishing in the header comment), shared
// with the special-shape nester: the quarter turn against PlateHeight, the members moved so that
// their box starts at (0, 0) (MoveMembersToOrigin), then the common-cut groups by Gap; Adjust
// stands for AdjustToCommon.
void FinishSingleKindBlock(TNestPartBlock& Block, double PlateHeight, double Gap, const TNsParam& Param,
                           const std::function<void(TNestPartBlock&)>& Adjust);
// Moves the block's members (through TNestPartGroup::Translate, which renews its outline and
// caches) so that their common box starts at (0, 0), the corner of the block's virtual plate: the
// top-ups may anchor their rectangle at the right or top of the rows laid, so that a block is laid
// in a window of the plate's size that starts left of or below the origin. A null block, one
// without members and one already starting at the origin stay as they are.
void MoveMembersToOrigin(TNestPartBlock* Block);
// The common-edge record of one group instance: a new common-cut group of the last n entries of
// Parts (n the group's part count, at most Parts.Count()) appended to List.
void AddCoedgeGroup(TNestedPartGroupList& List, TNestPartGroup& Group, const TNestedParts& Parts);
// Appends a clone of every group of List, in order, to the block's common-cut groups.
void CombineCoedgeGroups(const TNestedPartGroupList& List, TNestPartBlock& Block);

// The keep-more rule on blocks and on placed-part lists (see the header comment).
void KeepMorePartsBlock(std::unique_ptr<TNestPartBlock>& Current, std::unique_ptr<TNestPartBlock>& Candidate);
void KeepMorePartsBlock(std::unique_ptr<TNestPartBlock>& Current, std::unique_ptr<TNestPartBlock>&& Candidate);
void KeepMorePartsList(std::unique_ptr<TNestedParts>& Current, std::unique_ptr<TNestedParts>& Candidate);

}  // namespace quorvan
