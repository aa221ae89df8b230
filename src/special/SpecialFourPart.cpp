// The four-part lattices of the free-angle special-shape nester (see Special90.h), each laid
// across the plate in both directions (PlacePart) with the upright layout kept on equal counts.
//
// - Cao_Nest, for slender shapes thin in their box (fill ratio at most 0.5, box at least twice as
//   long as wide): the shape and its half-turned copy with level tops at their leftmost contact,
//   a quarter-turned copy centred under that pair and a three-quarter-turned one centred over it,
//   kept only when the four are at least 1.2 times as full as the shape. Its lattice is searched
//   on the group's self no-fit polygon (CalcSpecArrInfo) and turned so that its row vector points
//   up. The contacts read every edge of the no-fit polygons, the closing one included.
// - Cao_Nest2: the shape set against a copy turned a quarter turn, that pair set against its own
//   half-turned copy, on the group's row-and-column array lattice.
// - The row vector of a lattice is the vector that has the other one clockwise of it (within a
//   half turn), so that the column vector points to the right once the row vector points up.
// - The contact on a no-fit polygon (Cao_Nest2): among the edges at least a hundredth of the fixed
//   box's side long between two corners of at most a half turn, the one whose midpoint gives the
//   smallest joint box; the point lies the shortest edge plus the spacing (plus 0.01) from one of
//   its ends (the far end of a shorter edge).
// - A layout without parts is null. Each direction records its own common-cut groups; the block
//   keeps the record of the layout it keeps, so that no record names parts of the layout given up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/ArrayInfo.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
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
// A self no-fit polygon with more vertices on its first path gets no lattice search.
constexpr std::size_t MaxLatticeVertices = 50;
constexpr double MinCellArea = 1e-9;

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
double AngleOfFrom(const TPoint2D& A, const TPoint2D& B) { return TPathUtils::Angle(B, A); }

// The smallest (Lowest) or the largest crossing, in model units; false for none.
bool ExtremeCrossing(const std::vector<std::int64_t>& Crossings, bool Lowest, double& Value) {
  if (Crossings.empty()) return false;
  const auto it = Lowest ? std::min_element(Crossings.begin(), Crossings.end())
                         : std::max_element(Crossings.begin(), Crossings.end());
  Value = static_cast<double>(*it) / IntPerModel;
  return true;
}

std::int64_t ToInt(double V) { return static_cast<std::int64_t>(std::nearbyint(V * IntPerModel)); }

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

