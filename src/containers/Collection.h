// Set of distinct elements with set algebra.
//
// Each operation comes in two forms: one changes the set, the other (ending in To) returns a new
// set owned by the caller and leaves both operands as they were. Enumeration runs in insertion
// order (see Dictionary.h); no operation promises more. Element equality and hashing are those of
// the functors (identity for pointers, the value for integers and records). The set never frees
// its elements. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"

namespace quorvan {

template <class T, class Hash = std::hash<T>, class KeyEqual = std::equal_to<T>>
class TCollection {
  struct TNone {};
  using TData = TDictionary<T, TNone, Hash, KeyEqual>;

 public:
  // Enumerates the elements (the keys of the dictionary).
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;

    const_iterator() = default;
    explicit const_iterator(typename TData::const_iterator it) : FPairEnumerator(it) {}
    const T& operator*() const { return FPairEnumerator->first; }
    const T* operator->() const { return &FPairEnumerator->first; }
    const_iterator& operator++() {
      ++FPairEnumerator;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator r = *this;
      ++*this;
      return r;
    }
    bool operator==(const const_iterator& o) const { return FPairEnumerator == o.FPairEnumerator; }

   private:
    typename TData::const_iterator FPairEnumerator;
  };
  using iterator = const_iterator;

  TCollection() = default;
  explicit TCollection(const std::vector<T>& datas) { AddRange(datas); }
  TCollection(std::initializer_list<T> datas) {
    for (const T& d : datas) Add(d);
  }
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;
  TCollection(TCollection&&) noexcept = default;
  TCollection& operator=(TCollection&&) noexcept = default;

  std::unique_ptr<TCollection> Clone() const {
    auto r = std::make_unique<TCollection>();
    r->CopyFrom(*this, false);
    return r;
  }

  void CopyFrom(const TCollection& source, bool clearFirst) {
    if (&source == this) {
      if (clearFirst) Clear();
      return;
    }
    if (clearFirst) Clear();
    AddRange(source);
  }

  // False (nothing changes) when value is already present.
  bool Add(const T& value) { return FData.TryAdd(value, TNone{}); }
  template <class R>
  void AddRange(const R& values) {
    for (const T& v : values) Add(v);
  }
  void Remove(const T& value) { FData.Remove(value); }
  void Clear() { FData.Clear(); }
  bool Contains(const T& value) const { return FData.ContainsKey(value); }
  std::int32_t Count() const { return static_cast<std::int32_t>(FData.Count()); }

  // True when obj is a set of the same size all of whose elements this set contains.
  bool Equals(const TCollection* obj) const {
    if (obj == nullptr || obj->Count() != Count()) return false;
    for (const T& e : *obj)
      if (!Contains(e)) return false;
    return true;
  }
  bool operator==(const TCollection& o) const { return Equals(&o); }

  void Union(const TCollection& collection) {
    if (&collection == this) return;
    AddRange(collection);
  }
  std::unique_ptr<TCollection> UnionTo(const TCollection& collection) const {
    auto r = Clone();
    r->AddRange(collection);
    return r;
  }

  void Intersection(const TCollection& collection) {
    std::vector<T> removed;
    for (const T& e : *this)
      if (!collection.Contains(e)) removed.push_back(e);
    for (const T& e : removed) Remove(e);
  }
  std::unique_ptr<TCollection> IntersectionTo(const TCollection& collection) const {
    auto r = std::make_unique<TCollection>();
    for (const T& e : *this)
      if (collection.Contains(e)) r->Add(e);
    return r;
  }

  void Difference(const TCollection& collection) {
    std::vector<T> removed;
    for (const T& e : *this)
      if (collection.Contains(e)) removed.push_back(e);
    for (const T& e : removed) Remove(e);
  }
  std::unique_ptr<TCollection> DifferenceTo(const TCollection& collection) const {
    auto r = std::make_unique<TCollection>();
    for (const T& e : *this)
      if (!collection.Contains(e)) r->Add(e);
    return r;
  }

  // Toggles every element of collection: added when absent, removed when present.
  void ExclusiveOr(const TCollection& collection) {
    if (&collection == this) {
      Clear();
      return;
    }
    for (const T& e : collection) Toggle(e);
  }
  std::unique_ptr<TCollection> ExclusiveOrTo(const TCollection& collection) const {
    auto r = collection.Clone();
    for (const T& e : *this) r->Toggle(e);
    return r;
  }

  const_iterator begin() const { return const_iterator(FData.begin()); }
  const_iterator end() const { return const_iterator(FData.end()); }

 private:
  void Toggle(const T& e) {
    if (!Add(e)) Remove(e);
  }

  TData FData;
};

}  // namespace quorvan
