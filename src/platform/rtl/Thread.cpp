/*
 * Runs a virtual Execute on a std::thread and keeps its outcome for the owner. Start launches Run,
 * which publishes the thread id, applies priority and name, sets the thread-local stop token,
 * calls Execute and stores any exception before it raises Finished. FJoinMutex orders start and
 * join, FStateMutex guards name and outcome, and the flags are atomics that can be polled without
 * a lock. Priority changes act on the kernel's thread id, which is nonzero only while Run is at
 * work.
 */
#include "platform/rtl/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/log/ErrorLog.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

long CurrentTid() { return static_cast<long>(::syscall(SYS_gettid)); }

// The stop request of the TThread body running on this thread.
thread_local const std::atomic<bool>* tStopToken = nullptr;

// The value is read once and kept, so later priorities do not add up on each other. As getpriority
// may rightly return -1, only errno tells a failure, which counts as 0.
int ProcessBaseNice() {
  static const int base = [] {
    errno = 0;
    int n = ::getpriority(PRIO_PROCESS, 0);
    return errno != 0 ? 0 : n;
  }();
  return base;
}

void ApplyPriority(long tid, int priority) {
  // Indexed by tpLowest to tpHighest. With a base of 5, tpHighest gives -5; with a base of 15,
  // tpLowest gives 25, clamped to 19.
  static const int delta[] = {10, 0, -5, -10};
  if (tid == 0 || priority < tpLowest || priority > tpIdle) return;
  const sched_param param{};
  if (priority == tpIdle) {
    if (::sched_setscheduler(static_cast<pid_t>(tid), SCHED_IDLE, &param) != 0)
      (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19);  // refusal ignored
    return;
  }
  // The idle class has to be left first, since a nice value alone does not bring the thread back
  // to normal scheduling.
  if (::sched_getscheduler(static_cast<pid_t>(tid)) == SCHED_IDLE)
    (void)::sched_setscheduler(static_cast<pid_t>(tid), SCHED_OTHER, &param);
  int nice = std::clamp(ProcessBaseNice() + delta[priority], -20, 19);
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);  // refusal ignored
}

}  // namespace

long CurrentThreadId() { return CurrentTid(); }

void FollowThreadPriority(long Tid) {
  const long self = CurrentTid();
  if (Tid == 0 || Tid == self) return;
  const int policy = ::sched_getscheduler(static_cast<pid_t>(Tid));
  // errno is cleared because -1 is also a valid nice value.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(Tid));
  if (policy < 0 || errno != 0) return;
  const sched_param param{};
  if (::sched_getscheduler(static_cast<pid_t>(self)) != policy)
    (void)::sched_setscheduler(static_cast<pid_t>(self), policy, &param);  // refusal ignored
  errno = 0;
  const int mine = ::getpriority(PRIO_PROCESS, static_cast<id_t>(self));
  if (errno == 0 && mine != nice) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(self), nice);
}

void SetCurrentThreadName(const std::string& name) {
  // Linux takes at most 15 bytes and a terminating zero; pthread_setname_np refuses a longer name
  // outright.
  std::string cut = name.substr(0, 15);
  // Take 14 ASCII letters and a two-byte character: byte 15 is a continuation byte, so n steps
  // back to 14, where the lead byte stands, and the whole character is dropped.
  if (cut.size() < name.size()) {
    // Do not cut inside a UTF-8 character: drop continuation bytes and the lead byte they follow.
    std::size_t n = cut.size();
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    cut.resize(n);
  }
  (void)::pthread_setname_np(::pthread_self(), cut.c_str());
}

// Fixes the base nice value now, before a priority set through this object can alter what is read.
TThread::TThread() { (void)ProcessBaseNice(); }

TThread::~TThread() {
  Terminate();
  std::lock_guard<std::mutex> lock(FJoinMutex);
  if (!FThread.joinable()) return;
  // Joining itself would fail, and a std::thread destroyed while joinable ends the process, hence
  // the detach.
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();  // destroyed from its own body: nobody can join it
    return;
  }
  try {
    FThread.join();
  } catch (...) {
  }
}

