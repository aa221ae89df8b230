/*
 * Fills one space with rectangle-shaped parts level by level, running a greedy search under
 * several strategies and keeping the best result. Both entry runs build an owning start list, hand
 * it to the two-mode comparison and turn the winner into a block. Within a level an aligned step
 * stacks copies along no-fit regions and a leaning step adds tilted ones; the two share one amount
 * list, so whichever runs second sees only what the first left over. Working plates merely borrow
 * the candidate parts, so a list must outlive the plate that shows it.
 */
#include "blocknest/MultiRectPriorityNest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "blocknest/RectLeaningNest.h"
#include "containers/RTree.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/HoleNFPList.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/geometry/PathNormalize.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double MaxDouble = std::numeric_limits<double>::max();
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The working plate of one step: the parts before it (groups as their member parts, which this
// guard owns) on a scratch plate that releases them unfreed.
class TWorkingPlate {
 public:
  TWorkingPlate(TNestDocument* Doc, const TRect2D& Rect) : FScratch(Doc, Rect) {}
  void Add(TNestedPart* Part) {
    if (dynamic_cast<TNestPartGroup*>(Part->Part()) != nullptr) {
      // FMembers grows with each group, so only entries from this index on are new; without it the
      // members of earlier groups would go onto the plate again.
      const std::int32_t from = FMembers.Count();
      Part->Part()->GenerateNestedParts(nullptr, Part->Trans(), Part->Radian(), FMembers);
      for (std::int32_t i = from; i < FMembers.Count(); ++i) FScratch.Add(FMembers[i]);
    } else {
      FScratch.Add(Part);
    }
  }
  void Add(const TNestedParts& Parts) {
    for (TNestedPart* p : Parts) Add(p);
  }
  TNestPlate& Plate() { return FScratch.Plate(); }

 private:
  TNestedParts FMembers{true};  // outlives the scratch plate (declared first)
  TScratchPlate FScratch;
};

TRect2D BoxOf(const TNestedParts& A, const TNestedParts& B) {
  TRect2D box = A.BoundBox();
  box.Extend(B.BoundBox());
  return box;
}

void AppendClones(const TNestedParts& From, TNestedParts& To) {
  for (const TNestedPart* p : From) To.Add(p->Clone());
}

}  // namespace

// Keeps a reference to AttachTranses, so that map must outlive the nester, while the space and the
// rectangles are copied. The division drops the remainder: 7 copies over 2 plates become 3 per
// plate. FParts and FShapes grow together, so an entry's Id indexes both.
TMultiRectPriorityNest::TMultiRectPriorityNest(const TNestRectList& Rects, const TNestingRectMap& RectMap,
                                               const TNestingAttachTranses& AttachTranses, const TNestSpace& Space,
                                               double Gap)
    : FShape2TransesDict(AttachTranses), FSpace(Space), FGap(Gap), FWithOffSet(Gap != 0.0) {
  for (std::size_t i = 0; i < Rects.size(); ++i) {
    TNestRect r = Rects[i];
    r.Id = static_cast<std::int32_t>(i);
    if (FSpace.Ratio > 1) r.Amount /= FSpace.Ratio;
    FParts.push_back(r);
    TNestPartShape* shape = nullptr;
    if (!RectMap.TryGetValue(static_cast<std::int32_t>(i), shape) || shape == nullptr)
      throw ENestError("RectMap has no shape for rectangle " + std::to_string(i));
    FShapes.push_back(shape);
  }
  FNestDoc = TBlockNester::GetDoc(AttachTranses);
  if (FNestDoc == nullptr) throw ENestError("Get NestDocument Err");
  ConstructPriorityRects();
}

// Several rectangles may share one shape. Each shape therefore enters the sorted list once and its
// rectangles are gathered afterwards; listing it twice would put those rectangles into the levels
// twice. Priorities 1, 1, 3 give two levels.
void TMultiRectPriorityNest::ConstructPriorityRects() {
  TNestPartShapes sorted;
  for (TNestPartShape* s : FShapes)
    if (sorted.IndexOf(s) < 0) sorted.Add(s);
  sorted.SortByNestPriority();
  std::int32_t priority = 0;
  for (std::int32_t k = 0; k < sorted.Count(); ++k) {
    TNestPartShape* shape = sorted[k];
    // The emptiness test opens the first level even when its priority is 0, the value the variable
    // starts with.
    if (FPriorityRects.empty() || shape->GetNestPriority() != priority) {
      FPriorityRects.emplace_back();
      priority = shape->GetNestPriority();
    }
    for (std::size_t i = 0; i < FShapes.size(); ++i)
      if (FShapes[i] == shape) FPriorityRects.back().push_back(FParts[i]);
  }
}

