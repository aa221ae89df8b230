// Grouped sets: elements in disjoint numbered groups, with constant-time group look-up.
//
// TGroup is one group (a list keeping insertion order); TGroupList the owning list of groups;
// TGroupSet numbers its groups densely from 0 in list order (removing a group renumbers every
// later one down by one) and behaves like a union of connected components: AddGroup merges every
// group that shares an element with the new one. An element belongs to at most one group; an
// operation that would index an element a second time raises before it changes anything.
// Element types need a hash functor (std::hash by default) and operator==. Not synchronised.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "containers/Dictionary.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

template <class T>
class TGroup : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  TGroup() = default;
  explicit TGroup(const std::vector<T>& items) : std::vector<T>(items) {}

  // A new group with the same elements in the same order.
  std::unique_ptr<TGroup> Clone() const { return std::make_unique<TGroup>(*this); }
};

template <class G>
using TGroupList = std::vector<std::unique_ptr<G>>;

template <class T, class Hash = std::hash<T>, class KeyEqual = std::equal_to<T>>
class TGroupSet {
 public:
  using TGroupType = TGroup<T>;

  TGroupSet() = default;
  TGroupSet(const TGroupSet&) = delete;
  TGroupSet& operator=(const TGroupSet&) = delete;
  virtual ~TGroupSet() = default;

  std::int32_t GroupCount() const { return static_cast<std::int32_t>(FGroups.size()); }
  std::int32_t ElementCount() const { return static_cast<std::int32_t>(FElementsDict.Count()); }

  // The group at index i (still owned by the set).
  const TGroupType& GetGroup(std::int32_t i) const {
    if (!ValidIndex(i)) throw ENestError("Index out of range.");
    return *FGroups[static_cast<std::size_t>(i)];
  }

  // Index of the element's group, or -1.
  std::int32_t QueryGroup(const T& ele) const {
    const std::int32_t* idx = FElementsDict.Find(ele);
    return idx ? *idx : -1;
  }

  // Appends an element in no group to group groupIdx (true); true without change when it is
  // already there; false without change when it is in another group or groupIdx is bad.
  bool AddElement(const T& ele, std::int32_t groupIdx) {
    if (!ValidIndex(groupIdx)) return false;
    std::int32_t cur = QueryGroup(ele);
    if (cur == groupIdx) return true;
    if (cur >= 0) return false;
    FGroups[static_cast<std::size_t>(groupIdx)]->push_back(ele);
    FElementsDict.Add(ele, groupIdx);
    return true;
  }

  // Appends a copy of a non-empty group as the new last group and returns its index; -1 for an
  // empty group. An element already in a group (or twice in the given one) raises and nothing
  // changes.
  std::int32_t AddNewGroup(const std::vector<T>& group) {
    if (group.empty()) return -1;
    CheckNewElements(group, "[Error] TGroupSet<V>.AddNewGroup: 元素已在其他组中");
    return AppendGroup(group);
  }

  // Adds the elements of group, merging every group that shares an element with it into one
  // group at the smallest of their indices.
  void AddGroup(const std::vector<T>& group) {
    std::vector<std::int32_t> hit;
    std::vector<bool> marked(FGroups.size(), false);
    for (const T& e : group) {
      std::int32_t g = QueryGroup(e);
      if (g >= 0 && !marked[static_cast<std::size_t>(g)]) {
        marked[static_cast<std::size_t>(g)] = true;
        hit.push_back(g);
      }
    }
    if (hit.empty()) {
      AddNewGroup(group);
      return;
    }
    std::sort(hit.begin(), hit.end());
    const std::int32_t target = hit[0];
    for (const T& e : group)
      if (QueryGroup(e) < 0) AddElement(e, target);
    for (std::size_t i = hit.size() - 1; i >= 1; --i) MergeTwoGroup(target, hit[i]);
  }

