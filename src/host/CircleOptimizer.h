// The host stand-in's circle-packing optimizer service and its registration.
//
// Contract of the unit:
// - THostCirclePackingOptimizer::PackCircles packs the part's covering circle (CoverCircle: a
//   part that is not circle-like has none and gets an empty list) in the plate's available
//   rectangle (BoundBox) with the part's gap (GetGapDist) through RelaxEqualCircles of the
//   circle-packing layer: never fewer circles than the lattice, more when the relaxation finds
//   room within the budget. A plate that is not rectangular answers an empty list. Translations
//   are centre − covering-circle centre, in plate coordinates, rows from the top.
// - The budget is the host setting "CirclePackOptimizeMs" (milliseconds on the rtl clock; empty
//   or not an integer: 2000; ≤ 0: the lattice alone), read at every call; the run also ends when
//   TCirclePacking::FClassStop is set. Calls from several threads do not meet (no state of its
//   own).
// - RegisterHostServices puts the optimizer into AppSys() under IID_ICirclePackingOptimizer and the
//   DXF writer under IID_IDxfWriter (replacing earlier ones); calling it again is harmless.
#pragma once

#include <cstdint>

#include "blocknest/CirclePackingOptimizer.h"

namespace quorvan {

class THostCirclePackingOptimizer : public TInterfacedObject, public ICirclePackingOptimizer {
 public:
  static constexpr const char* BudgetSettingKey = "CirclePackOptimizeMs";
  static constexpr std::int64_t DefaultBudgetMs = 2000;

  TVPoint2DList PackCircles(TNestPlate& Plate, TNestPart& Part) override;
  // The budget of the next call (the setting or the default).
  static std::int64_t BudgetMs();

 protected:
  bool Implements(const TGUID& iid) const override;
};

void RegisterHostServices();

}  // namespace quorvan
