// The test logger (in place of the host's CodeSite logger).
//
// A TTestLogger either discards every line or appends them to one file: Send writes the text as
// one line, SendError writes "[Error] " and the text. Lines are appended whole (O_APPEND, one
// write per line under the logger's lock), so any number of threads may send at once. The file
// is opened once at construction, created with mode 0600 when new and never through a symbolic
// link; a file that cannot be opened leaves the logger discarding, after one warning on the
// error log.
//
// GlobalTestLogger() is the one process-wide instance that the parameter record's TestLog points
// to. It discards unless the debug switch, the environment variable QUORVAN_TESTLOG, names a
// file when it is first used.
#pragma once

#include <mutex>
#include <string>

namespace quorvan {

class TTestLogger {
 public:
  TTestLogger() = default;  // discards
  explicit TTestLogger(const std::string& path);
  virtual ~TTestLogger();
  TTestLogger(const TTestLogger&) = delete;
  TTestLogger& operator=(const TTestLogger&) = delete;

  virtual void Send(const std::string& text);
  virtual void SendError(const std::string& text);
  bool IsWriting() const { return FFd >= 0; }

 private:
  void WriteLine(const std::string& line);

  int FFd = -1;
  std::mutex FMutex;
};

// The process-wide test logger; never null.
TTestLogger* GlobalTestLogger();

}  // namespace quorvan
