/*
 * Builds common-edge infos from lines and outlines, and trims them to a region of allowed
 * positions. Model-unit lines become integer points on entry through FromLine, and the cutting and
 * ordering work on those integers until GetWholeLine converts the two ends back. The pack methods
 * append to or rebuild one list, so indices and references into it may not survive a call.
 */
#include "platform/nfp/CoedgeInfo.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

double SqrDist(const TIntPoint& a, const TIntPoint& b) {
  const double dx = static_cast<double>(a.X - b.X), dy = static_cast<double>(a.Y - b.Y);
  return dx * dx + dy * dy;
}

// Joins consecutive points only; no line from the last point back to the first is added, so a ring
// gets its closing line only when its point list repeats the start.
void AddRingLines(const TVPolyline2D& ring, std::int64_t owner, std::vector<TAutoCoedgeInfo>& out) {
  for (std::size_t i = 1; i < ring.Count(); ++i) {
    TAutoCoedgeInfo info = TAutoCoedgeInfo::FromLine(TLine2D(ring[i - 1], ring[i]), owner);
    if (info.P0 == info.P1) continue;
    out.push_back(info);
  }
}

}  // namespace

TAutoCoedgeInfo TAutoCoedgeInfo::FromLine(const TLine2D& Line, std::int64_t OwnerId) {
  TAutoCoedgeInfo info;
  info.P0 = TPathUtils::CreateIntPoint(Line.P1);
  info.P1 = TPathUtils::CreateIntPoint(Line.P2);
  info.Has[0] = info.Has[1] = true;
  info.OwnerId = OwnerId;
  return info;
}

TLine2D TAutoCoedgeInfo::GetWholeLine() const {
  return {TPathUtils::CreatePoint2D(P0), TPathUtils::CreatePoint2D(P1)};
}

TPath TAutoCoedgeInfo::NFPPath() const {
  TPath path;
  if (!Has[0] || !Has[1]) {
    if (Has[0]) path.push_back(P0);
    if (Has[2]) path.push_back(P2);
    if (Has[3]) path.push_back(P3);
    if (Has[1]) path.push_back(P1);
    return path;
  }
  path.push_back(P0);
  if (Has[2] && Has[3]) {
    // With P0 at (0, 0), P2 at (300, 0) and P3 at (100, 0) the path runs P0, P3, P2, P1. Squared
    // distances suffice, as they are only compared.
    if (SqrDist(P3, P0) < SqrDist(P2, P0)) {
      path.push_back(P3);
      path.push_back(P2);
    } else {
      path.push_back(P2);
      path.push_back(P3);
    }
  } else if (Has[2]) {
    path.push_back(P2);
  } else if (Has[3]) {
    path.push_back(P3);
  }
  path.push_back(P1);
  return path;
}

void TAutoCoedgeInfo::Negative() {
  for (TIntPoint* p : {&P0, &P1, &P2, &P3}) {
    p->X = -p->X;
    p->Y = -p->Y;
  }
}

void TAutoCoedgeInfoPack::CutByBottomRightLimit(const TIntPoint& Limit) {
  const auto inside = [&](const TIntPoint& p) { return p.X <= Limit.X && p.Y >= Limit.Y; };
  std::vector<TAutoCoedgeInfo> kept;
  for (TAutoCoedgeInfo info : FItems) {
    // Without both ends there is no stretch to cut, so the info is kept or dropped whole and its
    // inner points are not tested.
    if (!info.Has[0] || !info.Has[1]) {
      if ((!info.Has[0] || inside(info.P0)) && (!info.Has[1] || inside(info.P1))) kept.push_back(info);
      continue;
    }
    // The stretch P0 + t (P1 - P0), t in [lo, hi], within x <= Limit.X and y >= Limit.Y.
    const double x0 = static_cast<double>(info.P0.X), y0 = static_cast<double>(info.P0.Y);
    const double dx = static_cast<double>(info.P1.X) - x0, dy = static_cast<double>(info.P1.Y) - y0;
    double lo = 0.0, hi = 1.0;
    const auto clip = [&](double d, double room) {  // keeps t with d t <= room
      // A stretch parallel to the limit is wholly in or wholly out, and must not reach the
      // division.
      if (d == 0.0) return room >= 0.0;
      const double t = room / d;
      if (d > 0.0)
        hi = std::min(hi, t);
      else
        lo = std::max(lo, t);
      // Equality passes: a stretch that only touches the limit stays, with P0 equal to P1.
      return lo <= hi;
    };
    // y >= Limit.Y is y0 + t dy >= Limit.Y, hence the negated dy. For x from 0 to 100 and Limit.X
    // = 40, hi becomes 0.4 and P1 moves to x = 40.
    if (!clip(dx, static_cast<double>(Limit.X) - x0) || !clip(-dy, y0 - static_cast<double>(Limit.Y))) continue;
    const auto at = [&](double t) {
      return TIntPoint(static_cast<TCInt>(std::nearbyint(x0 + t * dx)), static_cast<TCInt>(std::nearbyint(y0 + t * dy)));
    };
    // Both ends are computed from the start and direction saved above, so moving P0 does not shift
    // P1; an uncut end keeps its exact integers.
    if (lo > 0.0) info.P0 = at(lo);
    if (hi < 1.0) info.P1 = at(hi);
    if (info.Has[2] && !inside(info.P2)) info.Has[2] = false;
    if (info.Has[3] && !inside(info.P3)) info.Has[3] = false;
    kept.push_back(info);
  }
  FItems = std::move(kept);
}

void TAutoCoedgeInfoPack::AddInfos(const TAutoCoedgeInfoPack& Infos) {
  // Inserting a vector's own range into itself is undefined, since growth can invalidate the
  // source iterators.
  if (&Infos == this) {
    const std::vector<TAutoCoedgeInfo> copy = FItems;
    FItems.insert(FItems.end(), copy.begin(), copy.end());
    return;
  }
  FItems.insert(FItems.end(), Infos.FItems.begin(), Infos.FItems.end());
}

void TAutoCoedgeInfoPack::AddLines(const std::vector<TLine2D>& Lines) {
  for (const TLine2D& l : Lines) {
    TAutoCoedgeInfo info = TAutoCoedgeInfo::FromLine(l);
    if (info.P0 == info.P1) continue;
    FItems.push_back(info);
  }
}

void TAutoCoedgeInfoPack::AddOutlineLines(const TLABHPolygonList& Outline, std::int64_t OwnerId) {
  for (const TLABHPolygon& poly : Outline)
    for (const TLABPolyline& ring : poly.Rings()) AddRingLines(ring.GetLines(0.001), OwnerId, FItems);
}

}  // namespace quorvan
