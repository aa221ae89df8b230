/*
 * Exercises the re-entrant and plain locks and the TThread family with real threads, so a broken
 * lock shows up as a hang, a wrong count or a data race. Lock tests that could hang signal through
 * a promise, and the main thread waits on its future with AwaitOrDie before it joins; joining
 * first would block for good on a deadlock. Thread tests take small bodies through start, stop and
 * join, and read plain results only after the join, which orders the body's writes before those
 * reads. Values polled while a body still runs are atomics.
 */
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Locks.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"

using namespace quorvan;
using namespace std::chrono_literals;

namespace {

// Waits for a step that only a deadlock keeps from coming; a deadlock ends the test program
// (its threads cannot be joined).
void AwaitOrDie(std::future<void>& f, const char* what) {
  if (f.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "deadlock: " << what;
    // _Exit runs no destructors and flushes no streams. That avoids std::terminate from the
    // destructors of still joinable threads, but the failure text could be lost without this
    // flush.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  f.get();
}

}  // namespace

TEST(ReentrantRWLock, WriterReadsAndWritesAgainAndRegainsItsReads) {
  TMultiReadExclusiveWriteSynchronizer lock;
  int value = 0;
  std::promise<void> onlyFirstReadHeld, release;
  std::thread owner([&] {
    // Holds after each step, as reads/writes: 1/0, 1/1, 2/1, 2/2, then back through 2/1 and 1/1 to
    // 1/0. The second half of the test relies on that last read.
    lock.BeginRead();
    EXPECT_TRUE(lock.BeginWrite());  // a reader upgrades
    lock.BeginRead();                // the writer reads
    EXPECT_TRUE(lock.BeginWrite());  // and writes again
    value = 1;
    lock.EndWrite();
    lock.EndRead();
    lock.EndWrite();  // back to the read it held before writing
    onlyFirstReadHeld.set_value();
    release.get_future().wait();
    lock.EndRead();
  });
  auto step = onlyFirstReadHeld.get_future();
  AwaitOrDie(step, "re-entrant write and read");

  std::atomic<bool> otherWrote{false};
  std::promise<void> otherDone;
  std::thread writer([&] {
    lock.BeginWrite();
    otherWrote = true;
    value = 2;
    lock.EndWrite();
    otherDone.set_value();
  });
  // Gives the writer time to reach BeginWrite. If it starts late the check below still passes, so
  // a slow machine can hide a failure here but cannot invent one.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(otherWrote.load()) << "the regained read must keep other writers out";
  release.set_value();
  auto done = otherDone.get_future();
  AwaitOrDie(done, "writer after the read ended");
  owner.join();
  writer.join();
  EXPECT_EQ(value, 2);
}

TEST(ReentrantRWLock, TwoReadersUpgradingAtOnceBothWriteOneAfterTheOther) {
  TMultiReadExclusiveWriteSynchronizer lock;
  int value = 0;  // plain: the sanitizer sees a race if both write at once
  // Makes both threads hold a read before either asks to write. Without it one could finish before
  // the other began, both BeginWrite calls could return true, and the count of 1 expected below
  // would become 2.
  std::barrier bothReading(2);
  std::atomic<int> noOtherWriter{0};
  std::promise<void> finished[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      lock.BeginRead();
      int seen = value;
      (void)seen;
      bothReading.arrive_and_wait();
      // The thread that writes first gets true, as nothing changed since its read; the other gets
      // false because value went from 0 to 1 while it waited, so what it read earlier is stale.
      if (lock.BeginWrite()) ++noOtherWriter;
      ++value;
      lock.EndWrite();
      lock.EndRead();
      finished[i].set_value();
    });
  for (auto& p : finished) {
    auto f = p.get_future();
    AwaitOrDie(f, "two upgrading readers");
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(value, 2);
  EXPECT_EQ(noOtherWriter.load(), 1) << "the second writer must learn that the first one wrote";
}

TEST(ReentrantRWLock, MixedReadersUpgradersAndWritersKeepTheInvariant) {
  TMultiReadExclusiveWriteSynchronizer lock;
  long a = 0, b = 0;  // always equal outside the write lock
  std::atomic<long> writes{0}, broken{0};
  std::promise<void> finished;
  std::thread driver([&] {
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
      workers.emplace_back([&, t] {
        std::mt19937 rnd(static_cast<unsigned>(t));
        for (int i = 0; i < 400; ++i) {
          switch (rnd() % 3) {
            case 0:
              lock.BeginRead();
              // A nested read must get through even when a writer is already waiting. If it queued
              // behind that writer, which itself waits for the first read to end, neither could go
              // on.
              lock.BeginRead();
              if (a != b) ++broken;
              lock.EndRead();
              lock.EndRead();
              break;
            case 1:
              lock.BeginRead();
              if (a != b) ++broken;
              lock.BeginWrite();
              ++a, ++b, ++writes;
              lock.EndWrite();
              if (a != b) ++broken;
              lock.EndRead();
              break;
            default: {
              TWriteGuard<TMultiReadExclusiveWriteSynchronizer> w(lock);
              TReadGuard<TMultiReadExclusiveWriteSynchronizer> r(lock);
              ++a, ++b, ++writes;
            }
          }
        }
      });
    for (auto& w : workers) w.join();
    finished.set_value();
  });
  auto f = finished.get_future();
  AwaitOrDie(f, "mixed use");
  driver.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(a, writes.load());
  EXPECT_EQ(b, writes.load());
}

TEST(ReentrantRWLock, UnmatchedEndRaises) {
  TMultiReadExclusiveWriteSynchronizer lock;
  EXPECT_THROW(lock.EndRead(), EAssertionFailed);
  EXPECT_THROW(lock.EndWrite(), EAssertionFailed);
  // A held read does not entitle its owner to EndWrite, and the EndRead that follows shows that
  // the refused call left the read in place.
  lock.BeginRead();
  EXPECT_THROW(lock.EndWrite(), EAssertionFailed);
  lock.EndRead();
}

TEST(PlainLocks, ReadersShareAndCriticalSectionReenters) {
  TRWLock rw;
  // Each reader waits inside its guard for the other. A lock that admitted one at a time would
  // leave the first stuck there, and AwaitOrDie would end the run.
  std::barrier bothInside(2);
  std::promise<void> finished;
  std::thread driver([&] {
    auto reader = [&] {
      TReadGuard<TRWLock> g(rw);
      bothInside.arrive_and_wait();  // only reachable when reads are shared
    };
    std::thread t1(reader), t2(reader);
    t1.join();
    t2.join();
    finished.set_value();
  });
  auto f = finished.get_future();
  AwaitOrDie(f, "shared readers");
  driver.join();

  TCriticalSection cs;
  cs.Enter();
  {
    TCSGuard again(cs);  // re-entry by the holder
    bool otherGot = true;
    std::thread([&] { otherGot = cs.TryEnter(); }).join();
    EXPECT_FALSE(otherGot);
  }
  cs.Leave();
  bool otherGot = false;
  std::thread([&] {
    otherGot = cs.TryEnter();
    if (otherGot) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGot);
}

namespace {

class TThrowingThread : public TThread {
 public:
  explicit TThrowingThread(bool standard) : FStandard(standard) {}
  // The thread must be joined here and not in a base destructor: Execute is virtual and reads
  // FStandard, and both are gone once this destructor has finished.
  ~TThrowingThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    if (FStandard) throw ENestError("[Error] TWorker.Run: 失败");
    throw 42;
  }

 private:
  bool FStandard;
};

class TPollingThread : public TThread {
 public:
  ~TPollingThread() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> Rounds{0};
  std::atomic<long> Nice{99};
  std::string SeenName;

 protected:
  void Execute() override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    SeenName = name;
    errno = 0;
    Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    while (!Terminated()) {
      ++Rounds;
      Clock().SleepMs(1);
    }
  }
};

}  // namespace

