/*
 * Precomputes, for the parts of one suite list, the direction histograms, grown outlines, inner
 * points and gap outlines that the packer reads later. The constructor builds the histograms in
 * one loop and then runs three Init steps; the lists are filled in suite order, which makes the
 * part id their index. The histogram loop comes first and rejects a part without a usable edge, so
 * the later steps can rely on polygons being there.
 */
#include "special/PackerGlobalInfo.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"

namespace quorvan {

namespace {

constexpr double Scale = 100000.0;

}  // namespace

const TVPolyline2D& TPackingGlobalInformation::OuterPolyline(TNestPartShape* Shape) {
  static const TVPolyline2D none;
  const TVHPolygonList* polygons = Shape->GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return none;
  return (*polygons)[0].Outer();
}

TPackingGlobalInformation::TPackingGlobalInformation(const TNestPartSuiteList& NestParts, double PlateX,
                                                     double PlateY, double Gap)
    : FNestParts(&NestParts), FPlateX(PlateX), FPlateY(PlateY), FGap(Gap) {
  constexpr double Pi = std::numbers::pi;
  // A histogram holds its 1024 bins inline, so a growing vector would copy them all again.
  FPartEdgeDirectionDistribution.reserve(NestParts.size());
  FPartEdgeDirectionDistribution90.reserve(NestParts.size());
  FPartEdgeDirectionDistribution180.reserve(NestParts.size());
  for (const TNestPartSuite& suite : NestParts) {
    TDirectionDistribution d360(2.0 * Pi), d90(Pi / 2.0), d180(Pi);
    const TVPolyline2D outer = OuterPolyline(suite.Part).Clone();
    const std::size_t n = outer.Count();
    for (std::size_t k = 0; k < n; ++k) {
      const TPoint2D& p1 = outer[k];
      const TPoint2D& p2 = outer[(k + 1) % n];
      // Written as a negation so that a NaN distance is skipped as well.
      if (!(p1.DistanceTo(p2) > 1e-6)) continue;
      d360.AddEdge(p1, p2);
      d90.AddEdge(p1, p2);
      // A square of side 10 fills two bins of 20 here, against four of 10 in the full-turn
      // histogram and one of 40 in the quarter-turn one.
      d180.AddEdge(p1, p2);
    }
    d360.UpdateSparseData(50);
    d90.UpdateSparseData(50);
    d180.UpdateSparseData(50);
    FPartEdgeDirectionDistribution.push_back(std::move(d360));
    FPartEdgeDirectionDistribution90.push_back(std::move(d90));
    FPartEdgeDirectionDistribution180.push_back(std::move(d180));
  }
  InitOffsetParts();
  InitInnerPoints();
  InitGapOffsets();
}

TPackingGlobalInformation::~TPackingGlobalInformation() = default;

void TPackingGlobalInformation::InitOffsetParts() {
  FOutLineOffset = std::numeric_limits<std::int64_t>::max();
  for (const TNestPartSuite& suite : *FNestParts) {
    const double w = TPolygonBasicAlgo::SimpleWidth(OuterPolyline(suite.Part));
    FOutLineOffset = std::min(FOutLineOffset, static_cast<std::int64_t>(std::nearbyint(w * Scale)));
  }
  // The minimum over the parts must be complete before any part is grown: widths of 8 and 30 give
  // 800000, halved to 400000 units, or 4.0.
  FOutLineOffset /= 2;
  FOffsetParts.clear();
  for (const TNestPartSuite& suite : *FNestParts) {
    const TPaths paths = TPathUtils::CreatePaths(*suite.Part->GetPolygons(), Scale);
    FOffsetParts.push_back(PackerOffsetPaths(paths, static_cast<double>(FOutLineOffset), ClipperLib::jtMiter));
  }
}

void TPackingGlobalInformation::InitInnerPoints() {
  for (const TNestPartSuite& suite : *FNestParts) {
    TVPolyline2D outer = OuterPolyline(suite.Part).Clone();
    TPoint2D pt;
    if (!FindInnerPoint(outer, pt)) pt = outer.Gravity();
    FInnerPoints.push_back(pt);
  }
}

void TPackingGlobalInformation::InitGapOffsets() {
  FKnownGapOffsetPaths = std::make_unique<TOffsetPathUtil>(FGap);
  for (const TNestPartSuite& suite : *FNestParts) {
    // Called for its side effect: the returned copy is dropped, but the cache keeps the paths.
    FKnownGapOffsetPaths->GetOffsetPath(suite.Part);
    const TVPolyline2D& outer = OuterPolyline(suite.Part);
    if (FGap > 1e-6) {
      // The outlines are held by pointer, so the addresses stored next stay valid while the owning
      // vector grows.
      FOwnedGapOutlines.push_back(std::make_unique<TVPolyline2D>(TPolyOffsetter::OffsetOutline(outer, FGap, 2)));
      FGapOffsetOutlines.push_back(FOwnedGapOutlines.back().get());
    } else {
      FGapOffsetOutlines.push_back(&outer);
    }
  }
}

}  // namespace quorvan
