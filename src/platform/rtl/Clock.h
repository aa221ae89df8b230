// The replaceable clock.
//
// Every timer, budget, time-out and sleep of the package reads this clock, so that tests can put a
// TFakeClock in its place and no test waits for real seconds. NowMs is monotonic milliseconds;
// UnixSeconds is wall-clock time (seconds since 1970, UTC) for names and dates; SleepMs sleeps (the
// fake clock advances its time instead, and returns at once).
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvan {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual std::int64_t NowMs() = 0;
  virtual std::int64_t UnixSeconds() = 0;
  virtual void SleepMs(std::int64_t ms) = 0;
  // Real time: a wait on a condition variable for ms lasts about as long as SleepMs(ms).
  virtual bool IsReal() const { return false; }
};

// The process clock: the system clock unless a test installed another one.
IClock& Clock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership and must keep
// it alive until it is replaced again.
void SetClock(IClock* clock);

// Fake clock for tests: time moves only by Advance and SleepMs. Thread-safe.
class TFakeClock : public IClock {
 public:
  explicit TFakeClock(std::int64_t startMs = 0, std::int64_t unixSeconds = 1798761600)
      : FNowMs(startMs), FUnixStart(unixSeconds), FStartMs(startMs) {}
  std::int64_t NowMs() override { return FNowMs.load(); }
  std::int64_t UnixSeconds() override { return FUnixStart + (FNowMs.load() - FStartMs) / 1000; }
  void SleepMs(std::int64_t ms) override;
  void Advance(std::int64_t ms) { FNowMs.fetch_add(ms); }
  void SetUnixSeconds(std::int64_t s) { FUnixStart = s - (FNowMs.load() - FStartMs) / 1000; }

 private:
  std::atomic<std::int64_t> FNowMs;
  std::atomic<std::int64_t> FUnixStart;
  std::int64_t FStartMs;
};

// Installs a clock for the lifetime of the guard (tests).
class TClockGuard {
 public:
  explicit TClockGuard(IClock* clock) { SetClock(clock); }
  ~TClockGuard() { SetClock(nullptr); }
  TClockGuard(const TClockGuard&) = delete;
  TClockGuard& operator=(const TClockGuard&) = delete;
};

// Stopwatch on the process clock.
class TStopwatch {
 public:
  TStopwatch() { Start(); }
  static TStopwatch StartNew() { return TStopwatch(); }
  void Start() { FStart = Clock().NowMs(); FRunning = true; }
  void Stop() { if (FRunning) { FStopped = Clock().NowMs(); FRunning = false; } }
  void Reset() { FStart = Clock().NowMs(); FStopped = FStart; FRunning = false; }
  void Restart() { Start(); }
  std::int64_t ElapsedMilliseconds() const { return (FRunning ? Clock().NowMs() : FStopped) - FStart; }
  bool IsRunning() const { return FRunning; }

 private:
  std::int64_t FStart = 0;
  std::int64_t FStopped = 0;
  bool FRunning = false;
};

}  // namespace quorvan
