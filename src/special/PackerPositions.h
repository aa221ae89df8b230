// Candidate positions of the constructive packer: translations of a part shape at one rotation on
// the NFP of the shape against the outline's frontier parts, chosen by corner and edge filters and
// then checked against the placed parts the NFP left out.
//
// Contract of the unit:
// - Filters work in exact integer arithmetic (cross products in 128 bits, so plates of any size
//   up to the Clipper range classify as small ones do). AcceptCorner: cross of (Curr − Prev) and
//   (Next − Curr) ≤ 0 passes pfConcaveCorner, ≥ 0 passes pfConvexCorner (a straight vertex passes
//   both). AcceptEdge: efYInc P2.Y ≥ P1.Y, efYDec P2.Y ≤ P1.Y, efXInc P2.X ≥ P1.X, efXDec
//   P2.X ≤ P1.X (a level edge passes both). IsValidPoint: inside the bounds FLBX .. FUBX,
//   FLBY .. FUBY (defaults: the whole Int64 range).
// - PositionFromNFP: per path and vertex i, only when the edge into or out of the vertex passes:
//   first the midpoint of the outgoing edge (PointByParam(path, i + 0.5); pfMidPoint, outgoing
//   edge passing), then the vertex itself (corner passing); each when valid. After a path's
//   vertices, the path's crossings with every bound that is not at its default (x = FLBX, x =
//   FUBX, then y = FLBY, y = FUBY; CalcYByX / CalcXByY, tolerance 0, closed). No duplicate is
//   removed.
// - TNestPositionAlgo borrows the outline (which must outlive it) and owns its generator and its
//   gap-offset cache. Default generator: plate mode {pfConvexCorner, pfMidPoint} with {efYDec};
//   free mode {pfMidPoint, pfConcaveCorner} with {efYInc, efYDec}.
// - NestPositions(shape, rotation in radians): the NFP of type 3 against the frontier (with
//   offset when the gap exceeds 1e-6, no plate offset, no shrinking), its candidate points in
//   model units, then the collision filter over the outline's CachedData(0.0): the assertion
//   (naming BasicOpt) that its part tree holds as many parts as the outline; per point the
//   shape's box at the rotation, inflated by the gap and moved there, finds the placed parts
//   near it; frontier parts are skipped (the NFP keeps the shape clear of them), and the point is
//   rejected at the first remaining part that DetectCollision reports. Accepted points keep
//   their order.
// - DetectCollision: the gap-grown shape at the position crosses the part's stored outer ring
//   (TestOverlap), or one lies inside the other (first point of each tested against the other),
//   or, when both say no, their materials overlap by area (TMHPolygon::IsCrossWith). The last
//   test catches a shape inside a part whose first points both lie on the other's border (a shape
//   touching the part's border from inside, or lying on the part exactly), which the first two
//   miss. Touching from outside is no collision. The stored rings are outer rings, so a position
//   inside a placed part's hole collides.
// - The tests (UpdateTransMPoly, DetectCollision, SinglePointTest, EdgeCrossTest) need the shape
//   data and cached data of a NestPositions call; before one they raise ENestError.
// - Engine and geometry failures pass to the caller. One thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Prepared.h"
#include "special/PackerOutline.h"

namespace quorvan {

class TNestPartShape;

enum TNestPositionAlgoPositionFilter : std::uint8_t { pfConvexCorner = 0, pfMidPoint = 1, pfConcaveCorner = 2 };
enum TNestPositionAlgoEdgeFilter : std::uint8_t { efYInc = 0, efYDec = 1, efXInc = 2, efXDec = 3 };

// A set of filters: bit n for value n.
template <class E>
struct TFilterSet {
  std::uint8_t Bits = 0;
  constexpr TFilterSet() = default;
  constexpr TFilterSet(std::initializer_list<E> items) {
    for (E e : items) Bits |= static_cast<std::uint8_t>(1u << e);
  }
  constexpr bool Contains(E e) const { return (Bits >> e) & 1u; }
};
using TNestPositionAlgoPositionFilters = TFilterSet<TNestPositionAlgoPositionFilter>;
using TNestPositionAlgoEdgeFilters = TFilterSet<TNestPositionAlgoEdgeFilter>;

class TNestPositionGeneratorBase {
 public:
  virtual ~TNestPositionGeneratorBase() = default;
  virtual std::vector<TIntPoint> PositionFromNFP(const TPaths& NFP) = 0;
};

class TNestPositionGenerator : public TNestPositionGeneratorBase {
 public:
  static constexpr std::int64_t NoLowerBound = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t NoUpperBound = std::numeric_limits<std::int64_t>::max();

