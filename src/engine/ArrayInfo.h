// Array information: the lattice in which copies of one shape (or of a pair of shapes) repeat,
// the caches that keep computed lattices and array translations per part, and the recognition of
// a complete axis-parallel grid of points.
//
// TArrayInfo is a value: two translation vectors of the lattice, each with an alternate (used by
// the arrays whose every second row or column is the shape turned by a half turn). The default
// value has four zero vectors.
//
// Cache items hold one slot per array kind `Type_`:
// - TArrayInfoCacheItem: 1 the X slot, 2 the Y slot, 3 the XY slot, any other kind the plain slot;
// - TArrayTransCacheItem: 1 the X slot, 2 the Y slot, any other kind (3 included) the plain slot.
// GetCache copies the selected slot into the output and answers its valid flag, so a slot never
// stored still writes its (zero) value; SetCache stores the slot and marks it valid.
//
// TArrayInfoCache and TArrayTransCache key their items by part id and local angle (single parts),
// or by part id, relative position of the pair's second part (integer units of 1e-5) and local
// angle (pairs). Results computed with spacing 0 are kept in dictionaries of their own, apart from
// those computed with a spacing, so that both cases of one part live side by side. Every operation
// takes the cache's one critical section for its whole duration; the caches may be shared by any
// number of threads. Keys are taken as given: the caller wraps its angles (a full turn and 0 are
// different keys here).
// - AddOrRenew creates the missing levels and stores the kind's slot; other slots of an existing
//   item keep their values.
// - TryGetValue answers false and leaves the output untouched when a level is missing; otherwise
//   it answers the item's GetCache.
// - Remove drops every entry of a part (single and pair, both spacing cases).
// - Clear(false) empties the spaced dictionaries only; Clear(true) empties all four.
//
// TArrayUtils::IsXYArray answers true when the points form a complete grid with axis-parallel
// rows and columns of constant pitches, at least two columns and two rows, every cell occupied
// exactly once; coordinates are compared within Tol, the cell indexes within 0.0001. A tolerance
// that is negative or not finite, or a point that is not finite, raises ENestError.
#pragma once

#include <cstdint>

#include "containers/OwnValueDic.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

struct TArrayInfo {
  TPoint2D ArrayTrans1;
  TPoint2D ArrayTrans1B;
  TPoint2D ArrayTrans2;
  TPoint2D ArrayTrans2B;

  // The four vectors in this order.
  static TArrayInfo Create(const TPoint2D& ArrayTrans1, const TPoint2D& ArrayTrans1B, const TPoint2D& ArrayTrans2,
                           const TPoint2D& ArrayTrans2B);
  // Each alternate equals its vector.
  static TArrayInfo Create(const TPoint2D& ArrayTrans1, const TPoint2D& ArrayTrans2);

  // A copy with all four vectors turned counter-clockwise about the origin by Radian, first snapped
  // to the engine's angle grid (RadianStdFixAccuracy) when Fix is set. A radian that is not finite
  // raises ENestError.
  TArrayInfo Rotate(double Radian, bool Fix) const;

  // ArrayTrans1 × ArrayTrans2: the signed area of one lattice cell.
  double CrossProduct() const;
};

// The axis class of the lattice: AlongAxis of its first vector (−1 along x, 1 along y, 0 otherwise).
int AlongAxis(const TArrayInfo& Info);

class TArrayInfoCacheItem {
 public:
  TArrayInfo ArrayInfo;
  TArrayInfo XArrayInfo;
  TArrayInfo YArrayInfo;
  TArrayInfo XYArrayInfo;
  bool Valid = false;
  bool XValid = false;
  bool YValid = false;
  bool XYValid = false;

  bool GetCache(std::int32_t Type_, TArrayInfo& Info) const;
  void SetCache(std::int32_t Type_, const TArrayInfo& Info);
};

