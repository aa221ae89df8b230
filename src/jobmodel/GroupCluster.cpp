/*
 * Answers group queries with the fixed values for "no group", whatever shape is asked about. Null
 * arguments are turned away before locking; in the static query this order matters, because the
 * lock is a member of Dict.
 */
#include "jobmodel/GroupCluster.h"

namespace quorvan {

std::atomic<TGroupClusterDict*> TGroupClusterDict::GlobalDict{nullptr};

bool TGroupClusterDict::HasBoundBoxGroup(TGroupClusterDict* Dict, TNestPartShape* AShape) {
  if (Dict == nullptr || AShape == nullptr) return false;
  TCSGuard guard(Dict->FCriticalSection);
  // No shape has a cluster in this dictionary yet.
  return false;
}

bool TGroupClusterDict::HasGroup(TNestPartShape* AShape) {
  if (AShape == nullptr) return false;
  TCSGuard guard(FCriticalSection);
  return false;
}

double TGroupClusterDict::EqtAngle(TNestPartShape* AShape) {
  if (AShape == nullptr) return -1.0;
  TCSGuard guard(FCriticalSection);
  return -1.0;
}

}  // namespace quorvan
