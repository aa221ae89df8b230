// The driver's members that serve the scatter placement: the nesting angle.
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/parts/NestPart.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/UtilStrategy.h"

namespace quorvan {

// Shapes that are not a TNestPart keep a zero offset, so only Angle itself is wrapped.
double TUtilStrategy::GetNestAngle(double Angle, TNestPartShape* Shape) {
  double offset = 0.0;
  if (auto* part = dynamic_cast<TNestPart*>(Shape)) {
    // When mode 1 finds no regular geometry, or its angle is 360 or more, control falls through to
    // the scatter attach angle test below.
    if (FUseRegular == 1 && part->RegularGeom() != nullptr && part->GetRegularAngle() < 360.0) {
      offset = part->GetRegularAngle();
    } else if (FUseRegular == 2) {
      // Loaded once, so the null test and the lookup use the same pointer.
      TAddStrategy* add = FAddStrategy.load();
      offset = (add != nullptr && add->FPartGroupDict != nullptr) ? add->FPartGroupDict->EqtAngle(Shape) : -1.0;
    } else if (FUseRegular == 3) {
      offset = FSel7StartAngle;
    } else if (FStartSelection3 && FScatterAttachAngle != 0.0) {
      offset = FScatterAttachAngle;
    }
  }
  // The sum can pass a full turn, as 350 + 30 = 380 does, hence the cyclic step.
  return TMathUtils::CycInc(Angle + offset, 0.0, 360.0);
}

}  // namespace quorvan
