// The one-shot event timer on the fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/rtl/Clock.h"
#include "platform/rtl/EventTimer.h"

namespace quorvan {
namespace {

TEST(EventTimer, FiresOnceAtItsDelay) {
  TFakeClock clock(1000);
  TClockGuard guard(&clock);
  std::atomic<int> calls{0};
  std::atomic<std::int64_t> at{0};
  {
    TEventTimer t(120000, [&] {
      at.store(Clock().NowMs());
      ++calls;
    });
    while (!t.Done()) std::this_thread::yield();
    EXPECT_TRUE(t.Fired());
  }
  EXPECT_EQ(calls.load(), 1);
  EXPECT_GE(at.load(), 121000);
  EXPECT_LT(at.load(), 121000 + 50);
}

// A test clock whose time stands still until the test lets it flow; it counts the timer's steps.
class TStandingClock : public IClock {
 public:
  std::int64_t NowMs() override { return FNowMs.load(); }
  std::int64_t UnixSeconds() override { return 0; }
  void SleepMs(std::int64_t ms) override {
    ++FSteps;
    if (FFlowing.load())
      FNowMs.fetch_add(ms);
    else
      std::this_thread::yield();
  }
  std::atomic<std::int64_t> FNowMs{0};
  std::atomic<int> FSteps{0};
  std::atomic<bool> FFlowing{false};
};

TEST(EventTimer, FreeingCancelsAndJoins) {
  // A timer 50 ms from firing is freed while its thread waits: the freeing alone must end the
  // wait, and the event never runs. Should it not, time is let flow after a while so that the
  // test ends: the thread then fires and the expectations fail.
  TStandingClock clock;
  TClockGuard guard(&clock);
  std::atomic<int> calls{0};
  auto* timer = new TEventTimer(50, [&] { ++calls; });
  while (clock.FSteps.load() == 0) std::this_thread::yield();
  std::atomic<bool> freed{false};
  std::thread freeing([&] {
    delete timer;
    freed.store(true);
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!freed.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  const bool freedAlone = freed.load();
  clock.FFlowing.store(true);
  freeing.join();
  EXPECT_TRUE(freedAlone);
  EXPECT_EQ(calls.load(), 0);
  // The same timer fires once time flows.
  {
    TEventTimer t(50, [&] { ++calls; });
    while (!t.Done()) std::this_thread::yield();
  }
  EXPECT_EQ(calls.load(), 1);
}

// On the real clock the wait is a condition variable: it still fires, and a cancel ends it.
TEST(EventTimer, RealClockFiresAndCancels) {
  std::atomic<int> calls{0};
  {
    TEventTimer t(20, [&] { ++calls; });
    while (!t.Done()) std::this_thread::yield();
    EXPECT_TRUE(t.Fired());
  }
  EXPECT_EQ(calls.load(), 1);
  TEventTimer never(1000000000LL, [&] { ++calls; });
  never.Cancel();
  while (!never.Done()) std::this_thread::yield();
  EXPECT_FALSE(never.Fired());
  EXPECT_EQ(calls.load(), 1);
}

TEST(EventTimer, EventExceptionStaysOnTheTimerThread) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  TEventTimer t(10, [] { throw std::runtime_error("boom"); });
  while (!t.Done()) std::this_thread::yield();
  EXPECT_TRUE(t.Fired());
}

}  // namespace
}  // namespace quorvan
