#include "platform/rtl/EventTimer.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/Clock.h"

namespace quorvan {

TEventTimer::TEventTimer(std::int64_t DelayMs, std::function<void()> OnTimer)
    : FDelayMs(DelayMs), FStartMs(Clock().NowMs()), FOnTimer(std::move(OnTimer)) {
  FThread = std::thread([this] { Run(); });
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
      Clock().SleepMs(std::min<std::int64_t>(50, left));
    }
  } catch (...) {
    // the event's failure stays on the timer's thread
  }
  FDone.store(true);
}

}  // namespace quorvan
