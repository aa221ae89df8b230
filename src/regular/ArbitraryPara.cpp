// The parallelogram pattern of the free-angle nester and the special groups: single copies in a
// plain lattice sampled over half a turn, the best angles per row count by three criteria, and
// the candidate groups made of them (shared with the slow parameter search).
//
// Contract of the unit:
// - Para_Nest answers null above 480 outline points (and for a shape without outline). It samples
//   n angles i × π / n, i = 0 … n − 1, with n = nearbyint(2000 / √count) below 40 points and
//   nearbyint(5000 / count^0.75) from 40 on; a stop ends the sampling and answers null. It leaves
//   its groups in FGroupList for the caller and empties FArr1 and FBoundList on every path. The
//   block's members are moved so that their box starts at (0, 0) (MoveMembersToOrigin).
// - DealWithInfo: a row count of 0 records nothing.
// - AddSpecGroup: the dictionaries are walked by ascending row count (dictionary X, then Y), the
//   three lists sorted stably by ascending score, so equal scores keep one order on every run.
//   Count1 groups of the first criterion, Count2 of the second and FMaxGroupNum − Count1 − Count2
//   − the groups already in List (one fewer with FSlow, for the extra single copy) of the third
//   are kept; the dropped ones are freed together with their group information. A group's array
//   information is registered only when its record holds some (first vector shorter than 1e7),
//   with its second vector pointing up.
// - Model units, radians; no lock of its own (the slow search fills the dictionaries under its
//   own lock before it calls AddSpecGroup).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "blocknest/BlockNester.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "regular/RegularArbitrary.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

using TScoredGroups = std::vector<std::pair<std::unique_ptr<TNestPartGroup>, double>>;

}  // namespace

std::int32_t TRegularArbitrary::ParaAngleCount(std::int32_t ShapeCnt) {
  if (ShapeCnt <= 0) return 0;
  const double count = static_cast<double>(ShapeCnt);
  const double n = ShapeCnt < 40 ? 2000.0 / std::sqrt(count) : 5000.0 / std::pow(count, 0.75);
  return static_cast<std::int32_t>(std::nearbyint(n));
}

void TRegularArbitrary::DealWithInfo(TNestGeometricPack* Pack, double Angle, const TPoint2D& Trans, TGrpDict& DictX,
                                     TGrpDict& DictY) {
  TArrayInfo info = Pack->NestEngine().CalcArrayInfo(*Pack, Angle, true, true, false, ntFine, TPaths(), 1e-6,
                                                      FWithOffset);
  const TRect2D box = Pack->BoundBox(Angle);
  if (std::fabs(info.ArrayTrans1.x) > 0.01) std::swap(info.ArrayTrans1, info.ArrayTrans2);
  double fraction = 0.0;
  const std::int32_t countX = CalcPlaceNum(Pack, info.ArrayTrans1.x, box.Width(), Angle, true, fraction);
  const std::int32_t countY = CalcPlaceNum(Pack, info.ArrayTrans1.x, box.Width(), Angle, false, fraction);
  UpdateGrp(countX, box.Height(), Angle, Trans, info, DictX);
  UpdateGrp(countY, box.Height(), Angle, Trans, info, DictY);
}

