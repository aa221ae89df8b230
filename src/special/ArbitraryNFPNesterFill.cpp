// The hole filling of the free-angle nester: holes of a host part filled suite by suite, the free
// remnants of each hole handed to the later suites, and the one-shape and remnant entries
// (contract in ArbitraryNFPNester.h).
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include <polyclipping/clipper.hpp>

#include "blocknest/BlockNester.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"
#include "special/ArbitraryNFPNester.h"

namespace quorvan {

namespace {

// Fills the holes of a host part, or a single free region, with parts and returns them as a block.
// The entry methods at the end set FWithOffset and FCluster before anything else runs, because the
// helpers read this shared state instead of taking it as arguments. NestInRemnant chooses a method
// for one plain region, NestInVHRemnant does so for remnants that may have holes of their own, and
// SecondNest places single parts in what is left. After a suite has been placed, CutPlaced
// subtracts its parts from the region and the result becomes the container for the next suite.
// FRestAmt carries the remaining part count into and out of the placement routines.
constexpr double QuarterTurn = std::numbers::pi / 2.0;
constexpr double HoleShrinkStep = 0.03490658503988659;  // 2 degrees

// The positive fill rule used in CutPlaced depends on the winding direction, so each path is
// brought to a known one first.
void Orient(TPath& Path, bool CounterClockwise) {
  if (ClipperLib::Orientation(Path) != CounterClockwise) ClipperLib::ReversePath(Path);
}

// The job stop of the packers, or the stop request of the worker thread calling.
bool Stopped() { return RectNestStopped(); }

// Works on a copy, so the polygons owned by the shape keep their own position.
TVHPolygonList Turned(const TVHPolygonList& Polygons, double Radian) {
  TVHPolygonList out = Polygons;
  for (TVHPolygon& p : out) p.Rotate(Radian);
  return out;
}

// The group stores pointers to the parts, not new parts, so the parts have to outlive it.
void AddGroup(TNestedPartGroupList& Groups, const TNestedParts& Placed) {
  Groups.push_back(std::make_unique<TGroup<TNestedPart*>>(Placed.Items()));
}

std::unique_ptr<THoleFilledBlock> NewBlock(TNestPartShape* Shape) {
  return std::make_unique<THoleFilledBlock>(Shape->NestDocument(), Shape->GetGapDist());
}

// Takes the groups into the block; null when only the host (or nothing) is in it.
std::unique_ptr<THoleFilledBlock> Finish(std::unique_ptr<THoleFilledBlock> Block,
                                         std::unique_ptr<TNestedPartGroupList> Groups, std::int32_t Least) {
  // Least counts the host as well: the hole entries pass 2, so a block with one part in it gives
  // null, while NestRemnant passes 0 and gets a block back even when nothing was placed.
  if (Block->NestedParts().Count() < Least) return nullptr;
  if (!Groups->empty()) {
    Block->SetCoedged(std::move(Groups));
    Block->SetIsCommoned(true);
  }
  if (!Block->NestedParts().Empty()) Block->RenewShape();
  return Block;
}

}  // namespace

// The larger of the two gaps wins: a shape gap of 2 with a job gap of 3 gives 3.
double TArbitraryNFPNester::SpacingOf(TNestPartShape* Shape) const {
  return std::max(Shape->GetGapDist(), FNestParam.PartGapDist);
}

// FWithOffset has to be set before this call, since it decides whether the holes are shrunk. The
// initial polygons are preferred to the current ones, and a host with neither gives an empty list,
// so nothing is filled.
TVPolyline2DList TArbitraryNFPNester::GetInnersAndSort(TNestPartShape* Host) {
  TVPolyline2DList holes;
  const TVHPolygon* source = nullptr;
  if (const TVHPolygonList* init = Host->GetInitPolygons(); init != nullptr && !init->Empty())
    source = &(*init)[0];
  else if (const TVHPolygonList* polygons = Host->GetPolygons(); polygons != nullptr && !polygons->Empty())
    source = &(*polygons)[0];
  if (source == nullptr) return holes;
  const bool unshrunk = !FWithOffset && FNestParam.CoedgeAll;
  // Polyline 0 is the outer boundary, so the holes start at 1.
  for (std::size_t i = 1; i < source->Count(); ++i) {
    if (unshrunk) {
      holes.Add((*source)[i]);
      continue;
    }
    TVPolyline2DList list;
    // Shrinking by the spacing keeps fillers that far from the hole's edge. A hole for which the
    // offset yields nothing is dropped, so the result can hold fewer entries than the host has
    // holes.
    if (TPolyOffsetter::OffsetSimplePolyline2((*source)[i], -SpacingOf(Host), list, 0, false, HoleShrinkStep) > 0)
      holes.Add(list.front());
  }
  holes.SortByArea(false);
  return holes;
}

// Subtracts the grown outlines of the placed parts from Subject and regroups the rest into
// polygons with holes. Placed must not be empty when FWithOffset is set, because the spacing is
// read from its first part; both callers return early on an empty list. Subject must have its
// outer paths counter-clockwise and its holes clockwise.
TVHPolygonList TArbitraryNFPNester::CutPlaced(TPaths Subject, const TNestedParts& Placed) const {
  // The distance is in integer units. With 100000 units to 1.0, a spacing of 0.5 grows each part
  // by 50000 + 50 = 50050 units; without offset the growth is a thin 100 units.
  const double offset =
      FWithOffset ? std::nearbyint(SpacingOf(Placed.First()->Part()) * IntScale) + 50.0 : 100.0;
  TPaths clip;
  for (const TNestedPart* part : Placed) {
    TPath path = TPathUtils::CreatePath(part->Outline());
    // Fewer than three points enclose no area, so there is nothing to cut away.
    if (path.size() < 3) continue;
    Orient(path, true);
    ClipperLib::ClipperOffset grower(2.0, 0.25);
    grower.AddPath(path, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    TPaths grown;
    grower.Execute(grown, offset);
    clip.insert(clip.end(), grown.begin(), grown.end());
  }
  // With the positive rule, overlapping grown parts simply merge in the clip, and a clockwise hole
  // in the subject brings the winding down to 0 and stays empty.
  const TPaths rest = TClipperUtils::Difference(Subject, clip, ClipperLib::pftPositive, ClipperLib::pftPositive);
  TVHPolygonList out;
  for (const TPaths& group : NormalizePaths(rest)) out.Add(TPathUtils::CreateHPolygon(group));
  return out;
}

TVHPolygonList TArbitraryNFPNester::GetRemain(const TVPolyline2D& Region, const TNestedParts* Placed) const {
  if (Placed == nullptr || Placed->Empty()) return TVHPolygonList({TVHPolygon(Region)});
  TPath subject = TPathUtils::CreatePath(Region);
  Orient(subject, true);
  return CutPlaced(TPaths{subject}, *Placed);
}

TVHPolygonList TArbitraryNFPNester::GetVHSRemain(const TVHPolygonList& Remnant, const TNestedParts* Placed) const {
  if (Placed == nullptr || Placed->Empty()) return Remnant;
  TPaths subject;
  for (const TVHPolygon& polygon : Remnant)
    for (std::size_t i = 0; i < polygon.Count(); ++i) {
      TPath path = TPathUtils::CreatePath(polygon[i]);
      if (path.size() < 3) continue;
      // The first path of a polygon is its outline and the others are holes. Opposite windings
      // keep the holes out of the free area; with equal windings they would count as free
      // material.
      Orient(path, i == 0);
      subject.push_back(std::move(path));
    }
  return CutPlaced(std::move(subject), *Placed);
}

// Amount is the number of parts still wanted and is lowered by what gets placed. FCluster may be
// null, in which case single parts are nested. Second allows a further pass with single parts
// after a group was nested.
std::unique_ptr<TNestedParts> TArbitraryNFPNester::NestInRemnant(const TVPolyline2D& Region, TNestPartShape* Shape,
                                                                 std::int32_t& Amount, bool Second) {
  const std::uint8_t feature = Shape->GetShapeFeature();
  if (Region.IsRect(false) && feature != 2) {
    // NestWithRect takes its limit from FRestAmt and lowers it there, so the count is copied in
    // before the call and back out after it.
    FRestAmt = Amount;
    std::unique_ptr<TNestedParts> placed = NestWithRect(Region, Shape);
    Amount = FRestAmt;
    return placed;
  }
  if (feature == 3 && PolySimilarToCircle(Region)) {
    std::unique_ptr<TNestedParts> placed = NestWithCircleInCircle(Region, Shape, Amount);
    // The circle routine gets the count by value, so the deduction has to be made here.
    Amount -= placed->Count();
    return placed;
  }
  const TVHPolygonList container({TVHPolygon(Region)});
  const double fill = Shape->GetFillRatio();
  TNestPartShape* unit = Shape;
  // Nesting a group instead of the single shape depends on the fill ratio. At 0.48, feature 5
  // passes its limit of 0.45 and may use a group, while feature 4 fails its limit of 0.5 and stays
  // single. From 0.9 upwards the single shape is used whatever the feature.
  if ((feature != 5 || fill > 0.45) && (feature != 4 || fill > 0.5) && fill < 0.9 && FCluster != nullptr) {
    if (FCluster->BestArrayGroup() != nullptr)
      unit = FCluster->BestArrayGroup();
    else if (FCluster->FirstRegularGroup() != nullptr)
      unit = FCluster->FirstRegularGroup();
  }
  const bool group = unit != Shape;
  // The ratio tells the shared placement code whether a unit is a group or a single part.
  // SecondNest sets it back to 1.
  FRatio = group ? 2 : 1;
  const std::int32_t saved = Amount;
  auto best = std::make_unique<TNestedParts>(true);
  for (std::int32_t r = 0; r < 4; ++r) {
    // A group is tried at 0 and 90 degrees only, a single shape at up to four quarter turns within
    // its rotation limit. A stop request ends the search and keeps the best result so far.
    if (Stopped() || (r > 1 && group) || r > Shape->RotLimit()) break;
    const TNFP nfp = TPartsPackNFP::CalcNFP(Turned(*unit->GetPolygons(), r * QuarterTurn), container, true, ntFine);
    if (nfp.Paths.empty()) continue;
    // Each rotation starts again from the full count; otherwise a later trial would be limited by
    // what an earlier, possibly discarded one had used.
    FRestAmt = saved;
    TPathsList regions = NormalizePaths(nfp.Paths);
    std::unique_ptr<TNestedParts> placed = PlaceParts(&regions, unit, r * QuarterTurn);
    // The strict comparison keeps the earlier rotation on a tie, and Amount follows the winning
    // trial alone.
    if (placed->Count() > best->Count()) {
      best = std::move(placed);
      Amount = FRestAmt;
    }
  }
  // Groups can leave gaps that still take a single part, so the region left by the best trial is
  // searched again with the shape itself.
  if (group && Amount > 0 && !Stopped() && Second) {
    std::unique_ptr<TNestedParts> more = SecondNest(GetRemain(Region, best.get()), Shape, Amount);
    best->AddRange(*more);
  }
  return best;
}

std::unique_ptr<TNestedParts> TArbitraryNFPNester::NestInVHRemnant(const TVHPolygonList& Remnant,
                                                                   TNestPartShape* Shape, std::int32_t& Amount) {
  const TVHPolygon* largest = nullptr;
  double largestArea = 0.0;
  for (const TVHPolygon& polygon : Remnant) {
    // NestInRemnant takes one closed outline, so polygons with holes are left to SecondNest.
    if (polygon.Count() > 1) continue;
    const double area = std::fabs(polygon.Area());
    if (area > largestArea) {
      largest = &polygon;
      largestArea = area;
    }
  }
  // The full search pays off only in a roomy piece: with a hull area of 50, the largest plain
  // polygon must exceed 500. Smaller remnants go straight to SecondNest.
  if (largest != nullptr && largestArea > 10.0 * Shape->GetHullArea() && largest->Count() == 1) {
    // Second is false because the follow-up pass below covers the whole remnant, not just this one
    // polygon.
    std::unique_ptr<TNestedParts> placed = NestInRemnant(largest->Outer(), Shape, Amount, false);
    if (Amount > 0) {
      std::unique_ptr<TNestedParts> more = SecondNest(GetVHSRemain(Remnant, placed.get()), Shape, Amount);
      placed->AddRange(*more);
    }
    return placed;
  }
  return SecondNest(Remnant, Shape, Amount);
}

// Tries the single shape in all remnant polygons at once, at up to four quarter turns, and keeps
// the turn that places the most parts. Amount changes only when something was placed.
std::unique_ptr<TNestedParts> TArbitraryNFPNester::SecondNest(const TVHPolygonList& Remnant, TNestPartShape* Shape,
                                                              std::int32_t& Amount) {
  FRatio = 1;
  const std::int32_t saved = Amount;
  TVHPolygonList outlines = *Shape->GetPolygons();
  auto best = std::make_unique<TNestedParts>(true);
  if (Remnant.Empty()) return best;
  for (std::int32_t r = 0; r < 4; ++r) {
    if (Stopped() || r > Shape->RotLimit()) break;
    const TNFP nfp = TPartsPackNFP::CalcNFP(outlines, Remnant, true, ntFine);
    // The turn is made before the empty check so that the outlines stay in step with r; skipping
    // it on an empty NFP would pair the next angle with the wrong outline.
    outlines = Turned(outlines, QuarterTurn);
    if (nfp.Paths.empty()) continue;
    FRestAmt = saved;
    std::unique_ptr<TNestPartBlock> block = RegularNest1(nfp.Paths, Shape, r * QuarterTurn, FWithOffset, saved);
    if (block && block->NestedParts().Count() > best->Count()) {
      best = std::make_unique<TNestedParts>(true);
      for (const TNestedPart* part : block->NestedParts())
        best->Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans(), part->Radian()));
      Amount = FRestAmt;
    }
  }
  return best;
}

