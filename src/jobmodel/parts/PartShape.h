// The part shape: the abstract nestable unit of a job (one kind of part, or a group or block built
// from parts) with its outlines, amounts, priorities, rotation rules, derived measures and
// per-angle caches. Every nester works on TNestPartShape references; many threads read one shape
// at once.
//
// Angles of the shape's queries are degrees. The per-angle caches are keyed by an integer: a
// Double angle a gives nearbyint(NormDeg(a) × 10000) (halves to even, not wrapped: an angle a hair
// below a full turn keys 3600000), an Integer angle i gives NormDeg(i) × 10000. So 90 and 90.0 and
// 450.0 share one entry, and −90 shares the entry of 270. Each entry is computed once, from the
// first angle that asks for its key, and kept for the shape's life.
//
// Contract of the unit:
// - Locks. Two re-entrant critical sections per shape, public because code of the whole job model
//   enters them directly:
//   lock A (FCriticalSection) guards the box cache, FShapeFeature and the measures read from them
//   as one step (BoundBox, CoverCircle, CalcCoverCircle, MabbRatio, YGravityNorm);
//   lock B (FCriticalSectionB) guards the centroid cache, FWidth, the MABB and the convex hull.
//   Order: A before B; a thread that holds B never takes A. GetWidth enters A, takes the box at
//   angle 0, then enters B; YGravityNorm holds A while the centroid takes B; MabbRatio holds A
//   while the MABB takes B. Every lock is a scoped guard, so it is left on every path.
// - Cached boxes and centroids are answered by value. The MABB and the convex hull are computed
//   once (an empty answer is not computed again) and never change afterwards, so the references
//   GetMabb and GetConvexHull answer stay valid and unchanged for the shape's life; only CopyData
//   writes them, into a target that is not shared yet. The width is an atomic, read without a lock
//   once it is known.
// - The outlines, the amounts set at construction, FHullArea, FFillRatio, the rotation fields and
//   the priorities are written before the shape is shared and only read afterwards.
// - Gathering steps (boxes, MABB, hull, covering circle) use the outer loop (ring 0) of every
//   polygon that has one; holes are not part of them. A shape without any outer loop has the
//   invalid box, width 0, an empty MABB and hull, and a covering circle of radius 0 at (0, 0).
// - Mirror twins. SetMirror links two shapes both ways and makes this shape the twin's owner:
//   destroying the owner first clears the twin's link back, then destroys the twin once; SetMirror
//   with no twin destroys an owned twin (only unlinks one that is not owned) and keeps the shape. A
//   twin set in place of another one destroys the former owned twin. The raw-pointer form moves a
//   twin from the shape that owns it to this one (the former owner keeps no link). A mirror part
//   never owns its source (SetMirror with a twin on a mirror part raises ENestError). A CopyData
//   target refers to the twin without owning it and never frees it; it must not outlive the twin's
//   owner.
// - CopyData copies, after the shape base's fields, the line-arc outlines (when present), the
//   twin link, a clone of the pack, FIsLock, FUnitAngle, FRotCount, FRotLimit, FNumLimit, FWidth,
//   FFillRatio, FMaxHoleArea, FShapeFeature, FArcType, the MABB and the convex hull. The target
//   keeps its FHullArea, FArcLength, FDisableCommon, FPriority, FNestPriority and caches. A target
//   that is not a part shape raises ENestError before anything is copied.
// - The shape borrows its document and the document's engine (both must outlive it); a shape
//   without document or engine raises ENestError at construction. The shape owns its pack, whose
//   engine is the document's.
// - Comparers answer sign(right − left) of their keys, so a sort by them puts the largest first;
//   keys differ only beyond both an absolute and a relative bound. Equality within a tolerance is
//   not transitive: the comparers are no strict weak orders, so lists are sorted with
//   std::stable_sort (never std::sort).
// - OutputGeometry writes only when the debug geometry switch is on (GeometryLog.h); the given name
//   is data, never a format.
// - Shape analyses (PartShapePairs.cpp, PartShapeArray.cpp, PartShapeFeatures.cpp): the pair
//   searches and GetShapeFeature hold lock A for their whole run, engine calls included; YColCount
//   holds lock A, then lock B. The engine calls go to the shape's pack on the document's engine
//   (NFP type 2 unless said otherwise); the engine guards its own caches and takes no shape lock.
//   The shape class is computed once and cached in FShapeFeature; a classification that raises
//   (for example "Empty NFP!") leaves it uncomputed, so the next call tries again.
// - Deferred classification (ShapeAnalysis.h): while SetFeatureDeferred(true) holds, the shape's
//   analysis is still running on an analysis thread and GetShapeFeature answers 1 (general) at
//   once on every other thread, without lock A and without caching it; on the analysis threads
//   (TFeatureAnalysisScope) it classifies as always. The flag is an atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "jobmodel/NestData.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestDocument;
class TNestEngine;
class TNestGeometricPack;
class TNestPlate;
class TNestedParts;
struct TArrayInfo;

