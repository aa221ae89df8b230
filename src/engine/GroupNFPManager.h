// The group-NFP manager: the background feasible regions of a part pack moved by hand over a
// plate, one low-priority calculation per (pack angle, fit-gap choice), all belonging to one
// calculation id.
//
// A calculation (TCalcGroupNFPInfo) owns the placed parts waiting to be subtracted, the set of the
// ids already subtracted and a worker (TCalcGroupNFPThread) that starts from the region it was
// given and subtracts the NFP of the pack around the waiting parts, the parts waiting at the time
// as one batch, until it is asked to stop. CalcGroupNFP answers at once with the worker's current
// region and whether it accounts for every part given.
//
// Contract of the unit:
// - CalcGroupNFP: a calculation id other than the current one retires every calculation; then the
//   id and the complete count are taken over. The calculation of the local angle of Radian in the
//   plain or the fit-gap dictionary is created from the caller's NFP when there is none (a later
//   call's NFP for an existing angle is not used). Under the worker's lock: when the number of
//   subtracted ids differs from the complete count, each given part whose id was subtracted
//   counts as done and every other one is appended to the waiting list (also when it already
//   waits there); otherwise all given parts count as done. The answer is "done = number given",
//   NFP the worker's current region.
// - The worker takes the waiting parts, keeps those whose ids were not subtracted (without
//   duplicates), computes their NFP (the engine's CalcPartPackNestedPartsNFP: exact type, with the
//   part spacing, fit-gap outlines as the calculation's choice) outside its lock and subtracts it
//   (difference, positive fill rule on both) under the lock; a batch finished after the stop
//   request is dropped. It idles on a condition variable that an append or the stop request
//   wakes, and runs at the idle priority of the threads layer.
// - A failing worker (a raising step, or a batch NFP that could not be computed) keeps the message
//   and ends; the next CalcGroupNFP for its calculation frees it and raises ENestError with that
//   message.
// - Retiring asks a calculation's worker to stop and keeps it in the retired list; finished retired
//   calculations are joined and freed by every later call. StopCalc (id −1, count 0) retires every
//   calculation and joins and frees all retired ones before it returns, so the pack and the placed
//   parts the workers borrow may go afterwards. StopCalcsWithNestedParts retires, joins and frees
//   the calculations, current or retired, that hold one of the given placed-part ids (waiting or
//   subtracted); the engine calls it before a removal or a clearing frees placed parts.
// - Locking: the manager has a mutex of its own (calls may come from any thread); it is taken
//   before a worker's lock and is never held while a worker is joined. A worker takes only its own
//   lock, never while it computes an NFP, so joining it never waits for a lock the caller holds as
//   long as the caller holds no engine lock. The id and the count are atomics for readers.
// - The test hooks (WaitIdle, the step hook, the counts) serve the tests only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "containers/OwnValueDic.h"
#include "engine/PlateCache.h"
#include "platform/geometry/IntPath.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestGeometricPack;

// The ids of the placed parts already subtracted.
using TNestedPartIdSet = std::unordered_set<std::int64_t>;
// Called by a worker before it computes a batch (tests: to hold a worker or make a step fail).
using TGroupNFPStepHook = std::function<void(bool ShrinkNFP)>;

class TCalcGroupNFPThread final : public TThread {
 public:
  // The lists are the calculation's (borrowed; they outlive the thread). Started at once unless
  // DoesSuspendFirst.
  TCalcGroupNFPThread(bool DoesSuspendFirst, std::int64_t CalcId, TPaths NFP, const TNestGeometricPack* PartPack,
                      double Radian, bool ShrinkNFP, TBaseNestedPartList* CalcingNestedParts,
                      TNestedPartIdSet* CalcedNestedParts, TGroupNFPStepHook StepHook);
  ~TCalcGroupNFPThread() override;

  // Asks the worker to end and wakes it.
  void Stop();
  // Wakes an idle worker after parts were appended.
  void Wake();

  std::int64_t CalcId() const { return FCalcId; }
  // Guards the two lists, the region, the idle flag and the failure message.
  std::mutex& CriticalSection() const { return FCriticalSection; }
  // Read under CriticalSection.
  const TPaths& NFP() const { return FNFP; }
  bool NoCalcingNestedParts() const { return FNoCalcingNestedParts; }
  bool Failed() const { return FFailed; }
  const std::string& FailureMessage() const { return FFailureMessage; }

  // Test hook: waits until nothing is waiting or the worker ended; false when Timeout passed first.
  bool WaitIdle(std::chrono::milliseconds Timeout);
  // Waits until the worker's body ended (joining it is then immediate).
  bool WaitEnded(std::chrono::milliseconds Timeout);
  bool Ended() const;

