// The best-result mailbox between a nesting thread and the host, and the NFP dictionary.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobmodel/results/BestResult.h"
#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/Clock.h"

namespace quorvan {
namespace {

using test::OneGap;
using test::RectRing;
using test::THostSpace;

// A space that counts its destruction and, when given latches, announces it and then waits.
// The counter is declared before the box in each test: the box frees its last snapshot when it
// goes, and that still counts.
class TWatchedSpace : public THostSpace {
 public:
  TWatchedSpace(std::atomic<int>& Freed, std::latch* Entered = nullptr, std::latch* Release = nullptr)
      : THostSpace(TVHPolygon(RectRing(0, 0, 10, 10)), OneGap(0.0)), FFreed(Freed), FEntered(Entered),
        FRelease(Release) {}
  // The order matters here: entered is counted down first, so a test waiting on it knows the free
  // has begun. The thread then stays inside the free until release, and the count rises only after
  // that.
  ~TWatchedSpace() override {
    if (FEntered != nullptr) FEntered->count_down();
    if (FRelease != nullptr) FRelease->wait();
    ++FFreed;
  }

 private:
  std::atomic<int>& FFreed;
  std::latch* FEntered;
  std::latch* FRelease;
};

// The snapshot is counted through its space. The shared pointer made here is kept by no test, so
// the space goes, and the counter rises, when the snapshot goes.
std::unique_ptr<TNestedPlateResult> Snap(std::atomic<int>& freed, std::int32_t amount = 1,
                                         std::latch* entered = nullptr, std::latch* release = nullptr) {
  auto snap = std::make_unique<TNestedPlateResult>(std::make_shared<TWatchedSpace>(freed, entered, release));
  snap->Amount = amount;
  return snap;
}

// Lets the waiting side run Rounds rounds of its wait (each round sleeps 1 ms on the fake clock).
void LetWait(TFakeClock& clock, std::int64_t rounds) {
  // The limit is in fake milliseconds, so 50 rounds end when the clock has moved on by 50. Real
  // time does not count: some other thread must be sleeping on this same clock, or the loop does
  // not end.
  const std::int64_t until = clock.NowMs() + rounds;
  while (clock.NowMs() < until) std::this_thread::yield();
}

// A whole result of one plate record of the given amount.
std::unique_ptr<TNestResult> Whole(std::atomic<int>& freed, std::int32_t amount) {
  auto result = std::make_unique<TNestResult>(nullptr);
  result->Add(Snap(freed, amount));
  return result;
}

TEST(NestShowInfo, KeptResultIsReplacedTakenOnceAndDroppedByInitialize) {
  std::atomic<int> freed{0};
  TNestShowInfo box;
  EXPECT_EQ(box.TakeResult(), nullptr);
  box.KeepResult(Whole(freed, 1));
  box.KeepResult(Whole(freed, 2));
  // Only the first result has gone; the second now sits in the box.
  EXPECT_EQ(freed.load(), 1);  // the first is freed when replaced
  EXPECT_EQ(box.KeptCount(), 2u);
  // A look leaves the result where it is.
  std::int32_t seen = 0;
  EXPECT_TRUE(box.ReadResult([&](const TNestResult& r) { seen = r[0]->Amount; }));
  EXPECT_EQ(seen, 2);
  std::unique_ptr<TNestResult> taken = box.TakeResult();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ((*taken)[0]->Amount, 2);
  EXPECT_EQ(box.TakeResult(), nullptr);  // handed over: none left
  // With nothing kept, ReadResult returns false and does not call the function, so seen stays 2
  // and does not become -1.
  EXPECT_FALSE(box.ReadResult([&](const TNestResult&) { seen = -1; }));
  EXPECT_EQ(seen, 2);
  box.KeepResult(Whole(freed, 3));
  // The count is of KeepResult calls, not of results held: it reaches 3 although the second result
  // was taken out.
  EXPECT_EQ(box.KeptCount(), 3u);
  box.Initialize();
  EXPECT_EQ(box.TakeResult(), nullptr);
  // The first result went when replaced and the third in Initialize. The second is still alive in
  // taken and is not counted.
  EXPECT_EQ(freed.load(), 2);
}

TEST(NestShowInfo, UpdatesReplaceAndFreeTheSnapshot) {
  std::atomic<int> freed{0};
  TNestShowInfo box;
  EXPECT_EQ(box.GetUpdated(), 0);
  EXPECT_EQ(box.GetNestInfo(), "");
  EXPECT_EQ(box.GetNestSnap(), nullptr);
  box.UpdateInfo("first", Snap(freed, 1));
  // The states these tests rely on: 0 is idle, 1 a write under way, 2 a new result, 3 the host
  // reading.
  EXPECT_EQ(box.GetUpdated(), 2);
  EXPECT_EQ(freed.load(), 0);
  // State 2 does not hold the writer back: a result that nobody has read is replaced and freed.
  box.UpdateInfo("second", Snap(freed, 2));
  EXPECT_EQ(freed.load(), 1);
  EXPECT_EQ(box.GetNestInfo(), "second");
  ASSERT_NE(box.GetNestSnap(), nullptr);
  EXPECT_EQ(box.GetNestSnap()->Amount, 2);
  box.SetUpdated(3);
  EXPECT_EQ(box.GetUpdated(), 3);
  // State 3 has to be given back before Initialize, which waits while the host reads. On this
  // single thread nobody else could end that wait.
  box.SetUpdated(0);
  box.Initialize();
  EXPECT_EQ(freed.load(), 2);
  EXPECT_EQ(box.GetUpdated(), 0);
  EXPECT_EQ(box.GetNestInfo(), "");
  EXPECT_EQ(box.GetNestSnap(), nullptr);
}

TEST(NestShowInfo, WriterWaitsWhileTheHostReads) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  std::atomic<int> freed{0};
  TNestShowInfo box;
  box.UpdateInfo("old", Snap(freed));
  box.SetUpdated(3);
  // Both calls that change the box must wait: round 0 tries UpdateInfo, round 1 Initialize.
  for (int writer = 0; writer < 2; ++writer) {
    std::atomic<bool> done{false};
    std::thread w([&] {
      if (writer == 0) {
        box.UpdateInfo("new", Snap(freed));
      } else {
        box.Initialize();
      }
      done = true;
    });
    // When this returns, the thread has slept through 50 rounds, so it is known to be waiting and
    // not merely slow to start.
    LetWait(clock, 50);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(box.GetUpdated(), 3);
    EXPECT_EQ(box.GetNestInfo(), "old");  // what the host reads stays put
    // The old snapshot is alive too, so a pointer the host got from GetNestSnap stays valid during
    // state 3.
    EXPECT_EQ(freed.load(), 0);
    box.SetUpdated(0);
    w.join();
    EXPECT_TRUE(done.load());
    if (writer == 0) {
      EXPECT_EQ(box.GetUpdated(), 2);
      EXPECT_EQ(box.GetNestInfo(), "new");
      EXPECT_EQ(freed.load(), 1);
      // Sets up round 1 like round 0: "new" is dropped, "old" is back and the host reads again.
      // Dropping "new" raised the counter to 2, so it is zeroed for the check at the top of the
      // round.
      box.SetUpdated(0);
      box.Initialize();
      box.UpdateInfo("old", Snap(freed));
      box.SetUpdated(3);
      freed = 0;
    } else {
      // Initialize ends in state 0, not 2: there is no new result to fetch.
      EXPECT_EQ(box.GetUpdated(), 0);
      EXPECT_EQ(box.GetNestSnap(), nullptr);
    }
  }
}

TEST(NestShowInfo, HostWaitsForAWriteUnderWay) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  std::atomic<int> freed{0};
  TNestShowInfo box;
  std::latch entered(1);
  std::latch release(1);
  // Only this snapshot carries the latches. It is freed by the second update, before the latches
  // go out of scope; the snapshot left in the box at the end must not refer to them.
  box.UpdateInfo("a", Snap(freed, 1, &entered, &release));
  box.SetUpdated(0);