// Runs the suites one after another over all holes. The caller's suite list is reordered in place,
// but its amounts are not lowered, as the loop works on a local count. A missing cluster throws,
// which discards the block built so far.
std::unique_ptr<THoleFilledBlock> TArbitraryNFPNester::NestFillHole(TNestPartShape* Host, TNestPartSuiteList* Suites,
                                                                    TGroupClusterDict* Clusters, bool WithOffset) {
  if (Host == nullptr || Suites == nullptr || Suites->empty()) return nullptr;
  if (Clusters == nullptr) throw ENestError("NestFillHole: no group cluster for the filling shape");
  FWithOffset = WithOffset;
  Suites->SortByHullArea();
  const TVPolyline2DList holes = GetInnersAndSort(Host);
  std::unique_ptr<THoleFilledBlock> block = NewBlock(Suites->front().Part);
  // The host goes in first, unmoved and unturned, so the fillers share its coordinates.
  Host->GenerateNestedParts(nullptr, TPoint2D(0, 0), 0.0, block->NestedParts());
  auto groups = std::make_unique<TNestedPartGroupList>();
  // Entry h is the free area of hole h; the later suites rely on this matching order.
  std::vector<TVHPolygonList> remnants;
  for (std::size_t s = 0; s < Suites->size(); ++s) {
    TNestPartShape* part = (*Suites)[s].Part;
    std::int32_t amount = (*Suites)[s].Suite;
    FCluster = Clusters->Groups(part);
    if (FCluster == nullptr) throw ENestError("NestFillHole: no group cluster for the filling shape");
    for (std::size_t h = 0; h < holes.size(); ++h) {
      if (s > 0 && h >= remnants.size()) break;
      if (amount < 1 || TBlockNester::IsTerminated()) break;
      if (s == 0) {
        std::unique_ptr<TNestedParts> placed = NestInRemnant(holes[h], part, amount, true);
        remnants.push_back(GetRemain(holes[h], placed.get()));
        if (!WithOffset && !placed->Empty()) AddGroup(*groups, *placed);
        block->NestedParts().AddRange(*placed);
      } else {
        std::unique_ptr<TNestedParts> placed = NestInVHRemnant(remnants[h], part, amount);
        if (placed->Empty()) continue;
        remnants[h] = GetVHSRemain(remnants[h], placed.get());
        if (!WithOffset && placed->Count() >= 2) AddGroup(*groups, *placed);
        block->NestedParts().AddRange(*placed);
      }
    }
    // The first suite can run out before the last hole. With three holes and all parts used in the
    // first, one remnant exists, and the other two holes are added whole so that later suites can
    // still use them.
    if (s == 0)
      for (std::size_t h = remnants.size(); h < holes.size(); ++h) remnants.push_back(GetRemain(holes[h], nullptr));
  }
  return Finish(std::move(block), std::move(groups), 2);
}

