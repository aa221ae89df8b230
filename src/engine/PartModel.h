// The engine's part model: one host part in every outline form the NFPs, collision tests and
// remaining-area caches need, and its outlines turned to one local angle.
//
// TBasePart copies the host part's outlines (IENestPart GetShape / GetOriShape) and keeps:
// - the polygon outline (one polygon with holes, outer ring counter-clockwise, small holes dropped),
// - the line-arc outline (collinear elements merged, open chains joined, small holes dropped),
// - both shrunk by the fit gap 0.0015, which keeps touching outlines apart,
// - one cached offset per form, for the last distance asked (within 1e-6),
// - one TAnglePart per local angle asked through GetAnglePart.
//
// Contract of the unit (where the host's original design leaves things open):
// - Outlines are immutable values handed out as std::shared_ptr<const ...>. A renewal or a new
//   offset distance replaces the stored pointer; a holder keeps the outline it was given alive and
//   unchanged. Copies are made by the caller (`*ptr`).
// - Renewal is all or nothing: every new outline (of the part and of each cached angle part) is
//   built into temporaries first; only when every step has succeeded are they swapped in together
//   with the shape id, the state counter and the spacing. A failed renewal leaves the model as it
//   was, logs "0 3 TBasePart.RenewShape:" + the message through "CmdLogln" and raises again.
// - A line-arc outline without any ring (the host has none) is rebuilt from the polygon outline,
//   like one whose chains cannot be joined, so the prepared line-arc forms always have material.
// - Offsets that vanish are kept and handed out as empty lists, never as nothing. A failed line-arc
//   offset logs "0 2 TBasePart.GetOffsetLABHPolygonsWithFitGap:补偿异常" and is served, under the
//   asked distance, by the un-offset fit-gap outline. The fit-gap polygon offset offsets every
//   polygon of the fit-gap outline (a shrink may have split it), not only the first.
// - Offsets and prepared forms are computed outside the locks from a snapshot and installed only
//   when the snapshot is still current, so a slow geometry step never blocks readers of the model.
// - Locks: five re-entrant mutexes, always taken in the order FCS, FCSHPolygons, FCSLABPolygons,
//   FCSHPolygonsWithFitGap, FCSLABHPolygonsWithFitGap. The shape id, asked by every NFP look-up, is
//   an atomic written under FCSHPolygons and read without a lock. Each TAnglePart has one plain
//   mutex, a leaf lock: nothing else is locked while it is held.
// - A TAnglePart lives as long as its part; it is renewed in place, so pointers held by placed parts
//   stay valid. Generation() rises with every renewal of the angle part, so forms derived from it
//   (placed parts) can tell when they are stale.
// - TAnglePart::BoundBox(true) before any offset request answers the box without offset.
// - A TBasePart held by std::shared_ptr may be kept alive by its placed parts (weak_from_this).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "containers/OwnValueDic.h"
#include "engine/EngineIntf.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Prepared.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

using TVHPolygonListPtr = std::shared_ptr<const TVHPolygonList>;
using TLABHPolygonListPtr = std::shared_ptr<const TLABHPolygonList>;
using TMHPolygonListPtr = std::shared_ptr<const TMHPolygonList>;
using TMLABHPolygonListPtr = std::shared_ptr<const TMLABHPolygonList>;

// The fit gap: part outlines shrink by it, plate outlines grow by it.
inline constexpr double FitGapDist = 0.0015;
// Step angle of the offsetter (2 degrees).
inline constexpr double OffsetStepAngle = 0.03490658503988659;
// Settings of the line-arc offsets: tolerance and step angle (π/3).
inline constexpr double LABOffsetTolerance = 0.01;
inline constexpr double LABOffsetAngle = 1.0471975511965976;

class TBasePart;

// The outlines of a part turned to one local angle.
class TAnglePart {
 public:
  // Builds the turned outlines from the part at once.
  TAnglePart(TBasePart* BasePart, std::int32_t Angle);
  TAnglePart(const TAnglePart&) = delete;
  TAnglePart& operator=(const TAnglePart&) = delete;

  TBasePart* BasePart() const { return FBasePart; }
  std::int32_t Angle() const { return FAngle; }
  // The turning angle in radians (RadianLocalToStd of Angle).
  double Radian() const { return FRadian; }

