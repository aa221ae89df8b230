// The remote nesting run: beside the local passes of one Nest call, the job goes to a remote
// service through the host's client, and the remote layout replaces the local one when it ranks
// better.
//
// Contract of the unit:
// - ICloudEngineRequest is the host's client (a named object "CreateZelquistClient" of the
//   application system that implements it). SendRequest runs on the remote-run thread;
//   CancelRequest, GetState, GetErrMsg, SetDebugString and SetDebugJson on the dispatcher's
//   thread, possibly while SendRequest still runs. GetState: 0 running, 1 finished with the result
//   file written, anything else failed.
// - Files: the setting "ZLQ" names the work folder, which is made when missing and never deleted.
//   Each run makes its own folder inside it (unique name, mode 0700) and writes only there: the
//   archive n<yyyymmddhhnnss>.zip and the result file r<yyyymmddhhnnss>.json. The destructor
//   removes that folder, following no link; its failures are logged, never raised. Should a stop
//   signal end the process by its default action while the run lives, the signal's handler
//   removes the folder first (TStopSignalRemoval, platform/rtl/Files.h).
// - Without a client the run is inert: no folder is touched and nothing is sent. A client with an
//   empty or unusable "ZLQ", or any other failure while the run is set up, turns the remote path
//   off with a warning on the host log; the local nest goes on.
// - The archive password is the setting "ZLQPassword" (default "PlateMixBarrow"); it is handed
//   only to the zip writer, never logged, never put into the report, the run log or a command line.
// - CheckParam answers whether the job may go remote (13 rules, in order). Execute starts the
//   stopwatch and the thread that writes the archive, submits it (SendRequest with the whole
//   seconds left of FNestTimeLimit once the archive is written) and deletes it. A failure of
//   writing or submitting is kept by the thread; the wait then ends at once with that text.
// - UpdateResult(result): a void local result (rsNoPlates, rsSmallPlate, rsNoParts) makes the run
//   neither wait nor log nor report. Otherwise GetResult polls every 100 ms on the replaceable clock
//   while the job's stop (the flag given at construction) is clear, until the state is not 0 or FNestTimeLimit seconds
//   have passed since Execute, reporting "正在进行超算优化" with maximum 50 and positions 1 … 50, 0, …;
//   the result file is read only at state 1 (TJsonToNestResultReader, which validates it whole).
//   A layout the reader takes then passes the host's check (TRemoteResultCheck, when the host
//   registered one) or is refused, with the faults under "ErrMsg" and on the host log as a
//   warning. The remote result replaces the local one when CompareWithCloudEngineResult answers
//   1. An error of the client, of the result file or of the check is logged under "ErrMsg" and
//   never raised.
// - Run log keys: "IsParamPermitted", "EvaluateNestTime", "LocalNestTime", "CloudNestTime",
//   "LocalNestResultInfo", "CloudNestResultInfo", "IsCloudSuccess", "ErrMsg", "IsCloudBetter". The
//   destructor hands the report (GetDebugStringFromJson) and the log to the client when the local
//   result counts, then cancels and joins the thread.
// - IsWaiting is the exported flag that grants the branch cycles one more cycle; the package never
//   sets it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestResult.h"
#include "platform/appsys/Guid.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

class TNestedPartParamList;

inline constexpr TGUID IID_ICloudEngineRequest = TGUID::Parse("{C4394D00-AB55-4EB5-8ED6-99FA636F258B}");
// The name of the host's client object.
inline constexpr const char* CloudClientObjectName = "CreateZelquistClient";

// The host's check of a remote layout before it may rank (the spacing, margin, hole and amount
// rules the host holds every result to): one line per fault, none when the layout passes. The
// host registers it as the application system's named object RemoteResultCheckName, of type
// TRemoteResultCheck; the remote run takes it when it is made. Without one, the reader's own
// checks stand alone. It runs on the dispatcher's thread; what it raises refuses the layout.
using TRemoteResultCheck = std::function<std::vector<std::string>(const TNestResult&)>;
inline constexpr const char* RemoteResultCheckName = "RemoteResultCheck";

