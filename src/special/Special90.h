// The special-shape nester: copies of one special part kind on one plate, returned as one block of
// kind 8. It tries several layouts one after the other and keeps the one with the most parts:
// regular two-part groups laid in columns (SpecialRegularGroup.cpp), columns interlocked with
// copies turned by a half turn and repeated across the plate (SpecialTurnedColumns.cpp), and a
// rectangle packing of the shape's box. TSpecialArbitrary is the class for shapes whose regular
// angle is free; it changes the behaviour only through the virtual operations.
//
// Contract of the unit:
// - Creation. Nesters are made through a class reference (TSpecialNesterClass): a small value that
//   holds the class's static Create. Create copies the parameter record, makes an empty owning
//   common-cut list and sets FWithOffset := not CanCoedge or CheckSafeGap; every other field is
//   zero, null or false. One nester serves one NestSpec call on one thread.
// - Frame. The plate is laid as the rectangle (0, 0)–(FX, FY): FX is the plate's short side,
//   FY its long side. Lengths are model units, FAng and every angle passed to shapes and groups
//   radians, the shapes' per-angle boxes degrees. Transposed layouts (the ...Hor forms) exchange
//   FX and FY while they run. Every layout that changes FX, FY, FAng or FShapeBound restores
//   them on every path, exceptions included, except the quarter turn of FAng that NestSpec makes
//   before its last layouts (kept to the end of the call).
// - NestSpec. Sets FX, FY, FGap, FShape, FWithOffset (Gap ≥ 1e-6), FWide, FMinLen (shortest
//   edge of the first outline, the closing edge not measured), FAng (CalcShapeRegularAng),
//   FShapeBound and FAngleRatio, then runs NestWithRegularGroup and, with StrategyLevel > 0, the
//   later layouts, each only while TBlockNester::IsTerminated is clear, merged by the keep-more
//   rule (strictly more parts replace; a tie keeps the earlier layout). The kept block gets kind
//   8, is turned a quarter when its width is nearer to the plate box's height than its height is,
//   and is prepared for common cutting: with FGap ≥ 1e-6 its one-part common-cut groups are
//   dropped (last to first) and AdjustToCommon runs unless the common-edge mode is 3; with a
//   smaller gap one new common-cut group of all its parts is appended and the block is marked
//   commoned. A kept block without parts counts as no layout (null).
// - Errors. NestSpec raises nothing of its own but "Wrong Input" for a null plate or shape. An exception of a layout (for example
//   "Error IN Calc180Info") leaves NestSpec for the caller; the blocks built so far are freed,
//   the frame fields are restored and temporary plates have left the engine.
// - Temporary plates (TScratchPlate) are rectangles (0, 0)–(w, h) with gap 0; the parts put on
//   them are registered with the engine and taken off before the plate goes.
// - Angle checks. CheckAng: FAng in gradians rounded to the nearest integer, halves to even
//   (std::nearbyint), is a multiple of 100. DealWithAng sets FToBreak when CheckAng fails or the
//   shape's fill ratio is below 0.5, FRatio := the fill ratio. TSpecialArbitrary: CheckAng is
//   always true; DealWithAng sets FRatio := MabbRatio and FToBreak := FRatio < 0.5.
// - TSpecial90's Cao_Nest and Cao_Nest2 are null by design; TSpecialArbitrary's are the four-part
//   lattices (SpecialFourPart.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "blocknest/ScratchPlate.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

class TGroupCluster;
class TNestPartBlock;
class TNestPartGroupList;
class TNestDocument;
class TNestPartShape;
class TNestPlate;
class TSpecial90;

// A temporary plate of the turned-column rows with the placed parts that stand on it: the parts
// are owned here and registered with the engine while they stand on the plate.
class TColumnPlate {
 public:
  TColumnPlate(TNestDocument* NestDocument, const TRect2D& Rect);
  // The parts leave the plate (and the engine) before they are freed.
  ~TColumnPlate();
  TColumnPlate(const TColumnPlate&) = delete;
  TColumnPlate& operator=(const TColumnPlate&) = delete;

