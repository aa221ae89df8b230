/*
 * Runs one callback on a thread of its own once the delay has passed, re-reading the clock after
 * each short wait.
 */
#include "platform/rtl/EventTimer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/rtl/Clock.h"

namespace quorvan {

TEventTimer::TEventTimer(std::int64_t DelayMs, std::function<void()> OnTimer)
    : FDelayMs(DelayMs), FStartMs(Clock().NowMs()), FOnTimer(std::move(OnTimer)) {
  // Started last, when every member that Run reads is already initialised.
  FThread = std::thread([this] { Run(); });
}

void TEventTimer::Cancel() {
  {
    const std::lock_guard<std::mutex> lock(FWakeLock);
    // Set under the lock, so the change cannot slip between the waiter's check and its sleep and
    // lose the wake-up.
    FCancelled.store(true);
  }
  FWake.notify_all();
}

TEventTimer::~TEventTimer() {
  Cancel();
  if (FThread.joinable()) FThread.join();
}

void TEventTimer::Run() {
  try {
    while (!FCancelled.load()) {
      const std::int64_t left = FDelayMs - (Clock().NowMs() - FStartMs);
      if (left <= 0) {
        FFired.store(true);
        if (FOnTimer) FOnTimer();
        break;
      }
      // A delay of 120 ms is waited as 50, 50 and 20.
      const std::int64_t step = std::min<std::int64_t>(50, left);
      if (Clock().IsReal()) {
        std::unique_lock<std::mutex> lock(FWakeLock);
        FWake.wait_for(lock, std::chrono::milliseconds(step), [this] { return FCancelled.load(); });
      } else {
        Clock().SleepMs(step);
      }
    }
  } catch (...) {
    // the event's failure stays on the timer's thread
  }
  FDone.store(true);
}

}  // namespace quorvan
