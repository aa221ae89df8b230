// The special-shape layouts not built yet, each with its neutral answer (see Special90.h): the
// free-angle class's four-part lattice of slender shapes.
#include "jobmodel/PartBlock.h"
#include "jobmodel/PartGroupList.h"
#include "special/Special90.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest() { return nullptr; }

}  // namespace quorvan
