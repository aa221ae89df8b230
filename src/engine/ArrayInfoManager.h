// The array-info manager: the array translations and array patterns of part packs, computed from
// a pack's NFP around itself through the NFP manager and kept in the two caches of ArrayInfo.h.
//
// This unit holds the manager's caches and their upkeep, which the engine drives:
// - ClearCache empties the entries computed with a spacing in both caches (Clear(false)); the
//   engine calls it whenever its part spacing changes. Entries computed without spacing stay:
//   they do not depend on it.
// - ClearCacheByPartId drops every entry of one host part id from both caches; the engine calls
//   it when the host renews a part and when ReduceMemory drops a part model.
// The calculations (CalcArrayTrans, CalcArrayInfo and their group forms) read and fill the same
// caches. The caches lock themselves, so every operation may come from any thread.
#pragma once

#include <cstdint>

#include "engine/ArrayInfo.h"

namespace quorvan {

class TNFPManager;

class TArrayInfoManager {
 public:
  // NFPManager is borrowed: the source of the pack NFPs.
  explicit TArrayInfoManager(TNFPManager* NFPManager);
  ~TArrayInfoManager();
  TArrayInfoManager(const TArrayInfoManager&) = delete;
  TArrayInfoManager& operator=(const TArrayInfoManager&) = delete;

  void ClearCache();
  void ClearCacheByPartId(std::int64_t PartId);

  TNFPManager* NFPManager() const { return FNFPManager; }
  TArrayTransCache& ArrayTransCache() { return FArrayTransCache; }
  TArrayInfoCache& ArrayInfoCache() { return FArrayInfoCache; }

 private:
  TNFPManager* const FNFPManager;
  TArrayTransCache FArrayTransCache;
  TArrayInfoCache FArrayInfoCache;
};

}  // namespace quorvan