class TArrayTransCacheItem {
 public:
  TPoint2D ArrayTrans;
  TPoint2D XArrayTrans;
  TPoint2D YArrayTrans;
  bool Valid = false;
  bool XValid = false;
  bool YValid = false;

  bool GetCache(std::int32_t Type_, TPoint2D& Trans) const;
  void SetCache(std::int32_t Type_, const TPoint2D& Trans);
};

// Local angle → item.
template <class TItem>
using TAngleCacheDic = TOwnValueDic<std::int32_t, TItem>;
// Part id → local angle → item.
template <class TItem>
using TSingleCacheDic = TOwnValueDic<std::int64_t, TAngleCacheDic<TItem>>;
// Part id → relative position of the second part → local angle → item.
template <class TItem>
using TGroupCacheDic = TOwnValueDic<std::int64_t, TOwnValueDic<TIntPoint, TAngleCacheDic<TItem>, TIntPointHash>>;

class TArrayInfoCache {
 public:
  TArrayInfoCache() = default;
  TArrayInfoCache(const TArrayInfoCache&) = delete;
  TArrayInfoCache& operator=(const TArrayInfoCache&) = delete;

  void AddOrRenew(std::int64_t PartID, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                  const TArrayInfo& ArrayInfo);
  void AddOrRenew(std::int64_t PartID, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                  std::int32_t Type_, const TArrayInfo& ArrayInfo);
  bool TryGetValue(std::int64_t PartID, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                   TArrayInfo& ArrayInfo) const;
  bool TryGetValue(std::int64_t PartID, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                   std::int32_t Type_, TArrayInfo& ArrayInfo) const;
  void Remove(std::int64_t PartID);
  void Clear(bool WithZeroGap);

 private:
  TSingleCacheDic<TArrayInfoCacheItem> FSingleArrayInfoDic;
  TSingleCacheDic<TArrayInfoCacheItem> F0GapSingleArrayInfoDic;
  TGroupCacheDic<TArrayInfoCacheItem> FGroupArrayInfosDic;
  TGroupCacheDic<TArrayInfoCacheItem> F0GapGroupArrayInfosDic;
  mutable TCriticalSection FArrayInfoDicCS;
};

class TArrayTransCache {
 public:
  TArrayTransCache() = default;
  TArrayTransCache(const TArrayTransCache&) = delete;
  TArrayTransCache& operator=(const TArrayTransCache&) = delete;

  void AddOrRenew(std::int64_t PartId, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                  const TPoint2D& ArrayTrans);
  void AddOrRenew(std::int64_t PartId, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                  std::int32_t Type_, const TPoint2D& ArrayTrans);
  bool TryGetValue(std::int64_t PartId, std::int32_t Angle, bool IsZeroGap, std::int32_t Type_,
                   TPoint2D& ArrayTrans) const;
  bool TryGetValue(std::int64_t PartId, const TIntPoint& TransVec, std::int32_t Angle, bool IsZeroGap,
                   std::int32_t Type_, TPoint2D& ArrayTrans) const;
  void Remove(std::int64_t PartId);
  void Clear(bool WithZeroGap);

 private:
  TSingleCacheDic<TArrayTransCacheItem> FSingleArrayTransDic;
  TSingleCacheDic<TArrayTransCacheItem> F0GapSingleArrayTransDic;
  TGroupCacheDic<TArrayTransCacheItem> FGroupArrayTransDic;
  TGroupCacheDic<TArrayTransCacheItem> F0GapGroupArrayTransDic;
  mutable TCriticalSection FArrayTransDicCS;
};

struct TArrayUtils {
  static bool IsXYArray(const TVPoint2DList& Ps, double Tol);
  // The second form answers the grid's lattice ((column pitch, 0), (0, row pitch)) when true and
  // leaves ArrayInfo untouched when false.
  static bool IsXYArray(const TVPoint2DList& Ps, double Tol, TArrayInfo& ArrayInfo);
};

}  // namespace quorvan
