// The regular nester for shapes that turn by any angle: the quarter-turn frame (Regular90.h) with
// the free-angle patterns after the inherited ones, the block nest in a rectangle that the
// special-shape nesters ask for, the 180-degree array measures, the row machinery and the
// block-row tries that every free-angle pattern feeds with unit lists.
//
// Contract of the unit:
// - Creation. Create (class reference Class()) runs the frame's creation, then sets
//   FMaxGroupNum 50, FSlow, FArcNest and FCalcedEquGroup false; every other added field is zero,
//   null or empty. FForbidIdxs and the group information exist from creation on.
// - Angles are radians; boxes of a shape at an angle are read in degrees; model units.
// - Entries. RegularNest0 and RegularNest1 set FSlow false, run the inherited entry (whose
//   finishing call does nothing here, so the working lists stay alive), then the free-angle
//   patterns in a fixed order, each unless TBlockNester::IsTerminated, each under the frame's
//   guard (an ENestError becomes one warning line and no block), keep the block with strictly
//   more parts and finish once (kind 7, resp. 9). RegularNest1 runs Para_Nest only for
//   StrategyLevel > 0. A pattern not built yet answers null.
// - NestRegular: one call per object; a block of copies of the shape and of the cluster's
//   regular and best-array groups in a rectangle of Rect's size at the origin; always a block (an
//   empty one without a cluster or without units; null with the regular nesters switched off);
//   the working lists are freed on every path.
// - Unit lists (TUnitList). Unit k below FGroupList.Count is group k of FGroupList with box k of
//   FBoundList; its points are 0 the offset that brings its box to the origin, 1 the row step
//   (x ≥ 0), 2 the column step (y ≥ 0). The self unit (k = FGroupList.Count, present only with
//   FIncSelf) is FShape at FAng; with FPlace180 and more than four points rows alternate: point 3
//   the step of a row pair, point 4 the shift of the odd row (the odd copies turned by a further
//   half turn and moved by FExtTrans). Its box is the last item of FBoundList.
// - Group information (FInfoDict): array information registered for a group lives under the
//   group's serial, which no other group ever gets, so a new group at a freed address never finds
//   another's information; the entry goes when the group is freed through the nester
//   (ClearGroupList, ReleaseLists); whoever frees a registered group elsewhere calls DropGroupInfo.
// - 180-degree arrays (Calc180Info, Calc180InfoVer, Calc180InfoAlign, Calc180InfoDir): static,
//   no state; their no-fit polygons always carry the part spacing, the with-gap flag reaches only
//   the array vectors. Where the turned row stands flat on the row (or the turned column flat
//   beside the column), the line through its offset runs along an edge of the self no-fit polygon
//   and crosses it nowhere: Calc180Info and Calc180InfoVer take the ends of that edge as the
//   contacts. No contact where one is needed raises "Error IN Calc180Info".
// - Zero steps never loop or divide: ModifyTrans with Period.x ≤ 0 leaves the translation; the
//   row routines place and count nothing for a row step ≤ 0 (column step ≤ 0 for rows up).
// - Errors: "Wrong Input" (SolveInfKnap with lists of different lengths, a null shape),
//   "Error IN Calc180Info". A stop never raises.
// - Threads: one thread at a time per object, no lock of its own (UpdateGrp is called by the slow
//   search under that search's own lock).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ArrayInfo.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "regular/Regular90.h"

namespace quorvan {

class TFreeRotGroup;
class TNestGeometricPack;

// The points of one unit and a list of units (see the header comment).
using TUnitPoints = std::vector<TPoint2D>;
using TUnitList = std::vector<TUnitPoints>;

// The best candidates of one part count by three criteria (kept by UpdateGrp).
struct TGrp {
  TPoint2D Tran;   // of the smallest TranExt
  TPoint2D Tran2;  // of the smallest Height
  TPoint2D Tran3;  // of the smallest Ext_Heig
  double Height = 0.0;
  double TranExt = 0.0;   // 0.8 × |ArrayTrans2| + 0.2 × height
  double Ext_Heig = 0.0;  // 0.5 × |ArrayTrans2| + 0.5 × height
  double Ang = 0.0;
  double Ang2 = 0.0;
  double Ang3 = 0.0;
  TArrayInfo TransInfo;  // of Tran
};
using TGrpDict = std::map<std::int32_t, TGrp>;

// Memoised alternating-row set-ups of the arc rows: key → (row pitch, offset of the turned row).
using TNfpCache = std::unordered_map<std::int32_t, std::pair<TPoint2D, TPoint2D>>;

class TRegularArbitrary : public TRegular90 {
 public:
  ~TRegularArbitrary() override;

