// Which groups one shape's cluster receives (CalcGroups, TryCalcMabb; see GroupsCalcThread.h).
#include "grouping/GroupsCalcThread.h"

#include "jobmodel/GroupCluster.h"
#include "jobmodel/NestPart.h"
#include "jobmodel/NestPlates.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::unique_ptr<TGroupCluster> TGroupsCalcThread::CalcGroups(TNestPartShape* Shape, TNestPartShapes* /*OtherParts*/,
                                                             const TNsParam& /*Param*/, TNestPlates* Plates,
                                                             double /*BiggestPlateArea*/, TNestDocument* /*NestDoc*/,
                                                             bool /*Qualify*/, TGroupsCalcThread* /*Thread*/) {
  if (Plates == nullptr || Plates->Empty()) throw ENestError("TGroupsCalcThread.CalcGroups: no plates");
  if (dynamic_cast<TNestPart*>(Shape) == nullptr) throw ENestError("TGroupsCalcThread.CalcGroups: not a part");
  return std::make_unique<TGroupCluster>();
}

bool TGroupsCalcThread::TryCalcMabb(TNestPartShape* /*Shape*/, const TNsParam& /*Param*/, TNestPlates* /*Plates*/,
                                    TGroupCluster& /*Cluster*/, TGroupsCalcThread* /*Thread*/) {
  return false;
}

}  // namespace quorvan
