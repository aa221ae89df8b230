// The partial solution of the constructive packer (see the header's contract).
#include "special/PackerSolution.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Keeps the state of a layout that grows one copy at a time. AddNewPart brings the hull, both
// search trees, the histograms and the outlines up to date in one pass, so later queries see
// matching data. Its steps build on each other: parts enter the owned list before the outlines
// borrow them, and coverings are stored before they are weighed. The usage counters feed
// AvailableAmount, MarkForbiddenPart and IsFullSolution. Once SetupHolesBL has run, FrontierParts
// and the hole histogram read the holes outline.
constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double SearchTol = 1e-6;

}  // namespace

TPackingPartialSolution::TPackingPartialSolution(const TNestPartSuiteList& NestParts, double PlateX, double PlateY,
                                                 double Gap)
    : FNestParts(&NestParts),
      FGlobalInformation(std::make_unique<TPackingGlobalInformation>(NestParts, PlateX, PlateY, Gap)),
      FPlateX(PlateX),
      FPlateY(PlateY),
      FGap(Gap),
      FPartUsage(NestParts.size(), 0),
      FData(std::make_unique<TNestedParts>(true)),
      FEdgeDirectionDistribution(TwoPi) {
  // The absolute value is taken per kind, so a shape with negative signed area still adds: 3
  // copies of area -20 add 60.
  for (const TNestPartSuite& suite : NestParts) {
    FTotalPartNum += suite.Suite;
    FRemainingPartArea += std::fabs(suite.Suite * suite.Part->GetArea());
  }
  // The stored offset is scaled by 100000, so 250000 becomes 2.5 model units. FGlobalInformation
  // must already exist here.
  FOutline = std::make_unique<TNestedOutline>(static_cast<double>(FGlobalInformation->FOutLineOffset) / 100000.0,
                                              MainFrontierDepth);
}

TPackingPartialSolution::~TPackingPartialSolution() = default;

void TPackingPartialSolution::CheckPartID(std::int32_t PartID) const {
  QV_ASSERT(PartID >= 0 && PartID < static_cast<std::int32_t>(FPartUsage.size()),
            "TPackingPartialSolution: part id out of range");
}

TNestPartShape* TPackingPartialSolution::Shape(std::int32_t PartID) const {
  CheckPartID(PartID);
  return (*FNestParts)[static_cast<std::size_t>(PartID)].Part;
}

std::int32_t TPackingPartialSolution::PartUsage(std::int32_t PartID) const {
  CheckPartID(PartID);
  return FPartUsage[static_cast<std::size_t>(PartID)];
}

void TPackingPartialSolution::AddNewPart(const TPackingNestedPartCandidate& NewPart) {
  TStopwatch watch;
  const std::int32_t id = NewPart.PartID();
  TNestPartShape* shape = Shape(id);
  // Marks where the new parts begin. A group of three added to a list of seven gets the indices 7,
  // 8 and 9, which also become its R-tree keys, so parts must not be removed or reordered while
  // the tree is in use.
  const std::int32_t first = FData->Count();
  shape->GenerateNestedParts(nullptr, NewPart.Translation(), NewPart.Rotation(), *FData);
  ++FPartUsage[static_cast<std::size_t>(id)];
  ++FPlacedCopies;
  const double area = std::fabs(shape->GetArea());
  FArea += area;
  FRemainingPartArea -= area;

  TNestedParts added(false);
  for (std::int32_t i = first; i < FData->Count(); ++i) {
    TNestedPart* part = (*FData)[i];
    added.Add(part);
    TVPolyline2D hull;
    part->Outline().ConvexHull(hull);
    // The old hull's points stand for all earlier parts, so the cost of a merge does not depend on
    // how many parts are placed.
    FConvexHull = FConvexHull.Empty() ? std::move(hull) : MergeConvexHull(FConvexHull, hull);
    FRTree.Insert(i, part->BoundBox());
  }

  const TEdgeCoverings coverings = NewPart.GetEdgeCoverings(FGap + 0.1);
  for (const TEdgeCovering& c : coverings) {
    FEdgeCoverings.push_back(c);
    FEdgeCoveringSearchTree.Insert(static_cast<std::int32_t>(FEdgeCoverings.size()) - 1, c.BoundBox());
  }
  // Must follow the inserts above: the search then finds the new coverings themselves and their
  // neighbours from the same candidate.
  UpdateEdgeDirections(coverings);
  TimeAddNewPart += watch.ElapsedMilliseconds();
  // Restarting splits the timing: 3 ms of bookkeeping and 12 ms of outline work give 15 in
  // TimeAddNewPart and 12 in TimeOutline.
  watch.Restart();

  FOutline->Add(added);
  if (FHoles) FHoles->Add(added);
  UpdateHoleEdgeDirections();
  const std::int64_t outline = watch.ElapsedMilliseconds();
  TimeOutline += outline;
  TimeAddNewPart += outline;
}