// Amount is a local count shared by all holes: what one hole uses is no longer available to the
// next. The pass with single parts after a group runs only when WithOffset is set.
std::unique_ptr<THoleFilledBlock> TArbitraryNFPNester::NestFillHole(TNestPartShape* Host, TNestPartShape* Filler,
                                                                    TGroupCluster* Cluster, bool WithOffset,
                                                                    std::int32_t Amount) {
  if (Cluster == nullptr) throw ENestError("NestFillHole: no group cluster for the filling shape");
  if (Host == nullptr || Filler == nullptr) return nullptr;
  FWithOffset = WithOffset;
  FCluster = Cluster;
  const TVPolyline2DList holes = GetInnersAndSort(Host);
  std::unique_ptr<THoleFilledBlock> block = NewBlock(Filler);
  Host->GenerateNestedParts(nullptr, TPoint2D(0, 0), 0.0, block->NestedParts());
  auto groups = std::make_unique<TNestedPartGroupList>();
  for (const TVPolyline2D& hole : holes) {
    if (Amount < 1 || TBlockNester::IsTerminated()) break;
    std::unique_ptr<TNestedParts> placed = NestInRemnant(hole, Filler, Amount, WithOffset);
    if (!WithOffset && placed->Count() >= 2) AddGroup(*groups, *placed);
    block->NestedParts().AddRange(*placed);
  }
  return Finish(std::move(block), std::move(groups), 2);
}

// There is no host here, so the block holds the placed parts alone, in the coordinates of Region.
std::unique_ptr<THoleFilledBlock> TArbitraryNFPNester::NestRemnant(const TVPolyline2D& Region, TNestPartShape* Shape,
                                                                   TGroupCluster* Cluster, bool WithOffset,
                                                                   std::int32_t Amount) {
  if (Cluster == nullptr) throw ENestError("NestRemnant: no group cluster for the filling shape");
  FCluster = Cluster;
  FWithOffset = WithOffset;
  std::unique_ptr<TNestedParts> placed = NestInRemnant(Region, Shape, Amount, WithOffset);
  std::unique_ptr<THoleFilledBlock> block = NewBlock(Shape);
  auto groups = std::make_unique<TNestedPartGroupList>();
  if (!WithOffset && placed->Count() >= 2) AddGroup(*groups, *placed);
  block->NestedParts().AddRange(*placed);
  return Finish(std::move(block), std::move(groups), 0);
}

}  // namespace quorvan
