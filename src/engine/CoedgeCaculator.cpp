/*
 * Tells whether two packs at given rotations can share a common edge. Outline lines of both packs
 * are filtered by length and sorted by angle, then merged to find lines running in opposite
 * directions, and the candidates are finally cut against the NFP of the two packs. TryCoedge
 * drives these steps in that order and first sets the minimum length and same-edge flag that the
 * later steps read from the object.
 */
#include "engine/CoedgeCaculator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "containers/ContainerUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

}  // namespace

bool TCoedgeCaculator::TryGeoPackCoedge(const TNestGeometricPack& APackA, const TNestGeometricPack& APackB,
                                        double ARotA, double ARotB, double AMinLength, bool AOnlySameEdge) {
  TCoedgeCaculator calc;
  return calc.TryCoedge(APackA, APackB, ARotA, ARotB, AMinLength, AOnlySameEdge);
}

bool TCoedgeCaculator::TryCoedge(const TNestGeometricPack& APackA, const TNestGeometricPack& APackB, double ARotA,
                                 double ARotB, double AMinLength, bool AOnlySameEdge) {
  FMinLength = AMinLength;
  FOnlySameEdge = AOnlySameEdge;
  TCoedgeLines a = ToCoedgeLines(TreatPartsInPack(APackA, ARotA));
  TCoedgeLines b = ToCoedgeLines(TreatPartsInPack(APackB, ARotB));
  // The tolerant orders are no strict weak order (0 and just under 2π compare equal): the list
  // merge sort keeps such ties in their input order.
  TListUtils::MergeSort(a, SubCompareByAngle);
  // B's lines are ordered by their angle plus π, so both lists advance together when CheckParallel
  // looks for opposite directions.
  TListUtils::MergeSort(b, ObjCompareByAngle);
  TAutoCoedgeInfoPack candidates;
  // Without an opposite pair the answer is already no, and the NFP is not computed.
  if (!CheckParallel(std::move(a), std::move(b), candidates)) return false;
  const TNFP nfp = APackA.NestEngine().CalcPartPacksNFP(APackA, ARotA, APackB, ARotB, ntExact, false);
  TAutoCoedgeInfoPack kept;
  CutCoedgeByNFP(candidates, nfp.Paths, kept);
  return !kept.Empty();
}

TAutoCoedgeInfoPack TCoedgeCaculator::TreatPartsInPack(const TNestGeometricPack& Pack, double Radian) const {
  TAutoCoedgeInfoPack lines;
  for (std::int32_t k = 0; k < Pack.Count(); ++k) lines.AddOutlineLines(MemberOutline(Pack, k, Radian), -1);
  std::vector<TAutoCoedgeInfo>& items = lines.Items();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const TAutoCoedgeInfo& i) { return i.GetWholeLine().Length() < FMinLength; }),
              items.end());
  return lines;
}

double TCoedgeCaculator::AngleTolerance(double Length1, double Length2) {
  return std::min(CoedgeError / std::max(Length1, Length2), 0.001);
}

int TCoedgeCaculator::CompareAngles(double A1, double A2, double Tolerance) {
  // Measures the difference around the circle: angles 0.0001 and 2π - 0.0001 differ by 0.0002 and
  // compare equal at a tolerance of 0.001.
  double d = TMathUtils::NormRad(A1 - A2);
  if (d > Pi) d -= 2.0 * Pi;
  if (std::fabs(d) <= Tolerance) return 0;
  return TMathUtils::CompareValue(A1, A2, Tolerance);
}

int TCoedgeCaculator::CheckTwoLine(const TCoedgeLine& L1, const TCoedgeLine& L2, double Offset) {
  return CompareAngles(L1.Angle, TMathUtils::NormRad(L2.Angle + Offset), AngleTolerance(L1.Length, L2.Length));
}

int TCoedgeCaculator::SubCompareByAngle(const TCoedgeLine& L1, const TCoedgeLine& L2) {
  return CheckTwoLine(L1, L2, 0.0);
}

int TCoedgeCaculator::ObjCompareByAngle(const TCoedgeLine& L1, const TCoedgeLine& L2) {
  return CompareAngles(TMathUtils::NormRad(L1.Angle + Pi), TMathUtils::NormRad(L2.Angle + Pi),
                       AngleTolerance(L1.Length, L2.Length));
}

bool TCoedgeCaculator::CheckParallel(TCoedgeLines Sub, TCoedgeLines Obj, TAutoCoedgeInfoPack& Out) const {
  if (Sub.empty() || Obj.empty()) return false;
  // Each list is wrapped at the direction where its own sort order begins: +x for Sub, and -x for
  // Obj, whose order is shifted by π.
  WrapAtAngleZero(Sub, [&](const TCoedgeLine& l) { return CheckTwoLine(l, PlusXLine(), 0.0) == 0; });
  WrapAtAngleZero(Obj, [&](const TCoedgeLine& l) { return CheckTwoLine(l, MinusXLine(), 0.0) == 0; });
  auto runEnd = [](const TCoedgeLines& l, std::size_t from) {
    // Lines are compared with the first of the run, not with their neighbour, so small deviations
    // cannot add up along it.
    std::size_t e = from + 1;
    while (e < l.size() && CheckTwoLine(l[e], l[from], 0.0) == 0) ++e;
    return e;
  };
  std::size_t i = 0, j = 0;
  while (i < Sub.size() && j < Obj.size()) {
    const int c = CheckTwoLine(Sub[i], Obj[j], Pi);
    if (c < 0) {
      i = runEnd(Sub, i);
    } else if (c > 0) {
      j = runEnd(Obj, j);
    } else {
      const std::size_t ie = runEnd(Sub, i), je = runEnd(Obj, j);
      // Every line of one run meets every line of the other: runs of 2 and 3 lines give up to 6
      // candidates.
      for (std::size_t a = i; a < ie; ++a)
        for (std::size_t b = j; b < je; ++b) {
          if (FOnlySameEdge && std::fabs(Sub[a].Length - Obj[b].Length) > 0.001) continue;
          Out.AddInfo(MakeCoedgePairInfo(Sub[a], Obj[b], true, FMinLength));
        }
      i = ie;
      j = je;
    }
  }
  return !Out.Empty();
}

}  // namespace quorvan
