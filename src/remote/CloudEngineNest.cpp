#include "remote/CloudEngineNest.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "jobmodel/JobUtils.h"
#include "jobmodel/results/OneResult.h"
#include "jobmodel/groups/UdfGroup.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "remote/ResultReader.h"
#include "remote/TaskWriter.h"
#include "remote/TurvelApiTools.h"

namespace quorvan {

std::atomic<bool> TCloudEngineNest::IsWaiting{false};

namespace {

constexpr std::int64_t kPollMs = 100;
constexpr std::int32_t kProgressMax = 50;
const char* const kProgressText = "正在进行超算优化";

void Warn(const std::string& method, const std::string& text) {
  CmdLogln("0 2 TCloudEngineNest." + method + ":" + text);
}

std::string DumpLog(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::int64_t LogInt(const nlohmann::ordered_json& log, const char* key) {
  const auto it = log.find(key);
  return it != log.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

bool LogBool(const nlohmann::ordered_json& log, const char* key) {
  const auto it = log.find(key);
  return it != log.end() && it->is_boolean() && it->get<bool>();
}

// The faults of a refused remote layout in one line: the first few and their number.
std::string RefusalText(const std::vector<std::string>& faults) {
  constexpr std::size_t kShown = 5;
  std::string text = "Remote result refused:";
  for (std::size_t i = 0; i < faults.size() && i < kShown; ++i) text += (i == 0 ? " " : "; ") + faults[i];
  if (faults.size() > kShown) text += "; ... (" + std::to_string(faults.size()) + " faults)";
  return text;
}

double InfoDouble(const nlohmann::ordered_json& info, const char* key) {
  const auto it = info.find(key);
  return it != info.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

// --- TCloudEngineThread ---

TCloudEngineThread::TCloudEngineThread(std::shared_ptr<ICloudEngineRequest> Request, const TINestPartList& Parts,
                                       const TINestSpaceList& Spaces, const TNsParam& Param,
                                       std::string InputZipPath, std::string OutputJsonPath, std::int32_t TimeLimit)
    : FParts(Parts),
      FSpaces(Spaces),
      FParam(Param),
      FInputZipPath(std::move(InputZipPath)),
      FOutputJsonPath(std::move(OutputJsonPath)),
      FEngineRequest(std::move(Request)),
      FTimeLimit(TimeLimit),
      FPassword(RemoteArchivePassword()) {
  SetName("CloudEngine");
  Start();
}

TCloudEngineThread::~TCloudEngineThread() {
  if (FEngineRequest != nullptr) {
    try {
      FEngineRequest->CancelRequest();
    } catch (const std::exception& e) {
      Warn("Cancel", e.what());
    }
  }
  Terminate();
  WaitFor();
}

std::string TCloudEngineThread::FailText() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FFailText;
}

void TCloudEngineThread::Execute() {
  if (FEngineRequest == nullptr) return;
  try {
    {
      TNestTurvelDxfWriter writer;
      writer.WriteNestTaskToZip(FParts, FSpaces, FParam, FInputZipPath, FPassword);
    }
    // The client gets the seconds left of the wait, the time the archive took counted off.
    const std::int64_t left = static_cast<std::int64_t>(FTimeLimit) * 1000 - FStarted.ElapsedMilliseconds();
    const auto seconds = static_cast<std::int32_t>(std::max<std::int64_t>(0, left / 1000));
    if (!Terminated()) FEngineRequest->SendRequest(FInputZipPath, FOutputJsonPath, seconds);
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFailText = e.what();
    }
    FFailed.store(true);
  }
  DeleteOwnFile(FInputZipPath);
}

// --- TCloudEngineNest ---

TCloudEngineNest::TCloudEngineNest(const TINestPartList& Parts, const TINestSpaceList& Spaces, const TNsParam& Param,
                                   const TNestedPartParamList* NestedParam, TAnProgressEvent OnProgress,
                                   const std::atomic<bool>& Stop)
    : FOnProgress(std::move(OnProgress)), FStop(Stop), FParts(Parts), FSpaces(Spaces), FParam(Param), FNestedParam(NestedParam) {
  try {
    SetUp();
  } catch (const std::exception& e) {
    Warn("Create", std::string("remote nesting is off: ") + e.what());
    FEngineRequest.reset();
    if (!FDir.empty()) {
      try {
        TTurvelApiTools::ClearAndDeleteDir(FDir);
      } catch (const std::exception& e2) {
        Warn("Create", e2.what());
      }
      FDir.clear();
    }
    FDirRemoval.Release();
  }
}

void TCloudEngineNest::SetUp() {
  const std::shared_ptr<IInterface> object = AppSys().GetObject<IInterface>(CloudClientObjectName);
  std::shared_ptr<ICloudEngineRequest> client = Supports<ICloudEngineRequest>(object);
  if (client == nullptr) return;  // no client: nothing to set up, nothing is touched
  const std::string work = AppSys().GetSetting("ZLQ");
  if (work.empty()) throw ENestError("the setting \"ZLQ\" names no work folder");
  if (!ForceDirectories(work)) throw ENestError("the work folder \"" + work + "\" cannot be made");
  FDir = TTurvelApiTools::MakeRunFolder(work);
  // Should a stop signal end the process while the run lives, the folder goes first.
  FDirRemoval.Hold(FDir, true);
  const std::string stamp = FormatDateTime("yyyymmddhhnnss");
  FInputZipPath = FDir + "/n" + stamp + ".zip";
  FOutputJsonPath = FDir + "/r" + stamp + ".json";
  const TNestTimeEvaluation time = TTurvelApiTools::EvaluateNestTimeOf(FParts, FParam);
  TTurvelApiTools::PublishNestTime(time);
  FNestTimeLimit = time.Budget + time.Ext;
  FResultCheck = AppSys().GetObject<TRemoteResultCheck>(RemoteResultCheckName);
  FEngineRequest = std::move(client);
}

TCloudEngineNest::~TCloudEngineNest() {
  if (FIsLocalSuccess && FEngineRequest != nullptr) {
    try {
      FEngineRequest->SetDebugString(GetDebugStringFromJson());
      FEngineRequest->SetDebugJson(DumpLog(FLogJson));
    } catch (const std::exception& e) {
      Warn("Destroy", e.what());
    }
  }
  FEngineThread.reset();
  if (!FDir.empty()) {
    try {
      TTurvelApiTools::ClearAndDeleteDir(FDir);
    } catch (const std::exception& e) {
      Warn("Destroy", std::string(e.what()) + " (" + FDir + ")");
    }
  }
  FDirRemoval.Release();
}

bool TCloudEngineNest::CanUseCloudEngine() {
  FIsParamPermitted = CheckParam();
  FLogJson["IsParamPermitted"] = FIsParamPermitted;
  return FIsParamPermitted;
}

bool TCloudEngineNest::CheckParam() const {
  const TNsParam& p = FParam;
  const std::int32_t mode = GetCoedgeType(p);
  if (mode != -1 && mode != 2) return false;
  if (p.AutoRecommendation) return false;
  if (p.NestPriority >= 0) return false;
  if (p.ContinueNest) return false;
  if (FNestedParam != nullptr && !FNestedParam->empty()) return false;
  if (p.IsUdfRatio) return false;
  if (p.AlterableSize >= 0) return false;
  if (p.MinimizeSuite) return false;
  if (p.UdfGroupFirst && FNestedParam != nullptr && !FNestedParam->FUdfGroups.empty()) return false;
  for (const auto& part : FParts)
    if (part->GetPartParam().NoInnerNest) return false;
  if (p.AngleStep == 360) return false;
  const std::int32_t dir = p.NestDirection;
  if (dir == 1 || dir == 2 || dir == 5 || dir == 6) {
    if (p.AngleStep == 180) return false;
    for (const auto& part : FParts)
      if (part->GetPartParam().NotFreeRotate) return false;
  }
  for (const auto& space : FSpaces)
    if (space->GetAmount() > 1) return false;
  return true;
}

void TCloudEngineNest::Execute() {
  FNestTimer.Start();
  FEngineThread = std::make_unique<TCloudEngineThread>(FEngineRequest, FParts, FSpaces, FParam, FInputZipPath,
                                                       FOutputJsonPath, FNestTimeLimit);
}

std::unique_ptr<TNestResult> TCloudEngineNest::GetResult() {
  if (FEngineRequest == nullptr) return nullptr;
  FLogJson["EvaluateNestTime"] = FNestTimeLimit;
  FLogJson["LocalNestTime"] = FNestTimer.ElapsedMilliseconds() / 1000;
  auto threadFailed = [&] { return FEngineThread != nullptr && FEngineThread->Failed(); };
  std::int32_t counter = 0;
  while (!FStop.load() && !threadFailed()) {
    if (FEngineRequest->GetState() != 0) break;
    if (FNestTimer.ElapsedMilliseconds() >= static_cast<std::int64_t>(FNestTimeLimit) * 1000) break;
    Clock().SleepMs(kPollMs);
    counter = (counter + 1) % (kProgressMax + 1);
    if (FOnProgress) FOnProgress(kProgressText, kProgressMax, counter);
  }
  if (threadFailed()) {
    FFailText = FEngineThread->FailText();
    return nullptr;
  }
  if (FEngineRequest->GetState() != 1 || !FileExists(FOutputJsonPath)) return nullptr;
  try {
    TJsonToNestResultReader reader(FOutputJsonPath, FParts, FSpaces, FParam);
    std::int32_t seconds = 0;
    std::unique_ptr<TNestResult> result = reader.ReadNestResultFromJson(seconds);
    FLogJson["CloudNestTime"] = seconds;
    if (FResultCheck != nullptr && *FResultCheck) {
      const std::vector<std::string> faults = (*FResultCheck)(*result);
      if (!faults.empty()) {
        FFailText = RefusalText(faults);
        Warn("GetResult", FFailText);
        return nullptr;
      }
    }
    return result;
  } catch (const std::exception& e) {
    FFailText = e.what();
  }
  return nullptr;
}

bool TCloudEngineNest::ResultInfoToJson(const TNestResult* Result, TJson& Info) {
  if (Result == nullptr || Result->AbstractInfo() == nullptr) return false;
  const TOneResult& r = *Result->AbstractInfo();
  Info = TJson::object();
  Info["IsCompleted"] = r.Completed;
  Info["NestedTotalArea"] = r.NestedTotalArea;
  Info["LastPlateRate"] = r.LastPlateRate;
  Info["PlateCount"] = r.PlateCount;
  Info["PartCount"] = r.PartCount;
  Info["LastNestedWidth"] = std::fabs(r.LastNestedWidth);
  Info["LastNestedBoundBoxArea"] = std::fabs(r.LastNestedWidth * r.LastPlateNestedBoxHeight);
  return true;
}

std::string TCloudEngineNest::ResultInfoText(const TJson& Info) {
  const auto completed = Info.find("IsCompleted");
  const bool done = completed != Info.end() && completed->is_boolean() && completed->get<bool>();
  return Format("是否排完: %d, 排入总面积: %.2f, 最后一张板利用率: %.2f, 板材数: %d,排入零件数: %d, 最后一张板长度: %.2f, "
                "最后一张板包围盒面积: %.2f",
                done ? 1 : 0, InfoDouble(Info, "NestedTotalArea"), InfoDouble(Info, "LastPlateRate"),
                static_cast<int>(InfoDouble(Info, "PlateCount")), static_cast<int>(InfoDouble(Info, "PartCount")),
                InfoDouble(Info, "LastNestedWidth"), InfoDouble(Info, "LastNestedBoundBoxArea")) +
         "\n";
}

void TCloudEngineNest::UpdateResult(std::unique_ptr<TNestResult>& Result) {
  if (Result != nullptr) {
    const TAutoNestResultStatus& s = Result->FResultStatus;
    if (s.Has(rsNoPlates) || s.Has(rsSmallPlate) || s.Has(rsNoParts)) {
      FIsLocalSuccess = false;
      return;
    }
  }
  std::unique_ptr<TNestResult> remote;
  // A failing client never costs the local result.
  try {
    remote = GetResult();
  } catch (const std::exception& e) {
    FFailText = e.what();
  }
  TJson info;
  if (ResultInfoToJson(Result.get(), info)) FLogJson["LocalNestResultInfo"] = info;
  if (ResultInfoToJson(remote.get(), info)) {
    FLogJson["CloudNestResultInfo"] = info;
    FLogJson["IsCloudSuccess"] = true;
  } else {
    FLogJson["IsCloudSuccess"] = false;
    std::string msg = FFailText;
    if (msg.empty() && FEngineRequest != nullptr) {
      try {
        FEngineRequest->GetErrMsg(msg);
      } catch (const std::exception& e) {
        msg = e.what();
      }
    }
    FLogJson["ErrMsg"] = msg;
  }
  bool better = false;
  if (remote != nullptr && remote->AbstractInfo() != nullptr) {
    if (Result == nullptr || Result->AbstractInfo() == nullptr)
      better = true;
    else
      better = remote->AbstractInfo()->CompareWithCloudEngineResult(*Result->AbstractInfo()) == 1;
  }
  FLogJson["IsCloudBetter"] = better;
  if (better) Result = std::move(remote);
}

std::string TCloudEngineNest::GetDebugStringFromJson() const {
  try {
    std::string s = "\n";
    s += "参数检测结果: ";
    s += FIsParamPermitted ? "1" : "0";
    s += "\n";
    if (!FIsParamPermitted) return s;
    const bool cloud = LogBool(FLogJson, "IsCloudSuccess");
    s += "预估排样时间: " + std::to_string(LogInt(FLogJson, "EvaluateNestTime")) + "\n";
    s += "本地排样用时: " + std::to_string(LogInt(FLogJson, "LocalNestTime")) + "\n";
    s += "超算排样用时: ";
    if (cloud) s += std::to_string(LogInt(FLogJson, "CloudNestTime"));
    s += "\n";
    s += "本地排样结果: ";
    const auto local = FLogJson.find("LocalNestResultInfo");
    s += local != FLogJson.end() && local->is_object() ? ResultInfoText(*local) : std::string("空结果\n");
    s += "超算排样结果: ";
    const auto remote = FLogJson.find("CloudNestResultInfo");
    s += cloud && remote != FLogJson.end() && remote->is_object() ? ResultInfoText(*remote) : std::string("空结果\n");
    s += LogBool(FLogJson, "IsCloudBetter") ? "选择超算结果" : "选择本地结果";
    return s;
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace quorvan
