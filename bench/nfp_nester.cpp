// Copies placed by the free-angle NFP nester in an inner-fit region, against the area bound
// ⌊plate area / part area⌋, with the time per call and per greedy position:
// - a 10 × 5 rectangle in the inner-fit region of a 100 × 50 plate: the lattice must reach the
//   grid count of 100;
// - the first part of jakobs1, shapes0 and fu (../shared/bench/instances) in the inner-fit region
//   of a plate ten times its box, by NestLargeNfp (lattice first) and NestSmallNfp (greedy only).
// Angle 0, no spacing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "InstanceLoader.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/PathUtils.h"
#include "special/ArbitraryNFPNester.h"

using namespace quorvan;

namespace {

struct TFigures {
  std::size_t Copies = 0;
  double Ms = 0.0;
};

TFigures Run(TNestPart& unit, const TPaths& region, bool large, std::int32_t count) {
  auto nester = TArbitraryNFPNester::Create(TNsParam(), 0);
  const auto t0 = std::chrono::steady_clock::now();
  auto list = large ? nester->NestLargeNfp(region, &unit, 0.0, false, count)
                    : nester->NestSmallNfp(region, &unit, 0.0, false, count);
  const auto t1 = std::chrono::steady_clock::now();
  return {list ? list->size() : 0, std::chrono::duration<double, std::milli>(t1 - t0).count()};
}

void Report(const std::string& name, TNestDocument& doc, const TVHPolygon& shape, double plateScale) {
  auto unit = TNestPart::CreateTemp(&doc, shape, 100000, 0.0);
  const TRect2D box = unit->BoundBox();
  const double pw = box.Width() * plateScale, ph = box.Height() * plateScale;
  // The reference positions that keep the part's box inside the plate [0, pw] × [0, ph].
  const TPaths region{{{ToIntCoord(-box.xmin), ToIntCoord(-box.ymin)},
                       {ToIntCoord(pw - box.xmax), ToIntCoord(-box.ymin)},
                       {ToIntCoord(pw - box.xmax), ToIntCoord(ph - box.ymax)},
                       {ToIntCoord(-box.xmin), ToIntCoord(ph - box.ymax)}}};
  const double area = std::fabs(unit->GetArea());
  const long bound = static_cast<long>(std::floor(pw * ph / area));
  const std::int32_t count = static_cast<std::int32_t>(bound + 10);
  const TFigures large = Run(*unit, region, true, count);
  const TFigures small = Run(*unit, region, false, count);
  std::printf("%-10s bound %5ld | NestLargeNfp %5zu copies %9.2f ms | NestSmallNfp %5zu copies %9.2f ms %8.1f us/position\n",
              name.c_str(), bound, large.Copies, large.Ms, small.Copies, small.Ms,
              small.Copies ? small.Ms * 1000.0 / double(small.Copies) : 0.0);
}

}  // namespace

int main() {
  TNestEngine engine(false, "bench");
  TNsParam param;
  TNestDocument doc(&engine, nullptr, param);
  Report("rectangle", doc, TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 10, 5))), 10.0);
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "bench" / "instances";
  for (const char* name : {"jakobs1", "shapes0", "fu"}) {
    const bench::TInstance inst = bench::LoadInstance((dir / (std::string(name) + ".json")).string());
    Report(name, doc, inst.Parts.front().Shape, 10.0);
  }
  return 0;
}
