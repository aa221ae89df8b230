// The one-shot event timer on the fake clock.
#include <gtest/gtest.h>

#include <atomic>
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

TEST(EventTimer, FreeingCancelsAndJoins) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  std::atomic<int> calls{0};
  {
    TEventTimer t(1000000000000LL, [&] { ++calls; });
  }
  EXPECT_EQ(calls.load(), 0);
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
