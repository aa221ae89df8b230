// The diagonal fills of the quarter-turn nester: copies of one shape in its oblique array from a
// top corner of the feasible region, a half-turned family in the gaps and quarter-turned copies
// in what is left; with them the corner vertices of a region.
//
// Contract of the unit:
// - CalcLeftTop answers the vertex of largest y − Weight × x, CalcRightTop that of largest
//   y + Weight × x (integer coordinates, the key in double); the first such vertex on ties.
//   An empty path answers (0, 0).
// - AddTopLeft / AddTopRight turn the shape so that its centre of gravity lies above-left
//   (above-right) of its box centre, take its two array vectors there and end without a copy
//   when a component of either is below 1.0 in magnitude (an axis-parallel array). Else: a
//   diagonal from the top corner of the region's largest path, rows above it (pushed up against
//   the plate when CanCling allows) and below it (pushed to the left, resp. right, edge), then the
//   half-turned family from the corner vertex of the new region, and the rest by AddRestByNfp.
//   An empty region ends the fill with what it placed. Row positions are tested against the
//   region computed once per family (the largest path, its holes cut out), walked in integer
//   units, so each row and walk moves by at least one model unit; a copy whose box would leave
//   the plate's box (beyond 0.005) is not placed, even where the region holds its position.
// - CanCling is false when its test set reaches 30 parts, or when the shrunk no-fit polygon of a
//   row against the diagonal crosses the positive y axis or the x axis on A's side.
// - ClingToEdge moves the parts from From on together against one plate edge; it leaves them
//   where they were when a moved part would overlap a part that stays.
// - AddRestSpace adds quarter-turned copies one at a time at a corner of the region until it is
//   empty, the copy collides or the list holds 10000 parts; then the same at three quarters.
//   AddRestByNfp also tries it on the plate's box centred on the parts (fewer than 50 parts) and
//   keeps that alternative only with strictly more parts, all inside the plate's box.
// - The part lists own their items; every copy is put on the given scratch plate as well.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPTypes.h"
#include "regular/Regular90.h"
#include "blocknest/ScratchPlate.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr TCInt CornerTol = 100;

TIntPoint HighestBy(const TPath& Path, double Weight) {
  TIntPoint best(0, 0);
  bool any = false;
  double bestKey = 0.0;
  for (const TIntPoint& v : Path) {
    const double key = static_cast<double>(v.Y) + Weight * static_cast<double>(v.X);
    if (!any || key > bestKey) {
      best = v;
      bestKey = key;
      any = true;
    }
  }
  return best;
}

// The path of largest signed area, the first of equal ones.
const TPath& LargestPath(const TPaths& Paths) {
  std::size_t best = 0;
  double area = TPathUtils::Area(Paths[0]);
  for (std::size_t i = 1; i < Paths.size(); ++i) {
    const double a = TPathUtils::Area(Paths[i]);
    if (a > area) {
      best = i;
      area = a;
    }
  }
  return Paths[best];
}

TIntPoint Plus(const TIntPoint& P, const TIntPoint& V) { return TIntPoint(P.X + V.X, P.Y + V.Y); }
TIntPoint Minus(const TIntPoint& P, const TIntPoint& V) { return TIntPoint(P.X - V.X, P.Y - V.Y); }

// The region of one family: its largest path and the whole region (for the holes of that path).
struct TFamilyRegion {
  const TPath& Path;
  const TPaths& All;
  // Inside the largest path (its border included) and not in a hole of the region.
  bool Holds(const TIntPoint& P) const {
    if (ClipperLib::PointInPolygon(P, Path) == 0) return false;
    std::int32_t index = -1;
    return TPathUtils::PointInPolygons(P, All, index) != 0;
  }
  bool InPath(const TIntPoint& P) const { return ClipperLib::PointInPolygon(P, Path) != 0; }
};

// Appends the shape's parts at the integer point and puts them on the plate.
void PlaceCopy(TNestPartShape& Shape, TNestedParts& Parts, TScratchPlate& Plate, const TPoint2D& At, double Radian) {
  const std::int32_t from = Parts.Count();
  Shape.GenerateNestedParts(nullptr, At, Radian, Parts);
  for (std::int32_t i = from; i < Parts.Count(); ++i) Plate.Add(Parts[i]);
}

// One fill from a top corner; Left: the top-left corner.
struct TCornerFill {
  TNestPartShape& Shape;
  TNestedParts& Parts;
  TScratchPlate& Plate;
  bool Left;

