// Circle blocks of one circle-like part and multi-circle blocks over plates (see CircleNester.h).
#include "blocknest/CircleNester.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "blocknest/CirclePackingOptimizer.h"
#include "coedge/AutoCoedge.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/circlepack/EqualCircles.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Clock.h"

namespace quorvan {

namespace {

constexpr std::uint8_t CircleRectBlock = 5;
constexpr std::uint8_t CirclePlateBlock = 33;

// The thresholds that judge a packing and the cut to the amount both go through here, so one
// useTotal flag keeps them on the same number.
std::int32_t AmountOf(TNestPartShape* Shape, bool useTotal) { return useTotal ? Shape->GetTotal() : Shape->GetAmount(); }

// In the default rounding mode halves go to the even number, so 2.5 becomes 2 and 3.5 becomes 4.
std::int32_t Nearest(double x) { return static_cast<std::int32_t>(std::nearbyint(x)); }

// The kind 5 block of the positions on a Width × Height plate: cut to the amount after sorting,
// commoned for a zero gap, outline built, then adjusted for common edges by the parameters' mode.
// Nil when no position is left.
std::unique_ptr<TNestPartBlock> RectCircleBlock(TVPoint2DList Positions, TNestPartShape* Shape, bool useTotal,
                                                double Gap, double Width, double Height, const TNsParam& NestParam) {
  const std::int32_t amount = AmountOf(Shape, useTotal);
  if (Positions.empty() || amount <= 0) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(Shape->NestDocument(), Gap, Width, Height);
  // Sorting comes before the cut, so the positions dropped are the last in sorted order rather
  // than the last ones packed. The sort tolerance is a hundredth of the part's width, at most 1: a
  // width of 40 gives 0.4, a width of 250 gives 1.
  if (amount < static_cast<std::int32_t>(Positions.size())) {
    block->FIsFull = false;
    SortPtList(Positions, std::min(1.0, Shape->BoundBox().Width() / 100.0));
    Positions.resize(static_cast<std::size_t>(amount));
  }
  for (const TPoint2D& p : Positions) block->AddMember(Shape, p, 0.0);
  if (Gap < 1e-12) block->SetIsCommoned(true);
  block->GetPolygons();
  block->SetRotCount(1);
  block->FBlockType = CircleRectBlock;
  // Runs only if no common-edge groups exist yet. Mode 1 adjusts in any case, mode 0 only when the
  // block was built with the parameters' own part gap, to within 1e-4.
  if (block->CoedgedGroups().empty()) {
    const std::int32_t mode = GetCoedgeType(NestParam);
    if (mode == 1 || (mode == 0 && TMathUtils::SameValue(NestParam.PartGapDist, Gap, 1e-4)))
      AdjustToCommon(block.get(), NestParam);
  }
  return block;
}

}  // namespace

// ---- TCircleNester

TVPoint2DList TCircleNester::MaxCirclePaking(const TRect2D& PlateRect, double Radius, double Gap) {
  // The work area starts at the origin whatever the plate's position, so the centres are relative
  // to the plate's lower left corner.
  const TRect2D work(0.0, 0.0, PlateRect.Width(), PlateRect.Height());
  TMaxCirclePacking packer(work, Radius, 0.0, Gap);
  TVPoint2DList positions;
  if (packer.TryMaxFill() > 0) positions = packer.Centers();
  return positions;
}

TVPoint2DList TCircleNester::MaxCirclePaking(const TRect2D& PlateRect, TNestPartShape* AShape, double Gap) {
  // Only shapes of feature 3 are packed by their covering circle; others get an empty list, which
  // the callers turn into no block.
  if (AShape == nullptr || AShape->GetShapeFeature() != 3) return {};
  TPoint2D c;
  // CoverCircle returns the radius and writes the centre to c. With c at (5, 5), a packed centre
  // of (20, 30) becomes the translation (15, 25).
  const double r = AShape->CoverCircle(c);
  TVPoint2DList positions = MaxCirclePaking(PlateRect, r, Gap);
  // A copy translated by centre − c has its covering circle on the packed one.
  for (TPoint2D& p : positions) p = p - c;
  return positions;
}

// Rejects a packing when the job has too few parts for the plate. A failure inside the packer is
// logged and answered with an empty list, so callers see it as nothing packed.
TVPoint2DList TCircleNester::CirclePaking(const TRect2D& PlateRect, TNestPartShape* AShape, bool useTotal,
                                          double Gap) {
  TVPoint2DList positions;
  try {
    positions = MaxCirclePaking(PlateRect, AShape, Gap);
  } catch (...) {
    TCerr::W("Error in FUNC[TCircleNester.CirclePaking]");
    CmdLogln("0 3 TCircleNester.CirclePaking");
    return {};
  }
  const auto n = static_cast<std::int32_t>(positions.size());
  if (n > 2) {
    const std::int32_t amount = AmountOf(AShape, useTotal);
    // Here n is what the plate can hold. For n = 100 at least 5 parts are needed; for n = 50 the
    // share rounds to 2, so the demand for more than 2 decides and 3 are needed. Packings of one
    // or two circles skip the test.
    if (!(amount > 2 && amount >= Nearest(0.05 * n))) positions.clear();
  }
  return positions;
}

TVPoint2DList TCircleNester::CirclePaking(TNestPlate* APlate, TNestPartShape* AShape, bool useTotal, double Gap) {
  return CirclePaking(APlate->BoundBox(), AShape, useTotal, Gap);
}

// Leaves the packing to a registered service, working on a temporary part and plate built from the
// shape's first polygon and the plate's original box. An empty list comes back when the service or
// the polygons are absent.
TVPoint2DList TCircleNester::CircleOptimize(TNestPlate* APlate, TNestPartShape* AShape, bool useTotal,
                                            double /*Gap*/) {
  const std::shared_ptr<ICirclePackingOptimizer> optimizer =
      AppSys().GetService<ICirclePackingOptimizer>(IID_ICirclePackingOptimizer);
  if (!optimizer || APlate == nullptr || AShape == nullptr) return {};
  const TVHPolygonList* polygons = AShape->GetPolygons();
  if (polygons == nullptr || polygons->Empty()) return {};
  const std::int32_t amount = AmountOf(AShape, useTotal);
  std::unique_ptr<TNestPart> part = TNestPart::CreateTemp(AShape->NestDocument(), (*polygons)[0], amount,
                                                          AShape->GetGapDist());
  TNestPlate plate(APlate->NestDocument(), APlate->OriginalBoundBox(), APlate->GetGapDist(), false, 0.0, nullptr);
  TVPoint2DList positions = optimizer->PackCircles(plate, *part);
  const auto n = static_cast<std::int32_t>(positions.size());
  // Much stricter than the test in CirclePaking: the amount must nearly fill the plate. For n = 10
  // the 90 percent rule asks for 9; for n = 30 the n - 2 rule asks for 28. The two rules meet at n
  // = 20.
  if (n > 2 && !(amount >= n - 2 && amount >= Nearest(0.9 * n))) positions.clear();
  return positions;
}

// Accepts rectangular plates only, because RectCircleBlock describes the plate by width and height
// alone. An empty position list from either packer ends as nil there.
std::unique_ptr<TNestPartBlock> TCircleNester::CircleNest(TNestPlate* APlate, TNestPartShape* AShape, bool useTotal,
                                                          double Gap, const TNsParam& NestParam, bool useOpt) {
  if (APlate == nullptr || AShape == nullptr || !APlate->IsRect()) return nullptr;
  TVPoint2DList positions =
      useOpt ? CircleOptimize(APlate, AShape, useTotal, Gap) : CirclePaking(APlate, AShape, useTotal, Gap);
  const TRect2D box = APlate->BoundBox();
  return RectCircleBlock(std::move(positions), AShape, useTotal, Gap, box.Width(), box.Height(), NestParam);
}

std::unique_ptr<TNestPartBlock> TCircleNester::CircleNest(const TRect2D& PlateRect, TNestPartShape* AShape,
                                                          bool useTotal, double Gap, const TNsParam& NestParam) {
  if (AShape == nullptr) return nullptr;
  return RectCircleBlock(CirclePaking(PlateRect, AShape, useTotal, Gap), AShape, useTotal, Gap, PlateRect.Width(),
                         PlateRect.Height(), NestParam);
}

// Packs into a round plate, which the block describes by its enclosing square of side 2R. Unlike
// the rectangular case, surplus positions are cut in the packer's own order, without sorting.
std::unique_ptr<TNestPartBlock> TCircleNester::CircleNest(double PlateRadius, TNestPartShape* AShape, bool useTotal,
                                                          double Gap, const TNsParam& /*NestParam*/) {
  if (AShape == nullptr || AShape->GetShapeFeature() != 3) return nullptr;
  TPoint2D c;
  const double r = AShape->CoverCircle(c);
  TVPoint2DList positions;
  TCircleInCircleNest packer(PlateRadius, r, Gap, 0.0);
  packer.Nest(positions);
  const std::int32_t amount = AmountOf(AShape, useTotal);
  if (positions.empty() || amount <= 0) return nullptr;
  const double size = 2.0 * PlateRadius;
  auto block = std::make_unique<TNestPartBlock>(AShape->NestDocument(), Gap, size, size);
  if (amount < static_cast<std::int32_t>(positions.size())) {
    block->FIsFull = false;
    positions.resize(static_cast<std::size_t>(amount));
  }
  // Centres are relative to the plate's centre, which lies at (R, R) in the block's frame.
  const TPoint2D centre(PlateRadius, PlateRadius);
  // For R = 100, a circle packed at the plate's centre and c = (5, 5), the translation is (95,
  // 95).
  for (const TPoint2D& p : positions) block->AddMember(AShape, centre + p - c, 0.0);
  // A circle plate's block takes no part in common cutting, whatever its gap.
  block->SetIsCommoned(false);
  block->SetRotCount(1);
  block->FBlockType = CirclePlateBlock;
  block->SetPlate(size, size);
  return block;
}

// ---- TMultiCircleNester

std::unique_ptr<TNestedParts> TMultiCircleNester::GenerateNestedParts(const TRect2D& PlateRect,
                                                                      const TNestPartShapes& AShapes,
                                                                      const TCircleCenters& CircleCenters,
                                                                      const std::vector<TCornerPlacement>& Placements) {
  auto parts = std::make_unique<TNestedParts>();
  const double H = PlateRect.Height();
  // Kind is used as an index without a check, so the placements must already be limited to valid
  // kinds, as MultiCircleGreedyBlockGen does.
  for (const TCornerPlacement& p : Placements) {
    TNestPartShape* shape = AShapes[p.Kind];
    TPoint2D centre;
    CircleCenters.TryGetValue(shape, centre);
    // The packer's y is turned over against the plate height before the circle's centre is taken
    // off. On a plate 1000 high, (50, 50) with a centre of (10, 10) becomes (40, 940).
    parts->Add(std::make_unique<TNestedPart>(nullptr, shape, TPoint2D(p.x, H - p.y) - centre, 0.0));
  }
  return parts;
}

// Estimates how many entries of Spaces are needed, walking them in order until their area exceeds
// 1.25 times the circles' area. For a need of 100 and entries of 60 the sums are 60, 120 and 180,
// so the answer is 3. If the area never suffices, every entry is counted.
std::int32_t TMultiCircleNester::CalPlateNum(const TNestSpaceList& Spaces, const std::vector<double>& Radii,
                                             const std::vector<std::int32_t>& Counts) {
  double need = 0.0;
  for (std::size_t i = 0; i < std::min(Radii.size(), Counts.size()); ++i)
    need += std::numbers::pi * Radii[i] * Radii[i] * Counts[i];
  double sum = 0.0;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < Spaces.Count(); ++i) {
    // The area counts all plates of an entry, while count rises by one per entry, matching the
    // walk that makes one block per entry.
    sum += Spaces[i].Area() * Spaces[i].Ratio;
    ++count;
    if (sum > 1.25 * need) break;
  }
  return count;
}

