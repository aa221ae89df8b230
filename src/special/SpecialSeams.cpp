// The special-shape layouts not built yet, each with its neutral answer (see Special90.h): the
// free-angle class's group list and four-part lattices.
#include "jobmodel/PartBlock.h"
#include "jobmodel/PartGroupList.h"
#include "special/Special90.h"

namespace quorvan {

std::unique_ptr<TNestPartGroupList> TSpecialArbitrary::CalcPartGroups(const TNestPartGroupList& /*Groups*/) {
  return std::make_unique<TNestPartGroupList>();
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest() { return nullptr; }

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest2() { return nullptr; }

}  // namespace quorvan
