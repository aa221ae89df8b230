// The smart free-angle search (see the header for the contract).
#include "platform/geometry/SmartNestAngle.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/geometry/GeometryAlgo.h"
#include "platform/nfp/NFPCalculator.h"

namespace quorvan {

namespace {

double Norm360(double a) {
  double r = std::fmod(a, 360.0);
  if (r < 0.0) r += 360.0;
  if (r >= 360.0 - 1e-9) r = 0.0;
  return r;
}

double Direction(const TPoint2D& a, const TPoint2D& b) {
  return std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi;
}

// The edges of a ring (closing edge included) as (direction in degrees, length).
std::vector<std::pair<double, double>> Edges(const TVPoint2DList& Points) {
  std::vector<std::pair<double, double>> out;
  const std::size_t n = Points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint2D& a = Points[i];
    const TPoint2D& b = Points[(i + 1) % n];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len > 1e-9) out.emplace_back(Direction(a, b), len);
  }
  return out;
}

double PathsArea(const TPaths& Paths) {
  double a = 0.0;
  for (const TPath& p : Paths) a += ClipperLib::Area(p);
  return std::fabs(a);
}

// Integer units of slack on each side of the box bound below, well above the rounding of the
// outlines to integer paths.
constexpr double BoundSlack = 100.0;

struct TSearch {
  TSearch(const TVPolyline2D& AOutline, const TVPolyline2D& ARegion) : Outline(AOutline), Region(ARegion) {
    const TRect2D r = Region.BoundBox();
    RegionWidth = r.Width() * IntScale;
    RegionHeight = r.Height() * IntScale;
  }
  const TVPolyline2D& Outline;
  TVPolyline2D Region;
  double RegionWidth = 0.0;  // the region's box, integer units
  double RegionHeight = 0.0;
  double BestArea = -1.0;
  double BestAngle = -1.0;
  TPaths BestPaths;
  double EdgeArea = -1.0;
  double EdgeAngle = -1.0;
  TPaths EdgePaths;
  std::vector<double> Tried;

  // The inner-fit area at the angle (-1: no position).
  void Try(double Angle, bool Edge) {
    Angle = Norm360(Angle);
    for (double t : Tried)
      if (std::fabs(t - Angle) < 1e-9) return;
    Tried.push_back(Angle);
    TVPolyline2D part = Outline;
    part.Rotate(Angle * std::numbers::pi / 180.0);
    // Every free position of the part keeps its box in the region's box, so the free positions
    // of the one box in the other bound the inner-fit area. A candidate whose bound beats neither
    // what is kept nor (an edge candidate) the kept edge alignment changes no answer; one whose
    // box does not fit has no position at all. Neither is computed.
    const TRect2D b = part.BoundBox();
    const double bound = std::max(0.0, RegionWidth - b.Width() * IntScale + 2.0 * BoundSlack) *
                         std::max(0.0, RegionHeight - b.Height() * IntScale + 2.0 * BoundSlack);
    if (bound <= 0.0 || (bound <= BestArea && (!Edge || bound <= EdgeArea))) return;
    part.SetIsClockwise(false);
    TPaths paths;
    TPartNFP(ntFine).Nfp(Region, part, true, paths);
    if (paths.empty()) return;
    const double area = PathsArea(paths);
    if (area > BestArea) {
      BestArea = area;
      BestAngle = Angle;
      BestPaths = paths;
    }
    if (Edge && area > EdgeArea) {
      EdgeArea = area;
      EdgeAngle = Angle;
      EdgePaths = std::move(paths);
    }
  }
};

}  // namespace

double CalcSmartNestAng(const TVPolyline2D& Outline, const TVPolyline2D& Region, TPaths& Paths) {
  Paths.clear();
  if (Outline.Count() < 3 || Region.Count() < 3) return -1.0;
  TSearch s(Outline, Region);
  s.Region.SetIsClockwise(true);
  TVPolyline2D hull;
  Outline.ConvexHull(hull);
  TVPolyline2D box;
  TPolygonBasicAlgo::SimpleMABB(Outline, box);
  const std::vector<std::pair<double, double>> partEdges = Edges(hull.Points());
  const std::vector<std::pair<double, double>> boxEdges = Edges(box.Points());
  // 1. Edge alignments along the long region edges.
  const double perimeter = Region.Perimeter() + std::hypot(Region.Points().back().x - Region.Points().front().x,
                                                           Region.Points().back().y - Region.Points().front().y);
  // The part's own long hull edges (a tenth of the hull's perimeter or more) and its box edges.
  double hullPerimeter = 0.0;
  for (const auto& e : partEdges) hullPerimeter += e.second;
  std::vector<std::pair<double, double>> own;
  for (const auto& e : partEdges)
    if (e.second >= hullPerimeter / 10.0) own.push_back(e);
  own.insert(own.end(), boxEdges.begin(), boxEdges.end());
  for (const auto& [regionDir, regionLen] : Edges(Region.Points())) {
    if (regionLen < perimeter / 10.0) continue;
    for (const auto& [partDir, partLen] : own) {
      (void)partLen;
      s.Try(regionDir - partDir, true);
      s.Try(regionDir - partDir + 180.0, true);
    }
  }
  // 2. The longest part edge along the diagonals of the region's minimum-area box.
  TVPolyline2D regionBox;
  TPolygonBasicAlgo::SimpleMABB(Region, regionBox);
  if (!partEdges.empty() && regionBox.Count() == 4) {
    const auto longest = *std::max_element(partEdges.begin(), partEdges.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    const TVPoint2DList& c = regionBox.Points();
    for (const double diag : {Direction(c[0], c[2]), Direction(c[1], c[3])}) {
      s.Try(diag - longest.first, false);
      s.Try(diag - longest.first + 180.0, false);
    }
  }
  // 3. The sweep, 4. the refinement around the best.
  for (std::int32_t a = 0; a < 360; a += 5) s.Try(a, false);
  for (const double step : {2.5, 1.25, 0.5}) {
    if (s.BestAngle < 0.0) break;
    const double centre = s.BestAngle;
    s.Try(centre - step, false);
    s.Try(centre + step, false);
  }
  if (s.BestAngle < 0.0) return -1.0;
  if (s.EdgeAngle >= 0.0 && s.EdgeArea >= 0.95 * s.BestArea) {
    Paths = std::move(s.EdgePaths);
    return s.EdgeAngle;
  }
  Paths = std::move(s.BestPaths);
  return s.BestAngle;
}

}  // namespace quorvan
