// The four-part lattice of the free-angle special-shape nester (see Special90.h): the shape set
// against a copy turned a quarter turn, that pair set against its own half-turned copy, and the
// four-part group laid on its array lattice across the plate in both directions (PlacePart).
//
// - The contact on a no-fit polygon: among the edges at least a hundredth of the fixed box's side
//   long between two corners of at most a half turn, the one whose midpoint gives the smallest
//   joint box; the point lies the shortest edge plus the spacing (plus 0.01) from one of its ends
//   (the far end of a shorter edge).
// - A layout without parts is null. Each direction records its own common-cut groups; the block
//   keeps the record of the layout it keeps, so that no record names parts of the layout given up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/ArrayInfo.h"
#include "engine/NestEngine.h"
#include "jobmodel/NestedPart.h"
#include "jobmodel/PartBlock.h"
#include "jobmodel/PartGroup.h"
#include "jobmodel/PartShape.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/PathUtils.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"
#include "special/Special90.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / Pi;
constexpr double MinStep = 0.01;
constexpr double IntPerModel = 100000.0;
constexpr std::int32_t TopUpBudgetMs = 220;

// The contact point of a part of box Moving set against one of box Fixed (see the header).
TPoint2D CalcEdgeContactPos(const TPaths& Paths, const TRect2D& Fixed, const TRect2D& Moving, double Inset, bool& Found,
                            bool Flip) {
  TPoint2D result;
  Found = false;
  double best = std::numeric_limits<float>::max();
  const double s = std::sqrt(Fixed.AreaAbs());
  for (const TPath& path : Paths) {
    const int n = static_cast<int>(path.size());
    for (int j = 0; j < n; ++j) {
      const int k = (j + 1) % n;
      const TPoint2D a = TPathUtils::CreatePoint2D(path[j]);
      const TPoint2D b = TPathUtils::CreatePoint2D(path[k]);
      const TPoint2D d = b - a;
      if (d.Length() * IntPerModel < s * 1000.0) continue;
      if (TGeometryUtils::CornerRadian(path, j) > Pi || TGeometryUtils::CornerRadian(path, k) > Pi) continue;
      const double area = Moving.Offset((a + b) * 0.5).ExtendedRect(Fixed).AreaAbs();
      if (!(area < best)) continue;
      double f = std::min(1.0, Inset / d.Length());
      const bool alongX = std::fabs(d.x) > std::fabs(d.y);
      if (alongX != Flip) f = 1.0 - f;
      result = a + d * f;
      Found = true;
      best = area;
    }
  }
  return result;
}

// Shape at the origin and angle A1 with Shape at T and angle A2 (a group gives its member parts).
std::unique_ptr<TNestPartGroup> MakePairGroup(TNestPartShape* Owner, double Gap, TNestPartShape* Shape,
                                              const TPoint2D& T, double A1, double A2) {
  TNestedParts parts;
  Shape->GenerateNestedParts(nullptr, TPoint2D(), A1, parts);
  Shape->GenerateNestedParts(nullptr, T, A2, parts);
  auto group = std::make_unique<TNestPartGroup>(Owner->NestDocument(), Gap);
  for (const TNestedPart* p : parts) group->AddMember(p->Part(), p->Trans(), p->Radian());
  return group;
}

// The angle of vector A measured from vector B: the counter-clockwise turn from B to A, in [0, 2π).
// Below π, B lies clockwise of A, so with A turned upright B points to the right.
double AngleOfFrom(const TPoint2D& A, const TPoint2D& B) {
  const double phi = std::atan2(B.x * A.y - B.y * A.x, B.x * A.x + B.y * A.y);
  return phi < 0.0 ? phi + 2.0 * Pi : phi;
}

}  // namespace