bool TMultiRectPriorityNest::IsTerminated(const TNestRectList& Rects, std::int32_t N) {
  std::int64_t sum = 0;
  for (const TNestRect& r : Rects) sum += r.Amount;
  return sum > N;
}

std::unique_ptr<TNestPartBlock> TMultiRectPriorityNest::MakeBlock(const TNestedParts& Parts) const {
  if (Parts.Empty()) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(FNestDoc, FGap, FSpace.Width(), FSpace.Height());
  block->SetCutRatio(FSpace.Ratio);
  for (const TNestedPart* p : Parts) block->AddMember(p->Part(), p->Trans(), p->Radian());
  return block;
}

std::unique_ptr<TNestPartBlock> TMultiRectPriorityNest::RunNestWithNested(const TNestedParts& Parts) {
  if (FPriorityRects.empty()) return nullptr;
  auto parts = std::make_unique<TNestedParts>(true);
  const TRect2D box = Parts.BoundBox();
  // A box whose upper-left corner is (5, 80) in a space 100 high moves by (-5, 20). An empty list
  // has no valid box and gets no shift.
  const TPoint2D move = box.IsValid() ? TPoint2D(0.0, FSpace.Height()) - box.XMinYMax() : TPoint2D();
  for (const TNestedPart* p : Parts)
    parts->Add(std::make_unique<TNestedPart>(nullptr, p->Part(), p->Trans() + move, p->Radian()));
  // The given parts belong to no level, so nesting starts at level 0 here; RunNest starts at 1
  // because the bisection nest has already used level 0.
  NestRectsNFP(parts, 0);
  return MakeBlock(*parts);
}

std::unique_ptr<TNestPartBlock> TMultiRectPriorityNest::RunNest() {
  if (FPriorityRects.empty()) return nullptr;
  auto parts = std::make_unique<TNestedParts>(true);
  NestRectsBinary(FPriorityRects.front(), *parts);
  NestRectsNFP(parts, 1);
  return MakeBlock(*parts);
}

void TMultiRectPriorityNest::NestRectsBinary(const TNestRectList& Rects, TNestedParts& Added) {
  TNestedRects nested;
  TBlockNester::MultiRectBinarySearchAreaNest(Rects, SpaceRect(), FGap, 0, nested);
  for (const TNestedRect& placed : nested) {
    // The id of a placed rectangle is read as a position in Rects, not as an index into FShapes;
    // the shape is reached through the Id of the entry at that position. In a level holding
    // entries 4 and 7, position 1 leads to shape 7.
    const std::int32_t pos = placed.NestRect.Id;
    if (pos < 0 || pos >= static_cast<std::int32_t>(Rects.size())) continue;
    TNestPartShape* shape = FShapes[static_cast<std::size_t>(Rects[static_cast<std::size_t>(pos)].Id)];
    TPoint2D trans;
    FShape2TransesDict.TryGetValue(shape, trans);
    std::unique_ptr<TNestedParts> made = TBlockNester::GenerateNestedParts(shape, placed, trans, 0.0, false);
    if (made) Added.AddRange(*made);
  }
}

void TMultiRectPriorityNest::NestRectsNFP(std::unique_ptr<TNestedParts>& Parts, std::int32_t Start) {
  std::unique_ptr<TNestedParts> byX = NestRectsNFP(*Parts, Start, 0);
  std::unique_ptr<TNestedParts> byBox = NestRectsNFP(*Parts, Start, 1);
  const double a0 = byX->Area(), a1 = byBox->Area();
  bool takeBox;
  // Areas count as equal within a relative 1e-5: at 1,000,000 a difference below 10 is decided by
  // the boxes. When both areas are 0 this strict test fails and the x mode is taken.
  if (std::fabs(a0 - a1) < 1e-5 * std::max(a0, a1)) {
    takeBox = !(byX->BoundBox().AreaAbs() < byBox->BoundBox().AreaAbs());
  } else {
    takeBox = a1 > a0;
  }
  Parts = takeBox ? std::move(byBox) : std::move(byX);
}