  // Moves every element of group groupIdx2 to the end of group groupIdx1 and removes group
  // groupIdx2; later groups move down by one. Nothing happens for equal indices or a bad
  // groupIdx2; a bad groupIdx1 raises "Index out of range.".
  void MergeTwoGroup(std::int32_t groupIdx1, std::int32_t groupIdx2) {
    if (groupIdx1 == groupIdx2 || !ValidIndex(groupIdx2)) return;
    if (!ValidIndex(groupIdx1)) throw ENestError("Index out of range.");
    TGroupType& target = *FGroups[static_cast<std::size_t>(groupIdx1)];
    TGroupType& source = *FGroups[static_cast<std::size_t>(groupIdx2)];
    target.reserve(target.size() + source.size());
    for (const T& e : source) {
      *FElementsDict.Find(e) = groupIdx1;
      target.push_back(e);
    }
    FGroups.erase(FGroups.begin() + groupIdx2);
    for (std::size_t g = static_cast<std::size_t>(groupIdx2); g < FGroups.size(); ++g)
      for (const T& e : *FGroups[g]) --*FElementsDict.Find(e);
  }

  // Puts v2 in v1's place: false (no change) when v1 is in no group. Raises "Error
  // in[TGroupSet<V>.Replace]" when v1's recorded group does not hold it, and an own error when v2
  // is already in a group; nothing changes in either case.
  bool Replace(const T& v1, const T& v2) {
    std::int32_t g = QueryGroup(v1);
    if (g < 0) return false;
    if (!ValidIndex(g)) throw ENestError("Error in[TGroupSet<V>.Replace]");
    TGroupType& group = *FGroups[static_cast<std::size_t>(g)];
    auto pos = std::find_if(group.begin(), group.end(), [&](const T& e) { return KeyEqual()(e, v1); });
    if (pos == group.end()) throw ENestError("Error in[TGroupSet<V>.Replace]");
    if (KeyEqual()(v1, v2)) return true;
    if (FElementsDict.ContainsKey(v2)) throw ENestError("[Error] TGroupSet<V>.Replace: 元素已在其他组中");
    FElementsDict.Add(v2, g);
    *pos = v2;
    FElementsDict.Remove(v1);
    return true;
  }

  void Clear() {
    FElementsDict.Clear();
    FGroups.clear();
  }

  // Optionally clears, then adds a copy of every group of source in its order. An element of
  // source already in this set raises before anything is added.
  void CopyFrom(const TGroupSet& source, bool clearFirst) {
    if (clearFirst) {
      if (&source == this) {
        Clear();
        return;
      }
      Clear();
    } else {
      std::vector<T> all;
      all.reserve(static_cast<std::size_t>(source.ElementCount()));
      for (const auto& g : source.FGroups) all.insert(all.end(), g->begin(), g->end());
      CheckNewElements(all, "[Error] TGroupSet<V>.CopyFrom: 元素已在其他组中");
    }
    for (const auto& g : source.FGroups)
      if (!g->empty()) AppendGroup(*g);
  }

  std::unique_ptr<TGroupSet> Clone() const {
    auto r = std::make_unique<TGroupSet>();
    r->CopyFrom(*this, false);
    return r;
  }

 private:
  bool ValidIndex(std::int32_t i) const { return i >= 0 && static_cast<std::size_t>(i) < FGroups.size(); }

  // Raises text when an element is indexed already or repeats within elements.
  void CheckNewElements(const std::vector<T>& elements, const char* text) const {
    TDictionary<T, bool, Hash, KeyEqual> seen;
    for (const T& e : elements)
      if (FElementsDict.ContainsKey(e) || !seen.TryAdd(e, true)) throw ENestError(text);
  }

  std::int32_t AppendGroup(const std::vector<T>& group) {
    const auto idx = static_cast<std::int32_t>(FGroups.size());
    FGroups.push_back(std::make_unique<TGroupType>(group));
    for (const T& e : group) FElementsDict.Add(e, idx);
    return idx;
  }

  TDictionary<T, std::int32_t, Hash, KeyEqual> FElementsDict;
  TGroupList<TGroupType> FGroups;
};

}  // namespace quorvan