class TNestPartShape : public TNestShape {
 public:
  explicit TNestPartShape(TNestDocument* NestDocument);
  ~TNestPartShape() override;
  TNestPartShape(const TNestPartShape&) = delete;
  TNestPartShape& operator=(const TNestPartShape&) = delete;

  // Cache keys of a Double and of an Integer angle in degrees (see the header comment).
  static std::int32_t AngleKey(double Angle);
  static std::int32_t AngleKey(std::int32_t Angle);

  // --- Virtual operations, in their declared order (after those of the bases) ---
  void CopyData(TNestShape& Target) override;
  // The box at angle 0 through the per-angle cache.
  TRect2D BoundBox() override;
  virtual double GetMaxHole() = 0;
  virtual std::int32_t GetTotal() = 0;
  // Smallest circle enclosing the outer-loop points (under lock A): its radius; Centre receives
  // its centre.
  virtual double CalcCoverCircle(TPoint2D& Centre);
  // Fills Mabb with the minimum-area bounding rectangle of the hull of the outer-loop points:
  // four consecutive corners, points 0 to 3, not closed.
  virtual void CalcMabb(TVPolyline2D& Mabb);
  virtual bool GetMirrorNest() { return false; }
  virtual const TVHPolygonList* GetInitPolygons() { return nullptr; }
  virtual TNestGeometricPack* GetGeometricInfo() { return FGeometricInfo.get(); }
  virtual double GetHullArea() { return FHullArea; }
  // The shorter side of the box at angle 0, computed once (lock A, then lock B).
  virtual double GetWidth();
  virtual double GetFillRatio() { return FFillRatio; }
  // The shape class (1 general, 2 rectangle-like, 3 circle-like, 4 and 5 slender and stacking),
  // classified on the first call under lock A and cached.
  virtual std::uint8_t GetShapeFeature();
  // Whether GetShapeFeature answers the provisional class 1 on this thread (see the header).
  bool FeatureDeferredHere() const;
  void SetFeatureDeferred(bool Deferred) { FFeatureDeferred.store(Deferred, std::memory_order_release); }
  bool FeatureDeferred() const { return FFeatureDeferred.load(std::memory_order_acquire); }
  virtual bool GetHoleBanned() { return false; }
  virtual bool GetIsArc() { return false; }
  virtual std::int32_t GetNestPriority() { return FNestPriority; }
  virtual double GetRegularAngle() { return 0.0; }
  virtual double GetRegularRatio() { return GetFillRatio(); }
  virtual std::int32_t GetMasterAmount() { return GetAmount(); }
  // The convex hull of the outer-loop points, computed once under lock B; owned by the shape.
  virtual const TVPolyline2D& GetConvexHull();
  virtual bool GetIsAllSlave00() { return true; }
  virtual void AddAmountWithMirror(std::int32_t n) = 0;
  // Appends one new placed part of this shape on the plate at the translation and radian.
  virtual void GenerateNestedParts(TNestPlate* APlate, const TPoint2D& Trans, double Radian,
                                   TNestedParts& NestedParts);
  virtual bool DisableCommon() { return FDisableCommon; }
  virtual double RegularLength() { return Length(); }
  virtual double RegularWidth() { return GetWidth(); }
  virtual TRect2D RegularBoundBox() { return BoundBox(); }
  // A new copy of the convex hull; the caller owns it.
  virtual TVPolyline2D CalcConvex() { return GetConvexHull(); }
  virtual TNestPartShape* ShapePart() { return this; }
  // The number of polygons of GetPolygons.
  virtual std::int32_t PartCount();
  virtual bool IsMaster() { return false; }
  virtual bool IsSlave() { return false; }
  virtual bool IsMirror() { return false; }
  virtual bool IsMultiCircleBlock() { return false; }
  virtual bool IsSeparated() { return false; }
  virtual bool IsOnlyOneShape() { return false; }
  virtual bool OriShapeIsSameCount(TNestPartShape* AShape);
  // The largest hole when the shape is one polygon with one hole (0 unless it exceeds MinHole),
  // else the sum of the absolute areas of the holes of the first polygon that exceed MinHole.
  virtual double HoleArea(double MinHole);

