// The special-shape nester's frame: creation, the entry NestSpec with its order of layouts and the
// finishing of the kept block, the angle checks of both classes (see Special90.h).
#include "special/Special90.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "blocknest/BlockNester.h"
#include "coedge/AutoCoedge.h"
#include "grouping/Orientation.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/rectpack/NestRect.h"
#include "platform/rtl/NestError.h"
#include "regular/Regular90.h"

namespace quorvan {

namespace {

// Fills one plate with copies of one shape by running several layouts and keeping the block with
// more parts. NestSpec first stores the plate size, gap, angle and box in fields that the layouts
// share, so those methods rely on it having run. Virtual calls let the arbitrary-angle class
// replace single layouts and angle checks while the sequence stays the same. The column plate
// helper keeps placed parts alive for as long as its temporary plate refers to them.
constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The shortest edge between consecutive points of the first outline of the first polygon; the
// closing edge from the last point back to the first is not measured (rings are stored closed,
// so that is the last stored segment). 0 without such an edge.
double ShortestEdge(TNestPartShape& Shape) {
  const TVHPolygonList* polygons = Shape.GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return 0.0;
  const TVPolyline2D& outline = (*polygons)[0].Outer();
  // A closed ring repeats its first point, which is left out here: a triangle stored as 4 points
  // gives n = 3, so the loop measures edges 0-1 and 1-2.
  const std::size_t n = outline.IsClosed(1e-9) ? outline.Count() - 1 : outline.Count();
  double shortest = 0.0;
  bool any = false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double d = outline[i].DistanceTo(outline[i + 1]);
    if (!any || d < shortest) shortest = d;
    any = true;
  }
  return shortest;
}

// FAng in gradians, rounded half to even, is a multiple of 100.
bool OnQuarterTurn(double Radian) {
  // Rounding gives a tolerance of about half a gradian: 90.4 degrees is 100.44 gradians, rounds to
  // 100 and passes, while 91 degrees gives 101 and fails.
  const double g = std::nearbyint(Radian * 200.0 / Pi);
  return std::fmod(g, 100.0) == 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Temporary plate of the turned columns

TColumnPlate::TColumnPlate(TNestDocument* NestDocument, const TRect2D& Rect)
    : FParts(std::make_unique<TNestedParts>(true)), FScratch(std::make_unique<TScratchPlate>(NestDocument, Rect)) {}

// The plate has to go first, while FParts still owns the parts registered on it.
TColumnPlate::~TColumnPlate() { FScratch.reset(); }

TNestedPart* TColumnPlate::Add(std::unique_ptr<TNestedPart> Part) {
  // The list takes ownership before the plate sees the raw pointer, so the part stays owned if the
  // plate's Add raises.
  TNestedPart* part = FParts->Add(std::move(Part));
  FScratch->Add(part);
  return part;
}

std::unique_ptr<TNestedParts> TColumnPlate::Release() {
  // From here FScratch is null, so Add and Plate must not be called again.
  FScratch.reset();
  // A fresh empty list replaces the one handed over, because Count and Parts dereference FParts
  // without a null test.
  return std::exchange(FParts, std::make_unique<TNestedParts>(true));
}

// ---------------------------------------------------------------------------------------------
// Creation

TSpecial90::TSpecial90(const TNsParam& NestParam)
    : FNestParam(NestParam), FCoedgeList(std::make_unique<TNestedPartGroupList>()) {
  // Only a starting value: NestSpec sets the flag again from its Gap argument.
  FWithOffset = !NestParam.CanCoedge || NestParam.CheckSafeGap;
}

TSpecial90::~TSpecial90() = default;

std::unique_ptr<TSpecial90> TSpecial90::Create(const TNsParam& NestParam) {
  // The constructor is protected, so std::make_unique could not reach it.
  return std::unique_ptr<TSpecial90>(new TSpecial90(NestParam));
}

TSpecialArbitrary::TSpecialArbitrary(const TNsParam& NestParam) : TSpecial90(NestParam) {}

TSpecialArbitrary::~TSpecialArbitrary() = default;

std::unique_ptr<TSpecial90> TSpecialArbitrary::Create(const TNsParam& NestParam) {
  return std::unique_ptr<TSpecial90>(new TSpecialArbitrary(NestParam));
}

// ---------------------------------------------------------------------------------------------
// The entry

std::unique_ptr<TNestPartBlock> TSpecial90::NestSpec(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                     TGroupCluster* Groups) {
  // Tested before any field is written, so a refused call leaves the nester as it was.
  if (Plate == nullptr || Shape == nullptr) throw ENestError("Wrong Input");
  FX = Plate->GetWidth();
  FY = Plate->GetLength();
  FGap = Gap;
  FShape = Shape;
  FWithOffset = Gap >= 1e-6;
  FWide = Shape->MabbEdgeVec(true).Length();
  FMinLen = ShortestEdge(*Shape);
  FAng = orientation::CalcShapeRegularAng(Shape, FWithOffset);
  FShapeBound = Shape->BoundBoxOfAngle(FAng * RadToDeg);
  const double boundArea = FShapeBound.AreaAbs();
  // Share of the box that the hull covers, e.g. 50 / 100 = 0.5; a degenerate box gives 0, which
  // fails the 0.17 test below.
  FAngleRatio = boundArea > 1e-12 ? Shape->GetHullArea() / boundArea : 0.0;
  // The frame as it stands now comes back on every path that leaves by an exception.
  const double x = FX, y = FY, ang = FAng;
  const TRect2D bound = FShapeBound;
  try {
    std::unique_ptr<TNestPartBlock> result = NestWithRegularGroup(Plate, Shape, Gap, Groups);
    if (FNestParam.StrategyLevel > 0) {
      // Takes the layout as a callable, so that after termination it is not even computed.
      const auto next = [&result](auto&& Layout) {
        if (!TBlockNester::IsTerminated()) KeepMorePartsBlock(result, Layout());
      };
      next([&] { return Cao_Nest(); });
      next([&] { return Cao_Nest2(); });
      const std::uint8_t feature = Shape->GetShapeFeature();
      if (feature != 4 && feature != 5 && FAngleRatio > 0.17) {
        next([&] { return CriticalGroupArrayNest(Plate, Shape, FGap); });
        next([&] { return Ori_180NestVer(true); });
        next([&] { return Ori_180NestHor(true); });
        next([&] { return Sing_180NestVer(); });
        next([&] { return Sing_180NestHor(); });
        FAng += Pi / 2.0;
        // The box must follow the turned angle, since the area test below reads it; FAngleRatio
        // keeps its value from the first angle.
        FShapeBound = Shape->BoundBoxOfAngle(FAng * RadToDeg);
        next([&] { return Ori_180NestVer(true); });
        next([&] { return Ori_180NestHor(true); });
        if (FX * FY / FShapeBound.AreaAbs() < 40.0 && Shape->MabbRatio() > 0.5) {
          next([&] {
            const TRect2D box = Shape->BoundBox();
            const TNestRect item(999, 0, TRect2D(0.0, 0.0, box.Width(), box.Height()));
            // The offset moves the shape's box to the origin, where the item lies: a box from (5,
            // -2) to (15, 4) gives a 10 × 6 item and the offset (-5, 2).
            return TBlockNester::SingleBlockGen(TRect2D(0.0, 0.0, FX, FY), item, Gap, Shape, -box.MinPoint(), 1,
                                                0.0, false);
          });
        }
      }
    }
    if (result && result->NestedParts().Empty()) result.reset();
    if (result) {
      result->FBlockType = 8;
      FinishSingleKindBlock(*result, Plate->BoundBox().Height(), FGap, FNestParam,
                            [this](TNestPartBlock& B) { AdjustCommon(B); });
    }
    return result;
  } catch (...) {
    FX = x;
    FY = y;
    FAng = ang;
    FShapeBound = bound;
    throw;
  }
}

void TSpecial90::AdjustCommon(TNestPartBlock& Block) { AdjustToCommon(&Block, FNestParam); }

// ---------------------------------------------------------------------------------------------
// Angle checks and layouts without a body in this class

bool TSpecial90::CheckAng() { return OnQuarterTurn(FAng); }

void TSpecial90::DealWithAng() {
  FToBreak = !OnQuarterTurn(FAng);
  // Needs FShape, and is stored even when the angle has already set FToBreak.
  FRatio = FShape->GetFillRatio();
  FToBreak = FToBreak || FRatio < 0.5;
}

std::unique_ptr<TNestPartBlock> TSpecial90::Cao_Nest() { return nullptr; }
std::unique_ptr<TNestPartBlock> TSpecial90::Cao_Nest2() { return nullptr; }

bool TSpecialArbitrary::CheckAng() { return true; }

void TSpecialArbitrary::DealWithAng() {
  // FRatio holds the MABB ratio here, not the fill ratio of the base class, and FAng plays no
  // part; a ratio of exactly 0.5 does not break.
  FRatio = FShape->MabbRatio();
  FToBreak = FRatio < 0.5;
}

}  // namespace quorvan
