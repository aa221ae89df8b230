// The host application system: services by GUID, named procedures, settings, named objects and
// thread naming. AppSys() is the process's one instance; every operation is thread-safe.
//
// - Services: RegisterService puts an object under an interface GUID (replacing any earlier
//   one), UnregisterService removes it, GetService answers it or nullptr. The typed helpers
//   remember the type T the object was registered as; GetService<T> answers nullptr unless the
//   object was registered as exactly that T. The untyped GetService answers any object.
// - Procedures: a name may carry a procedure without argument (TProc) and one with a text
//   argument (TTextProc). CallProc(name) and CallProc(name, text) run the procedure of that form
//   and answer true, or answer false when the name has none of that form. Names are
//   case-sensitive. A procedure runs on the caller's thread, outside the registry's lock, so it
//   may call the registry again. ReplaceTextProc installs a text procedure and answers the one it
//   replaces (an empty function removes it).
// - "CmdLogln" is registered from the start with DefaultCmdLogSink: the host log line
//   "0 L Class.Method:message" carries its level L (1 information, 2 warning, 3 error) as the
//   character after "0 "; information lines are dropped, every other line goes whole to stderr,
//   each distinct line once (its repeats are counted: WriteStdErrLineOnce, platform/rtl/StdErr.h).
//   Tests capture the lines with TCmdLogCapture.
// - Settings: GetSetting answers the value of a key, the empty text when it has none;
//   SetSetting stores one.
// - Named objects: RegisterObject / UnregisterObject / GetObject by name, with the same typed
//   helpers as services.
// - NameThread names the calling thread (SetCurrentThreadName of the runtime layer: the first
//   15 bytes; failure ignored).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/appsys/Guid.h"

namespace quorvan {

class TAppSys {
 public:
  using TProc = std::function<void()>;
  using TTextProc = std::function<void(const std::string&)>;

  TAppSys();
  TAppSys(const TAppSys&) = delete;
  TAppSys& operator=(const TAppSys&) = delete;

  void RegisterService(const TGUID& iid, std::shared_ptr<void> service);
  template <class T>
  void RegisterService(const TGUID& iid, std::shared_ptr<T> service) {
    PutService(iid, TEntry{std::move(service), std::type_index(typeid(T))});
  }
  void UnregisterService(const TGUID& iid);
  std::shared_ptr<void> GetService(const TGUID& iid) const;
  template <class T>
  std::shared_ptr<T> GetService(const TGUID& iid) const {
    return Typed<T>(FindService(iid));
  }

  void RegisterProc(const std::string& name, TProc proc);
  void RegisterProc(const std::string& name, TTextProc proc);
  TTextProc ReplaceTextProc(const std::string& name, TTextProc proc);
  void UnregisterProc(const std::string& name);  // both forms
  bool CallProc(const std::string& name);
  bool CallProc(const std::string& name, const std::string& text);

  std::string GetSetting(const std::string& key) const;
  void SetSetting(const std::string& key, const std::string& value);

  void RegisterObject(const std::string& name, std::shared_ptr<void> object);
  template <class T>
  void RegisterObject(const std::string& name, std::shared_ptr<T> object) {
    PutObject(name, TEntry{std::move(object), std::type_index(typeid(T))});
  }
  void UnregisterObject(const std::string& name);
  std::shared_ptr<void> GetObject(const std::string& name) const;
  template <class T>
  std::shared_ptr<T> GetObject(const std::string& name) const {
    return Typed<T>(FindObject(name));
  }

  void NameThread(const std::string& name);

 private:
  struct TEntry {
    std::shared_ptr<void> Object;
    std::type_index Type = std::type_index(typeid(void));
  };
  struct TProcs {
    TProc Plain;
    TTextProc Text;
  };

  template <class T>
  static std::shared_ptr<T> Typed(const TEntry& e) {
    if (!e.Object || e.Type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(e.Object);
  }
  void PutService(const TGUID& iid, TEntry entry);
  TEntry FindService(const TGUID& iid) const;
  void PutObject(const std::string& name, TEntry entry);
  TEntry FindObject(const std::string& name) const;

  mutable std::mutex FMutex;
  std::map<TGUID, TEntry> FServices;
  std::map<std::string, TProcs> FProcs;
  std::map<std::string, std::string> FSettings;
  std::map<std::string, TEntry> FObjects;
};

TAppSys& AppSys();

// The default "CmdLogln" procedure (see above).
void DefaultCmdLogSink(const std::string& text);
// Whether a host log line is an information line (level 1), which the default sink drops.
bool IsCmdLogInformation(const std::string& text);

// Sends one host log line: AppSys().CallProc("CmdLogln", text).
void CmdLogln(const std::string& text);

// Test helper: while it lives, the text procedure `procName` of `appSys` collects its lines
// (thread-safe) instead of the procedure it replaced; the destructor puts that one back.
class TCmdLogCapture {
 public:
  explicit TCmdLogCapture(TAppSys& appSys = AppSys(), std::string procName = "CmdLogln");
  ~TCmdLogCapture();
  TCmdLogCapture(const TCmdLogCapture&) = delete;
  TCmdLogCapture& operator=(const TCmdLogCapture&) = delete;

  std::vector<std::string> Lines() const;
  bool Contains(const std::string& line) const;
  void Clear();

 private:
  struct TStore {
    std::mutex Mutex;
    std::vector<std::string> Lines;
  };
  TAppSys& FAppSys;
  std::string FName;
  std::shared_ptr<TStore> FStore;  // shared with the installed procedure, so a late call stays safe
  TAppSys::TTextProc FPrevious;
};

}  // namespace quorvan
