/*
 * Appends lines to a file descriptor that is set once at construction; while it is negative,
 * sending does nothing.
 */
#include "platform/log/TestLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/log/ErrorLog.h"

namespace quorvan {

TTestLogger::TTestLogger(const std::string& path) {
  if (path.empty()) return;
  FFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (FFd < 0) TCerr::W("[Warning] TTestLogger.Create: cannot open the test log file " + path);
}

TTestLogger::~TTestLogger() {
  if (FFd >= 0) ::close(FFd);
}

void TTestLogger::Send(const std::string& text) { WriteLine(text); }

void TTestLogger::SendError(const std::string& text) { WriteLine("[Error] " + text); }

void TTestLogger::WriteLine(const std::string& text) {
  if (FFd < 0) return;
  // Text and newline are joined first so that one write can take both. After a partial write the
  // loop sends the rest under the same lock, so no other line of this logger lands between.
  std::string line = text;
  line += '\n';
  std::lock_guard<std::mutex> lock(FMutex);
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      // An interrupted write is tried again; any other error silently drops the rest of the line.
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

TTestLogger* GlobalTestLogger() {
  // Never destroyed: threads may still log while the process ends.
  static TTestLogger* const logger = [] {
    const char* path = std::getenv("QUORVAN_TESTLOG");
    // An empty variable counts as unset.
    return path && path[0] ? new TTestLogger(path) : new TTestLogger();
  }();
  return logger;
}

}  // namespace quorvan
