// The best-result mailbox (TNestShowInfo) by which the nesting thread hands the best layout found
// so far to the host, and the locked NFP dictionary (TNFPDict) of the strategy driver.
//
// Mailbox protocol. The state byte is 0 idle, 1 being written, 2 new result ready, 3 being read by
// the host. Only the state is read and written under the mailbox's lock (a std::shared_mutex);
// the text and the snapshot are exchanged by the state: the writer touches them only while it
// holds state 1, the host only while it holds state 3.
// - UpdateInfo (the writer): waits while the state is 3, and changes it to 1 in the same locked
//   step as its test; stores the text, frees the previous snapshot and keeps the new one; sets 2.
//   While it waits it sleeps about 1 ms per round on the process clock.
// - Initialize (the writer, at the start of a job): waits the same way while the host holds 3,
//   then in that locked step sets state 0, clears the text and frees the snapshot.
// - SetUpdated(3) (the host, before it reads): waits while the state is 1 (a write is under way)
//   and sets 3 in the same locked step as that test, so the host never reads a half-written
//   result. SetUpdated of any other state sets it at once.
// - GetNestInfo and GetNestSnap read without the lock; the host calls them while it holds 3.
//   The snapshot stays owned by the mailbox.
// - Writers (UpdateInfo, Initialize) are serialised among themselves.
//
// FNeedRefresh is the host's flag (an atomic): the package clears it when the job model shuts
// down and otherwise neither sets nor reads it here.
//
// The whole best result (a host that may have to write the layout before the job returns, as the
// command-line host does at its deadline): while FKeepResult is set (the host's atomic flag, off
// by default), the job hands each new best layout over whole through KeepResult, under a lock of
// its own that neither waits for the state nor is waited for by it; TakeResult hands the last one
// kept (null when none) to the caller and leaves none. Initialize drops the one kept. ReadResult
// lets a reader look at the one kept without taking it (under that lock, so the reader must not
// call the mailbox again), and KeptCount counts the results kept so far, so that a reader redraws
// only when a new one came.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "jobmodel/results/NestResult.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Locks.h"

namespace quorvan {

class TNestShowInfo {
 public:
  TNestShowInfo() = default;
  ~TNestShowInfo() = default;
  TNestShowInfo(const TNestShowInfo&) = delete;
  TNestShowInfo& operator=(const TNestShowInfo&) = delete;

  void Initialize();
  // Takes the snapshot over (see the header comment).
  void UpdateInfo(const std::string& Text, std::unique_ptr<TNestedPlateResult> Snapshot);
  // The state, under the read lock.
  std::uint8_t GetUpdated() const;
  void SetUpdated(std::uint8_t State);
  std::string GetNestInfo() const { return FNestInfo; }
  TNestedPlateResult* GetNestSnap() const { return FNestSnap.get(); }
  // Takes the whole result over, replacing the one kept (see the header comment).
  void KeepResult(std::unique_ptr<TNestResult> Result);
  std::unique_ptr<TNestResult> TakeResult();
  // Runs Read on the result kept and answers true; answers false (Read not run) when none is kept.
  bool ReadResult(const std::function<void(const TNestResult&)>& Read) const;
  std::uint64_t KeptCount() const { return FKeptCount.load(); }

  static std::atomic<bool> FNeedRefresh;
  static std::atomic<bool> FKeepResult;

 private:
  // Waits while the state is Busy, then sets Next, in one locked step per round.
  void WaitAndSet(std::uint8_t Busy, std::uint8_t Next);

  mutable std::shared_mutex FRwLocker;
  std::uint8_t FUpdated = 0;  // guarded by FRwLocker
  std::string FNestInfo;
  std::unique_ptr<TNestedPlateResult> FNestSnap;
  std::mutex FWriterLock;  // serialises UpdateInfo and Initialize
  mutable std::mutex FResultLock;
  std::unique_ptr<TNestResult> FResult;  // guarded by FResultLock
  std::atomic<std::uint64_t> FKeptCount{0};
};

// NFPs by integer key; every operation holds the dictionary's lock, records are copied in and out.
class TNFPDict {
 public:
  // Stores a copy under the key, replacing an earlier one.
  void TryAdd(std::int32_t Key, const TNFP& NFP);
  // A copy of the record under the key; false (NFP untouched) when absent.
  bool TryGet(std::int32_t Key, TNFP& NFP) const;
  void ClearAll();

 private:
  mutable TCriticalSection FCriticalSection;
  std::unordered_map<std::int32_t, TNFP> FDict;  // guarded by FCriticalSection
};

}  // namespace quorvan
