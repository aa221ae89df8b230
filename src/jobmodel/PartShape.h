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
// - The shape classification (GetShapeFeature) answers the cached class under lock A here; its
//   computation comes with the shape analyses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "jobmodel/NestData.h"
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
  // The cached shape class (under lock A); 0 while not computed.
  virtual std::uint8_t GetShapeFeature();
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
  // A point inside the shape turned by RotDeg degrees about the origin: FindInnerPoint of a turned
  // copy of the outer loop of the first polygon, else the centre of that copy's box (which may
  // lie outside a thin non-convex outline); (0, 0) without an outer loop.
  TPoint2D FindAInnerPoint(double RotDeg);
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

  // --- Properties ---
  bool IsLock() const { return FIsLock; }
  void SetIsLock(bool Value) { FIsLock = Value; }
  double UnitAngle() const { return FUnitAngle; }
  void SetUnitAngle(double Value) { FUnitAngle = Value; }
  std::int32_t RotCount() const { return FRotCount; }
  std::int32_t RotLimit() const { return FRotLimit; }
  std::int32_t ArcType() const { return FArcType; }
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
  double FUnitAngle = 0.0;
  std::int32_t FRotCount = 0;
  std::int32_t FRotLimit = 0;
  std::uint8_t FShapeFeature = 0;  // guarded by lock A
  std::int32_t FArcType = -1;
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

}  // namespace quorvan
