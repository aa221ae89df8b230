// A remote client that runs a local program: the command-line host's ICloudEngineRequest.
//
// Contract of the unit:
// - SendRequest starts the program (a path; no shell, no search of PATH) through posix_spawn with
//   the three arguments archive path, result path and seconds, stdin from /dev/null and the
//   process's own environment (so a password in QUORVAN_REMOTE_PASSWORD reaches it, never on the
//   command line), and waits for it. A second SendRequest, or one after CancelRequest, starts
//   nothing.
// - GetState: 0 before the program has ended, 1 when it exited with 0 and the result file exists,
//   2 otherwise. GetErrMsg: "exit status N", "killed by signal N" or "cannot start PROG: reason"
//   (empty while running or after success).
// - CancelRequest sends SIGTERM to a program still running and SIGKILL when it has not ended 2 s
//   later (on the replaceable clock); a program already reaped is never signalled.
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
  explicit TCommandCloudClient(std::string Program) : FProgram(std::move(Program)) {}

  void SendRequest(const std::string& ArchivePath, const std::string& ResultPath, std::int32_t Seconds) override;
  void CancelRequest() override;
  std::int32_t GetState() override { return FState.load(); }
  void GetErrMsg(std::string& Msg) override;
  void SetDebugString(const std::string& Text) override;
  void SetDebugJson(const std::string& Text) override;

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  std::string FProgram;
  std::atomic<std::int32_t> FState{0};
  std::mutex FMutex;
  pid_t FPid = 0;          // the running program, 0 when none
  bool FExited = false;    // the program has ended (it may not be reaped yet)
  bool FStarted = false;
  bool FCancelled = false;
  std::string FErrMsg;
};

std::shared_ptr<TCommandCloudClient> RegisterCommandClient(const std::string& Program);

}  // namespace quorvan