void TPackingPartialSolution::UpdateEdgeDirections(const TEdgeCoverings& Coverings) {
  TVPolyline2D rectC, rectD;
  for (const TEdgeCovering& c : Coverings) {
    c.PolyLineInto(rectC);
    for (std::int32_t k : FEdgeCoveringSearchTree.Search(c.BoundBox(), SearchTol)) {
      const TEdgeCovering& d = FEdgeCoverings[static_cast<std::size_t>(k)];
      d.PolyLineInto(rectD);
      const double common = std::fabs(TPolygonBasicAlgo::PolygonIntersection(rectC, rectD).Area());
      // Turns the shared area into a shared length by dividing by a strip width. With both offsets
      // 5.1 and gap 5 the width is 5.2, so a common area of 520 gives 100; an edge of length 300
      // then gains 200 and the other direction loses 100. The lower limit keeps the divisor
      // positive when the smaller offset is half the gap or less.
      const double w = common / std::max(2.0 * std::min(c.Offset(), d.Offset()) - FGap, 1e-12);
      if (w > 1.0) FEdgeDirectionDistribution.AddEdge(d.Direction(), -w);
      FEdgeDirectionDistribution.AddEdge(c.Direction(), c.EdgeLength() - w);
    }
  }
}

void TPackingPartialSolution::UpdateHoleEdgeDirections() {
  // Starts from nothing because a new part can also remove outline edges. Without an outline the
  // histogram stays empty.
  FHoleEdgeDirectionDistribution = TDirectionDistribution(TwoPi);
  const TNestedOutline& source = FHoles ? *FHoles : *FOutline;
  if (!source.FOutline) return;
  for (const TVHPolygon& poly : *source.FOutline)
    for (const TVPolyline2D& ring : poly.Rings())
      for (std::size_t i = 0; i + 1 < ring.Count(); ++i) FHoleEdgeDirectionDistribution.AddEdge(ring[i], ring[i + 1]);
}

std::int32_t TPackingPartialSolution::AvailableAmount(std::int32_t PartID) const {
  CheckPartID(PartID);
  return (*FNestParts)[static_cast<std::size_t>(PartID)].Suite - FPartUsage[static_cast<std::size_t>(PartID)];
}

void TPackingPartialSolution::MarkForbiddenPart(std::int32_t PartID) {
  // Without this exit a second call would subtract the area and count the dropped copies twice,
  // and the solution would look full too early.
  if (IsForbiddenPart(PartID)) return;
  // Inserting at the lower bound keeps the ids sorted, which the binary search in IsForbiddenPart
  // needs.
  FForbiddenPartIDs.insert(std::lower_bound(FForbiddenPartIDs.begin(), FForbiddenPartIDs.end(), PartID), PartID);
  // With 5 copies wanted and 2 placed, 3 are dropped. The kind must not be placed afterwards, or a
  // copy would count as both placed and dropped.
  const std::int32_t left = AvailableAmount(PartID);
  FRemainingPartArea -= std::fabs(left * Shape(PartID)->GetArea());
  FForbiddenPartTotalAmount += left;
}

bool TPackingPartialSolution::IsForbiddenPart(std::int32_t PartID) const {
  CheckPartID(PartID);
  return std::binary_search(FForbiddenPartIDs.begin(), FForbiddenPartIDs.end(), PartID);
}

bool TPackingPartialSolution::IsFullSolution() const {
  return FPlacedCopies + FForbiddenPartTotalAmount >= FTotalPartNum;
}

TVPolyline2D TPackingPartialSolution::MergeConvexHull(const TVPolyline2D& C1, const TVPolyline2D& C2) {
  TVPoint2DList points = C1.Points();
  points.insert(points.end(), C2.Points().begin(), C2.Points().end());
  return TConvexHullCalculator::CalcConvexHull(points);
}

void TPackingPartialSolution::SetupHolesBL() {
  if (FHoles || FData->Empty()) return;
  // A hull box starting at (-3, 2) and a 100 by 50 plate give a plate from (-3, 2) to (97, 52). It
  // stays there however the hull grows later.
  const TRect2D box = FConvexHull.BoundBox();
  const TRect2D plate(box.xmin, box.ymin, box.xmin + FPlateX, box.ymin + FPlateY);
  FHoles = std::make_unique<TNestedOutline>(FOutline->KnownOffsetPaths(), plate, FOutline->FrontierDepth());
  FHoles->Add(FOutline->NestedParts());
}

std::unique_ptr<TNestedParts> TPackingPartialSolution::FrontierParts(double Depth) {
  TStopwatch watch;
  std::unique_ptr<TNestedParts> parts = (FHoles ? *FHoles : *FOutline).GetFrontierParts(Depth);
  TimeOutline += watch.ElapsedMilliseconds();
  return parts;
}

TEdgeCoverings TPackingPartialSolution::SearchEdgeCoverings(const TRect2D& Box, double Tol) const {
  TEdgeCoverings found;
  for (std::int32_t k : FEdgeCoveringSearchTree.Search(Box, Tol)) found.push_back(FEdgeCoverings[static_cast<std::size_t>(k)]);
  return found;
}

}  // namespace quorvan
