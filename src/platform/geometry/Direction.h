// Directions of travel along the axes, as the CAD types name them.
//
// The values are fixed: 1 towards −X, 2 towards +X, 3 towards −Y, 4 towards +Y; 0 is no direction.
// The type is an integer enumeration, so a caller may hand in any other value; routines that
// take a direction say what they do with one outside 1 to 4.
#pragma once

#include <cstdint>

namespace quorvan {

enum TDir : std::int32_t {
  dNone = 0,
  dLeft = 1,   // towards −X
  dRight = 2,  // towards +X
  dDown = 3,   // towards −Y
  dUp = 4,     // towards +Y
};

// One of the four axis directions.
constexpr bool IsAxisDir(TDir Dir) { return Dir >= dLeft && Dir <= dUp; }

}  // namespace quorvan
