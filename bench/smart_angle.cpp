// The smart free-angle search against a full 1-degree sweep: parts of shapes0 and swim in L-, U-
// and notched remnants scaled to each part. Prints milliseconds per call of both and the area
// of the free positions the smart search finds over the sweep's best (above 1 where an angle off
// the whole degrees does better); last, the mean over the rows of the time ratio and of the area.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "InstanceLoader.h"
#include "grouping/Orientation.h"
#include "platform/geometry/SmartNestAngle.h"

using namespace quorvan;

namespace {

double PathsArea(const TPaths& Paths) {
  double a = 0.0;
  for (const TPath& p : Paths) a += ClipperLib::Area(p);
  return std::fabs(a);
}

TVPolyline2D Ring(std::vector<TPoint2D> Points) {
  Points.push_back(Points.front());
  return TVPolyline2D(Points);
}

// Remnants of size about D: an L, a U and a rectangle with a notched corner.
std::vector<std::pair<const char*, TVPolyline2D>> Remnants(double D) {
  return {
      {"L", Ring({{0, 0}, {1.7 * D, 0}, {1.7 * D, 0.75 * D}, {0.75 * D, 0.75 * D}, {0.75 * D, 1.7 * D}, {0, 1.7 * D}})},
      {"U", Ring({{0, 0}, {2.2 * D, 0}, {2.2 * D, 1.5 * D}, {1.6 * D, 1.5 * D}, {1.6 * D, 0.6 * D}, {0.6 * D, 0.6 * D},
                  {0.6 * D, 1.5 * D}, {0, 1.5 * D}})},
      {"notched", Ring({{0, 0}, {1.5 * D, 0}, {1.5 * D, 0.7 * D}, {1.1 * D, 1.15 * D}, {0, 1.15 * D}})},
  };
}

}  // namespace

int main() {
  std::printf("%-8s %-8s %6s %10s %10s %8s\n", "set", "remnant", "cases", "smart ms", "sweep ms", "area");
  double timeRatios = 0.0, areaRatios = 0.0;
  std::int32_t rows = 0;
  for (const char* set : {"shapes0", "swim"}) {
    const bench::TInstance inst =
        bench::LoadInstance(std::string(QV_SOURCE_DIR) + "/../shared/bench/instances/" + set + ".json");
    for (const char* kind : {"L", "U", "notched"}) {
      double smartMs = 0.0, sweepMs = 0.0, ratio = 0.0;
      std::int32_t cases = 0;
      for (const bench::TInstancePart& part : inst.Parts) {
        TVPolyline2D outline = part.Shape.Outer();
        const TRect2D b = outline.BoundBox();
        const double D = std::max(b.Width(), b.Height());
        TVPolyline2D region;
        for (auto& [name, r] : Remnants(D))
          if (std::string(name) == kind) region = r;
        // The sweep.
        auto t0 = std::chrono::steady_clock::now();
        double best = 0.0;
        for (std::int32_t a = 0; a < 360; ++a) {
          TPaths paths;
          if (orientation::TryNestAngle(outline, region, a, paths)) best = std::max(best, PathsArea(paths));
        }
        auto t1 = std::chrono::steady_clock::now();
        TPaths found;
        const double ang = CalcSmartNestAng(outline, region, found);
        auto t2 = std::chrono::steady_clock::now();
        if (best <= 0.0) continue;  // fits at no whole degree
        ++cases;
        sweepMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        smartMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ratio += ang >= 0.0 ? PathsArea(found) / best : 0.0;
      }
      if (cases == 0) continue;
      std::printf("%-8s %-8s %6d %10.2f %10.2f %8.3f\n", set, kind, cases, smartMs / cases, sweepMs / cases,
                  ratio / cases);
      timeRatios += smartMs / sweepMs;
      areaRatios += ratio / cases;
      ++rows;
    }
  }
  if (rows > 0)
    std::printf("mean over %d rows: time %.3f of the sweep's, area %.3f\n", rows, timeRatios / rows, areaRatios / rows);
  return 0;
}
