#include "jobmodel/PartGroup.h"

namespace quorvan {

TNestPartGroup::TNestPartGroup(TNestDocument* NestDocument, double Gap) : TNestPartShape(NestDocument) {
  FGapDist = Gap;
}

}  // namespace quorvan
