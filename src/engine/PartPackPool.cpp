/*
 * Fans a list of radians out to a pool of threads and returns the regions in the order of the
 * input. The group call puts jobs into the workers' own queues; each worker pushes its answers to
 * one result queue they all share, and the carried index sorts them back. Results bear no mark of
 * the call they belong to, so a call drains what it pushed before it releases
 * FPartPackAllThreadCS.
 */
#include "engine/PartPackPool.h"

#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "platform/appsys/AppSys.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

// ---------------------------------------------------------------------------------------------
// The worker

TPartPackAllNFPThread::TPartPackAllNFPThread(TNFPManager* NFPManager,
                                             TNFPManager::TPartPackAllNFPResultQueue* Results)
    : FNFPManager(NFPManager), FResults(Results) {
  SetName("PartPackAllNFP");
  Start();
}

TPartPackAllNFPThread::~TPartPackAllNFPThread() {
  Terminate();
  // Execute pops from FParamQueue until it returns, so the join has to end before the members are
  // destroyed.
  WaitFor();
}

void TPartPackAllNFPThread::Execute() {
  while (!Terminated()) {
    Clock().SleepMs(IdleSleepMs);
    TPartPackAllNFPParam job;
    // The time-out leads back to the loop test, which lets an idle worker notice Terminate.
    if (FParamQueue.PopItem(job) != wrSignaled) continue;
    TNFPManager::TPartPackAllNFPResult result;
    // Set before the computation, so a failed job reports its index too.
    result.Index = job.ParamIdx;
    try {
      result.NFP = FNFPManager->CalcPartPackAllNFP(*job.SubParts, *job.Plate, job.SubRadian, job.PartOffset,
                                                   job.WithPlateOffset, job.NFPType, job.ShrinkNFP);
    } catch (...) {
      result.NFP = TNFP();
      result.Error = std::current_exception();
    }
    FResults->PushItem(std::move(result));
  }
}

// ---------------------------------------------------------------------------------------------
// The group call (members of TNFPManager)

std::vector<TNFP> TNFPManager::CalcPartPackAllNFPGroup(const TNestGeometricPack& SubParts, TBasePlate& Plate,
                                                       const std::vector<double>& SubRadians,
                                                       std::int32_t PartOffset, bool WithPlateOffset,
                                                       TNFPType NFPType, bool ShrinkNFP) {
  TCSGuard guard(FPartPackAllThreadCS);
  if (FCalcPartPackAllNFPThreads.empty()) {
    for (std::int64_t i = 0; i < FPartPackAllNFPResultCount; ++i)
      FCalcPartPackAllNFPThreads.push_back(
          std::make_unique<TPartPackAllNFPThread>(this, &FPartPackAllNFPResults));
  }
  const std::size_t n = SubRadians.size();
  const std::size_t workers = FCalcPartPackAllNFPThreads.size();

  // Jobs pushed before a failure to push are still awaited, so none reports into a later call.
  std::size_t pushed = 0;
  std::exception_ptr pushError;
  try {
    for (; pushed < n; ++pushed) {
      TPartPackAllNFPParam job;
      job.SubParts = &SubParts;
      job.Plate = &Plate;
      job.SubRadian = SubRadians[pushed];
      job.PartOffset = PartOffset;
      job.WithPlateOffset = WithPlateOffset;
      job.NFPType = NFPType;
      job.ShrinkNFP = ShrinkNFP;
      job.ParamIdx = static_cast<std::int32_t>(pushed);
      // With 3 workers and 5 radians, workers 0 and 1 get two jobs and worker 2 gets one. The
      // count rises only after PushItem returns: if the push of job 3 raises, jobs 0 to 2 are
      // awaited.
      FCalcPartPackAllNFPThreads[pushed % workers]->ParamQueue().PushItem(job);
    }
  } catch (...) {
    pushError = std::current_exception();
  }

  std::vector<TNFP> results(n);
  std::vector<std::exception_ptr> errors(n);
  std::vector<bool> arrived(n, false);
  TStopwatch stopwatch = TStopwatch::StartNew();
  std::int64_t warnAfterMs = static_cast<std::int64_t>(n) * PartPackAllNFPWarnMsPerJob;
  std::size_t received = 0;
  while (received < pushed) {
    if (stopwatch.ElapsedMilliseconds() > warnAfterMs) {
      // No elapsed time exceeds this value, so the warning is tried once, even when logging
      // raises.
      warnAfterMs = std::numeric_limits<std::int64_t>::max();
      try {
        CmdLogln("0 2 TNFPManager.CalcPartPackAllNFPGroup:长时间未计算出结果");
      } catch (...) {
        // The warning is best effort: the jobs in flight are awaited whatever the host log does.
      }
    }
    TPartPackAllNFPResult result;
    if (FPartPackAllNFPResults.PopItem(PartPackAllNFPPopTimeoutMs, result) != wrSignaled) continue;
    if (result.Index < 0 || static_cast<std::size_t>(result.Index) >= pushed) continue;
    const std::size_t i = static_cast<std::size_t>(result.Index);
    // A repeated index is not counted; counting it would end the wait while a job still uses the
    // borrowed pack and plate.
    if (arrived[i]) continue;
    arrived[i] = true;
    results[i] = std::move(result.NFP);
    errors[i] = std::move(result.Error);
    ++received;
  }

  if (pushError) std::rethrow_exception(pushError);
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  return results;
}

void TNFPManager::ClearPartPackAllNFPThreads() {
  // All workers are told to stop before the first wait, so their shutdowns overlap.
  for (auto& thread : FCalcPartPackAllNFPThreads) thread->Terminate();
  for (auto& thread : FCalcPartPackAllNFPThreads) thread->WaitFor();
  FCalcPartPackAllNFPThreads.clear();
}

std::int32_t TNFPManager::PartPackAllNFPThreadsCreated() {
  // A running group call holds this lock, so the count waits until that call ends.
  TCSGuard guard(FPartPackAllThreadCS);
  return static_cast<std::int32_t>(FCalcPartPackAllNFPThreads.size());
}

}  // namespace quorvan
