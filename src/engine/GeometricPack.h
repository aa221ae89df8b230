// A rigid set of engine parts handled as one unit: the geometric pack.
//
// Each member is an engine part (IENestPart) with its own rotation (radians, about the origin) and
// translation (model units); the placed outline of member i is its shape turned by its rotation
// and then moved by its translation. The whole pack can be turned, moved, measured and handed to
// the engine's pack NFP operations. A pack position is a translation added to the whole pack after
// it is turned about the origin.
//
// Part-type groups: members with the same key (GetID of the part, RadianStdToLocal of its
// rotation) form one group, so the NFP manager computes one NFP per group and moves it to every
// member. The local angle is taken as RadianStdToLocal answers it, without wrapping: a rotation
// that rounds up to a full turn (3600000) forms a group of its own beside one at rotation 0. Index
// lists are ascending; groups enumerate in the order their first member joined.
//
// Contract of the unit:
// - The pack keeps a reference to every member part and never owns anything else of the engine.
//   The engine must outlive its packs (the destructor may reach its group-NFP manager).
// - Only the part-type dictionary is locked (FPartTypeIdsDicCS): Add and AddRange update it under
//   the lock, Rotate builds a new one outside the lock and swaps it in under the lock, and
//   GetPartTypeCount / GetPartTypes read it under the lock. The member lists are not locked: the
//   owner changes a pack from one thread, and background workers that keep a pointer to it only
//   read it while it does not change.
// - Changes are all or nothing: Add refuses a null part and a rotation that is not finite, Rotate a
//   turn that is not finite, before anything changes (ENestError).
// - BoundBox, XGravity and GetSurroundingNestedParts register the member parts (and the plate) with
//   the engine and read its per-angle part models; an empty pack answers the invalid rectangle, 0
//   and no ids.
// - GetShapes and OutputGeometry pass over a member whose part has no polygon outline;
//   CalcTransVecsAfterRotation needs the outer outline of every member and raises ENestError when
//   one has none.
// - The surrounding-NFP state (FAngleNFPCache, FManualNestId, FLastPlate) serves the interactive
//   attach and move operations. ClearNFPCache empties the cache and stops the engine's group-NFP
//   work. A pack that never drew a calculation id (FManualNestId −1) has no group-NFP work of its
//   own, so its destruction leaves the engine's group-NFP work of other packs running.
// - Clone copies the members only: the copy has no surrounding-NFP cache, no last plate and
//   calculation id −1.
//
// Interactive attach and move (GeometricPackAttach.cpp), positions in model units, NFP paths in
// integer units (model × 100000):
// - The feasible region of a position is the pack's plate NFP less the pack's NFP around the
//   placed parts within r = Max(radius, 2 × the engine's spacing) of the pack's box at that
//   position. CalcSurroundingNFPsNow computes it at once (type 3; with nothing around, the plate
//   NFP; no paths and type 0 when the parts' NFP could not be computed). CalcSurroundingNFPsAfter
//   hands the subtraction to the engine's group-NFP workers under the pack's calculation id and
//   answers their current region when complete, else no paths and type 0.
// - The background state is kept per plate and keyed by (local angle, WithPlateOffset), so each
//   margin choice has its own plate NFPs; a request with the other margin flag than the last one
//   draws a new calculation id (the workers' regions then start from that flag's cache). Another
//   plate, or placements that changed by more than the placed-part count grew (a removal, a
//   clearing or a renewal), draws a new calculation id and drops the cache: subtracted parts are
//   known by their 64-bit ids, and a part that left must not stay subtracted.
// - AttachNFP snaps to the nearest boundary point of the region within Radius (a convex corner of
//   it first when CornerFirst and it is nearer than twice the edge distance), plain outlines first
//   and fit-gap outlines second: the fit-gap answer wins only when it lies more than 1.0 away.
//   AttachNFPIfSimple attaches at once only when the product of the segment counts of the pack
//   and of the surrounding parts is at most SimpleRate, else answers false computing nothing.
//   TryMove moves by TransVec as far as the region's crossings with the axis lines through the
//   target (else through the current position) allow. AdjustNFPPosition moves a fit-gap answer
//   0.003 into the region, onto the touching position of the plain outlines. A region path of
//   fewer than 3 points raises ENestError, and so do a position, radius or move that is not
//   finite or lies beyond the integer range, before any work.
// - The pack's cache is not locked: one caller thread drives a pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "containers/Dictionary.h"
#include "containers/OwnValueDic.h"
#include "engine/EngineIntf.h"
#include "engine/PlateCache.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestEngine;
class TBasePlate;

