// The host service that packs copies of a circle-like part on a plate more densely than the
// lattice: the circle nester asks the application system for it by its GUID and falls back to an
// empty list when the host registered none.
//
// Contract of the unit:
// - ICirclePackingOptimizer is an interface of platform/rtl/Interface.h, registered with
//   AppSys().RegisterService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer, ...) and found
//   with GetService<ICirclePackingOptimizer> under the same GUID.
// - PackCircles(Plate, Part) answers a new list of translations (plate coordinates) for copies of
//   the part on the plate; the caller owns it. The plate and the part are borrowed for the call.
//   An implementation may be called from several threads at once and must not raise for a plate
//   or a part it cannot pack (it answers an empty list).
#pragma once

#include "platform/appsys/Guid.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Interface.h"

namespace quorvan {

class TNestPart;
class TNestPlate;

inline constexpr TGUID IID_ICirclePackingOptimizer = TGUID::Parse("{04388B53-EC31-4117-91D4-2905B086E6FB}");

class ICirclePackingOptimizer : public virtual IInterface {
 public:
  static constexpr TGUID IID = IID_ICirclePackingOptimizer;
  using TParent = IInterface;

  virtual TVPoint2DList PackCircles(TNestPlate& Plate, TNestPart& Part) = 0;
};

}  // namespace quorvan
