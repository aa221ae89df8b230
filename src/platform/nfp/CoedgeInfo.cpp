#include "platform/nfp/CoedgeInfo.h"

#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

double SqrDist(const TIntPoint& a, const TIntPoint& b) {
  const double dx = static_cast<double>(a.X - b.X), dy = static_cast<double>(a.Y - b.Y);
  return dx * dx + dy * dy;
}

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

void TAutoCoedgeInfoPack::AddInfos(const TAutoCoedgeInfoPack& Infos) {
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

void TAutoCoedgeInfoPack::AddLines(const TOutlineDict& Outlines, bool& AllClosed) {
  AllClosed = true;
  for (const auto& [id, outline] : Outlines) {
    if (!outline) continue;
    if (!outline->IsClosed(1e-6)) AllClosed = false;
    AddOutlineLines(*outline, id);
  }
}

}  // namespace quorvan
