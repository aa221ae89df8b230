// What the operating system tells about the machine and the process: the processor count, the
// physical memory and the process working-set size.
//
// ProcessorCount is the number of processors this process may run on (its affinity mask, else
// the online processors), never below 1. MemoryStatus reads /proc/meminfo (MemTotal, and
// MemAvailable or else MemFree) in bytes; ProcessWorkingSetSize reads the resident set of
// /proc/self/statm in bytes. A value that cannot be read is "unknown" (std::nullopt); callers
// count an unknown working set as no memory overuse.
//
// Tests replace each answer with the Override functions (thread-safe; the Clear functions bring
// the system's answer back). OverrideMemoryStatus and OverrideWorkingSetSize take std::nullopt to
// make the value unknown.
//
// ReturnFreeMemory hands the pages the allocator holds free (in every arena) back to the system,
// so that the resident set drops to what is in use: after a large store is freed on one thread,
// another thread's allocations do not take that store's pages again (glibc; elsewhere nothing).
#pragma once

#include <cstdint>
#include <optional>

namespace quorvan {

struct TMemoryStatus {
  std::uint64_t TotalPhys = 0;  // bytes
  std::uint64_t AvailPhys = 0;  // bytes
};

int ProcessorCount();
std::optional<TMemoryStatus> MemoryStatus();
std::optional<std::uint64_t> ProcessWorkingSetSize();
void ReturnFreeMemory();

void OverrideProcessorCount(int count);  // count below 1 counts as 1
void ClearProcessorCountOverride();
void OverrideMemoryStatus(std::optional<TMemoryStatus> status);
void ClearMemoryStatusOverride();
void OverrideWorkingSetSize(std::optional<std::uint64_t> bytes);
void ClearWorkingSetSizeOverride();

}  // namespace quorvan
