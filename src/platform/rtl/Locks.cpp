/*
 * Keeps the lock's state in counters guarded by a mutex that is held only while they change, not
 * for the length of a read or write. Threads that must wait share one condition variable, so
 * wake-ups go to all of them and each tests its own condition again. The writer's reads are
 * counted outside FReads, which stays empty while a thread writes.
 */
#include "platform/rtl/Locks.h"

#include "platform/rtl/NestError.h"

namespace quorvan {

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(FMutex);
  if (FWriteDepth > 0 && FWriter == me) {
    ++FWriterReads;
    return;
  }
  auto it = FReads.find(me);
  if (it != FReads.end()) {
    ++it->second;  // a nested read never waits, or a waiting writer would deadlock with it
    return;
  }
  FChanged.wait(lock, [this] { return FWriteDepth == 0 && FWaitingWriters == 0; });
  FReads.emplace(me, 1);
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const auto me = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(FMutex);
  if (FWriteDepth > 0 && FWriter == me) {
    // Two reads, BeginWrite, one more read, then two EndRead calls: the first takes FWriterReads
    // to 0, the second FWriterSavedReads to 1, and the last EndWrite leaves one read held.
    if (FWriterReads > 0) --FWriterReads;
    else {
      QV_ASSERT(FWriterSavedReads > 0, "[Error] TMultiReadExclusiveWriteSynchronizer.EndRead: no read held");
      --FWriterSavedReads;
    }
    return;
  }
  auto it = FReads.find(me);
  QV_ASSERT(it != FReads.end(), "[Error] TMultiReadExclusiveWriteSynchronizer.EndRead: no read held");
  // Writers wait for FReads to be empty, so ending a nested read need not wake them.
  if (--it->second == 0) {
    FReads.erase(it);
    FChanged.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(FMutex);
  if (FWriteDepth > 0 && FWriter == me) {
    ++FWriteDepth;
    return true;
  }
  int saved = 0;
  auto it = FReads.find(me);
  if (it != FReads.end()) {
    // Give the reads up while waiting: another upgrading reader can then get through.
    saved = it->second;
    FReads.erase(it);
    FChanged.notify_all();
  }
  // Read under the same hold of the mutex that gave up the reads, so no later acquisition by
  // another writer goes unnoticed.
  const std::uint64_t seen = FWriteCount;
  ++FWaitingWriters;
  FChanged.wait(lock, [this] { return FWriteDepth == 0 && FReads.empty(); });
  --FWaitingWriters;
  FWriter = me;
  FWriteDepth = 1;
  FWriterReads = 0;
  FWriterSavedReads = saved;
  const bool noOtherWriter = FWriteCount == seen;
  ++FWriteCount;
  return noOtherWriter;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const auto me = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(FMutex);
  QV_ASSERT(FWriteDepth > 0 && FWriter == me,
            "[Error] TMultiReadExclusiveWriteSynchronizer.EndWrite: no write held");
  if (--FWriteDepth > 0) return;
  const int reads = FWriterReads + FWriterSavedReads;
  FWriter = std::thread::id();
  FWriterReads = 0;
  FWriterSavedReads = 0;
  if (reads > 0) FReads.emplace(me, reads);  // regained at once: no writer can be in now
  FChanged.notify_all();
}

}  // namespace quorvan