 protected:
  void Execute() override;

 private:
  void RunSteps();

  const std::int64_t FCalcId;
  TPaths FNFP;
  const TNestGeometricPack* const FPartPack;
  const double FRadian;
  const bool FShrinkNFP;
  TBaseNestedPartList* const FCalcingNestedParts;
  TNestedPartIdSet* const FCalcedNestedParts;
  bool FNoCalcingNestedParts;
  bool FFailed = false;
  bool FEnded = false;
  std::string FFailureMessage;
  const TGroupNFPStepHook FStepHook;
  mutable std::mutex FCriticalSection;
  std::condition_variable FWakeEvent;
  std::condition_variable FIdleEvent;
};

class TCalcGroupNFPInfo {
 public:
  TCalcGroupNFPInfo(std::int64_t CalcId, const TNestGeometricPack& PartPack, double Radian, bool ShrinkNFP,
                    const TPaths& InitNFP, TGroupNFPStepHook StepHook);
  // Stops and joins the worker, then frees the lists.
  ~TCalcGroupNFPInfo();
  TCalcGroupNFPInfo(const TCalcGroupNFPInfo&) = delete;
  TCalcGroupNFPInfo& operator=(const TCalcGroupNFPInfo&) = delete;

  TCalcGroupNFPThread& Thread() { return *FThread; }
  // Read and changed under Thread().CriticalSection().
  TBaseNestedPartList& CalcingNestedParts() { return FCalcingNestedParts; }
  TNestedPartIdSet& CalcedNestedParts() { return FCalcedNestedParts; }
  // Some part of NestedPartIds is waiting or subtracted (takes the worker's lock).
  bool HoldsAny(const std::unordered_set<std::int64_t>& NestedPartIds);

 private:
  TBaseNestedPartList FCalcingNestedParts;
  TNestedPartIdSet FCalcedNestedParts;
  std::unique_ptr<TCalcGroupNFPThread> FThread;
};

class TGroupNFPManager {
 public:
  TGroupNFPManager();
  // Retires and joins every calculation.
  ~TGroupNFPManager();
  TGroupNFPManager(const TGroupNFPManager&) = delete;
  TGroupNFPManager& operator=(const TGroupNFPManager&) = delete;

  // See the header comment. NFP is the region to start from (new calculations only) and receives
  // the current region.
  bool CalcGroupNFP(std::int64_t CalcId, TPaths& NFP, const TNestGeometricPack& PartPack, double Radian,
                    bool ShrinkNFP, const TBaseNestedPartList& NestedParts, std::int32_t CompleteCount);

  // Calculation id −1, complete count 0, every calculation retired, joined and freed.
  void StopCalc();
  // Retires, joins and frees the calculations (current or retired) holding one of the ids.
  void StopCalcsWithNestedParts(const std::vector<std::int64_t>& NestedPartIds);

  std::int64_t CalcId() const { return FCalcId.load(); }
  std::int32_t CompleteCount() const { return FCompleteCount.load(); }

  // --- Test hooks ---
  // Waits until every current calculation (of the fit-gap choice ShrinkNFP when given) is idle or
  // ended; false when Timeout passed first.
  bool WaitIdle(std::chrono::milliseconds Timeout, std::optional<bool> ShrinkNFP = std::nullopt);
  // Waits until every retired calculation has ended; false when Timeout passed first.
  bool WaitRetiredEnded(std::chrono::milliseconds Timeout);
  std::int32_t CalcCount() const;
  std::int32_t TerminatingCount() const;
  // The hook handed to calculations created from now on.
  void SetStepHook(TGroupNFPStepHook StepHook);

 private:
  using TInfoList = std::vector<std::unique_ptr<TCalcGroupNFPInfo>>;
  using TCalcInfoDic = TOwnValueDic<std::int32_t, TCalcGroupNFPInfo>;

  // Under FLock: asks every current calculation to stop and moves it to the retired list.
  void MoveThreadInfoToTerminatingList();
  // Under FLock: moves the retired calculations that ended into Finished.
  void TakeEndedTerminating(TInfoList& Finished);

  mutable std::mutex FLock;
  std::atomic<std::int64_t> FCalcId{-1};
  TCalcInfoDic FAngleCalcInfoDic;
  TCalcInfoDic FAngleCalcInfoWithFitGapDic;
  std::atomic<std::int32_t> FCompleteCount{0};
  TInfoList FTerminatingThreadInfos;
  TGroupNFPStepHook FStepHook;
};

}  // namespace quorvan
