// A test clock that moves at every reading, so that budgets of seconds end after a few dozen
// readings without real time passing.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/rtl/Clock.h"

namespace quorvan::test {

class TSteppingClock : public IClock {
 public:
  explicit TSteppingClock(std::int64_t stepMs = 50) : FStep(stepMs) {}
  std::int64_t NowMs() override { return FNow.fetch_add(FStep) + FStep; }
  std::int64_t UnixSeconds() override { return 1798761600 + FNow.load() / 1000; }
  void SleepMs(std::int64_t ms) override { FNow.fetch_add(ms); }
  // Moves the time without a reading.
  void Advance(std::int64_t ms) { FNow.fetch_add(ms); }

 private:
  std::int64_t FStep;
  std::atomic<std::int64_t> FNow{0};
};

}  // namespace quorvan::test
