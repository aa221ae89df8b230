// Threads: the thread base class TThread and the one-closure thread TDummyThread.
//
// TThread contract:
// - A new thread object is created suspended; Start runs Execute on a new thread, once (a second
//   Start raises ENestError). Call Start only when the object is fully built: from the last line
//   of the most-derived constructor or by the owner afterwards.
// - Terminate sets the atomic Terminated flag; Execute polls it and returns. Nothing else stops a
//   thread.
// - Stop token: RequestStop sets the thread's own atomic stop request. While its body runs, the
//   request is named by a thread-local pointer, so the stop tests of the code the body calls
//   (CurrentStopRequested, CurrentStopToken) see it without being handed the thread. On a thread
//   that runs no TThread body (the job driver's) there is no token: CurrentStopRequested is false
//   and CurrentStopToken null. The request is never cleared; Terminate does not set it. A helper
//   thread of a body adopts the body's token with TStopTokenScope.
// - WaitFor joins the thread. It returns at once for a thread never started (Suspended) and for
//   one already joined; several threads may wait at once. A thread waiting for itself raises
//   ENestError. WaitFor(TimeoutMs) waits at most that long on the replaceable clock (polling
//   Finished every 10 ms of Clock().SleepMs): true, the thread joined, when it finished (or never
//   started); false when the time ran out first.
// - No exception leaves Execute: the body's exception is caught and kept; after the join
//   FatalException holds it (nullptr when the body returned normally) and FatalMessage its text.
// - Finished turns true when Execute has returned (or raised); Suspended is true until Start.
// - The destructor sets Terminated and waits. A derived class whose Execute uses its own members
//   must call Terminate and WaitFor in its own destructor, before those members go.
// - A name set before Start names the thread (truncated to 15 bytes for the system); the
//   priority is best effort: it maps onto the thread's nice value (lowest +10, normal 0, above
//   normal -5, highest -10, relative to the process's nice value at start-up) and a refusal of
//   the system (raising needs privileges) is ignored. tpIdle is the lowest the system offers:
//   the idle scheduling class (SCHED_IDLE, run only when nothing else wants the processor), or
//   nice 19 where that class is refused; any other priority takes the thread back to the normal
//   class. It may be set before Start, by the thread itself or by another thread.
//
// TDummyThread runs one closure once: with createSuspended false it starts at once; WaitFor,
// Finished and FatalException work as for every thread; the destructor waits for the closure.
// An exception of the closure is written to the error log ("Error in TDummyThread: <text>") and
// kept as FatalException; it never leaves the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quorvan {

enum TThreadPriority { tpLowest, tpNormal, tpAboveNormal, tpHighest, tpIdle };

// Names the calling thread for debuggers and the system (first 15 bytes, cut at a UTF-8
// character boundary); failure is ignored.
void SetCurrentThreadName(const std::string& name);

// The system's id of the calling thread.
long CurrentThreadId();
// Gives the calling thread the scheduling class and nice value that thread Tid has now (best
// effort: a refusal of the system or a thread gone is ignored), so that a helper working for
// another thread runs at its priority.
void FollowThreadPriority(long Tid);

class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  void RequestStop() { FStopRequest.store(true); }
  bool StopRequested() const { return FStopRequest.load(); }
  // The stop token of the body running on the calling thread (null on any other thread).
  static const std::atomic<bool>* CurrentStopToken();
  static bool CurrentStopRequested();
  void WaitFor();
  bool WaitFor(std::int64_t TimeoutMs);

  bool Suspended() const { return !FStarted.load(); }
  bool Finished() const { return FFinished.load(); }

  // The exception that ended Execute; read after WaitFor (or once Finished is true).
  std::exception_ptr FatalException() const;
  // Its what() text ("unknown exception" for a non-standard one); empty when none.
  std::string FatalMessage() const;

  void SetName(const std::string& name);
  std::string Name() const;
  void SetPriority(TThreadPriority priority);
  TThreadPriority Priority() const { return static_cast<TThreadPriority>(FPriority.load()); }

  // Names the calling thread (see SetCurrentThreadName).
  static void NameThreadForDebugging(const std::string& name) { SetCurrentThreadName(name); }

 protected:
  virtual void Execute() = 0;

 private:
  void Run();

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStopRequest{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<int> FPriority{tpNormal};
  std::atomic<long> FTid{0};  // system thread id while Execute runs, else 0
  std::mutex FJoinMutex;      // guards FThread (start and join)
  std::thread FThread;
  mutable std::mutex FStateMutex;  // guards the fields below
  std::string FName;
  std::exception_ptr FFatal;
  std::string FFatalMessage;
};

// Names Token (may be null) as the calling thread's stop token while the scope lives; the earlier
// one comes back after.
class TStopTokenScope {
 public:
  explicit TStopTokenScope(const std::atomic<bool>* Token);
  ~TStopTokenScope();
  TStopTokenScope(const TStopTokenScope&) = delete;
  TStopTokenScope& operator=(const TStopTokenScope&) = delete;

 private:
  const std::atomic<bool>* FPrevious;
};

class TDummyThread final : public TThread {
 public:
  explicit TDummyThread(std::function<void()> proc, bool createSuspended = false);
  ~TDummyThread() override;

 protected:
  void Execute() override;

 private:
  std::function<void()> FProc;
};

using TOneClosureThread = TDummyThread;

}  // namespace quorvan
