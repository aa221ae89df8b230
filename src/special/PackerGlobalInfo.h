// What one run of the constructive packer computes once per part kind and shares with every
// partial solution of the run.
//
// Contract of the unit:
// - Per-part lists are indexed by part id, the index into the suite list (borrowed: the list and
//   its shapes must outlive the information). A part's outer polyline is the first ring of the
//   first polygon of its shape (an empty one when the shape has none).
// - Direction histograms: per part, periods 2π, π / 2 and π, over the closed outer polyline's
//   edges k → (k + 1) mod n longer than 1e-6, each with UpdateSparseData(50). A part without such
//   an edge makes the constructor raise ENestError "Empty Distribution"; what was built is freed.
// - FOutLineOffset (integer units): the least nearbyint(SimpleWidth × 100000) over the parts,
//   halved with truncation; INT64_MAX / 2 for an empty list. FOffsetParts: each part's polygons
//   grown by it (Clipper, mitre joins, mitre limit 2.0, arc tolerance 0.25).
// - Inner points: FindInnerPoint of a copy of the outer polyline, else its centre of gravity.
// - Gap outlines: above a gap of 1e-6 the outer polyline grown by the gap (TPolyOffsetter::
//   OffsetOutline, mitre kind 2), owned here; otherwise the shape's own outer polyline, borrowed
//   and never freed. The gap offset cache is filled for every part.
// - Read-only once built; used on the packer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "platform/geometry/IntPath.h"
#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"
#include "special/PackerDirections.h"
#include "special/PackerOutline.h"

namespace quorvan {

class TPackingGlobalInformation {
 public:
  TPackingGlobalInformation(const TNestPartSuiteList& NestParts, double PlateX, double PlateY, double Gap);
  ~TPackingGlobalInformation();
  TPackingGlobalInformation(const TPackingGlobalInformation&) = delete;
  TPackingGlobalInformation& operator=(const TPackingGlobalInformation&) = delete;

  // The outer polyline of a shape (see the header comment); an empty one for a shape without.
  static const TVPolyline2D& OuterPolyline(TNestPartShape* Shape);

  const TNestPartSuiteList& NestParts() const { return *FNestParts; }
  std::int32_t PartCount() const { return static_cast<std::int32_t>(FNestParts->size()); }
  const TVPolyline2D& GapOffsetOutline(std::int32_t PartId) const { return *FGapOffsetOutlines.at(PartId); }

  const TNestPartSuiteList* FNestParts;  // borrowed
  std::int32_t FTotalPartNum = 0;
  double FPlateX, FPlateY, FGap;
  std::vector<TDirectionDistribution> FPartEdgeDirectionDistribution;     // period 2π
  std::vector<TDirectionDistribution> FPartEdgeDirectionDistribution90;   // period π / 2
  std::vector<TDirectionDistribution> FPartEdgeDirectionDistribution180;  // period π
  std::unique_ptr<TOffsetPathUtil> FKnownGapOffsetPaths;
  TPathsList FOffsetParts;
  std::vector<const TVPolyline2D*> FGapOffsetOutlines;  // into FOwnedGapOutlines, or the shapes' own
  std::vector<TPoint2D> FInnerPoints;
  std::int64_t FOutLineOffset = 0;
  bool FFloatingOrigin = false;

 private:
  void InitOffsetParts();
  void InitInnerPoints();
  void InitGapOffsets();

  std::vector<std::unique_ptr<TVPolyline2D>> FOwnedGapOutlines;
};

}  // namespace quorvan
