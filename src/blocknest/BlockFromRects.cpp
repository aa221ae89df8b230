// Blocks from packings: placed parts and blocks made from placed rectangles, the compaction of a
// packing in the turned frame and its mirror about the plate's mid-line.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rectpack/RectUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Appends the parts of AShape placed at (Trans, Radian); a group unfolds down to its base parts
// when asked.
void AddShapeParts(TNestPartShape* AShape, const TPoint2D& Trans, double Radian, bool unfoldGroup, TNestedParts& Out) {
  auto* group = unfoldGroup ? dynamic_cast<TNestPartGroup*>(AShape) : nullptr;
  if (group == nullptr) {
    Out.Add(std::make_unique<TNestedPart>(nullptr, AShape, Trans, Radian));
    return;
  }
  for (const TNestedPart* member : group->NestedParts()) {
    double radian = 0.0;
    TPoint2D trans;
    TGeometryUtils::CalcEqualRotateAndTrans(member->Radian(), member->Trans(), Radian, Trans, radian, trans);
    AddShapeParts(member->Part(), trans, radian, true, Out);
  }
}

bool IsQuarterTurnSet(double Rotation) {
  constexpr double Pi = std::numbers::pi;
  return std::fabs(Rotation) < 1e-6 || std::fabs(Rotation - Pi / 2.0) < 1e-6 || std::fabs(Rotation - Pi) < 1e-6;
}

// Source sides of a placed rectangle (one copy of its kind).
double SourceW(const TNestedRect& r) { return r.NestRect.Width(); }
double SourceH(const TNestedRect& r) { return r.NestRect.Height(); }

// Into the frame turned a quarter: (x, y) -> (H - y, x) unturned, (H - y - w, x - h) turned; the
// turned flag flips. In the turned frame the rotation follows the flag, so that the jostler sees
// each copy's true box (a copy's box reads its rotation when the flag is off).
void TurnForward(TNestedRects& Rects, double H) {
  for (TNestedRect& r : Rects) {
    const TPoint2D p = r.Trans;
    r.Trans = r.IsRotate ? TPoint2D(H - p.y - SourceW(r), p.x - SourceH(r)) : TPoint2D(H - p.y, p.x);
    r.SetIsRotate(!r.IsRotate);
  }
}

// Back from the turned frame: (x, y) -> (y + h, H - x - w) unturned, (y, H - x) turned; the
// turned flag flips and each copy gets its rotation from Original (same order) back.
void TurnBack(TNestedRects& Rects, double H, const TNestedRects& Original) {
  for (std::int32_t i = 0; i < Rects.Count(); ++i) {
    TNestedRect& r = Rects[i];
    const TPoint2D p = r.Trans;
    r.Trans = r.IsRotate ? TPoint2D(p.y, H - p.x) : TPoint2D(p.y + SourceH(r), H - p.x - SourceW(r));
    r.IsRotate = !r.IsRotate;
    if (i < Original.Count()) r.Rotation = Original[i].Rotation;
  }
}

}  // namespace

std::unique_ptr<TNestedParts> TBlockNester::GenerateNestedParts(TNestPartShape* AShape, const TNestedRect& ANestedRect,
                                                                const TPoint2D& firstTrans, double firstRad,
                                                                bool unfoldGroup) {
  double radian = 0.0;
  TPoint2D trans;
  TGeometryUtils::CalcEqualRotateAndTrans(firstRad, firstTrans, ANestedRect.Rotation, ANestedRect.Trans, radian, trans);
  auto parts = std::make_unique<TNestedParts>();
  AddShapeParts(AShape, trans, radian, unfoldGroup, *parts);
  return parts;
}

void TBlockNester::GenerateBlock(const TNestedRects& Rects, const TNestingRectMap& rectMap,
                                 const TNestingAttachTranses& attachTranses, TNestPartBlock& Block,
                                 const std::vector<std::int32_t>* idList) {
  TNestedParts made;  // owning: freed on the way out when a rectangle has no shape
  for (const TNestedRect& rect : Rects) {
    std::int32_t id = rect.NestRect.Id;
    if (idList != nullptr) {
      if (id < 0 || id >= static_cast<std::int32_t>(idList->size()))
        throw ENestError(Format("GenerateBlock: no shape for rectangle id %d", id));
      id = (*idList)[static_cast<std::size_t>(id)];
    }
    TNestPartShape* shape = nullptr;
    const TPoint2D* attach = nullptr;
    if (!rectMap.TryGetValue(id, shape) || shape == nullptr || (attach = attachTranses.Find(shape)) == nullptr)
      throw ENestError(Format("GenerateBlock: no shape for rectangle id %d", id));
    std::unique_ptr<TNestedParts> parts = GenerateNestedParts(shape, rect, *attach, 0.0, false);
    while (!parts->Empty()) made.Add(parts->Extract(0));
  }
  TNestedParts& members = Block.NestedParts();
  while (!made.Empty()) members.Add(made.Extract(0));
  Block.FIsFull = true;
  Block.RenewShape();
  Block.GetPolygons();
  Block.SetRotCount(1);
}

void TBlockNester::RectBlockJostler(TNestedRects& Rects, const TRect2D& APlate, bool twoWay) {
  for (const TNestedRect& r : Rects)
    if (!IsQuarterTurnSet(r.Rotation)) return;
  const double W = APlate.Width();
  const double H = APlate.Height();
  TNestedRects turned = Rects;
  TurnForward(turned, H);
  const TRect2D turnedPlate(0.0, 0.0, H, W);
  TNestedRects result;
  if (!twoWay) {
    TRectJostler::TryJostle(turned, result, turnedPlate, 0.0, false, false, 0.0001);
  } else {
    TNestedRects first;
    TNestedRects second;
    const bool firstOk = TRectJostler::TryJostle(turned, first, turnedPlate, 0.0, true, false, 0.0001);
    const bool secondOk = TRectJostler::TryJostle(turned, second, turnedPlate, 0.0, false, true, 0.0001);
    if (firstOk && secondOk)
      result = CalcCoedgeLength(first) > CalcCoedgeLength(second) ? std::move(first) : std::move(second);
    else if (firstOk)
      result = std::move(first);
    else if (secondOk)
      result = std::move(second);
  }
  if (result.Empty()) return;
  TurnBack(result, H, Rects);
  Rects = std::move(result);
}

void TBlockNester::XMirrorRects(TNestedRects& Rects, const TRect2D& APlate) {
  const double H = APlate.Height();
  for (TNestedRect& r : Rects) r.Trans.y = H - r.Trans.y - (r.IsRotate ? SourceW(r) : SourceH(r));
}

TNestDocument* TBlockNester::GetDoc(const TNestingAttachTranses& attachTranses) {
  for (const auto& entry : attachTranses)
    if (entry.first != nullptr && entry.first->NestDocument() != nullptr) return entry.first->NestDocument();
  return nullptr;
}

}  // namespace quorvan
