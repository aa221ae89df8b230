// Helper threads for one heavy NFP (contract in NFPParallel.h).
#include "platform/nfp/NFPParallel.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/SystemInfo.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

std::atomic<int> NfpHelperLimit{-1};

namespace {

// Counts reserved helpers over all concurrent calls of NfpParallelFor, so together they share one
// budget.
std::atomic<int> gHelpersRunning{0};
std::atomic<std::size_t> gHelperTasks{0};

// A negative limit means one helper less than there are processors, leaving one for the caller; 0
// turns helpers off.
int HelperBudget() {
  const int limit = NfpHelperLimit.load();
  return limit < 0 ? ProcessorCount() - 1 : limit;
}

// Reserves up to Want helpers within the budget; answers how many.
int ReserveHelpers(int Want) {
  const int limit = HelperBudget();
  int got = 0;
  while (got < Want) {
    int running = gHelpersRunning.load();
    if (running >= limit) break;
    // The exchange succeeds only if the count is still the one tested, so two callers cannot take
    // the same last place. A failed try reads the count again.
    if (gHelpersRunning.compare_exchange_weak(running, running + 1)) ++got;
  }
  return got;
}

}  // namespace

void NfpParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Task) {
  // The caller works too, so Count - 1 helpers are enough. Reserving never waits; with nothing
  // free the tasks run in order on this thread.
  const int helpers = Count >= 2 ? ReserveHelpers(static_cast<int>(std::min<std::size_t>(Count - 1, 64))) : 0;
  if (helpers == 0) {
    for (std::size_t i = 0; i < Count; ++i) Task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  bool helperStopped = false;  // the first error was a helper's stop
  auto work = [&](bool helper, long owner) {
    for (;;) {
      if (failed.load()) return;
      // Hands out each index once; after a failure no further index is started, but tasks already
      // running finish.
      const std::size_t i = next.fetch_add(1);
      if (i >= Count) return;
      if (helper) {
        FollowThreadPriority(owner);
        gHelperTasks.fetch_add(1, std::memory_order_relaxed);
      }
      try {
        Task(i);
      } catch (...) {
        // The mark is taken on the helper that hit the stop and set again on the calling thread
        // before the rethrow.
        const bool stop = helper && TakeNfpStopMark();
        const std::lock_guard<std::mutex> lock(errorMutex);
        if (!error) {
          error = std::current_exception();
          helperStopped = stop;
        }
        failed.store(true);
        return;
      }
    }
  };
  const long owner = CurrentThreadId();
  std::vector<std::unique_ptr<TDummyThread>> threads;
  threads.reserve(static_cast<std::size_t>(helpers));
  try {
    for (int k = 0; k < helpers; ++k)
      threads.push_back(std::make_unique<TDummyThread>([&work, owner] { work(true, owner); }));
  } catch (...) {
    // No thread to be had: the threads started and the caller do the work.
  }
  work(false, owner);
  // The threads use locals of this call by reference, so all must end before it returns or throws.
  for (auto& t : threads) t->WaitFor();
  threads.clear();
  // Gives back the full reservation, even if fewer threads could be started.
  gHelpersRunning.fetch_sub(helpers);
  if (error) {
    if (helperStopped) NfpMarkStopRaised();
    std::rethrow_exception(error);
  }
}

// Only a snapshot: another call may take the free place before the caller acts on the answer.
bool NfpHelpersFree() { return gHelpersRunning.load() < HelperBudget(); }

std::size_t NfpHelperTasks() { return gHelperTasks.load(); }

}  // namespace quorvan
