/*
 * Computes in background threads the region left for a part pack after the NFPs around placed
 * parts are cut away, so a caller gets the latest partial result without waiting for the geometry.
 * A call to the manager appends parts to a calculation's waiting list and wakes its worker; the
 * worker computes the batch unlocked, then moves the ids to the subtracted set and shrinks the
 * region under its lock. Both sides share those two lists and the region through the worker's
 * mutex. Calculations leave the dictionaries before they are joined, and joins happen with the
 * manager's lock released.
 */
#include "engine/GroupNFPManager.h"

#include <optional>
#include <utility>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

// ---------------------------------------------------------------------------------------------
// The worker

TCalcGroupNFPThread::TCalcGroupNFPThread(bool DoesSuspendFirst, std::int64_t CalcId, TPaths NFP,
                                         const TNestGeometricPack* PartPack, double Radian, bool ShrinkNFP,
                                         TBaseNestedPartList* CalcingNestedParts,
                                         TNestedPartIdSet* CalcedNestedParts, TGroupNFPStepHook StepHook)
    : FCalcId(CalcId),
      FNFP(std::move(NFP)),
      FPartPack(PartPack),
      FRadian(Radian),
      FShrinkNFP(ShrinkNFP),
      FCalcingNestedParts(CalcingNestedParts),
      FCalcedNestedParts(CalcedNestedParts),
      FNoCalcingNestedParts(CalcingNestedParts->empty()),
      FStepHook(std::move(StepHook)) {
  SetName("GroupNFP");
  SetPriority(tpIdle);
  if (!DoesSuspendFirst) Start();
}

// The join has to happen here, while the fields Execute uses still exist; leaving it to the base
// destructor would be too late.
TCalcGroupNFPThread::~TCalcGroupNFPThread() {
  Stop();
  WaitFor();
}

void TCalcGroupNFPThread::Stop() {
  {
    // Setting the flag under the lock closes the gap between the worker testing its wait condition
    // and going to sleep. Without it the notification could fall into that gap and the join would
    // hang.
    std::lock_guard<std::mutex> lock(FCriticalSection);
    Terminate();
  }
  FWakeEvent.notify_all();
}

void TCalcGroupNFPThread::Wake() { FWakeEvent.notify_all(); }

bool TCalcGroupNFPThread::WaitIdle(std::chrono::milliseconds Timeout) {
  std::unique_lock<std::mutex> lock(FCriticalSection);
  // Waiting parts are erased only once their batch is subtracted, so an empty list also means that
  // no batch is in progress.
  return FIdleEvent.wait_for(lock, Timeout, [this] { return FEnded || FCalcingNestedParts->empty(); });
}

bool TCalcGroupNFPThread::WaitEnded(std::chrono::milliseconds Timeout) {
  std::unique_lock<std::mutex> lock(FCriticalSection);
  return FIdleEvent.wait_for(lock, Timeout, [this] { return FEnded; });
}

bool TCalcGroupNFPThread::Ended() const {
  std::lock_guard<std::mutex> lock(FCriticalSection);
  return FEnded;
}

void TCalcGroupNFPThread::Execute() {
  std::string failure;
  try {
    RunSteps();
  } catch (const std::exception& e) {
    failure = e.what();
    // An empty string stands for success below, so an exception without text needs a substitute
    // message.
    if (failure.empty()) failure = "unknown exception";
  } catch (...) {
    failure = "unknown exception";
  }
  {
    // The failure and the end flag are published in one locked step, so whoever sees the worker
    // ended also sees why.
    std::lock_guard<std::mutex> lock(FCriticalSection);
    if (!failure.empty()) {
      FFailed = true;
      FFailureMessage = std::move(failure);
    }
    FEnded = true;
  }
  FIdleEvent.notify_all();
}

