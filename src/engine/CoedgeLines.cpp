/*
 * Turns outline lines into ranges of translations at which two lines share an edge, then trims
 * those ranges by NFP regions. Infos are sorted by direction first and made into line records
 * afterwards, as the conversion keeps their order. A facing pair of records becomes one info whose
 * points are translations, and the cut routines append what the region leaves of it to the
 * caller's pack.
 */
#include "engine/CoedgeLines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

double LineAngle(const TAutoCoedgeInfo& Info) {
  return TPoint2D(static_cast<double>(Info.P1.X - Info.P0.X), static_cast<double>(Info.P1.Y - Info.P0.Y))
      .DirectionAngle();
}

template <typename TKey>
void SortByKey(TAutoCoedgeInfoPack& Pack, TKey Key) {
  // The keys are worked out once per info and carry the old index, so infos with equal keys keep
  // their order. Pack is read through these indices and may be replaced only once sorted is
  // complete.
  std::vector<std::pair<double, std::size_t>> keys;
  keys.reserve(Pack.Items().size());
  for (std::size_t i = 0; i < Pack.Items().size(); ++i) keys.emplace_back(Key(Pack[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TAutoCoedgeInfo> sorted;
  sorted.reserve(keys.size());
  for (const auto& k : keys) sorted.push_back(Pack[k.second]);
  Pack.Items() = std::move(sorted);
}

TIntPoint ToInt(const TPoint2D& p) { return TPathUtils::CreateIntPoint(p); }

}  // namespace

TCoedgeLines ToCoedgeLines(const TAutoCoedgeInfoPack& Pack) {
  TCoedgeLines lines;
  lines.reserve(Pack.Items().size());
  for (const TAutoCoedgeInfo& info : Pack) {
    TCoedgeLine l;
    l.Line = info.GetWholeLine();
    l.Angle = LineAngle(info);
    l.Length = l.Line.Length();
    l.OwnerId = info.OwnerId;
    lines.push_back(l);
  }
  return lines;
}

const TCoedgeLine& PlusXLine() {
  static const TCoedgeLine l{TLine2D(0, 0, 1, 0), 0.0, 1.0, -1};
  return l;
}

const TCoedgeLine& MinusXLine() {
  static const TCoedgeLine l{TLine2D(0, 0, -1, 0), std::numbers::pi, 1.0, -1};
  return l;
}

void SortBySubjectOrder(TAutoCoedgeInfoPack& Pack) { SortByKey(Pack, LineAngle); }

// The key is the angle of the subject line that would face this one: an object line at 3π/2 gets
// the key π/2, so both sorted lists can be walked in step.
void SortByObjectOrder(TAutoCoedgeInfoPack& Pack) {
  SortByKey(Pack, [](const TAutoCoedgeInfo& i) { return TMathUtils::NormRad(LineAngle(i) + std::numbers::pi); });
}

TAutoCoedgeInfo MakeCoedgePairInfo(const TCoedgeLine& S, const TCoedgeLine& O, bool AntiParallel, double MinLength) {
  const TLine2D& s = S.Line;
  const TLine2D& o = O.Line;
  TPoint2D a, b, c, d;
  if (AntiParallel) {
    // With s from (0, 0) to (10, 0) and o from (10, 5) to (0, 5) the range runs from (10, 5) to
    // (−10, 5), where the lines meet in one end point only; both inner points are (0, 5), the full
    // overlap.
    a = o.P1 - s.P1;
    b = o.P2 - s.P2;
    c = o.P1 - s.P2;
    d = o.P2 - s.P1;
  } else {
    a = o.P1 - s.P2;
    b = o.P2 - s.P1;
    c = o.P1 - s.P1;
    d = o.P2 - s.P2;
  }
  const double len = a.DistanceTo(b);
  if (len > 2.0 * MinLength + 1e-6) {
    // Both new ends are taken from this copy, as a is overwritten first. In the example above with
    // MinLength 3, f is 3 / 20 and the ends become (7, 5) and (−7, 5), which leave an overlap of
    // 3.
    const TLine2D range(a, b);
    const double f = MinLength / len;
    a = range.EvalPoint(f);
    b = range.EvalPoint(1.0 - f);
  }
  TAutoCoedgeInfo info;
  info.P0 = ToInt(a);
  info.P1 = ToInt(b);
  info.P2 = ToInt(c);
  info.P3 = ToInt(d);
  info.Has = {true, true, true, true};
  info.OwnerId = O.OwnerId;
  return info;
}

namespace {

// One info per piece of each info's NFP path kept by the region grown by Tolerance.
void CutInfos(const TAutoCoedgeInfoPack& In, const TPaths& Region, double Tolerance, TAutoCoedgeInfoPack& Out) {
  TPaths paths;
  paths.reserve(In.Items().size());
  for (const TAutoCoedgeInfo& info : In) paths.push_back(info.NFPPath());
  const std::vector<TPaths> pieces = TPathUtils::CutEachByPaths(Region, paths, Tolerance);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const TAutoCoedgeInfo& info = In[i];
    for (const TPath& piece : pieces[i]) {
      if (piece.size() < 2) continue;
      TAutoCoedgeInfo cut;
      cut.P0 = piece.front();
      cut.P1 = piece.back();
      cut.Has[0] = cut.Has[1] = true;
      if (piece.size() > 2) {
        cut.P2 = piece[1];
        cut.Has[2] = true;
      }
      if (piece.size() == 4) {
        cut.P3 = piece[2];
        cut.Has[3] = true;
      }
      cut.OwnerId = info.OwnerId;
      Out.AddInfo(cut);
    }
  }
}

TPaths OffsetRegion(const TPaths& Region, double Delta) {
  TPaths out;
  try {
    ClipperLib::ClipperOffset off;
    off.AddPaths(Region, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    // Delta is scaled to integer units here; a negative one shrinks the region.
    off.Execute(out, Delta * IntScale);
  } catch (const ClipperLib::clipperException& e) {
    throw ENestError(std::string("CutCoedgeByNFPBoundary: ") + e.what());
  }
  return out;
}

}  // namespace

void CutCoedgeByNFP(const TAutoCoedgeInfoPack& In, const TPaths& NFP, TAutoCoedgeInfoPack& Out) {
  if (NFP.empty() || In.Empty()) return;
  CutInfos(In, NFP, CoedgeError, Out);
}

void CutCoedgeByNFPBoundary(const TAutoCoedgeInfoPack& In, const TPaths& NFP, TAutoCoedgeInfoPack& Out) {
  if (NFP.empty() || In.Empty()) return;
  // The band already holds the tolerance, so the cut below adds none.
  const TPaths band = TClipperUtils::Difference(OffsetRegion(NFP, CoedgeError), OffsetRegion(NFP, -CoedgeError));
  if (band.empty()) return;
  CutInfos(In, band, 0.0, Out);
}

TLABHPolygonList MemberOutline(const TNestGeometricPack& Pack, std::int32_t K, double Radian) {
  const std::shared_ptr<IENestPart>& part = Pack.GetNestPart(K);
  const TLABHPolygonList* shape = part ? part->GetOriShape() : nullptr;
  if (shape == nullptr) return {};
  TLABHPolygonList copy = shape->Clone();
  // The order matters: a member at (10, 0) in a pack turned by π/2 must end at (0, 10), so Radian
  // is applied after the move.
  copy.Rotate(Pack.GetRadian(K));
  copy.Move(Pack.GetTrans(K));
  copy.Rotate(Radian);
  return copy;
}

}  // namespace quorvan
