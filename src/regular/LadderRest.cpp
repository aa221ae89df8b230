/*
 * Weighs grids of group cells against a ladder of known part count. Each trial grid hands its
 * leftover width and height to the strip routine, which lays the ladder on temporary plates along
 * the top and right edges. During the search only counts, strip blocks and positions are kept;
 * cells become real parts once a winner is known, and the built block is counted again before it
 * is accepted.
 */
#include "regular/LadderRest.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/Regular90.h"

namespace quorvan {

namespace {

std::unique_ptr<TNestPartBlock> StripLadder(const TLadderRestContext& Context, double w, double h,
                                            bool TryOriginalAngle, bool TryRot90) {
  // Written as negated comparisons so that NaN fails too. A leftover smaller than the gap arrives
  // here as a negative size, such as 3 − 5 = −2.
  if (!(w > 1e-9) || !(h > 1e-9)) return nullptr;
  TNestPlate plate(Context.Plate->NestDocument(), TRect2D(0.0, 0.0, w, h), 0.0);
  return LadderNestOnPlate(Context, &plate, TryOriginalAngle, TryRot90);
}

std::int32_t PartsOf(const std::unique_ptr<TNestPartBlock>& Block) {
  return Block == nullptr ? 0 : Block->NestedParts().Count();
}

TPoint2D StripPosition(const TPoint2D& At, const std::unique_ptr<TNestPartBlock>& Block) {
  if (Block == nullptr) return At;
  const TRect2D b = Block->NestedParts().BoundBox();
  // Corrects only an overhang to the left or below: a block starting at −0.5 moves by 0.5, one
  // starting at 0.3 stays where it is.
  return At + TPoint2D(std::max(0.0, -b.xmin), std::max(0.0, -b.ymin));
}

}  // namespace

std::unique_ptr<TNestPartBlock> LadderNestOnPlate(const TLadderRestContext& Context, TNestPlate* Plate,
                                                  bool TryOriginalAngle, bool TryRot90) {
  if (Plate == nullptr) return nullptr;
  const TRect2D box = Plate->BoundBox();
  if (!box.IsValid()) return nullptr;
  TLadderSettings settings = Context.Settings;
  settings.TryOriginalAngle = TryOriginalAngle;
  settings.TryRot90 = TryRot90;
  double x = 0.0, y = 0.0;
  auto block = LadderNest(Plate, Context.Shape, Context.Gap, settings, x, y);
  if (block == nullptr) return nullptr;
  const TRect2D parts = block->NestedParts().BoundBox();
  const TPoint2D o(parts.xmin - box.xmin, parts.ymin - box.ymin);
  if (std::fabs(o.x) <= 1e-6 && std::fabs(o.y) <= 1e-6) return block;
  // One common shift keeps the parts' relative positions: a plate box starting at x 10 and parts
  // starting at 10.2 move everything by −0.2.
  for (TNestedPart* part : block->NestedParts()) part->SetTrans(part->GetTranslation() - o);
  return block;
}

std::int32_t LadderAddRest(const TLadderRestContext& Context, double restX, double restY,
                           std::unique_ptr<TNestPartBlock>& Top, std::unique_ptr<TNestPartBlock>& Right) {
  TNestPartShape* shape = Context.Shape;
  const TRect2D b = shape->BoundBox();
  TPoint2D mass((b.xmin + b.xmax) / 2.0, (b.ymin + b.ymax) / 2.0);
  if (TVHPolygonList* polygons = shape->GetPolygons(); polygons != nullptr && polygons->begin() != polygons->end())
    mass = polygons->begin()->Outer().Gravity();
  // Direction from the box centre to the centre of gravity, rounded to quarter turns: 350° gives q
  // 4 (even), 80° gives 1 (odd). Without polygons both points coincide, the angle is 0 and q is
  // even.
  double theta = std::atan2(mass.y - (b.ymin + b.ymax) / 2.0, mass.x - (b.xmin + b.xmax) / 2.0);
  if (theta < 0.0) theta += 2.0 * std::numbers::pi;
  const auto q = static_cast<std::int64_t>(std::nearbyint(theta / (std::numbers::pi / 2.0)));
  const bool even = q % 2 == 0;
  const double gap = Context.Gap;
  double topW, topH, rightW, rightH;
  // The corner goes to the strip with the larger leftover. For X 100, Y 60, gap 2, restX 12 and
  // restY 7, the right strip is 10 × 60 and the top one 88 × 5.
  if (restX > restY) {
    rightW = restX - gap;
    rightH = Context.Y;
    topW = Context.X - restX;
    topH = restY - gap;
  } else {
    topW = Context.X;
    topH = restY - gap;
    rightW = restX - gap;
    rightH = Context.Y - restY;
  }
  Top = StripLadder(Context, topW, topH, even, !even);
  Right = StripLadder(Context, rightW, rightH, !even, even);
  return PartsOf(Top) + PartsOf(Right);
}

// Block has to come in empty: parts already in it would count towards the final comparison with
// Count, and a failure there clears them as well.
bool LadderOptWithRest(const TLadderRestContext& Context, std::int32_t Count, const TNestPartGroupList& Groups,
                       TNestPartBlock& Block) {
  const double gap = Context.Gap;
  const double shapeWidth = Context.Shape->GetWidth();
  std::int32_t best = Count;
  bool found = false;
  TNestPartGroup* bestGroup = nullptr;
  bool bestTurned = false;
  std::int32_t bestCols = 0, bestRows = 0;
  std::unique_ptr<TNestPartBlock> bestTop, bestRight;
  TPoint2D topAt, rightAt;
  for (TNestPartGroup* group : Groups.Items()) {
    for (const bool turned : {false, true}) {
      const TRect2D box = group->BoundBoxOfAngle(turned ? 90.0 : 0.0);
      const double w = box.Width(), h = box.Height();
      auto cols = static_cast<std::int32_t>(std::trunc((Context.X + gap) / (w + gap)));
      auto rows = static_cast<std::int32_t>(std::trunc((Context.Y + gap) / (h + gap)));
      double restX = (Context.X + gap) - cols * (w + gap);
      double restY = (Context.Y + gap) - rows * (h + gap);
      // Trades a column for a usable strip. With X 100, gap 2 and w 15, six columns leave restX 0;
      // giving one up leaves 17, hence a strip 15 wide.
      if (shapeWidth > restX && cols > 0) {
        --cols;
        restX += w + gap;
      }
      if (shapeWidth > restY && rows > 0) {
        --rows;
        restY += h + gap;
      }
      std::unique_ptr<TNestPartBlock> top, right;
      const std::int32_t total =
          group->ExpandedPartCount() * cols * rows + LadderAddRest(Context, restX, restY, top, right);
      if (total <= best) continue;
      best = total;
      found = true;
      bestGroup = group;
      bestTurned = turned;
      bestCols = cols;
      bestRows = rows;
      // Positions are read before the blocks are moved out below; a moved-from pointer is null and
      // would lose the overhang correction.
      topAt = StripPosition(TPoint2D(0.0, Context.Y + gap - restY), top);
      rightAt = StripPosition(TPoint2D(Context.X + gap - restX, 0.0), right);
      bestTop = std::move(top);
      bestRight = std::move(right);
    }
  }
  if (!found) return false;

  if (Context.ClearCoedges) Context.ClearCoedges();
  TNestedParts parts(true);
  const TRect2D box = bestGroup->BoundBoxOfAngle(bestTurned ? 90.0 : 0.0);
  const double radian = bestTurned ? std::numbers::pi / 2.0 : 0.0;
  for (std::int32_t r = 0; r < bestRows; ++r)
    for (std::int32_t c = 0; c < bestCols; ++c) {
      // Subtracting the box minimum puts the cell's lower-left corner on the grid point. With
      // width 15 and gap 2, the column with c = 5 starts at 84.999951.
      const TPoint2D at(c * (box.Width() + gap - 0.00001) + 0.000001 - box.xmin,
                        r * (box.Height() + gap - 0.00001) + 0.000001 - box.ymin);
      bestGroup->GenerateNestedParts(nullptr, at, radian, parts);
      Context.Nester->AddCoedge(bestGroup, parts);
    }
  if (bestTop != nullptr) bestTop->GenerateNestedPartsAndCoedgeInfo(nullptr, topAt, 0.0, parts, nullptr);
  if (bestRight != nullptr) bestRight->GenerateNestedPartsAndCoedgeInfo(nullptr, rightAt, 0.0, parts, nullptr);
  Block.NestedParts().AddRange(parts);
  Context.Nester->CombineCoedge(Block);
  // The search relied on ExpandedPartCount; what counts here is the number of parts actually
  // generated.
  if (Block.NestedParts().Count() > Count) return true;
  Block.NestedParts().Clear();  // the grid did not really hold more parts
  return false;
}

}  // namespace quorvan
