// special_nest: the special-shape nester on single part kinds. The non-rectangular parts (fill
// ratio below 0.99) of jakobs1, shapes0 and fu (../shared/bench/instances), a right triangle
// (legs 20) and a bar 156 × 65 tilted by (5, 12) / 13 (slender, filling half its box), each on a
// plate ten times its box, spacing 0. The regular pair given to the nester is the part's
// half-turn pair with the smallest box. The 90-degree class runs for instances turned in quarter
// turns, the free-angle class otherwise and for the triangle and the bar; the free-angle class
// also runs on jakobs1's parts with a rotation step of 45 degrees ("@45").
// Prints one line per part: each layout of NestSpec's order with its count ("-" when it gives no
// block), the winner (the first layout with the most parts, as NestSpec keeps it), NestSpec's own
// count, the bound ⌊plate area / part area⌋, the usage (parts × part area / plate area), whether
// the block passes the independent check (SpecialBlockCheck.h) and the time of NestSpec ("bad"
// after a layout's count when its block fails the check). The
// layouts are the regular groups, the four-part lattices (cao, cao2), the critical fills
// (critical), the turned columns, and after the winner the learned array block at the regular
// angle (learned, NestSpecial with the bound as count, not among NestSpec's layouts; "bad" when
// it fails the check). A part whose NestSpec raises prints its error instead.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InstanceLoader.h"
#include "SpecialBlockCheck.h"
#include "blocknest/BlockNester.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "special/Special90.h"

using namespace quorvan;

namespace {

constexpr double Pi = 3.14159265358979323846;

// Runs NestSpec, then each of its layouts alone on the frame NestSpec set.
template <class TBase>
class TBenchNester : public TBase {
 public:
  explicit TBenchNester(const TNsParam& Param) : TBase(Param) {}

  std::unique_ptr<TNestPartBlock> NestWithRegularGroup(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                       TGroupCluster* Cluster) override {
    FStartAng = this->FAng;
    FStartBound = this->FShapeBound;
    FPlate = Plate;
    FCluster = Cluster;
    return TBase::NestWithRegularGroup(Plate, Shape, Gap, Cluster);
  }

  struct TLayoutRow {
    std::string Name;
    int Count;  // −1: no block
    bool Sound;
  };

  // One row per layout, its block checked on the W × H plate.
  std::vector<TLayoutRow> Layouts(TNestPartShape* Shape, double Gap, double W, double H) {
    std::vector<TLayoutRow> rows;
    const auto run = [&](const char* Name, const std::function<std::unique_ptr<TNestPartBlock>()>& Layout) {
      std::unique_ptr<TNestPartBlock> b = Layout();
      rows.push_back({Name, b ? b->NestedParts().Count() : -1, !b || bench::BlockFaults(*b, W, H, Gap).empty()});
    };
    this->FAng = FStartAng;
    this->FShapeBound = FStartBound;
    run("group", [&] { return TBase::NestWithRegularGroup(FPlate, Shape, Gap, FCluster); });
    run("cao", [&] { return this->Cao_Nest(); });
    run("cao2", [&] { return this->Cao_Nest2(); });
    run("critical", [&] { return this->CriticalGroupArrayNest(FPlate, Shape, this->FGap); });
    run("ori_ver", [&] { return this->Ori_180NestVer(true); });
    run("ori_hor", [&] { return this->Ori_180NestHor(true); });
    run("sing_ver", [&] { return this->Sing_180NestVer(); });
    run("sing_hor", [&] { return this->Sing_180NestHor(); });
    this->FAng = FStartAng + Pi / 2.0;
    this->FShapeBound = Shape->BoundBoxOfAngle(this->FAng * 180.0 / Pi);
    run("ori_ver_90", [&] { return this->Ori_180NestVer(true); });
    run("ori_hor_90", [&] { return this->Ori_180NestHor(true); });
    return rows;
  }

  double StartAngle() const { return FStartAng; }