  // Takes the part over and puts it on the plate; answers it.
  TNestedPart* Add(std::unique_ptr<TNestedPart> Part);
  const TNestedParts& Parts() const { return *FParts; }
  std::int32_t Count() const { return FParts->Count(); }
  TNestPlate& Plate() const { return FScratch->Plate(); }
  // Takes every part off the plate and hands them over without plate link; the plate is gone
  // afterwards (only Count and Parts may still be asked, answering an empty list).
  std::unique_ptr<TNestedParts> Release();

 private:
  std::unique_ptr<TNestedParts> FParts;
  std::unique_ptr<TScratchPlate> FScratch;
};

// Saves a nester's FX and FY and gives them back when it goes (on every path).
class TFrameScope {
 public:
  TFrameScope(double& X, double& Y) : FXRef(X), FYRef(Y), FX(X), FY(Y) {}
  ~TFrameScope() {
    FXRef = FX;
    FYRef = FY;
  }
  TFrameScope(const TFrameScope&) = delete;
  TFrameScope& operator=(const TFrameScope&) = delete;

 private:
  double& FXRef;
  double& FYRef;
  double FX;
  double FY;
};

// The class reference of the special-shape nesters: the class's Create as a value.
class TSpecialNesterClass {
 public:
  using TCreateFn = std::unique_ptr<TSpecial90> (*)(const TNsParam&);
  constexpr explicit TSpecialNesterClass(TCreateFn Create) : FCreate(Create) {}
  std::unique_ptr<TSpecial90> Create(const TNsParam& NestParam) const { return FCreate(NestParam); }
  bool operator==(const TSpecialNesterClass&) const = default;

 private:
  TCreateFn FCreate;
};

class TSpecial90 {
 public:
  virtual ~TSpecial90();
  TSpecial90(const TSpecial90&) = delete;
  TSpecial90& operator=(const TSpecial90&) = delete;

  // The virtual constructor and the class reference of this class.
  static std::unique_ptr<TSpecial90> Create(const TNsParam& NestParam);
  static TSpecialNesterClass Class() { return TSpecialNesterClass(&TSpecial90::Create); }

  // --- Virtual operations, in slot order ---
  virtual bool CheckAng();
  // The angle (degrees) of a critical fill of the shape on the plate, −1 for none.
  virtual double CriticalFillAngle(TNestPlate* Plate, TNestPartShape* Shape, double Gap);
  virtual bool CriticalAngleCheck(TNestPartShape* Shape);
  virtual void DealWithAng();
  // The groups to lay, made from the cluster's regular groups: a new owning list.
  virtual std::unique_ptr<TNestPartGroupList> CalcPartGroups(const TNestPartGroupList& Groups);
  virtual std::unique_ptr<TNestPartBlock> Cao_Nest();
  virtual std::unique_ptr<TNestPartBlock> Cao_Nest2();
  // The regular-group layouts (SpecialRegularGroup.cpp); Cluster may be null (no groups).
  virtual std::unique_ptr<TNestPartBlock> NestWithRegularGroup(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                               TGroupCluster* Cluster);
  // The entry (see the header comment): the finished block or null.
  virtual std::unique_ptr<TNestPartBlock> NestSpec(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                   TGroupCluster* Groups);

  // --- Class operations (they use no field of a nester) ---
  // The learned array block: copies of AShape at InitialAngle (degrees) laid as the shape's array
  // on APlate, the top row dropped and the top refilled by no-fit-polygon placement at the same
  // angle, at most ShapeNum parts; a new block of kind 8 in the plate's frame, null without parts.
  static std::unique_ptr<TNestPartBlock> NestSpecial(TNestPartShape* AShape, TNestPlate* APlate, double InitialAngle,
                                                     std::int32_t ShapeNum, double Gap);
  // Copies of AShape (in practice a part group) at nestAngle (degrees) on a lattice of axis-aligned
  // steps over the rectangle where its box fits on APlate; a new owning list in the plate's frame,
  // null only for a plate that is not rectangular (every other refusal is an empty list).
  static std::unique_ptr<TNestedParts> XYAlignNest(TNestPlate* APlate, TNestPartShape* AShape, double nestAngle,
                                                   bool topStart, double nestGap, bool checkY, bool checkX);

