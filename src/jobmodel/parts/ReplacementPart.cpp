// Replacement parts of an input part (a sampled circle or the box in place of a dense outline,
// each made only when it holds the whole part), the plain engine parts of its outline and of its
// hull, and the comparison of line-arc structures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/GeometricPack.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/Circle2D.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr const char* EnginePartName = "Vantel";

// A polygon of the outer loop and copies of the holes of Source.
TVHPolygon WithHolesOf(TVPolyline2D Outer, const TVHPolygon& Source) {
  TVHPolygon polygon(std::move(Outer));
  for (std::size_t i = 1; i < Source.Count(); ++i) polygon.Add(Source[i]);
  return polygon;
}

bool HasOuterLoop(const TVHPolygonList* Polygons) {
  return Polygons != nullptr && !Polygons->Empty() && !(*Polygons)[0].Empty();
}

// The ring (points on a circle about Centre, counter-clockwise, closed) scaled about Centre just
// so far that the line of every chord passes Clearance or more outside every point of Loop: the
// chords of a sampled and simplified circle cut inside the circle, and the corners of a part that
// touch its enclosing circle would stand out between two ring points. The ring is never shrunk.
// A ring is convex, so it holds the whole loop once it holds its points.
void GrowToHold(TVPoint2DList& Ring, const TPoint2D& Centre, const TVPolyline2D& Loop, double Clearance) {
  double scale = 1.0;
  for (std::size_t k = 0; k + 1 < Ring.size(); ++k) {
    const TPoint2D a = Ring[k] - Centre, b = Ring[k + 1] - Centre;
    const TPoint2D edge = b - a;
    const double length = std::hypot(edge.x, edge.y);
    if (!(length > 0.0)) continue;
    const TPoint2D normal(edge.y / length, -edge.x / length);  // outward for a counter-clockwise ring
    const double h = a.x * normal.x + a.y * normal.y;          // the chord line's distance from Centre
    if (!(h > 0.0)) continue;
    for (const TPoint2D& p : Loop.Points()) {
      const double reach = (p.x - Centre.x) * normal.x + (p.y - Centre.y) * normal.y + Clearance;
      scale = std::max(scale, reach / h);
    }
  }
  for (TPoint2D& p : Ring) p = Centre + (p - Centre) * scale;
}

}  // namespace

TNestPart::TNestPart(TPassKey, TNestDocument* NestDocument) : TNestPartShape(NestDocument) {}

void TNestPart::TakeOverFrom(TNestPart& OriPart, const TVHPolygon& Shape) {
  if (Shape.Empty()) throw ENestError("[Error] TNestPart.CreateNewPart: the outline has no outer loop");
  FRecommendAngle = OriPart.FRecommendAngle;

  // The initial outline: the replaced part's, with the new outer loop.
  if (const TVHPolygonList* init = OriPart.GetInitPolygons()) FInitPolygons = init->Clone();
  if (!FInitPolygons.Empty() && !FInitPolygons[0].Empty()) FInitPolygons[0].Outer() = Shape.Outer();
  FIsAllSlave00 = true;

  FPolygons.Clear();
  FPolygons.Add(Shape.Clone());
  if (FPolygons[0].Count() > 2) FPolygons[0].SortByArea(true);
  FPolygons.SetIsClockwise(false);

  // The replaced part's line-arc outline (not a line-arc form of the new outline).
  const TLABHPolygonList* lab = OriPart.GetOriShape();
  FLABPolygons = std::make_unique<TLABHPolygonList>(lab != nullptr ? lab->Clone() : TLABHPolygonList());

  AddOwnFace();

  FSource = OriPart.FSource;
  const std::int32_t total = OriPart.GetTotal();
  FAmount.store(total);
  FTotal.store(total);
  FInitTotal = OriPart.FInitTotal;
  FDisableCommon = OriPart.DisableCommon();
  FGapDist = OriPart.GetGapDist();
  FRotCount = OriPart.FRotCount;
  FRotLimit = OriPart.FRotLimit;
  FIsLock = OriPart.FIsLock;
  FArcType = OriPart.ArcType();
  FMaxHoleArea = OriPart.GetMaxHole();
  FHoleBanned = OriPart.GetHoleBanned();
  FArcLength = OriPart.FArcLength;
  FUnitAngle.store(OriPart.FUnitAngle.load());
  FMasterInfo = OriPart.FMasterInfo;
  FRegularAngle = OriPart.GetRegularAngle();
  FRegularGeom.reset();
  // A replacement stays in the class and the mirroring of the part it replaces.
  FPriority = OriPart.FPriority;
  FNestPriority = OriPart.FNestPriority;
  FMirrorNest = OriPart.FMirrorNest;

  double hull = 0.0;
  for (const TVHPolygon& polygon : FPolygons) {
    if (!polygon.Empty()) hull += std::fabs(polygon.Outer().Area());
  }
  FHullArea = hull;
  if (FHullArea != 0.0) {
    const double boxArea = FPolygons.BoundBox().AreaAbs();
    if (boxArea > 0.0) FFillRatio = std::fabs(FHullArea / boxArea);
  }
}

