// Common-edge blocks from depth-first packings: the strips laid from the plate's top-left corner,
// closed up to their common-edge array step and pushed against the parts laid before by the
// common-edge chooser; and the depth-first generator for common-edge jobs (see BlockNester.h).
//
// Contract of the unit:
// - The strips' parts are placed in the engine on a working plate of the block's size while the
//   block is built; that plate and every placement on it are gone when the builder is left, on
//   every path, and no part keeps a link to it.
// - An attached strip is aligned to the strip before it before it is laid (also inside a chain of
//   attached strips), so strips never overlap where the packer kept them apart.
// - One chooser per call; no state between calls and no locks of its own.
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/RunnerSlot.h"
#include "coedge/AutoCoedge.h"
#include "coedge/CoedgeChooser.h"
#include "coedge/NeighbourPlate.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/GeometricPack.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/nfp/CoedgeInfo.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

using TPartGroup = TGroup<TNestedPart*>;

// Read through Current(), whose shared pointer keeps a factory alive for the build that fetched
// it, even when another one is set meanwhile.
TRunnerSlot<TCoedgeChooserFactory> ChooserFactory;  // clear: TCoedgeChooser itself

void Translate(TNestedParts& Parts, const TPoint2D& Move) {
  for (TNestedPart* p : Parts) p->SetTrans(p->Trans() + Move);
}

// The group borrows the parts; ownership stays with the list passed in.
TPartGroup AllOf(const TNestedParts& Parts) {
  TPartGroup g;
  for (TNestedPart* p : Parts) g.push_back(p);
  return g;
}

// The engine parts of the placed parts at their places, as one pack.
std::unique_ptr<TNestGeometricPack> PackOf(TNestEngine& Engine, const TNestedParts& Parts) {
  // Works on clones so that the parts' own geometry stays as it is. Rotation comes before
  // translation, because turning an already shifted pack would swing it away from its place. Parts
  // without geometry are left out, so the pack can come back empty.
  auto pack = std::make_unique<TNestGeometricPack>(Engine);
  for (TNestedPart* p : Parts) {
    TNestGeometricPack* own = p->Part()->GetGeometricInfo();
    if (own == nullptr) continue;
    std::unique_ptr<TNestGeometricPack> placed = own->Clone();
    placed->Rotate(p->Radian());
    placed->Translate(p->Trans());
    pack->AddRange(*placed);
  }
  return pack;
}

// Working state of one build. P and Aligned run parallel to Strips, index for index, so an empty
// strip still needs its entry. The builder fills this struct by position, so the order of the
// fields matters.
struct TStripBuilder {
  const TNestedRectsDFSList& Strips;
  const TNestingRectMap& RectMap;
  const TNsParam Param;
  double g;
  TNestDocument* Doc;
  std::vector<std::unique_ptr<TNestedParts>> P;
  std::vector<bool> Aligned;
  TPlateCoedgeInfo Groups;

  TNestPartShape* ShapeOf(const TNestedRect& R) const {
    TNestPartShape* shape = nullptr;
    if (!RectMap.TryGetValue(R.NestRect.Id, shape) || shape == nullptr)
      throw ENestError(Format("GenerateBlock: no shape for rectangle id %d", R.NestRect.Id));
    return shape;
  }

  void AddCommonGroups(TNestedParts& Parts) {
    TNestedPartGroupList found;
    AdjustToCommon(Parts, Param, found, -1.0);
    for (const auto& group : found) Groups.AddGroup(*group);
  }

