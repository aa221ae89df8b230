// The ordered list of the part shapes of a job that the nesters walk in order.
//
// Contract of the unit (as far as it is built here):
// - The list refers to its shapes and never frees them; their owner keeps them alive while the
//   list holds them.
// - FSorted is false after construction. It says that the list is ordered by hull area, largest
//   first; only the list's orderings set or clear it, and adding, deleting or moving shapes leaves
//   it as it is. Queries that read it trust it.
// - Not synchronised: one thread changes a list at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvan {

class TNestPartShape;

class TNestPartShapes {
 public:
  TNestPartShapes() = default;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The shape at the index (ENestError "Index out of range." outside 0 .. Count-1).
  TNestPartShape* operator[](std::int32_t Index) const;
  void Add(TNestPartShape* Shape) { FItems.push_back(Shape); }
  void Insert(std::int32_t Index, TNestPartShape* Shape);
  void Delete(std::int32_t Index);
  // Index of the first entry that is the shape; −1 when none.
  std::int32_t IndexOf(const TNestPartShape* Shape) const;
  void Clear() { FItems.clear(); }
  const std::vector<TNestPartShape*>& Items() const { return FItems; }
  std::vector<TNestPartShape*>& Items() { return FItems; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  bool FSorted = false;

 private:
  std::vector<TNestPartShape*> FItems;  // borrowed
};

}  // namespace quorvan