class TNestGeometricPack {
 public:
  // (part id, engine local angle of the member's rotation, not wrapped).
  using TPartTypeKey = std::pair<std::int64_t, std::int32_t>;
  struct TPartTypeKeyHash {
    std::size_t operator()(const TPartTypeKey& k) const noexcept {
      const std::size_t h1 = std::hash<std::int64_t>()(k.first);
      const std::size_t h2 = std::hash<std::int32_t>()(k.second);
      return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
    }
  };
  using TIndexList = std::vector<std::int32_t>;
  using TPartTypeIdsDic = TOwnValueDic<TPartTypeKey, TIndexList, TPartTypeKeyHash>;
  // Surrounding NFPs of one local angle and margin choice: (shrunk plate NFP, plain plate NFP).
  using TAngleNFPPair = std::pair<TPaths, TPaths>;
  // (local angle, WithPlateOffset).
  using TAngleNFPKey = std::pair<std::int32_t, bool>;
  struct TAngleNFPKeyHash {
    std::size_t operator()(const TAngleNFPKey& k) const noexcept {
      return std::hash<std::int64_t>()((static_cast<std::int64_t>(k.first) << 1) | (k.second ? 1 : 0));
    }
  };
  using TAngleNFPDic = TDictionary<TAngleNFPKey, TAngleNFPPair, TAngleNFPKeyHash>;
  // Engine plate (identity only) → local angle → surrounding NFPs.
  using TAngleNFPCache = TOwnValueDic<const TBasePlate*, TAngleNFPDic>;

  explicit TNestGeometricPack(TNestEngine& NestEngine);
  ~TNestGeometricPack();
  TNestGeometricPack(const TNestGeometricPack&) = delete;
  TNestGeometricPack& operator=(const TNestGeometricPack&) = delete;

  TNestEngine& NestEngine() const { return *FNestEngine; }

  // A new pack on the same engine with the same members (see the header comment).
  std::unique_ptr<TNestGeometricPack> Clone() const;

  std::int32_t Count() const { return static_cast<std::int32_t>(FNestParts.size()); }
  // Member i (ENestError "Index out of range." outside 0 .. Count-1).
  const std::shared_ptr<IENestPart>& GetNestPart(std::int32_t Idx) const;
  double GetRadian(std::int32_t Idx) const;
  const TPoint2D& GetTrans(std::int32_t Idx) const;
  const std::vector<std::shared_ptr<IENestPart>>& NestParts() const { return FNestParts; }
  const std::vector<double>& Radians() const { return FRadians; }
  const TVPoint2DList& Transes() const { return FTranses; }

  // Appends a member and adds its index to its group.
  void Add(std::shared_ptr<IENestPart> Part, const TPoint2D& Trans, double Radian);
  // Appends every member of NestParts (which may be this pack) in its order.
  void AddRange(const TNestGeometricPack& NestParts);
  // Turns the whole pack by Radian about the origin and regroups the members.
  void Rotate(double Radian);
  // Moves every member by TransVec; the groups stay.
  void Translate(const TPoint2D& TransVec);
  // Sets the translation of member Idx (ENestError outside the pack, as GetTrans); the groups stay.
  void SetTrans(std::int32_t Idx, const TPoint2D& Trans);

  // Every member's polygon outline turned and moved to its place, in member order.
  TVHPolygonList GetShapes() const;
  // Box of the pack turned by Radian about the origin (invalid for an empty pack).
  TRect2D BoundBox(double Radian) const;
  // Mean centroid x of the members after turning the pack by Radian (0 for an empty pack).
  double XGravity(double Radian) const;

  std::int32_t GetPartTypeCount() const;
  // A copy of every group's index list, in the groups' order.
  std::vector<TIndexList> GetPartTypes() const;

  // Rotation and translation of member Idx after the pack is turned by Radian about the origin and
  // moved by Trans. A Radian within 1e-6 of 0 does not turn: (r, t + Trans).
  void CalcPartEqualRotateAndTrans(std::int32_t Idx, double Radian, const TPoint2D& Trans, double& EquRadian,
                                   TPoint2D& EquTrans) const;
  // The same for every member; both lists are set to Count items.
  void CalcEqualRotateAndTrans(double Radian, const TPoint2D& Trans, std::vector<double>& EquRadians,
                               TVPoint2DList& EquTranss) const;
  // Per member, the centre of the box of its outer outline, with the pack turned by Radian about
  // Center, minus the centre of the union of these boxes.
  TVPoint2DList CalcTransVecsAfterRotation(const TPoint2D& Center, double Radian) const;

  static constexpr std::uint8_t FitCollisionDetect() { return 2; }

  // Ids of the placed parts of Plate around the pack turned by Radian and placed at CurPos, within
  // SurroundingRadius, in the plate's order.
  std::vector<std::int64_t> GetSurroundingNestedParts(IENestPlate& Plate, double Radian, const TPoint2D& CurPos,
                                                      double SurroundingRadius) const;

  // Empties the surrounding-NFP cache and stops the engine's group-NFP work.
  void ClearNFPCache();

