// The record of the plate's feasible-region cache (cache D) and the constants of the
// remaining-area caches; the caches themselves are members of TBasePlate (PlateModel.h) and are
// implemented in PlateCache.cpp.
//
// A TCacheDRec is the caller's copy of one stored region: the region with its NFP type, the placed
// parts that arrived after it was computed (still to be subtracted), and the plate's placement
// counter at the moment SelectOptimizer filled it. The NFP manager hands that counter back to
// AddCacheD, which stores nothing when the plate's placements changed meanwhile, so a stored region
// never forgets a part placed while it was being computed.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/nfp/NFPTypes.h"

namespace quorvan {

class TBaseNestedPart;
using TBaseNestedPartPtr = std::shared_ptr<TBaseNestedPart>;
using TBaseNestedPartList = std::vector<TBaseNestedPartPtr>;

// Cache E key of "no spacing yet": the lowest 32-bit integer.
inline constexpr std::int32_t DEFAULT_CACHE_E_PART_OFFSET_VAL = std::numeric_limits<std::int32_t>::min();

// Rings (integer units) made strictly simple into model-unit polygons, as
// TPathUtils::CreateStrictSimpleHPolygon at IntScale, in a way the stop can end: Clipper's strict
// mode can take many seconds on a free component of many touching rings (spacing 0), and a single
// Clipper call is never cut. Rings of StoppableStrictPoints points or more are simplified on a
// helper thread that owns a copy of them, while the caller polls NfpTerminated; once it is set the
// call raises ENestError "NFP calculation stopped" (NfpCheckStop) and the helper's answer is
// dropped when it comes. A stop already set raises before any work. Smaller inputs run on the
// caller's thread. Clipper's errors pass on as they are.
inline constexpr std::size_t StoppableStrictPoints = 4000;
TVHPolygonList StoppableStrictSimple(const TPaths& Rings);

// Results of TBasePlate::SelectOptimizer.
enum TOptimizerChoice : std::int32_t {
  ocFull = 0,         // no cache applies: full computation from the inner NFP and the cache C lists
  ocGroupedFull = 1,  // grouped parts on the plate and cache D unusable: full computation
  ocCacheD = 2,       // the record holds the last region and the parts placed since
  ocCacheE = 3,       // the remain shape holds the free area (possibly empty)
};

class TCacheDRec {
 public:
  TCacheDRec() = default;
  explicit TCacheDRec(TPaths NFP, TNFPType Type = ntExact) : FNFP(std::move(NFP)), FNFPType(Type) {}

  // Region and list emptied.
  void SetEmpty();
  // New region of the given type; the list of later parts emptied.
  void UpdateNFP(TPaths NFP, TNFPType Type);
  // Copies the region, its type and the list of later parts into Rec (the counter is Rec's own).
  void AssignTo(TCacheDRec& Rec) const;

  const TPaths& NFP() const { return FNFP; }
  TNFPType NFPType() const { return FNFPType; }
  const TBaseNestedPartList& RemainNestedParts() const { return FRemainNestedParts; }
  TBaseNestedPartList& RemainNestedParts() { return FRemainNestedParts; }
  // The plate's placement counter when SelectOptimizer filled this record.
  std::uint64_t PlacementCount() const { return FPlacementCount; }
  void SetPlacementCount(std::uint64_t Value) { FPlacementCount = Value; }

 private:
  TPaths FNFP;
  TNFPType FNFPType = ntNone;
  TBaseNestedPartList FRemainNestedParts;
  std::uint64_t FPlacementCount = 0;
};

// Key of a cache D record: spacing, local angle and the two flags the region was computed with.
struct TCacheDKey {
  std::int64_t Offset = 0;
  std::int32_t Angle = 0;
  bool WithPlateOffset = false;
  bool ShrinkNFP = false;
  bool operator==(const TCacheDKey&) const = default;
};

struct TCacheDKeyHash {
  std::size_t operator()(const TCacheDKey& k) const noexcept {
    std::size_t h = std::hash<std::int64_t>()(k.Offset);
    h ^= std::hash<std::int32_t>()(k.Angle) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (static_cast<std::size_t>(k.WithPlateOffset) << 1 | static_cast<std::size_t>(k.ShrinkNFP));
  }
};

}  // namespace quorvan
