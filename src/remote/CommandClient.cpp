#include "remote/CommandClient.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/appsys/AppSys.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StdErr.h"

extern char** environ;

namespace quorvan {

namespace {

constexpr std::int64_t kCancelPollMs = 10;

// The signals that stop the host, and the process groups of the live programs that their handler
// kills. A slot holds a group's id from its start until just before its program is reaped.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kStopSignalCount = std::size(kStopSignals);
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<unsigned>::is_always_lock_free);
std::atomic<pid_t> gLiveGroups[8];
std::atomic<int> gHandlersKilling{0};  // handlers between reading the slots and signalling
// Stop signals taken so far. A program whose start overlaps one may have missed the handler's
// look at the slots; its starter kills it (see SendRequest).
std::atomic<unsigned> gStopSignalsTaken{0};

// The handlers in place, under gGuardMutex. gPrev[i] is what our handler passes kStopSignals[i]
// on to; it is written only while our handler is not in that signal's chain.
std::mutex gGuardMutex;
int gGuardUsers = 0;
struct sigaction gPrev[kStopSignalCount];
bool gInChain[kStopSignalCount] = {};

// Async-signal-safe only: kill, sigaction, raise, atomics.
void OnStopSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  gStopSignalsTaken.fetch_add(1);
  gHandlersKilling.fetch_add(1);
  for (std::atomic<pid_t>& group : gLiveGroups) {
    const pid_t pgid = group.load();
    if (pgid > 0) ::kill(-pgid, SIGKILL);
  }
  gHandlersKilling.fetch_sub(1);
  std::size_t i = 0;
  while (i < kStopSignalCount && kStopSignals[i] != sig) ++i;
  if (i < kStopSignalCount) {
    const struct sigaction& prev = gPrev[i];
    if ((prev.sa_flags & SA_SIGINFO) != 0) {
      if (prev.sa_sigaction != nullptr) prev.sa_sigaction(sig, info, context);
    } else if (prev.sa_handler == SIG_DFL) {
      // The default course: the signal, blocked while this handler runs, ends the process when
      // the handler returns.
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      ::sigaction(sig, &dfl, nullptr);
      ::raise(sig);
    } else if (prev.sa_handler != SIG_IGN) {
      prev.sa_handler(sig);
    }
  }
  errno = savedErrno;
}

bool IsOurHandler(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) != 0 && a.sa_sigaction == &OnStopSignal;
}

// Puts our handler in place for each stop signal that is not ignored, once for all live groups.
void HoldStopHandlers() {
  std::lock_guard<std::mutex> lock(gGuardMutex);
  if (gGuardUsers++ > 0) return;
  struct sigaction ours {};
  ours.sa_sigaction = &OnStopSignal;
  ours.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&ours.sa_mask);
  for (int sig : kStopSignals) sigaddset(&ours.sa_mask, sig);
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    if (gInChain[i]) continue;  // still called by a handler put on top of ours
    struct sigaction cur {};
    if (::sigaction(kStopSignals[i], nullptr, &cur) != 0) continue;
    if ((cur.sa_flags & SA_SIGINFO) == 0 && cur.sa_handler == SIG_IGN) continue;
    gPrev[i] = cur;
    if (::sigaction(kStopSignals[i], &ours, nullptr) == 0) gInChain[i] = true;
  }
}

// Puts the previous handlers back when the last live group is reaped, where ours is still the
// one in place.
void DropStopHandlers() {
  std::lock_guard<std::mutex> lock(gGuardMutex);
  if (--gGuardUsers > 0) return;
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    struct sigaction cur {};
    if (gInChain[i] && ::sigaction(kStopSignals[i], nullptr, &cur) == 0 && IsOurHandler(cur) &&
        ::sigaction(kStopSignals[i], &gPrev[i], nullptr) == 0)
      gInChain[i] = false;
  }
}

// Records a live group for the handlers; answers its slot, or -1 when all are taken.
int RecordGroup(pid_t pgid) {
  for (std::size_t i = 0; i < std::size(gLiveGroups); ++i) {
    pid_t none = 0;
    if (gLiveGroups[i].compare_exchange_strong(none, pgid)) return static_cast<int>(i);
  }
  return -1;
}

