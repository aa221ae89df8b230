#include "platform/rtl/StdErr.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace quorvan {

void WriteStdErrLine(const std::string& text) {
  static std::mutex stderrMutex;
  std::string line = text;
  line += '\n';
  std::lock_guard<std::mutex> lock(stderrMutex);
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace quorvan
