// The part order of the constructive packer (see the header's contract).
#include "special/PackerOrder.h"

#include <algorithm>
#include <numeric>

#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::int32_t TPackingOrderBase::GetNextPartID(const TPackingPartAvailability& PS) const {
  // A subclass whose GetNestPartIDs calls GetNextPartID must override this method too, or the two
  // would call each other without end.
  const std::vector<std::int32_t> ids = GetNestPartIDs(PS, 1);
  return ids.empty() ? -1 : ids.front();
}

TPackingOrderByCost::TPackingOrderByCost(const TNestPartSuiteList& NestParts)
    : FNestParts(&NestParts), FOrder(NestParts.size()), FIDToOrder(NestParts.size()) {
  // The order starts as plain ascending ids, since PartCost cannot be called from this base
  // constructor; a derived constructor has to run UpdateOrder.
  std::iota(FOrder.begin(), FOrder.end(), 0);
  std::iota(FIDToOrder.begin(), FIDToOrder.end(), 0);
}

void TPackingOrderByCost::EvalOrderByCost(bool Descending) {
  std::vector<double> cost(FOrder.size());
  for (std::size_t i = 0; i < FOrder.size(); ++i) {
    // Costs are taken once per part, and the order restarts from ascending ids so that a second
    // run breaks ties the same way.
    cost[i] = PartCost(static_cast<std::int32_t>(i));
    FOrder[i] = static_cast<std::int32_t>(i);
  }
  std::stable_sort(FOrder.begin(), FOrder.end(), [&](std::int32_t a, std::int32_t b) {
    return Descending ? cost[static_cast<std::size_t>(a)] > cost[static_cast<std::size_t>(b)]
                      : cost[static_cast<std::size_t>(a)] < cost[static_cast<std::size_t>(b)];
  });
  // Inverts the order for lookups by id: costs 4, 9 and 6, sorted descending, give FOrder 1, 2, 0
  // and FIDToOrder 2, 0, 1.
  for (std::size_t k = 0; k < FOrder.size(); ++k)
    FIDToOrder[static_cast<std::size_t>(FOrder[k])] = static_cast<std::int32_t>(k);
  FOrderType = TNestOrderType::noNone;
}

std::int32_t TPackingOrderByCost::GetNextPartID(const TPackingPartAvailability& PS) const {
  for (std::int32_t id : FOrder)
    if (PS.IsAvailable(id)) return id;
  return -1;
}

std::vector<std::int32_t> TPackingOrderByCost::GetNestPartIDs(const TPackingPartAvailability& PS,
                                                              std::int32_t MaxNum) const {
  std::vector<std::int32_t> ids;
  std::int32_t id = GetNextPartID(PS);
  if (id < 0) return ids;
  ids.push_back(id);
  while (static_cast<std::int32_t>(ids.size()) < MaxNum) {
    // The walk steps through unavailable ids too, since it needs only a position; they are just
    // not collected.
    id = GetNextPartIDInOrder(id);
    if (id < 0) break;
    if (PS.IsAvailable(id)) ids.push_back(id);
  }
  return ids;
}

std::int32_t TPackingOrderByCost::GetNextPartIDInOrder(std::int32_t PartID) const {
  QV_ASSERT(PartID >= 0 && PartID < static_cast<std::int32_t>(FIDToOrder.size()),
            "TPackingOrderByCost: part id out of range");
  const std::size_t position = static_cast<std::size_t>(FIDToOrder[static_cast<std::size_t>(PartID)]) + 1;
  return position >= FOrder.size() ? -1 : FOrder[position];
}

std::int32_t TPackingOrderByCost::GetPartID(std::int32_t Num) const {
  for (std::int32_t id : FOrder) {
    const std::int32_t amount = (*FNestParts)[static_cast<std::size_t>(id)].Suite;
    // Num counts from 1: with amounts 3 and 2, Num 4 leaves 1 after the first kind and so falls to
    // the second.
    if (amount >= Num) return id;
    Num -= amount;
  }
  throw ENestError("TPackingOrderBase.GetPartID: Num larger than total number of parts!");
}

std::int32_t TPackingOrderByCost::GetLastPartID(const TPackingPartAvailability& PS) const {
  for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it)
    if (PS.IsAvailable(*it)) return *it;
  return -1;
}

TPackingOrderBigSmallArea::TPackingOrderBigSmallArea(const TNestPartSuiteList& NestParts)
    : TPackingOrderByCost(NestParts) {
  // The virtual calls reach this class's PartCost and not an override in a class derived from it,
  // because they run during this constructor.
  UpdateOrder();
}

std::vector<std::int32_t> TPackingOrderBigSmallArea::GetNestPartIDs(const TPackingPartAvailability& PS,
                                                                    std::int32_t MaxNum) const {
  // Only a request for two pairs the largest available part with the smallest; other counts follow
  // the plain order.
  if (MaxNum != 2) return TPackingOrderByCost::GetNestPartIDs(PS, MaxNum);
  const std::int32_t first = GetNextPartID(PS);
  if (first < 0) return {};
  const std::int32_t last = GetLastPartID(PS);
  // Equal ids mean that a single kind is left, which must not be listed twice.
  if (last == first) return {first};
  return {first, last};
}

double TPackingOrderBigSmallArea::PartCost(std::int32_t Index) const {
  return (*FNestParts)[static_cast<std::size_t>(Index)].Part->GetArea();
}

}  // namespace quorvan
