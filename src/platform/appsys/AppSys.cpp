/*
 * Keeps registries of services, procedures, settings and objects in maps guarded by one mutex,
 * held just while a map is read or changed. Lookups hand out copies of shared pointers, functions
 * or strings, so a result stays valid after its entry is replaced or removed. A log line goes from
 * CmdLogln through CallProc to the text procedure then registered under that name, at first the
 * stderr sink. TCmdLogCapture swaps in a collector with its own mutex and puts the old procedure
 * back when destroyed.
 */
#include "platform/appsys/AppSys.h"

#include <algorithm>

#include "platform/rtl/StdErr.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

TAppSys::TAppSys() { FProcs["CmdLogln"].Text = DefaultCmdLogSink; }

void TAppSys::RegisterService(const TGUID& iid, std::shared_ptr<void> service) {
  // Recorded as void, so a typed lookup for a concrete T answers nullptr even if the object is a
  // T.
  PutService(iid, TEntry{std::move(service), std::type_index(typeid(void))});
}

void TAppSys::PutService(const TGUID& iid, TEntry entry) {
  std::lock_guard<std::mutex> lock(FMutex);
  FServices[iid] = std::move(entry);
}

void TAppSys::UnregisterService(const TGUID& iid) {
  std::lock_guard<std::mutex> lock(FMutex);
  FServices.erase(iid);
}

TAppSys::TEntry TAppSys::FindService(const TGUID& iid) const {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FServices.find(iid);
  // An unknown GUID gives an entry with a null Object, which Typed also turns into nullptr.
  return it == FServices.end() ? TEntry{} : it->second;
}

std::shared_ptr<void> TAppSys::GetService(const TGUID& iid) const { return FindService(iid).Object; }

void TAppSys::RegisterProc(const std::string& name, TProc proc) {
  std::lock_guard<std::mutex> lock(FMutex);
  // Sets just the plain form; a text procedure under the same name stays.
  FProcs[name].Plain = std::move(proc);
}

void TAppSys::RegisterProc(const std::string& name, TTextProc proc) { (void)ReplaceTextProc(name, std::move(proc)); }

TAppSys::TTextProc TAppSys::ReplaceTextProc(const std::string& name, TTextProc proc) {
  std::lock_guard<std::mutex> lock(FMutex);
  // Taking the old procedure and storing the new one happen under one lock, so no call finds the
  // name empty in between. An unknown name gets an entry here and yields an empty function.
  TTextProc previous = std::move(FProcs[name].Text);
  FProcs[name].Text = std::move(proc);
  return previous;
}

void TAppSys::UnregisterProc(const std::string& name) {
  std::lock_guard<std::mutex> lock(FMutex);
  FProcs.erase(name);
}

bool TAppSys::CallProc(const std::string& name) {
  // Called through a copy after the lock is released: the mutex is not recursive, so a procedure
  // using the registry would otherwise deadlock.
  TProc proc;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FProcs.find(name);
    if (it == FProcs.end() || !it->second.Plain) return false;
    proc = it->second.Plain;
  }
  proc();
  return true;
}

bool TAppSys::CallProc(const std::string& name, const std::string& text) {
  TTextProc proc;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FProcs.find(name);
    if (it == FProcs.end() || !it->second.Text) return false;
    proc = it->second.Text;
  }
  proc(text);
  return true;
}

std::string TAppSys::GetSetting(const std::string& key) const {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FSettings.find(key);
  return it == FSettings.end() ? std::string() : it->second;
}

void TAppSys::SetSetting(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(FMutex);
  FSettings[key] = value;
}

void TAppSys::RegisterObject(const std::string& name, std::shared_ptr<void> object) {
  PutObject(name, TEntry{std::move(object), std::type_index(typeid(void))});
}

void TAppSys::PutObject(const std::string& name, TEntry entry) {
  std::lock_guard<std::mutex> lock(FMutex);
  FObjects[name] = std::move(entry);
}

void TAppSys::UnregisterObject(const std::string& name) {
  std::lock_guard<std::mutex> lock(FMutex);
  FObjects.erase(name);
}

TAppSys::TEntry TAppSys::FindObject(const std::string& name) const {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FObjects.find(name);
  return it == FObjects.end() ? TEntry{} : it->second;
}

std::shared_ptr<void> TAppSys::GetObject(const std::string& name) const { return FindObject(name).Object; }

void TAppSys::NameThread(const std::string& name) { SetCurrentThreadName(name); }

TAppSys& AppSys() {
  // Never destroyed, so that code running at process exit may still log.
  static TAppSys* const appSys = new TAppSys();
  return *appSys;
}

bool IsCmdLogInformation(const std::string& text) {
  // The fourth character must be a blank or absent, so "0 12" does not count as level 1.
  return text.size() >= 3 && text[0] == '0' && text[1] == ' ' && text[2] == '1' && (text.size() == 3 || text[3] == ' ');
}

void DefaultCmdLogSink(const std::string& text) {
  if (!IsCmdLogInformation(text)) WriteStdErrLineOnce(text);
}

void CmdLogln(const std::string& text) { AppSys().CallProc("CmdLogln", text); }

TCmdLogCapture::TCmdLogCapture(TAppSys& appSys, std::string procName)
    : FAppSys(appSys), FName(std::move(procName)), FStore(std::make_shared<TStore>()) {
  // The collector captures the store, not this, because CallProc may have copied it just before
  // the destructor replaces it.
  std::shared_ptr<TStore> store = FStore;
  FPrevious = FAppSys.ReplaceTextProc(FName, [store](const std::string& line) {
    std::lock_guard<std::mutex> lock(store->Mutex);
    store->Lines.push_back(line);
  });
}

// Captures of one name must end in reverse order of creation; otherwise the later one reinstalls
// the collector of the earlier.
TCmdLogCapture::~TCmdLogCapture() { (void)FAppSys.ReplaceTextProc(FName, std::move(FPrevious)); }

std::vector<std::string> TCmdLogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  return FStore->Lines;
}

bool TCmdLogCapture::Contains(const std::string& line) const {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  return std::find(FStore->Lines.begin(), FStore->Lines.end(), line) != FStore->Lines.end();
}

void TCmdLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(FStore->Mutex);
  FStore->Lines.clear();
}

}  // namespace quorvan
