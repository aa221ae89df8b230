/*
 * Turns the no-fit paths of a shape against the outline's frontier into candidate positions and
 * drops those that collide with placed parts behind the frontier. NestPositions drives a query: it
 * prepares the turned, gap-grown outline of the shape, has the generator pick points on the paths,
 * then filters them through DetectCollisionBB. The single collision tests reuse the state that
 * query leaves behind, so they raise ENestError before the first one.
 */
#include "special/PackerPositions.h"

#include <cmath>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Integer path units per model unit, so 1.5 becomes 150000; it has to match the scale of the
// outline's paths.
constexpr double Scale = 100000.0;

}  // namespace

// --- TNestPositionGenerator ---

bool TNestPositionGenerator::AcceptCorner(const TIntPoint& Prev, const TIntPoint& Curr, const TIntPoint& Next) const {
  using I128 = __int128;
  // 128 bits are needed for the products: two edges of 40000 model units are 4e9 integer units
  // each, and 1.6e19 no longer fits in 64 bits.
  const I128 ax = I128(Curr.X) - Prev.X, ay = I128(Curr.Y) - Prev.Y;
  const I128 bx = I128(Next.X) - Curr.X, by = I128(Next.Y) - Curr.Y;
  // Positive for a left turn: (0,0), (10,0), (10,10) gives 10 × 10 - 0 × 0 = 100, which passes as
  // convex. A straight run gives 0 and passes under either filter.
  const I128 cross = ax * by - ay * bx;
  return (FPosFilters.Contains(pfConcaveCorner) && cross <= 0) || (FPosFilters.Contains(pfConvexCorner) && cross >= 0);
}

// One matching filter is enough, and a level edge meets both efYInc and efYDec. With efYDec alone,
// only strictly rising edges are refused.
bool TNestPositionGenerator::AcceptEdge(const TIntPoint& P1, const TIntPoint& P2) const {
  return (FEdgeFilters.Contains(efYInc) && P2.Y >= P1.Y) || (FEdgeFilters.Contains(efYDec) && P2.Y <= P1.Y) ||
         (FEdgeFilters.Contains(efXInc) && P2.X >= P1.X) || (FEdgeFilters.Contains(efXDec) && P2.X <= P1.X);
}

// The bounds are inclusive because the crossings taken at a bound lie exactly on it; a strict
// comparison would drop them all.
bool TNestPositionGenerator::IsValidPoint(const TIntPoint& P) const {
  return FLBX <= P.X && P.X <= FUBX && FLBY <= P.Y && P.Y <= FUBY;
}

std::vector<TIntPoint> TNestPositionGenerator::PositionFromNFP(const TPaths& NFP) {
  std::vector<TIntPoint> result;
  auto addValid = [&](const TIntPoint& p) {
    if (IsValidPoint(p)) result.push_back(p);
  };
  for (const TPath& path : NFP) {
    const std::size_t n = path.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Adding n first keeps the unsigned index from wrapping: for i = 0 and n = 4 it gives 3, the
      // last point.
      const TIntPoint& prev = path[(i + n - 1) % n];
      const TIntPoint& curr = path[i];
      const TIntPoint& next = path[(i + 1) % n];
      const bool outgoing = AcceptEdge(curr, next);
      // A corner stays in play when either of its edges passes, but the midpoint belongs to the
      // outgoing edge alone, so each edge yields it at most once.
      if (!outgoing && !AcceptEdge(prev, curr)) continue;
      if (FPosFilters.Contains(pfMidPoint) && outgoing)
        addValid(TPathUtils::PointByParam(path, static_cast<double>(i) + 0.5));
      if (AcceptCorner(prev, curr, next)) addValid(curr);
    }
    if (n == 0) continue;
    const auto crossX = [&](std::int64_t x) {
      for (std::int64_t y : TPathUtils::CalcYByX(path, x, 0, true)) addValid(TIntPoint(x, y));
    };
    const auto crossY = [&](std::int64_t y) {
      for (std::int64_t x : TPathUtils::CalcXByY(path, y, 0, true)) addValid(TIntPoint(x, y));
    };
    // Where a path crosses a bound that is set, the crossing is a candidate too, whatever the edge
    // and corner filters say. The same point may enter the result more than once.
    if (FLBX != NoLowerBound) crossX(FLBX);
    if (FUBX != NoUpperBound) crossX(FUBX);
    if (FLBY != NoLowerBound) crossY(FLBY);
    if (FUBY != NoUpperBound) crossY(FUBY);
  }
  return result;
}

