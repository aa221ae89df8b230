/*
 * Keeps the current job's hole-filling thread in one locked slot and lets other threads wait for
 * it. Callers get a shared handle, so waits run on a thread that cannot vanish meanwhile and
 * without holding the slot's lock. Waiting for the rectangles polls an atomic flag, while waiting
 * for the instance joins the whole thread.
 */
#include "multiplate/HoleFillingThread.h"

#include <mutex>
#include <utility>

#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

std::mutex& SlotLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<THoleFillingThread>& Slot() {
  static std::shared_ptr<THoleFillingThread> slot;
  return slot;
}

}  // namespace

THoleFillingThread::~THoleFillingThread() {
  Terminate();
  try {
    WaitFor();
  } catch (...) {
    // released from its own body: the base lets the thread run out
  }
  if (FMultiNestedGroupThread) FMultiNestedGroupThread->WaitFor();
}

std::shared_ptr<THoleFillingThread> THoleFillingThread::GetInstance() {
  std::lock_guard<std::mutex> guard(SlotLock());
  return Slot();
}

void THoleFillingThread::SetInstance(std::shared_ptr<THoleFillingThread> Thread) {
  std::shared_ptr<THoleFillingThread> former;
  {
    std::lock_guard<std::mutex> guard(SlotLock());
    former = std::exchange(Slot(), std::move(Thread));
  }
  // A former thread is released outside the lock (its destructor may wait for it).
}

bool THoleFillingThread::ClearInstance(const THoleFillingThread* Thread) {
  std::shared_ptr<THoleFillingThread> former;
  {
    std::lock_guard<std::mutex> guard(SlotLock());
    if (Slot().get() != Thread) return false;
    // The swap moves the slot's reference into the outer variable, so a last release happens after
    // the lock is gone.
    former.swap(Slot());
  }
  return true;
}

bool THoleFillingThread::WaitForInstance() {
  const std::shared_ptr<THoleFillingThread> thread = GetInstance();
  if (!thread) return false;
  thread->WaitFor();
  return true;
}

bool THoleFillingThread::WaitForRectsFilled(THoleFillingThread* Thread, std::int32_t Seconds) {
  QV_ASSERT(Thread != nullptr, "WaitForRectsFilled: no thread");
  if (Thread->FBigRectsFilledOver.load()) return true;
  const std::int64_t limitMs = static_cast<std::int64_t>(Seconds) * 1000;
  TStopwatch watch = TStopwatch::StartNew();
  while (true) {
    // The limit is tested before each sleep, so 0 seconds with an unset flag gives false without
    // sleeping. With 1 second there are about 40 sleeps of 25 ms, and a flag set during the last
    // one still counts.
    if (watch.ElapsedMilliseconds() >= limitMs) return false;
    Clock().SleepMs(25);
    if (Thread->FBigRectsFilledOver.load()) return true;
  }
}

}  // namespace quorvan
