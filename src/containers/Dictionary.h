// Insertion-ordered hash dictionary: the base of every dictionary, set and keyed container of the
// package.
//
// Contract of the layer: enumeration runs in insertion order; removing a key keeps the order of
// the others; overwriting the value of a present key keeps its place. So every order that a
// container leaves to its dictionary (the R-tree's GetAllData, a set's enumeration, ...) is the
// same on every run, whatever the hash values or pointer values of the keys. Keys need a hash
// functor (std::hash by default) and an equality (operator== by default).
//
// Look-up, insertion and removal cost O(1) on average. Removed entries leave a hole that is
// skipped by enumeration and compacted away once holes outnumber live entries.
//
// As with std::vector, adding or removing entries invalidates iterators and references into the
// dictionary (pointers held as values, e.g. owned objects, stay valid). The dictionary must not be
// changed while it is enumerated.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/NestError.h"

namespace quorvan {

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class TDictionary {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;

 private:
  using TSlot = std::optional<value_type>;
  using TSlots = std::vector<TSlot>;

  template <bool Const>
  class TIterator {
    using TSlotIt = std::conditional_t<Const, typename TSlots::const_iterator, typename TSlots::iterator>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TDictionary::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;

    TIterator() = default;
    TIterator(TSlotIt it, TSlotIt end) : FIt(it), FEnd(end) { SkipHoles(); }
    reference operator*() const { return **FIt; }
    pointer operator->() const { return &**FIt; }
    TIterator& operator++() {
      ++FIt;
      SkipHoles();
      return *this;
    }
    TIterator operator++(int) {
      TIterator r = *this;
      ++*this;
      return r;
    }
    bool operator==(const TIterator& o) const { return FIt == o.FIt; }

   private:
    void SkipHoles() {
      while (FIt != FEnd && !FIt->has_value()) ++FIt;
    }
    TSlotIt FIt{};
    TSlotIt FEnd{};
  };

 public:
  using iterator = TIterator<false>;
  using const_iterator = TIterator<true>;

  TDictionary() = default;
  TDictionary(TDictionary&&) noexcept = default;
  TDictionary& operator=(TDictionary&&) noexcept = default;
  TDictionary(const TDictionary&) = default;
  TDictionary& operator=(const TDictionary&) = default;
  virtual ~TDictionary() = default;

  std::size_t Count() const { return FIndex.size(); }
  bool IsEmpty() const { return FIndex.empty(); }

  // Adds a new key; a key that is present raises "Duplicates not allowed" and changes nothing.
  void Add(const K& key, V value) {
    if (!TryAdd(key, std::move(value))) throw ENestError("Duplicates not allowed");
  }
  // Adds a new key; false (nothing changes) when the key is present.
  bool TryAdd(const K& key, V value) {
    if (FIndex.find(key) != FIndex.end()) return false;
    Append(key, std::move(value));
    return true;
  }
  // Adds the key or overwrites its value (the old value is destroyed; the key keeps its place).
  void AddOrSetValue(const K& key, V value) {
    auto it = FIndex.find(key);
    if (it == FIndex.end()) {
      Append(key, std::move(value));
    } else {
      FSlots[it->second]->second = std::move(value);
    }
  }

  bool ContainsKey(const K& key) const { return FIndex.find(key) != FIndex.end(); }

  // The stored value, or nullptr when the key is absent.
  V* Find(const K& key) {
    auto it = FIndex.find(key);
    return it == FIndex.end() ? nullptr : &FSlots[it->second]->second;
  }
  const V* Find(const K& key) const {
    auto it = FIndex.find(key);
    return it == FIndex.end() ? nullptr : &FSlots[it->second]->second;
  }
  // Copies the value into `value`; false (value untouched) when the key is absent.
  bool TryGetValue(const K& key, V& value) const {
    const V* v = Find(key);
    if (!v) return false;
    value = *v;
    return true;
  }
  // The stored value; an absent key raises "Item not found".
  V& Items(const K& key) {
    V* v = Find(key);
    if (!v) throw ENestError("Item not found");
    return *v;
  }
  const V& Items(const K& key) const {
    const V* v = Find(key);
    if (!v) throw ENestError("Item not found");
    return *v;
  }

  // Removes the key and destroys its value; false when the key is absent.
  bool Remove(const K& key) {
    auto it = FIndex.find(key);
    if (it == FIndex.end()) return false;
    std::size_t pos = it->second;
    FIndex.erase(it);
    FSlots[pos].reset();
    ++FHoles;
    AfterHole(pos);
    return true;
  }
  // Removes the key and hands its value to the caller (nothing is destroyed).
  std::optional<V> Extract(const K& key) {
    auto it = FIndex.find(key);
    if (it == FIndex.end()) return std::nullopt;
    std::size_t pos = it->second;
    std::optional<V> v(std::move(FSlots[pos]->second));
    FIndex.erase(it);
    FSlots[pos].reset();
    ++FHoles;
    AfterHole(pos);
    return v;
  }

  void Clear() {
    // Values are destroyed after the dictionary is empty, so that a value's destructor that reads
    // its owner sees a consistent state.
    TSlots old;
    old.swap(FSlots);
    FIndex.clear();
    FFirst = 0;
    FHoles = 0;
    old.clear();
  }

  void Reserve(std::size_t n) {
    FSlots.reserve(n);
    FIndex.reserve(n);
  }

  // The first entry in enumeration order, nullptr when empty.
  value_type* First() { return FFirst < FSlots.size() ? &*FSlots[FFirst] : nullptr; }
  const value_type* First() const { return FFirst < FSlots.size() ? &*FSlots[FFirst] : nullptr; }

  // Keys and values in enumeration order.
  std::vector<K> Keys() const {
    std::vector<K> r;
    r.reserve(Count());
    for (const auto& p : *this) r.push_back(p.first);
    return r;
  }
  std::vector<V> Values() const {
    std::vector<V> r;
    r.reserve(Count());
    for (const auto& p : *this) r.push_back(p.second);
    return r;
  }

  iterator begin() { return iterator(FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst), FSlots.end()); }
  iterator end() { return iterator(FSlots.end(), FSlots.end()); }
  const_iterator begin() const {
    return const_iterator(FSlots.cbegin() + static_cast<std::ptrdiff_t>(FFirst), FSlots.cend());
  }
  const_iterator end() const { return const_iterator(FSlots.cend(), FSlots.cend()); }

