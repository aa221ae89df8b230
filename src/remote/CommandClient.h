// A remote client that runs a local program: the command-line host's ICloudEngineRequest.
//
// Contract of the unit:
// - SendRequest starts the program (a path; no shell, no search of PATH) through posix_spawn with
//   the three arguments archive path, result path and seconds, stdin from /dev/null and the
//   process's own environment with QUORVAN_REMOTE_PASSWORD set to the archive password in use
//   (RemoteArchivePassword of remote/TaskWriter.h, the built-in default too: the password reaches
//   the program only there, never on the command line), as the leader of a process group of its
//   own, and waits for it. The seconds are those the program has before the host ends it: the
//   ones handed over, no more than the whole seconds left before the host's deadline when one is
//   given (on the replaceable clock). With less than one whole second the program is not started
//   (never with SECONDS 0, which many programs read as "no limit"): the state is 2 with the error
//   "not started: less than a second left". A second SendRequest, or one after CancelRequest,
//   starts nothing.
// - GetState: 0 before the program has ended, 1 when it exited with 0 and the result file exists,
//   2 otherwise. GetErrMsg: "exit status N", "killed by signal N", "cannot start PROG: reason" or
//   the text of a program not started (empty while running or after success).
// - CancelRequest sends SIGTERM to the program's process group while the program is not reaped,
//   and SIGKILL to the group when the program has not ended CancelGraceMs later (on the
//   replaceable clock). The grace is short so that a cancel at the host's deadline leaves time to
//   write the local result.
// - Once the program has ended, by itself or cancelled, whatever is left in its group gets SIGKILL
//   before the program is reaped, so that nothing it started outlives it (and holds the host's
//   output open). A group whose program is reaped is never signalled (its id may be reused).
//   Processes that left the group (setsid, setpgid) are not reached.
// - While a program's group is alive (from the start to the reaping of the program), SIGINT,
//   SIGTERM, SIGHUP and SIGQUIT to this process SIGKILL that group first and then take their
//   previous course: a previous handler is called, a default disposition ends the process as it
//   would have, so Ctrl-C or a stop of the host leaves no remote program behind. A signal this
//   process ignores stays ignored (and is left alone). The live groups' ids sit in a small table of
//   lock-free atomics (at most 8 groups at once are covered) that the handler reads; an id is
//   cleared, and a running handler waited for, before its program is reaped. A stop signal taken
//   while a program is being started waits for its group to be recorded and kills it too; a start
//   waits while a stop signal's course runs (which may end the process). The start blocks the stop
//   signals on its own thread (the program gets the mask the thread had). The handler sits in
//   front of the stop signals while a group lives (platform/rtl/StopSignals.h: put back when the
//   last group's program is reaped, unless another handler was put on top of ours meanwhile).
// - SetDebugString and SetDebugJson write their text to stderr.
// - RegisterCommandClient makes one such client the application system's named object
//   "CreateZelquistClient".
// - Thread-safe: SendRequest runs on one thread while the others are called from another.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "remote/CloudEngineNest.h"

namespace quorvan {

class TCommandCloudClient : public TInterfacedObject, public ICloudEngineRequest {
 public:
  static constexpr std::int64_t CancelGraceMs = 200;

  // DeadlineMs: when the host ends the program at the latest (Clock().NowMs()), or below 0 for no
  // deadline of its own.
  explicit TCommandCloudClient(std::string Program, std::int64_t DeadlineMs = -1)
      : FProgram(std::move(Program)), FDeadlineMs(DeadlineMs) {}

  void SendRequest(const std::string& ArchivePath, const std::string& ResultPath, std::int32_t Seconds) override;
  void CancelRequest() override;
  std::int32_t GetState() override { return FState.load(); }
  void GetErrMsg(std::string& Msg) override;
  void SetDebugString(const std::string& Text) override;
  void SetDebugJson(const std::string& Text) override;

  // For tests: called on the starting thread with the new program's id between its start and the
  // recording of its group (null: none).
  static void SetSpawnedHook(void (*Hook)(pid_t));

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  std::string FProgram;
  std::int64_t FDeadlineMs;
  std::atomic<std::int32_t> FState{0};
  std::mutex FMutex;
  pid_t FPid = 0;          // the program (and its process group) until it is reaped, 0 when none
  bool FStarted = false;
  bool FCancelled = false;
  std::string FErrMsg;
};

std::shared_ptr<TCommandCloudClient> RegisterCommandClient(const std::string& Program, std::int64_t DeadlineMs = -1);

}  // namespace quorvan