  // Strip j next to strip j - 1, its own common cuts grouped first.
  void Align(std::size_t j) {
    // Needs j of at least 1. The flag is set before the early return, so an empty strip counts as
    // aligned too and no strip gets its common cuts grouped twice. The boxes are measured after
    // the grouping, so a shift made there is already counted.
    Aligned[j] = true;
    TNestedParts& Pj = *P[j];
    if (Pj.Empty() || P[j - 1]->Empty()) return;
    AddCommonGroups(Pj);
    const TRect2D Bj = Pj.BoundBox();
    const TRect2D Bp = P[j - 1]->BoundBox();
    const bool prevRow = Strips[j - 1].FIsRow;
    // Code 1 after a column gives true != false, hence below; code 2 after a row gives false !=
    // true, also below. Code 1 after a row and code 2 after a column go to the right.
    const bool below = (Strips[j].FLinkCode == 1) != prevRow;  // 1 after a column, 2 after a row
    // Below keeps the left edges flush, to the right keeps the tops flush. With Bp.ymin 400, g 5
    // and Bj.ymax 1000 the move is -605 and the new top lies at 395, one gap under the strip
    // before.
    if (below)
      Translate(Pj, TPoint2D(Bp.xmin - Bj.xmin, Bp.ymin - g - Bj.ymax));
    else
      Translate(Pj, TPoint2D(Bp.xmax + g - Bj.xmin, Bp.ymax - Bj.ymax));
  }
};

}  // namespace

void TBlockNester::SetCoedgeChooserFactory(TCoedgeChooserFactory Factory) { ChooserFactory.Set(std::move(Factory)); }