  // The writer frees the first snapshot while it holds state 1; that snapshot's space keeps it
  // there until released.
  std::thread w([&] { box.UpdateInfo("b", Snap(freed, 2)); });
  // From here the writer is known to stand in the middle of its update, so the state checked next
  // does not depend on timing.
  entered.wait();
  EXPECT_EQ(box.GetUpdated(), 1);
  std::atomic<bool> reading{false};
  std::thread h([&] {
    box.SetUpdated(3);
    reading = true;
  });
  // The writer is blocked on a latch and does not move the clock, so these 50 rounds come from the
  // host thread waiting in SetUpdated.
  LetWait(clock, 50);
  EXPECT_FALSE(reading.load());
  EXPECT_EQ(box.GetUpdated(), 1);
  release.count_down();
  w.join();
  h.join();
  // State 3 could be set only after the write had ended, so the host finds "b" complete.
  EXPECT_EQ(box.GetUpdated(), 3);
  EXPECT_EQ(box.GetNestInfo(), "b");
  EXPECT_EQ(box.GetNestSnap()->Amount, 2);
}

TEST(NestShowInfo, HostAlwaysReadsAWholeResult) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  std::atomic<int> freed{0};
  TNestShowInfo box;
  constexpr int kUpdates = 300;
  std::atomic<bool> writing{true};
  std::thread w([&] {
    for (int i = 1; i <= kUpdates; ++i) box.UpdateInfo("result " + std::to_string(i), Snap(freed, i));
    writing = false;
  });
  int reads = 0;
  int last = 0;
  for (;;) {
    // Read before the state is looked at. If the writer had ended by now, the look below still
    // finds its last result; reading the flag afterwards could end the loop with that result
    // unread.
    const bool more = writing.load();
    if (box.GetUpdated() == 2) {
      // The writer may have begun another update since the check. SetUpdated then waits for it, so
      // the result read can be newer than the one that was announced.
      box.SetUpdated(3);
      const TNestedPlateResult* snap = box.GetNestSnap();
      ASSERT_NE(snap, nullptr);
      // Update i carries the text "result i" and the amount i, so a text and a snapshot from
      // different updates would not match.
      EXPECT_EQ(box.GetNestInfo(), "result " + std::to_string(snap->Amount));
      EXPECT_GE(snap->Amount, last);
      last = snap->Amount;
      ++reads;
      // Ends the host's hold: snap must not be used after this, since the next update may free it.
      box.SetUpdated(0);
    }
    if (!more) break;
    std::this_thread::yield();
  }
  w.join();
  EXPECT_GE(reads, 1);
  // Each update frees the one before it, read or not. Of 300 snapshots 299 are gone and the last
  // is still in the box.
  EXPECT_EQ(freed.load(), kUpdates - 1);
}

