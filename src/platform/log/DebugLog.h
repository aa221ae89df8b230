// The debug output of the package: short diagnostic texts for a developer watching the process,
// in place of the operating system's debug strings.
//
// TDebugLog::Output hands one text per call to the installed sink; texts from any number of
// threads never mix. Without a sink the text is dropped (like a debug string that no debugger
// listens to). Tests take the texts with TDebugLogCapture, which installs a collecting sink for
// its lifetime and then puts the previous one back. A sink runs on the caller's thread and must
// be thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvan {

class TDebugLog {
 public:
  using TSink = std::function<void(const std::string&)>;

  static void Output(const std::string& text);
  // Installs a sink (an empty one drops the texts) and answers the one it replaces.
  static TSink SetSink(TSink sink);
};

class TDebugLogCapture {
 public:
  TDebugLogCapture();
  ~TDebugLogCapture();
  TDebugLogCapture(const TDebugLogCapture&) = delete;
  TDebugLogCapture& operator=(const TDebugLogCapture&) = delete;

  std::vector<std::string> Lines() const;
  bool Contains(const std::string& line) const;

 private:
  struct TStore {
    std::mutex Mutex;
    std::vector<std::string> Lines;
  };
  std::shared_ptr<TStore> FStore;  // shared with the installed sink, so a late call stays safe
  TDebugLog::TSink FPrevious;
};

}  // namespace quorvan