  void Place(const TIntPoint& At, double Radian) const {
    PlaceCopy(Shape, Parts, Plate, TPathUtils::CreatePoint2D(At), Radian);
  }
  // The copy at the point lies on the plate's box (within the engine's fit gap). The feasible
  // region can reach past the plate: on a 1000 × 600 plate the half-turned family's region of a
  // 200 × 120 bracket at spacing 5 starts at x = -12.5.
  bool OnPlate(const TIntPoint& At, double Radian) const {
    const TRect2D box = Shape.BoundBoxOfAngle(Radian * 180.0 / Pi).Offset(TPathUtils::CreatePoint2D(At));
    return Plate.Plate().BoundBox().InflatedRect(0.005).Holds(box, 0.0);
  }
  // Past the limit in the walking direction (right for the top-left fill).
  bool Past(std::int64_t X, std::int64_t Limit) const { return Left ? X > Limit : X < Limit; }

  // The diagonal from Start along A: the first copy always, then while the position lies in the
  // region's path. Answers where the walk stopped.
  TIntPoint Diagonal(const TFamilyRegion& Region, TIntPoint Cur, const TIntPoint& A, double Radian) const {
    bool first = true;
    while (true) {
      if ((first || Region.Holds(Cur)) && OnPlate(Cur, Radian)) Place(Cur, Radian);
      first = false;
      Cur = Plus(Cur, A);
      const bool outside = Left ? TPathUtils::RelationWithPoint(Region.Path, Cur) == 2 : !Region.InPath(Cur);
      if (outside) return Cur;
    }
  }

  // One row from Row along A: a copy at every position in the region; ends past Limit or at the
  // first position outside after a copy. True when it placed a copy; Cur is where it stopped.
  bool Row(const TFamilyRegion& Region, const TIntPoint& Row, const TIntPoint& A, std::int64_t Limit,
           double Radian, TIntPoint& Cur) const {
    Cur = Row;
    bool placedAny = false;
    while (true) {
      const bool inside = Region.InPath(Cur);
      if (inside && Region.Holds(Cur) && OnPlate(Cur, Radian)) {
        Place(Cur, Radian);
        placedAny = true;
      }
      Cur = Plus(Cur, A);
      if (Past(Cur.X, Limit) || (placedAny && !inside)) return placedAny;
    }
  }
};

}  // namespace

TIntPoint TRegular90::CalcLeftTop(const TPath& Path, double Weight) { return HighestBy(Path, -Weight); }

TIntPoint TRegular90::CalcRightTop(const TPath& Path, double Weight) { return HighestBy(Path, Weight); }

void TRegular90::AddTopLeft(TNestedParts& Parts, TScratchPlate& Plate, TNestPartShape* Shape, double Extra) {
  TopCornerFill(Parts, Plate, Shape, Extra, true);
}

void TRegular90::AddTopRight(TNestedParts& Parts, TScratchPlate& Plate, TNestPartShape* Shape, double Extra) {
  TopCornerFill(Parts, Plate, Shape, Extra, false);
}

