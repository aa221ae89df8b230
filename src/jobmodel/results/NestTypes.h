// Nest types: which part shapes were nested in which way (nest case) on which plate size, kept
// between iterations by the job driver. The meaning of a nest case belongs to the drivers; this
// unit only stores and queries the pairs.
//
// Contract of the unit:
// - TNestTypes holds the pairs of one shape without repetitions (AddOne never appends a pair that
//   is already there).
// - TShapeNestTypes owns its lists and borrows its shapes (keys); it enumerates in the order the
//   shapes were first added. Not synchronised.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/OwnValueDic.h"
#include "jobmodel/parts/PartShapes.h"

namespace quorvan {

class TNestPartShape;

struct TNestType {
  std::int64_t RectCode = 0;   // rectangle size code of a plate
  std::int32_t NestCase = 0;   // the driver's nest case

  TNestType() = default;
  TNestType(std::int64_t ARectCode, std::int32_t ANestCase) : RectCode(ARectCode), NestCase(ANestCase) {}
  bool operator==(const TNestType&) const = default;
};

class TNestTypes : public std::vector<TNestType> {
 public:
  // Index of the first pair with the nest case, −1 when none.
  std::int32_t IndexCaseOf(std::int32_t NestCase) const;
};

class TShapeNestTypes : public TObjectMap<TNestPartShape*, TNestTypes> {
 public:
  // Appends the pair to the shape's list (created when absent) unless it is already there.
  void AddOne(TNestPartShape* Shape, std::int64_t RectCode, std::int32_t NestCase);
  bool HasCase(TNestPartShape* Shape, std::int64_t RectCode, std::int32_t NestCase) const;
  // The shapes whose list holds a pair with the nest case, in the map's order (a new list).
  TNestPartShapes NestCaseShapes(std::int32_t NestCase) const;
};

}  // namespace quorvan