std::unique_ptr<TNestedParts> TMultiRectPriorityNest::NestRectsNFP(const TNestedParts& Parts, std::int32_t Start,
                                                                  std::int32_t Mode) {
  auto result = std::make_unique<TNestedParts>(true);
  AppendClones(Parts, *result);
  std::vector<TRect2D> boxes;
  for (const TNestedPart* p : *result) boxes.push_back(p->BoundBox());
  for (std::size_t level = static_cast<std::size_t>(std::max(Start, 0)); level < FPriorityRects.size(); ++level) {
    TNestedParts addedA(true), addedB(true);
    {
      TNestRectList rects = FPriorityRects[level];
      std::vector<TRect2D> boxesA = boxes;
      NestOneRectsNFPXYAlign(rects, *result, addedA, Mode);
      // The leaning search knows occupied ground only from the boxes, so the aligned parts just
      // added must be entered before it runs. The other variant needs no such step, because the
      // aligned search works on the parts themselves.
      for (const TNestedPart* p : addedA) boxesA.push_back(p->BoundBox());
      NestOneRectsNFPLeaning(rects, *result, addedA, boxesA);
    }
    {
      TNestRectList rects = FPriorityRects[level];
      std::vector<TRect2D> boxesB = boxes;
      NestOneRectsNFPLeaning(rects, *result, addedB, boxesB);
      NestOneRectsNFPXYAlign(rects, *result, addedB, Mode);
    }
    TNestedParts& kept = addedA.Area() >= addedB.Area() ? addedA : addedB;
    for (const TNestedPart* p : kept) boxes.push_back(p->BoundBox());
    result->AddRange(kept);
  }
  return result;
}

// For each rectangle, computes a run of copies at 0 and at 90 degrees against the same plate,
// commits the better run and repeats until the amount is used up or neither angle fits. A
// committed run holds at least one part, so the loop ends. The amount left is written back for the
// step that follows.
void TMultiRectPriorityNest::NestOneRectsNFPXYAlign(TNestRectList& Rects, const TNestedParts& Parts,
                                                    TNestedParts& Added, std::int32_t Mode) {
  TWorkingPlate plate(FNestDoc, SpaceRect());
  plate.Add(Parts);
  plate.Add(Added);
  for (TNestRect& rect : Rects) {
    std::int32_t amount = rect.Amount;
    while (amount > 0) {
      TNestedParts l0(true), l90(true);
      PlaceAlongNFP(rect, 0.0, amount, plate.Plate(), Added.Empty() ? Parts : Added, l0);
      PlaceAlongNFP(rect, std::numbers::pi / 2.0, amount, plate.Plate(), Added.Empty() ? Parts : Added, l90);
      if (l0.Empty() && l90.Empty()) break;
      // Lower is better. Mode 0 compares the x of the first part's centroid, mode 1 the box around
      // everything placed plus the run. An empty run scores the maximum, so it loses to a run with
      // parts; equal scores go to 90 degrees.
      auto score = [&](const TNestedParts& l) {
        if (l.Empty()) return MaxDouble;
        if (Mode == 0) {
          const TNestedPart* first = l.First();
          return first->Part()->Gravity(first->Radian() * RadToDeg).x + first->Trans().x;
        }
        TRect2D box = BoxOf(Parts, Added);
        box.Extend(l.BoundBox());
        return box.AreaAbs();
      };
      TNestedParts& taken = score(l90) <= score(l0) ? l90 : l0;
      amount -= taken.Count();
      // New parts are reached through Added from this index on, so nothing depends on what
      // AddRange leaves in the source list. They must be on the plate before the next pass, which
      // would otherwise not see them as occupied.
      const std::int32_t from = Added.Count();
      Added.AddRange(taken);
      for (std::int32_t i = from; i < Added.Count(); ++i) plate.Add(Added[i]);
    }
    rect.Amount = amount;
  }
}