  static std::unique_ptr<TRegular90> Create(const TNsParam& NestParam);
  static TRegularNesterClass Class() { return TRegularNesterClass(&TRegularArbitrary::Create); }

  // --- Overrides of the frame ---
  bool CalcRadian_L(double& Radian) override;
  bool CheckRad(double Radian) override;
  // The frame's finishing step, only with Flag (Final) set.
  void DealFinalAndFree(TNestPartBlock* Block, std::int32_t Kind, TNestPlate* Plate, bool Flag) override;
  std::unique_ptr<TNestPartBlock> RegularNest0(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                               TGroupCluster* Groups) override;
  std::unique_ptr<TNestPartBlock> RegularNest1(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                               TGroupCluster* Groups) override;

  // --- Added virtual operations ---
  // Keeps the best candidates of Count in Dict; the mask of the criteria that improved (1 TranExt,
  // 2 Height, 4 Ext_Heig; 7 for a new count, 0 for Count ≤ 0).
  virtual std::int32_t UpdateGrp(std::int32_t Count, double Height, double Angle, const TPoint2D& Trans,
                                 const TArrayInfo& Info, TGrpDict& Dict);
  // The free-angle patterns; each a new block or null.
  virtual std::unique_ptr<TNestPartBlock> NestMirror(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                     TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> Penta_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                     TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> EdgeNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                   TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> _2LNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                  TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> Para_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                    TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> Fan_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                   TGroupCluster* Groups);
  virtual std::unique_ptr<TNestPartBlock> FourBlockNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                        TGroupCluster* Groups);
  // The arc pattern (RegularArbitraryArc.cpp).
  virtual std::unique_ptr<TNestPartBlock> Arc_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                   TGroupCluster* Groups);

  // --- Free-angle L, T and ladder (ArbitraryLPattern.cpp, ArbitraryTLadder.cpp) ---
  // Each starts from the quarter-turn pattern's block and keeps it on ties.
  std::unique_ptr<TNestPartBlock> L_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                         TGroupCluster* Groups) override;
  std::unique_ptr<TNestPartBlock> T_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                         TGroupCluster* Groups) override;
  std::unique_ptr<TNestPartBlock> Lad_Nest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                           TGroupCluster* Groups) override;
  // Turns Angle (and replaces Info) so that the shape's array fits across the square of the
  // plate's shorter side; false when it fits already or no turn fits (nothing changes).
  bool AdjustGroup(TNestPartShape* Shape, TArrayInfo& Info, double& Angle);
  // The shape with its half-turned copy in the notch where the pair repeats shortest; null when
  // the pair's no-fit polygon is not one path or has no notch.
  std::unique_ptr<TFreeRotGroup> CalcExtEquGroup();
  // The group in a box grid over the plate (turned a quarter with Perpendicular, and left so),
  // the strips on the top and the right filled by the ladder; null when no grid fits.
  std::unique_ptr<TNestPartBlock> AddPerpendicular(TFreeRotGroup* Group, bool Perpendicular);

  // --- Pentagon, edge and double-L (ArbitraryPenta.cpp, ArbitraryEdge.cpp, ArbitraryDoubleL.cpp) ---
  // The best unit of FArr1 with its row pitch stretched to fill the height, on the plate and on
  // the exchanged plate; FX, FY and FArr1 are left as found.
  std::unique_ptr<TNestPartBlock> TryYDirAdjustNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                    TGroupCluster* Groups);
  // Trades one of the two last parts (by TXYComparer) for at least two copies of Shape.
  void TryAddOneMoreByNfp(TNestedParts& Parts, TNestPartShape* Shape);
  // Copies of Grid with lines of copies of Shape at A and A + π in the free strip beside it.
  std::unique_ptr<TNestedParts> FillBesideGrid(const TNestedParts& Grid, double A, TNestPlate* Plate,
                                               TNestPartShape* Shape);

  // --- Block nest in a rectangle ---
  std::unique_ptr<TNestPartBlock> NestRegular(const TRect2D& Rect, TNestPartShape* Shape, double Gap,
                                              TGroupCluster* Groups);
  // The block-row tries over Units; Block keeps the best (it may hold a block already).
  void RegularGroupMethod(const TUnitList& Units, std::unique_ptr<TNestPartBlock>& Block, bool TwoBlock);
  void ClearFArr1();

  // --- Unit vectors and angles ---
  // Trans[0] the offset that brings the group's box to the origin (unchanged without a group),
  // Trans[1] the row step (x ≥ 0), Trans[2] the column step (y ≥ 0); with Normalize the group and
  // Info are turned so that the row step lies on +x.
  static void NormalizeTrans(TNestPartGroup* Group, TArrayInfo& Info, std::array<TPoint2D, 3>& Trans,
                             bool Normalize);
  // Whole periods off Trans: x in [−0.001, Period.x) (Left false) or [−Period.x, 0) (Left true).
  static void ModifyTrans(const TPoint2D& Period, TPoint2D& Trans, bool Left);
  // Quarter turns added to Angle until the shape's centroid lies below its box centre.
  void ModeAng(double& Angle);
  // A clone of the equivalent group (computed once per object); null when there is none.
  std::unique_ptr<TFreeRotGroup> GetEquGroup(TFreeRotGroup* Group);
  // The shape at the regular angle (Angle < −9: the shape's own) with its half-turned copy.
  std::unique_ptr<TNestPartGroup> CalcRegularAngGroup(TArrayInfo& Info, double Angle);
  // Fills FRegularAngGroup and FRegularInfo (cached for Angle < −9 or the same angle).
  void CalcRegularInfo(double Angle);

  // --- Group information (see the header comment) ---
  void SetGroupInfo(const TNestPartGroup* Group, const TArrayInfo& Info);
  bool FindGroupInfo(const TNestPartGroup* Group, TArrayInfo& Info) const;
  void DropGroupInfo(const TNestPartGroup* Group);

  // --- 180-degree arrays (RegularArbitrary180.cpp) ---
  // Rows alternating with half-turned rows: ArrayTrans1, ArrayTrans2 the plain array along x,
  // ArrayTrans1B the repeat of the double row, ArrayTrans2B the turned copy touching the base
  // copy at the origin.
  static TArrayInfo Calc180Info(TNestPartShape* Shape, double Angle, bool WithGap);
  // Columns alternating with half-turned columns: ArrayTrans1, ArrayTrans2 the plain array along
  // y, ArrayTrans1B the repeat of the double column, ArrayTrans2B the turned copy beside the
  // first base copy.
  static TArrayInfo Calc180InfoVer(TNestPartShape* Shape, double Angle, bool WithGap);
  // The copy and the turned copy level at the bottom, side by side; Info its array information.
  static std::unique_ptr<TNestPartGroup> Calc180InfoAlign(TNestPartShape* Shape, double Angle, TArrayInfo& Info,
                                                          bool Flag);
  // Half the stacking period of the group with its turned copy; Dir the sideways remainder.
  static TPoint2D Calc180InfoDir(TNestPartGroup* Group, double Angle, TPoint2D& Dir, double Slack, bool WithGap);
  // The base copies of a turned row over a box Width wide with row step Step: Ceil(W / Step +
  // 1.01); a step that is not positive raises "Error IN Calc180Info".
  static std::int32_t Calc180CopyCount(double Width, double Step);
  // The turned copy's offset Q moved back by whole steps V while right of the crossings X
  // (integer x, any order) by more than 7 units and not left of them by more than 7; an empty X
  // or V.x ≤ 0 raises "Error IN Calc180Info".
  static TPoint2D Calc180Walk(TPoint2D Q, const TPoint2D& V, std::vector<std::int64_t> X);

  // --- Row counting and row filling (RegularArbitraryRows.cpp) ---
  // Parts of unit K along FX (Horizontal) or FY with step S; Rest the length left.
  std::int32_t CalcPlaceNum(std::int32_t K, double S, bool Horizontal, double& Rest);
  // Parts of a two-part unit of width W (part width P) along L with step S.
  std::int32_t CalcPlaceNum(double W, double P, double L, double S, double& Fraction);
  // Parts of a two-part pack at angle A along FX (Horizontal) or FY.
  std::int32_t CalcPlaceNum(TNestGeometricPack* Pack, double S, double W, double A, bool Horizontal,
                            double& Fraction);
  // The same along a side of length L (it reads no plate side of the nester).
  std::int32_t CalcPlaceNumAlong(TNestGeometricPack* Pack, double S, double W, double A, double L,
                                 double& Fraction);
  // Rows of unit K up FY (Vertical) or FX with step S; Extra the parts of a partial top copy.
  std::int32_t CalcPlaceNumVer(std::int32_t K, double S, bool Vertical, double& Rest, std::int32_t& Extra);
  // N rows of unit K from height Y0 into Target; the index of the top-row boundary.
  std::int32_t AddBlock(std::int32_t K, std::int32_t N, double Y0, const TUnitList& Units, TNestedParts& Target,
                        bool KeepStep);
  // The row step of a column of N copies of the group stacked by C.
  TPoint2D CalcColumnArrayTrans(TNestPartGroup* Group, const TPoint2D& C, std::int32_t N, bool Offset);
  // A partial row above or below the block of N rows of unit K, whichever holds more.
  void TryAddTop(std::int32_t K, std::int32_t N, const TUnitPoints& V, TNestedParts& Parts);
  void AddTop(TNestPartGroup* Group, const TPoint2D& Q, const TUnitPoints& V, bool Below, double Limit,
              TNestedParts& Parts);

  // --- Block-row tries (RegularArbitraryBlockRows.cpp) ---
  std::unique_ptr<TNestPartBlock> TryHor(const TUnitList& Units);
  std::unique_ptr<TNestPartBlock> TryVer(const TUnitList& Units);
  std::unique_ptr<TNestPartBlock> Try3BlockHor(const TUnitList& Units);
  std::unique_ptr<TNestPartBlock> Try3Blockver(const TUnitList& Units);
  std::unique_ptr<TNestPartBlock> TrySingleBlock(const TUnitList& Units, bool Full);
  std::unique_ptr<TNestPartBlock> TrySingleBlockVer(const TUnitList& Units);
  std::unique_ptr<TNestPartBlock> Try2BlockHor(const TUnitList& Units, bool UseSelf, bool Grow);
  std::unique_ptr<TNestPartBlock> Try2BlockVer(const TUnitList& Units, bool UseSelf, bool Grow);
  // The best single unit; Rows, PartsPerRow and Extra its counts.
  std::int32_t GetIdx(const TUnitList& Units, std::int32_t& Rows, std::int32_t& PartsPerRow, std::int32_t& Extra,
                      bool Simple);
  // Exhaustive unbounded knapsack of two or three items; Counts receives the best counts.
  static double SolveInfKnap(const std::vector<double>& Weights, const std::vector<double>& Values, double Capacity,
                             std::vector<std::int32_t>& Counts);
  // The bonus for leftover room at the row ends.
  static double CalcExtNum(double F1, double F2, double R1, double R2);

  // --- Arc rows and band fills (RegularArbitraryArc.cpp) ---
  std::unique_ptr<TNestPartBlock> TryArcHor(const TUnitList& Units, bool WithNfp);
  std::unique_ptr<TNestPartBlock> TryArcVer(const TUnitList& Units, bool WithNfp);
  // A second block in the free band above (Above) or to the right of Parts.
  void AddBySingleBlock(TNestedParts& Parts, bool Above);
  // Columns of interlocking copies at the bottom-left feasible position.
  void AddByArc(TNestedParts& Parts);
  // Prepares Parts before the centred top-up; true when its count changed.
  bool BeforeNfp(TNestedParts& Parts, std::int32_t Idx, std::int32_t Start);

  // --- Fan pattern (ArbitraryFan.cpp) ---
  // The angle that lays one of the two longest outline edges along −x; FFanAng receives the
  // angle between the two edges, oriented head to tail.
  double CalcHorizonAng();
  // The same on an outline (segments 0 … Count − 2), FanAng the angle between the edges; 0 and
  // FanAng 0 for an outline of fewer than three points.
  static double HorizonAngOf(const TVPolyline2D& Outline, double& FanAng);
  // Pairs between the base pairs First and Second at Angle, each placing more copies per row
  // along FX (AlongX) or FY than the one before; a new list, possibly empty.
  std::unique_ptr<TNestPartGroupList> CalcExtWideGroup(std::int32_t First, std::int32_t Second, double FirstStep,
                                                       double SecondStep, double Angle, bool AlongX);

  // --- Parallelogram pattern and special groups (ArbitraryPara.cpp) ---
  // The number of lattice angles sampled over half a turn for an outline of ShapeCnt points
  // (0 for no points).
  static std::int32_t ParaAngleCount(std::int32_t ShapeCnt);
  // Measures Pack at Angle and records it with Trans in both dictionaries.
  void DealWithInfo(TNestGeometricPack* Pack, double Angle, const TPoint2D& Trans, TGrpDict& DictX, TGrpDict& DictY);
  // Appends candidate groups of the two dictionaries to List: Count1 of the first criterion,
  // Count2 of the second and the rest up to FMaxGroupNum of the third; single copies (Single) or
  // pairs with a half-turned copy.
  void AddSpecGroup(TNestPartGroupList& List, TGrpDict& DictX, TGrpDict& DictY, std::int32_t Count1,
                    std::int32_t Count2, bool Single);

 protected:
  explicit TRegularArbitrary(const TNsParam& NestParam);

  // Empties FGroupList (the groups' information goes with them).
  void ClearGroupList() override;
  // Frees the three working lists (the groups' information goes with them).
  void ReleaseLists() override;
  // A new empty block on the FX × FY frame with the shape's document and FGap.
  std::unique_ptr<TNestPartBlock> NewBlock() const;

  // --- Helpers of the rows, the tries and the arc rows ---
  // Unit K's group (null for the self unit), its part count (1 for the self unit) and its box.
  TNestPartGroup* UnitGroup(std::int32_t K) const;
  std::int32_t UnitPartCount(std::int32_t K) const;
  TRect2D UnitBox(std::int32_t K) const;
  // The self unit or a unit of at most two parts.
  bool IsSimpleUnit(std::int32_t K) const;
  // Where row Row of unit K starts before its window is settled.
  TPoint2D RowStart(const TUnitPoints& V, std::int32_t K, std::int32_t Row, double Y0) const;
  // One copy of unit K at Start (common edges recorded for a group).
  void PlaceUnitCopy(const TUnitPoints& V, std::int32_t K, std::int32_t Row, const TPoint2D& Start,
                     TNestedParts& Parts);
  // Takes part Index out of Parts (freed) with the common-edge group of FCoedgeList that holds it.
  void DropWithCoedge(TNestedParts& Parts, std::int32_t Index);
  // Moves the items of From to To, following To's ownership.
  static void HandOver(TNestedParts& From, TNestedParts& To);
  // The figures of unit K for the stacked tries.
  struct TUnitRows {
    double Height = 0.0;  // row height
    double Width = 0.0;   // leftover of a row, in FWide
    double Extra = 0.0;   // what the top row needs beyond one row height
    std::int32_t PerRow = 0;
  };
  TUnitRows PrepareUnit(const TUnitList& Units, std::int32_t K);
  // The groups of FCoedgeList whose parts all lie in From, mapped by index onto To.
  std::unique_ptr<TNestedPartGroupList> CoedgeOf(const TNestedParts& From, const TNestedParts& To) const;
  // Drops the groups of FCoedgeList that hold a part outside Parts.
  void KeepCoedgeOf(const TNestedParts& Parts);
  // A new block that takes the parts over, with the given groups, or with those of FCoedgeList
  // that lie in the parts; its members are moved so that their box starts at (0, 0) (the
  // top-ups may have laid them in a window left of or below the origin).
  std::unique_ptr<TNestPartBlock> BlockOf(TNestedParts& Parts, std::unique_ptr<TNestedPartGroupList> Coedge);
  std::unique_ptr<TNestPartBlock> BlockOf(TNestedParts& Parts);
  // The top-ups of the stacked tries and of the single-unit try.
  void TopUp(TNestedParts& Parts);
  void SingleTopUp(TNestedParts& Parts, std::int32_t K, std::int32_t T);
  // The turned-row set-up of the arc rows from row 0 (Row); false leaves the rows plain.
  bool SetUpAlternation(const TNestedParts& Row, std::int32_t Idx, const TPoint2D& V1, TPoint2D& Pitch,
                        TPoint2D& TurnOff, TNestPartGroup& RowGroup);

  // Fields in their declared order.
  double FAng = 0.0;
  double FAng2 = 0.0;
  double FFanAng = 0.0;
  double FRegularAng = 0.0;
  std::int32_t FMaxGroupNum = 50;
  std::vector<std::int32_t> FForbidIdxs;
  bool FArcNest = false;
  bool FCalcedEquGroup = false;
  bool FSlow = false;
  bool FUseArcOpt = false;
  std::unique_ptr<TFreeRotGroup> FFreeEquGroup;
  std::unique_ptr<TNestPartGroup> FRegularAngGroup;
  TArrayInfo FRegularInfo;
  std::unique_ptr<TNfpCache> FNfpCache;
  TUnitList FArr1;
  TUnitList FArr2;
  TPoint2D FExtTrans;
  TPoint2D FBlockTrans;
  TPath FSelfNfp;
  // Group information under the groups' serials (TNestPartGroup::Serial).
  std::unordered_map<std::uint64_t, TArrayInfo> FInfoDict;
};

