// The part-pack pool: workers that compute the feasible region of one part pack on one plate at
// many radians at once (TNFPManager::CalcPartPackAllNFPGroup).
//
// Each worker has its own job queue (pop time-out 10 ms) and reports into the manager's shared
// result queue. A worker sleeps 10 ms, waits up to 10 ms for a job, and when one came computes
// CalcPartPackAllNFP of the manager and pushes (index, region) — or (index, error) when the job
// raised, so that no index is ever lost; nothing escapes the thread body. It runs until asked to
// terminate (TNFPManager::StopThreads or the manager's destructor).
//
// The group call holds the manager's pool lock throughout: it makes the pool on first use, deals
// job i to worker i mod the pool size, and waits (polling every 10 ms on the replaceable clock)
// until every job it pushed has reported. After n × 30000 ms it writes one warning line through
// "CmdLogln" and goes on waiting. Only then does it raise the error of the lowest failed index, so
// the pool is idle and usable when the lock is released. The pack and the plate of a job are
// borrowed: the caller keeps them alive until the call returns, which is after every job ended.
#pragma once

#include <cstdint>

#include "containers/Fifo.h"
#include "engine/NFPManager.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestGeometricPack;
class TBasePlate;

// One job of the pool.
struct TPartPackAllNFPParam {
  const TNestGeometricPack* SubParts = nullptr;  // borrowed
  TBasePlate* Plate = nullptr;                   // borrowed
  double SubRadian = 0.0;
  std::int32_t PartOffset = 0;
  bool WithPlateOffset = false;
  TNFPType NFPType = ntNone;
  bool ShrinkNFP = false;
  std::int32_t ParamIdx = 0;
};

class TPartPackAllNFPThread final : public TThread {
 public:
  static constexpr std::uint32_t ParamPopTimeoutMs = 10;
  static constexpr std::int64_t IdleSleepMs = 10;

  // Starts at once. NFPManager and Results are borrowed and outlive the worker.
  TPartPackAllNFPThread(TNFPManager* NFPManager, TNFPManager::TPartPackAllNFPResultQueue* Results);
  // Asks the thread to terminate and waits for it.
  ~TPartPackAllNFPThread() override;

  TThreadedLinkedQueue<TPartPackAllNFPParam>& ParamQueue() { return FParamQueue; }

 protected:
  void Execute() override;

 private:
  TThreadedLinkedQueue<TPartPackAllNFPParam> FParamQueue{ParamPopTimeoutMs};
  TNFPManager* const FNFPManager;
  TNFPManager::TPartPackAllNFPResultQueue* const FResults;
};

}  // namespace quorvan