// Takes the regions from left to right and stacks copies downward from each one's left top point.
// Out ends up with fewer than N when the regions run out, and stays empty without geometry or a
// feasible region.
void TMultiRectPriorityNest::PlaceAlongNFP(const TNestRect& Rect, double A, std::int32_t N, TNestPlate& Plate,
                                           const TNestedParts& Placed, TNestedParts& Out) const {
  TNestPartShape* shape = FShapes[static_cast<std::size_t>(Rect.Id)];
  TNestGeometricPack* pack = shape->GetGeometricInfo();
  if (pack == nullptr || N <= 0) return;
  const TNFP nfp = shape->GetNestEngine().CalcPartPackAllNFP(*pack, A, Plate, ntFine, FWithOffSet, true, false);
  if (nfp.Paths.empty()) return;
  TPathsList regions = NormalizePaths(nfp.Paths);
  std::stable_sort(regions.begin(), regions.end(), [](const TPaths& a, const TPaths& b) {
    const TIntPoint pa = a.empty() ? TIntPoint() : TPathUtils::LeftTopPoint(a.front());
    const TIntPoint pb = b.empty() ? TIntPoint() : TPathUtils::LeftTopPoint(b.front());
    return pa.X < pb.X || (pa.X == pb.X && pa.Y < pb.Y);
  });
  const double degrees = A * RadToDeg;
  DeletePartHoleNFP(regions, Plate, *shape, degrees, nullptr);
  if (regions.empty()) return;

  const bool useTree = regions.size() > 1;
  TRTree<std::int32_t> tree(8);
  const TRect2D shapeBox = shape->BoundBoxOfAngle(degrees);
  // Region coordinates are integers, 100000 to one plate unit: height 40 with gap 2 gives a step
  // of 4,200,000. The tolerance is the gap on the same scale, but at least half a unit.
  const auto step = static_cast<TCInt>(std::nearbyint((shapeBox.Height() + FGap) * 100000.0));
  const auto tolerance = std::max<TCInt>(50000, static_cast<TCInt>(std::nearbyint(FGap * 100000.0)));
  const double plateTop = Plate.BoundBox().ymax;
  std::int32_t left = N;
  for (const TPaths& region : regions) {
    if (left <= 0) break;
    if (region.empty() || region.front().empty()) continue;
    TIntPoint p = TPathUtils::LeftTopPoint(region.front(), tolerance);
    TPoint2D shift;
    const TNestedPart* last = !Out.Empty() ? Out.Last() : (Placed.Empty() ? nullptr : Placed.Last());
    // The small downward shift applies only after a part of the same shape and angle, and only
    // when the copy's top stays more than 0.1 below the plate's top. It changes the placed
    // position alone; p stays unshifted for the region test.
    if (last != nullptr && last->Part() == shape && std::fabs(last->Radian() - A) < 1e-4 &&
        p.Y / 100000.0 + shapeBox.ymax < plateTop - 0.1)
      shift = TPoint2D(0.0, -0.0012);
    while (true) {
      const TPoint2D pos(p.X / 100000.0 + shift.x, p.Y / 100000.0 + shift.y);
      const TRect2D box = shapeBox.Offset(pos);
      // Copies of one region are a step apart, but those of different regions can meet, hence the
      // tree when there are several. The box grows by slightly less than the gap: with gap 2 it
      // grows by 1.998, so a neighbour 2 away is no hit. A hit ends this region, not the others.
      if (useTree && !tree.Search(box.InflatedRect(FGap - 0.002), 1e-6).empty()) break;
      Out.Add(std::make_unique<TNestedPart>(nullptr, shape, pos, A));
      if (useTree) tree.Insert(Out.Count() - 1, box);
      p.Y -= step;
      --left;
      if (left <= 0 || TPathUtils::RelationWithPoint(region, p) == 2) break;
    }
  }
}

// Adds copies of one rectangle kind at one angle per call. Boxes must already cover everything
// placed; the new copies are not entered here, so a caller that goes on must add their boxes
// itself, as NestRectsNFP does for the variant it keeps.
void TMultiRectPriorityNest::NestOneRectsNFPLeaning(TNestRectList& Rects, const TNestedParts&, TNestedParts& Added,
                                                    std::vector<TRect2D>& Boxes) {
  if (!(FNestDoc->FNestParam.AngleStep < 90)) return;
  std::int32_t index = -1;
  double angle = 0.0;
  std::vector<TPoint2D> points;
  if (!TRectLeaningNest::FindLeaningPos(Boxes, Rects, SpaceRect(), FGap, index, angle, points)) return;
  TNestRect& rect = Rects[static_cast<std::size_t>(index)];
  rect.Amount -= static_cast<std::int32_t>(points.size());
  TNestPartShape* shape = FShapes[static_cast<std::size_t>(rect.Id)];
  TVPolyline2D outline = TVPolyline2D::FromRect(shape->BoundBox());
  outline.Rotate(angle);
  // The found points refer to the lower-left corner of the turned rectangle's box, so each
  // translation subtracts that corner. With a reference of (-2, 0), the point (20, 5) gives the
  // translation (22, 5).
  const TPoint2D reference = outline.BoundBox().MinPoint();
  for (const TPoint2D& p : points) Added.Add(std::make_unique<TNestedPart>(nullptr, shape, p - reference, angle));
}

}  // namespace quorvan
