/*
 * Checks a doubly linked list, a block-based FIFO and a polling queue with time-outs, for order,
 * ownership and behaviour when empty. List tests compare the links in both directions through
 * Contents, and foreign nodes must be refused without altering either list. FIFO tests cross block
 * borders, count discarded elements and run producer threads against a consumer. The polling queue
 * runs on a fake clock installed by a guard, so waiting time is read from the clock instead of
 * being measured.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "containers/Fifo.h"
#include "containers/LinkedList.h"
#include "platform/rtl/Clock.h"

using namespace quorvan;

namespace {

// Walks the list from both ends and compares the results, so a wrong Prev link or a stale tail
// fails here even if the forward order is right.
std::vector<std::string> Contents(const TLinkedList<std::string>& list) {
  std::vector<std::string> r;
  for (auto* n = list.Head(); n; n = n->Next()) r.push_back(n->FData);
  std::vector<std::string> back;
  for (auto* n = list.Tail(); n; n = n->Prev()) back.insert(back.begin(), n->FData);
  EXPECT_EQ(r, back);  // both directions agree
  EXPECT_EQ(static_cast<int>(r.size()), list.Count());
  return r;
}

using TStrings = std::vector<std::string>;

}  // namespace

TEST(LinkedList, AddAndRemoveAtBothEnds) {
  TLinkedList<std::string> list;
  list.AddToTail("a");
  list.AddToTail("b");
  list.AddToTail("c");
  EXPECT_EQ(list.GetHeadData(), "a");
  EXPECT_EQ(list.GetTailData(), "c");
  EXPECT_EQ(list.RemoveHead(true), "a");
  EXPECT_EQ(list.RemoveHead(true), "b");
  EXPECT_EQ(list.RemoveHead(true), "c");
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Tail(), nullptr);
  // Removing from an empty list yields a default value, here an empty string, and raises nothing.
  EXPECT_EQ(list.RemoveHead(true), "");
  EXPECT_EQ(list.RemoveTail(true), "");
  // The first node added to an emptied list must become head and tail at once, otherwise "z" could
  // not be linked behind "y".
  list.AddToHead("y");
  list.AddToHead("x");
  list.AddToTail("z");
  EXPECT_EQ(Contents(list), (TStrings{"x", "y", "z"}));
  EXPECT_EQ(list.RemoveTail(true), "z");
  EXPECT_EQ(Contents(list), (TStrings{"x", "y"}));
}

TEST(LinkedList, InsertAfterAndRemoveNodes) {
  TLinkedList<std::string> list;
  auto* a = list.AddToTail("a");
  auto* c = list.InsertAfter(a, "c");  // after the tail: new tail
  EXPECT_EQ(list.Tail(), c);
  auto* b = list.InsertAfter(a, "b");  // in the middle: tail kept
  EXPECT_EQ(list.Tail(), c);
  EXPECT_EQ(Contents(list), (TStrings{"a", "b", "c"}));
  list.Remove(nullptr, true);
  list.Remove(b, true);
  EXPECT_EQ(Contents(list), (TStrings{"a", "c"}));
  // With false the node is only unlinked, so the caller has to delete it.
  list.Remove(c, false);  // left to the caller
  EXPECT_EQ(c->FData, "c");
  delete c;
  list.Remove(a, true);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Count(), 0);

  std::vector<std::string> items{"p", "q", "r", "s", "t"};
  // The range is half-open: 2, 2 holds nothing and 1, 4 takes indices 1 to 3. An end of 9 lies
  // beyond the five items and raises.
  EXPECT_TRUE(TLinkedList<std::string>(items, 2, 2).Empty());
  EXPECT_EQ(Contents(TLinkedList<std::string>(items, 1, 4)), (TStrings{"q", "r", "s"}));
  EXPECT_EQ(Contents(TLinkedList<std::string>(items)), items);
  EXPECT_THROW({ TLinkedList<std::string> bad(items, 3, 9); }, ENestError);
}

TEST(LinkedList, ForeignNodesRaiseAndChangeNothing) {
  TLinkedList<std::string> mine, other;
  mine.AddToTail("a");
  mine.AddToTail("b");
  other.AddToTail("x");
  auto* y = other.AddToTail("y");  // has both neighbours
  other.AddToTail("z");
  try {
    mine.Remove(y, true);
    FAIL();
  } catch (const ELinkedList& e) {
    EXPECT_STREQ(e.what(), "[Error] TLinkedList<T>.Remove: 节点数据不匹配");
  }
  EXPECT_THROW(mine.Remove(other.Head(), false), ELinkedList);
  EXPECT_THROW(mine.InsertAfter(y, "w"), ELinkedList);
  EXPECT_EQ(Contents(mine), (TStrings{"a", "b"}));
  EXPECT_EQ(Contents(other), (TStrings{"x", "y", "z"}));
  // A node removed without release no longer belongs to the list either.
  other.Remove(y, false);
  // The refused call must not free the node even though release is requested, because it is
  // deleted by hand below.
  EXPECT_THROW(other.Remove(y, true), ELinkedList);
  EXPECT_EQ(Contents(other), (TStrings{"x", "z"}));
  delete y;
}

namespace {
// Counts the elements Clear discards.
struct TCountingFifo : TFifo<std::unique_ptr<int>> {
  int Deleted = 0;
  // Clear has to run in this destructor. Once the base destructor runs, a virtual call no longer
  // reaches this NotifyDelete.
  ~TCountingFifo() override { Clear(); }
  void NotifyDelete(std::unique_ptr<int>& /*value*/) override { ++Deleted; }
};
}  // namespace

