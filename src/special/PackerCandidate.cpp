// Candidates and edge coverings of the constructive packer (see the header's contract).
#include "special/PackerCandidate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Turns part placements into comparable candidates and measures how far edges of two polygon sets
// run side by side. A candidate starts with the shape's unrotated hull; Rotate and then Translate
// carry hull and stored pose along together. GetEdgeCoverings applies the same pose to a copy of
// the shape's polygons and lays one strip along each edge, and IntersectionArea compares two such
// strip lists pair by pair. Once a cost has been set, TTopPartsContainer takes ownership of the
// candidate and keeps it only if it ranks among the best Num.
constexpr double TwoPi = 2.0 * std::numbers::pi;
// cos(1/60): edges parallel or anti-parallel within 1/60 radian.
constexpr double ParallelCos = 0.9998611143261019;
constexpr double MinEdgeLength = 1e-9;

TPoint2D LeftNormal(const TPoint2D& u) { return {-u.y, u.x}; }

}  // namespace

TEdgeCovering TEdgeCovering::Create(const TPoint2D& P1, const TPoint2D& P2, double AOffset) {
  // For P1 (0,0), P2 (10,0) and AOffset 1, hn is (0,1) and the corners are (0,1), (0,-1), (10,-1),
  // (10,1). Direction and Offset read fixed corner indices, so this order must stay.
  const TPoint2D hn = LeftNormal((P2 - P1).Normalized()) * AOffset;
  return TEdgeCovering{{P1 + hn, P1 - hn, P2 - hn, P2 + hn}};
}

void TEdgeCovering::PolyLineInto(TVPolyline2D& output) const {
  output.Clear();
  for (const TPoint2D& p : Points) output.Add(p);
  output.Add(Points[0]);
}

TRect2D TEdgeCovering::BoundBox() const {
  TRect2D box = TRect2D::Invalid();
  for (const TPoint2D& p : Points) box.Extend(p);
  return box;
}

TRect2D TEdgeCovering::BoxInLocalFrame(const TEdgeCovering& EC) const {
  const TPoint2D u = Direction().Normalized();
  const TPoint2D n = LeftNormal(u);
  TRect2D box = TRect2D::Invalid();
  // The frame is turned but not shifted, so boxes taken in the same covering's frame can be
  // compared directly.
  for (const TPoint2D& p : EC.Points) box.Extend(TPoint2D(p.DotMul(u), p.DotMul(n)));
  return box;
}

void TEdgeCoverings::AddPolygons(double Offset, const TVHPolygonList& Polys) {
  for (const TVHPolygon& poly : Polys) {
    for (const TVPolyline2D& ring : poly.Rings()) {
      QV_ASSERT(ring.IsClosed(1e-6), "Optimizer6: TEdgeCoverings.AddPolygons needs closed rings");
      // A closed ring repeats its first point at the end, so this loop also reaches the closing
      // edge; writing i + 1 < Count keeps an empty ring from underflowing.
      for (std::size_t i = 0; i + 1 < ring.Count(); ++i) {
        if (ring[i].DistanceTo(ring[i + 1]) < MinEdgeLength) continue;
        push_back(TEdgeCovering::Create(ring[i], ring[i + 1], Offset));
      }
    }
  }
}

double TEdgeCoverings::IntersectionArea(const TEdgeCoverings& Another) const {
  double area = 0.0;
  for (const TEdgeCovering& a : *this) {
    const TPoint2D ua = a.Direction().Normalized();
    const TRect2D boxA = a.BoxInLocalFrame(a);
    for (const TEdgeCovering& b : Another) {
      if (std::fabs(ua.DotMul(b.Direction().Normalized())) < ParallelCos) continue;
      // A slightly tilted b is measured by its enclosing box: 100 long at 1/60 radian, it gains
      // about 1.67 in height.
      const TRect2D boxB = a.BoxInLocalFrame(b);
      const double w = std::min(boxA.xmax, boxB.xmax) - std::max(boxA.xmin, boxB.xmin);
      const double h = std::min(boxA.ymax, boxB.ymax) - std::max(boxA.ymin, boxB.ymin);
      // Each pair adds its own area, so a region shared by several pairs counts several times.
      if (w > 0.0 && h > 0.0) area += w * h;
    }
  }
  return area;
}

