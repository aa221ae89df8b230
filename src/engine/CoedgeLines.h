// Building blocks shared by the two common-edge calculators (CoedgeNFPCalculator.h and
// CoedgeCaculator.h): the lines of a pack member, the two sort orders by direction, the info of
// a pair of facing lines and the cut of infos by an NFP region.
//
// Contract of the unit:
// - Angles are the directions of the infos' whole lines (P0 → P1), radians in [0, 2π). The
//   subject order sorts by that angle, the object order by the angle plus π (taken into one
//   turn); both sorts are stable and use no tolerance.
// - MakeCoedgePairInfo answers the positions (translations added to s) at which line s lies on
//   line o: anti-parallel form from o.P1 − s.P1 to o.P2 − s.P2 with inner points o.P1 − s.P2 and
//   o.P2 − s.P1; same-direction form from o.P1 − s.P2 to o.P2 − s.P1 with inner points
//   o.P1 − s.P1 and o.P2 − s.P2. A range longer than 2 × MinLength (by more than 1e-6) loses
//   MinLength at both ends. Points × 100000 rounded half to even, all four flags set.
// - CutCoedgeByNFP cuts each info's NFPPath by the region (TPathUtils::CutEachByPaths with tolerance
//   CoedgeError) and appends one info per piece: first and last point (flags 0 and 1), the second
//   point as P2 when the piece has more than two points, the third as P3 when it has exactly four;
//   the owner is kept. An empty region keeps nothing.
// - CutCoedgeByNFPBoundary does the same with the band within CoedgeError of the region's
//   boundary: the positions at which an obstacle NFP lets the moving part touch without overlap
//   (inside the NFP the two overlap, however well a pair of lines faces).
// - MemberOutline answers a copy of member k's line-arc outline turned by the member's rotation,
//   moved by its translation and then turned by Radian about the origin (empty without outline).
// All routines are free of state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Line2D.h"
#include "platform/nfp/CoedgeInfo.h"

namespace quorvan {

class TNestGeometricPack;

// An info with its line, direction and length worked out once.
struct TCoedgeLine {
  TLine2D Line;
  double Angle = 0.0;
  double Length = 0.0;
  std::int64_t OwnerId = -1;
};
using TCoedgeLines = std::vector<TCoedgeLine>;

TCoedgeLines ToCoedgeLines(const TAutoCoedgeInfoPack& Pack);
// Unit lines along +x and −x, against which the sorted lists are wrapped at angle 0.
const TCoedgeLine& PlusXLine();
const TCoedgeLine& MinusXLine();
void SortBySubjectOrder(TAutoCoedgeInfoPack& Pack);
void SortByObjectOrder(TAutoCoedgeInfoPack& Pack);

TAutoCoedgeInfo MakeCoedgePairInfo(const TCoedgeLine& S, const TCoedgeLine& O, bool AntiParallel, double MinLength);
void CutCoedgeByNFP(const TAutoCoedgeInfoPack& In, const TPaths& NFP, TAutoCoedgeInfoPack& Out);
void CutCoedgeByNFPBoundary(const TAutoCoedgeInfoPack& In, const TPaths& NFP, TAutoCoedgeInfoPack& Out);
TLABHPolygonList MemberOutline(const TNestGeometricPack& Pack, std::int32_t K, double Radian);

// Moves the trailing items for which Parallel holds to the front (at most Lines.size() of them).
template <typename TPred>
void WrapAtAngleZero(TCoedgeLines& Lines, TPred Parallel) {
  std::size_t k = 0;
  while (k < Lines.size() && Parallel(Lines[Lines.size() - 1 - k])) ++k;
  if (k == 0 || k == Lines.size()) return;
  std::vector<TCoedgeLine> moved(Lines.end() - static_cast<std::ptrdiff_t>(k), Lines.end());
  Lines.resize(Lines.size() - k);
  // Moved one at a time, the block keeps its own order at the front.
  Lines.insert(Lines.begin(), moved.begin(), moved.end());
}

}  // namespace quorvan
