// Helper threads for one heavy NFP: the independent steps of one calculation (the Clipper calls
// of one level of a union, the sums of a block of piece pairs) shared between the calling thread
// and a few helpers, so that a single large pair does not leave the other processors idle.
//
// Contract of the unit:
// - NfpParallelFor(Count, Task) runs Task(0) … Task(Count − 1), each exactly once, and returns
//   when all have ended. Tasks must be independent (each writes only its own results); which
//   thread runs which task is not fixed, so a result never depends on it.
// - Helpers: the calling thread always takes tasks itself; helpers are started for the call only
//   when Count ≥ 2, up to Count − 1 of them and within a process-wide budget of helpers running
//   at once (NfpHelperLimit, or ProcessorCount() − 1 where it is negative). With no budget left
//   the caller runs every task alone: a call never waits for a helper to come free, so nested or
//   concurrent calls cannot deadlock.
// - A helper takes the scheduling class and nice value of the calling thread before each task
//   (FollowThreadPriority), so work done for a thread lowered to the lowest priority runs at that
//   priority too.
// - Errors: a task that raises ends the call: no task starts after it, the running ones end, and
//   the first error is raised again on the calling thread. A stop raised by NfpCheckStop on a
//   helper marks the calling thread as if it had raised there (TakeNfpStopMark).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace quorvan {

// The most helper threads running at once in the process; negative: ProcessorCount() − 1 (the
// default). 0 runs every call on its calling thread alone (tests compare both ways).
extern std::atomic<int> NfpHelperLimit;

void NfpParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Task);

// Whether a call now would find a helper within the budget (a hint: it may change at once).
bool NfpHelpersFree();

// Tasks run on helper threads since the start of the process: a figure for tests.
std::size_t NfpHelperTasks();

}  // namespace quorvan
