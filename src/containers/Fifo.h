// First-in first-out queues for handing work between threads.
//
// TFifo is a chain of small nodes whose elements live in blocks of 64 slots, with one lock for the
// producing end (tail) and one for the consuming end (head), so one producer and one consumer
// never wait for each other; several producers serialise on the tail lock, several consumers on
// the head lock. The head is the last consumed node (at first a dummy); the next element is in its
// successor. A slot holds its element from Push until Pop moves it out (elements may own memory);
// a block is freed once its last slot has been consumed. The successor links are atomic: a node
// is published with a release store under the tail lock and read with an acquire load under the
// head lock. Lock order where both are held (Clear): tail, then head.
//
// NotifyDelete is called for every element that Clear discards. The destructor empties the queue
// through TFifo's own NotifyDelete; a derived class that needs its override for the remaining
// elements calls Clear in its own destructor.
//
// TThreadedLinkedQueue wraps a TFifo and adds a pop that waits by polling every 10 ms on the
// replaceable clock, holding no lock while it sleeps.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/rtl/Clock.h"
#include "platform/rtl/WaitResult.h"

namespace quorvan {

template <class T>
class TFifo {
 public:
  static constexpr std::int32_t BlockSize = 64;

 private:
  struct TDataBlock {
    std::array<std::optional<T>, BlockSize> Slots;
  };
  struct TNode {
    TNode(TDataBlock* block, std::int32_t index) : DataBlock(block), Index(index) {}
    TDataBlock* DataBlock;           // nullptr in the dummy
    std::int32_t Index;              // slot of this node's element; -1 in the dummy
    std::atomic<TNode*> Next{nullptr};
  };

 public:
  // Walks the unconsumed elements without a lock: only for a queue no other thread changes.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;

    const_iterator() = default;
    explicit const_iterator(const TNode* node) : FNode(node) {}
    const T& operator*() const { return *FNode->DataBlock->Slots[static_cast<std::size_t>(FNode->Index)]; }
    const T* operator->() const { return &**this; }
    const_iterator& operator++() {
      FNode = FNode->Next.load(std::memory_order_acquire);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator r = *this;
      ++*this;
      return r;
    }
    bool operator==(const const_iterator& o) const { return FNode == o.FNode; }

   private:
    const TNode* FNode = nullptr;
  };

  TFifo() : FHead(new TNode(nullptr, -1)), FTail(FHead) {}
  TFifo(const TFifo&) = delete;
  TFifo& operator=(const TFifo&) = delete;
  virtual ~TFifo() {
    Clear();
    delete FHead->DataBlock;
    delete FHead;
  }

  // Appends value after the tail.
  void Push(T value) {
    std::lock_guard<std::mutex> lock(FCSTail);
    TDataBlock* block = FTail->DataBlock;
    std::int32_t index = FTail->Index + 1;
    std::unique_ptr<TDataBlock> newBlock;
    if (block == nullptr || index >= BlockSize) {
      newBlock = std::make_unique<TDataBlock>();
      block = newBlock.get();
      index = 0;
    }
    auto node = std::make_unique<TNode>(block, index);
    block->Slots[static_cast<std::size_t>(index)].emplace(std::move(value));
    newBlock.release();
    TNode* added = node.release();
    FTail->Next.store(added, std::memory_order_release);
    FTail = added;
  }
  void Enqueue(T value) { Push(std::move(value)); }

  // Takes the oldest element; false (value untouched) when the queue is empty.
  bool Pop(T& value) {
    std::lock_guard<std::mutex> lock(FCSHead);
    return PopLocked(value);
  }
  bool Dequeue(T& value) { return Pop(value); }

  // Copies the oldest element without taking it; false when the queue is empty.
  bool Peek(T& value) {
    std::lock_guard<std::mutex> lock(FCSHead);
    TNode* next = FHead->Next.load(std::memory_order_acquire);
    if (next == nullptr) return false;
    value = *next->DataBlock->Slots[static_cast<std::size_t>(next->Index)];
    return true;
  }

  bool Empty() {
    std::lock_guard<std::mutex> lock(FCSHead);
    return FHead->Next.load(std::memory_order_acquire) == nullptr;
  }

  // Pops every element and hands each to NotifyDelete.
  void Clear() {
    std::lock_guard<std::mutex> tailLock(FCSTail);
    std::lock_guard<std::mutex> headLock(FCSHead);
    T value;
    while (PopLocked(value)) NotifyDelete(value);
  }
  void Clear(bool /*dummy*/) { Clear(); }

  const_iterator begin() const { return const_iterator(FHead->Next.load(std::memory_order_acquire)); }
  const_iterator end() const { return const_iterator(nullptr); }

 protected:
  virtual void NotifyDelete(T& /*value*/) {}

 private:
  bool PopLocked(T& value) {
    TNode* next = FHead->Next.load(std::memory_order_acquire);
    if (next == nullptr) return false;
    auto& slot = next->DataBlock->Slots[static_cast<std::size_t>(next->Index)];
    value = std::move(*slot);
    slot.reset();
    TNode* old = FHead;
    FHead = next;
    // No later node uses the block of the node in its last slot (the dummy's -1 frees nothing).
    if (old->Index >= BlockSize - 1) delete old->DataBlock;
    delete old;
    return true;
  }

  std::mutex FCSHead;  // guards the consuming end
  std::mutex FCSTail;  // guards the producing end
  TNode* FHead;        // last consumed node
  TNode* FTail;        // node of the most recently added element
};

template <class T>
class TThreadedLinkedQueue {
 public:
  explicit TThreadedLinkedQueue(std::uint32_t popTimeout) : FPopTimeout(popTimeout) {}
  TThreadedLinkedQueue(const TThreadedLinkedQueue&) = delete;
  TThreadedLinkedQueue& operator=(const TThreadedLinkedQueue&) = delete;

  void PushItem(T item) { FQueue.Enqueue(std::move(item)); }

  // Tries to take an element until popTimeout milliseconds have passed, sleeping 10 ms between
  // tries: wrSignaled with item filled, or wrTimeout. A time-out of 0 makes exactly one try.
  TWaitResult PopItem(std::uint32_t popTimeout, T& item) {
    TStopwatch stopwatch = TStopwatch::StartNew();
    for (;;) {
      if (FQueue.Dequeue(item)) return wrSignaled;
      if (stopwatch.ElapsedMilliseconds() >= static_cast<std::int64_t>(popTimeout)) return wrTimeout;
      Clock().SleepMs(10);
    }
  }
  TWaitResult PopItem(T& item) { return PopItem(FPopTimeout, item); }

  std::uint32_t PopTimeout() const { return FPopTimeout; }

 private:
  std::uint32_t FPopTimeout;
  TFifo<T> FQueue;
};

}  // namespace quorvan
