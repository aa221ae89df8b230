// The regular-group layouts of the special-shape nester (see Special90.h): the regular pair of the
// shape's cluster and a side pair (the shape and a copy turned by a half turn beside it) laid in
// columns across the plate in several mixes, the strip left at the side filled with single parts
// or three-part groups, the rest topped up at no-fit-polygon positions; and alternating columns
// of the two tightest half-turn pairs.
//
// Column slots: a column of a two-part group counts parts, not copies. Slot j of the count holds
// a copy when j is even, at (j / 2) × pitch above the column foot; the even last slot of an odd
// count adds only the parts of its copy that end within FY + 0.001. A copy is moved by its base
// offset, the negated lower-left corner of the group's box, so its box starts at the column's x.
// Pitches below 0.01 count no part, so no column stacks copies on one spot.
//
// Common-cut record: in TryVer and TryVerExt each whole copy of a commoned group (with FGap ≥
// 1e-6) records its parts as one common-cut group; the block made at the end takes copies of the
// record, which is emptied then. When TryVer keeps its second list (clones of the first one's
// leading columns), the record is carried over to the clones; groups of parts that have no clone
// are dropped.
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroupList.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/Point2D.h"
#include "regular/NfpAdditions.h"
#include "regular/Regular90.h"
#include "regular/RegularArbitrary.h"
#include "blocknest/ScratchPlate.h"
#include "special/Special90.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr double MinPitch = 0.01;
constexpr std::int32_t TopUpBudgetMs = 220;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The entry

std::unique_ptr<TNestPartBlock> TSpecial90::NestWithRegularGroup(TNestPlate* /*Plate*/, TNestPartShape* PartShape,
                                                                 double /*Gap*/, TGroupCluster* Cluster) {
  FToBreak = false;
  if (PartShape->GetFillRatio() > 0.9) return nullptr;
  const std::uint8_t feature = PartShape->GetShapeFeature();
  if (feature == 2 || feature == 3) return nullptr;
  DealWithAng();
  if (FToBreak) return nullptr;
  const TNestPartGroupList none;
  std::unique_ptr<TNestPartGroupList> groups = CalcPartGroups(Cluster != nullptr ? Cluster->RegularGroups() : none);
  if (!groups || groups->Count() != 1) return nullptr;
  TNestPartGroup* regular = (*groups)[0];
  const TPoint2D t = regular->CalcArrayTrans(0.0, 2, FWithOffset);
  const double hull = regular->GetHullArea();
  if (!(hull > 1e-12) || t.y * FShapeBound.Width() / hull > 1.5) return nullptr;
  TPartGrouper::TryCoedgeGroupInPlace(regular, FNestParam);
  FBaseTrans = -FShapeBound.MinPoint();
  const TPoint2D side = SidePairTrans();
  // A turned copy standing on the upright one is no pair.
  if (side.Length() < MinPitch) return nullptr;
  groups->Add(TPartGrouper::GeneratePartGroup(PartShape, PartShape, FAng, FAng + Pi, TPoint2D(), side, false));
  TPartGrouper::TryCoedgeGroupInPlace((*groups)[1], FNestParam);

  std::unique_ptr<TNestPartBlock> result = TryVer(*groups);
  KeepMorePartsBlock(result, TryHor(*groups));
  KeepMorePartsBlock(result, TryVerExt(*groups));
  KeepMorePartsBlock(result, TryHorExt(*groups));
  std::unique_ptr<TNestPartGroup> g1, g2;
  if (Get2MinbdGroup(g1, g2)) {
    const TRect2D b1 = g1->BoundBox(), b2 = g2->BoundBox();
    if (g1->GetFillRatio() > 0.5 && TMathUtils::CompareValue(b1.Height(), b2.Height(), 1e-6) == 0 &&
        TMathUtils::CompareValue(b1.Width(), b2.Width(), 1e-6) == 0) {
      KeepMorePartsBlock(result, TryVerSpec(*g1, *g2));
      KeepMorePartsBlock(result, TryHorSpec(*g1, *g2));
    }
  }
  return result;
}

