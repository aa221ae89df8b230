#include "remote/CommandClient.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/appsys/AppSys.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StdErr.h"
#include "platform/rtl/StopSignals.h"
#include "remote/TaskWriter.h"

extern char** environ;

namespace quorvan {

namespace {

constexpr std::int64_t kCancelPollMs = 10;
constexpr char PasswordVariable[] = "QUORVAN_REMOTE_PASSWORD";

std::atomic<void (*)(pid_t)> gSpawnedHook{nullptr};

// The process groups of the live programs, which the stop signals' handler kills. A slot holds a
// group's id from its start until just before its program is reaped.
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<pid_t> gLiveGroups[8];
std::atomic<int> gHandlersKilling{0};  // handlers between reading the slots and signalling
// Starts under way (from just before the spawn to the recording of the new group) and stop
// signals being handled. Each side looks at the other after counting itself in: a handler waits
// for the starts under way, so that it never misses a group that exists but is not recorded yet;
// a start waits while a handler runs, so that no program starts after the handler has killed the
// groups and before the process ends. A start runs with the stop signals blocked on its thread,
// so that no handler waits for it there. A handler whose course ends the process never counts
// itself out.
std::atomic<int> gStarting{0};
std::atomic<int> gStopping{0};

void OnStopSignal(int sig, siginfo_t* info, void* context);
constinit TStopSignalChain gChain(&OnStopSignal);

// Async-signal-safe only: kill, sched_yield, sigaction, raise, atomics.
void OnStopSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  gStopping.fetch_add(1);
  while (gStarting.load() != 0) ::sched_yield();
  gHandlersKilling.fetch_add(1);
  for (std::atomic<pid_t>& group : gLiveGroups) {
    const pid_t pgid = group.load();
    if (pgid > 0) ::kill(-pgid, SIGKILL);
  }
  gHandlersKilling.fetch_sub(1);
  switch (gChain.Previous(sig)) {
    case TStopSignalChain::TPrevious::Handler:
      gChain.CallPrevious(sig, info, context);
      break;
    case TStopSignalChain::TPrevious::Default:
      TStopSignalChain::EndByDefault(sig);
      break;
    case TStopSignalChain::TPrevious::Ignored:
      break;
  }
  gStopping.fetch_sub(1);
  errno = savedErrno;
}

// Counts a start in once no stop signal is being handled.
void BeginStart() {
  for (;;) {
    gStarting.fetch_add(1);
    if (gStopping.load() == 0) return;
    gStarting.fetch_sub(1);
    while (gStopping.load() != 0) ::sched_yield();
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
  std::int64_t seconds = std::max<std::int64_t>(0, Seconds);
  if (FDeadlineMs >= 0) seconds = std::min(seconds, std::max<std::int64_t>(0, (FDeadlineMs - Clock().NowMs()) / 1000));
  // A program is never started with SECONDS 0 (which many read as no limit): with less than a
  // whole second left it is not started at all.
  if (seconds < 1) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStarted) return;
    FStarted = true;
    FErrMsg = FCancelled ? "cancelled" : "not started: less than a second left";
    FState.store(2);
    return;
  }
  std::vector<std::string> args{FProgram, ArchivePath, ResultPath, std::to_string(seconds)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The process's environment with the archive password in place of any it held.
  std::string password = std::string(PasswordVariable) + "=" + RemoteArchivePassword();
  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, PasswordVariable, sizeof PasswordVariable - 1) != 0 ||
        (*e)[sizeof PasswordVariable - 1] != '=')
      envp.push_back(*e);
  envp.push_back(password.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program leads a process group of its own, so that a cancel reaches what it starts too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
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
    // moment its id is recorded; a stop signal taken meanwhile waits for that (BeginStart). The
    // program starts with this thread's signal mask as it was before the start blocked the stops.
    gChain.Hold();
    const sigset_t stops = StopSignalSet();
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, &stops, &mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    BeginStart();
    rc = ::posix_spawn(&pid, FProgram.c_str(), &actions, &attr, argv.data(), envp.data());
    if (rc == 0) {
      FPid = pid;
      if (void (*hook)(pid_t) = gSpawnedHook.load()) hook(pid);
      slot = RecordGroup(pid);
    }
    gStarting.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    gChain.Drop();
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
  // The program's group goes with it, whether it ended by itself or was cancelled: whatever it
  // started and left running is killed (its id is still the group's: the program is not reaped).
  ::killpg(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = 0;
  gChain.Drop();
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

void TCommandCloudClient::SetSpawnedHook(void (*Hook)(pid_t)) { gSpawnedHook.store(Hook); }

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

std::shared_ptr<TCommandCloudClient> RegisterCommandClient(const std::string& Program, std::int64_t DeadlineMs) {
  auto client = std::make_shared<TCommandCloudClient>(Program, DeadlineMs);
  AppSys().RegisterObject<IInterface>(CloudClientObjectName, std::static_pointer_cast<IInterface>(client));
  return client;
}

}  // namespace quorvan
