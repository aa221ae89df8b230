// One plate of a job: a sheet or a free space of a sheet on which the nesters place parts. It is
// built from a host space, a polygon or a rectangle, keeps the outline, the margins between the
// outline and the usable area (one gap or four side gaps), the usable area itself (the available
// space), the number of identical sheets it stands for (the ratio) and its placed parts, and
// reports the figures the strategy ranks plates by (rates, remnant). The plate is also the
// placement engine's view of the sheet: it implements IENestPlate, so every placement, removal
// and NFP query of the engine names the plate by this object.
//
// Contract of the unit:
// - The plate is a TNoRefObject (through TNestData): handing it to the engine does not extend its
//   life; its owner frees it. The document and its engine must outlive the plate.
// - Construction. Outlines are mirrored about the x axis (y -> -y) when asked, then turned by the
//   radian about the origin. The host-space form takes over the space's outline; with four side
//   gaps the available space is the outline's box shrunk by the gaps (half the size − 0.1 on
//   every side when they do not fit), mirrored and turned with the outline, and the gaps are
//   measured again between the two boxes afterwards; with one gap it is the outline offset
//   inward by the gap (TPolyOffsetter join kind 2, steps of 2°). The polygon form copies the
//   outline and sets it clockwise; its four side gaps are the one gap; a gap within 1e-6 of 0
//   keeps the outline as the available space. The rectangle form is the polygon form over the
//   rectangle's outline. A host space without space or outline, a polygon without loops and an
//   invalid or non-finite rectangle raise ENestError "Error Input". The available polygons are
//   kept clockwise.
// - Rectangles. IsRect is set when the outline is one polygon with one loop that is an
//   axis-parallel rectangle within 1e-6; for host spaces points lying along the sides are
//   allowed, for polygons the loop must have exactly four corners.
// - Locks. One re-entrant lock per plate guards the placed-part list, the cached box, the
//   lengths, the current priority, the continue count, the rates and the nested box. Every
//   operation that reads or changes them takes it (the rates, remnant and array placement too).
//   Order: the plate's lock before the part shapes' locks, the document's lock and the engine's
//   locks; none of those is held while a plate's lock is taken.
// - Placement. AddNestedPart lists the part, links it to the plate, lowers its shape's amount by
//   the ratio (with UpdateAmount) and places it in the engine; when a step fails every step made
//   is undone (entry, link, amount) and the error passes on. A placed shape that is not an input
//   part raises ENestError "AddNestedPart: not an input part" before anything changes.
//   PlaceNestedArray does the same for a whole array. A part taken back (RemoveNestedPart,
//   RemoveAll) keeps its plate link; freeing the plate clears the link of every part it still
//   lists, clears the plate in the engine and drops its copy count from the document.
// - SizeStep ≤ 0 (or not a number) raises ENestError "Error Input: SizeStep" in
//   CreateAlterablePlates and GetActualLength when they need the step.
// - Rates are percentages (100 = the available area fully used); CalcRate raises ENestError
//   "Parts Nested out of Plate!" and "Parts Overlapping!" on inconsistent layouts, keeping the
//   fields written before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineIntf.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestData.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestEngine;
class TNestPart;
class TNestPartShape;

class TNestPlate : public TNestShape, public IENestPlate {
 public:
  // A plate of a host space (see the header comment).
  TNestPlate(TNestDocument* NestDocument, const std::shared_ptr<INestSpace>& Plate, bool AdditionalMirror,
             double AdditionalRadian);
  // A plate of a polygon outline; PlateSource may be null. With a source, its gap replaces Gap and
  // its amount becomes the plate's amount when its AlterableSize is not negative.
  TNestPlate(TNestDocument* NestDocument, const TVHPolygon& Plate, double Gap, bool AdditionalMirror = false,
             double AdditionalRadian = 0.0, std::shared_ptr<INestSpace> PlateSource = nullptr);
  // A plate of a rectangle outline.
  TNestPlate(TNestDocument* NestDocument, const TRect2D& Rect, double Gap, bool AdditionalMirror = false,
             double AdditionalRadian = 0.0, std::shared_ptr<INestSpace> PlateSource = nullptr);
  ~TNestPlate() override;
  TNestPlate(const TNestPlate&) = delete;
  TNestPlate& operator=(const TNestPlate&) = delete;

