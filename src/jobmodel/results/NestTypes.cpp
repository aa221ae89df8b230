/*
 * Records which nest cases were used for each part shape on which plate size code, and answers
 * queries on them. AddOne compares the whole pair, so one nest case may appear under several size
 * codes; NestCaseShapes looks at the case alone.
 */
#include "jobmodel/results/NestTypes.h"

#include <algorithm>

namespace quorvan {

std::int32_t TNestTypes::IndexCaseOf(std::int32_t NestCase) const {
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i].NestCase == NestCase) return static_cast<std::int32_t>(i);
  return -1;
}

void TShapeNestTypes::AddOne(TNestPartShape* Shape, std::int64_t RectCode, std::int32_t NestCase) {
  TNestTypes* types = GetOrSet(Shape);
  const TNestType pair(RectCode, NestCase);
  if (std::find(types->begin(), types->end(), pair) == types->end()) types->push_back(pair);
}

bool TShapeNestTypes::HasCase(TNestPartShape* Shape, std::int64_t RectCode, std::int32_t NestCase) const {
  const TNestTypes* types = GetValue(Shape);
  // An unknown shape simply has no cases; unlike AddOne, the query creates no list for it.
  if (types == nullptr) return false;
  return std::find(types->begin(), types->end(), TNestType(RectCode, NestCase)) != types->end();
}

TNestPartShapes TShapeNestTypes::NestCaseShapes(std::int32_t NestCase) const {
  TNestPartShapes shapes;
  for (const auto& [shape, types] : *this)
    if (types->IndexCaseOf(NestCase) >= 0) shapes.Add(shape);
  return shapes;
}

}  // namespace quorvan
