/*
 * Index-checked access and editing of a list of borrowed shape pointers; a bad index raises
 * ENestError before the vector changes.
 */
#include "jobmodel/PartShapes.h"

#include <algorithm>

#include "platform/rtl/NestError.h"

namespace quorvan {

TNestPartShape* TNestPartShapes::operator[](std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  return FItems[static_cast<std::size_t>(Index)];
}

void TNestPartShapes::Insert(std::int32_t Index, TNestPartShape* Shape) {
  // Index may equal Count(), which appends: with 3 entries, 3 is valid here but raises in Delete
  // and operator[].
  if (Index < 0 || Index > Count()) throw ENestError("Index out of range.");
  FItems.insert(FItems.begin() + Index, Shape);
}

void TNestPartShapes::Delete(std::int32_t Index) {
  if (Index < 0 || Index >= Count()) throw ENestError("Index out of range.");
  FItems.erase(FItems.begin() + Index);
}

std::int32_t TNestPartShapes::IndexOf(const TNestPartShape* Shape) const {
  auto it = std::find(FItems.begin(), FItems.end(), Shape);
  return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
}

}  // namespace quorvan