  // Plates of growing length (MinSize to MaxSize in at most about 50 steps of SizeStep, doubled as
  // needed) over the space's box, the height growing for the job's AlterableSize 1, else the
  // width; one more plate of MaxSize when the last step falls short by more than
  // min(50, span / 150). The caller owns the plates.
  static std::vector<std::unique_ptr<TNestPlate>> CreateAlterablePlates(TNestDocument* NestDocument,
                                                                        const std::shared_ptr<INestSpace>& Plate,
                                                                        bool AdditionalMirror, double AdditionalRadian);
  // A new empty plate with the same geometry, ratio 1.
  std::unique_ptr<TNestPlate> Clone();

  // --- Placed parts ---
  void AddNestedPart(TNestedPart* NestedPart, bool UpdateAmount);
  // A placed group: its member parts are generated into the caller's list (which owns them) and
  // those new items are placed one by one; the group placed part itself is not listed.
  void AddNestedPart(TNestedPart* NestedPart, TNestedParts& SingleNestedParts, bool UpdateAmount);
  // A fixed part of a continued plate (its continue index set by the caller).
  void AddContinuePart(TNestedPart* NestedPart, bool UpdateAmount);
  void PlaceNestedParts(const TNestedParts& NestedParts, bool UpdateAmount);
  void RemoveNestedPart(TNestedPart* NestedPart, bool UpdateAmount);
  // Takes every placed part off the list, unlinking those that point at this plate, without
  // touching amounts or the engine: for freeing a job whose placed parts belong to another owner
  // (the tree of partial results) that goes first.
  void DetachNestedParts();
  // From the last part to the first; with KeepContinue the parts that are not new stay.
  void RemoveAll(bool KeepContinue, bool UpdateAmount);
  bool IsEmpty();
  std::int32_t IndexOf(std::int64_t Id);
  bool IsPartNested(const TNestPart* Part);
  // Placed parts minus max(0, ContinueNested).
  std::int32_t NewNestedIn();
  // Leading placed parts of the first placed part's shape.
  std::int32_t FirstNestNum();
  double NestedArea();
  // The largest GetMaxHole of the placed shapes; 0 when empty.
  double NestedPartMaxHole();
  // The smallest GetWidth of the placed shapes; 1e-12 when empty.
  double NestedMinWidth();
  // Union of the boxes of the leading parts up to the first new one; (0, 0, 0, 0) for none.
  TRect2D ContinuedBoundBox();
  // The placed parts, in placement order (not owned). Read it only while no other thread places
  // or removes parts on this plate.
  const TNestedParts& NestedParts() const { return FNestedParts; }

  // --- Geometry and figures ---
  // Box of the available space (cached; the invalid rectangle when there is none).
  TRect2D BoundBox() override;
  // BoundBox moved so that its minimum corner is at the origin.
  TRect2D BoundBox00();
  // Box of the outline.
  TRect2D OriginalBoundBox();
  double GetLength();
  double GetWidth();
  bool ShortEdgeAlongY();
  bool IsCircle();
  // RectangleSizeCode of BoundBox for a rectangular plate, −1 otherwise.
  std::int64_t SizeCode();
  std::int32_t GetAmount() override;
  bool GetIsContinue() const { return FContinueNested.load() >= 0; }
  bool IsUdf();
  bool IsZeroGap() const { return !FIsDiffGap && FGapDist < 1e-6; }
  double AvailTolArea(double Tol) const;
  double NestRatio(TNestPartShape* AShape) const;
  double GetEstimateBoxRate();
  std::int32_t GetCurrPriority();
  void SetCurrPriority(std::int32_t Value);
  void SetRatio(std::int32_t Value);
  void SetHasHoleFilled(bool Value);
  // The length an alterable-size plate needs for its placed parts.
  double GetActualLength();
  // Whether the shape fits on the plate at one of its quarter turns.
  bool CanHold(TNestPartShape* AShape);
  // The placed part into whose outer loop a point inside AShape (at AAngle degrees, moved by
  // ATrans) falls; null for none.
  TNestedPart* InnerNestedTo(TNestPartShape* AShape, double AAngle, const TPoint2D& ATrans);
  // Whether a placed part meets the 20 × 20 square on a corner of BoundBox (0: min x, max y;
  // 1: min x, min y; 2: max x, min y; other: max x, max y).
  bool IsOccupied(std::int32_t ACorner);
  bool IsNestedToEdge(TNestPartShape* AShape, double AAngle, const TPoint2D& ATrans);