// --- TNestPositionAlgo ---

TNestPositionAlgo::TNestPositionAlgo(TNestedOutline* AnOutline, double AGap)
    : FGap(AGap), FOutline(AnOutline), FKnownOffsetPaths(AGap) {
  if (AnOutline == nullptr) throw ENestError("TNestPositionAlgo: no outline");
  if (AnOutline->InPlate())
    FPositionGenerator = std::make_unique<TNestPositionGenerator>(
        TNestPositionAlgoPositionFilters{pfConvexCorner, pfMidPoint}, TNestPositionAlgoEdgeFilters{efYDec});
  else
    FPositionGenerator = std::make_unique<TNestPositionGenerator>(
        TNestPositionAlgoPositionFilters{pfMidPoint, pfConcaveCorner}, TNestPositionAlgoEdgeFilters{efYInc, efYDec});
}

TNestPositionAlgo::~TNestPositionAlgo() = default;

void TNestPositionAlgo::SetupPositionGenerator(std::unique_ptr<TNestPositionGeneratorBase> AGenerator) {
  if (AGenerator == nullptr) throw ENestError("TNestPositionAlgo: no position generator");
  FPositionGenerator = std::move(AGenerator);
}

// Keeps only the outer ring, turned once per query, so that each candidate costs just a move. The
// moved copy is dropped because it would still show the previous shape or angle.
void TNestPositionAlgo::UpdateShapeOffsetOutline() {
  const TVHPolygon poly = TPathUtils::CreateHPolygon(FKnownOffsetPaths.GetOffsetPath(FShape), Scale);
  FShapeOffsetOutline = poly.Empty() ? TVPolyline2D() : poly.Outer().Clone();
  FShapeOffsetOutline.Rotate(FRotation);
  FShapeOffsetMPoly.emplace(FShapeOffsetOutline);
  FShapeOffsetMHPoly.emplace(TVHPolygon(FShapeOffsetOutline));
  FShapeOffsetMPolyTrans.reset();
}

std::vector<TPoint2D> TNestPositionAlgo::NestPositions(TNestPartShape* AShape, double Rotation) {
  if (AShape == nullptr) throw ENestError("TNestPositionAlgo.NestPositions: no shape");
  FShape = AShape;
  FRotation = Rotation;
  UpdateShapeOffsetOutline();
  const TNFP nfp = FOutline->GetFrontierNFP(FShape, FRotation, ntExact, FGap > 1e-6, false, false);
  const std::vector<TIntPoint> points = FPositionGenerator->PositionFromNFP(nfp.Paths);
  std::vector<TPoint2D> positions;
  positions.reserve(points.size());
  for (const TIntPoint& p : points) positions.push_back(TPathUtils::CreatePoint2D(p, Scale));
  // The outline owns this object and replaces it when asked for another gap, so the pointer is
  // fetched anew for each query. Gap 0 is enough here since the shape's outline already carries
  // the whole gap.
  FCachedObj = &FOutline->CachedData(0.0);
  return DetectCollisionBB(positions);
}

std::vector<TPoint2D> TNestPositionAlgo::DetectCollisionBB(const std::vector<TPoint2D>& Positions) {
  // A tree lacking a placed part would let overlapping positions through unnoticed.
  QV_ASSERT(FCachedObj->PartCount() == FOutline->NestedParts().Count(),
            "BasicOpt: TNestPositionAlgo.DetectCollisionBB: the part tree is out of step with the outline");
  // FRotation is in radians while the box call takes degrees.
  const TRect2D box = FShape->BoundBoxOfAngle(FRotation * 180.0 / std::numbers::pi).InflatedRect(FGap);
  std::vector<TPoint2D> accepted;
  std::vector<TNestedPart*> kept;
  for (const TPoint2D& p : Positions) {
    kept.clear();
    for (TNestedPart* part : FCachedObj->SearchParts(box.Offset(p)))
      if (!FOutline->IsFrontierPart(part)) kept.push_back(part);
    bool collides = false;
    if (!kept.empty()) {
      // The shape is moved only once some part is left to test, and then once for all of them.
      UpdateTransMPoly(p);
      for (TNestedPart* part : kept)
        if (DetectCollision(part)) {
          collides = true;
          break;
        }
    }
    if (!collides) accepted.push_back(p);
  }
  return accepted;
}