void TRegular90::TopCornerFill(TNestedParts& Parts, TScratchPlate& Plate, TNestPartShape* Shape, double Extra,
                               bool Left) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  const TVHPolygonList* polygons = Shape->GetPolygons();
  if (pack == nullptr || polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return;

  // 1. The turn that brings the centre of gravity above-left (above-right) of the box centre.
  const TVPolyline2D& outer = (*polygons)[0].Outer();
  const std::int32_t k = DirectionQuadrant(outer.Gravity() - Shape->BoundBox().CenterPoint());
  const double theta = (Left ? HalfPi : 0.0) - k * HalfPi + Extra;

  // 2., 3. Both array vectors oblique; A along the diagonal (right for the top-left fill), B up.
  const TArrayInfo info = Shape->CalcArrayInfo(theta, false, false, FWithOffset);
  const TPoint2D& t1 = info.ArrayTrans1;
  const TPoint2D& t2 = info.ArrayTrans2;
  if (std::min(std::fabs(t1.x), std::fabs(t1.y)) < 1.0 || std::min(std::fabs(t2.x), std::fabs(t2.y)) < 1.0) return;
  const bool firstIsA = Left ? t1.x * t1.y < 0.0 : t1.x * t1.y > 0.0;
  TPoint2D a = firstIsA ? t1 : t2;
  TPoint2D b = firstIsA ? t2 : t1;
  if (Left ? a.x < 0.0 : a.x > 0.0) a = a * -1.0;
  if (b.y < 0.0) b = b * -1.0;
  const TIntPoint ia = TPathUtils::CreateIntPoint(a);
  const TIntPoint ib = TPathUtils::CreateIntPoint(b);

  const bool cling = CanCling(Shape, a, b, theta);
  TNestEngine& engine = Shape->GetNestEngine();
  const TCornerFill fill{*Shape, Parts, Plate, Left};
  std::int32_t index = -1;

  // 5. - 8. The first family: the diagonal, the rows above and the rows below it.
  {
    const TNFP nfp = engine.CalcPartPackAllNFP(*pack, theta, Plate.Plate(), ntFine, FWithOffset, true, false);
    if (nfp.Paths.empty()) return;
    const TFamilyRegion region{LargestPath(nfp.Paths), nfp.Paths};
    const TIntPoint s = Left ? TPathUtils::TopLeftPoint(region.Path, index)
                             : TPathUtils::TopRightPoint(region.Path, index, CornerTol);
    const TIntPoint e = Left ? TPathUtils::RightBottomPoint(region.Path, index, CornerTol)
                             : TPathUtils::LeftBottomPoint(region.Path, index, CornerTol);
    TIntPoint cur = fill.Diagonal(region, s, ia, theta);

    const double w = Shape->BoundBoxOfAngle(theta * 180.0 / Pi).Width();
    TIntPoint row = Plus(s, ib);
    std::int32_t mark = Parts.Count();
    while (true) {
      const std::int64_t limit =
          Left ? cur.X + static_cast<std::int64_t>(std::ceil((w - a.x) * IntScale))
               : cur.X - static_cast<std::int64_t>(std::ceil((w + a.x) * IntScale));
      if (!fill.Row(region, row, ia, limit, theta, cur)) break;
      row = Plus(row, ib);
    }
    if (cling) ClingToEdge(Parts, Plate, mark, 1);

    row = Minus(s, ib);
    mark = Parts.Count();
    while (fill.Row(region, row, ia, e.X, theta, cur)) row = Minus(row, ib);
    if (cling) ClingToEdge(Parts, Plate, mark, Left ? 2 : 0);
  }

  // 9. - 11. The half-turned family from the corner vertex of the new region: its diagonal and
  // the rows above it.
  {
    const double turned = theta + Pi;
    const TNFP nfp = engine.CalcPartPackAllNFP(*pack, turned, Plate.Plate(), ntFine, FWithOffset, true, false);
    if (nfp.Paths.empty()) return;
    const TFamilyRegion region{LargestPath(nfp.Paths), nfp.Paths};
    const TIntPoint s = Left ? CalcLeftTop(region.Path, 10.0) : CalcRightTop(region.Path, 10.0);
    const TIntPoint e = Left ? TPathUtils::RightBottomPoint(region.Path, index, CornerTol)
                             : TPathUtils::LeftBottomPoint(region.Path, index, CornerTol);
    fill.Diagonal(region, s, ia, turned);
    TIntPoint row = Plus(s, TPathUtils::CreateIntPoint(b - a * 99.0));
    TIntPoint cur;
    while (fill.Row(region, row, ia, e.X, turned, cur)) row = Plus(row, ib);
  }

  // 12. The rest.
  AddRestByNfp(Parts, theta, Plate, Shape, Left);
}

bool TRegular90::CanCling(TNestPartShape* Shape, const TPoint2D& A, const TPoint2D& B, double Theta) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return false;
  std::unique_ptr<TNestGeometricPack> base = pack->Clone();
  base->Rotate(Theta);
  std::unique_ptr<TNestGeometricPack> moved = base->Clone();
  moved->Translate(B);
  const TRect2D mb = moved->BoundBox(0.0);
  const TRect2D bb = base->BoundBox(0.0);
  std::unique_ptr<TNestGeometricPack> acc = base->Clone();
  auto addAt = [&](const TPoint2D& V) {
    std::unique_ptr<TNestGeometricPack> copy = base->Clone();
    copy->Translate(V);
    acc->AddRange(*copy);
  };
  for (std::int32_t i = 1;
       i < 30 && ((bb.xmax - i * A.x > mb.xmin && A.x > 0.0) || (mb.xmax > bb.xmin - i * A.x && A.x < 0.0)); ++i)
    addAt(A * -static_cast<double>(i));
  for (std::int32_t i = 1; i < 30 && bb.ymax + i * A.y > mb.ymin; ++i) addAt(A * static_cast<double>(i));
  if (acc->Count() >= 30) return false;

  const TNFP nfp = Shape->GetNestEngine().CalcPartPacksNFP(*moved, 0.0, *acc, 0.0, ntFine, FWithOffset);
  TPaths q;
  {
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPaths(nfp.Paths, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
    offset.Execute(q, -500.0);
  }
  for (const std::int64_t y : TPathUtils::CalcYByX(q, 0))
    if (y > 0) return false;
  for (const std::int64_t x : TPathUtils::CalcXByY(q, 0))
    if ((x > 0 && A.x > 0.0) || (x < 0 && A.x < 0.0)) return false;
  return true;
}

