#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "multiplate/HoleFillingThread.h"
#include "multiplate/RectThreadTestUtil.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// A hole-filling thread whose body waits until the test lets it go.
class THeldHoleFiller : public THoleFillingThread {
 public:
  ~THeldHoleFiller() override {
    Release.store(true);
    WaitFor();
  }
  std::atomic<bool> Release{false};

 protected:
  void Execute() override {
    while (!Release.load()) std::this_thread::yield();
  }
};

TEST(HoleFillingRegistry, NoInstanceBeforeAnyJobAndAHeldHandleOutlivesTheJob) {
  EXPECT_EQ(THoleFillingThread::GetInstance(), nullptr);
  auto own = std::make_shared<THoleFillingThread>();  // the job object's thread
  THoleFillingThread::SetInstance(own);
  std::shared_ptr<THoleFillingThread> handle = THoleFillingThread::GetInstance();
  EXPECT_EQ(handle, own);
  THoleFillingThread other;
  EXPECT_FALSE(THoleFillingThread::ClearInstance(&other));  // another job's thread: kept
  EXPECT_EQ(THoleFillingThread::GetInstance(), own);
  EXPECT_TRUE(THoleFillingThread::ClearInstance(own.get()));
  own.reset();  // the job object lets its thread go
  EXPECT_EQ(THoleFillingThread::GetInstance(), nullptr);
  handle->FBigRectsFilledOver.store(true);  // still a live thread (address sanitizer)
  EXPECT_TRUE(THoleFillingThread::WaitForRectsFilled(handle.get(), 0));
  THoleFillingThread::SetInstance(nullptr);
}

TEST(HoleFillingRegistry, ZeroSecondsAnswerAtOnce) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  THoleFillingThread thread;
  EXPECT_FALSE(THoleFillingThread::WaitForRectsFilled(&thread, 0));
  EXPECT_EQ(clock.NowMs(), 0);
  thread.FBigRectsFilledOver.store(true);
  EXPECT_TRUE(THoleFillingThread::WaitForRectsFilled(&thread, 0));
  EXPECT_THROW(THoleFillingThread::WaitForRectsFilled(nullptr, 3), EAssertionFailed);
}

TEST(HoleFillingRegistry, AFlagSetAfterOneSecondIsSeenAtTheNextPoll) {
  test::TCountingClock clock;
  TClockGuard guard(&clock);
  THoleFillingThread thread;
  clock.FHook = [&] {
    if (clock.NowMs() >= 1000) thread.FBigRectsFilledOver.store(true);  // set at 1 s, during a sleep
  };
  EXPECT_TRUE(THoleFillingThread::WaitForRectsFilled(&thread, 3));
  EXPECT_EQ(clock.NowMs(), 1025);  // seen when that sleep ends
  // Never set: false once the three seconds have passed.
  THoleFillingThread never;
  clock.FHook = nullptr;
  const std::int64_t start = clock.NowMs();
  EXPECT_FALSE(THoleFillingThread::WaitForRectsFilled(&never, 3));
  EXPECT_EQ(clock.NowMs() - start, 3000);
}

TEST(HoleFillingRegistry, TheThreadCanBeAwaitedWithATimeLimitOnTheClock) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  THeldHoleFiller thread;
  EXPECT_TRUE(thread.WaitFor(5000));  // never started
  thread.Start();
  EXPECT_FALSE(thread.WaitFor(5000));
  EXPECT_GE(clock.NowMs(), 5000);
  thread.Release.store(true);
  while (!thread.Finished()) std::this_thread::yield();
  EXPECT_TRUE(thread.WaitFor(5000));
  EXPECT_TRUE(thread.Finished());
}

TEST(HoleFillingRegistry, WaitingForTheInstanceJoinsItAndAnswersFalseWithoutOne) {
  EXPECT_FALSE(THoleFillingThread::WaitForInstance());
  auto thread = std::make_shared<THeldHoleFiller>();
  THoleFillingThread::SetInstance(thread);
  thread->Start();
  std::atomic<bool> entered{false}, waited{false}, finishedAtReturn{false};
  std::thread waiter([&] {
    entered.store(true);
    const bool answer = THoleFillingThread::WaitForInstance();
    finishedAtReturn.store(thread->Finished());  // a wait that joins returns only after the body
    waited.store(answer);
  });
  // Let the waiter reach the wait and give it many turns while the body is held: it must not
  // come back before the body is let go.
  while (!entered.load()) std::this_thread::yield();
  for (int i = 0; i < 2000 && !waited.load(); ++i) std::this_thread::yield();
  EXPECT_FALSE(waited.load());
  thread->Release.store(true);
  waiter.join();
  EXPECT_TRUE(waited.load());
  EXPECT_TRUE(finishedAtReturn.load());
  EXPECT_TRUE(thread->Finished());
  EXPECT_TRUE(THoleFillingThread::ClearInstance(thread.get()));
}

}  // namespace
}  // namespace quorvan