 private:
  double FStartAng = 0.0;
  TRect2D FStartBound;
  TNestPlate* FPlate = nullptr;
  TGroupCluster* FCluster = nullptr;
};

template <class TBase>
void Report(const std::string& name, const TVHPolygon& outline, std::int32_t angleStep = 0) {
  TNestEngine engine(false, "bench");
  TNsParam param;
  if (angleStep > 0) param.AngleStep = param.RotStep = angleStep;
  TNestDocument doc(&engine, nullptr, param);
  auto shape = TNestPart::CreateTemp(&doc, outline, 100000, 0.0);
  const TRect2D box = shape->BoundBox();
  TNestPlate plate(&doc, TRect2D(0.0, 0.0, 10.0 * box.Width(), 10.0 * box.Height()), 0.0);
  TGroupCluster cluster;
  const TNFP nfp = engine.CalcPartPacksNFP(*shape->GetGeometricInfo(), Pi, *shape->GetGeometricInfo(), 0.0, ntFine,
                                           false);
  if (!nfp.Paths.empty()) {
    TRect2D pairBox;
    const TPoint2D at = shape->PartPairMinAABB(nfp.Paths.front(), pairBox);
    cluster.RegularGroups().Add(
        TPartGrouper::GeneratePartGroup(shape.get(), shape.get(), 0.0, Pi, TPoint2D(), at, false));
  }
  TBenchNester<TBase> nester(param);
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<TNestPartBlock> block;
  try {
    block = nester.NestSpec(&plate, shape.get(), 0.0, &cluster);
  } catch (const std::exception& e) {
    // A layout's error leaves NestSpec for the caller, as in the strategy's trial.
    std::printf("%-16s error: %s\n", name.c_str(), e.what());
    return;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double area = std::fabs(shape->GetArea());
  const double plateArea = plate.BoundBox().AreaAbs();
  const long bound = static_cast<long>(std::floor(plateArea / area));
  const int count = block ? block->NestedParts().Count() : 0;
  const bool valid = !block || bench::BlockFaults(*block, plate.GetWidth(), plate.GetLength(), 0.0).empty();
  std::printf("%-16s bound %5ld nestspec %5d usage %.3f valid %d %8.0f ms |", name.c_str(), bound, count,
              count * area / plateArea, valid ? 1 : 0, ms);
  std::string winner = "-";
  int best = -1;
  for (const auto& row : nester.Layouts(shape.get(), 0.0, plate.GetWidth(), plate.GetLength())) {
    if (row.Count < 0)
      std::printf(" %s -", row.Name.c_str());
    else
      std::printf(" %s %d%s", row.Name.c_str(), row.Count, row.Sound ? "" : " bad");
    if (row.Count > best) {
      best = row.Count;
      winner = row.Name;
    }
  }
  std::printf(" | winner %s", winner.c_str());
  std::unique_ptr<TNestPartBlock> learned = TSpecial90::NestSpecial(
      shape.get(), &plate, nester.StartAngle() * 180.0 / Pi, static_cast<std::int32_t>(bound), 0.0);
  if (!learned) {
    std::printf(" | learned -\n");
  } else {
    const bool sound = bench::BlockFaults(*learned, plate.GetWidth(), plate.GetLength(), 0.0).empty();
    std::printf(" | learned %d%s\n", learned->NestedParts().Count(), sound ? "" : " bad");
  }
}

}  // namespace

int main() {
  TBlockNester::SetTerminate(false);
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / ".." / "shared" / "bench" / "instances";
  for (const char* name : {"jakobs1", "shapes0", "fu"}) {
    const bench::TInstance inst = bench::LoadInstance((dir / (std::string(name) + ".json")).string());
    const bool quarterTurns = inst.Step() % 90 == 0;
    for (const bench::TInstancePart& part : inst.Parts) {
      const TRect2D b = part.Shape.BoundBox();
      const double fill = std::fabs(part.Shape.Outer().Area()) / b.AreaAbs();
      if (fill >= 0.99) continue;
      const std::string label = std::string(name) + ":" + part.Id;
      if (quarterTurns)
        Report<TSpecial90>(label, part.Shape);
      else
        Report<TSpecialArbitrary>(label, part.Shape);
    }
  }
  {
    const bench::TInstance inst = bench::LoadInstance((dir / "jakobs1.json").string());
    for (const bench::TInstancePart& part : inst.Parts) {
      const TRect2D b = part.Shape.BoundBox();
      if (std::fabs(part.Shape.Outer().Area()) / b.AreaAbs() >= 0.99) continue;
      Report<TSpecialArbitrary>("jakobs1:" + part.Id + "@45", part.Shape, 45);
    }
  }
  Report<TSpecialArbitrary>("right triangle", TVHPolygon(TVPolyline2D({{0, 0}, {20, 0}, {0, 20}, {0, 0}})));
  Report<TSpecialArbitrary>("tilted bar", TVHPolygon(TVPolyline2D({{0, 0}, {60, 144}, {0, 169}, {-60, 25}, {0, 0}})));
  return 0;
}