  // --- Per-angle caches ---
  TRect2D BoundBoxOfAngle(double AAngle);
  TRect2D BoundBoxOfAngle(std::int32_t AAngle);
  // Centroid of the material (GravityOutline of the whole polygon list, holes included) of the
  // shape turned by the angle about the origin (under lock B).
  TPoint2D Gravity(double Angle);
  TPoint2D Gravity(std::int32_t Angle);
  double XGravity(double Angle) { return Gravity(Angle).x; }
  double XGravity(std::int32_t Angle) { return Gravity(Angle).x; }
  double YGravity(double Angle) { return Gravity(Angle).y; }
  double YGravity(std::int32_t Angle) { return Gravity(Angle).y; }
  // The centroid's height within the turned box as a fraction of the box height (under lock A);
  // below −1e-6 raises ENestError "Error in FUNC[YGravityNorm]".
  double YGravityNorm(double Angle);

  // --- Lazy single values ---
  // The MABB corners (computed once by CalcMabb under lock B); owned by the shape.
  const TVPolyline2D& GetMabb();
  // Absolute area of the convex hull.
  double ConvexArea();
  // Under lock A: the centre becomes (0, 0); for a circle-like shape (class 3) the covering circle
  // (CalcCoverCircle), else 0.
  double CoverCircle(TPoint2D& Centor);

  // --- MABB measures ---
  // With e1 = point 0 − point 1 and e2 = point 1 − point 2: with Short the shorter of them, else
  // the longer; on a tie Short gives e1 and not Short gives e2. (0, 0) without an MABB.
  TPoint2D MabbEdgeVec(bool Short);
  double MabbWidth();
  // |e1| / Max(1e-6, |e2|), inverted when below 1.
  double MabbEdgeRatio();
  // Under lock A: hull area over the absolute area of the MABB.
  double MabbRatio();
  // The box of the MABB turned so that its long edge lies along the positive x axis; Rot2X
  // receives that turn (radians), 0 when it is a multiple of π within 1e-6.
  TRect2D MabbBnd(double& Rot2X);

  // --- Simple measures ---
  // Absolute area of BoundBox over GetWidth.
  double Length();
  double ShortEdgeLength();
  double LongEdgeLength();
  double RegularHalfPerimeter() { return RegularWidth() + RegularLength(); }
  std::int32_t Used() { return GetTotal() - GetAmount(); }
  TNestEngine& GetNestEngine() const;
  // FRotCount and FRotLimit become Max(q − 1, 0) with u = round(FUnitAngle) and
  // q = round((n + 1) × u / 360) (both halves to even).
  void SetRotCount(std::int32_t n);

  // --- Mirror twin (see the header comment) ---
  TNestPartShape* Mirror() const { return FMirror; }
  void SetMirror(std::unique_ptr<TNestPartShape> AMirror);
  void SetMirror(TNestPartShape* AMirror);
  void SetMirror(std::nullptr_t) { DropMirror(); }

