// Small generic helpers on lists, dictionaries and values.
//
// TDictUtils::FreeValues and TListUtils::FreeItems release a container of borrowed-then-adopted
// raw pointers together with the container itself; a null container does nothing. Containers that
// own their items through std::unique_ptr need neither.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ranges>
#include <vector>

namespace quorvan {

struct TDictUtils {
  // Frees every value object of the dictionary (values are raw pointers), clears it and frees
  // the dictionary object. A null dictionary does nothing.
  template <class D>
  static void FreeValues(std::unique_ptr<D> dict) {
    if (!dict) return;
    for (auto& p : *dict) delete p.second;
    dict->Clear();
  }
};

struct TListUtils {
  // A new list holding the items of the range in its order.
  template <std::ranges::input_range R>
  static std::vector<std::ranges::range_value_t<R>> Copy(const R& items) {
    std::vector<std::ranges::range_value_t<R>> r;
    for (const auto& item : items) r.push_back(item);
    return r;
  }
  // Stable merge sort by a three-way comparer (see the header comment).
  template <class T, class C>
  static void MergeSort(std::vector<T>& list, C compare) {
    const std::size_t n = list.size();
    if (n < 2) return;
    std::vector<T> buffer(n);
    std::vector<T>* from = &list;
    std::vector<T>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
      for (std::size_t lo = 0; lo < n; lo += 2 * width) {
        const std::size_t mid = std::min(lo + width, n);
        const std::size_t hi = std::min(lo + 2 * width, n);
        std::size_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) {
          // The right item goes first only when the comparer puts it strictly first.
          if (compare((*from)[i], (*from)[j]) > 0) {
            (*to)[k++] = std::move((*from)[j++]);
          } else {
            (*to)[k++] = std::move((*from)[i++]);
          }
        }
        while (i < mid) (*to)[k++] = std::move((*from)[i++]);
        while (j < hi) (*to)[k++] = std::move((*from)[j++]);
      }
      std::swap(from, to);
    }
    if (from != &list) list = std::move(*from);
  }
  // Sets every item of the list to value.
  template <class T>
  static void Fill(std::vector<T>& list, const T& value) {
    std::fill(list.begin(), list.end(), value);
  }
  // Frees every item object (items are raw pointers), then the list. A null list does nothing.
  template <class T>
  static void FreeItems(std::unique_ptr<std::vector<T*>> list) {
    if (!list) return;
    for (T* item : *list) delete item;
    list->clear();
  }
};

struct TVarUtils {
  template <class T>
  static T IfThen(bool condition, const T& trueValue, const T& falseValue) {
    return condition ? trueValue : falseValue;
  }
};

}  // namespace quorvan