void TRegularArbitrary::AddSpecGroup(TNestPartGroupList& List, TGrpDict& DictX, TGrpDict& DictY, std::int32_t Count1,
                                     std::int32_t Count2, bool Single) {
  TScoredGroups l1, l2, l3;
  // One copy of the shape at the origin at the angle, its outline built.
  const auto singleCopy = [this](double Angle) {
    auto group = std::make_unique<TNestPartGroup>(FShape->NestDocument(), FShape->GetGapDist());
    group->AddMember(FShape, TPoint2D(), Angle);
    group->GetPolygons();
    return group;
  };
  const auto make = [&](const TPoint2D& Tran, double Angle) {
    if (Single) return singleCopy(Angle);
    std::unique_ptr<TNestPartGroup> group =
        TPartGrouper::GeneratePartGroup(FShape, FShape, 0.0, Pi, TPoint2D(), Tran, false);
    group->Rotate(Angle);
    return group;
  };
  const auto turnedClone = [](TNestPartGroup& Group, double Turn) {
    std::unique_ptr<TNestPartGroup> copy = Group.Clone();
    copy->Rotate(Turn);
    return copy;
  };
  const auto same = [](const TPoint2D& p, double a, const TPoint2D& q, double b) {
    return TGeTolerance::PointEquals(p, q, TGeTolerance::DefTol) && std::fabs(a - b) <= 1e-6;
  };
  const auto addDictGroups = [&](TGrpDict& Dict, double Weight) {
    for (const auto& [n, r] : Dict) {
      if (n <= 0) continue;
      const double perCopy = Weight / n;
      std::unique_ptr<TNestPartGroup> a = make(r.Tran, r.Ang);
      if (r.TransInfo.ArrayTrans1.Length() < 1e7) {
        TArrayInfo info = r.TransInfo;
        if (info.ArrayTrans2.y < 0.0) info.ArrayTrans2 = -info.ArrayTrans2;
        SetGroupInfo(a.get(), info);
      }
      TNestPartGroup* groupA = a.get();
      TNestPartGroup* groupB = nullptr;
      l1.emplace_back(std::move(a), r.TranExt * perCopy);
      const bool tran2IsTran = TGeTolerance::PointEquals(r.Tran2, r.Tran, TGeTolerance::DefTol);
      if (!same(r.Tran2, r.Ang2, r.Tran, r.Ang)) {
        std::unique_ptr<TNestPartGroup> b = tran2IsTran ? turnedClone(*groupA, r.Ang2 - r.Ang) : make(r.Tran2, r.Ang2);
        groupB = b.get();
        l2.emplace_back(std::move(b), r.Height * perCopy);
      }
      if (!same(r.Tran3, r.Ang3, r.Tran, r.Ang) && !same(r.Tran3, r.Ang3, r.Tran2, r.Ang2)) {
        std::unique_ptr<TNestPartGroup> c;
        if (TGeTolerance::PointEquals(r.Tran3, r.Tran, TGeTolerance::DefTol))
          c = turnedClone(*groupA, r.Ang3 - r.Ang);
        else if (TGeTolerance::PointEquals(r.Tran3, r.Tran2, TGeTolerance::DefTol))
          c = groupB != nullptr ? turnedClone(*groupB, r.Ang3 - r.Ang2) : turnedClone(*groupA, r.Ang3 - r.Ang);
        else
          c = make(r.Tran3, r.Ang3);
        l3.emplace_back(std::move(c), r.Ext_Heig * perCopy);
      }
    }
  };
  addDictGroups(DictX, FX);
  addDictGroups(DictY, FY);
  const auto byScore = [](const auto& a, const auto& b) { return a.second < b.second; };
  std::stable_sort(l1.begin(), l1.end(), byScore);
  std::stable_sort(l2.begin(), l2.end(), byScore);
  std::stable_sort(l3.begin(), l3.end(), byScore);

  std::int32_t rest = FMaxGroupNum - Count1 - Count2 - List.Count();
  if (FSlow) {
    const bool turn = FMinTrans < 0.7 * FWide;
    List.Add(singleCopy(turn ? -FMinTransVec.DirectionAngle() : 0.0));
    --rest;
  }
  const auto keep = [&](TScoredGroups& Groups, std::int32_t Count) {
    const auto n = static_cast<std::size_t>(std::max<std::int32_t>(Count, 0));
    for (std::size_t i = 0; i < Groups.size(); ++i) {
      if (i < n)
        List.Add(std::move(Groups[i].first));
      else
        DropGroupInfo(Groups[i].first.get());
    }
    Groups.clear();
  };
  keep(l1, Count1);
  keep(l2, Count2);
  keep(l3, rest);
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::Para_Nest(TNestPlate* /*Plate*/, TNestPartShape* /*Shape*/,
                                                             double /*Gap*/, TGroupCluster* /*Groups*/) {
  if (FShape == nullptr || !FGroupList || !FBoundList || FShapeCnt > 480) return nullptr;
  const std::int32_t n = ParaAngleCount(FShapeCnt);
  TNestGeometricPack* shapePack = FShape->GetGeometricInfo();
  if (n <= 0 || shapePack == nullptr) return nullptr;

  TGrpDict dictX, dictY;
  {
    std::unique_ptr<TNestGeometricPack> pack = shapePack->Clone();
    for (std::int32_t i = 0; i < n; ++i) {
      if (TBlockNester::IsTerminated()) return nullptr;
      DealWithInfo(pack.get(), i * Pi / n, TPoint2D(), dictX, dictY);
    }
  }

  // The copy whose minimum-area box has its short edge along x.
  auto g0 = std::make_unique<TNestPartGroup>(FShape->NestDocument(), FShape->GetGapDist());
  g0->AddMember(FShape, TPoint2D(), -FShape->MabbEdgeVec(true).DirectionAngle());
  g0->GetPolygons();
  FGroupList->Add(std::move(g0));
  AddSpecGroup(*FGroupList, dictX, dictY, 14, 10, true);

  std::unique_ptr<TNestPartBlock> block;
  try {
    for (TNestPartGroup* group : FGroupList->Items()) {
      FBoundList->push_back(group->BoundBox());
      TArrayInfo info;
      if (!FindGroupInfo(group, info)) info = group->CalcArrayInfo(0.0, true, true, FWithOffset);
      std::array<TPoint2D, 3> trans;
      NormalizeTrans(group, info, trans, false);
      FArr1.push_back(TUnitPoints(trans.begin(), trans.end()));
    }
    FBoundList->push_back(FShape->BoundBox());
    FIncSelf = false;
    RegularGroupMethod(FArr1, block, false);
  } catch (...) {
    ClearFArr1();
    FBoundList->clear();
    throw;
  }
  ClearFArr1();
  FBoundList->clear();
  MoveMembersToOrigin(block.get());
  return block;
}

}  // namespace quorvan
