/*
 * Supplies the system clock and the process-wide pointer through which callers reach whichever
 * clock is installed.
 */
#include "platform/rtl/Clock.h"

#include <chrono>
#include <thread>

namespace quorvan {
namespace {

class TSystemClock : public IClock {
 public:
  std::int64_t NowMs() override {
    using namespace std::chrono;
    // The steady clock does not jump when the wall time is set, so differences stay usable as
    // durations.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::int64_t UnixSeconds() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
  void SleepMs(std::int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else std::this_thread::yield();
  }
  bool IsReal() const override { return true; }
};

TSystemClock gSystemClock;
std::atomic<IClock*> gClock{&gSystemClock};

}  // namespace

IClock& Clock() { return *gClock.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in Clock(), so a thread that sees the new pointer
// also sees the clock fully built.
void SetClock(IClock* clock) { gClock.store(clock ? clock : &gSystemClock, std::memory_order_release); }

void TFakeClock::SleepMs(std::int64_t ms) {
  if (ms > 0) Advance(ms);
  std::this_thread::yield();
}

}  // namespace quorvan
