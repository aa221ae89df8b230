// A handler of our own in front of the stop signals, which passes each signal on to the course it
// had before.
//
// Contract of the unit:
// - The stop signals are SIGHUP, SIGINT, SIGQUIT and SIGTERM (StopSignals).
// - TStopSignalChain holds one handler (SA_SIGINFO, SA_RESTART, the four signals blocked while it
//   runs). The first Hold puts it in place for each stop signal that the process does not ignore
//   (an ignored signal stays ignored and is left alone); the last Drop puts back what was there,
//   where ours is still the disposition in place. Where another handler was put on top of ours
//   meanwhile, ours stays in that handler's chain (it is called through it, and the next Hold
//   finds it there and keeps it). Hold and Drop may come from any thread (a mutex orders them);
//   they are no signal handler's business.
// - The course each signal had before (a handler to call, or the default action) is published to
//   the handler through lock-free atomics, stored before ours is put in place (release) and
//   loaded by the handler (acquire), so that the order the kernel gives is plain to the memory
//   model and to ThreadSanitizer too.
// - In the handler (async-signal-safe): Previous answers that course (Handler or Default; Ignored
//   only for a signal that is no stop signal, since an ignored one never reaches ours);
//   CallPrevious calls the previous handler with the handler's own arguments; EndByDefault ends
//   the process by the default action of the signal (a stop signal's ends the process) from
//   inside the handler: the disposition is reset, the signal unblocked for the calling thread and
//   raised, so the handler does not return and no code of the process runs after it (should the
//   process live on all the same, it returns).
// - An instance is meant to live for the whole process (a namespace-scope object, constant
//   initialised, so that no handler ever meets it unmade).
#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>

namespace quorvan {

inline constexpr int StopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
inline constexpr std::size_t StopSignalCount = std::size(StopSignals);

// The position of sig in StopSignals, or StopSignalCount when it is none of them.
std::size_t StopSignalIndex(int sig);

// The set of the four stop signals.
sigset_t StopSignalSet();

class TStopSignalChain {
 public:
  using THandler = void (*)(int, siginfo_t*, void*);
  enum class TPrevious { Default, Ignored, Handler };

  explicit constexpr TStopSignalChain(THandler Handler) : FHandler(Handler) {}
  TStopSignalChain(const TStopSignalChain&) = delete;
  TStopSignalChain& operator=(const TStopSignalChain&) = delete;

  void Hold();
  void Drop();

  // Async-signal-safe, for the handler.
  TPrevious Previous(int sig) const;
  void CallPrevious(int sig, siginfo_t* info, void* context) const;
  static void EndByDefault(int sig);

 private:
  static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  // What FPrevKind holds.
  static constexpr int kDefault = 0, kPlain = 1, kSigInfo = 2;

  THandler FHandler;
  // Under FMutex.
  std::mutex FMutex;
  int FUsers = 0;
  struct sigaction FSaved[StopSignalCount] = {};
  bool FInChain[StopSignalCount] = {};
  // Published for the handler: the previous handler's address and its kind (stored last).
  std::atomic<std::uintptr_t> FPrevAction[StopSignalCount] = {};
  std::atomic<int> FPrevKind[StopSignalCount] = {};
};

}  // namespace quorvan
