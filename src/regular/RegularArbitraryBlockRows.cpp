// The block-row tries of the free-angle nester (see RegularArbitrary.h). Not built yet: the tries
// that always give a block give an empty one, the others nothing.
#include "regular/RegularArbitrary.h"

#include "jobmodel/PartBlock.h"

namespace quorvan {

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryHor(const TUnitList& /*Units*/) { return NewBlock(); }

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TryVer(const TUnitList& /*Units*/) { return nullptr; }

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try3BlockHor(const TUnitList& /*Units*/) { return nullptr; }

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try3Blockver(const TUnitList& /*Units*/) { return nullptr; }

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TrySingleBlock(const TUnitList& /*Units*/, bool /*Full*/) {
  return NewBlock();
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::TrySingleBlockVer(const TUnitList& /*Units*/) { return nullptr; }

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try2BlockHor(const TUnitList& /*Units*/, bool /*UseSelf*/,
                                                                bool /*Grow*/) {
  return nullptr;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Try2BlockVer(const TUnitList& /*Units*/, bool /*UseSelf*/,
                                                                bool /*Grow*/) {
  return nullptr;
}

std::int32_t TRegularArbitrary::GetIdx(const TUnitList& /*Units*/, std::int32_t& Rows, std::int32_t& PartsPerRow,
                                       std::int32_t& Extra, bool /*Simple*/) {
  Rows = 0;
  PartsPerRow = 0;
  Extra = 0;
  return 0;
}

double TRegularArbitrary::SolveInfKnap(const std::vector<double>& Weights, const std::vector<double>& /*Values*/,
                                       double /*Capacity*/, std::vector<std::int32_t>& Counts) {
  Counts.assign(Weights.size(), 0);
  return 0.0;
}

double TRegularArbitrary::CalcExtNum(double /*F1*/, double /*F2*/, double /*R1*/, double /*R2*/) { return 0.0; }

}  // namespace quorvan
