#include "platform/log/TestLog.h"

namespace quorvan {

void TTestLogger::Send(const std::string&) {}
void TTestLogger::SendError(const std::string&) {}

TTestLogger* GlobalTestLogger() {
  static TTestLogger logger;
  return &logger;
}

}  // namespace quorvan
