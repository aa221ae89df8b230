// Hole-filling chains (see MultiNestGrouper.h).
#include "grouping/MultiNestGrouper.h"

#include "jobmodel/PartGroupList.h"
#include "jobmodel/PartShapes.h"

namespace quorvan {

void TMultiNestGrouper::GenerateNestGroup(const TNestPartShapes& /*Shapes*/, double /*Gap*/,
                                          std::int32_t /*NestingCount*/, TNestPartGroupList& /*Groups*/) {}

void TMultiNestGrouper::GenerateNestGroupWithPriority(const TNestPartShapes& /*Shapes*/, double /*Gap*/,
                                                      std::int32_t /*NestingCount*/, TNestPartGroupList& /*Groups*/) {}

TMultiNestGrouper::TChains TMultiNestGrouper::GenerateGroupSingle(const TChains& Chains, const TContainMap& DirectMap,
                                                                  const TContainMap& TurnedMap) {
  TChains result;
  for (const auto& c : Chains) {
    const std::int32_t t = c->GroupIdx.back();
    for (std::int32_t h : DirectMap[t]) {
      auto e = c->Clone();
      e->AddPart(h, false);
      result.push_back(std::move(e));
    }
    for (std::int32_t h : TurnedMap[t]) {
      auto e = c->Clone();
      e->AddPart(h, true);
      result.push_back(std::move(e));
    }
  }
  return result;
}

}  // namespace quorvan
