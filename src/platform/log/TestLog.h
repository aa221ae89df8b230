// The test logger (in place of the host's CodeSite logger).
//
// One process-wide instance, GlobalTestLogger(), which the parameter record's TestLog points to.
// It discards every line unless the debug switch names a file (see the .cpp).
#pragma once

#include <string>

namespace quorvan {

class TTestLogger {
 public:
  virtual ~TTestLogger() = default;
  virtual void Send(const std::string& text);
  virtual void SendError(const std::string& text);
};

// The process-wide test logger; never null.
TTestLogger* GlobalTestLogger();

}  // namespace quorvan