TPackingNestedPartCandidate::TPackingNestedPartCandidate(int ID, TNestPartShape* Shape)
    : FShape(Shape), FPartID(ID) {
  QV_ASSERT(Shape != nullptr, "TPackingNestedPartCandidate: no shape");
  FConvexHull = Shape->CalcConvex();
}

std::unique_ptr<TPackingNestedPartCandidate> TPackingNestedPartCandidate::Clone() const {
  // The copy constructor is private, which rules out make_unique; the copy has no cost until the
  // next line clones it.
  auto copy = std::unique_ptr<TPackingNestedPartCandidate>(new TPackingNestedPartCandidate(*this));
  if (FCost) copy->FCost = FCost->Clone();
  return copy;
}

int TPackingNestedPartCandidate::Compare(const TPackingNestedPartCandidate& Left,
                                         const TPackingNestedPartCandidate& Right) {
  QV_ASSERT(Left.FCost && Right.FCost, "TPackingNestedPartCandidate.Compare: cost not evaluated");
  return Left.FCost->Compare(*Right.FCost);
}

void TPackingNestedPartCandidate::Rotate(double Rot) {
  if (Rot < 0.0) Rot = std::fmod(Rot, TwoPi) + TwoPi;
  // Checked before any member changes, because turning a moved hull about the origin would also
  // swing its position.
  if (!FTranslation.IsZero(1e-6))
    throw ENestError("TPackingNewNestPart.Rotate : Rotation after translation is not supported");
  // Turning by -π/2 arrives here as 3π/2; added to a rotation of π it gives 5π/2, stored as π/2.
  FRotation = std::fmod(FRotation + Rot, TwoPi);
  FConvexHull.Rotate(Rot);
}

void TPackingNestedPartCandidate::Translate(const TPoint2D& Trans) {
  FTranslation += Trans;
  FConvexHull.Move(Trans);
}

TRect2D TPackingNestedPartCandidate::BoundBox() const {
  return FShape->BoundBoxOfAngle(FRotation * 180.0 / std::numbers::pi).Offset(FTranslation);
}

TEdgeCoverings TPackingNestedPartCandidate::GetEdgeCoverings(double Offset) const {
  TVHPolygonList polys = FShape->GetPolygons()->Clone();
  // Rotate before Move, matching the order in which the hull was posed.
  polys.Rotate(FRotation);
  polys.Move(FTranslation);
  TEdgeCoverings coverings;
  coverings.AddPolygons(Offset, polys);
  return coverings;
}

std::unique_ptr<TTopPartsContainer> TTopPartsContainer::Factory(int Num, TCostType /*CostType*/) {
  return std::make_unique<TTopPartsContainer>(Num);
}

void TTopPartsContainer::Add(std::unique_ptr<TPackingNestedPartCandidate> NewPart) {
  QV_ASSERT(NewPart && NewPart->Cost(), "TTopPartsContainer.Add: candidate without cost");
  // Ties are passed over, so the earlier candidate stays ahead: a cost of 3 added to 1, 3, 3, 5
  // lands before the 5.
  auto at = FData.begin();
  while (at != FData.end() && TPackingNestedPartCandidate::Compare(*NewPart, **at) >= 0) ++at;
  if (at - FData.begin() >= FNum) return;  // beats none of the kept ones: dropped
  FData.insert(at, std::move(NewPart));
  if (static_cast<int>(FData.size()) > FNum) FData.resize(static_cast<std::size_t>(FNum));
}

void TTopPartsContainer::AddRange(TPackingNewNestParts&& Another) {
  TPackingNewNestParts taken = std::move(Another);
  Another.clear();
  for (auto& candidate : taken) Add(std::move(candidate));
}

}  // namespace quorvan
