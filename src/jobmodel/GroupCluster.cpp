#include "jobmodel/GroupCluster.h"

namespace quorvan {

std::atomic<TGroupClusterDict*> TGroupClusterDict::GlobalDict{nullptr};

bool TGroupClusterDict::HasBoundBoxGroup(TGroupClusterDict* Dict, TNestPartShape* AShape) {
  if (Dict == nullptr || AShape == nullptr) return false;
  TCSGuard guard(Dict->FCriticalSection);
  // No shape has a cluster in this dictionary yet.
  return false;
}

}  // namespace quorvan
