// Treating one user-defined group (TreatOneGroup), placing one group (TryPlaceOneGroup) and the
// group location and rotation they and the group choices use (ChooseGroupLocation,
// TryGroupRotation).
//
// Contract of the unit:
// - Everything runs on the driver's thread.
// - Until the group placement lands every call answers "nothing placed".
#include "jobmodel/PartGroup.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

std::uint8_t TUtilStrategy::TreatOneGroup(TNestPartGroup*, bool&) { return 3; }
std::int32_t TUtilStrategy::TryPlaceOneGroup(TNestPartGroup*) { return -1; }
std::int32_t TUtilStrategy::ChooseGroupLocation(TNestPartGroup*, std::int32_t, TVPoint2DList&) { return -1; }
std::int32_t TUtilStrategy::TryGroupRotation(TNestPartGroup*, std::int32_t, std::int32_t&) { return -1; }

}  // namespace quorvan