TEST(Threads, ExceptionOfTheBodyIsReadableAfterTheJoin) {
  TThrowingThread t(true);
  EXPECT_EQ(t.FatalException(), nullptr);
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.FatalMessage(), "[Error] TWorker.Run: 失败");
  ASSERT_NE(t.FatalException(), nullptr);
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), ENestError);

  TThrowingThread odd(false);
  odd.Start();
  odd.WaitFor();
  EXPECT_EQ(odd.FatalMessage(), "unknown exception");

  TDummyThread closure([] { throw ENestError("closure failed"); });
  // No Start call is needed: without the second argument the closure runs at once, unlike the
  // threads created with true further down.
  closure.WaitFor();
  EXPECT_EQ(closure.FatalMessage(), "closure failed");
}

TEST(Threads, LifecycleTerminateNameAndPriority) {
  TFakeClock fake;
  TClockGuard guard(&fake);
  TPollingThread t;
  EXPECT_TRUE(t.Suspended());
  t.WaitFor();  // never started: returns at once
  // The name is 22 bytes long; Linux keeps 16 with the terminating zero, so 15 remain.
  t.SetName("QuorvanNFPWorkerThread");
  t.SetPriority(tpLowest);
  t.Start();
  EXPECT_FALSE(t.Suspended());
  EXPECT_THROW(t.Start(), ENestError);
  while (t.Rounds.load() < 3) std::this_thread::yield();
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  t.WaitFor();
  t.WaitFor();  // a second join is harmless
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.FatalException(), nullptr);
  EXPECT_EQ(t.SeenName, "QuorvanNFPWorke");  // 15 bytes
  errno = 0;
  int base = getpriority(PRIO_PROCESS, 0);
  // tpLowest adds 10 to the nice value, capped at 19: base 0 gives 10, base 12 gives 19 and not
  // 22.
  EXPECT_EQ(t.Nice.load(), std::min(base + 10, 19));

  std::atomic<bool> ran{false};
  TDummyThread later([&] { ran = true; }, true);
  EXPECT_TRUE(later.Suspended());
  later.Start();
  later.WaitFor();
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(later.Finished());
}