// An edge vector of the minimum-area box of all outline points of the pack: the short edge
// (Short) or the long one; on equal edges e1 = p1 − p0 for Short, e2 = p2 − p1 otherwise.
TPoint2D PackMabbEdgeVec(const TNestGeometricPack& Pack, bool Short);

// A whole count (already truncated or floored) as an int, held within ±1e8 (0 for NaN), so that
// a step near zero never overflows a count.
std::int32_t ClampCount(double Whole);
// Row and column steps not longer than this count and lay nothing (they would never end).
inline constexpr double RowMinStep = 1e-6;

// Gives two plate sides their values back when the scope ends (on every path); Swap exchanges
// them for the scope.
class TSidesKeeper {
 public:
  TSidesKeeper(double& X, double& Y, bool Swap = false) : FX(X), FY(Y), FOldX(X), FOldY(Y) {
    if (Swap) std::swap(FX, FY);
  }
  ~TSidesKeeper() {
    FX = FOldX;
    FY = FOldY;
  }
  TSidesKeeper(const TSidesKeeper&) = delete;
  TSidesKeeper& operator=(const TSidesKeeper&) = delete;

 private:
  double& FX;
  double& FY;
  double FOldX, FOldY;
};
// The slow parameter search (TSlowMethod, SlowMethod.h) on a nester of its own: its kind-10
// block or null.
std::unique_ptr<TNestPartBlock> SlowMethodRegularNest(const TNsParam& NestParam, TNestPlate* Plate,
                                                      TNestPartShape* Shape, double Gap, TGroupCluster* Cluster);
// Extra parts of a further copy at the row ends (Rest is reduced by what they take).
std::int32_t CountEndExtraParts(TNestPartGroup* Group, double S, double& Rest);
// Extra parts of a further copy at the top of a column.
std::int32_t CountTopExtraParts(TNestPartGroup* Group, double S, double& Rest);

}  // namespace quorvan