  TLABHPolygonListPtr OriLABHPolygons() const;
  TVHPolygonListPtr OriHPolygons() const;
  TLABHPolygonListPtr OriLABHPolygonsWithFitGap() const;
  TVHPolygonListPtr OriHPolygonsWithFitGap() const;
  double XGravity() const;
  // Spacing of the offset members; -1.0 when none.
  double CurGap() const;
  // Rises with every renewal.
  std::uint64_t Generation() const { return FGeneration.load(std::memory_order_acquire); }

  // Rebuilds the turned outlines from the part; the prepared forms and offsets are dropped.
  void RenewShape();

  // Box of the turned polygon outline; with WithOffset that of the offset outline of the last
  // spacing asked (the plain box while there is none).
  TRect2D BoundBox(bool WithOffset) const;
  // Own local angle minus that of ObjPart, wrapped into [0, 3600000); and the same in radians.
  std::int32_t CalcAngleDistance(const TAnglePart& ObjPart) const;
  double CalcRadianDistance(const TAnglePart& ObjPart) const;

  // Prepared fit-gap forms, built on first request and kept.
  TMLABHPolygonListPtr GetOriMLABHPolygonsWithFitGap();
  TMHPolygonListPtr GetOriMHPolygonsWithFitGap();

  // Offset members for the spacing Gap (model units): kept while Gap stays within 1e-6 of the last
  // spacing asked; another spacing drops all three and builds the one asked.
  TVHPolygonListPtr GetOffsetHPolygons(double Gap);
  TMLABHPolygonListPtr GetOffsetMLABPolygonsWithFitGap(double Gap);
  TMHPolygonListPtr GetOffsetMHPolygonsWithFitGap(double Gap);

 private:
  friend class TBasePart;

  // The turned outlines of one renewal.
  struct TShapes {
    TLABHPolygonListPtr LAB, LABWithFitGap;
    TVHPolygonListPtr Poly, PolyWithFitGap;
    double XGravity = 0.0;
    TRect2D Box = TRect2D::Invalid();
  };
  // Turns the given outlines by Radian (angle 0 shares them).
  static TShapes BuildShapes(double Radian, const TLABHPolygonListPtr& LAB, const TVHPolygonListPtr& Poly,
                             const TLABHPolygonListPtr& LABWithFitGap, const TVHPolygonListPtr& PolyWithFitGap);
  // Swaps the shapes in, drops prepared forms and offsets, raises the generation. No failure.
  void Install(TShapes Shapes) noexcept;

  template <class TPtr, class TBuild>
  TPtr OffsetMember(TPtr TAnglePart::*Member, double Gap, TBuild Build);

  TBasePart* const FBasePart;
  const std::int32_t FAngle;
  const double FRadian;

  mutable std::mutex FLock;  // guards everything below
  TLABHPolygonListPtr FOriLABHPolygons;
  TVHPolygonListPtr FOriHPolygons;
  TLABHPolygonListPtr FOriLABHPolygonsWithFitGap;
  TVHPolygonListPtr FOriHPolygonsWithFitGap;
  TMLABHPolygonListPtr FOriMLABHPolygonsWithFitGap;
  TMHPolygonListPtr FOriMHPolygonsWithFitGap;
  double FXGravity = 0.0;
  TRect2D FBoundBox = TRect2D::Invalid();
  double FCurGap = -1.0;
  TVHPolygonListPtr FOffsetHPolygons;
  TMLABHPolygonListPtr FOffsetLABMPolygonsWithFitGap;
  TMHPolygonListPtr FOffsetMHPolygonsWithFitGap;
  std::atomic<std::uint64_t> FGeneration{0};
};

class TBasePart : public std::enable_shared_from_this<TBasePart> {
 public:
  // Copies id and name of the host part and renews from it; a failed renewal fails the
  // construction.
  TBasePart(IENestPart& Part, std::int64_t LogId, std::int64_t ShapeId, double PartOffset);
  TBasePart(const TBasePart&) = delete;
  TBasePart& operator=(const TBasePart&) = delete;
  ~TBasePart();

  // Rebuilds every outline from the host part (all or nothing, see the header comment).
  void RenewShape(IENestPart& Part, std::int64_t NewShapeId, double PartOffset);