void TRegular90::ClingToEdge(TNestedParts& Parts, TScratchPlate& Plate, std::int32_t From, std::int32_t Edge) {
  From = std::max(From, 0);
  if (From >= Parts.Count()) return;
  TNestPlate& plate = Plate.Plate();
  for (std::int32_t i = From; i < Parts.Count(); ++i) plate.RemoveNestedPart(Parts[i], false);
  TRect2D box = Parts[From]->BoundBox();
  for (std::int32_t i = From + 1; i < Parts.Count(); ++i) box.Extend(Parts[i]->BoundBox());
  const TRect2D edges = plate.BoundBox();
  TPoint2D v(0.0, 0.0);
  switch (Edge) {
    case 0: v = TPoint2D(edges.xmax - box.xmax, 0.0); break;
    case 1: v = TPoint2D(0.0, edges.ymax - box.ymax); break;
    case 2: v = TPoint2D(edges.xmin - box.xmin, 0.0); break;
    default: break;
  }
  // The move is kept only when no moved part would overlap a part that stays.
  bool clear = true;
  for (std::int32_t i = From; clear && i < Parts.Count(); ++i) {
    TNestedPart* part = Parts[i];
    const std::shared_ptr<IENestPart> face = part->GetPart();
    if (face == nullptr) continue;
    TNestEngine& engine = part->Part()->GetNestEngine();
    clear = !engine.DetectCollisionWithNestedPartsPlate(*face, part->Radian(), part->Trans() + v, plate, false,
                                                        false, false);
  }
  for (std::int32_t i = From; i < Parts.Count(); ++i) {
    if (clear) Parts[i]->SetTrans(Parts[i]->Trans() + v);
    plate.AddNestedPart(Parts[i], false);
  }
}

void TRegular90::AddRestSpace(TNestedParts& Parts, double Theta, TScratchPlate& Plate, TNestPartShape* Shape,
                              bool Left) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNestGeometricPack* pack = Shape->GetGeometricInfo();
  if (pack == nullptr) return;
  TNestEngine& engine = Shape->GetNestEngine();
  for (const bool quarter : {true, false}) {
    const double angle = Theta + (quarter ? HalfPi : 3.0 * HalfPi);
    do {
      const TNFP nfp = engine.CalcPartPackAllNFP(*pack, angle, Plate.Plate(), ntFine, FWithOffset, true, false);
      if (nfp.Paths.empty()) break;
      const TPath& first = nfp.Paths[0];
      std::int32_t index = -1;
      TIntPoint corner;
      if (quarter)
        corner = Left ? TPathUtils::BottomLeftPoint(first, index) : TPathUtils::TopLeftPoint(first, index);
      else
        corner = Left ? TPathUtils::TopRightPoint(first, index, CornerTol) : TPathUtils::BottomRightPoint(first, index);
      const TPoint2D at = TPathUtils::CreatePoint2D(corner);
      if (engine.DetectCollisionWithNestedPartsPlate(*pack, angle, at, Plate.Plate(), false, false, false, false))
        break;
      PlaceCopy(*Shape, Parts, Plate, at, angle);
    } while (Parts.Count() <= 9999);
  }
}

void TRegular90::AddRestByNfp(TNestedParts& Parts, double Theta, TScratchPlate& Plate, TNestPartShape* Shape,
                              bool Left) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  const std::int32_t n = Parts.Count();
  const TRect2D plateBox = Plate.Plate().BoundBox();
  std::unique_ptr<TNestedParts> alternative;
  std::unique_ptr<TScratchPlate> second;  // freed before the alternative whose parts it holds
  if (n < 50) {
    alternative = std::make_unique<TNestedParts>(true);
    for (const TNestedPart* part : Parts) alternative->Add(part->Clone());
    TRect2D box = plateBox;
    if (n > 0) box = box.Offset(Parts.BoundBox().CenterPoint() - box.CenterPoint());
    second = std::make_unique<TScratchPlate>(Shape->NestDocument(), box);
    second->Place(*alternative);
    AddRestSpace(*alternative, Theta, *second, Shape, Left);
  }
  AddRestSpace(Parts, Theta, Plate, Shape, Left);
  if (!alternative || alternative->Count() <= Parts.Count()) return;
  // The centred plate may reach past the plate itself: its copies must lie on the plate (within
  // the engine's fit gap).
  const TRect2D onPlate = plateBox.InflatedRect(0.005);
  for (std::int32_t i = n; i < alternative->Count(); ++i) {
    const TRect2D box = (*alternative)[i]->BoundBox();
    if (box.xmin < onPlate.xmin || box.ymin < onPlate.ymin || box.xmax > onPlate.xmax || box.ymax > onPlate.ymax)
      return;
  }
  for (std::int32_t i = Parts.Count() - 1; i >= n; --i) {
    Plate.Remove(Parts[i]);
    Parts.Delete(i);
  }
  for (std::int32_t i = n; i < alternative->Count(); ++i) {
    Parts.Add((*alternative)[i]->Clone());
    Plate.Add(Parts.Last());
  }
}

}  // namespace quorvan