// Each round has three phases: copy the waiting parts under the lock, compute unlocked, commit
// under the lock. The parts stay in the waiting list during the computation, so HoldsAny still
// finds them.
void TCalcGroupNFPThread::RunSteps() {
  for (;;) {
    TBaseNestedPartList batch;
    std::size_t taken = 0;
    {
      std::unique_lock<std::mutex> lock(FCriticalSection);
      if (Terminated()) return;
      FNoCalcingNestedParts = FCalcingNestedParts->empty();
      if (FNoCalcingNestedParts) {
        FIdleEvent.notify_all();
        // The wait releases the lock while sleeping. Going round the loop afterwards tests the
        // stop flag again before any part is taken.
        FWakeEvent.wait(lock, [this] { return Terminated() || !FCalcingNestedParts->empty(); });
        continue;
      }
      // Counts list entries, not distinct parts. With 7, 7, 9 waiting and 9 already subtracted,
      // taken is 3 and the batch holds one part 7; all three entries are erased at the end.
      taken = FCalcingNestedParts->size();
      TNestedPartIdSet seen;
      for (std::size_t i = 0; i < taken; ++i) {
        const TBaseNestedPartPtr& part = (*FCalcingNestedParts)[i];
        if (FCalcedNestedParts->count(part->Id()) == 0 && seen.insert(part->Id()).second) batch.push_back(part);
      }
    }
    if (Terminated()) return;
    TNFP nfp;  // nothing new: type 0, no paths
    if (!batch.empty()) {
      if (FStepHook) FStepHook(FShrinkNFP);
      nfp = FPartPack->NestEngine().CalcPartPackNestedPartsNFP(*FPartPack, FRadian, batch, ntExact, true, FShrinkNFP);
      // Counting the parts as subtracted without their NFP would let the pack onto them.
      if (nfp.NFPType == ntNone)
        throw ENestError("[Error] TCalcGroupNFPThread: the NFP of the surrounding parts could not be computed");
    }
    {
      std::lock_guard<std::mutex> lock(FCriticalSection);
      if (Terminated()) return;  // a batch finished after the stop request is dropped
      for (const TBaseNestedPartPtr& part : batch) FCalcedNestedParts->insert(part->Id());
      // Callers only append, so the first entries are still the ones seen at the start of the
      // round. Parts added during the computation lie behind them and stay for the next round.
      FCalcingNestedParts->erase(FCalcingNestedParts->begin(),
                                 FCalcingNestedParts->begin() + static_cast<std::ptrdiff_t>(taken));
      if (!nfp.Paths.empty())
        FNFP = TClipperUtils::Difference(FNFP, nfp.Paths, ClipperLib::pftPositive, ClipperLib::pftPositive);
    }
    FIdleEvent.notify_all();
  }
}

// ---------------------------------------------------------------------------------------------
// One calculation

TCalcGroupNFPInfo::TCalcGroupNFPInfo(std::int64_t CalcId, const TNestGeometricPack& PartPack, double Radian,
                                     bool ShrinkNFP, const TPaths& InitNFP, TGroupNFPStepHook StepHook)
    : FThread(std::make_unique<TCalcGroupNFPThread>(false, CalcId, InitNFP, &PartPack, Radian, ShrinkNFP,
                                                    &FCalcingNestedParts, &FCalcedNestedParts,
                                                    std::move(StepHook))) {}

TCalcGroupNFPInfo::~TCalcGroupNFPInfo() { FThread.reset(); }

// Looks at subtracted ids as well as waiting parts, so a calculation that has finished its work
// can still match.
bool TCalcGroupNFPInfo::HoldsAny(const std::unordered_set<std::int64_t>& NestedPartIds) {
  std::lock_guard<std::mutex> lock(FThread->CriticalSection());
  for (const TBaseNestedPartPtr& part : FCalcingNestedParts)
    if (NestedPartIds.count(part->Id()) != 0) return true;
  for (const std::int64_t id : FCalcedNestedParts)
    if (NestedPartIds.count(id) != 0) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The manager

TGroupNFPManager::TGroupNFPManager() = default;

TGroupNFPManager::~TGroupNFPManager() { StopCalc(); }

// Stop does not wait for a running computation, so this returns quickly even when workers are
// busy. The moved-from entries stay in the dictionary as null pointers until Clear.
void TGroupNFPManager::MoveThreadInfoToTerminatingList() {
  for (TCalcInfoDic* dic : {&FAngleCalcInfoDic, &FAngleCalcInfoWithFitGapDic}) {
    for (auto& entry : *dic) {
      entry.second->Thread().Stop();
      FTerminatingThreadInfos.push_back(std::move(entry.second));
    }
    dic->Clear();
  }
}

void TGroupNFPManager::TakeEndedTerminating(TInfoList& Finished) {
  TInfoList running;
  for (std::unique_ptr<TCalcGroupNFPInfo>& info : FTerminatingThreadInfos)
    (info->Thread().Ended() ? Finished : running).push_back(std::move(info));
  FTerminatingThreadInfos = std::move(running);
}

// Works in the order retire, find or create, compare and append, copy the region. Declaring the
// finished list before the lock makes the joins run after the unlock on the exception paths too.
bool TGroupNFPManager::CalcGroupNFP(std::int64_t CalcId, TPaths& NFP, const TNestGeometricPack& PartPack,
                                    double Radian, bool ShrinkNFP, const TBaseNestedPartList& NestedParts,
                                    std::int32_t CompleteCount) {
  TInfoList finished;  // joined and freed after the lock is released
  std::unique_lock<std::mutex> lock(FLock);
  TakeEndedTerminating(finished);
  if (CalcId != FCalcId.load()) MoveThreadInfoToTerminatingList();
  FCalcId.store(CalcId);
  FCompleteCount.store(CompleteCount);
  // The integer angle is the key, so radians that convert to the same local angle share one
  // calculation, which keeps the radian it was created with.
  const std::int32_t angle = RadianStdToLocal(Radian);
  TCalcInfoDic& dic = ShrinkNFP ? FAngleCalcInfoWithFitGapDic : FAngleCalcInfoDic;
  TCalcGroupNFPInfo* info = dic.GetValue(angle);
  if (info != nullptr) {
    std::string failure;
    {
      std::lock_guard<std::mutex> cs(info->Thread().CriticalSection());
      if (info->Thread().Failed()) failure = info->Thread().FailureMessage();
    }
    if (!failure.empty()) {
      // Taking the failed calculation out lets the next call for this angle start afresh. The
      // message was copied beforehand because the reset frees its owner, and the lock is released
      // first because the reset joins.
      std::optional<std::unique_ptr<TCalcGroupNFPInfo>> failed = dic.Extract(angle);
      lock.unlock();
      failed.reset();
      throw ENestError(failure);
    }
  } else {
    auto created = std::make_unique<TCalcGroupNFPInfo>(CalcId, PartPack, Radian, ShrinkNFP, NFP, FStepHook);
    info = created.get();
    dic.Add(angle, std::move(created));
  }
  bool appended = false;
  std::size_t done = 0;
  {
    std::lock_guard<std::mutex> cs(info->Thread().CriticalSection());
    const TNestedPartIdSet& calced = info->CalcedNestedParts();
    // Only the number of ids is compared here. With ids 1 and 2 subtracted, a complete count of 3
    // and parts 1, 2, 3 given, done becomes 2, part 3 is appended and the answer is false. A
    // negative count always takes the part-by-part path.
    if (calced.size() != static_cast<std::size_t>(CompleteCount) || CompleteCount < 0) {
      for (const TBaseNestedPartPtr& part : NestedParts) {
        if (calced.count(part->Id()) != 0) {
          ++done;
        } else {
          info->CalcingNestedParts().push_back(part);
          appended = true;
        }
      }
    } else {
      done = NestedParts.size();
    }
    // Copied under the same lock as the count, so the region includes every part counted as done.
    NFP = info->Thread().NFP();
  }
  // Still under the manager's lock, which keeps another thread from retiring and freeing this
  // calculation before the wake.
  if (appended) info->Thread().Wake();
  lock.unlock();
  return done == NestedParts.size();
}

void TGroupNFPManager::StopCalc() {
  TInfoList retired;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FCalcId.store(-1);
    MoveThreadInfoToTerminatingList();
    FCompleteCount.store(0);
    retired = std::move(FTerminatingThreadInfos);
    FTerminatingThreadInfos.clear();
  }
  retired.clear();  // joins every worker, outside the lock
}

