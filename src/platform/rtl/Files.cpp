#include "platform/rtl/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/rtl/StopSignals.h"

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

// The entries that a stop signal at its default action removes before it ends the process. A
// slot is filled and then set (its path and kind are read by the handler only once it is set);
// it is cleared and any handler between reading the slots and ending the process waited out
// before it may be filled again.
constexpr std::size_t kRemovalSlots = 8;
constexpr int kRemovalDepth = 8;
constexpr int kSlotFree = 0, kSlotFilling = 1, kSlotSet = 2;
struct TRemovalSlot {
  std::atomic<int> State{kSlotFree};
  bool Folder = false;
  int DirFd = AT_FDCWD;  // the folder Path is named in (AT_FDCWD: the current one)
  char Path[4096] = {};
};
TRemovalSlot GRemovals[kRemovalSlots];
std::atomic<int> GRemovalHandlers{0};

void RemoveOnStopSignal(int sig, siginfo_t* info, void* context);
constinit TStopSignalChain GRemovalChain(&RemoveOnStopSignal);

// Async-signal-safe from here to RemoveOnStopSignal: system calls on buffers of their own.
bool RemoveFolderAt(int parentFd, const char* name, int depth);

// Removes every entry of the open folder fd; folders to depth more levels. Entries removed while
// the folder is read may hide others from that reading, so it is read again until it is empty.
void EmptyFolderAt(int fd, int depth) {
  alignas(struct dirent64) char buffer[2048];
  for (int pass = 0; pass < 4; ++pass) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return;
    bool found = false;
    for (;;) {
      const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        if (entry->d_reclen == 0) return;
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        found = true;
        // unlink takes a file or a link (never followed) and refuses a folder.
        if (::unlinkat(fd, name, 0) != 0 && errno == EISDIR && depth > 0) RemoveFolderAt(fd, name, depth - 1);
      }
    }
    if (!found) return;
  }
}

bool RemoveFolderAt(int parentFd, const char* name, int depth) {
  const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  EmptyFolderAt(fd, depth);
  ::close(fd);
  return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

void RemoveOnStopSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  switch (GRemovalChain.Previous(sig)) {
    case TStopSignalChain::TPrevious::Handler:
      GRemovalChain.CallPrevious(sig, info, context);
      break;
    case TStopSignalChain::TPrevious::Default:
      GRemovalHandlers.fetch_add(1);
      for (TRemovalSlot& slot : GRemovals) {
        if (slot.State.load() != kSlotSet) continue;
        if (slot.Folder)
          RemoveFolderAt(slot.DirFd, slot.Path, kRemovalDepth);
        else
          ::unlinkat(slot.DirFd, slot.Path, 0);
      }
      TStopSignalChain::EndByDefault(sig);
      GRemovalHandlers.fetch_sub(1);
      break;
    case TStopSignalChain::TPrevious::Ignored:
      break;
  }
  errno = savedErrno;
}

// The part of a file's name that its temporary name beside it keeps: all of it, or as much as
// leaves the temporary name within the folder's longest name (folder: an open descriptor of the
// folder), cut before a character of several bytes, so that every name a file may have has a
// temporary one. The temporary file is named relative to its folder, so the folder's path adds
// nothing to it.
std::string TemporaryStem(int folder, const std::string& name) {
  constexpr std::size_t extra = 14;  // ".", ".", eight hexadecimal digits, ".tmp"
  const long longest = ::fpathconf(folder, _PC_NAME_MAX);
  const std::size_t nameMax = longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
  std::size_t keep = name.size();
  if (keep + extra > nameMax) keep = nameMax > extra ? nameMax - extra : 0;
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// An open descriptor, closed when it goes.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Closes the descriptor; the system's answer (0: closed, or nothing was open).
  int Close() {
    const int rc = FFd >= 0 ? ::close(FFd) : 0;
    FFd = -1;
    return rc;
  }

 private:
  int FFd;
};

