// The free-angle NFP nester (see the header): self NFP, lattice placement and the entries.
// Greedy corner placement lives in ArbitraryNFPNesterGreedy.cpp, the blocks in
// ArbitraryNFPNesterBlocks.cpp.
#include "special/ArbitraryNFPNester.h"

#include <algorithm>
#include <cmath>

#include "engine/ArrayInfo.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Lattice steps below this many integer units give no lattice (a zero step never ends a row).
constexpr std::int64_t MinLatticeStep = 1000;

// A negative count is taken as zero; surplus goes from the end, so the earliest positions survive.
void TrimTo(TVPoint2DList& list, std::int32_t count) {
  const std::size_t keep = static_cast<std::size_t>(std::max(count, 0));
  if (list.size() > keep) list.resize(keep);
}

}  // namespace

// FPartNfp is replaced before the single-path test, so callers must not use it after a false
// result.
bool TArbitraryNFPNester::CalcSelfNfp(TNestPartShape* Unit, double Radian, bool WithOffset, std::int32_t Count) {
  if (Unit == nullptr) throw ENestError("[Error] TArbitraryNFPNester: no unit");
  TNestGeometricPack* pack = Unit->GetGeometricInfo();
  if (pack == nullptr) return false;
  TNFP nfp = Unit->GetNestEngine().CalcPartPacksNFP(*pack, Radian, *pack, Radian, ntFine, WithOffset);
  FPartNfp = std::move(nfp.Paths);
  if (FPartNfp.size() != 1) return false;
  TPathUtils::CloseHeadTail(FPartNfp);
  if (FPartNfp.empty()) return false;
  FRestAmt = Count;
  FWithOffset = WithOffset;
  return true;
}

std::unique_ptr<TVPoint2DList> TArbitraryNFPNester::NestSmallNfp(const TPaths& Piece, TNestPartShape* Shape,
                                                                 double Radian, bool WithOffset, std::int32_t Count) {
  if (!CalcSelfNfp(Shape, Radian, WithOffset, Count)) return nullptr;
  auto list = std::make_unique<TVPoint2DList>(NestSmall(Piece, Shape, Radian));
  // NestSmall can place one copy even when Count is zero; the trim enforces the limit.
  TrimTo(*list, Count);
  return list;
}

std::unique_ptr<TVPoint2DList> TArbitraryNFPNester::NestLargeNfp(const TPaths& Piece, TNestPartShape* Shape,
                                                                 double Radian, bool WithOffset, std::int32_t Count) {
  if (!CalcSelfNfp(Shape, Radian, WithOffset, Count)) return nullptr;
  auto list = std::make_unique<TVPoint2DList>(NestLarge(Piece, Shape, Radian));
  TrimTo(*list, Count);
  // The signed comparison keeps a negative Count from becoming a huge unsigned number and starting
  // the greedy pass.
  if (static_cast<std::int64_t>(list->size()) < Count) {
    TPaths copies;
    copies.reserve(list->size());
    for (const TPoint2D& p : *list) {
      TPath moved = FPartNfp.front();
      TPathUtils::Translate(moved, TPathUtils::CreateIntPoint(p));
      copies.push_back(std::move(moved));
    }
    // NFPs of neighbouring copies may overlap; positive fill counts the overlap as covered, where
    // even-odd fill would open it again.
    const TPaths rest = TClipperUtils::Difference(Piece, copies, ClipperLib::pftPositive, ClipperLib::pftPositive);
    // NestSmall takes its limit from FRestAmt: with Count 50 and 42 lattice copies it may add 8.
    FRestAmt = Count - static_cast<std::int32_t>(list->size());
    const TVPoint2DList more = NestSmall(rest, Shape, Radian);
    list->insert(list->end(), more.begin(), more.end());
  }
  return list;
}

TVPoint2DList TArbitraryNFPNester::NestLarge(TPaths Region, TNestPartShape* Unit, double Radian) {
  TArrayInfo info = Unit->CalcArrayInfo(Radian, false, false, FWithOffset);
  const double phi = info.ArrayTrans1.DirectionAngle();
  // Region and array turn together, so lattice rows become horizontal scan lines; the points are
  // turned back at the end.
  TPathUtils::Rotate(Region, -phi);
  info = info.Rotate(-phi, true);
  // The negated vector spans the same lattice: (3, -40) becomes (-3, 40). NestLattice would refuse
  // a negative row step.
  if (info.ArrayTrans2.y < 0.0) info.ArrayTrans2 = -info.ArrayTrans2;
  TVPoint2DList points = NestLattice(Region, info);
  for (TPoint2D& p : points) p = p.Rotated(phi);
  return points;
}

