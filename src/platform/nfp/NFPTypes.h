// The NFP record and its types.
//
// Types: 0 < 1 < 2 < 3; 0 is no NFP, 3 the exact one. An NFP of the actual type may answer a
// request for any type it satisfies (actual >= required); a fold of several NFPs takes the worse
// (smaller) type, and one that meets 0 stays 0.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/geometry/IntPath.h"

namespace quorvan {

enum TNFPType : std::uint8_t {
  ntNone = 0,    // no NFP
  ntCoarse = 1,  // cheapest kind a long iteration may accept
  ntFine = 2,    // required of every part-in-plate NFP
  ntExact = 3,   // the exact NFP
};

// An NFP: integer paths (model × 100000) and the type reached.
struct TNFP {
  TPaths Paths;
  TNFPType NFPType = ntNone;

  TNFP() = default;
  TNFP(TPaths paths, TNFPType type) : Paths(std::move(paths)), NFPType(type) {}
};

struct TNFPTypeUtils {
  static bool DoesNFPTypeSatisfied(TNFPType required, TNFPType actual) { return actual >= required; }
  static TNFPType WorseType(TNFPType a, TNFPType b) { return a < b ? a : b; }
};

}  // namespace quorvan