void TSpecialArbitrary::PlacePart(TNestPartGroup& Group, const TPoint2D& U, const TPoint2D& V, TNestedParts& Parts,
                                  bool IsVer) {
  const TRect2D gb = Group.BoundBox();
  const TPoint2D base = -gb.MinPoint();
  const double w = IsVer ? FX : FY;
  const double h = IsVer ? FY : FX;
  if (!(U.y >= MinStep)) return;
  const double nr = std::floor((h - gb.Height()) / U.y);
  if (nr + 1.0 <= 0.0) return;
  const double nc = V.x >= MinStep ? std::floor((w - gb.Width()) / V.x) : -1.0;
  double top = 0.0, low = 0.0;
  for (double c = 0.0; c <= nc; c += 1.0) {
    TPoint2D p = V * c;
    while (p.y >= U.y) p -= U;
    while (p.y < -0.001) p += U;
    if (p.y >= 0.87 * U.y && top - (p.y - U.y) < h) {
      p -= U;
      low = std::min(low, p.y);
    }
    for (; p.y + gb.Height() <= h + low; p += U) {
      Group.GenerateNestedParts(nullptr, p + base, 0.0, Parts);
      AddCoedge(Group, Parts);
    }
    AddGroupWithinLimit(&Group, p + base, h + low, Parts, false);
    if (!Parts.Empty()) {
      const TRect2D box = Parts.BoundBox();
      top = box.ymax;
      low = box.ymin;
    }
  }
  TRegular90::AddByNfp(Parts, FShape, TRect2D(0.0, 0.0, w, h), FWithOffset, FAng, TopUpBudgetMs, true);
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest2() {
  TNestGeometricPack& pack = *FShape->GetGeometricInfo();
  const TNFP nfp = FShape->GetNestEngine().CalcPartPacksNFP(pack, FAng + Pi / 2.0, pack, FAng, ntFine, FWithOffset);
  const TRect2D b0 = FShape->BoundBoxOfAngle(FAng * RadToDeg);
  const TRect2D b90 = FShape->BoundBoxOfAngle(FAng * RadToDeg + 90.0);
  const double inset = FMinLen + FGap + 0.01;
  bool found = false;
  const TPoint2D pos = CalcEdgeContactPos(nfp.Paths, b0, b90, inset, found, false);
  if (!found) return nullptr;
  std::unique_ptr<TNestPartGroup> g2 = MakePairGroup(FShape, FGap, FShape, pos, FAng, FAng + Pi / 2.0);
  const TNFP nfp2 = FShape->GetNestEngine().CalcPartPacksNFP(*g2->GetGeometricInfo(), Pi, *g2->GetGeometricInfo(), 0.0,
                                                             ntFine, FWithOffset);
  const TPoint2D pos2 = CalcEdgeContactPos(nfp2.Paths, g2->BoundBox(), g2->BoundBoxOfAngle(180.0), inset, found, true);
  if (!found) return nullptr;
  std::unique_ptr<TNestPartGroup> quad = MakePairGroup(FShape, FGap, g2.get(), pos2, 0.0, Pi);
  const TArrayInfo ai = quad->CalcArrayInfo(0.0, true, true, FWithOffset);
  const bool swapped = AngleOfFrom(ai.ArrayTrans1, ai.ArrayTrans2) >= Pi;
  const TPoint2D u = swapped ? ai.ArrayTrans2 : ai.ArrayTrans1;
  const TPoint2D v = swapped ? ai.ArrayTrans1 : ai.ArrayTrans2;
  TNestedParts a, b;
  FCoedgeList->clear();
  PlacePart(*quad, u, v, a, true);
  std::unique_ptr<TNestedPartGroupList> recordA = std::move(FCoedgeList);
  FCoedgeList = std::make_unique<TNestedPartGroupList>();
  if (!FNestParam.CanCoedge) PlacePart(*quad, u, v, b, false);
  const bool takeB = b.Count() > a.Count();
  if (!takeB) FCoedgeList = std::move(recordA);
  if ((takeB ? b : a).Empty()) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(takeB ? b : a);
  CombineCoedge(*block);
  return block;
}

}  // namespace quorvan
