// A one-shot event timer on the replaceable clock.
//
// Contract of the unit:
// - The timer starts its own thread at construction; the event runs once on that thread when
//   DelayMs milliseconds of Clock() have passed since construction (at once for DelayMs <= 0).
// - The thread waits in steps of at most 50 ms: by Clock().SleepMs on a fake clock, which drives
//   it without real waiting, and on a condition variable on the real clock, so that a cancel wakes
//   it at once (freeing a timer costs no wait); a fake clock sees a cancel within one step.
// - Cancel (and the destructor, which cancels and joins) stops a timer that has not fired; an
//   event already running is waited for by the destructor, never interrupted. The destructor must
//   not be called from inside the event.
// - An exception of the event is swallowed on the timer's thread (it never leaves the thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvan {

class TEventTimer {
 public:
  TEventTimer(std::int64_t DelayMs, std::function<void()> OnTimer);
  ~TEventTimer();
  TEventTimer(const TEventTimer&) = delete;
  TEventTimer& operator=(const TEventTimer&) = delete;

  void Cancel();
  // The event has run (or is running).
  bool Fired() const { return FFired.load(); }
  // The thread has left its loop (fired or cancelled).
  bool Done() const { return FDone.load(); }

 private:
  void Run();

  const std::int64_t FDelayMs;
  const std::int64_t FStartMs;
  std::function<void()> FOnTimer;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FFired{false};
  std::atomic<bool> FDone{false};
  std::mutex FWakeLock;  // with FWake: the real-clock wait, woken by Cancel
  std::condition_variable FWake;
  std::thread FThread;
};

}  // namespace quorvan
