#include "platform/nfp/NestAlgo.h"

#include <cmath>
#include <vector>

#include "platform/geometry/Congruence.h"
#include "platform/geometry/IntPath.h"
#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

namespace {

TPath QuarterTurns(const TPath& ring, int quarters) {
  TPath r = ring;
  for (int q = 0; q < (quarters % 4 + 4) % 4; ++q)
    for (TIntPoint& p : r) p = TIntPoint(-p.Y, p.X);
  return r;
}

TPath EighthTurn(const TPath& ring) {
  const double c = std::sqrt(0.5);
  TPath r;
  r.reserve(ring.size());
  for (const TIntPoint& p : ring) {
    const double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
    r.emplace_back(static_cast<TCInt>(std::nearbyint((x - y) * c)), static_cast<TCInt>(std::nearbyint((x + y) * c)));
  }
  return r;
}

}  // namespace

int AlongAxis(const TPoint2D& v) {
  const double ax = std::fabs(v.x), ay = std::fabs(v.y);
  if (ay < 1e-6 && ax >= 1e-6) return -1;
  if (ax < 1e-6 && ay >= 1e-6) return 1;
  return 0;
}

std::set<int> CalcRotationCandidates(const TVPolyline2D& outline, int stepClass) {
  std::set<int> result{0};
  TPath base;
  try {
    base = NfpToIntRing(outline);
  } catch (const std::exception&) {
    return result;  // coordinates out of range: no candidates beyond the outline itself
  }
  NfpCleanRing(base);
  if (base.size() < 3 || NfpArea2(base) == 0) return result;
  const TPath eighth = EighthTurn(base);
  std::vector<TPath> kept{base};
  const int step = stepClass == 2 ? 2 : 1;
  for (int k = step; k < 8; k += step) {
    const TPath turned = (k % 2 == 0) ? QuarterTurns(base, k / 2) : QuarterTurns(eighth, k / 2);
    bool congruent = false;
    for (const TPath& p : kept)
      if (IsCongruent(TPaths{p}, TPaths{turned}, std::fabs(ClipperLib::Area(p)), 1e8)) {
        congruent = true;
        break;
      }
    if (!congruent) {
      result.insert(k);
      kept.push_back(turned);
    }
  }
  return result;
}

}  // namespace quorvan