TEST(Threads, StopTokenNamesTheRunningBodysOwnRequest) {
  EXPECT_EQ(TThread::CurrentStopToken(), nullptr);  // the test's thread runs no body
  std::atomic<bool> go{false}, sawAfter{false}, helperSaw{false};
  TDummyThread t(
      [&] {
        while (!go.load()) std::this_thread::yield();
        sawAfter = TThread::CurrentStopRequested();
        // A helper thread sees the body's token only when it adopts it.
        const std::atomic<bool>* token = TThread::CurrentStopToken();
        std::thread([&, token] {
          const bool plain = TThread::CurrentStopRequested();
          const TStopTokenScope scope(token);
          helperSaw = !plain && TThread::CurrentStopRequested();
        }).join();
      },
      true);
  TDummyThread other([&] {
    while (!go.load()) std::this_thread::yield();
  });
  t.Start();
  t.RequestStop();
  EXPECT_FALSE(TThread::CurrentStopRequested());  // a request on a worker never reaches the caller
  // The request comes before go, so the body, which looks only after seeing go, is sure to find
  // it.
  go.store(true);
  t.WaitFor();
  other.WaitFor();
  EXPECT_TRUE(sawAfter.load());
  EXPECT_TRUE(helperSaw.load());
  EXPECT_FALSE(other.StopRequested());
}

TEST(Threads, IdlePriorityTakesTheIdleClassAndBack) {
  std::atomic<int> policy{-1}, nice{99};
  std::atomic<bool> step{false}, done{false};
  std::atomic<int> back{-1};
  TDummyThread t(
      [&] {
        policy = sched_getscheduler(0);
        errno = 0;
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        step = true;
        while (!done.load()) std::this_thread::yield();
        back = sched_getscheduler(0);
      },
      true);
  t.SetPriority(tpIdle);
  t.Start();
  while (!step.load()) std::this_thread::yield();
  // The idle class, or nice 19 where the system refuses it.
  EXPECT_TRUE(policy.load() == SCHED_IDLE || nice.load() == 19) << policy.load() << " " << nice.load();
  EXPECT_EQ(t.Priority(), tpIdle);
  t.SetPriority(tpNormal);
  // Set only after SetPriority, so the body reads its policy again with the change already made.
  done = true;
  t.WaitFor();
  EXPECT_EQ(back.load(), SCHED_OTHER);
}

TEST(Threads, NameIsCutAtACharacterBoundary) {
  std::string seen;
  std::thread([&] {
    // The limit of 15 bytes falls inside the first 3-byte character, since 14 + 3 = 17, so that
    // character goes as a whole instead of leaving a stray byte.
    SetCurrentThreadName("abcdefghijklmn文字");  // 14 bytes, then 3-byte characters
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  }).join();
  EXPECT_EQ(seen, "abcdefghijklmn");
}