  // --- Critical fills (SpecialCriticalFills.cpp) ---
  // The best of the corner-pair fill, the single fills at 0 and 90 degrees and the quarter-turn
  // pair fill (in this order; strictly more parts replace) as a block on the plate box; null under
  // common cutting with MaxCommonCount 2 or when no fill gives a list.
  std::unique_ptr<TNestPartBlock> CriticalGroupArrayNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap);
  // The fills: new owning lists or null when a gate fails (3 to 280 copies by estimate, a shape
  // feature other than 3, 4 and 5; the pair fills also need CriticalFillAngle and CriticalAngleCheck).
  std::unique_ptr<TNestedParts> CriticalGroupFill(TNestPlate* Plate, TNestPartShape* Shape, double Gap);
  // Angle in degrees; null also for array steps U.x or V.y not above 0.01.
  std::unique_ptr<TNestedParts> CriticalSingleFill(TNestPlate* Plate, TNestPartShape* Shape, double Gap, double Angle);
  std::unique_ptr<TNestedParts> CriticalGroup90Fill(TNestPlate* Plate, TNestPartShape* Shape, double Gap);
  // Up to two pairs of the shape at Radian with a copy turned a further quarter turn standing right
  // of and above it, the larger pair box first, appended to Groups.
  void CalcMinBndGroup90(TNestPartShape* Shape, double Radian, TNestPartGroupList& Groups);

  // --- Turned-column rows (SpecialTurnedColumns.cpp) ---
  // Column step t below 0.01, a box wider than FX or too few parts per column give null.
  std::unique_ptr<TNestPartBlock> Sing_180NestVer();
  std::unique_ptr<TNestPartBlock> Sing_180NestHor();
  std::unique_ptr<TNestPartBlock> Ori_180NestVer(bool TopStart);
  std::unique_ptr<TNestPartBlock> Ori_180NestHor(bool TopStart);
  std::unique_ptr<TNestPartBlock> MakeBlock(std::int32_t N, const TPoint2D& T);
  // The base column of N copies and the turned column beside it on a new temporary plate; Base
  // receives a group of the base column; FPlatePrepareOk := PlaceRight's answer.
  std::unique_ptr<TColumnPlate> PrepareBasePlate(std::int32_t N, const TPoint2D& T,
                                                 std::unique_ptr<TNestPartGroup>& Base, bool FullColumn);
  // The turned column beside Base on the plate; false when there is no room or a turned part
  // would stick out below the plate (the parts already placed stay).
  bool PlaceRight(TColumnPlate& Plate, TNestPartGroup& Base, const TPoint2D& T, bool FullColumn);
  // The pitch of the unit Row (base parts below index Count, turned parts from Count on), from a
  // sample of the interlocked bottom end: the base parts up to the lowest turned part's top plus
  // the spacing, and as many turned parts from the bottom.
  TPoint2D GetXTrans(TNestPartGroup& Row, std::int32_t Count, double Dy);
  // One more unit (or a last base column) at Offset; true when the row of units is finished.
  bool PlaceNext(TNestPartGroup& Base, TNestPartGroup& Row, TColumnPlate& Plate, const TPoint2D& Offset);

  // --- Regular-group layouts (SpecialRegularGroup.cpp) ---
  // Groups[0] the regular pair, Groups[1] the side pair; null when the regular pair is taller
  // than FY.
  std::unique_ptr<TNestPartBlock> TryVer(const TNestPartGroupList& Groups);
  std::unique_ptr<TNestPartBlock> TryHor(const TNestPartGroupList& Groups);
  std::unique_ptr<TNestPartBlock> TryVerExt(const TNestPartGroupList& Groups);
  std::unique_ptr<TNestPartBlock> TryHorExt(const TNestPartGroupList& Groups);
  // Alternating columns of two equal pairs; null when not applicable.
  std::unique_ptr<TNestPartBlock> TryVerSpec(TNestPartGroup& G1, TNestPartGroup& G2);
  std::unique_ptr<TNestPartBlock> TryHorSpec(TNestPartGroup& G1, TNestPartGroup& G2);
  // Parts in one column of the group at the pitch; writes FRestWid unless the answer is 0 for a
  // group taller than the column or a pitch below 0.01.
  std::int32_t CalsPlaceNum(TNestPartGroup& Group, bool IsHor, double Pitch);
  // Single parts alternating upright and turned in a W × H rectangle; never null.
  std::unique_ptr<TNestPartBlock> ShapeRestBlock(double W, double H, bool Turned);
  // One column of three-part groups at x = X0 appended to Parts (an owning list).
  void AddBy3Group(double X0, double Limit, TNestedParts& Parts);
  // The two tightest half-turn pairs; the caller owns both when the answer is true.
  bool Get2MinbdGroup(std::unique_ptr<TNestPartGroup>& G1, std::unique_ptr<TNestPartGroup>& G2);
  // For a commoned group with FGap ≥ 1e-6: a common-cut group of the last n parts of Parts.
  void AddCoedge(TNestPartGroup& Group, const TNestedParts& Parts);
  // Clones of the recorded common-cut groups appended to the block's; the record is emptied.
  void CombineCoedge(TNestPartBlock& Block);

 protected:
  explicit TSpecial90(const TNsParam& NestParam);

  // The common-cut adjustment of the finishing step; virtual only so that tests can watch it.
  virtual void AdjustCommon(TNestPartBlock& Block);
  // The translation at which a copy turned by a half turn stands beside the upright shape
  // (Calc180InfoVer's ArrayTrans2B); virtual only so that tests can set it.
  virtual TPoint2D SidePairTrans();
  // What TryVer and TryVerExt measure first of the regular pair Groups[0] and the side pair
  // Groups[1]: boxes, base offsets, pitches, slot counts and column widths; the common-cut record
  // is emptied. False (nothing measured) when the regular pair is taller than FY.
  struct TPairColumns;
  bool MeasurePairs(const TNestPartGroupList& Groups, TPairColumns& Columns);
  // The end of a column layout: copies of the shape added at no-fit-polygon positions of
  // (0, 0)–(FX, FY − 0.003) within 220 ms, the parts taken over by a new block on FX × FY, the
  // common-cut record copied into it.
  std::unique_ptr<TNestPartBlock> TopUpToBlock(TNestedParts& Parts, bool ModPlate);
  // A column of Group at x (see SpecialRegularGroup.cpp).
  void LayColumn(TNestPartGroup& Group, double X, const TPoint2D& BaseOffset, std::int32_t Count, double Pitch,
                 TNestedParts& Parts, bool Record);
  // New parts without plate link at the placements of Source's parts, appended to Target.
  static void CloneParts(const TNestedParts& Source, TNestedParts& Target);

  // Fields in their declared order.
  double FX = 0.0;
  double FY = 0.0;
  double FGap = 0.0;
  double FAng = 0.0;
  double FRatio = 0.0;
  double FWide = 0.0;
  double FRestPlace = 0.0;
  double FAngleRatio = 0.0;
  TRect2D FShapeBound;
  TNestPartShape* FShape = nullptr;  // borrowed
  TPoint2D FBaseTrans;
  bool FToBreak = false;
  bool FOriFirst = false;
  bool FWithOffset = false;
  bool FPlatePrepareOk = false;
  TNsParam FNestParam;
  std::unique_ptr<TNestedPartGroupList> FCoedgeList;
  double FMinLen = 0.0;
  double FRestWid = 0.0;
};