// The calculation id and the complete count stay as they are, and calculations without these parts
// keep running.
void TGroupNFPManager::StopCalcsWithNestedParts(const std::vector<std::int64_t>& NestedPartIds) {
  const std::unordered_set<std::int64_t> ids(NestedPartIds.begin(), NestedPartIds.end());
  TInfoList retired;
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (TCalcInfoDic* dic : {&FAngleCalcInfoDic, &FAngleCalcInfoWithFitGapDic}) {
      // The angles are collected first because extracting during the loop would change the
      // dictionary being iterated.
      std::vector<std::int32_t> holding;
      for (auto& entry : *dic)
        if (entry.second->HoldsAny(ids)) holding.push_back(entry.first);
      for (const std::int32_t angle : holding) {
        std::optional<std::unique_ptr<TCalcGroupNFPInfo>> info = dic->Extract(angle);
        (*info)->Thread().Stop();
        retired.push_back(std::move(*info));
      }
    }
    // A retired worker may still be computing with these parts, so the retired list is searched
    // too.
    TInfoList keep;
    for (std::unique_ptr<TCalcGroupNFPInfo>& info : FTerminatingThreadInfos)
      (info->HoldsAny(ids) ? retired : keep).push_back(std::move(info));
    FTerminatingThreadInfos = std::move(keep);
  }
  retired.clear();  // joins, outside the lock
}

// Timeout applies to each calculation in turn: three busy ones with 100 ms may take nearly 300 ms.
// The manager's lock is held throughout, so other manager calls that need it block meanwhile.
bool TGroupNFPManager::WaitIdle(std::chrono::milliseconds Timeout, std::optional<bool> ShrinkNFP) {
  std::lock_guard<std::mutex> lock(FLock);
  for (const bool shrink : {false, true}) {
    if (ShrinkNFP.has_value() && *ShrinkNFP != shrink) continue;
    for (const auto& entry : shrink ? FAngleCalcInfoWithFitGapDic : FAngleCalcInfoDic)
      if (!entry.second->Thread().WaitIdle(Timeout)) return false;
  }
  return true;
}

bool TGroupNFPManager::WaitRetiredEnded(std::chrono::milliseconds Timeout) {
  std::lock_guard<std::mutex> lock(FLock);
  for (const std::unique_ptr<TCalcGroupNFPInfo>& info : FTerminatingThreadInfos)
    if (!info->Thread().WaitEnded(Timeout)) return false;
  return true;
}

std::int32_t TGroupNFPManager::CalcCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<std::int32_t>(FAngleCalcInfoDic.Count() + FAngleCalcInfoWithFitGapDic.Count());
}

// Includes retired calculations that have ended but have not yet been collected by a later call.
std::int32_t TGroupNFPManager::TerminatingCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return static_cast<std::int32_t>(FTerminatingThreadInfos.size());
}

void TGroupNFPManager::SetStepHook(TGroupNFPStepHook StepHook) {
  std::lock_guard<std::mutex> lock(FLock);
  FStepHook = std::move(StepHook);
}

}  // namespace quorvan