std::unique_ptr<TNestPartGroupList> TSpecial90::CalcPartGroups(const TNestPartGroupList& Groups) {
  auto result = std::make_unique<TNestPartGroupList>();
  for (TNestPartGroup* group : Groups) {
    TNestPartGroup* clone = result->Add(group->Clone());
    clone->Rotate(FAng);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Column counts and columns

std::int32_t TSpecial90::CalsPlaceNum(TNestPartGroup& Group, bool IsHor, double Pitch) {
  const double l = IsHor ? FX : FY;
  const double h = Group.BoundBox().Height();
  if (h > l || Group.NestedParts().Empty()) return 0;
  const double hf = Group.NestedParts()[0]->BoundBox().Height();
  if (Pitch < MinPitch) return 0;
  const double q = (l - h) / Pitch + 1.0;
  const double k = std::trunc(q);
  double r = (q - k) * Pitch;
  std::int32_t count = static_cast<std::int32_t>(k) * Group.NestedParts().Count();
  if (r >= Pitch - h + hf) {
    ++count;
    r -= Pitch - h + hf;
  }
  FRestWid = r;
  return count;
}

void TSpecial90::LayColumn(TNestPartGroup& Group, double X, const TPoint2D& BaseOffset, std::int32_t Count,
                           double Pitch, TNestedParts& Parts, bool Record) {
  for (std::int32_t j = 0; j < Count; j += 2) {
    const TPoint2D at = TPoint2D(X, static_cast<double>(j / 2) * Pitch) + BaseOffset;
    if (j < Count - 1) {
      Group.GenerateNestedParts(nullptr, at, 0.0, Parts);
      if (Record) AddCoedge(Group, Parts);
    } else {
      AddGroupWithinLimit(&Group, at, FY, Parts, false);
    }
  }
}

void TSpecial90::AddCoedge(TNestPartGroup& Group, const TNestedParts& Parts) {
  if (!Group.IsCommoned() || FGap < 1e-6) return;
  AddCoedgeGroup(*FCoedgeList, Group, Parts);
}

void TSpecial90::CombineCoedge(TNestPartBlock& Block) {
  CombineCoedgeGroups(*FCoedgeList, Block);
  FCoedgeList->clear();
}

// ---------------------------------------------------------------------------------------------
// Column layouts

std::unique_ptr<TNestPartBlock> TSpecial90::TopUpToBlock(TNestedParts& Parts, bool ModPlate) {
  TRegular90::AddByNfp(Parts, FShape, TRect2D(0.0, 0.0, FX, FY - 0.003), FWithOffset, FAng, TopUpBudgetMs, ModPlate);
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap, FX, FY);
  block->NestedParts().AddRange(Parts);
  CombineCoedge(*block);
  return block;
}

struct TSpecial90::TPairColumns {
  TRect2D B0, B1;
  TPoint2D O0, O1;
  double P0 = 0.0, P1 = 0.0, W0 = 0.0, W1 = 0.0;
  std::int32_t N0 = 0, N1 = 0;
};

bool TSpecial90::MeasurePairs(const TNestPartGroupList& Groups, TPairColumns& C) {
  TNestPartGroup& g0 = *Groups[0];
  TNestPartGroup& g1 = *Groups[1];
  C.B0 = g0.BoundBox();
  if (C.B0.Height() > FY) return false;
  C.B1 = g1.BoundBox();
  FCoedgeList->clear();
  C.O0 = -C.B0.MinPoint();
  C.O1 = -C.B1.MinPoint();
  C.P0 = g0.CalcArrayTrans(0.0, 2, FWithOffset).y;
  C.P1 = g1.CalcArrayTrans(0.0, 2, FWithOffset).y;
  C.N0 = CalsPlaceNum(g0, false, C.P0);
  C.N1 = CalsPlaceNum(g1, false, C.P1);
  C.W0 = C.B0.Width() + FGap;
  C.W1 = C.B1.Width() + FGap;
  return true;
}

std::unique_ptr<TNestPartBlock> TSpecial90::TryVer(const TNestPartGroupList& Groups) {
  TPairColumns pc;
  if (!MeasurePairs(Groups, pc)) return nullptr;
  TNestPartGroup& g0 = *Groups[0];
  TNestPartGroup& g1 = *Groups[1];
  const double w0 = pc.W0, w1 = pc.W1, p0 = pc.P0;
  std::int32_t k = static_cast<std::int32_t>(std::trunc((FX + FGap) / w0));
  double r = FX + FGap - k * w0;
  std::int32_t m = 0;
  if (FShapeBound.Height() * w1 < p0 * 1.11 * w0 && k > 0) {
    while (k > 0 && r + w0 > w1) {
      --k;
      ++m;
      r += w0 - w1;
    }
  }

  TNestedParts a(true), b(true);
  // A's part → its clone in B, for the common-cut record of list B.
  std::unordered_map<const TNestedPart*, TNestedPart*> cloneOf;
  const auto cloneInto = [&](std::int32_t From) {
    for (std::int32_t i = From; i < a.Count(); ++i) {
      const TNestedPart* part = a[i];
      cloneOf[part] = b.Add(std::make_unique<TNestedPart>(nullptr, part->Part(), part->Trans(), part->Radian()));
    }
  };
  for (std::int32_t c = 0; c <= k - 2; ++c) {
    LayColumn(g0, c * w0, pc.O0, pc.N0, p0, a, true);
    if (c == k - 3) cloneInto(0);
  }
  const std::int32_t n = a.Count();
  const double x1 = FX - m * w1 + FGap - 0.005;
  for (std::int32_t c = 0; c < m; ++c) LayColumn(g1, x1 + c * w1, pc.O1, pc.N1, pc.P1, a, true);
  cloneInto(n);
  if (k > 0) {
    std::unique_ptr<TNestPartBlock> rest = ShapeRestBlock(r + w0 - FGap - 0.003, FY, false);
    rest->GenerateNestedParts(nullptr, TPoint2D((k - 1) * w0, 0.0), 0.0, a);
  }
  if (w0 < w1 && k >= 2 && !FNestParam.CanCoedge) AddBy3Group((k - 2) * w0, r + w0 - FGap - 0.003, b);

  const bool takeA = a.Count() > b.Count() || FNestParam.CanCoedge;
  TNestedParts& chosen = takeA ? a : b;
  if (!takeA) {
    // The record names A's parts: carry it over to their clones, drop groups without one.
    TNestedPartGroupList carried;
    for (const auto& group : *FCoedgeList) {
      auto moved = std::make_unique<TGroup<TNestedPart*>>();
      bool whole = true;
      for (TNestedPart* part : *group) {
        const auto it = cloneOf.find(part);
        if (it == cloneOf.end()) {
          whole = false;
          break;
        }
        moved->push_back(it->second);
      }
      if (whole) carried.push_back(std::move(moved));
    }
    *FCoedgeList = std::move(carried);
  }
  return TopUpToBlock(chosen, true);
}

std::unique_ptr<TNestPartBlock> TSpecial90::TryHor(const TNestPartGroupList& Groups) {
  const TFrameScope keep(FX, FY);
  std::swap(FX, FY);
  return TryVer(Groups);
}

std::unique_ptr<TNestPartBlock> TSpecial90::TryVerExt(const TNestPartGroupList& Groups) {
  TPairColumns pc;
  if (!MeasurePairs(Groups, pc)) return nullptr;
  TNestPartGroup& g0 = *Groups[0];
  TNestPartGroup& g1 = *Groups[1];
  const double w0 = pc.W0, w1 = pc.W1, p0 = pc.P0;
  std::int32_t k = static_cast<std::int32_t>(std::trunc((FX + FGap) / w1));
  double r = FX + FGap - k * w1;
  std::int32_t m = 0;
  if (FShapeBound.Height() * w1 < p0 * 0.9 * w0 && k > 0) {
    while (k > 0 && r + w1 > 2.0 * w0) {
      --k;
      m += 2;
      r += w1 - 2.0 * w0;
    }
  }
  TNestedParts a(true);
  for (std::int32_t c = 0; c < k; ++c) LayColumn(g1, c * w1, pc.O1, pc.N1, pc.P1, a, true);
  double x0 = FX - m * w0 + FGap - 0.003;
  const std::int32_t s = m >= 2 && r > 0.4 * w0 ? 2 : 0;
  if (s == 2 && r > w0) {
    ++m;
    r -= w0;
    x0 -= w0;
  }
  for (std::int32_t c = s; c < m; ++c) LayColumn(g0, x0 + c * w0, pc.O0, pc.N0, p0, a, true);
  if (s == 2) {
    AddBy3Group(k * w1, r + w0 - FGap, a);
  } else if (r - FGap > FMinLen) {
    std::unique_ptr<TNestPartBlock> rest = ShapeRestBlock(r - FGap, FY, false);
    rest->GenerateNestedParts(nullptr, TPoint2D(k * w1, 0.0), 0.0, a);
  }
  return TopUpToBlock(a, true);
}

std::unique_ptr<TNestPartBlock> TSpecial90::TryHorExt(const TNestPartGroupList& Groups) {
  const TFrameScope keep(FX, FY);
  std::swap(FX, FY);
  return TryVerExt(Groups);
}

std::unique_ptr<TNestPartBlock> TSpecial90::TryVerSpec(TNestPartGroup& G1, TNestPartGroup& G2) {
  const TRect2D b1 = G1.BoundBox();
  if (b1.Height() > FY || FNestParam.CanCoedge) return nullptr;
  const TRect2D b2 = G2.BoundBox();
  const TPoint2D t1 = G1.CalcArrayTrans(0.0, 2, FWithOffset);
  const TPoint2D t2 = G2.CalcArrayTrans(0.0, 2, FWithOffset);
  if (!TGeTolerance::PointEquals(t1, t2, TGeTolerance::DefTol) || t1.y < MinPitch) return nullptr;
  const double w = b1.Width() + FGap;
  const std::int32_t c = static_cast<std::int32_t>(std::trunc((FX + FGap) / w));
  if (c < 1) return nullptr;
  const std::int32_t n = CalsPlaceNum(G1, false, t1.y);
  const TPoint2D lift(0.0, FRestWid / 2.0);
  const TPoint2D o1 = -b1.MinPoint() + lift, o2 = -b2.MinPoint() + lift;
  FCoedgeList->clear();
  TNestedParts a(true);
  for (std::int32_t col = 0; col <= c; ++col) {
    const std::int32_t from = a.Count();
    const bool even = col % 2 == 0;
    LayColumn(even ? G1 : G2, col * w, even ? o1 : o2, n, t1.y, a, false);
    if (col == c) {
      for (std::int32_t i = a.Count() - 1; i >= from; --i)
        if (a[i]->BoundBox().xmax > FX) a.Delete(i);
    }
  }
  return TopUpToBlock(a, false);
}

std::unique_ptr<TNestPartBlock> TSpecial90::TryHorSpec(TNestPartGroup& G1, TNestPartGroup& G2) {
  const TFrameScope keep(FX, FY);
  std::swap(FX, FY);
  return TryVerSpec(G1, G2);
}

// ---------------------------------------------------------------------------------------------
// Rest strip, three-part groups and the tightest pairs

std::unique_ptr<TNestPartBlock> TSpecial90::ShapeRestBlock(double W, double H, bool Turned) {
  TNestedParts parts(true);
  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  const double hull = FShape->GetHullArea();
  if (pack != nullptr && W > 0.0 && H > 0.0 && hull > 1e-12) {
    // Beyond this count the region cannot be emptying: the plate holds no more copies by area.
    const double cap = std::ceil(W * H / hull) + 1.0;
    TNestEngine& engine = FShape->GetNestEngine();
    TScratchPlate plate(FShape->NestDocument(), TRect2D(0.0, 0.0, W, H));
    bool flip = Turned;
    double angle = flip ? FAng + Pi : FAng;
    // The last point taken at each of the two angles.
    TIntPoint last[2];
    bool seen[2] = {false, false};
    while (static_cast<double>(parts.Count()) < cap) {
      const TNFP region = engine.CalcPartPackAllNFP(*pack, angle, plate.Plate(), ntFine, FWithOffset, true, false);
      if (region.Paths.empty() || region.Paths.front().empty()) break;
      std::int32_t index = -1;
      const TIntPoint p = flip ? TPathUtils::BottomRightPoint(region.Paths.front(), index)
                               : TPathUtils::BottomLeftPoint(region.Paths.front(), index);
      const int side = flip ? 1 : 0;
      if (seen[side] && last[side] == p) break;
      seen[side] = true;
      last[side] = p;
      TNestedPart* part = parts.Add(std::make_unique<TNestedPart>(nullptr, FShape, TPathUtils::CreatePoint2D(p), angle));
      plate.Add(part);
      flip = !flip;
      angle = flip ? FAng + Pi : FAng;
    }
  }
  auto block = std::make_unique<TNestPartBlock>(FShape->NestDocument(), FGap);
  block->NestedParts().AddRange(parts);
  return block;
}

void TSpecial90::AddBy3Group(double X0, double Limit, TNestedParts& Parts) {
  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  if (pack == nullptr) return;
  const TRect2D b180 = FShape->BoundBoxOfAngle((FAng + Pi) * RadToDeg);
  const TPoint2D off = -b180.MinPoint();
  TNestedParts t(true);
  t.Add(std::make_unique<TNestedPart>(nullptr, FShape, FBaseTrans, FAng));
  t.Add(std::make_unique<TNestedPart>(nullptr, FShape, TPoint2D(Limit + FGap, 0.0) + off, FAng + Pi));
  auto g = std::make_unique<TNestPartGroup>(t, false);
  TNestEngine& engine = FShape->GetNestEngine();
  const TNFP nfp = engine.CalcPartPacksNFP(*pack, FAng + Pi, *g->GetGeometricInfo(), 0.0, ntCoarse, FWithOffset);
  if (nfp.Paths.size() != 1) return;
  const TPoint2D pos = FindNfpValleyPos(nfp.Paths.front(), Limit, FShapeBound.Offset(FBaseTrans), b180);
  t.Add(std::make_unique<TNestedPart>(nullptr, FShape, pos, FAng + Pi));
  g = std::make_unique<TNestPartGroup>(t, false);
  const double p = engine.CalcArrayTrans(*g->GetGeometricInfo(), 0.0, 2, true, ntExact, true).y;
  if (p < MinPitch) return;
  const std::int32_t n = static_cast<std::int32_t>(std::floor((FY - g->BoundBox().Height()) / p));
  for (std::int32_t i = 0; i <= n; ++i) g->GenerateNestedParts(nullptr, TPoint2D(X0, i * p), 0.0, Parts);
  AddGroupWithinLimit(g.get(), TPoint2D(X0, (n + 1) * p), FY, Parts, false);
}

bool TSpecial90::Get2MinbdGroup(std::unique_ptr<TNestPartGroup>& G1, std::unique_ptr<TNestPartGroup>& G2) {
  TNestGeometricPack* pack = FShape->GetGeometricInfo();
  if (pack == nullptr) return false;
  const TNFP nfp = FShape->GetNestEngine().CalcPartPacksNFP(*pack, FAng + Pi, *pack, FAng, ntExact, true);
  if (nfp.Paths.size() != 1) return false;
  const TPath& path = nfp.Paths.front();
  const TRect2D b0 = FShape->BoundBoxOfAngle(FAng * RadToDeg);
  const TRect2D b180 = FShape->BoundBoxOfAngle(FAng * RadToDeg + 180.0);
  std::int32_t best = -1, second = -1;
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const TPoint2D v = TPathUtils::CreatePoint2D(path[i]);
    if (v.x < b0.xmin - b180.xmin) continue;
    const TRect2D e = b0.ExtendedRect(b180.Offset(v));
    const double s = 100000.0 / (e.Width() * e.Width() + e.Height() * e.Height());
    if (s > s1) {
      second = best;
      s2 = s1;
      best = static_cast<std::int32_t>(i);
      s1 = s;
    } else if (s > s2) {
      second = static_cast<std::int32_t>(i);
      s2 = s;
    }
  }
  if (best < 0 || second < 0) return false;
  G1 = TPartGrouper::GeneratePartGroup(FShape, FShape, FAng, FAng + Pi, TPoint2D(), TPathUtils::CreatePoint2D(path[best]), false);
  G2 = TPartGrouper::GeneratePartGroup(FShape, FShape, FAng, FAng + Pi, TPoint2D(), TPathUtils::CreatePoint2D(path[second]), false);
  return true;
}

TPoint2D TSpecial90::SidePairTrans() {
  return TRegularArbitrary::Calc180InfoVer(FShape, FAng, FWithOffset).ArrayTrans2B;
}

}  // namespace quorvan
