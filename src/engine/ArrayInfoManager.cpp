#include "engine/ArrayInfoManager.h"

namespace quorvan {

TArrayInfoManager::TArrayInfoManager(TNFPManager* NFPManager) : FNFPManager(NFPManager) {}

TArrayInfoManager::~TArrayInfoManager() = default;

void TArrayInfoManager::ClearCache() {
  FArrayTransCache.Clear(false);
  FArrayInfoCache.Clear(false);
}

void TArrayInfoManager::ClearCacheByPartId(std::int64_t PartId) {
  FArrayTransCache.Remove(PartId);
  FArrayInfoCache.Remove(PartId);
}

}  // namespace quorvan
