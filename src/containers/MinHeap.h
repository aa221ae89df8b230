// Binary min-heap of (element, key) entries.
//
// A heap orders its entries by their double keys, or, when it is made with a comparer, by the
// comparer on the elements (keys are then ignored). The smallest entry comes out first. Equal
// entries are never swapped: sifting up stops at an equal parent and sifting down prefers the
// left child on a tie. The heap never frees elements. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/NestError.h"

namespace quorvan {

template <class T>
struct THeapNode {
  T Data{};
  double Key = 0.0;

  THeapNode() = default;
  THeapNode(const T& data, double key) : Data(data), Key(key) {}
};

// Element comparer: negative, zero or positive like a three-way comparison. Empty = none.
template <class T>
using TComparer = std::function<int(const T&, const T&)>;

template <class T>
class TMinHeap {
 public:
  TMinHeap() : TMinHeap(TComparer<T>()) {}
  explicit TMinHeap(TComparer<T> comparer)
      : FCompareType(comparer ? 0 : 1), FComparer(std::move(comparer)) {}
  // A heap of all elements of datas (key 0.0 each), ordered by the comparer, which is required.
  TMinHeap(const std::vector<T>& datas, TComparer<T> comparer) : FCompareType(0), FComparer(std::move(comparer)) {
    if (!FComparer) throw ENestError("[Error] TMinHeap.Create: 需要比较函数");
    FDatas.reserve(datas.size());
    for (const T& d : datas) FDatas.emplace_back(d, 0.0);
    AdjustAllNodes();
  }

  std::int32_t Count() const { return static_cast<std::int32_t>(FDatas.size()); }

  void Add(const T& data, double key) {
    FDatas.emplace_back(data, key);
    AdjustOneBranchFromBottom(FDatas.size() - 1);
  }

  // Adds every element with key 0.0; only a heap ordered by a comparer accepts this.
  void AddRange(const std::vector<T>& datas) {
    if (FCompareType == 1) throw ENestError("[Error] TMinHeap.AddRange: 只有通过函数比较才可调用本方法");
    for (const T& d : datas) Add(d, 0.0);
  }

  const T& Top() const {
    if (FDatas.empty()) throw ENestError("[Error] TMinHeap.Top: 堆中没有元素");
    return FDatas[0].Data;
  }
  double TopKey() const {
    if (FDatas.empty()) throw ENestError("[Error] TMinHeap.Top: 堆中没有元素");
    return FDatas[0].Key;
  }
  const THeapNode<T>& TopNode() const {
    if (FDatas.empty()) throw ENestError("[Error] TMinHeap.TopNode: 堆中没有元素");
    return FDatas[0];
  }

  // Removes and returns the element of the smallest entry.
  T Pop() {
    if (FDatas.empty()) throw ENestError("[Error] TMinHeap.Pop: 堆中没有元素");
    T result = std::move(FDatas[0].Data);
    if (FDatas.size() > 1) FDatas[0] = std::move(FDatas.back());
    FDatas.pop_back();
    if (!FDatas.empty()) AdjustOneBranchFromTop(0);
    return result;
  }

  void Clear() { FDatas.clear(); }

  // -1, 0 or 1: the sign of the key difference, or the comparer's verdict on the elements.
  int Compare(const THeapNode<T>& node1, const THeapNode<T>& node2) const {
    if (FCompareType != 0) {
      double d = node1.Key - node2.Key;
      return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    int c = FComparer(node1.Data, node2.Data);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }

 private:
  static std::size_t ParentOf(std::size_t i) { return (i - 1) / 2; }

  // Swaps entry i with its parent when it is smaller, then sifts the entry moved down.
  bool AdjustOneNode(std::size_t i) {
    if (i == 0) return false;
    std::size_t p = ParentOf(i);
    if (Compare(FDatas[i], FDatas[p]) < 0) {
      std::swap(FDatas[i], FDatas[p]);
      AdjustOneBranchFromTop(i);
      return true;
    }
    return false;
  }

  // Sift up.
  bool AdjustOneBranchFromBottom(std::size_t i) {
    bool swapped = false;
    while (i > 0 && AdjustOneNode(i)) {
      swapped = true;
      i = ParentOf(i);
    }
    return swapped;
  }

  // Sift down; the left child wins ties.
  bool AdjustOneBranchFromTop(std::size_t i) {
    bool swapped = false;
    const std::size_t n = FDatas.size();
    while (2 * i + 1 < n) {
      std::size_t child = 2 * i + 1;
      if (child + 1 < n && Compare(FDatas[child], FDatas[child + 1]) > 0) ++child;
      if (Compare(FDatas[child], FDatas[i]) >= 0) break;
      std::swap(FDatas[child], FDatas[i]);
      swapped = true;
      i = child;
    }
    return swapped;
  }

  void AdjustAllNodes() {
    for (std::size_t i = FDatas.size(); i-- > 0;) AdjustOneNode(i);
  }

  std::vector<THeapNode<T>> FDatas;
  std::int32_t FCompareType;  // 1: by key; 0: by comparer
  TComparer<T> FComparer;
};

}  // namespace quorvan