class ICloudEngineRequest : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_ICloudEngineRequest;
  using TParent = IInterface;

  virtual void SendRequest(const std::string& ArchivePath, const std::string& ResultPath, std::int32_t Seconds) = 0;
  virtual void CancelRequest() = 0;
  virtual std::int32_t GetState() = 0;
  virtual void GetErrMsg(std::string& Msg) = 0;
  virtual void SetDebugString(const std::string& Text) = 0;
  virtual void SetDebugJson(const std::string& Text) = 0;
};

class TCloudEngineThread : public TThread {
 public:
  TCloudEngineThread(std::shared_ptr<ICloudEngineRequest> Request, const TINestPartList& Parts,
                     const TINestSpaceList& Spaces, const TNsParam& Param, std::string InputZipPath,
                     std::string OutputJsonPath, std::int32_t TimeLimit);
  ~TCloudEngineThread() override;

  // Whether writing or submitting the task failed, and why.
  bool Failed() const { return FFailed.load(); }
  std::string FailText() const;

 protected:
  void Execute() override;

 private:
  TINestPartList FParts;
  TINestSpaceList FSpaces;
  TNsParam FParam;
  std::string FInputZipPath;
  std::string FOutputJsonPath;
  std::shared_ptr<ICloudEngineRequest> FEngineRequest;
  std::int32_t FTimeLimit;
  TStopwatch FStarted;  // since the run's Execute
  std::string FPassword;
  std::atomic<bool> FFailed{false};
  mutable std::mutex FMutex;
  std::string FFailText;
};

class TCloudEngineNest {
 public:
  using TJson = nlohmann::ordered_json;

  TCloudEngineNest(const TINestPartList& Parts, const TINestSpaceList& Spaces, const TNsParam& Param,
                   const TNestedPartParamList* NestedParam, TAnProgressEvent OnProgress,
                   const std::atomic<bool>& Stop);
  ~TCloudEngineNest();
  TCloudEngineNest(const TCloudEngineNest&) = delete;
  TCloudEngineNest& operator=(const TCloudEngineNest&) = delete;

  bool CanUseCloudEngine();
  bool CheckParam() const;
  void Execute();
  std::unique_ptr<TNestResult> GetResult();
  void UpdateResult(std::unique_ptr<TNestResult>& Result);
  std::string GetDebugStringFromJson() const;

  static bool ResultInfoToJson(const TNestResult* Result, TJson& Info);
  static std::string ResultInfoText(const TJson& Info);

  static std::atomic<bool> IsWaiting;

  // For the host and the tests.
  const TJson& LogJson() const { return FLogJson; }
  const std::string& RunFolder() const { return FDir; }
  const std::string& InputZipPath() const { return FInputZipPath; }
  const std::string& OutputJsonPath() const { return FOutputJsonPath; }
  std::int32_t NestTimeLimit() const { return FNestTimeLimit; }
  bool HasClient() const { return FEngineRequest != nullptr; }
  // Whether the submitting thread has ended (true before Execute).
  bool SubmitFinished() const { return FEngineThread == nullptr || FEngineThread->Finished(); }

 private:
  void SetUp();

  TAnProgressEvent FOnProgress;
  const std::atomic<bool>& FStop;  // the job's stop, which ends the wait for the remote result
  TINestPartList FParts;
  TINestSpaceList FSpaces;
  TNsParam FParam;
  const TNestedPartParamList* FNestedParam;
  std::string FDir;  // this run's own folder inside the work folder
  TStopSignalRemoval FDirRemoval;  // FDir's removal at a stop signal
  std::string FInputZipPath;
  std::string FOutputJsonPath;
  bool FIsParamPermitted = false;
  bool FIsLocalSuccess = true;
  std::shared_ptr<ICloudEngineRequest> FEngineRequest;
  std::shared_ptr<TRemoteResultCheck> FResultCheck;  // the host's, or none
  std::unique_ptr<TCloudEngineThread> FEngineThread;
  std::int32_t FNestTimeLimit = 0;
  TStopwatch FNestTimer;
  TJson FLogJson = TJson::object();
  std::string FFailText;  // why no remote result was taken, when the package knows it
};

}  // namespace quorvan
