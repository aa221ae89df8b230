// Positions per second of the scatter strategy's array placement:
// - a column of 300 copies walked down a region of 3 paths with 20000 vertices in all (an outer
//   path with an arched bottom, 4000 vertices, and two round holes of 8000 vertices beside the
//   column), once plainly (array mode 0, every path tested) and once with the box list (array
//   mode 1: the test skips the paths whose bound box does not hold the position). Both answer the
//   same positions; the box list must not be slower;
// - lines along the second vector: a 1000-copy array (5 lines of 200) on a one-path rectangle;
// - the column shifter of the refinements: a group column blocked by a narrow hole after 29
//   copies is shifted right past it to 350 copies, on a rectangle with two holes.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "engine/NestEngine.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/geometry/PathUtils.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"

using namespace quorvan;

namespace {

constexpr int Copies = 300;
constexpr double MinSeconds = 0.5;

// A ring of n vertices: a half-elliptic bottom arc under the box's top edge.
TPath ArchedOuter(int n, double w, double h) {
  TPath p;
  const int arc = n - 3;
  for (int i = 0; i < arc; ++i) {
    const double a = std::numbers::pi * i / (arc - 1);
    p.emplace_back(ToIntCoord(w / 2 - w / 2 * std::cos(a)), ToIntCoord(h / 2 - h / 2 * std::sin(a)));
  }
  p.emplace_back(ToIntCoord(w), ToIntCoord(h));
  p.emplace_back(ToIntCoord(w / 2), ToIntCoord(h + 1));
  p.emplace_back(ToIntCoord(0), ToIntCoord(h));
  return p;
}

// A clockwise circle of n vertices.
TPath Hole(int n, double cx, double cy, double r) {
  TPath p;
  for (int i = 0; i < n; ++i) {
    const double a = -2.0 * std::numbers::pi * i / n;
    p.emplace_back(ToIntCoord(cx + r * std::cos(a)), ToIntCoord(cy + r * std::sin(a)));
  }
  return p;
}

// A group of one unit square (only its class matters to the column rules).
class TBenchGroup : public TNestPartGroup {
 public:
  explicit TBenchGroup(TNestDocument* doc) : TNestPartGroup(doc, 0.0) {
    FPolygons = TVHPolygonList();
    FPolygons.Add(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 1, 1))));
  }
  std::int32_t GetAmount() override { return 1000; }
  double GetMaxHole() override { return 0.0; }
  std::int32_t GetTotal() override { return 1000; }
  void AddAmountWithMirror(std::int32_t) override {}
};

// Calls until MinSeconds passed; prints and answers positions per second.
template <class F>
double Rate(const char* name, F call, std::size_t& length) {
  int calls = 0;
  std::size_t positions = 0;
  const auto t0 = std::chrono::steady_clock::now();
  double elapsed = 0.0;
  while (elapsed < MinSeconds) {
    length = call();
    positions += length;
    ++calls;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double rate = static_cast<double>(positions) / elapsed;
  std::printf("%-10s %10d %12zu %16.0f\n", name, calls, positions, rate);
  return rate;
}

}  // namespace

int main() {
  TNsParam param;
  TNestEngine engine(false, "bench");
  TNestDocument doc(&engine, nullptr, param);
  std::unique_ptr<TNestPart> part = TNestPart::CreateTemp(&doc, TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 1, 1))), 1000, 0.0);
  auto plate = std::make_unique<TNestPlate>(&doc, TRect2D(0, 0, 1000, 400), 0.0);
  TNestPartShapes parts;
  parts.Add(part.get());
  TNestPlates plates;
  plates.Add(plate.get());
  TNestingTaskInfo task(parts, plates, nullptr, param);
  TAddStrategy add(&doc, param, nullptr, nullptr);
  auto st = std::make_unique<TScatterStrategy>(&doc, &add, &task);
  st->FCurrPlate = plate.get();
  st->UpdateCurrentPlateSize();
  st->FAnglePartBnd = part->BoundBoxOfAngle(0.0);

  const TPaths region = {ArchedOuter(4000, 900, 350), Hole(8000, 600, 200, 50), Hole(8000, 750, 150, 40)};
  const TArrayInfo info = TArrayInfo::Create(TPoint2D(0, 1), TPoint2D());
  std::size_t vertices = 0;
  for (const TPath& p : region) vertices += p.size();
  std::printf("array_nest: %d-copy column, %zu region paths, %zu vertices\n", Copies, region.size(), vertices);
  std::printf("%-10s %10s %12s %16s\n", "form", "calls", "positions", "positions/s");
  double rates[2] = {0, 0};
  std::size_t lengths[2] = {0, 0};
  for (int form = 0; form < 2; ++form) {
    const std::uint8_t mode = form == 0 ? 0 : 1;
    rates[form] = Rate(form == 0 ? "plain" : "box list", [&] {
      st->FArrayStart = TPoint2D(450, 349);
      return st->ArrayNest(region, info, part.get(), Copies, 0, mode, false).size();
    }, lengths[form]);
  }
  std::printf("same length: %s; box list / plain: %.2f\n", lengths[0] == lengths[1] ? "yes" : "NO",
              rates[1] / rates[0]);

  // Lines along the second vector on a one-path rectangle.
  std::size_t filled = 0;
  const TPaths rectangle = {{{0, 0}, {ToIntCoord(900), 0}, {ToIntCoord(900), ToIntCoord(398)}, {0, ToIntCoord(398)}}};
  const TArrayInfo lattice = TArrayInfo::Create(TPoint2D(0, 2), TPoint2D(2, 0));
  std::printf("second-vector lines: 1000-copy array, 1 region path\n");
  Rate("lines", [&] {
    st->FArrayStart.x = TScatterStrategy::MaxDouble;
    return st->ArrayNest(rectangle, lattice, part.get(), 1000, 0, 1, false).size();
  }, filled);

  // The column shifter of the refinements on a region of 3 paths.
  TBenchGroup group(&doc);
  TPath slit = {{ToIntCoord(449.95), ToIntCoord(300)}, {ToIntCoord(449.95), ToIntCoord(320)},
                {ToIntCoord(450.05), ToIntCoord(320)}, {ToIntCoord(450.05), ToIntCoord(300)}};
  const TPaths holed = {{{0, 0}, {ToIntCoord(900), 0}, {ToIntCoord(900), ToIntCoord(350)}, {0, ToIntCoord(350)}},
                        slit, Hole(8000, 700, 150, 40)};
  std::size_t shifted = 0;
  std::printf("column shifter: group column, 3 region paths\n");
  Rate("shifter", [&] {
    st->FArrayStart = TPoint2D(450, 349);
    st->FLastLineRight = 450.9;
    return st->ArrayNest(holed, info, &group, 400, 0, 1, false).size();
  }, shifted);
  std::printf("array: %zu of 1000; shifted column: %zu (29 before the shift)\n", filled, shifted);
  return lengths[0] == lengths[1] && filled == 1000 && shifted > 29 ? 0 : 1;
}