TEST(NFPDict, CopiesInAndOut) {
  TNFPDict dict;
  TNFP out;
  EXPECT_FALSE(dict.TryGet(7, out));
  EXPECT_EQ(out.NFPType, ntNone);
  dict.TryAdd(7, TNFP(TPaths{{TIntPoint{0, 0}, TIntPoint{10, 0}, TIntPoint{0, 10}}}, ntFine));
  // A second TryAdd under the same key replaces the value, as the read below shows.
  dict.TryAdd(7, TNFP(TPaths{}, ntExact));
  ASSERT_TRUE(dict.TryGet(7, out));
  EXPECT_EQ(out.NFPType, ntExact);
  EXPECT_TRUE(out.Paths.empty());
  dict.ClearAll();
  EXPECT_FALSE(dict.TryGet(7, out));

  // Many threads at once.
  std::vector<std::thread> threads;
  // The threads share the keys 0 to 15, and each clears the dictionary at i = 0, 50, 100 and 150.
  // What a read finds depends on timing, so no value is checked, only that the calls can run
  // together.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&dict, t] {
      for (int i = 0; i < 200; ++i) {
        dict.TryAdd(i % 16, TNFP(TPaths{}, static_cast<TNFPType>((i + t) % 4)));
        TNFP n;
        dict.TryGet((i + 3) % 16, n);
        if (i % 50 == 0) dict.ClearAll();
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

}  // namespace
}  // namespace quorvan