  // --- Orientation and comparison measures ---
  // Sets FUnitAngle, the rotational symmetry angle in degrees (run once the fill ratio is known).
  void CalcUnitAngle();
  // The unit angle that a symmetry turn of SymmetryDegrees gives for an outer loop of LoopPoints
  // points in a box: a quarter turn found on fewer than 100 points becomes 180 unless the box is
  // nearly square (its sides within 15.0 and 1.5 %).
  static double UnitAngleOfSymmetry(double SymmetryDegrees, std::size_t LoopPoints, const TRect2D& Box);
  // Border contact of the outer loops against Abnd: each segment between consecutive points
  // (no closing segment is added) that lies on a border within Max(0.01, L × 0.005) adds L over the
  // width (borders 0 and 2) or the height (borders 1 and 3) of Scale.
  static double CalcContactRatio(const TVHPolygonList& Polygons, const TRect2D& Abnd, const TRect2D& Scale);
  double ContactRatio(const TRect2D& Abnd);
  double ContactRatio(double Radian, const TPoint2D& Trans, const TRect2D& Abnd);
  double ContactRatio();
  // Sum over the placed parts of the plate whose boxes meet the shape's box at the radian moved by
  // Trans of the overlap of the boxes over the shape's box area; 0 when nothing overlaps (and for
  // a null plate or a box without area).
  double OverlapRatio(TNestPlate* NestedPlate, double Radian, const TPoint2D& Trans);
  // (hull area × MABB area × box area) to the power 1/3.
  double NestArea();
  double OccupiedArea(bool WithGap);
  double UnnestedHull(bool WithGap);
  // --- Common edges (PartShapeCoedge.cpp) ---
  // Whether the shape suits common edges of at least MinLen: an exact rectangle (fill ratio at
  // least 0.999999) when its width exceeds MinLen, without any calculation; else JudgeCoedged.
  bool CanBeCoedged(double MinLen, bool OnlyLength);
  // Not above a fill ratio of 0.95: false. An input part: its group common-edge lines against
  // its own half turn (at least 4 of them, else false at once) hold two whose length exceeds
  // 1.5 × Length − MinLen along or across the main direction (x when the box is wider than high,
  // else y; cross or dot product below 1e-5). Other shapes: the common-edge step of the pack along
  // the main direction is longer than MinLen. Without OnlyLength a true answer also needs that
  // step to be longer than MinLen. Each calculation has no plate and radian 0.
  virtual bool JudgeCoedged(double MinLen, bool OnlyLength);
  // Whether two copies of the shape, one turned by a half turn, can share an edge of at least
  // MinLen (TCoedgeCaculator::TryGeoPackCoedge); an error there is logged as
  // "Some thing wrong in TryGeoPackCoedge" and raised again. False without a pack.
  bool CanCoedge(double MinLen, bool OnlySameEdge);
  // A point inside the shape turned by RotDeg degrees about the origin: FindInnerPoint of a turned
  // copy of the outer loop of the first polygon, else the centre of that copy's box (which may
  // lie outside a thin non-convex outline); (0, 0) without an outer loop.
  TPoint2D FindAInnerPoint(double RotDeg);
  // The id of the placed part of the plate into whose outer loop the shape's inner point falls
  // when the shape, turned by AAngle degrees, stands at the first vertex of the region's first
  // path (TNestPlate::InnerNestedTo); −1 for an empty region, a null plate or no such part.
  // Defined with the hole lists (HoleNFPList.cpp).
  std::int64_t NFPIsNested(const TPaths& NFP, TNestPlate* Plate, double AAngle);
  // Estimated copies of the shape in PlateArea: PlateArea over the area one copy takes, rounded
  // half to even. One copy takes f × sqrt(hull × (|MABB area| + box area) / 2), with
  // f = 1 + gap × (box width + box height) / box area when WithGap is set, else 1 (box at angle
  // 0). A shape whose copy area is not positive (degenerate outline) gives 0. Defined in
  // PartShapeEvaluate.cpp.
  std::int32_t NestedEvaluate(double PlateArea, bool WithGap);
  // The box sides less the margin fit strictly inside an A × B rectangle (turned if need be).
  bool HoldBy(double A, double B, double Margin);
  bool HoldBy(const TRect2D& Rect) { return HoldBy(Rect.Width(), Rect.Height(), 1e-6); }
  static std::int32_t CompareByHullArea(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByArea(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByNestPriority(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByValue(TNestPartShape* Left, TNestPartShape* Right);
  static std::int32_t CompareByWeightedPerimeter(TNestPartShape* Left, TNestPartShape* Right);
  // Every loop of every polygon, turned by Angle degrees about the origin, into a debug geometry
  // file of the name (only with the debug switch on).
  void OutputGeometry(const std::string& FileName, double Angle);
  // Writes nothing.
  void OutputArrayPolygons(const std::string& FileName, double Angle, const TArrayInfo& ArrayInfo);

  // --- Pair and array geometry (PartShapePairs.cpp, PartShapeArray.cpp) ---
  // The translation of the copy turned by a half turn that gives the pair the smallest MABB. NFP
  // holds the touching positions of the turned copy around the shape (integer units); when it is
  // empty, the engine computes it (spacing unless every part shares edges without the safety
  // gap check) and an engine NFP without path raises ENestError
  // "Empty NFP while calling FUNC[PartPairMinMabb]". Candidates are the path's vertices and
  // points every sqrt(hull area) / 11 (/ 55 with a valid bound) along its edges, with a
  // refinement in thirds of a step around an edge's best sample when CheckEdgeMiddle is set. A
  // candidate counts only when BndLimit is not valid or its MABB fits the bound (RectCanHold), and
  // only a strictly smaller area wins. MinMabb receives the winning MABB corners; without any
  // winner the answer is (MaxDouble, MaxDouble) and MinMabb is left as it was. Lock A throughout.
  TPoint2D PartPairMinMabb(const TPath& NFP, TVPoint2DList& MinMabb, const TRect2D& BndLimit, bool CheckEdgeMiddle);
  // The same with the engine's NFP, no bound and the refinement on.
  TPoint2D PartPairMinMabb(TVPoint2DList& MinMabb);
  // The translation of the copy turned by a half turn that gives the pair the smallest
  // axis-aligned box (Aabb receives that box): candidates with the left or the top edges of both
  // boxes aligned, then the path's vertices (every second one beyond 550), smallest box area first
  // (ties in the min-heap's order). An empty NFP raises ENestError
  // "Empty NFP while calling FUNC[PartPairMinAABB]" before anything is locked. Lock A throughout.
  TPoint2D PartPairMinAABB(const TPath& NFP, TRect2D& Aabb);
  // Trims FRotLimit to min(FRotCount, 3) and, for an outer loop of more than 555 points, by the
  // outline's rotation candidates (RotLimitOfCandidates).
  void SetRotLimit(std::int32_t AngleStep);
  // The rule of SetRotLimit on a candidate set (indexes 0 to 7 of 45-degree turns): step 90 keeps
  // Limit with index 6, else 2 with index 4, 1 with index 2, 0 otherwise; any other step gives
  // min(Limit, highest index + 1), 0 for an empty set.
  static std::int32_t RotLimitOfCandidates(std::int32_t Limit, const std::set<int>& Candidates,
                                           std::int32_t AngleStep);
  // One array translation of the shape with itself (Axis 0 free, 1 along x, 2 along y). No lock.
  TPoint2D CalcArrayTrans(double Radian, std::int32_t Axis, bool WithGap);
  // The two array vectors of the shape (tolerance 1e-6). No lock.
  TArrayInfo CalcArrayInfo(double Radian, bool XDir, bool YDir, bool WithGap);
  // Under lock A: the pitch along y with spacing over the height of the box at the radian.
  double CalcArrayScore(double Radian);
  // CalcArrayScore(0) when below 0.25, else the smaller of the scores at 0 and π/2.
  double CalcArrayMinScore();
  // Rows of the shape at AAngle degrees in a height: floor((PlateHeight − h) / p) + 1 with h the
  // box height and p the y pitch with spacing; TransRatio receives p / h. Lock A, then lock B. A
  // pitch that is zero or not finite raises ENestError "Error in FUNC[YColCount]"; the count is
  // held to the 32-bit range.
  std::int32_t YColCount(double PlateHeight, double AAngle);
  std::int32_t YColCount(double PlateHeight, double AAngle, double& TransRatio);
  // Under lock A: the larger or smaller of YColCount at 0 and at 90 degrees.
  std::int32_t YColCountMax(double PlateHeight);
  std::int32_t YColCountMin(double PlateHeight);
  // Under this shape's lock A: |array cell of this shape / array cell of AShape| at radian 0 with
  // spacing; ArrayDir 0 asks for a first vector along y, 1 along x, any other value a free one. A
  // cell of area 0 of AShape raises ENestError "Error in FUNC[CompareArrayInfoWith]".
  double CompareArrayInfoWith(TNestPartShape* AShape, std::int32_t ArrayDir);

  // --- Shape features and similarity (PartShapeFeatures.cpp) ---
  // MabbRatio below 0.62, or below 0.85 with a class outside 2 to 6.
  bool IsUnknownFeature();
  bool JudgeRightTriangle() { return false; }
  // Class 2; or, with a process-wide group-cluster dictionary set, class 1 and a fill ratio above
  // 0.845, or class 1, above 0.815 and no bounding-box group of the shape in that dictionary.
  bool CanNestAsRect();
  // Signed tests: (this hull − other hull) / this hull < 0.01 and equal boxes at angle 0 (relative
  // 1e-6). A smaller hull passes whatever the difference, so SameAs is not symmetric.
  bool SameAs(TNestPartShape* AShape);
  // SameAs, fill ratios within 0.05 and (this width − other width) / the smaller width < 0.001
  // (signed).
  bool SameHull(TNestPartShape* AShape);
  bool SimilarTo(TNestPartShape* AShape, bool Rigorous);
  bool SimilarToCircle(bool Rigorous);
  bool SimilarToRect(bool NoSquare);
  bool HullIsRect(double Tolerance) { return GetFillRatio() > 1.0 - Tolerance; }
  // The common turn (degrees, TSymmetry::PolyEqual within 0.01) that maps the outer loops of this
  // shape onto those of AShape, polygon by polygon; −1 when the shapes differ in kind, count, hull
  // area or MABB ratio, when some outer loops do not match under one turn, or when no polygon has
  // loops.
  double HullEquals(TNestPartShape* AShape);
  // −1, 0 or 1: the centroid's x at the angle left of, on (within 1e-4) or right of the box centre.
  std::int32_t GravityIsLeft(std::int32_t AAngle);

  // --- Second array vector (PartShapeArray.cpp) ---
  // The second array vector for the first one (turned by Radian): from the array translation of a
  // row of copies, or from the best second vector on the shape's NFP with itself. With Fix, a first
  // vector along an axis and a staggered candidate, AlignSecondArrayTrans decides between it and
  // the axis-aligned alternative. A first vector shorter than 1e-6 (or not finite) raises
  // ENestError "Error Message"; an NFP without path raises "Error NFP!!!" (CalcBest2ndArrayTrans).
  // A row of more than MaxRowCopies copies raises ENestError
  // "Error in FUNC[CalcSecondArrayTrans]".
  static constexpr std::int64_t MaxRowCopies = 100000;
  TPoint2D CalcSecondArrayTrans(const TPoint2D& FirstTrans, double Radian, const TRect2D& PlateRect, bool Fix,
                                bool WithGap);
  TPoint2D CalcBest2ndArrayTrans(const TPoint2D& FirstTrans, double Radian, const TRect2D& PlateRect, bool Fix,
                                 bool WithGap);
  // The alignment decision and the final trim shared by both (Box is the box at the radian, Gap
  // the spacing): with Fix, a first vector along an axis and a candidate V along none, V is folded
  // to the rows (into [−L, 0] across a first vector along y, [0, L] along x, by exact remainders,
  // so a huge value ends at once) and may be replaced by Alternative() (asked only when needed);
  // then the trim of a wide pitch across rows along y. A candidate that is not finite raises
  // ENestError "Error in FUNC[AlignSecondArrayTrans]".
  static TPoint2D AlignSecondArrayTrans(TPoint2D V, const TPoint2D& FirstTrans, const TRect2D& Box,
                                        const TRect2D& PlateRect, double Gap, double HullArea, double FillRatio,
                                        bool Fix, const std::function<TPoint2D()>& Alternative);

  // --- Properties ---
  bool IsLock() const { return FIsLock; }
  void SetIsLock(bool Value) { FIsLock = Value; }
  double UnitAngle() const { return FUnitAngle.load(); }
  void SetUnitAngle(double Value) { FUnitAngle.store(Value); }
  std::int32_t RotCount() const { return FRotCount; }
  std::int32_t RotLimit() const { return FRotLimit; }
  std::int32_t ArcType() const { return FArcType.load(); }
  void SetArcType(std::int32_t Value) { FArcType = Value; }
  double ArcLength() const { return FArcLength; }
  void SetArcLength(double Value) { FArcLength = Value; }
  std::int32_t Priority() const { return FPriority; }
  void SetNestPriority(std::int32_t Value) { FNestPriority = Value; }
  void SetHullArea(double Value) { FHullArea = Value; }
  std::int32_t NumLimit() const { return FNumLimit; }
  // Replaces the pack (the shape owns the new one).
  void SetGeometricInfo(std::unique_ptr<TNestGeometricPack> Value);
  const TLABHPolygonList* LABPolygons() const { return FLABPolygons.get(); }
  // Number of entries of the two caches.
  std::size_t BoundBoxCacheCount();
  std::size_t GravityCacheCount();

  // --- Read by the shape lists ---
  // The hull-area field itself (a derived shape's GetHullArea may answer another value).
  double HullArea() const { return FHullArea; }

  // Lock A and lock B (see the header comment).
  TCriticalSection FCriticalSection;
  TCriticalSection FCriticalSectionB;

 protected:
  TRect2D BoxOfKey(std::int32_t Key, double AngleDeg);
  TPoint2D GravityOfKey(std::int32_t Key, double AngleDeg);
  // Destroys an owned twin or unlinks a borrowed one.
  void DropMirror();
  // Clears the link to the twin, and the twin's link back when the twin does not own this shape.
  void UnlinkMirror();

  bool FIsLock = false;
  std::atomic<double> FUnitAngle{0.0};  // lowered by the start angle while other threads read it
  std::int32_t FRotCount = 0;
  std::int32_t FRotLimit = 0;
  std::uint8_t FShapeFeature = 0;  // guarded by lock A
  std::atomic<bool> FFeatureDeferred{false};
  std::atomic<std::int32_t> FArcType{-1};  // set lazily by GetIsArc while the shape is shared
  double FArcLength = 0.0;
  bool FDisableCommon = false;
  std::int32_t FPriority = 0;
  std::int32_t FNestPriority = 1;
  std::atomic<double> FWidth{-1.0};  // written under lock A and B
  double FHullArea = 0.0;
  double FFillRatio = -1.0;
  double FMaxHoleArea = -1.0;
  TNestPartShape* FMirror = nullptr;             // the twin; owned when FOwnedMirror holds it
  std::unique_ptr<TNestPartShape> FOwnedMirror;  // the twin this shape owns
  std::unordered_map<std::int32_t, TRect2D> FBoundboxOfAnglePart;  // guarded by lock A
  std::unordered_map<std::int32_t, TPoint2D> FGravityDict;         // guarded by lock B
  TVPolyline2D FConvexPoly;                                        // guarded by lock B
  bool FConvexDone = false;                                        // guarded by lock B
  std::unique_ptr<TNestGeometricPack> FGeometricInfo;
  std::unique_ptr<TLABHPolygonList> FLABPolygons;
  std::int32_t FNumLimit = -1;
  TVPolyline2D FMabb;      // guarded by lock B
  bool FMabbDone = false;  // guarded by lock B
};

// Marks the calling thread as a thread of the shape analysis while the scope lives: deferred
// shapes classify there as always (TNestPartShape::FeatureDeferredHere).
class TFeatureAnalysisScope {
 public:
  TFeatureAnalysisScope();
  ~TFeatureAnalysisScope();
  TFeatureAnalysisScope(const TFeatureAnalysisScope&) = delete;
  TFeatureAnalysisScope& operator=(const TFeatureAnalysisScope&) = delete;

 private:
  bool FPrevious;
};

}  // namespace quorvan
