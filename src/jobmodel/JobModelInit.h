// Start-up and shutdown of the job model, and its process-wide unit variables.
//
// InitializeJobModel and FinalizeJobModel are an explicit pair with a load counter: the first
// InitializeJobModel (counter 0 → 1) registers a TOneResult with the application system as the
// INestResultInfo service (GUID {BE84AC19-9358-4434-A63E-C78DB55F7CF0}), creates BestResultInfo
// and NestShapeRwLock and sets CoedgeVectorX and CoedgeVectorY; later calls only count. The
// FinalizeJobModel that returns the counter to 0 frees NestShapeRwLock and then BestResultInfo
// and clears TNestShowInfo::FNeedRefresh; the registered service stays with the application
// system. A FinalizeJobModel without a matching InitializeJobModel does nothing. Both may be
// called from any thread; they are serialised.
//
// SafeGapOpt is the host's switch for common-edge work under the safe-gap check: true unless the
// host clears it (an atomic, read from any thread).
//
// The unit variables are set while no job runs (before the first job, after the last) and only
// read in between. The mailbox and the lock are null outside an InitializeJobModel /
// FinalizeJobModel pair; the vectors are zero before the first InitializeJobModel and keep their
// values afterwards. The host program calls the pair around its work.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ArrayInfo.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestShowInfo;

// The best-result mailbox.
extern TNestShowInfo* BestResultInfo;
// Guards the hole-filled and sub-optimal groups of the group clusters.
extern TMultiReadExclusiveWriteSynchronizer* NestShapeRwLock;
// The common-edge directions: ArrayTrans1 (1, 0), and (0, 1); the other vectors (0, 0).
extern TArrayInfo CoedgeVectorX;
extern TArrayInfo CoedgeVectorY;
// False: common-edge work under the safe-gap check is not attempted.
extern std::atomic<bool> SafeGapOpt;

void InitializeJobModel();
void FinalizeJobModel();
// The load counter.
std::int32_t JobModelLoadCount();

// Calls InitializeJobModel for its lifetime: the pair as one scope.
class TJobModelScope {
 public:
  TJobModelScope() { InitializeJobModel(); }
  ~TJobModelScope() { FinalizeJobModel(); }
  TJobModelScope(const TJobModelScope&) = delete;
  TJobModelScope& operator=(const TJobModelScope&) = delete;
};

}  // namespace quorvan