// Builds one whole lattice through each sampled anchor on the first path and keeps the fullest.
TVPoint2DList TArbitraryNFPNester::NestLattice(const TPaths& Region, const TArrayInfo& Info) const {
  TVPoint2DList best;
  if (Region.empty() || Region.front().size() < 2 || FRestAmt <= 0) return best;
  const std::int64_t dx = RoundEvenInt64(Info.ArrayTrans1.x * IntScale);
  const std::int64_t dy = RoundEvenInt64(Info.ArrayTrans2.y * IntScale);
  const std::int64_t sx = RoundEvenInt64(Info.ArrayTrans2.x * IntScale);
  if (dx < MinLatticeStep || dy < MinLatticeStep) return best;

  TPaths grown;
  ClipperLib::ClipperOffset offset(2.0, 0.25);
  offset.AddPaths(Region, ClipperLib::jtSquare, ClipperLib::etClosedPolygon);
  // Growing by 14 integer units (0.00014 model units) keeps points that rounding puts just outside
  // the outline, anchors included.
  offset.Execute(grown, 14.0);
  TPathUtils::CloseHeadTail(grown);
  if (grown.empty()) return best;
  const TIntRect box = TPathUtils::IntBoundbox(grown);
  const std::size_t wanted = static_cast<std::size_t>(FRestAmt);

  auto latticeOf = [&](const TIntPoint& s) {
    TVPoint2DList pts;
    // Truncation towards zero keeps the rows inside the box when the anchor lies in it: with dy
    // 1000, a top 2500 below the anchor gives k = -2, and a bottom 3700 above it gives k = 3.
    const std::int64_t kFrom = static_cast<std::int64_t>(std::trunc(double(box.top - s.Y) / double(dy)));
    const std::int64_t kTo = static_cast<std::int64_t>(std::trunc(double(box.bottom - s.Y) / double(dy)));
    for (std::int64_t k = kFrom; k <= kTo && pts.size() < wanted; ++k) {
      const std::int64_t y = s.Y + k * dy;
      std::int64_t x = s.X + k * sx;
      std::vector<std::int64_t> xs = TPathUtils::CalcXByY(grown, y, 0, true);
      if (xs.empty() || xs.size() % 2 != 0) continue;  // an odd count puts no point on the row
      std::sort(xs.begin(), xs.end());
      // Steps back by whole dx to the first lattice point not left of the outline: x 4500, left
      // crossing 1000 and dx 1000 give 1500.
      if (x - dx >= xs.front()) x -= (x - xs.front()) / dx * dx;
      std::size_t pair = 0;
      while (x <= xs.back() && pts.size() < wanted) {
        while (pair + 1 < xs.size() && xs[pair + 1] < x) pair += 2;
        // Sorted crossings pair up as inside spans, ends included. With crossings 0, 3000, 5000
        // and 9000, x = 4000 falls in the gap and is skipped, while 5000 is taken.
        if (pair + 1 < xs.size() && xs[pair] <= x && x <= xs[pair + 1])
          pts.emplace_back(FromIntCoord(x), FromIntCoord(y));
        x += dx;
      }
    }
    return pts;
  };

  const TPath& first = Region.front();
  for (std::size_t i = 0; i + 1 < first.size(); ++i) {
    const double len = std::hypot(double(first[i + 1].X - first[i].X), double(first[i + 1].Y - first[i].Y));
    // Samples grow with the root of the edge length in model units: 8 units give 3 anchors, 100
    // give 10, and a very short edge still gives 1.
    const std::int64_t m = static_cast<std::int64_t>(std::trunc(std::sqrt(len * 0.00001 + 1.0)));
    for (std::int64_t j = 0; j < m; ++j) {
      TVPoint2DList pts = latticeOf(TPathUtils::PointByParam(first, double(i) + double(j) / double(m)));
      // Only a strictly larger lattice replaces the best, so the earliest anchor wins a tie.
      if (pts.size() > best.size()) best = std::move(pts);
      if (best.size() >= wanted) return best;
    }
  }
  return best;
}

}  // namespace quorvan