  // --- Rates, remnant, sameness, arrays ---
  void CalcRate(bool NestedAll);
  // Fills Remnant with the loops (outer loop, then holes) of the largest free region.
  void CalcBigestRemnant(TVPolyline2DList& Remnant);
  bool SameAs(TNestPlate& APlate, bool StrictEqual);
  // Places a regular array: NestedParts holds, per array point of Transes in order, the placed
  // parts of one copy of ArrayShape.
  void PlaceNestedArray(const TNestedParts& NestedParts, TNestPartShape* ArrayShape, double ArrayRadian,
                        const TVPoint2DList& Transes);
  // The packs of an array that lie on its outline: all of the first and the last row, the end
  // of every row and the first K packs of every row (rows told apart by x when Columns, else by
  // y), each once, in the order found.
  static std::vector<std::int32_t> ArrayOutlinePacks(const TVPoint2DList& Transes, bool Columns, std::int32_t K);

  // --- Properties ---
  const std::shared_ptr<INestSpace>& Source() const { return FSource; }
  bool AdditionalMirror() const { return FAdditionalMirror; }
  double AdditionalRadian() const { return FAdditionalRadian; }
  std::int32_t Ratio() const { return FRatio; }
  std::int32_t InitialRatio() const { return FInitialRatio; }
  std::int32_t Amount() const { return FAmount; }
  std::int32_t RecommendOrder() const { return FRecommendOrder; }
  void SetRecommendOrder(std::int32_t Value) { FRecommendOrder = Value; }
  std::int32_t AlterableSize() const { return FAlterableSize; }
  void SetAlterableSize(std::int32_t Value) { FAlterableSize = Value; }
  std::int32_t ContinueNested() const { return FContinueNested.load(); }
  bool HasHoleFilled() const { return FHasHoleFilled.load(); }
  bool IsRect() const { return FIsRect; }
  TRect2D NestedBoundBox();
  // Replaces the nested box, or extends it by a box (an invalid one makes it a copy of that box);
  // the area estimator keeps it up to date between two rate computations (under the lock).
  void SetNestedBoundBox(const TRect2D& Box);
  void ExtendNestedBoundBox(const TRect2D& Box);
  double Rate();
  double BoundBoxRate();
  // Takes over both rates as given (a plate that repeats the layout of another).
  void SetRates(double ARate, double ABoundBoxRate);
  const TVHPolygonList& AvailSpace() const { return FAvailableSpace; }
  double AvailArea() const { return FAvailableArea; }

  // --- IENestPlate ---
  const TVHPolygon* GetShape() override;
  bool GetDiffGapDist() const override { return FIsDiffGap; }
  double GetGapDist() const override { return FGapDist; }
  void GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const override;

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  // The bare plate of Clone.
  explicit TNestPlate(TNestDocument* NestDocument);
  // The fields of a new plate that every constructor sets alike.
  void InitFields();
  // FAvailableSpace := copies of the polygons, set clockwise; FAvailableArea := |area|.
  void SetAvailableSpace(const TVHPolygonList& Polygons);
  TNestEngine& Engine() const;
  // Takes a part listed by a placement that failed out again: entry, link and (with
  // RaiseAmount) the lowered amount (lock held).
  void Unlist(TNestedPart* Part, TNestPlate* FormerPlate, bool RaiseAmount);

  std::shared_ptr<INestSpace> FSource;
  bool FAdditionalMirror = false;
  double FAdditionalRadian = 0.0;
  std::int32_t FRatio = 1;
  std::int32_t FInitialRatio = 1;
  std::int32_t FAmount = 1;
  std::int32_t FRecommendOrder = -1;
  std::int32_t FCurrPriority = -1;  // guarded by FCriticalSection
  std::int32_t FAlterableSize = 0;
  TNestedParts FNestedParts{false};  // guarded by FCriticalSection
  TRect2D FNestedBoundBox;           // guarded by FCriticalSection
  double FRate = 0.0;                // guarded by FCriticalSection
  double FBoundBoxRate = 0.0;        // guarded by FCriticalSection
  double FEstimateBoxRate = -1.0;    // guarded by FCriticalSection
  TRect2D FBoundBox;                 // guarded by FCriticalSection
  double FLeftGap = 0.0;
  double FRightGap = 0.0;
  double FTopGap = 0.0;
  double FBottomGap = 0.0;
  bool FIsDiffGap = false;
  TVHPolygonList FAvailableSpace;
  double FAvailableArea = 0.0;
  double FLength = -1.0;  // guarded by FCriticalSection
  double FWidth = -1.0;   // guarded by FCriticalSection
  bool FIsRect = false;
  std::atomic<std::int32_t> FContinueNested{-1};  // changed under FCriticalSection
  std::atomic<bool> FHasHoleFilled{false};
  TCriticalSection FCriticalSection;
};

}  // namespace quorvan