// For its lifetime, a write of this thread past the file-size limit (RLIMIT_FSIZE) fails with
// EFBIG instead of ending the process: SIGXFSZ is blocked on the thread, and a SIGXFSZ such a
// write left pending is taken before the thread's mask is put back (unless the thread blocked it
// already, when what is pending stays the thread's own). Other threads are not touched.
class TFileSizeLimitAsError {
 public:
  TFileSizeLimitAsError() {
    ::sigemptyset(&FSet);
    ::sigaddset(&FSet, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &FSet, &FSaved);
  }
  ~TFileSizeLimitAsError() {
    if (!::sigismember(&FSaved, SIGXFSZ)) {
      const timespec now{0, 0};
      while (::sigtimedwait(&FSet, nullptr, &now) == SIGXFSZ) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &FSaved, nullptr);
  }
  TFileSizeLimitAsError(const TFileSizeLimitAsError&) = delete;
  TFileSizeLimitAsError& operator=(const TFileSizeLimitAsError&) = delete;

 private:
  sigset_t FSet, FSaved;
};

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ReplaceFile(const std::string& path, const std::string& text) {
  // A path the system takes (PATH_MAX counts the terminating NUL); everything below is named
  // relative to the folder, so no name made here is longer than the path.
  if (path.size() >= PATH_MAX) return std::strerror(ENAMETOOLONG);
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::strerror(EISDIR);
  const TFd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return std::strerror(errno);
  // The new file keeps the permissions of the regular file it replaces; a new one (or one in
  // place of a link) gets 0666 less the umask. Set-id and sticky bits are not carried over.
  struct stat earlier;
  const bool replaces = ::fstatat(folder.Get(), name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(earlier.st_mode);
  const mode_t mode = replaces ? (earlier.st_mode & 0777) : 0666;
  const std::string stem = TemporaryStem(folder.Get(), name);
  std::random_device random;
  std::string temp;
  // Declared after the folder, so that its hold ends before the folder is closed.
  TStopSignalRemoval guard;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    temp = "." + stem + "." + suffix + ".tmp";
    // Caught before the file exists, so that no signal finds it unguarded.
    guard.HoldAt(folder.Get(), temp);
    // Made with no more permission than the file it replaces (the umask may take more off), so
    // that the text is never readable by more than could read the earlier file.
    fd = ::openat(folder.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return std::strerror(EEXIST);
  TFd file(fd);
  // The umask's bits put back. A file system that keeps no modes refuses; the file then has what
  // the system gave it, never more than asked.
  if (replaces) (void)::fchmod(file.Get(), mode);
  bool ok;
  int error = 0;
  {
    const TFileSizeLimitAsError sizeLimit;
    ok = WriteAll(file.Get(), text.data(), text.size()) && ::fsync(file.Get()) == 0;
    if (!ok) error = errno;
  }
  if (file.Close() != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) {
    guard.Release();
    return std::string();
  }
  ::unlinkat(folder.Get(), temp.c_str(), 0);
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

bool TStopSignalRemoval::Hold(const std::string& Path, bool Folder) { return HoldIn(AT_FDCWD, Path, Folder); }

bool TStopSignalRemoval::HoldAt(int DirFd, const std::string& Name) { return HoldIn(DirFd, Name, false); }

bool TStopSignalRemoval::HoldIn(int DirFd, const std::string& Path, bool Folder) {
  Release();
  if (Path.empty() || Path.size() >= sizeof GRemovals[0].Path) return false;
  for (std::size_t i = 0; i < kRemovalSlots; ++i) {
    TRemovalSlot& slot = GRemovals[i];
    int expected = kSlotFree;
    if (!slot.State.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(slot.Path, Path.c_str(), Path.size() + 1);
    slot.Folder = Folder;
    slot.DirFd = DirFd;
    GRemovalChain.Hold();
    slot.State.store(kSlotSet);
    FSlot = static_cast<int>(i);
    return true;
  }
  return false;
}

void TStopSignalRemoval::Release() {
  if (FSlot < 0) return;
  TRemovalSlot& slot = GRemovals[FSlot];
  slot.State.store(kSlotFilling);
  while (GRemovalHandlers.load() != 0) ::sched_yield();
  GRemovalChain.Drop();
  slot.State.store(kSlotFree);
  FSlot = -1;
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
