// The error log of the package (in place of the host's TCerr).
//
// TCerr::W writes one whole line per call; lines from any number of threads never mix. By
// default a line goes to stderr (through the runtime layer's one stderr writer), each distinct text
// once, its repeats counted for WriteStdErrRepeats (platform/rtl/StdErr.h). Tests take the
// lines with TCerrCapture, which installs a collecting sink for its lifetime and then puts the
// previous sink back. A sink runs on the writer's thread and must be thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvan {

class TCerr {
 public:
  using TSink = std::function<void(const std::string&)>;

  static void W(const std::string& text);
  // Installs a sink (an empty one means stderr) and answers the one it replaces.
  static TSink SetSink(TSink sink);
};

class TCerrCapture {
 public:
  TCerrCapture();
  ~TCerrCapture();
  TCerrCapture(const TCerrCapture&) = delete;
  TCerrCapture& operator=(const TCerrCapture&) = delete;

  std::vector<std::string> Lines() const;
  bool Contains(const std::string& line) const;
  void Clear();

 private:
  struct TStore {
    std::mutex Mutex;
    std::vector<std::string> Lines;
  };
  std::shared_ptr<TStore> FStore;  // shared with the installed sink, so a late call stays safe
  TCerr::TSink FPrevious;
};

}  // namespace quorvan
