// The special-shape layouts not built yet, each with its neutral answer (see Special90.h): the
// critical fills of both classes and the free-angle class's group list and four-part lattices.
#include "jobmodel/PartBlock.h"
#include "jobmodel/PartGroupList.h"
#include "special/Special90.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TSpecial90::CriticalGroupArrayNest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                                   double /*Gap*/) {
  return nullptr;
}

double TSpecial90::CriticalFillAngle(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/, double /*Gap*/) { return -1.0; }

bool TSpecial90::CriticalAngleCheck(TNestPartShape* /*Shape*/) { return false; }

double TSpecialArbitrary::CriticalFillAngle(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/, double /*Gap*/) {
  return -1.0;
}

bool TSpecialArbitrary::CriticalAngleCheck(TNestPartShape* /*Shape*/) { return false; }

std::unique_ptr<TNestPartGroupList> TSpecialArbitrary::CalcPartGroups(const TNestPartGroupList& /*Groups*/) {
  return std::make_unique<TNestPartGroupList>();
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest() { return nullptr; }

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest2() { return nullptr; }

}  // namespace quorvan
