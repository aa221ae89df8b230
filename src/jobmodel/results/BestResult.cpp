/*
 * Hands text and a snapshot from a writer to a reader through a guarded state byte, and keeps a
 * whole result and a keyed NFP store under separate locks. Initialize takes FWriterLock, FRwLocker
 * and FResultLock in that order, which new code must keep to avoid deadlock. The waits have no
 * time limit, so a reader must leave state 3 for writers to proceed.
 */
#include "jobmodel/results/BestResult.h"

#include <utility>

#include "platform/rtl/Clock.h"

namespace quorvan {

namespace {

constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kWriting = 1;
constexpr std::uint8_t kReady = 2;
constexpr std::uint8_t kReading = 3;
// Pause between two tests of a waiting writer or reader, milliseconds.
constexpr std::int64_t kWaitRoundMs = 1;

}  // namespace

std::atomic<bool> TNestShowInfo::FNeedRefresh{false};
std::atomic<bool> TNestShowInfo::FKeepResult{false};

void TNestShowInfo::KeepResult(std::unique_ptr<TNestResult> Result) {
  std::unique_ptr<TNestResult> previous;
  {
    std::lock_guard<std::mutex> guard(FResultLock);
    previous = std::exchange(FResult, std::move(Result));
    // Counts every call, even one with a null Result, and TakeResult does not lower it.
    FKeptCount.fetch_add(1);
  }
  // The one replaced is freed outside the lock.
}

std::unique_ptr<TNestResult> TNestShowInfo::TakeResult() {
  std::lock_guard<std::mutex> guard(FResultLock);
  return std::move(FResult);
}

bool TNestShowInfo::ReadResult(const std::function<void(const TNestResult&)>& Read) const {
  std::lock_guard<std::mutex> guard(FResultLock);
  if (!FResult) return false;
  Read(*FResult);
  return true;
}

void TNestShowInfo::WaitAndSet(std::uint8_t Busy, std::uint8_t Next) {
  for (;;) {
    {
      std::unique_lock<std::shared_mutex> lock(FRwLocker);
      if (FUpdated != Busy) {
        FUpdated = Next;
        return;
      }
    }
    // Sleeps after the scope has released the lock, since the other side needs it to leave the
    // Busy state.
    Clock().SleepMs(kWaitRoundMs);
  }
}

void TNestShowInfo::Initialize() {
  std::lock_guard<std::mutex> writer(FWriterLock);
  for (;;) {
    {
      // Clearing happens under this lock because state 0 does not hold back SetUpdated(3); a
      // reader could otherwise enter halfway.
      std::unique_lock<std::shared_mutex> lock(FRwLocker);
      if (FUpdated != kReading) {
        FUpdated = kIdle;
        FNestInfo.clear();
        FNestSnap.reset();
        (void)TakeResult();
        return;
      }
    }
    Clock().SleepMs(kWaitRoundMs);
  }
}

void TNestShowInfo::UpdateInfo(const std::string& Text, std::unique_ptr<TNestedPlateResult> Snapshot) {
  std::lock_guard<std::mutex> writer(FWriterLock);
  WaitAndSet(kReading, kWriting);
  FNestInfo = Text;
  // Moving in the pointer already held would delete the object and keep its address, so that case
  // only gives up the second ownership.
  if (Snapshot.get() != FNestSnap.get()) FNestSnap = std::move(Snapshot);
  else Snapshot.release();
  std::unique_lock<std::shared_mutex> lock(FRwLocker);
  FUpdated = kReady;
}

std::uint8_t TNestShowInfo::GetUpdated() const {
  std::shared_lock<std::shared_mutex> lock(FRwLocker);
  return FUpdated;
}

void TNestShowInfo::SetUpdated(std::uint8_t State) {
  if (State == kReading) {
    WaitAndSet(kWriting, kReading);
    return;
  }
  // Also ends a read: a waiting writer sees the new state on its next round.
  std::unique_lock<std::shared_mutex> lock(FRwLocker);
  FUpdated = State;
}

void TNFPDict::TryAdd(std::int32_t Key, const TNFP& NFP) {
  TCSGuard guard(FCriticalSection);
  FDict[Key] = NFP;
}

bool TNFPDict::TryGet(std::int32_t Key, TNFP& NFP) const {
  TCSGuard guard(FCriticalSection);
  auto it = FDict.find(Key);
  if (it == FDict.end()) return false;
  // Copied before the lock is released, as a concurrent ClearAll would invalidate the iterator.
  NFP = it->second;
  return true;
}

void TNFPDict::ClearAll() {
  TCSGuard guard(FCriticalSection);
  FDict.clear();
}

}  // namespace quorvan
