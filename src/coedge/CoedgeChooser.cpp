#include "coedge/CoedgeChooser.h"

namespace quorvan {

// Waits for the common-edge chooser: no line is chosen.
std::int32_t TCoedgeChooser::ChooseCoedgeLocation(TPlateCoedgeInfo*, TAutoCoedgeInfoPack*, std::int32_t,
                                                  const TVPoint2DList&, const TRect2D&, TNestGeometricPack*,
                                                  TNestPlate*, std::int32_t, std::int32_t, TCoedgeShareMap&,
                                                  const TDictionary<std::int64_t, bool>*) {
  return -1;
}

// Waits for the common-edge chooser: no common-cut group is formed.
bool TCoedgeChooser::CheckCoedgeAmount(TPlateCoedgeInfo*, const TCoedgeShareMap&, std::int32_t, std::int32_t,
                                       std::int32_t) {
  return false;
}

}  // namespace quorvan
