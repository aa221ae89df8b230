/*
 * Provides the part and plate objects described to the nesting engine. Each constructor draws an
 * id from GetLogUID, and shapes passed in are stored as clones. Interface queries try the object's
 * own interface first, then fall back to TNoRefObject.
 */
#include "engine/EngineIntf.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/geometry/LogUID.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double GapTolerance = 1e-6;

// The four margins differ by more than the tolerance; a margin that is not finite is refused.
bool GapsDiffer(double l, double r, double b, double t) {
  // Must precede the subtraction: four infinite margins would give NaN, which compares false and
  // would pass as equal.
  if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(b) || !std::isfinite(t)) {
    throw ENestError("[Error] TNeNestPlate.Create: gap is not finite");
  }
  // The largest spread covers every pair: 5, 5, 5, 8 gives 3, so they differ.
  return std::max({l, r, b, t}) - std::min({l, r, b, t}) > GapTolerance;
}

}  // namespace

std::shared_ptr<IInterface> TNoRefObject::Reference() { return NoRefShared<IInterface>(this); }

TNeNestPart::TNeNestPart(const TLABHPolygonList& LABShape, const TVHPolygonList& Shape, std::string Name,
                         bool CanCoEdge)
    : FID(GetLogUID()),
      FLABShape(LABShape.Clone()),
      FShape(Shape.Clone()),
      FName(std::move(Name)),
      FCanCoEdge(CanCoEdge) {}

// FLABShape gets no outline here; only FShape receives the rectangle.
TNeNestPart::TNeNestPart(const TRect2D& Rect) : FID(GetLogUID()), FName("Temp BoundBox Part"), FCanCoEdge(false) {
  FShape.Add(TVHPolygon(TVPolyline2D::FromRect(Rect)));
}

bool TNeNestPart::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestPart>(iid) || TNoRefObject::Implements(iid);
}

// A non-finite margin throws during initialization, so no plate results. FGapDist copies the top
// margin and represents all four only while FDiffGapDist is false.
TNeNestPlate::TNeNestPlate(const TVHPolygon& Shape, double LGapDist, double RGapDist, double BGapDist,
                           double TGapDist)
    : FID(GetLogUID()),
      FShape(Shape.Clone()),
      FDiffGapDist(GapsDiffer(LGapDist, RGapDist, BGapDist, TGapDist)),
      FGapDist(TGapDist),
      FLGapDist(LGapDist),
      FRGapDist(RGapDist),
      FBGapDist(BGapDist),
      FTGapDist(TGapDist) {}

// Equal margins have zero spread, so FDiffGapDist is false.
TNeNestPlate::TNeNestPlate(const TVHPolygon& Shape, double GapDist)
    : TNeNestPlate(Shape, GapDist, GapDist, GapDist, GapDist) {}

void TNeNestPlate::GetLRBTGapDist(double& LGapDist, double& RGapDist, double& BGapDist, double& TGapDist) const {
  LGapDist = FLGapDist;
  RGapDist = FRGapDist;
  BGapDist = FBGapDist;
  TGapDist = FTGapDist;
}

bool TNeNestPlate::Implements(const TGUID& iid) const {
  return InterfaceIs<IENestPlate>(iid) || TNoRefObject::Implements(iid);
}

}  // namespace quorvan