std::unique_ptr<TNestPart> TNestPart::CalcSimplifiedPart(std::int32_t PartsCount) {
  if (IsSlave() || !HasOuterLoop(GetPolygons())) return nullptr;
  const TVHPolygon& first = (*GetPolygons())[0];
  const std::int32_t n = OutlinePoints();
  const double f = GetFillRatio();
  const double h = GetHullArea();
  // A replacement stands in for the part in every collision and NFP test: one that does not hold
  // the whole part is not made.
  const auto replace = [this](const TVHPolygon& polygon) -> std::unique_ptr<TNestPart> {
    TVHPolygonList outline;
    outline.Add(polygon.Clone());
    if (!TPolygonClipAlgo::Holds(outline, *GetPolygons())) return nullptr;
    if (dynamic_cast<TNestMirrorPart*>(this) != nullptr) return CreateNewPart<TNestMirrorPart>(*this, polygon);
    return CreateNewPart<TNestPart>(*this, polygon);
  };

  // A dense circle: a sampled circle of the smallest enclosing radius, grown until it holds the
  // part.
  if (n > 250 && f < 0.77 && h > 1.0 && GetShapeFeature() == 3) {
    TPoint2D centre;
    const double rho = TPointsBasicAlgo::FindMinCircle(first.Outer(), centre);
    const double w = BoundBox().Width();
    if (!(w > 0.0) || std::fabs(rho - w / 2.0) / w >= 0.02) return nullptr;
    TVPoint2DList ring = TCircle2D(centre, rho).GetSamplePoints(0.0, 1.0, 0.03, 10000);
    if (ring.size() > 10) {
      const double tol = GetCoedgeType(FNestDocument->FNestParam) == 2 ? 0.03 : 0.06;
      ring = DPSimplify(ring, tol, false);
    }
    if (ring.size() < 11) return nullptr;
    GrowToHold(ring, centre, first.Outer(), TPolygonClipAlgo::HoldClearance);
    return replace(WithHolesOf(TVPolyline2D(std::move(ring)), first));
  }

  // A dense rectangle: its box.
  if (n > 30 && f > 0.97 && h > 300.0 && GetShapeFeature() == 2) {
    const std::int64_t total = GetTotal();
    const bool dense = n > 80 && total > 3 && total * n > 500;
    const bool manyKinds = PartsCount > 200 || (PartsCount > 100 && n > 50);
    if (!dense && !manyKinds) return nullptr;
    // The closed ring of the box: its four corners are points 0 to 3.
    return replace(WithHolesOf(TVPolyline2D::FromRect(BoundBox()), first));
  }
  return nullptr;
}

std::unique_ptr<TNeNestPart> TNestPart::CreateOutlineNePart() {
  const TVHPolygonList* polygons = GetPolygons();
  if (!HasOuterLoop(polygons)) throw ENestError("Error In FUNC[CreateOutlineNePart]");
  TLABHPolygonList lab;
  if (CanCoEdge() && FLABPolygons && !FLABPolygons->Empty() && !(*FLABPolygons)[0].Empty())
    lab.Add(TLABHPolygon((*FLABPolygons)[0].Outer()));
  TVHPolygonList outline;
  outline.Add(TVHPolygon((*polygons)[0].Outer()));
  return std::make_unique<TNeNestPart>(lab, outline, EnginePartName, true);
}

std::unique_ptr<TNeNestPart> TNestPart::CreateConvexNePart() {
  if (!HasOuterLoop(GetPolygons())) throw ENestError("Error In FUNC[CreateConvexNePart]");
  TVHPolygonList hull;
  hull.Add(TVHPolygon(CalcConvex()));
  return std::make_unique<TNeNestPart>(TLABHPolygonList(), hull, EnginePartName, false);
}

bool TNestPart::OriShapeIsSameCount(TNestPartShape* AShape) {
  auto* other = dynamic_cast<TNestPart*>(AShape);
  if (other == nullptr) return false;
  static const TLABHPolygonList none;
  const TLABHPolygonList* mine = GetOriShape();
  const TLABHPolygonList* theirs = other->GetOriShape();
  const TLABHPolygonList& a = mine != nullptr ? *mine : none;
  const TLABHPolygonList& b = theirs != nullptr ? *theirs : none;
  if (a.Count() != b.Count()) return false;
  for (std::size_t i = 0; i < a.Count(); ++i) {
    if (a[i].Count() != b[i].Count()) return false;
    for (std::size_t j = 0; j < a[i].Count(); ++j) {
      if (a[i][j].Count() != b[i][j].Count()) return false;
    }
  }
  return true;
}

}  // namespace quorvan
