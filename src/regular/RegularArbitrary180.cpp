// The 180-degree array measures of the free-angle nester (see RegularArbitrary.h).
#include "regular/RegularArbitrary.h"

#include "jobmodel/PartGroup.h"

namespace quorvan {

TArrayInfo TRegularArbitrary::Calc180Info(TNestPartShape* /*Shape*/, double /*Angle*/, bool /*WithGap*/) {
  return TArrayInfo();
}

TArrayInfo TRegularArbitrary::Calc180InfoVer(TNestPartShape* /*Shape*/, double /*Angle*/, bool /*WithGap*/) {
  return TArrayInfo();
}

std::unique_ptr<TNestPartGroup> TRegularArbitrary::Calc180InfoAlign(TNestPartShape* /*Shape*/, double /*Angle*/,
                                                                    TArrayInfo& Info, bool /*Flag*/) {
  Info = TArrayInfo();
  return nullptr;
}

TPoint2D TRegularArbitrary::Calc180InfoDir(TNestPartGroup* /*Group*/, double /*Angle*/, TPoint2D& Dir,
                                           double /*Slack*/, bool /*WithGap*/) {
  Dir = TPoint2D();
  return TPoint2D();
}

}  // namespace quorvan
