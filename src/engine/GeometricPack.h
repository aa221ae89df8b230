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
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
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
  // Surrounding NFPs of one local angle: (shrunk plate NFP, plain plate NFP).
  using TAngleNFPPair = std::pair<TPaths, TPaths>;
  using TAngleNFPDic = TDictionary<std::int32_t, TAngleNFPPair>;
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

  // Writes the members' outlines at their places to a debug geometry file (only when the debug
  // geometry switch is on).
  void OutputGeometry(const std::string& FileName) const;

 private:
  void CheckIndex(std::int32_t Idx) const;
  // (GetID of the part, RadianStdToLocal of Radian).
  static TPartTypeKey MakePartTypeKey(const IENestPart& Part, double Radian);
  TPartTypeKey GetPartTypeIdKey(std::int32_t Idx) const;
  static void UpdatePartTypeIdDict(TPartTypeIdsDic& Dict, const TPartTypeKey& Key, std::int32_t Idx);

  TNestEngine* const FNestEngine;
  std::vector<std::shared_ptr<IENestPart>> FNestParts;
  std::vector<double> FRadians;
  TVPoint2DList FTranses;
  std::unique_ptr<TPartTypeIdsDic> FPartTypeIdsDic;  // guarded by FPartTypeIdsDicCS
  mutable TCriticalSection FPartTypeIdsDicCS;
  std::int64_t FManualNestId = -1;
  std::weak_ptr<TBasePlate> FLastPlate;
  TAngleNFPCache FAngleNFPCache;
};

}  // namespace quorvan