TEST(Fifo, KeepsOrderAcrossBlocks) {
  TFifo<int> fifo;
  int v = -1;
  EXPECT_TRUE(fifo.Empty());
  EXPECT_FALSE(fifo.Pop(v));
  EXPECT_FALSE(fifo.Peek(v));
  EXPECT_EQ(v, -1);
  for (int i = 0; i < 64; ++i) fifo.Push(i);
  std::vector<int> seen(fifo.begin(), fifo.end());  // the last slot of the block included
  ASSERT_EQ(seen.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  fifo.Push(64);  // starts a second block
  EXPECT_TRUE(fifo.Peek(v));
  EXPECT_TRUE(fifo.Peek(v));
  EXPECT_EQ(v, 0);
  // The 65th element sits in the second block, so this loop crosses the border between blocks.
  for (int i = 0; i < 65; ++i) {
    ASSERT_TRUE(fifo.Dequeue(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_TRUE(fifo.Empty());
  EXPECT_EQ(fifo.begin(), fifo.end());
  for (int i = 0; i < 300; ++i) fifo.Enqueue(i);  // several blocks left for the destructor
}

TEST(Fifo, OwnsItsElementsUntilTheyArePopped) {
  TCountingFifo fifo;
  for (int i = 0; i < 130; ++i) fifo.Push(std::make_unique<int>(i));
  std::unique_ptr<int> p;
  for (int i = 0; i < 70; ++i) {
    ASSERT_TRUE(fifo.Pop(p));
    EXPECT_EQ(*p, i);
  }
  fifo.Clear();
  // Popped elements belong to the caller and are not counted: 130 pushed less 70 popped leaves 60.
  EXPECT_EQ(fifo.Deleted, 60);
  EXPECT_TRUE(fifo.Empty());
  fifo.Push(std::make_unique<int>(1));
  fifo.Clear(true);
  EXPECT_EQ(fifo.Deleted, 61);
  TFifo<std::string> strings;  // destroyed with elements in it
  for (int i = 0; i < 100; ++i) strings.Push(std::string(40, static_cast<char>('a' + i % 26)));
}

TEST(Fifo, ProducerAndConsumerThreadsLoseNothing) {
  constexpr int producers = 2, perProducer = 20000;
  TFifo<std::int64_t> fifo;
  std::atomic<bool> done{false};
  std::vector<int> next(producers, 0);
  bool inOrder = true;
  std::int64_t received = 0;
  std::thread consumer([&] {
    std::int64_t v;
    for (;;) {
      if (fifo.Pop(v)) {
        // A value carries its producer and sequence number: 20003 splits into producer 1 and
        // number 3.
        int who = static_cast<int>(v / perProducer), seq = static_cast<int>(v % perProducer);
        if (seq != next[static_cast<std::size_t>(who)]) inOrder = false;
        next[static_cast<std::size_t>(who)] = seq + 1;
        ++received;
      } else if (done.load()) {
        // The failed Pop may have come before the last Push, so a set flag alone does not end the
        // loop. The flag is set after the producers are joined, so a queue found empty now stays
        // empty.
        if (fifo.Empty()) break;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<std::thread> pool;
  for (int p = 0; p < producers; ++p)
    pool.emplace_back([&fifo, p] {
      for (int i = 0; i < perProducer; ++i) fifo.Push(static_cast<std::int64_t>(p) * perProducer + i);
    });
  for (auto& t : pool) t.join();
  done.store(true);
  // The join must come before the checks: next, inOrder and received are plain variables written
  // by the consumer thread.
  consumer.join();
  EXPECT_EQ(received, producers * perProducer);
  EXPECT_TRUE(inOrder);  // each producer's elements arrive in its order
  for (int n : next) EXPECT_EQ(n, perProducer);
}

TEST(ThreadedLinkedQueue, PopItemPollsOnTheClock) {
  TFakeClock clock(1000);
  TClockGuard guard(&clock);
  TThreadedLinkedQueue<int> queue(10);
  EXPECT_EQ(queue.PopTimeout(), 10u);
  int item = -1;
  EXPECT_EQ(queue.PopItem(item), wrTimeout);
  EXPECT_EQ(clock.NowMs(), 1010);  // one 10 ms sleep, then the time-out
  EXPECT_EQ(queue.PopItem(0, item), wrTimeout);
  EXPECT_EQ(clock.NowMs(), 1010);  // time-out 0: exactly one try, no sleep
  // Sleeps come in 10 ms steps, so a 35 ms time-out takes four of them and ends at 1050, not 1045.
  EXPECT_EQ(queue.PopItem(35, item), wrTimeout);
  EXPECT_EQ(clock.NowMs(), 1050);
  EXPECT_EQ(item, -1);
  queue.PushItem(5);
  EXPECT_EQ(queue.PopItem(item), wrSignaled);
  EXPECT_EQ(item, 5);
  EXPECT_EQ(clock.NowMs(), 1050);
}

TEST(ThreadedLinkedQueue, WaitingConsumerGetsItemsFromAProducer) {
  TFakeClock clock;
  TClockGuard guard(&clock);
  TThreadedLinkedQueue<std::string> queue(10);
  constexpr int count = 2000;
  std::vector<std::string> got;
  std::thread consumer([&] {
    std::string s;
    // A time-out only leads to another try, so the loop ends on the number of items received and
    // not on elapsed time.
    while (static_cast<int>(got.size()) < count)
      if (queue.PopItem(1000000, s) == wrSignaled) got.push_back(s);
  });
  for (int i = 0; i < count; ++i) queue.PushItem(std::to_string(i));
  consumer.join();
  ASSERT_EQ(static_cast<int>(got.size()), count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], std::to_string(i));
}
