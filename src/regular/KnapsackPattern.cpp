// The two-knapsack layout of the quarter-turn nester: a block of one regular group as it stands,
// rows of the group turned a quarter above it and columns of the turned group beside it, the
// shares of the plate's height and width chosen by two one-dimensional knapsacks over the
// group's array steps; the free top corner filled by the same layout, and a corner copy of the
// shape turned to its L angle to make room for more copies.
//
// Contract of the unit:
// - Positions are where the placed copy's bounding box has its minimum corner. With BottomLeft
//   the block grows from the left edge (free corner top right); without it every box lies
//   mirrored left to right. Rows always grow from the bottom.
// - A count of turned copies below 0 (less room than one copy) is taken as 0 and the used length
//   valued with it. An array step of 1e-6 or less would divide by zero: the layout answers its
//   empty list. A group whose box (shrunk by 0.0001) does not fit gives the empty list too.
// - The entry answers null without a cluster, without regular groups or when no layout holds a
//   part; the winner of the runs (two anchors, two orientations, at most two groups) becomes the
//   block. Mirrored copies are added by no-fit polygons below FNfpNumLimit parts. The block's
//   members are moved so that their box starts at (0, 0) (the top-ups may lay copies left of or
//   below the origin).
// - CornerAdjust leaves the list as it was above 2 × FNfpNumLimit parts, without an L angle, for
//   a corner box larger than the frame, when the corner copy displaces more than four parts, and
//   when the filling ends with no more parts than before.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/ArrayInfo.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/Regular90.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

struct TKnapEntry {
  std::int32_t I = 0;
  std::int32_t J = 0;
  double V = 0.0;
};

// The length of n copies in a line.
double LineLen(double First, double Step, std::int32_t N) { return N == 0 ? 0.0 : First + Step * (N - 1); }

// How many copies fit in the room (may be negative when not even one fits).
std::int32_t CountIn(double Room, double First, double Step) {
  const double c = std::floor((Room - First) / Step + 1.0 + 1e-8);
  if (!std::isfinite(c)) return 0;
  return static_cast<std::int32_t>(std::clamp(c, -1.0e9, 1.0e9));
}

// Places a copy of the group so that its box at the angle has its minimum corner at Pos.
void PlaceAt(TNestPartGroup& Group, const TRect2D& BoxAtAngle, double Angle, const TPoint2D& Pos,
             TNestedParts& Target) {
  Group.GenerateNestedParts(nullptr, Pos - BoxAtAngle.MinPoint(), Angle, Target);
}

}  // namespace

std::unique_ptr<TNestPartBlock> TRegular90::TwoKnapsackAndCornerAdjust(TNestPlate* Plate, TGroupCluster* Groups,
                                                                       double Gap) {
  if (Groups == nullptr || Groups->RegularGroups().Empty()) return nullptr;
  TNestPartGroupList& regular = Groups->RegularGroups();
  const std::int32_t n = (FGuessNum < 15 && regular.Count() > 1) ? 2 : 1;
  const TRect2D plateBox = Plate != nullptr ? Plate->BoundBox() : TRect2D(0.0, 0.0, FX, FY);
  std::unique_ptr<TNestedParts> best;
  for (std::int32_t k = 0; k < n; ++k) {
    std::unique_ptr<TNestPartGroup> g = regular[k]->Clone();
    std::unique_ptr<TNestedParts> cand;
    for (int turn = 0; turn < 2; ++turn) {
      if (turn == 1) g->Rotate90();
      for (bool bottomLeft : {true, false}) {
        std::unique_ptr<TNestedParts> run = TwoKnapsackAndCornerAdjust(plateBox, *g, Gap, bottomLeft, true);
        KeepMorePartsList(cand, run);
      }
    }
    TNestPartShape* mirror = FShape->Mirror();
    if (cand && !cand->Empty() && mirror != nullptr && cand->Count() < FNfpNumLimit)
      AddByNfp(*cand, mirror, TRect2D(0.0, 0.0, FX, FY), FWithOffset, 0.0, 220, true);
    KeepMorePartsList(best, cand);
  }
  if (!best || best->Empty()) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), Gap, plateBox.Width(), plateBox.Height());
  block->NestedParts().AddRange(*best);
  MoveMembersToOrigin(block.get());
  return block;
}