void TNestPositionAlgo::CheckQuery() const {
  if (FCachedObj == nullptr || !FShapeOffsetMPoly)
    throw ENestError("TNestPositionAlgo: no position query has run");
}

void TNestPositionAlgo::UpdateTransMPoly(const TPoint2D& Point) {
  CheckQuery();
  FShapeOffsetMPolyTrans.emplace(FShapeOffsetMPoly->Moved(Point));
  // Must stay in step with the moved polygon, as DetectCollision uses both: the moved copy for two
  // tests, the unmoved one plus this point for the third.
  FTransPoint = Point;
}

bool TNestPositionAlgo::DetectCollision(TNestedPart* Part) const {
  CheckQuery();
  if (!FShapeOffsetMPolyTrans) throw ENestError("TNestPositionAlgo: no position under test");
  const TMHPolygon& mh = FCachedObj->GetMHPolygon(Part);
  const TMPolygon& m = mh.Outer();
  return FShapeOffsetMPolyTrans->TestOverlap(m) || SinglePointTest(m) || mh.IsCrossWith(*FShapeOffsetMHPoly, FTransPoint);
}

bool TNestPositionAlgo::SinglePointTest(TNestedPart* Part) const {
  CheckQuery();
  return SinglePointTest(FCachedObj->GetMPolygon(Part));
}

bool TNestPositionAlgo::SinglePointTest(const TMPolygon& M) const {
  if (!FShapeOffsetMPolyTrans) throw ENestError("TNestPositionAlgo: no position under test");
  // If one ring lies wholly inside the other, no edges cross, but any single vertex of the inner
  // one reveals it. Either may be the inner one, hence both directions.
  if (M.ChainCount() > 0 && FShapeOffsetMPolyTrans->PointIsIn(M.FirstPoint())) return true;
  return FShapeOffsetMPolyTrans->ChainCount() > 0 && M.PointIsIn(FShapeOffsetMPolyTrans->FirstPoint());
}

// Works on its own moved copy, so it needs a query but no UpdateTransMPoly. It looks at edges
// only: a shape lying strictly inside a part gives false.
bool TNestPositionAlgo::EdgeCrossTest(const TPoint2D& Point) const {
  CheckQuery();
  TVPolyline2D moved = FShapeOffsetOutline.Clone();
  moved.Move(Point);
  const std::size_t n = moved.Count();
  for (std::size_t i = 0; i < n; ++i) {
    const TLine2D edge(moved[i], moved[(i + 1) % n]);
    if (!(edge.Length() > 1e-6)) continue;
    for (const TNestPositionAlgoEdgeItem& item : FCachedObj->SearchEdges(TRect2D::CreateNormal(edge.P1, edge.P2))) {
      if (FOutline->IsFrontierPart(item.FromPart)) continue;
      if (edge.RelationWithSegLine(item.Line) != lrApart) return true;
    }
  }
  return false;
}

// False does not prove the polygons apart: a 10 × 2 bar crossed with a 2 × 10 bar at their centres
// overlaps with no vertex inside the other.
bool TNestPositionAlgo::VertexInclusionTest(const TMPolygon& A, const TMPolygon& B) {
  for (std::size_t c = 0; c < A.ChainCount(); ++c)
    for (const TPoint2D& p : A.Chain(c).Points())
      if (B.PointIsIn(p)) return true;
  for (std::size_t c = 0; c < B.ChainCount(); ++c)
    for (const TPoint2D& p : B.Chain(c).Points())
      if (A.PointIsIn(p)) return true;
  return false;
}

// Looks one way only; M lying wholly inside Poly gives false.
bool TNestPositionAlgo::VertexInclusionTest(const TVPolyline2D& Poly, const TMPolygon& M) {
  for (const TPoint2D& p : Poly.Points())
    if (M.PointIsIn(p)) return true;
  return false;
}

bool TNestPositionAlgo::VertexInclusionTest(const TVPolyline2D& A, const TVPolyline2D& B) {
  for (const TPoint2D& p : A.Points())
    if (B.RelationWithPoint(p, 1e-6) <= 1) return true;
  for (const TPoint2D& p : B.Points())
    if (A.RelationWithPoint(p, 1e-6) <= 1) return true;
  return false;
}

}  // namespace quorvan