// Packs one plate and answers a block without cut ratio or block type; the callers set what they
// need. Radii, Counts and AShapes must share one order, because a placement's Kind is used as the
// index into AShapes.
std::unique_ptr<TNestPartBlock> TMultiCircleNester::MultiCircleGreedyBlockGen(
    const TRect2D& PlateRect, const std::vector<double>& Radii, const std::vector<std::int32_t>& Counts,
    const TNestPartShapes& AShapes, const TCircleCenters& CircleCenters, double Gap, std::int32_t MainStrategy,
    std::int32_t BudgetMs) {
  // The first shape supplies the document for the block below, so an empty list has to leave here.
  if (AShapes.Empty()) return nullptr;
  TCirclePacking packer(PlateRect, Gap, Radii, Counts);
  switch (MainStrategy) {
    case 0:
      packer.Packing(3, BudgetMs);
      break;
    case 1:
      packer.PackingWithSingleCircle(3, BudgetMs);
      break;
    case 2:
      packer.CircleNestSpecial(BudgetMs);
      break;
    default:
      break;
  }
  std::vector<TCornerPlacement> placements;
  // Drops placements whose kind has no shape, which keeps the indexing in GenerateNestedParts
  // within range.
  for (const TCornerPlacement& p : packer.ResultTranslation())
    if (p.Kind >= 0 && p.Kind < AShapes.Count()) placements.push_back(p);
  if (placements.empty()) return nullptr;
  std::unique_ptr<TNestedParts> parts = GenerateNestedParts(PlateRect, AShapes, CircleCenters, placements);
  auto block = std::make_unique<TNestPartBlock>(AShapes[0]->NestDocument(), Gap, PlateRect.Width(), PlateRect.Height());
  TNestedParts& members = block->NestedParts();
  while (!parts->Empty()) members.Add(parts->Extract(0));
  return block;
}