// The free-angle special-shape nester.
class TSpecialArbitrary : public TSpecial90 {
 public:
  ~TSpecialArbitrary() override;
  static std::unique_ptr<TSpecial90> Create(const TNsParam& NestParam);
  static TSpecialNesterClass Class() { return TSpecialNesterClass(&TSpecialArbitrary::Create); }

  bool CheckAng() override;
  double CriticalFillAngle(TNestPlate* Plate, TNestPartShape* Shape, double Gap) override;
  bool CriticalAngleCheck(TNestPartShape* Shape) override;
  void DealWithAng() override;
  std::unique_ptr<TNestPartGroupList> CalcPartGroups(const TNestPartGroupList& Groups) override;
  std::unique_ptr<TNestPartBlock> Cao_Nest() override;
  std::unique_ptr<TNestPartBlock> Cao_Nest2() override;
  // The inherited layouts, then (each only while not terminated) the two-column rows and the
  // V-pair rows, straight and transposed; FRefGroup and FSpecArcGroup are cleared on every way out.
  std::unique_ptr<TNestPartBlock> NestWithRegularGroup(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                       TGroupCluster* Cluster) override;

  // The V-pair: the shape tilted by −a and +a about FAng (a from 15 degrees up while the array step
  // shrinks), turned so that its step points along +x; ArcXTrans := (step length, 0). Null for
  // FRatio outside [0.17, 0.5] or no step found.
  std::unique_ptr<TNestPartGroup> CalcSpecAngGroup(TPoint2D& ArcXTrans);
  // Rows of the V-pair on FX × FY, a row of single parts above when there is room, then copies at
  // no-fit-polygon positions; null without a V-pair or for a step longer than 1.2 FWide.
  std::unique_ptr<TNestPartBlock> NestWithSpecArcGroup();
  // The same with FX and FY exchanged (restored afterwards).
  std::unique_ptr<TNestPartBlock> NestWithSpecArcOthDirect();
  // Two columns on a plate about two reference-pair widths W wide: for 1.7 W < FX < 2 W a column of
  // at most eight reference pairs and a copy of it at the lowest feasible point on its right; for
  // 2 W ≤ FX < 2.5 W interlocked columns of c single parts spread over the length (the smaller c
  // wins ties); the rest at no-fit-polygon positions. Null without FRefGroup, outside the bands or
  // for a pair step below 0.01. The Hor form exchanges FX and FY while it runs.
  std::unique_ptr<TNestPartBlock> Free2RowsVer();
  std::unique_ptr<TNestPartBlock> Free2RowsHor();
  // Lays Group on the lattice of the row vector U (its y the row pitch) and the column vector V
  // (its x the column pitch) into Parts over FX × FY (IsVer) or FY × FX, each column started in the
  // first row band, then copies at no-fit-polygon positions; every whole copy is recorded for
  // common cutting. A group taller than the area, or U.y below 0.01, adds nothing (no top-up
  // either); V.x below 0.01 lays no column and only tops up.
  void PlacePart(TNestPartGroup& Group, const TPoint2D& U, const TPoint2D& V, TNestedParts& Parts, bool IsVer);
  // The lattice of least cell area for Group, found on its self no-fit polygon: each vertex A with
  // y ≥ 0 as first vector, each vertex and edge midpoint B of the union of the polygon's copies
  // along A (within the polygon's box) as second, scored by |A × B| with small preferences for an
  // axis vector and then for perpendicular vectors. Zero vectors when the polygon is empty or its
  // first path has more than 50 vertices; (99999, 0) and (0, 99999) when nothing qualifies.
  TArrayInfo CalcSpecArrInfo(TNestPartGroup& Group);

 protected:
  explicit TSpecialArbitrary(const TNsParam& NestParam);

  // PlacePart on the upright plate and, with BothWays, on the exchanged one; the block of the
  // list with more parts (the upright one on equal counts) with its common-cut record; null when
  // it holds no part.
  std::unique_ptr<TNestPartBlock> LayFourPartLattice(TNestPartGroup& Quad, const TPoint2D& U, const TPoint2D& V,
                                                     bool BothWays);

  std::unique_ptr<TNestPartGroup> FRefGroup;
  std::unique_ptr<TNestPartGroup> FSpecArcGroup;
  TPoint2D FArcXTrans;
};

}  // namespace quorvan
