// The order in which the constructive packer tries its part kinds: fixed once by a per-part
// cost (largest first), read at every request against what a partial solution still has to place.
//
// Contract of the unit:
// - Part ids index the suite list the order is built on (borrowed: it must outlive the order).
// - TPackingPartAvailability is what the order reads of a partial solution: a part is available
//   when AvailableAmount(id) > 0 and IsForbiddenPart(id) is false.
// - EvalOrderByCost sorts stably: equal costs keep ascending ids. TPackingOrderBigSmallArea's
//   cost is the shape's area (GetArea), so its order is by decreasing area; its constructor runs
//   UpdateOrder (EvalOrderByCost(true)).
// - GetNextPartID: the first available id in order, −1 when none. GetNestPartIDs(PS, MaxNum): the
//   available ids in order, at most MaxNum (at least one when MaxNum ≤ 0 and one is available);
//   the big-small order answers MaxNum = 2 with [first, last] available, once when they are the
//   same. GetNextPartIDInOrder: the id after PartID in order, available or not; −1 after the last.
// - GetPartID(Num) walks the order subtracting suite amounts; past the total it raises ENestError
//   "TPackingOrderBase.GetPartID: Num larger than total number of parts!".
// - An id out of range fails an assertion. Read-only after construction; nothing locks.
#pragma once

#include <cstdint>
#include <vector>

#include "jobmodel/plates/NestPlates.h"

namespace quorvan {

class TPackingPartAvailability {
 public:
  virtual ~TPackingPartAvailability() = default;
  virtual std::int32_t AvailableAmount(std::int32_t PartID) const = 0;
  virtual bool IsForbiddenPart(std::int32_t PartID) const = 0;
  bool IsAvailable(std::int32_t PartID) const { return AvailableAmount(PartID) > 0 && !IsForbiddenPart(PartID); }
};

enum class TNestOrderType { noNone, noArea };

class TPackingOrderBase {
 public:
  virtual ~TPackingOrderBase() = default;
  // The first id of GetNestPartIDs(PS, 1); −1 when it is empty.
  virtual std::int32_t GetNextPartID(const TPackingPartAvailability& PS) const;
  virtual std::vector<std::int32_t> GetNestPartIDs(const TPackingPartAvailability& PS, std::int32_t MaxNum) const = 0;
};

class TPackingOrderByCost : public TPackingOrderBase {
 public:
  explicit TPackingOrderByCost(const TNestPartSuiteList& NestParts);

  std::int32_t GetNextPartID(const TPackingPartAvailability& PS) const override;
  std::vector<std::int32_t> GetNestPartIDs(const TPackingPartAvailability& PS, std::int32_t MaxNum) const override;
  std::int32_t GetNextPartIDInOrder(std::int32_t PartID) const;
  std::int32_t GetPartID(std::int32_t Num) const;
  std::int32_t GetLastPartID(const TPackingPartAvailability& PS) const;

  virtual void UpdateOrder() { EvalOrderByCost(true); }
  virtual double PartCost(std::int32_t Index) const = 0;
  void EvalOrderByCost(bool Descending);

  const std::vector<std::int32_t>& Order() const { return FOrder; }
  TNestOrderType OrderType() const { return FOrderType; }

 protected:
  const TNestPartSuiteList* FNestParts;  // borrowed

 private:
  std::vector<std::int32_t> FOrder;      // part ids, position 0 first
  std::vector<std::int32_t> FIDToOrder;  // per part id, its position in FOrder
  TNestOrderType FOrderType = TNestOrderType::noNone;
};

class TPackingOrderBigSmallArea : public TPackingOrderByCost {
 public:
  explicit TPackingOrderBigSmallArea(const TNestPartSuiteList& NestParts);

  std::vector<std::int32_t> GetNestPartIDs(const TPackingPartAvailability& PS, std::int32_t MaxNum) const override;
  double PartCost(std::int32_t Index) const override;
};

}  // namespace quorvan