std::unique_ptr<TNestedParts> TRegular90::TwoKnapsackAndCornerAdjust(const TRect2D& Plate, TNestPartGroup& Group,
                                                                     double Gap, bool BottomLeft, bool AddExt) {
  auto best = std::make_unique<TNestedParts>(true);
  const TRect2D box0 = Group.BoundBox();
  if (!Plate.Holds(box0.InflatedRect(-0.0001), 1e-6)) return best;
  const double W = Plate.Width();
  const double H = Plate.Height();
  const double gw = box0.Width();
  const double gh = box0.Height();
  const TArrayInfo info = Group.CalcArrayInfo(0.0, true, true, FWithOffset);
  double dx, dy;
  if (std::fabs(info.ArrayTrans1.x) > 1e-6) {
    dx = std::fabs(info.ArrayTrans1.x);
    dy = std::fabs(info.ArrayTrans2.y);
  } else {
    dx = std::fabs(info.ArrayTrans2.x);
    dy = std::fabs(info.ArrayTrans1.y);
  }
  if (!(dx > 1e-6) || !(dy > 1e-6)) return best;
  const TRect2D box90 = Group.BoundBoxOfAngle(90.0);

  std::vector<TKnapEntry> heights, widths;
  for (std::int32_t i = 0, last = CountIn(H, gh, dy); i <= last; ++i) {
    const std::int32_t j = std::max(0, CountIn(H - LineLen(gh, dy, i) - Gap, gw, dx));
    heights.push_back({i, j, LineLen(gh, dy, i) + Gap + LineLen(gw, dx, j)});
  }
  for (std::int32_t i = 0, last = CountIn(W, gw, dx); i <= last; ++i) {
    const std::int32_t j = std::max(0, CountIn(W - LineLen(gw, dx, i) - Gap, gh, dy));
    widths.push_back({i, j, LineLen(gw, dx, i) + Gap + LineLen(gh, dy, j)});
  }
  auto byLength = [](const TKnapEntry& a, const TKnapEntry& b) { return a.V > b.V; };
  std::stable_sort(heights.begin(), heights.end(), byLength);
  std::stable_sort(widths.begin(), widths.end(), byLength);

  for (std::size_t hi = 0; hi < std::min<std::size_t>(2, heights.size()); ++hi) {
    for (std::size_t wi = 0; wi < std::min<std::size_t>(2, widths.size()); ++wi) {
      const TKnapEntry& hE = heights[hi];
      const TKnapEntry& wE = widths[wi];
      auto cur = std::make_unique<TNestedParts>(true);
      for (std::int32_t r = 0; r < hE.I; ++r)
        for (std::int32_t c = 0; c < wE.I; ++c) {
          const double x = BottomLeft ? dx * c : W - LineLen(gw, dx, c + 1);
          PlaceAt(Group, box0, 0.0, TPoint2D(x, dy * r), *cur);
        }
      const double hU = LineLen(gh, dy, hE.I);
      const double wU = LineLen(gw, dx, wE.I);
      const std::int32_t across = CountIn(wU, gh, dy);
      for (std::int32_t r = 0; r < hE.J; ++r)
        for (std::int32_t c = 0; c < across; ++c) {
          const double x = BottomLeft ? dy * c : W - LineLen(gh, dy, c + 1);
          PlaceAt(Group, box90, HalfPi, TPoint2D(x, hU + Gap + dx * r), *cur);
        }
      const std::int32_t up = CountIn(H, gw, dx);
      for (std::int32_t r = 0; r < up; ++r)
        for (std::int32_t c = 0; c < wE.J; ++c) {
          const double x = BottomLeft ? wU + Gap + dy * c : W - wU - Gap - LineLen(gh, dy, c + 1);
          PlaceAt(Group, box90, HalfPi, TPoint2D(x, dx * r), *cur);
        }
      if (AddExt && !cur->Empty()) {
        const double extW = (hE.J > 0 && TMathUtils::CompareValue(wU, gh, 1e-6) >= 0)
                                ? W - LineLen(gh, dy, across) - Gap
                                : W;
        const double extH = (wE.J > 0 && TMathUtils::CompareValue(H, gw, 1e-6) >= 0)
                                ? H - std::max(LineLen(gw, dx, up), hU) - Gap
                                : H - hU - Gap;
        if (TMathUtils::CompareValue(extW * extH, box0.AreaAbs(), 1e-6) >= 0) {
          std::unique_ptr<TNestedParts> sub =
              TwoKnapsackAndCornerAdjust(TRect2D(0.0, 0.0, extW, extH), Group, Gap, BottomLeft, false);
          const TPoint2D shift = BottomLeft ? TPoint2D(W - extW, H - extH) : TPoint2D(0.0, H - extH);
          for (TNestedPart* part : *sub) part->SetTrans(part->Trans() + shift);
          cur->AddRange(*sub);
        }
        if (best->Empty() || cur->Count() > 0.8 * best->Count()) CornerAdjust(*cur, FShape, BottomLeft);
      }
      KeepMorePartsList(best, cur);
    }
  }
  return best;
}

void TRegular90::CornerAdjust(TNestedParts& Nested, TNestPartShape* Shape, bool TopRight) {
  if (Nested.Count() > 2.0 * FNfpNumLimit) return;
  double a = 0.0;
  if (!CalcRadian_L(a)) return;
  a = TopRight ? a + Pi : a - HalfPi;
  const TRect2D turned = Shape->BoundBoxOfAngle(a * RadToDeg);
  if (turned.Width() > FX || turned.Height() > FY) return;
  const TPoint2D corner = TopRight ? TPoint2D(FX - turned.xmax, FY - turned.ymax)
                                   : TPoint2D(-turned.xmin, FY - turned.ymax);
  const TRect2D zone = turned.Offset(corner).InflatedRect(-0.001);
  auto kept = std::make_unique<TNestedParts>(true);
  for (const TNestedPart* part : Nested)
    if (part->BoundBox().RelationWithRect(zone, 1e-6) == 0)
      kept->Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans(), part->Radian()));
  Shape->GenerateNestedParts(nullptr, corner, a, *kept);
  if (Nested.Count() - kept->Count() >= 4) return;
  AddByNfp(*kept, Shape, TRect2D(0.0, 0.0, FX, FY), FWithOffset, a, 220, true);
  if (kept->Count() > Nested.Count()) {
    Nested.Clear();
    Nested.AddRange(*kept);
  }
}

}  // namespace quorvan