// Strips with link code 0 are laid at the free corner (ax, ay), closed up to their array step and,
// from the second strip on, shifted by the chooser against what already lies on the working plate.
// Other strips hang on their predecessor and travel with it. The common-cut groups gathered on the
// way go to the block at the end.
void TBlockNester::GenerateBlockDFSWithCoedge(const TNestedRectsDFSList& Strips, const TNestingRectMap& rectMap,
                                              const TNestingAttachTranses& attachTranses, const TNsParam& NestParam,
                                              TNestPartBlock& Block) {
  TStripBuilder S{Strips, rectMap, NestParam, NestParam.PartGapDist, Block.NestDocument(), {}, {}, {}};
  const double g = S.g;
  if (S.Doc == nullptr || S.Doc->FNestEngine == nullptr)
    throw ENestError("GenerateBlockDFSWithCoedge: the block has no document");
  TNestEngine& engine = *S.Doc->FNestEngine;
  const double W = Block.PlateX();
  const double H = Block.PlateY();
  const std::size_t n = Strips.size();

  // 1. The strips' parts and the layout's extent.
  TRect2D extent = TRect2D::Invalid();
  // Starting from the top-left corner keeps the extent valid even when no strip yields a part.
  extent.Extend(TPoint2D(0.0, H));
  for (const TNestedRectsDFS& strip : Strips) {
    auto parts = std::make_unique<TNestedParts>();
    for (const TNestedRect& rect : strip) {
      TNestPartShape* shape = S.ShapeOf(rect);
      const TPoint2D* attach = attachTranses.Find(shape);
      if (attach == nullptr) throw ENestError(Format("GenerateBlock: no shape for rectangle id %d", rect.NestRect.Id));
      std::unique_ptr<TNestedParts> made = GenerateNestedParts(shape, rect, *attach, 0.0, false);
      while (!made->Empty()) parts->Add(made->Extract(0));
    }
    if (!parts->Empty()) extent.Extend(parts->BoundBox());
    S.P.push_back(std::move(parts));
  }
  S.Aligned.assign(n, false);

  // 2. Chooser, working plate, corner offset, maps.
  const auto type = static_cast<std::uint8_t>(S.Param.CoedgeType);
  // The factory may also answer null; the built-in chooser then takes over with the same
  // arguments.
  std::unique_ptr<TCoedgeChooser> chooserOwned;
  if (const std::shared_ptr<const TCoedgeChooserFactory> factory = ChooserFactory.Current())
    chooserOwned = (*factory)(S.Doc, g, S.Param.CoedgeMinLength, S.Param.MaxCommonCount, type, true, 1.5 * g);
  if (!chooserOwned)
    chooserOwned = std::make_unique<TCoedgeChooser>(S.Doc, g, S.Param.CoedgeMinLength, S.Param.MaxCommonCount, type,
                                                    true, 1.5 * g);
  TCoedgeChooser& chooser = *chooserOwned;
  // Declared after S, so when an exception unwinds the call the working plate is destroyed before
  // the parts it was given.
  auto work = std::make_unique<TNeighbourPlate>(S.Doc, TRect2D(0.0, 0.0, W, H));
  // Slack between the layout and the plate's bottom-right corner, widened by 0.001 against
  // rounding. With W 3000, extent.xmax 2900 and extent.ymin 40 it is (100.001, -40.001): room to
  // the right is positive, room downwards negative.
  TPoint2D offset = TPoint2D(W, 0.0) - TPoint2D(extent.xmax, extent.ymin) + TPoint2D(0.001, -0.001);
  // Part id to whether its strip has been finished; the chooser receives this map, so ids must
  // turn true as the strips are laid.
  TDictionary<std::int64_t, bool> handled;
  for (const auto& parts : S.P)
    for (TNestedPart* p : *parts) handled.AddOrSetValue(p->GetId(), false);
  const bool sameEdge = S.Param.CoedgeType == 1;
  double ax = 0.0;
  double ay = H;
  // Call it once the strip has its last position, since later strips are measured against what was
  // put here.
  const auto place = [&](std::size_t k) {
    for (TNestedPart* p : *S.P[k]) work->Put(p);
  };

  // 3. The strips in order.
  for (std::size_t k = 0; k < n; ++k) {
    TNestedParts& Pk = *S.P[k];
    const TNestedRectsDFS& strip = Strips[k];
    if (Pk.Empty()) continue;
    if (strip.FLinkCode == 0) {
      TRect2D B = Pk.BoundBox();
      // The gap is added where a strip already lies, not at the plate edge. With g 5 the first
      // column starts at x 0, and one after a column ending at 500 starts at 505.
      Translate(Pk, TPoint2D(ax + (ax != 0.0 ? g : 0.0) - B.xmin, ay - (ay != H ? g : 0.0) - B.ymax));
      const TNestedRect& first = strip[0];
      TNestPartShape* ref = S.ShapeOf(first);
      const double angle = first.IsRotate ? std::numbers::pi / 2.0 : 0.0;
      TNestGeometricPack* refPack = ref->GetGeometricInfo();
      // The first rectangle's shape and angle stand for the whole strip. Just the length of the
      // array vector is used, so copies stay in a straight line: with L 102 in a column, Pk[3]
      // sits 306 below Pk[0]. A step of 1e-6 or less leaves the packer's spacing and makes no
      // group.
      if (Pk.Count() > 1 && refPack != nullptr) {
        std::unique_ptr<TAutoCoedgeNFPCalculator> calc = TAutoCoedgeNFPCalculator::Create(
            engine, *refPack, &work->Plate(), angle, S.Param.CoedgeMinLength, sameEdge);
        calc->SetArrayInfo(strip.FIsRow ? CoedgeVectorX : CoedgeVectorY);
        const TPoint2D v = calc->GetArrayInfo().ArrayTrans1;
        const double L = std::hypot(v.x, v.y);
        if (L > 1e-6) {
          const TPoint2D t0 = Pk[0]->Trans();
          for (std::int32_t i = 1; i < Pk.Count(); ++i)
            Pk[i]->SetTrans(t0 + (strip.FIsRow ? TPoint2D(i * L, 0.0) : TPoint2D(0.0, -i * L)));
          S.Groups.AddGroup(AllOf(Pk));
        }
      }
      if (k == 0) {
        place(0);
        if (n > 1 && Strips[1].FLinkCode != 0) S.Align(1);
      } else {
        const bool attached = k + 1 < n && Strips[k + 1].FLinkCode != 0;
        // Measured again because the array step may have changed the strip's length.
        B = Pk.BoundBox();
        std::unique_ptr<TNestGeometricPack> pack;
        TRect2D box;
        if (attached) {
          S.Align(k + 1);
          // A list that does not own its parts; they remain in S.P. Strip k + 1 must be aligned
          // before this, as both strips are tested as one rigid pack.
          TNestedParts both(false);
          for (TNestedPart* p : Pk) both.Add(p);
          for (TNestedPart* p : *S.P[k + 1]) both.Add(p);
          pack = PackOf(engine, both);
          box = both.BoundBox();
        } else if (refPack != nullptr) {
          pack = refPack->Clone();
          pack->Rotate(angle);
          box = ref->BoundBoxOfAngle(angle * 180.0 / std::numbers::pi);
        }
        if (pack && pack->Count() > 0) {
          std::unique_ptr<TAutoCoedgeNFPCalculator> calc =
              TAutoCoedgeNFPCalculator::Create(engine, *pack, &work->Plate(), 0.0, S.Param.CoedgeMinLength, sameEdge);
          calc->SetBoundBox(B.InflatedRect(2.0 * g));
          std::unique_ptr<TAutoCoedgeInfoPack> lines = calc->GetResult();
          // Largest shift right and down that keeps the layout on the plate, as a translation of
          // the pack. With strip corner (505, 1500), box corner (0, 100) and offset (100.001,
          // -40.001) it is (605.001, 1359.999), passed as integers in units of 1/100000.
          const TPoint2D limit = B.XMinYMax() - box.XMinYMax() + offset;
          if (lines)
            lines->CutByBottomRightLimit(TIntPoint(static_cast<TCInt>(std::nearbyint(limit.x * 100000.0)),
                                                   static_cast<TCInt>(std::nearbyint(limit.y * 100000.0))));
          // Counted before the illegal positions join the list, so legal - 1 still marks the last
          // legal one when the chooser is called.
          const std::int32_t legal = lines ? lines->Count() : 0;
          if (legal > 0) {
            if (std::unique_ptr<TAutoCoedgeInfoPack> illegal = calc->GetIllegal()) lines->AddInfos(*illegal);
            // The points must match how the pack was built: the joint pack already lies at its
            // place and needs one zero point, while the single-part pack lies at its origin and
            // needs every copy's translation.
            TVPoint2DList points;
            if (attached)
              points.push_back(TPoint2D());
            else
              for (TNestedPart* p : Pk) points.push_back(p->Trans());
            TCoedgeShareMap shared;
            chooser.ChooseCoedgeLocation(&S.Groups, lines.get(), legal - 1, points, box, pack.get(), &work->Plate(),
                                         0, 0, shared, &handled);
            // If this check fails, the strip stays where the corner put it and gets no group with
            // its neighbours.
            if (chooser.CheckCoedgeAmount(&S.Groups, shared, 0, static_cast<std::int32_t>(points.size()), 1)) {
              for (const auto& [id, copies] : shared) {
                TNestedPart* placed = S.Doc->GetNestedPart(id);
                // The group has to hold the part from S.P, not its placement on the working plate,
                // which is gone before the block is finished.
                TNestedPart* owner = placed != nullptr ? work->OwnerOf(placed) : nullptr;
                if (owner == nullptr) throw ENestError("Can not find original part!!!");
                TPartGroup group{owner};
                for (const std::int32_t c : copies)
                  if (c >= 0 && c < Pk.Count()) group.push_back(Pk[c]);
                S.Groups.AddGroup(group);
                handled.AddOrSetValue(owner->GetId(), true);
              }
              const TPoint2D move = chooser.FCoedgeTrans;
              Translate(Pk, move);
              // The attached strip takes the same move, which keeps the distance set by the
              // alignment.
              if (attached) Translate(*S.P[k + 1], move);
              // The slack follows the move: a column shifted by -30 raises offset.x from 100.001
              // to 130.001, so later strips may go that much further right.
              if (!strip.FIsRow)
                offset.x -= move.x;
              else
                offset.y -= move.y;
            }
          }
        }
        place(k);
      }
      // The corner follows the final position: a column uses up width and moves ax, a row uses up
      // height and moves ay.
      B = Pk.BoundBox();
      if (!strip.FIsRow)
        ax = B.xmax;
      else
        ay = B.ymin;
    } else {
      // A first strip with a link code has no predecessor to align to, so it is just grouped.
      // Later members of a chain are aligned here, when the strip before them already has its
      // final place.
      if (k == 0) {
        S.AddCommonGroups(Pk);
      } else if (!S.Aligned[k]) {
        S.Align(k);
      }
      place(k);
    }
    for (TNestedPart* p : Pk) handled.AddOrSetValue(p->GetId(), true);
  }

  // 5. The working plate goes, the parts move into the block.
  work.reset();
  TNestedParts& members = Block.NestedParts();
  for (auto& parts : S.P)
    while (!parts->Empty()) members.Add(parts->Extract(0));
  Block.FIsFull = true;
  Block.RenewShape();
  Block.GetPolygons();
  Block.SetRotCount(1);
  auto groups = std::make_unique<TNestedPartGroupList>();
  // Cloned because S.Groups ends with this call. The part pointers inside stay valid, as the parts
  // changed owner without being copied.
  for (std::int32_t i = 0; i < S.Groups.GroupCount(); ++i) groups->push_back(S.Groups.GetGroup(i).Clone());
  Block.SetCoedged(std::move(groups));
}