// Handles a single space with a fixed budget of 10 seconds. The circle counts are passed on
// undivided and the block then gets the space's Ratio as cut ratio, so they are read as amounts
// for one plate.
std::unique_ptr<TNestPartBlock> TMultiCircleNester::MultiCircleNestGreedy(
    const TNestSpace& ASpace, const TNestPartShapes& AShapes, const TCircleCenters& CircleCenters,
    const std::vector<double>& CircleRadiusList, const std::vector<std::int32_t>& CircleNumList, double AGap,
    std::int32_t MainStrategy) {
  std::unique_ptr<TNestPartBlock> block = MultiCircleGreedyBlockGen(ASpace.Rect, CircleRadiusList, CircleNumList,
                                                                    AShapes, CircleCenters, AGap, MainStrategy, 10000);
  if (block) block->SetCutRatio(ASpace.Ratio);
  return block;
}

// Gives the packing time for the next plate. A limit of -1 uses fixed times that shrink as slow
// runs add up; any other limit is in minutes, of which 80 percent is shared among the plates still
// expected.
std::int32_t TMultiCircleNester::PlateBudgetMs(std::int32_t MainStrategy, std::int32_t NestTimeLimit,
                                               std::int64_t ElapsedMs, std::int32_t Needed, std::int32_t Made,
                                               std::int32_t Slow) {
  if (NestTimeLimit == -1) {
    if (Slow >= 10) return 3000;
    // For strategies other than 0 the time falls evenly from 8000 ms without slow runs to 3000 ms
    // at 9, which joins the fixed 3000 from 10 on. With 4 slow runs it is 5778.
    return MainStrategy == 0 ? 5000 : 8000 - (5000 * Slow) / 9;
  }
  // A limit of 2 minutes gives 96000 ms; with 16000 elapsed, 5 plates needed and 1 made, the share
  // is 80000 / 4 = 20000. The divisor is held at 1 or more because the plates made can reach or
  // pass the estimate.
  const std::int64_t share = (static_cast<std::int64_t>(NestTimeLimit) * 48000 - ElapsedMs) /
                             std::max<std::int64_t>(Needed - Made, 1);
  // A spent share still gives each plate a second of packing; the stop flag ends the walk.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(share, 1000, 60000));
}