void TThread::Start() {
  std::lock_guard<std::mutex> lock(FJoinMutex);
  if (FStarted.load()) throw ENestError("[Error] TThread.Start: thread already started");
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    throw ENestError(std::string("[Error] TThread.Start: ") + e.what());
  }
  // Set only after the thread was created, so a failed Start leaves the object suspended and may
  // be tried again.
  FStarted.store(true);
}

void TThread::WaitFor() {
  // The lock is held through the join: other waiters queue here and then find nothing left to
  // join.
  std::lock_guard<std::mutex> lock(FJoinMutex);
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id())
    throw ENestError("[Error] TThread.WaitFor: a thread cannot wait for itself");
  FThread.join();
}

bool TThread::WaitFor(std::int64_t TimeoutMs) {
  if (FStarted.load() && !FFinished.load()) {
    const std::int64_t start = Clock().NowMs();
    while (!FFinished.load()) {
      // The time is tested before sleeping, so a time-out of 0 returns false at once while the
      // body still runs.
      if (Clock().NowMs() - start >= TimeoutMs) return false;
      Clock().SleepMs(10);
    }
  }
  WaitFor();
  return true;
}

const std::atomic<bool>* TThread::CurrentStopToken() { return tStopToken; }

bool TThread::CurrentStopRequested() { return tStopToken != nullptr && tStopToken->load(std::memory_order_relaxed); }

TStopTokenScope::TStopTokenScope(const std::atomic<bool>* Token) : FPrevious(tStopToken) { tStopToken = Token; }

TStopTokenScope::~TStopTokenScope() { tStopToken = FPrevious; }

std::exception_ptr TThread::FatalException() const {
  std::lock_guard<std::mutex> lock(FStateMutex);
  return FFatal;
}

std::string TThread::FatalMessage() const {
  std::lock_guard<std::mutex> lock(FStateMutex);
  return FFatalMessage;
}

void TThread::SetName(const std::string& name) {
  std::lock_guard<std::mutex> lock(FStateMutex);
  FName = name;
}

std::string TThread::Name() const {
  std::lock_guard<std::mutex> lock(FStateMutex);
  return FName;
}

void TThread::SetPriority(TThreadPriority priority) {
  // Stored before the id is read, while Run stores the id before it reads the priority. Whichever
  // comes first, at least one side sees the other's value, so a priority set during start-up is
  // not lost.
  FPriority.store(priority);
  ApplyPriority(FTid.load(), priority);
}

void TThread::Run() {
  FTid.store(CurrentTid());
  if (FPriority.load() != tpNormal) ApplyPriority(FTid.load(), FPriority.load());
  std::string name = Name();
  if (!name.empty()) SetCurrentThreadName(name);
  std::exception_ptr fatal;
  std::string message;
  tStopToken = &FStopRequest;
  try {
    Execute();
  } catch (const std::exception& e) {
    fatal = std::current_exception();
    message = e.what();
    if (message.empty()) message = "unknown exception";
  } catch (...) {
    fatal = std::current_exception();
    message = "unknown exception";
  }
  tStopToken = nullptr;
  {
    // The outcome is stored before FFinished is set, so whoever sees Finished can already read the
    // exception.
    std::lock_guard<std::mutex> lock(FStateMutex);
    FFatal = fatal;
    FFatalMessage = message;
  }
  // From here SetPriority only records the value; the system may give the old id to another
  // thread.
  FTid.store(0);
  FFinished.store(true);
}

TDummyThread::TDummyThread(std::function<void()> proc, bool createSuspended) : FProc(std::move(proc)) {
  // Starting from the constructor works because FProc is already built and the class is final, so
  // Execute cannot be overridden further.
  if (!createSuspended) Start();
}

TDummyThread::~TDummyThread() {
  try {
    // The wait must happen here: FProc is destroyed before the base destructor runs, and the
    // closure may still be using it.
    WaitFor();
  } catch (...) {
    // destroyed from its own closure: the base destructor lets the thread run out
  }
}

void TDummyThread::Execute() {
  // An empty closure counts as a normal end, without an exception.
  if (!FProc) return;
  try {
    FProc();
  } catch (const std::exception& e) {
    TCerr::W(std::string("Error in TDummyThread: ") + e.what());
    throw;  // kept as the thread's FatalException
  } catch (...) {
    TCerr::W("Error in TDummyThread: unknown exception");
    throw;
  }
}

}  // namespace quorvan
