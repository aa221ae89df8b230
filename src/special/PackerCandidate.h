// Candidates of the constructive packer (one way to place one more copy of a part kind: part,
// rotation, translation, hull in that pose and, once evaluated, its cost) and edge coverings
// (thin rectangles laid along the edges of a part, which measure where edges of different parts
// run side by side).
//
// Contract of the unit:
// - Angles are radians, kept in [0, 2π). Rotate(Rot) first maps a negative Rot to
//   fmod(Rot, 2π) + 2π; it works only while the translation is (0, 0) within 1e-6, else it
//   raises ENestError "TPackingNewNestPart.Rotate : Rotation after translation is not supported"
//   and changes nothing. So the hull always equals the shape's hull turned by Rotation, then
//   moved by Translation.
// - The candidate borrows its shape (which must outlive it) and owns its hull and its cost;
//   SetCost frees the cost held before. Clone is deep (the cost cloned by its own Clone).
//   Compare(Left, Right) compares the two costs; both must be set (an assertion otherwise), as
//   must the shape.
// - TEdgeCovering for the edge P1 → P2 with half-width h: u the unit vector of P2 − P1, n = u
//   turned 90° counter-clockwise; corners P1 + h·n, P1 − h·n, P2 − h·n, P2 + h·n.
// - TEdgeCoverings::AddPolygons: every ring must be closed within 1e-6 (an assertion naming
//   Optimizer6 otherwise); one covering per edge, holes included; an edge shorter than 1e-9 gives
//   none (its normal is undefined).
// - IntersectionArea sums, over all pairs whose directions are parallel or anti-parallel within
//   1/60 radian (|dot| ≥ cos(1/60)), the area of the intersection of both boxes in the first
//   covering's frame.
// - TTopPartsContainer(Num) keeps at most Num (0 when negative) candidates, best first: a new
//   candidate goes before the first kept one it beats (Compare < 0), after all it ties with, and
//   the list is then cut to Num, the dropped freed. Candidate costs compare with tolerances and
//   votes (no strict weak order), so no sort is used. Every candidate added must carry a cost.
//   The container owns its candidates; TakeData hands them over.
// - No shared state; candidates belong to one packing run on one thread.
#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/geometry/Rect2D.h"
#include "special/PackerCosts.h"

namespace quorvan {

class TNestPartShape;

struct TEdgeCovering {
  std::array<TPoint2D, 4> Points;

  static TEdgeCovering Create(const TPoint2D& P1, const TPoint2D& P2, double AOffset);
  // Sets output to the four corners in order followed by the first again.
  void PolyLineInto(TVPolyline2D& output) const;
  TRect2D BoundBox() const;
  TPoint2D Direction() const { return Points[3] - Points[0]; }
  double EdgeLength() const { return Direction().Length(); }
  double Offset() const { return Points[0].DistanceTo(Points[1]) * 0.5; }
  // The box of EC's corners in this covering's frame (x along the direction, y along its normal).
  TRect2D BoxInLocalFrame(const TEdgeCovering& EC) const;
};

class TEdgeCoverings : public std::vector<TEdgeCovering> {
 public:
  void AddPolygons(double Offset, const TVHPolygonList& Polys);
  double IntersectionArea(const TEdgeCoverings& Another) const;
};

class TPackingNestedPartCandidate {
 public:
  TPackingNestedPartCandidate(int ID, TNestPartShape* Shape);

  std::unique_ptr<TPackingNestedPartCandidate> Clone() const;
  static int Compare(const TPackingNestedPartCandidate& Left, const TPackingNestedPartCandidate& Right);

  void Rotate(double Rot);
  void Translate(const TPoint2D& Trans);
  // The shape's box at the rotation, moved by the translation.
  TRect2D BoundBox() const;
  TEdgeCoverings GetEdgeCoverings(double Offset) const;

  TNestPartShape* Shape() const { return FShape; }
  int PartID() const { return FPartID; }
  double Rotation() const { return FRotation; }
  const TPoint2D& Translation() const { return FTranslation; }
  const TCostTypeBase* Cost() const { return FCost.get(); }
  void SetCost(std::unique_ptr<TCostTypeBase> ACost) { FCost = std::move(ACost); }
  TCostType CostType() const { return FCostType; }
  void SetCostType(TCostType AType) { FCostType = AType; }
  const TVPolyline2D& ConvexHull() const { return FConvexHull; }

 private:
  // Copies everything but the cost (Clone adds the cost's own clone).
  TPackingNestedPartCandidate(const TPackingNestedPartCandidate& o)
      : FShape(o.FShape), FPartID(o.FPartID), FRotation(o.FRotation), FTranslation(o.FTranslation),
        FCostType(o.FCostType), FConvexHull(o.FConvexHull) {}

  TNestPartShape* FShape;
  int FPartID;
  double FRotation = 0.0;
  TPoint2D FTranslation;
  std::unique_ptr<TCostTypeBase> FCost;
  TCostType FCostType = TCostType::ctNone;
  TVPolyline2D FConvexHull;
};

// An owning list of candidates.
using TPackingNewNestParts = std::vector<std::unique_ptr<TPackingNestedPartCandidate>>;

class TTopPartsContainer {
 public:
  explicit TTopPartsContainer(int Num) : FNum(Num < 0 ? 0 : Num) {}
  // A container of Num; the cost type does not change the container.
  static std::unique_ptr<TTopPartsContainer> Factory(int Num, TCostType CostType);

  void Add(std::unique_ptr<TPackingNestedPartCandidate> NewPart);
  // Adds every candidate of Another in order; Another is left empty.
  void AddRange(TPackingNewNestParts&& Another);
  void AddRange(TTopPartsContainer&& Another) { AddRange(Another.TakeData()); }

  const TPackingNewNestParts& Data() const { return FData; }
  // The surviving candidates, best first; the container is left empty.
  TPackingNewNestParts TakeData() { return std::exchange(FData, {}); }
  int Num() const { return FNum; }

 private:
  TPackingNewNestParts FData;
  int FNum;
};

}  // namespace quorvan