  TNestPositionGenerator(TNestPositionAlgoPositionFilters PositionFilters, TNestPositionAlgoEdgeFilters EdgeFilters)
      : FPosFilters(PositionFilters), FEdgeFilters(EdgeFilters) {}

  bool AcceptCorner(const TIntPoint& Prev, const TIntPoint& Curr, const TIntPoint& Next) const;
  bool AcceptEdge(const TIntPoint& P1, const TIntPoint& P2) const;
  bool IsValidPoint(const TIntPoint& P) const;
  std::vector<TIntPoint> PositionFromNFP(const TPaths& NFP) override;

  TNestPositionAlgoPositionFilters FPosFilters;
  TNestPositionAlgoEdgeFilters FEdgeFilters;
  std::int64_t FLBX = NoLowerBound, FLBY = NoLowerBound;
  std::int64_t FUBX = NoUpperBound, FUBY = NoUpperBound;
};

class TNestPositionAlgo {
 public:
  TNestPositionAlgo(TNestedOutline* AnOutline, double AGap);
  ~TNestPositionAlgo();
  TNestPositionAlgo(const TNestPositionAlgo&) = delete;
  TNestPositionAlgo& operator=(const TNestPositionAlgo&) = delete;

  double Gap() const { return FGap; }
  void SetGap(double Value) { FGap = Value; }
  TNestedOutline* Outline() const { return FOutline; }
  TNestPositionGeneratorBase* PositionGenerator() const { return FPositionGenerator.get(); }
  void SetupPositionGenerator(std::unique_ptr<TNestPositionGeneratorBase> AGenerator);
  TOffsetPathUtil& KnownOffsetPaths() { return FKnownOffsetPaths; }

  // Accepted translations, model units, in the order of the NFP's candidate points.
  std::vector<TPoint2D> NestPositions(TNestPartShape* AShape, double Rotation);

  // Tests on the shape data of the last NestPositions.
  void UpdateTransMPoly(const TPoint2D& Point);
  bool DetectCollision(TNestedPart* Part) const;
  bool SinglePointTest(TNestedPart* Part) const;
  bool SinglePointTest(const TMPolygon& M) const;
  bool EdgeCrossTest(const TPoint2D& Point) const;
  static bool VertexInclusionTest(const TMPolygon& A, const TMPolygon& B);
  static bool VertexInclusionTest(const TVPolyline2D& Poly, const TMPolygon& M);
  static bool VertexInclusionTest(const TVPolyline2D& A, const TVPolyline2D& B);

  // The gap-grown outline of the last query's shape at its rotation, untranslated.
  const TVPolyline2D& ShapeOffsetOutline() const { return FShapeOffsetOutline; }

 private:
  void UpdateShapeOffsetOutline();
  std::vector<TPoint2D> DetectCollisionBB(const std::vector<TPoint2D>& Positions);
  void CheckQuery() const;

  double FGap;
  TNestedOutline* FOutline;  // borrowed
  std::unique_ptr<TNestPositionGeneratorBase> FPositionGenerator;
  TNestPartShape* FShape = nullptr;  // borrowed
  double FRotation = 0.0;
  TNestPositionAlgoCachedData* FCachedObj = nullptr;  // the outline's
  TVPolyline2D FShapeOffsetOutline;
  std::optional<TMPolygon> FShapeOffsetMPoly;
  std::optional<TMPolygon> FShapeOffsetMPolyTrans;
  std::optional<TMHPolygon> FShapeOffsetMHPoly;  // the same ring for the material overlap test
  TPoint2D FTransPoint;                          // the position under test
  TOffsetPathUtil FKnownOffsetPaths;
};

}  // namespace quorvan
