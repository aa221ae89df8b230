// The array-info manager: the array translations and array patterns of part packs, computed from
// a pack's NFP around itself through the NFP manager and kept in the two caches of ArrayInfo.h.
//
// Calculations:
// - CalcArrayTrans: the pack's NFP around itself (CalcPartPacksNFP with the pack as both operands
//   at the radian, the offset as spacing, no fit gap, the angle parts from the parts' caches) goes
//   to TArrayInfoAlgo::CalcArrayTrans with the type and the separate flag. An NFP without paths
//   raises "[Error] TArrayInfoManager.CalcArrayTrans: NFP为空" and nothing is stored.
// - CalcArrayInfo: the caller's NFP paths when it gives any, else the pack's NFP around itself
//   (angle parts from the caches only at the radians 0 and pi), go to TArrayInfoAlgo::CalcArrayInfo;
//   empty paths are handed on as they are. A tolerance that is not finite raises ENestError.
// - An empty pack answers the zero vector (the lattice of zero vectors) and computes nothing.
//
// Cache keys (ArrayInfo.h): the angle is the local angle of the radian plus the radian of the
// pack's first part, wrapped into [0, 3600000); the zero-gap flag is an offset of 0.
// - A pack of one part: (its host id, angle, zero-gap flag, selector).
// - A pack of two parts of one host id whose radians differ by a half turn (within 1e-6): (the
//   id, Calc2ndTransInGroup, angle, zero-gap flag, selector).
// - Any other pack is computed afresh on every call and never stored.
// The selector of CalcArrayInfo is the kind 3 − (2 × XDir + YDir). The selector of
// CalcArrayTrans is the type; only the types 0, 1 and 2 are stored, because the translation cache
// keeps every other type in the slot of type 0 while the array maths answers other types
// differently (type 3 is the best second vector of the type-0 one): such a type is computed
// afresh on every call. Two different non-zero offsets share one entry; the engine clears the
// spaced entries whenever its spacing changes.
// A part renewed while its entry is computed would leave the former outline's answer under its
// id: after storing, the manager compares the shape id of the part's model with the one it read
// before computing and, when it moved, drops the part's entries again.
//
// Group calls (CalcGroupArrayTrans, CalcGroupArrayInfos): t = Max(Min(n div 100, 4), 1) threads
// for translations, Max(Min(n div 50, 4), 1) for lattices, share s = n div t; workers take the
// shares 1 … t − 1 (packs s × (k − 1) … s × k − 1), started at once, and the caller computes the
// last share (packs s × (t − 1) … n − 1, with the remainder). The answer holds one result per pack
// in pack order. A pack that fails ends its share: each worker keeps its error with its share, the
// caller keeps its own, waits for every worker and then raises the error of the earliest pack and
// answers no list. A null pack in the list raises ENestError before any thread starts.
//
// Upkeep, driven by the engine:
// - ClearCache empties the entries computed with a spacing in both caches (Clear(false)); the
//   engine calls it whenever its part spacing changes. Entries computed without spacing stay:
//   they do not depend on it.
// - ClearCacheByPartId drops every entry of one host part id from both caches; the engine calls
//   it when the host renews a part and when ReduceMemory drops a part model.
//
// The manager holds no lock: the caches lock themselves and the NFP manager is safe on several
// threads, so every operation may come from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ArrayInfo.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

class TNFPManager;
class TNestGeometricPack;

class TArrayInfoManager {
 public:
  // Threads of the group calls: one per this many packs, at most MaxGroupThreads (the caller
  // included).
  static constexpr std::int32_t GroupArrayTransPacksPerThread = 100;
  static constexpr std::int32_t GroupArrayInfoPacksPerThread = 50;
  static constexpr std::int32_t MaxGroupThreads = 4;

  // NFPManager is borrowed: the source of the pack NFPs.
  explicit TArrayInfoManager(TNFPManager* NFPManager);
  ~TArrayInfoManager();
  TArrayInfoManager(const TArrayInfoManager&) = delete;
  TArrayInfoManager& operator=(const TArrayInfoManager&) = delete;

  // Offset is the part spacing in integer units (0 for none).
  TPoint2D CalcArrayTrans(const TNestGeometricPack& PartPack, double Radian, std::int32_t Type_, bool IsSeperate,
                          std::int32_t Offset, TNFPType NFPType);
  // NFP: the pack's NFP around itself when the caller has it, else empty.
  TArrayInfo CalcArrayInfo(const TNestGeometricPack& PartPack, double Radian, bool XDir, bool YDir, bool IsSeperate,
                           std::int32_t Offset, TNFPType NFPType, const TPaths& NFP, double Tol);
  // One vector (lattice) per pack, in the packs' order; the packs are borrowed.
  TVPoint2DList CalcGroupArrayTrans(const std::vector<TNestGeometricPack*>& PartPacks, double Radian,
                                    std::int32_t Type_, bool IsSeperate, std::int32_t Offset, TNFPType NFPType);
  std::vector<TArrayInfo> CalcGroupArrayInfos(const std::vector<TNestGeometricPack*>& PartPacks, double Radian,
                                              bool XDir, bool YDir, bool IsSeperate, std::int32_t Offset,
                                              TNFPType NFPType, double Tol);

  // The key of a two-part pair: the translation of part 1 minus that of part 0, both turned back
  // by the radian of part 0, each coordinate × 100000 truncated toward zero. A pack of fewer than
  // two parts, or a key that is not finite or beyond the 64-bit range, raises ENestError.
  static TIntPoint Calc2ndTransInGroup(const TNestGeometricPack& Pack);

  void ClearCache();
  void ClearCacheByPartId(std::int64_t PartId);

  TNFPManager* NFPManager() const { return FNFPManager; }
  TArrayTransCache& ArrayTransCache() { return FArrayTransCache; }
  TArrayInfoCache& ArrayInfoCache() { return FArrayInfoCache; }

 private:
  class TGroupArrayTransThread;
  class TGroupArrayInfoThread;

  // The pack's NFP around itself (paths and the NFP's type).
  TNFP CalcSelfNFP(const TNestGeometricPack& PartPack, double Radian, std::int32_t Offset, TNFPType NFPType,
                   bool AnglePartWithCache) const;

  TNFPManager* const FNFPManager;
  TArrayTransCache FArrayTransCache;
  TArrayInfoCache FArrayInfoCache;
};

}  // namespace quorvan