  // Calculation id of the surrounding-NFP work (−1 when none).
  std::int64_t ManualNestId() const { return FManualNestId; }
  // Number of plates held in the surrounding-NFP cache.
  std::int32_t AngleNFPCacheCount() const { return static_cast<std::int32_t>(FAngleNFPCache.Count()); }

  // --- Interactive attach and move (see the header comment) ---
  TNFP CalcSurroundingNFPsNow(IENestPlate& Plate, double Radian, const TPoint2D& Trans, double SurroundingRadius,
                              bool WithPartOffset, bool WithPlateOffset, bool ShrinkNFP);
  TNFP CalcSurroundingNFPsAfter(IENestPlate& Plate, double Radian, const TPoint2D& Trans, double SurroundingRadius,
                                bool WithPlateOffset, bool ShrinkNFP, bool& Finished);
  // AddTrans receives the new position (only when the answer is true).
  bool AttachNFP(IENestPlate& Plate, double Radius, double Radian, const TPoint2D& Trans, bool WithPlateOffset,
                 TPoint2D& AddTrans, bool CanDelay, bool CornerFirst);
  bool AttachNFPIfSimple(IENestPlate& Plate, double Radius, double Radian, const TPoint2D& Trans,
                         bool WithPlateOffset, TPoint2D& AddTrans, std::int64_t SimpleRate, bool CornerFirst);
  // ResultPos receives the new position (CurPos when there is none).
  bool TryMove(IENestPlate& Plate, double Radian, const TPoint2D& CurPos, const TPoint2D& TransVec,
               bool WithPlateOffset, TPoint2D& ResultPos);
  // ChosenPt on the boundary of NFP moved 0.003 model units into the region: along the offset edge,
  // or to the crossing of the two offset edges at a vertex (within 300 units of it); unchanged when
  // it lies on no path.
  static TIntPoint AdjustNFPPosition(const TPaths& NFP, const TIntPoint& ChosenPt);
  // The nearest touching point of the region's paths (as they come, each closed here) to P within
  // R (integer units): an edge point, or with CornerFirst a convex corner nearer than twice the
  // edge distance. False when nothing lies within R.
  static bool CalcAbsorb(const TPaths& NFP, const TIntPoint& P, std::int64_t R, bool CornerFirst, TPoint2D& Answer);
  // The move of TryMove for the region NFP, from C by V (integer units): the crossing of the region
  // boundary with the axis lines through C + V (else through C) whose move is nearest to V,
  // varying components no longer than V's and at most 300 against it. A zero move answers only
  // when nothing else qualifies. False when there is none.
  static bool CalcTryMove(const TPaths& NFP, const TIntPoint& C, const TIntPoint& V, TIntPoint& Move);

  // Writes the members' outlines at their places to a debug geometry file (only when the debug
  // geometry switch is on).
  void OutputGeometry(const std::string& FileName) const;

 private:
  void CheckIndex(std::int32_t Idx) const;
  // (GetID of the part, RadianStdToLocal of Radian).
  static TPartTypeKey MakePartTypeKey(const IENestPart& Part, double Radian);
  TPartTypeKey GetPartTypeIdKey(std::int32_t Idx) const;
  static void UpdatePartTypeIdDict(TPartTypeIdsDic& Dict, const TPartTypeKey& Key, std::int32_t Idx);
  // The placed parts of Plate around the pack at Trans within Max(Radius, 2 × spacing).
  TBaseNestedPartList SurroundingParts(TBasePlate& Plate, double Radian, const TPoint2D& Trans, double Radius) const;
  bool DoAttachNFP(IENestPlate& Plate, double Radius, double Radian, const TPoint2D& Trans, bool WithPlateOffset,
                   bool ShrinkNFP, TPoint2D& AddTrans, bool CanDelay, bool CornerFirst, bool& Finished);
  bool DoTryMove(IENestPlate& Plate, double Radian, const TPoint2D& CurPos, const TPoint2D& TransVec,
                 bool WithPlateOffset, bool ShrinkNFP, TPoint2D& ResultPos, bool& Finished);

  TNestEngine* const FNestEngine;
  std::vector<std::shared_ptr<IENestPart>> FNestParts;
  std::vector<double> FRadians;
  TVPoint2DList FTranses;
  std::unique_ptr<TPartTypeIdsDic> FPartTypeIdsDic;  // guarded by FPartTypeIdsDicCS
  mutable TCriticalSection FPartTypeIdsDicCS;
  std::int64_t FManualNestId = -1;
  std::weak_ptr<TBasePlate> FLastPlate;
  // The last plate's placement counter and placed-part count at the last background request.
  std::uint64_t FLastPlacementCount = 0;
  std::int32_t FLastNestedPartCount = 0;
  // The margin flag of the last background request.
  bool FLastWithPlateOffset = false;
  TAngleNFPCache FAngleNFPCache;
};

}  // namespace quorvan
