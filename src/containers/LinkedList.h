// Doubly linked list of separately allocated nodes.
//
// Callers keep node pointers to remove or insert in constant time. The list owns its nodes and
// frees them in Clear, in its destructor and when a removal asks for it; a node removed without
// release belongs to the caller (delete it), its links are left as they were. It never frees the
// elements. Every node records the list it is linked in, so a node of another list (or one already
// removed) is refused with ELinkedList and the list stays unchanged. The adding operations are
// virtual so that a derived queue can guard them. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/NestError.h"

namespace quorvan {

template <class T>
class TLinkedList;

template <class T>
class TLinkedListNode {
 public:
  explicit TLinkedListNode(const T& data) : FData(data) {}
  TLinkedListNode(const TLinkedListNode&) = delete;
  TLinkedListNode& operator=(const TLinkedListNode&) = delete;

  TLinkedListNode* Prev() const { return FPrev; }
  TLinkedListNode* Next() const { return FNext; }
  // The list the node is linked in, nullptr once it has been removed.
  const TLinkedList<T>* List() const { return FList; }

  T FData;

 private:
  friend class TLinkedList<T>;
  TLinkedListNode* FPrev = nullptr;
  TLinkedListNode* FNext = nullptr;
  const TLinkedList<T>* FList = nullptr;
};

template <class T>
class TLinkedList {
 public:
  using TNode = TLinkedListNode<T>;

  TLinkedList() = default;
  explicit TLinkedList(const std::vector<T>& list) : TLinkedList(list, 0, static_cast<std::int32_t>(list.size())) {}
  // Nodes for the items at positions startId .. endId - 1; an empty range gives an empty list.
  TLinkedList(const std::vector<T>& list, std::int32_t startId, std::int32_t endId) {
    if (endId <= startId) return;
    if (startId < 0 || static_cast<std::size_t>(endId) > list.size())
      throw ENestError("[Error] TLinkedList<T>.Create: 下标越界");
    try {
      for (std::int32_t i = startId; i < endId; ++i) LinkTail(new TNode(list[static_cast<std::size_t>(i)]));
    } catch (...) {
      Clear();
      throw;
    }
  }
  TLinkedList(const TLinkedList&) = delete;
  TLinkedList& operator=(const TLinkedList&) = delete;
  virtual ~TLinkedList() { Clear(); }

  bool Empty() const { return FHead == nullptr; }
  std::int32_t Count() const { return FCount; }
  TNode* Head() const { return FHead; }
  TNode* Tail() const { return FTail; }

  virtual TNode* AddToHead(const T& data) {
    auto* node = new TNode(data);
    node->FList = this;
    node->FNext = FHead;
    if (FHead) FHead->FPrev = node; else FTail = node;
    FHead = node;
    ++FCount;
    return node;
  }

  virtual TNode* AddToTail(const T& data) { return LinkTail(new TNode(data)); }

  // The new node directly after node, which must be linked in this list.
  virtual TNode* InsertAfter(TNode* node, const T& data) {
    if (node == nullptr || node->FList != this)
      throw ELinkedList("[Error] TLinkedList<T>.InsertAfter: 节点数据不匹配");
    auto* added = new TNode(data);
    added->FList = this;
    added->FPrev = node;
    added->FNext = node->FNext;
    if (node->FNext) node->FNext->FPrev = added; else FTail = added;
    node->FNext = added;
    ++FCount;
    return added;
  }

  // The element of the removed head, or the default element for an empty list.
  T RemoveHead(bool doesRelease) {
    if (FHead == nullptr) return T();
    TNode* node = FHead;
    FHead = node->FNext;
    if (FHead) FHead->FPrev = nullptr; else FTail = nullptr;
    --FCount;
    return Release(node, doesRelease);
  }

  T RemoveTail(bool doesRelease) {
    if (FTail == nullptr) return T();
    TNode* node = FTail;
    FTail = node->FPrev;
    if (FTail) FTail->FNext = nullptr; else FHead = nullptr;
    --FCount;
    return Release(node, doesRelease);
  }

  // Takes node out (nullptr does nothing); a node that is not linked in this list raises
  // "[Error] TLinkedList<T>.Remove: 节点数据不匹配" and nothing changes.
  void Remove(TNode* node, bool doesRelease) {
    if (node == nullptr) return;
    if (node->FList != this) throw ELinkedList("[Error] TLinkedList<T>.Remove: 节点数据不匹配");
    if (node == FHead) {
      RemoveHead(doesRelease);
      return;
    }
    if (node == FTail) {
      RemoveTail(doesRelease);
      return;
    }
    node->FPrev->FNext = node->FNext;
    node->FNext->FPrev = node->FPrev;
    --FCount;
    Release(node, doesRelease);
  }

  void Clear() {
    TNode* node = FHead;
    FHead = FTail = nullptr;
    FCount = 0;
    while (node) {
      TNode* next = node->FNext;
      delete node;
      node = next;
    }
  }

  T GetHeadData() const { return FHead ? FHead->FData : T(); }
  T GetTailData() const { return FTail ? FTail->FData : T(); }

 private:
  TNode* LinkTail(TNode* node) {
    node->FList = this;
    node->FPrev = FTail;
    if (FTail) FTail->FNext = node; else FHead = node;
    FTail = node;
    ++FCount;
    return node;
  }

  static T Release(TNode* node, bool doesRelease) {
    node->FList = nullptr;
    if (!doesRelease) return node->FData;
    T data = node->FData;
    delete node;
    return data;
  }

  TNode* FHead = nullptr;
  TNode* FTail = nullptr;
  std::int32_t FCount = 0;
};

}  // namespace quorvan
