#include "remote/CommandClient.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/appsys/AppSys.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StdErr.h"

extern char** environ;

namespace quorvan {

namespace {

constexpr std::int64_t kCancelPollMs = 10;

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
    rc = ::posix_spawn(&pid, FProgram.c_str(), &actions, &attr, argv.data(), environ);
    if (rc == 0) FPid = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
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
  // A cancelled program's group goes with it: whatever it started and left running is killed.
  if (FCancelled) ::killpg(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = 0;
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