std::unique_ptr<TNestPartBlock> TBlockNester::MultiRectDFSWithCoedgeBlockGen(
    const TNestRectList& PartRects, const TNestingRectMap& rectMap, const TNestingAttachTranses& attachTranses,
    const TNestSpace& Space, double Gap, const TNsParam& NestParam, std::int32_t UsageEvaluate) {
  if (PartRects.empty()) return nullptr;
  const double R = SpaceFillRatio(PartRects, Space, Gap);
  if (R < 0.6) return MultiRectDFSBlockGen(PartRects, rectMap, attachTranses, Space, Gap, 0, false, true);
  const std::int32_t T = TotalAmount(PartRects, 1);
  // With R 0.62, 12 parts give 7.44 and no block, while 13 give 8.06 and go on.
  if (R < 0.65 && R * T < 8.0) return nullptr;
  bool IsFull = true;
  TRect2D plate = Space.Rect;
  ShortenByLadder(plate, R, 0.86, T, IsFull);
  const TNestRectList working = WorkingList(PartRects, rectMap, Space, IsFull);

  if (working.size() == 1 && working.front().Amount > 0) {
    const TNestRect& only = working.front();
    // A shortened plate gets 8 % more width when one part covers over a fifteenth of it, capped at
    // the space. A width of 6000 in a space of 6400 would become 6480, is cut to 6400 and counts
    // as full again.
    if (!IsFull && only.Area() > plate.AreaAbs() / 15.0) {
      plate.xmax = std::min(Space.Rect.xmax, plate.xmin + plate.Width() * 1.08);
      if (std::fabs(plate.xmax - Space.Rect.xmax) <= 0.1) IsFull = true;
    }
    // Without a block from here, the strip packer below still gets its try.
    std::unique_ptr<TNestPartBlock> block = SingleKindBlock(plate, working, 0, rectMap, attachTranses, Gap, 2);
    if (block) {
      block->SetPlate(Space.Width(), Space.Height());
      block->FIsFull = IsFull;
      return block;
    }
  }

  TRectPacking packer(plate, working, Gap, UsageEvaluate == 1 && R > 1.6);
  TNestedRectsDFSList strips;
  packer.Packing(strips);
  if (strips.empty()) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(GetDoc(attachTranses), Gap, Space.Width(), Space.Height());
  // Mirrored in the frame of the whole space, not the shortened plate, because the block is built
  // at the full size.
  const TRect2D mirrorPlate(0.0, 0.0, Space.Width(), Space.Height());
  for (TNestedRectsDFS& strip : strips) XMirrorRects(strip, mirrorPlate);
  GenerateBlockDFSWithCoedge(strips, rectMap, attachTranses, NestParam, *block);
  block->FBlockType = 20;
  // Must follow the builder, which sets FIsFull to true itself.
  block->FIsFull = IsFull;
  FillBlockRest(*block, PartRects, rectMap, attachTranses, Space, Gap);
  return block;
}

}  // namespace quorvan