TArrayInfo TSpecialArbitrary::CalcSpecArrInfo(TNestPartGroup& Group) {
  TNestGeometricPack& pack = *Group.GetGeometricInfo();
  TPaths nfp = FShape->GetNestEngine().CalcPartPacksNFP(pack, 0.0, pack, 0.0, ntFine, FWithOffset).Paths;
  if (nfp.empty() || nfp.front().size() > MaxLatticeVertices) return TArrayInfo::Create(TPoint2D(), TPoint2D());
  TPoint2D v1(99999.0, 0.0), v2(0.0, 99999.0);
  double best = std::numeric_limits<float>::max();
  const TRect2D box = TPathUtils::BoundBox(nfp);
  TPathUtils::SetIsClockwise(nfp, false, false);
  for (const TPath& path : nfp) {
    for (const TIntPoint& vertex : path) {
      if (vertex.Y < 0 || (vertex.X == 0 && vertex.Y == 0)) continue;
      const TPoint2D a = TPathUtils::CreatePoint2D(vertex);
      double n;
      if (vertex.X == 0) {
        n = std::floor(box.Height() / std::fabs(a.y));
      } else if (vertex.Y == 0) {
        n = std::floor(box.Width() / std::fabs(a.x));
      } else {
        n = std::min(std::floor(box.Height() / std::fabs(a.y)), std::floor(box.Width() / std::fabs(a.x)));
      }
      TPaths copies;
      for (int s = -static_cast<int>(n); s <= static_cast<int>(n); ++s) {
        if (s == 0) continue;
        TPaths shifted = nfp;
        TPathUtils::Translate(shifted, TIntPoint(vertex.X * s, vertex.Y * s));
        copies.insert(copies.end(), shifted.begin(), shifted.end());
      }
      TPaths row = TClipperUtils::Union(nfp, copies);
      TPathUtils::ConnectHeadTail(row);
      TPathUtils::SetIsClockwise(row, false, false);
      const auto consider = [&](const TPoint2D& b) {
        if (!box.ContainsPoint(b, 1e-6)) return;
        const double cell = std::fabs(a.CrossMul(b));
        // A second vector along the first would repeat the first's points.
        if (cell < MinCellArea) return;
        const double phi = AngleOfFrom(a, b);
        const double theta = phi < Pi ? a.Angle() : b.Angle();
        const double score = cell + 0.01 * std::fabs(std::sin(2.0 * theta)) + 0.0001 * std::fabs(std::cos(phi));
        if (score < best) {
          best = score;
          v1 = a;
          v2 = b;
        }
      };
      for (const TPath& r : row) {
        for (const TIntPoint& q : r) consider(TPathUtils::CreatePoint2D(q));
        for (std::size_t j = 0; j + 1 < r.size(); ++j)
          consider((TPathUtils::CreatePoint2D(r[j]) + TPathUtils::CreatePoint2D(r[j + 1])) * 0.5);
      }
    }
  }
  return TArrayInfo::Create(v1, v2);
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::Cao_Nest() {
  if (FShape->GetFillRatio() > 0.5) return nullptr;
  if (2.0 * FShape->MabbEdgeVec(true).Length() > FShape->MabbEdgeVec(false).Length()) return nullptr;
  TNestEngine& engine = FShape->GetNestEngine();
  TNestGeometricPack& pack = *FShape->GetGeometricInfo();
  const TNFP nfp = engine.CalcPartPacksNFP(pack, FAng + Pi, pack, FAng, ntFine, FWithOffset);
  if (nfp.Paths.empty() || nfp.Paths.front().empty()) return nullptr;
  const double deg = FAng * RadToDeg;
  const TRect2D b0 = FShape->BoundBoxOfAngle(deg);
  const TRect2D b180 = FShape->BoundBoxOfAngle(deg + 180.0);
  const TRect2D b90 = FShape->BoundBoxOfAngle(deg + 90.0);
  const TRect2D b270 = FShape->BoundBoxOfAngle(deg + 270.0);
  // The half-turned copy at the height where both tops are level, at its leftmost contact.
  const double dy = b0.ymax - b180.ymax;
  double x = 0.0;
  if (!ExtremeCrossing(TPathUtils::CalcXByY(nfp.Paths.front(), ToInt(dy), 0, true), true, x)) return nullptr;
  std::unique_ptr<TNestPartGroup> pair =
      TPartGrouper::GeneratePartGroup(FShape, FShape, FAng, FAng + Pi, TPoint2D(), TPoint2D(x, dy), false);
  const TRect2D pb = pair->BoundBox();
  TNestGeometricPack& pairPack = *pair->GetGeometricInfo();
  const TNFP nfp90 = engine.CalcPartPacksNFP(pack, FAng + Pi / 2.0, pairPack, 0.0, ntFine, FWithOffset);
  const TNFP nfp270 = engine.CalcPartPacksNFP(pack, FAng + 1.5 * Pi, pairPack, 0.0, ntFine, FWithOffset);
  if (nfp90.Paths.empty() || nfp90.Paths.front().empty() || nfp270.Paths.empty() || nfp270.Paths.front().empty())
    return nullptr;
  // The quarter-turned copies centred on the pair, one below it and one above.
  const double x90 = pb.CenterPoint().x - b90.CenterPoint().x;
  const double x270 = pb.CenterPoint().x - b270.CenterPoint().x;
  double y90 = 0.0, y270 = 0.0;
  if (!ExtremeCrossing(TPathUtils::CalcYByX(nfp90.Paths.front(), ToInt(x90), 0, true), true, y90) ||
      !ExtremeCrossing(TPathUtils::CalcYByX(nfp270.Paths.front(), ToInt(x270), 0, true), false, y270))
    return nullptr;
  auto quad = std::make_unique<TNestPartGroup>(FShape->NestDocument(), FGap);
  for (const TNestedPart* p : pair->NestedParts()) quad->AddMember(p->Part(), p->Trans(), p->Radian());
  quad->AddMember(FShape, TPoint2D(x90, y90), FAng + Pi / 2.0);
  quad->AddMember(FShape, TPoint2D(x270, y270), FAng + 1.5 * Pi);
  if (FShape->GetFillRatio() * 1.2 > quad->GetFillRatio()) return nullptr;
  TArrayInfo ai = CalcSpecArrInfo(*quad);
  if (ai.ArrayTrans1.Length() < 1e-12 || ai.ArrayTrans1.x > 90000.0) return nullptr;
  // Turn the lattice so that the vector with the other clockwise of it points straight up.
  const bool firstUp = AngleOfFrom(ai.ArrayTrans1, ai.ArrayTrans2) < Pi;
  const double rot = Pi / 2.0 - (firstUp ? ai.ArrayTrans1 : ai.ArrayTrans2).Angle();
  ai = ai.Rotate(rot, true);
  const TPoint2D u = firstUp ? ai.ArrayTrans1 : ai.ArrayTrans2;
  const TPoint2D v = firstUp ? ai.ArrayTrans2 : ai.ArrayTrans1;
  quad->Rotate(rot);
  return LayFourPartLattice(*quad, u, v, true);
}

std::unique_ptr<TNestPartBlock> TSpecialArbitrary::LayFourPartLattice(TNestPartGroup& Quad, const TPoint2D& U,
                                                                      const TPoint2D& V, bool BothWays) {
  TNestedParts a, b;
  FCoedgeList->clear();
  PlacePart(Quad, U, V, a, true);
  std::unique_ptr<TNestedPartGroupList> recordA = std::move(FCoedgeList);
  FCoedgeList = std::make_unique<TNestedPartGroupList>();
  if (BothWays) PlacePart(Quad, U, V, b, false);
  const bool takeB = b.Count() > a.Count();
  if (!takeB) FCoedgeList = std::move(recordA);
  if ((takeB ? b : a).Empty()) return nullptr;
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(takeB ? b : a);
  CombineCoedge(*block);
  return block;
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
  return LayFourPartLattice(*quad, u, v, !FNestParam.CanCoedge);
}

}  // namespace quorvan