 private:
  void Append(const K& key, V&& value) {
    FIndex.emplace(key, FSlots.size());
    try {
      FSlots.emplace_back(std::in_place, key, std::move(value));
    } catch (...) {
      FIndex.erase(key);
      throw;
    }
  }

  // Keeps the first-entry mark, trims holes at the end and compacts when holes dominate.
  void AfterHole(std::size_t pos) {
    while (!FSlots.empty() && !FSlots.back().has_value()) {
      FSlots.pop_back();
      --FHoles;
    }
    if (pos == FFirst) {
      while (FFirst < FSlots.size() && !FSlots[FFirst].has_value()) ++FFirst;
    }
    if (FFirst > FSlots.size()) FFirst = FSlots.size();
    if (FHoles > 16 && FHoles > FIndex.size()) Compact();
  }

  void Compact() {
    TSlots slots;
    slots.reserve(FIndex.size());
    for (auto& s : FSlots) {
      if (!s.has_value()) continue;
      FIndex.find(s->first)->second = slots.size();
      slots.emplace_back(std::in_place, std::move(*s));
    }
    FSlots.swap(slots);
    FFirst = 0;
    FHoles = 0;
  }

  TSlots FSlots;
  std::unordered_map<K, std::size_t, Hash, KeyEqual> FIndex;
  std::size_t FFirst = 0;  // no live entry before this position
  std::size_t FHoles = 0;  // removed entries still in FSlots
};

}  // namespace quorvan