  std::int64_t Id() const { return FId; }
  std::int64_t LogId() const { return FLogId; }
  const std::string& Name() const { return FName; }

  std::int32_t GetStateCount() const;  // -1 before the first renewal
  double GetGapDist() const;           // spacing of the last renewal, model units
  std::int64_t GetShapeId() const;
  std::int32_t GetOriSegCount() const;  // points over all rings of the polygon outline

  TVHPolygonListPtr GetOriHPolygons() const;
  TLABHPolygonListPtr GetOriLABHPolygons() const;
  TVHPolygonListPtr GetOriHPolygonsWithFitGap() const;
  TLABHPolygonListPtr GetOriLABHPolygonsWithFitGap() const;

  // Outlines offset by OffsetDist (model units), cached per form for the last distance (1e-6).
  TVHPolygonListPtr GetOffsetHPolygons(double OffsetDist);
  TVHPolygonListPtr GetOffsetHPolygonsWithFitGap(double OffsetDist);
  TLABHPolygonListPtr GetOffsetLABHPolygonsWithFitGap(double OffsetDist);

  // New prepared lists of the fit-gap outline (or its offset) turned by Radian and moved by Trans.
  TMHPolygonList GetOriMPolygonsWithFitGap(double Radian, const TPoint2D& Trans) const;
  TMLABHPolygonList GetOriLABMPolygonsWithFitGap(double Radian, const TPoint2D& Trans) const;
  TMLABHPolygonList GetOffsetLABMPolygonsWithFitGap(double OffsetDist, double Radian, const TPoint2D& Trans);

  // The cached angle part of the wrapped angle (created on first request; the part owns it).
  TAnglePart* GetAnglePart(std::int64_t Angle);
  // A new angle part of the wrapped angle that is not cached; the caller owns it.
  std::unique_ptr<TAnglePart> GetAnglePart2(std::int64_t Angle);

  // Removes small holes; answers the number removed.
  static std::int32_t SimplifyShape(TVHPolygonList& Shape);
  static std::int32_t SimplifyLABShape(TLABHPolygonList& Shape);
  // Joins open outer chains whose ends meet within 0.01; true when every outer ring is closed.
  static bool TryConnect(TLABHPolygonList& Shape);
  // Copies turned about the origin by RadianStdFixAccuracy(Radian), moved by Trans, prepared.
  static TMHPolygonList CreateClipMHPolygon(const TVHPolygonList& Shape, double Radian, const TPoint2D& Trans);
  static TMLABHPolygonList CreateClipMLABHPolygon(const TLABHPolygonList& Shape, double Radian, const TPoint2D& Trans);

 private:
  friend class TAnglePart;
  void DoRenewShape(IENestPart& Part, std::int64_t NewShapeId, double PartOffset);

  const std::int64_t FId;
  const std::int64_t FLogId;
  const std::string FName;

  mutable std::recursive_mutex FCS;  // state counter, spacing, angle parts, a renewal as a whole
  std::int32_t FStateCount = -1;
  double FGapDist = 0.0;
  TOwnValueDic<std::int32_t, TAnglePart> FAngleParts;

  mutable std::recursive_mutex FCSHPolygons;
  std::atomic<std::int64_t> FShapeId;  // written under FCSHPolygons, read without a lock (hot path)
  TVHPolygonListPtr FOriHPolygons;
  std::int32_t FOriSegCount = 0;
  TVHPolygonListPtr FOffsetHPolygons;
  double FOffsetDist;

  mutable std::recursive_mutex FCSLABPolygons;
  TLABHPolygonListPtr FOriLABHPolygons;

  mutable std::recursive_mutex FCSHPolygonsWithFitGap;
  TVHPolygonListPtr FOriHPolygonsWithFitGap;
  TVHPolygonListPtr FOffsetHPolygonsWithFitGap;
  double FOffsetWithFitGapDist;

  mutable std::recursive_mutex FCSLABHPolygonsWithFitGap;
  TLABHPolygonListPtr FOriLABHPolygonsWithFitGap;
  TLABHPolygonListPtr FOffsetLABHPolygonsWithFitGap;
  double FOffsetLABWithFitGapDist;
};

}  // namespace quorvan
