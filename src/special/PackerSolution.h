// The layout the constructive packer builds one part at a time: the placed parts, the copies used
// per part kind, the kinds given up, the hull of everything placed, spatial indexes of the placed
// parts and of their edge coverings, two edge-direction histograms, the outline of the placed
// parts and, once the plate is anchored, the outline of the remaining holes.
//
// Contract of the unit:
// - Part ids index the suite list given at construction (borrowed, with its shapes: both must
//   outlive the solution). The solution creates and owns the run's global information.
// - AddNewPart(candidate): the candidate's shape generates its placed part(s) (no plate) at the
//   candidate's pose into the owned list Data(); a group shape generates several, and every one of
//   them enters the hull, the part R-tree (item = index in Data()) and both outlines. The usage of
//   the part id grows by one copy; NestedArea grows and RemainingPartArea shrinks by the shape's
//   absolute area. The candidate's edge coverings at Gap + 0.1 are stored (the covering R-tree
//   keys them by their index, so equal coverings never clash) and weight the edge-direction
//   histogram: per covering C and per stored covering D meeting C's box (C itself included),
//   W = |area(C ∩ D)| / max(2·min(C.Offset, D.Offset) − Gap, 1e-12); D's direction loses W when
//   W > 1, and C's direction gains EdgeLength(C) − W. The hole histogram is rebuilt from the
//   edges of the holes outline (the main outline before the holes exist).
// - The main outline is free mode with offset FOutLineOffset / 100000 and frontier depth 50.
//   SetupHolesBL, once and only with placed parts: a plate-mode outline of PlateX × PlateY from the
//   hull box's lower-left corner, on a copy of the main outline's offset cache, holding all parts
//   placed so far; later calls change nothing.
// - MarkForbiddenPart gives a kind up once (a second call changes nothing): the copies still
//   available are counted as dropped and their area leaves RemainingPartArea. IsFullSolution: the
//   copies placed plus those dropped reach the copies wanted (true for an empty list).
// - Timers are milliseconds on the rtl clock: AddNewPart fills TimeAddNewPart and TimeOutline
//   (FrontierParts adds to TimeOutline too); the packer fills the others.
// - Member order makes the outlines go before the placed parts they borrow. Geometry and outline
//   failures pass to the caller. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/RTree.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/geometry/Polygon2D.h"
#include "special/PackerCandidate.h"
#include "special/PackerDirections.h"
#include "special/PackerGlobalInfo.h"
#include "special/PackerOrder.h"
#include "special/PackerOutline.h"

namespace quorvan {

class TPackingPartialSolution : public TPackingPartAvailability {
 public:
  static constexpr double MainFrontierDepth = 50.0;

  TPackingPartialSolution(const TNestPartSuiteList& NestParts, double PlateX, double PlateY, double Gap);
  ~TPackingPartialSolution() override;
  TPackingPartialSolution(const TPackingPartialSolution&) = delete;
  TPackingPartialSolution& operator=(const TPackingPartialSolution&) = delete;

  void AddNewPart(const TPackingNestedPartCandidate& NewPart);
  std::int32_t AvailableAmount(std::int32_t PartID) const override;
  void MarkForbiddenPart(std::int32_t PartID);
  bool IsForbiddenPart(std::int32_t PartID) const override;
  bool IsFullSolution() const;
  // The hull of the points of both polylines (a new polyline).
  static TVPolyline2D MergeConvexHull(const TVPolyline2D& C1, const TVPolyline2D& C2);
  void SetupHolesBL();
  // The frontier parts of the holes outline when it exists, else of the main outline (a new
  // non-owning list).
  std::unique_ptr<TNestedParts> FrontierParts(double Depth);

  // The edge coverings of the placed parts whose boxes meet Box within Tol.
  TEdgeCoverings SearchEdgeCoverings(const TRect2D& Box, double Tol) const;

  TPackingGlobalInformation& GlobalInformation() { return *FGlobalInformation; }
  const TNestPartSuiteList& NestParts() const { return *FNestParts; }
  TNestPartShape* Shape(std::int32_t PartID) const;
  std::int32_t TotalPartNum() const { return FTotalPartNum; }
  // Copies placed over all kinds (each AddNewPart counts one).
  std::int32_t PlacedCopies() const { return FPlacedCopies; }
  std::int32_t ForbiddenPartTotalAmount() const { return FForbiddenPartTotalAmount; }
  const std::vector<std::int32_t>& ForbiddenPartIDs() const { return FForbiddenPartIDs; }
  std::int32_t PartUsage(std::int32_t PartID) const;
  double PlateX() const { return FPlateX; }
  double PlateY() const { return FPlateY; }
  double Gap() const { return FGap; }
  double NestedArea() const { return FArea; }
  double RemainingPartArea() const { return FRemainingPartArea; }
  // Empty before the first part.
  const TVPolyline2D& ConvexHull() const { return FConvexHull; }
  TNestedParts& Data() { return *FData; }
  const TNestedParts& Data() const { return *FData; }
  const TRTree<std::int32_t>& SearchTree() const { return FRTree; }
  std::int32_t EdgeCoveringCount() const { return static_cast<std::int32_t>(FEdgeCoverings.size()); }
  const TDirectionDistribution& EdgeDirectionDistribution() const { return FEdgeDirectionDistribution; }
  const TDirectionDistribution& HoleEdgeDirectionDistribution() const { return FHoleEdgeDirectionDistribution; }
  TNestedOutline& Outline() { return *FOutline; }
  // Null until SetupHolesBL.
  TNestedOutline* Holes() { return FHoles.get(); }

  std::int64_t TimeAddNewPart = 0, TimeAngle = 0, TimePiece = 0, TimePosition = 0, TimeCalcPositions = 0,
               TimeOutline = 0;

 private:
  void CheckPartID(std::int32_t PartID) const;
  void UpdateEdgeDirections(const TEdgeCoverings& Coverings);
  void UpdateHoleEdgeDirections();

  const TNestPartSuiteList* FNestParts;  // borrowed
  std::unique_ptr<TPackingGlobalInformation> FGlobalInformation;
  std::int32_t FTotalPartNum = 0;
  double FPlateX, FPlateY, FGap;
  std::vector<std::int32_t> FPartUsage;
  std::int32_t FPlacedCopies = 0;
  std::unique_ptr<TNestedParts> FData;  // before the outlines, which borrow its parts
  TDirectionDistribution FEdgeDirectionDistribution;
  TDirectionDistribution FHoleEdgeDirectionDistribution;
  std::vector<std::int32_t> FForbiddenPartIDs;  // sorted ascending
  std::int32_t FForbiddenPartTotalAmount = 0;
  TVPolyline2D FConvexHull;
  TRTree<std::int32_t> FRTree{8};
  std::vector<TEdgeCovering> FEdgeCoverings;
  TRTree<std::int32_t> FEdgeCoveringSearchTree{8};  // item = index in FEdgeCoverings
  std::unique_ptr<TNestedOutline> FOutline;
  std::unique_ptr<TNestedOutline> FHoles;
  double FArea = 0.0;
  double FRemainingPartArea = 0.0;
};

}  // namespace quorvan
