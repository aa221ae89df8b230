// Remote exchange test helpers: host parts with an engine view, a fake remote client, private
// temporary folders and the application-system set-up of a remote run.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "jobmodel/JobTestUtil.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/PlatformTestUtil.h"
#include "platform/dxf/DxfWriter.h"
#include "platform/rtl/NestError.h"
#include "remote/CloudEngineNest.h"

namespace quorvan::test {

namespace fs = std::filesystem;

// A host part whose engine view is its own engine part.
class TRemotePart : public THostPart {
 public:
  using THostPart::THostPart;
  std::shared_ptr<IENestPart> GetEnginePart() override { return NoRefShared<IENestPart>(&FEnginePart); }
};

inline std::shared_ptr<TRemotePart> RectPart(TNestEngine& engine, double w, double h, std::int32_t amount,
                                             TNsPartParam param = TNsPartParam()) {
  return std::make_shared<TRemotePart>(engine, RectList(0, 0, w, h), amount, param);
}

inline std::shared_ptr<THostSpace> RectSpace(double w, double h, TNsPlateParam param, std::int32_t amount = 1) {
  return std::make_shared<THostSpace>(TVHPolygon(RectRing(0, 0, w, h)), param, amount);
}

// A fresh private folder (the platform tests' one), with its path as a std::filesystem::path.
class TTempDir : public quorvan_test::TTempDir {
 public:
  fs::path Path() const { return fs::path(quorvan_test::TTempDir::Path()); }
  std::string Str() const { return quorvan_test::TTempDir::Path(); }
};

inline std::string ReadText(const fs::path& p) { return quorvan_test::ReadWholeFile(p.string()); }
inline void WriteText(const fs::path& p, const std::string& text) { quorvan_test::WriteWholeFile(p.string(), text); }

// A remote client driven by the test. SendRequest copies the archive to CopyTo (when set), writes
// ResultText to the result path (when set) and then switches the state to FinalState. GetState
// answers 0 for the first ZeroPolls polls after the send; the first poll waits (in real time, at
// most 20 s) until the send is done, so that the test does not race the writing thread.
class TFakeClient : public TInterfacedObject, public ICloudEngineRequest {
 public:
  void SendRequest(const std::string& ArchivePath, const std::string& ResultPath, std::int32_t Seconds) override {
    std::lock_guard<std::mutex> lock(FMutex);
    Archive = ArchivePath;
    Result = ResultPath;
    SentSeconds = Seconds;
    ++Sends;
    if (!CopyTo.empty()) fs::copy_file(ArchivePath, CopyTo, fs::copy_options::overwrite_existing);
    if (!ResultText.empty()) WriteText(ResultPath, ResultText);
    FSent = true;
    FCond.notify_all();
  }
  void CancelRequest() override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++Cancels;
  }
  std::int32_t GetState() override {
    std::unique_lock<std::mutex> lock(FMutex);
    ++Polls;
    if (ThrowOnState) throw ENestError("client broke");
    if (WaitForSend) FCond.wait_for(lock, std::chrono::seconds(20), [&] { return FSent || FailedSend; });
    if (!FSent) return StateBeforeSend;
    if (ZeroPolls > 0) {
      --ZeroPolls;
      return 0;
    }
    return FinalState;
  }
  void GetErrMsg(std::string& Msg) override {
    std::lock_guard<std::mutex> lock(FMutex);
    Msg = ErrMsg;
  }
  void SetDebugString(const std::string& Text) override {
    std::lock_guard<std::mutex> lock(FMutex);
    DebugStrings.push_back(Text);
  }
  void SetDebugJson(const std::string& Text) override {
    std::lock_guard<std::mutex> lock(FMutex);
    DebugJsons.push_back(Text);
  }

  std::string CopyTo, ResultText, ErrMsg = "remote failed";
  std::int32_t FinalState = 1;
  std::int32_t StateBeforeSend = 0;
  std::int32_t ZeroPolls = 0;
  bool WaitForSend = true;
  bool ThrowOnState = false;
  bool FailedSend = false;  // the send will never come (the archive cannot be written)
  std::string Archive, Result;
  std::int32_t SentSeconds = -1;
  int Sends = 0, Cancels = 0, Polls = 0;
  std::vector<std::string> DebugStrings, DebugJsons;

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<ICloudEngineRequest>(iid) || TInterfacedObject::Implements(iid);
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FSent = false;
};

// The application-system set-up of a remote run for one test: the work folder setting, the client
// and the DXF writer; everything is taken back at the end.
class TRemoteSetup {
 public:
  explicit TRemoteSetup(const std::string& workFolder, std::shared_ptr<TFakeClient> client = std::make_shared<TFakeClient>(),
                        bool dxfWriter = true)
      : Client(std::move(client)) {
    AppSys().SetSetting("ZLQ", workFolder);
    if (Client) AppSys().RegisterObject<IInterface>(CloudClientObjectName, std::static_pointer_cast<IInterface>(Client));
    if (dxfWriter)
      RegisterDxfWriterService();
    else
      AppSys().UnregisterService(IID_IDxfWriter);
  }
  ~TRemoteSetup() {
    AppSys().SetSetting("ZLQ", "");
    AppSys().SetSetting("ZLQPassword", "");
    AppSys().UnregisterObject(CloudClientObjectName);
    RegisterDxfWriterService();
  }
  TRemoteSetup(const TRemoteSetup&) = delete;
  TRemoteSetup& operator=(const TRemoteSetup&) = delete;

  std::shared_ptr<TFakeClient> Client;
};

}  // namespace quorvan::test