// Clears the slot and waits out a handler that may have read it, so that once this returns no
// handler signals the group (whose program may then be reaped and its id reused).
void ClearGroup(int slot) {
  if (slot >= 0) gLiveGroups[slot].store(0);
  while (gHandlersKilling.load() != 0) ::sched_yield();
}

}  // namespace

void TCommandCloudClient::SendRequest(const std::string& ArchivePath, const std::string& ResultPath,
                                      std::int32_t Seconds) {
  std::vector<std::string> args{FProgram, ArchivePath, ResultPath, std::to_string(Seconds)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program leads a process group of its own, so that a cancel reaches what it starts too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = 0;
  int slot = -1;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStarted || FCancelled) {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attr);
      if (FCancelled && !FStarted) {
        FErrMsg = "cancelled";
        FState.store(2);
      }
      return;
    }
    FStarted = true;
    // The stop handlers are in place before the group exists, so that it is covered from the
    // moment its id is recorded.
    HoldStopHandlers();
    const unsigned stopsBefore = gStopSignalsTaken.load();
    rc = ::posix_spawn(&pid, FProgram.c_str(), &actions, &attr, argv.data(), environ);
    if (rc == 0) {
      FPid = pid;
      slot = RecordGroup(pid);
      // The program runs from the spawn on, but the handlers see its group only from here: a
      // stop signal taken in between (a loaded machine can run the whole start of a script
      // first) has not killed it, so it is killed now, as it would have been.
      if (gStopSignalsTaken.load() != stopsBefore) ::killpg(pid, SIGKILL);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    DropStopHandlers();
    std::lock_guard<std::mutex> lock(FMutex);
    FErrMsg = "cannot start " + FProgram + ": " + std::strerror(rc);
    FState.store(2);
    return;
  }
  // Wait without reaping: until the program is reaped below (under the lock), its id names its
  // process group and no other process, so a cancel never signals a reused id.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(FMutex);
  ClearGroup(slot);
  // A cancelled program's group goes with it: whatever it started and left running is killed.
  if (FCancelled) ::killpg(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = 0;
  DropStopHandlers();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && FileExists(ResultPath)) {
    FErrMsg.clear();
    FState.store(1);
    return;
  }
  if (WIFEXITED(status))
    FErrMsg = "exit status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    FErrMsg = "killed by signal " + std::to_string(WTERMSIG(status));
  else
    FErrMsg = "ended without a result";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) FErrMsg = "no result file";
  FState.store(2);
}

void TCommandCloudClient::CancelRequest() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FCancelled = true;
    if (FPid <= 0) return;
    ::killpg(FPid, SIGTERM);
  }
  for (std::int64_t waited = 0; waited < CancelGraceMs; waited += kCancelPollMs) {
    Clock().SleepMs(kCancelPollMs);
    std::lock_guard<std::mutex> lock(FMutex);
    if (FPid <= 0) return;  // reaped, its group killed
  }
  std::lock_guard<std::mutex> lock(FMutex);
  if (FPid > 0) ::killpg(FPid, SIGKILL);
}

void TCommandCloudClient::GetErrMsg(std::string& Msg) {
  std::lock_guard<std::mutex> lock(FMutex);
  Msg = FErrMsg;
}

void TCommandCloudClient::SetDebugString(const std::string& Text) { WriteStdErrLine("remote report:" + Text); }

void TCommandCloudClient::SetDebugJson(const std::string& Text) { WriteStdErrLine("remote log: " + Text); }

bool TCommandCloudClient::Implements(const TGUID& iid) const {
  return InterfaceIs<ICloudEngineRequest>(iid) || TInterfacedObject::Implements(iid);
}

std::shared_ptr<TCommandCloudClient> RegisterCommandClient(const std::string& Program) {
  auto client = std::make_shared<TCommandCloudClient>(Program);
  AppSys().RegisterObject<IInterface>(CloudClientObjectName, std::static_pointer_cast<IInterface>(client));
  return client;
}

}  // namespace quorvan
