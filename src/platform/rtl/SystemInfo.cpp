/*
 * Answers questions about processors and memory from system calls and /proc, unless an override is
 * set. Each query looks at its override first and touches the system only when there is none. The
 * processor override is a single atomic, while the two memory overrides pair a flag with a value
 * and so share a mutex.
 */
#include "platform/rtl/SystemInfo.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace quorvan {
namespace {

// 0 means no override; a set one is at least 1.
std::atomic<int> gProcessorOverride{0};

std::mutex gOverrideMutex;
// The flag is separate from the optional because an override of nullopt is valid: it makes the
// value unknown.
bool gMemoryOverridden = false;
std::optional<TMemoryStatus> gMemoryOverride;
bool gWorkingSetOverridden = false;
std::optional<std::uint64_t> gWorkingSetOverride;

// Reads a small /proc file whole; false when it cannot be read.
bool ReadProcFile(const char* path, std::string& text) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is tried again; any other error ends the loop like the end of the file,
    // and what was read so far is kept.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return !text.empty();
}

// The value in kB of the line "Key: value kB" of /proc/meminfo, in bytes.
std::optional<std::uint64_t> MemInfoField(const std::string& text, const char* key) {
  // The leading line end ties the key to the start of a line, and the one put before the text lets
  // the first line match too.
  std::string k = std::string("\n") + key + ":";
  std::string t = "\n" + text;
  auto pos = t.find(k);
  if (pos == std::string::npos) return std::nullopt;
  const char* p = t.c_str() + pos + k.size();
  char* end = nullptr;
  // strtoull skips the padding blanks and stops at the unit: "MemTotal:   2048 kB" gives 2048,
  // returned as 2097152 bytes. No digits leave end at p, which counts as unknown.
  unsigned long long kb = std::strtoull(p, &end, 10);
  if (end == p) return std::nullopt;
  return static_cast<std::uint64_t>(kb) * 1024u;
}

}  // namespace

int ProcessorCount() {
  int over = gProcessorOverride.load();
  if (over > 0) return over;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails where the kernel's mask does not fit cpu_set_t; the count of online processors
  // then serves instead.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<TMemoryStatus> MemoryStatus() {
  {
    // The lock covers only the override, not the file reading below.
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    if (gMemoryOverridden) return gMemoryOverride;
  }
  std::string text;
  if (!ReadProcFile("/proc/meminfo", text)) return std::nullopt;
  auto total = MemInfoField(text, "MemTotal");
  if (!total) return std::nullopt;
  auto avail = MemInfoField(text, "MemAvailable");
  // Older kernels have no MemAvailable line.
  if (!avail) avail = MemInfoField(text, "MemFree");
  if (!avail) return std::nullopt;
  return TMemoryStatus{*total, *avail};
}

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

std::optional<std::uint64_t> ProcessWorkingSetSize() {
  {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    if (gWorkingSetOverridden) return gWorkingSetOverride;
  }
  std::string text;
  if (!ReadProcFile("/proc/self/statm", text)) return std::nullopt;
  unsigned long long size = 0, resident = 0;
  // The first two fields are the total and the resident size, both in pages: 2500 resident pages
  // of 4096 bytes give 10240000.
  if (std::sscanf(text.c_str(), "%llu %llu", &size, &resident) != 2) return std::nullopt;
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(page);
}

// Raised to 1 because a stored 0 would read as no override.
void OverrideProcessorCount(int count) { gProcessorOverride.store(count < 1 ? 1 : count); }
void ClearProcessorCountOverride() { gProcessorOverride.store(0); }

void OverrideMemoryStatus(std::optional<TMemoryStatus> status) {
  std::lock_guard<std::mutex> lock(gOverrideMutex);
  gMemoryOverridden = true;
  gMemoryOverride = status;
}

void ClearMemoryStatusOverride() {
  std::lock_guard<std::mutex> lock(gOverrideMutex);
  gMemoryOverridden = false;
  gMemoryOverride.reset();
}

void OverrideWorkingSetSize(std::optional<std::uint64_t> bytes) {
  std::lock_guard<std::mutex> lock(gOverrideMutex);
  gWorkingSetOverridden = true;
  gWorkingSetOverride = bytes;
}

void ClearWorkingSetSizeOverride() {
  std::lock_guard<std::mutex> lock(gOverrideMutex);
  gWorkingSetOverridden = false;
  gWorkingSetOverride.reset();
}

}  // namespace quorvan