// Walks the spaces in order and lowers CircleNumList in place, so on return it holds the circles
// still unplaced. CircleRadiusList, CircleNumList and AShapes must use the same order of kinds.
void TMultiCircleNester::MultiCircleMultiPlateNestGreedy(const TNestSpaceList& ASpaceList,
                                                         const TNestPartShapes& AShapes,
                                                         const TCircleCenters& CircleCenters,
                                                         const std::vector<double>& CircleRadiusList,
                                                         std::vector<std::int32_t>& CircleNumList, double Gap,
                                                         std::int32_t MainStrategy, TNestPartBlockList& CircleBlocks,
                                                         std::int32_t NestTimeLimit) {
  TDictionary<TNestPartShape*, std::int32_t> shapeIndex;
  // A shape listed twice keeps its first index, so its usage is always taken from that kind.
  for (std::int32_t i = 0; i < AShapes.Count(); ++i)
    if (!shapeIndex.ContainsKey(AShapes[i])) shapeIndex.Add(AShapes[i], i);
  const TStopwatch watch = TStopwatch::StartNew();
  std::int32_t slow = 0;
  std::int32_t made = 0;
  const std::int32_t needed = CalPlateNum(ASpaceList, CircleRadiusList, CircleNumList);
  const auto countOf = [&](std::int32_t k) -> std::int32_t& { return CircleNumList[static_cast<std::size_t>(k)]; };
  const auto kinds = static_cast<std::int32_t>(CircleNumList.size());
  // Lowers every kind's count by the block's usage of its shape times times.
  const auto deduct = [&](TNestPartBlock& block, std::int32_t times) {
    for (const auto& entry : block.GetShapeUsed()) {
      std::int32_t k = -1;
      if (shapeIndex.TryGetValue(entry.first, k) && k < kinds) countOf(k) -= entry.second * times;
    }
  };
  // The usage fits the counts: every used shape is a kind and uses no more than is left of it.
  const auto fits = [&](TNestPartBlock& block) {
    for (const auto& entry : block.GetShapeUsed()) {
      std::int32_t k = -1;
      if (!shapeIndex.TryGetValue(entry.first, k) || k >= kinds || entry.second > countOf(k)) return false;
    }
    return true;
  };

  for (std::int32_t s = 0; s < ASpaceList.Count(); ++s) {
    if (TCirclePacking::Stopped()) break;
    // Ends the walk once no kind has circles left; an empty count list ends it at once.
    if (std::all_of(CircleNumList.begin(), CircleNumList.end(), [](std::int32_t c) { return c <= 0; })) break;
    const TNestSpace& space = ASpaceList[s];
    std::vector<std::int32_t> counts = CircleNumList;
    if (space.Ratio == 1) {
      const std::int64_t code = RectangleSizeCode(space.Rect);
      TNestPartBlock* again = nullptr;
      for (TNestPartBlock* block : CircleBlocks.Blocks())
        if (block->CutRatio() == 1 && block->GetSizeCode() == code && fits(*block)) {
          again = block;
          break;
        }
      if (again != nullptr) {
        deduct(*again, 1);
        ++made;
        continue;
      }
    } else if (space.Ratio > 1) {
      // One block serves all plates of the entry, so each plate gets an equal whole share: 25
      // circles on 4 plates give 6 each. The deduction below then takes 24, and 1 stays for later
      // spaces.
      for (std::int32_t& c : counts) c /= space.Ratio;
    }
    const std::int32_t budget =
        PlateBudgetMs(MainStrategy, NestTimeLimit, watch.ElapsedMilliseconds(), needed, made, slow);
    const TStopwatch run = TStopwatch::StartNew();
    std::unique_ptr<TNestPartBlock> block = MultiCircleGreedyBlockGen(space.Rect, CircleRadiusList, counts, AShapes,
                                                                      CircleCenters, Gap, MainStrategy, budget);
    // Counted before the nil check, so a slow run that placed nothing also shortens later budgets
    // when there is no time limit.
    if (run.ElapsedMilliseconds() > 2000) ++slow;
    if (!block) continue;
    block->SetCutRatio(space.Ratio);
    block->FBlockType = MainStrategy == 0 ? 30 : 31;
    // The reference is taken before the pointer moves into the list, because the count deduction
    // still needs the block.
    TNestPartBlock& added = *block;
    CircleBlocks.AddBlock(std::move(block));
    ++made;
    // Must follow SetCutRatio: the usage per plate is multiplied by the number of plates the block
    // stands for.
    deduct(added, added.CutRatio());
  }
}

}  // namespace quorvan
