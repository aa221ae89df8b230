// Occurrence counter per key.
//
// A key is forgotten as soon as its count returns to zero, so the number of keys is the number of
// distinct things currently present. Enumerates its keys in insertion order. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>

#include "containers/Dictionary.h"

namespace quorvan {

template <class T, class Hash = std::hash<T>, class KeyEqual = std::equal_to<T>>
class TCounter {
  using TData = TDictionary<T, std::int64_t, Hash, KeyEqual>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;

    const_iterator() = default;
    explicit const_iterator(typename TData::const_iterator it) : FIt(it) {}
    const T& operator*() const { return FIt->first; }
    const T* operator->() const { return &FIt->first; }
    const_iterator& operator++() {
      ++FIt;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator r = *this;
      ++*this;
      return r;
    }
    bool operator==(const const_iterator& o) const { return FIt == o.FIt; }

   private:
    typename TData::const_iterator FIt;
  };
  using iterator = const_iterator;

  // Adds step to the key's count (a new key starts at step).
  void Update(const T& ele, std::int64_t step) {
    if (std::int64_t* c = FCountDic.Find(ele)) {
      *c += step;
    } else {
      FCountDic.Add(ele, step);
    }
    RemoveZero(ele);
  }
  // Subtracts step from the key's count (a new key starts at -step).
  void Subtract(const T& ele, std::int64_t step) {
    if (std::int64_t* c = FCountDic.Find(ele)) {
      *c -= step;
    } else {
      FCountDic.Add(ele, -step);
    }
    RemoveZero(ele);
  }
  // The key's count, 0 for an absent key.
  std::int64_t GetCount(const T& ele) const {
    const std::int64_t* c = FCountDic.Find(ele);
    return c ? *c : 0;
  }
  // Number of keys with a non-zero count.
  std::int32_t GetElementCount() const { return static_cast<std::int32_t>(FCountDic.Count()); }
  void Clear() { FCountDic.Clear(); }

  const_iterator begin() const { return const_iterator(FCountDic.begin()); }
  const_iterator end() const { return const_iterator(FCountDic.end()); }

 private:
  void RemoveZero(const T& ele) {
    const std::int64_t* c = FCountDic.Find(ele);
    if (c && *c == 0) FCountDic.Remove(ele);
  }

  TData FCountDic;
};

}  // namespace quorvan
