#include "platform/rtl/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>

namespace quorvan {
namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The temporary file of the ReplaceFile that holds the slot, removed should a signal end the
// process while it is written. The signals below are caught only while the slot is held; a
// handler of the program's own keeps its say (it is called, and the file stays).
constexpr int CleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
std::atomic<bool> GTempSlotHeld{false};
char GTempPath[4096];
struct sigaction GPreviousActions[std::size(CleanupSignals)];

void RemoveTempOnSignal(int sig, siginfo_t* info, void* context) {
  for (std::size_t i = 0; i < std::size(CleanupSignals); ++i) {
    if (CleanupSignals[i] != sig) continue;
    const struct sigaction& previous = GPreviousActions[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(sig, info, context);
      return;
    }
    if (previous.sa_handler == SIG_IGN) return;
    if (previous.sa_handler != SIG_DFL) {
      previous.sa_handler(sig);
      return;
    }
    ::unlink(GTempPath);
    ::sigaction(sig, &previous, nullptr);
    ::raise(sig);
    return;
  }
}

// Holds the slot for one temporary file (when it is free) while the file is written.
class TTempFileGuard {
 public:
  explicit TTempFileGuard(const std::string& temp) {
    if (temp.size() >= sizeof GTempPath) return;
    bool expected = false;
    if (!GTempSlotHeld.compare_exchange_strong(expected, true)) return;
    FHeld = true;
    std::memcpy(GTempPath, temp.c_str(), temp.size() + 1);
    struct sigaction action {};
    action.sa_sigaction = RemoveTempOnSignal;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(CleanupSignals); ++i)
      ::sigaction(CleanupSignals[i], &action, &GPreviousActions[i]);
  }
  TTempFileGuard(const TTempFileGuard&) = delete;
  TTempFileGuard& operator=(const TTempFileGuard&) = delete;
  ~TTempFileGuard() {
    if (!FHeld) return;
    for (std::size_t i = 0; i < std::size(CleanupSignals); ++i)
      ::sigaction(CleanupSignals[i], &GPreviousActions[i], nullptr);
    GTempSlotHeld.store(false);
  }

 private:
  bool FHeld = false;
};

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ReplaceFile(const std::string& path, const std::string& text) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::strerror(EISDIR);
  std::random_device random;
  std::string temp;
  std::optional<TTempFileGuard> guard;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    temp = dir + "." + name + "." + suffix + ".tmp";
    // Caught before the file exists, so that no signal finds it unguarded.
    guard.reset();
    guard.emplace(temp);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return std::strerror(EEXIST);
  bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) {
    guard.reset();
    return std::string();
  }
  ::unlink(temp.c_str());
  return std::strerror(error);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    std::string prefix = path.substr(0, pos);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty() || prefix == "/") continue;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(path);
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  errno = 0;
  bool ok = true;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      ok = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return ok;
}

TCreateFileResult CreateFileExclusive(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) return TCreateFileResult::cfCreated;
  return errno == EEXIST ? TCreateFileResult::cfExists : TCreateFileResult::cfFailed;
}

TCreateFileResult TTextFileWriter::CreateNew(const std::string& path) {
  Close();
  return CreateFileExclusive(path, FFd);
}

bool TTextFileWriter::CreateOrTruncate(const std::string& path) {
  Close();
  FFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  return FFd >= 0;
}

bool TTextFileWriter::Write(const std::string& text) {
  return FFd >= 0 && WriteAll(FFd, text.data(), text.size());
}

bool TTextFileWriter::WriteLine(const std::string& text) {
  std::string line = text;
  line += "\r\n";
  return Write(line);
}

void TTextFileWriter::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool DeleteOwnFile(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // unlink never follows a link, so a swap of the entry after the test cannot reach outside it.
  return ::unlink(path.c_str()) == 0;
}

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share";
  passwd pw;
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return std::string(found->pw_dir) + "/.local/share";
  return std::string();
}

std::string ParentFolder(const std::string& path) {
  auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return std::string();
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

}  // namespace quorvan
