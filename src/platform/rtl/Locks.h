// Locks: the re-entrant critical section and the two multi-reader single-writer locks.
//
// TCriticalSection is a re-entrant mutex: the thread that holds it may enter it again and must
// leave it as often as it entered. TCSGuard enters it for the lifetime of a scope.
//
// TRWLock is the plain multi-reader lock (std::shared_mutex): many readers or one writer, not
// re-entrant in either mode (a thread that holds it must not ask for it again) and without
// upgrade. Use it where no holder re-enters.
//
// TMultiReadExclusiveWriteSynchronizer is the re-entrant multi-reader lock:
// - reads nest: a thread that holds a read may read again at once, even while a writer waits;
// - the writer may write again (writes nest) and may read while it writes; such reads end with
//   EndRead as usual, before or after its EndWrite (a read still held at the last EndWrite
//   turns into a plain read hold);
// - a reader may ask for the write lock: while it waits it gives up all its read holds, so that
//   two readers that upgrade at once never deadlock (one writes, then the other); when it leaves
//   the write lock (its last EndWrite) it holds its reads again without waiting;
// - BeginWrite answers true when no other thread held the write lock between the call and the
//   moment this thread got it, false when another writer ran meanwhile; an upgrading reader that
//   gets false must assume that what it read has changed. A nested BeginWrite answers true.
// - new readers wait while a writer waits (writers are not starved); so a thread that holds a
//   read must not wait for another thread that needs a fresh read of the same lock.
// Every End must match a Begin of the same thread; a mismatch raises EAssertionFailed.
//
// TReadGuard and TWriteGuard hold either multi-reader lock for the lifetime of a scope.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace quorvan {

class TCriticalSection {
 public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }

 private:
  std::recursive_mutex FMutex;
};

class TCSGuard {
 public:
  explicit TCSGuard(TCriticalSection& cs) : FCS(cs) { FCS.Enter(); }
  ~TCSGuard() { FCS.Leave(); }
  TCSGuard(const TCSGuard&) = delete;
  TCSGuard& operator=(const TCSGuard&) = delete;

 private:
  TCriticalSection& FCS;
};

class TRWLock {
 public:
  void BeginRead() { FMutex.lock_shared(); }
  void EndRead() { FMutex.unlock_shared(); }
  void BeginWrite() { FMutex.lock(); }
  void EndWrite() { FMutex.unlock(); }

 private:
  std::shared_mutex FMutex;
};

class TMultiReadExclusiveWriteSynchronizer {
 public:
  void BeginRead();
  void EndRead();
  // True when no other writer held the lock between this call and the acquisition (see above).
  bool BeginWrite();
  void EndWrite();

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::thread::id FWriter;           // the writing thread; meaningful while FWriteDepth > 0
  int FWriteDepth = 0;               // nesting of the writer's BeginWrite calls
  int FWriterReads = 0;              // reads the writer began while writing and has not ended
  int FWriterSavedReads = 0;         // reads the writer held when it asked to write
  int FWaitingWriters = 0;
  std::uint64_t FWriteCount = 0;     // number of write acquisitions (outermost) so far
  std::unordered_map<std::thread::id, int> FReads;  // read holds of the threads other than the writer
};

template <class TLock>
class TReadGuard {
 public:
  explicit TReadGuard(TLock& lock) : FLock(lock) { FLock.BeginRead(); }
  ~TReadGuard() { FLock.EndRead(); }
  TReadGuard(const TReadGuard&) = delete;
  TReadGuard& operator=(const TReadGuard&) = delete;

 private:
  TLock& FLock;
};

template <class TLock>
class TWriteGuard {
 public:
  explicit TWriteGuard(TLock& lock) : FLock(lock) {
    if constexpr (std::is_same_v<decltype(lock.BeginWrite()), bool>) FNoOtherWriter = FLock.BeginWrite();
    else FLock.BeginWrite();
  }
  ~TWriteGuard() { FLock.EndWrite(); }
  TWriteGuard(const TWriteGuard&) = delete;
  TWriteGuard& operator=(const TWriteGuard&) = delete;
  // What BeginWrite answered (always true for the plain lock, which cannot tell).
  bool NoOtherWriter() const { return FNoOtherWriter; }

 private:
  TLock& FLock;
  bool FNoOtherWriter = true;
};

}  // namespace quorvan
