// The 180-degree array measures of the free-angle nester: rows (columns) of the shape with a
// half-turned row (column) nestled into their valleys, a level side-by-side pair and the stacking
// of a group with its turned copy (see RegularArbitrary.h). Every temporary lives in the call.
// The no-fit polygons always carry the part spacing; integer paths are model units × 100000.
#include "regular/RegularArbitrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "engine/NestEngine.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"
#include "regular/NfpAdditions.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr const char* Calc180Error = "Error IN Calc180Info";
// The walk's tolerance on both sides of the crossing range, in integer units.
constexpr std::int64_t WalkTolerance = 7;

std::int64_t ToInt(double Value) { return static_cast<std::int64_t>(std::nearbyint(Value * IntScale)); }

// A plain group (gap 0) of one member per placed part.
std::unique_ptr<TNestPartGroup> GroupOf(TNestDocument* Doc, const TNestedParts& Parts, std::int32_t From,
                                        std::int32_t Count) {
  auto group = std::make_unique<TNestPartGroup>(Doc, 0.0);
  for (std::int32_t i = From; i < From + Count; ++i) group->AddMember(Parts[i]->Part(), Parts[i]->Trans(), Parts[i]->Radian());
  return group;
}

// The shape's no-fit polygon turned by a half against itself at Angle (spacing included).
TNFP SelfNfp180(TNestPartShape* Shape, double Angle) {
  const TNestGeometricPack& pack = *Shape->GetGeometricInfo();
  return Shape->GetNestEngine().CalcPartPacksNFP(pack, Angle + Pi, pack, Angle, ntFine, true);
}

// The crossings of the path with the line through Level (along y for AlongX, along x otherwise),
// or, where the line runs along an edge of the path (the crossing routine counts no crossing on
// such an edge), the ends of the vertices within the walk's tolerance of the line: a turned copy
// standing flat on the base copy's top (or flat beside its side) touches along that edge.
std::vector<std::int64_t> LineContacts(const TPath& Path, std::int64_t Level, bool AlongX) {
  std::vector<std::int64_t> found = AlongX ? TPathUtils::CalcXByY(Path, Level) : TPathUtils::CalcYByX(Path, Level);
  if (!found.empty()) return found;
  for (const TIntPoint& p : Path)
    if (std::llabs((AlongX ? p.Y : p.X) - Level) <= WalkTolerance) found.push_back(AlongX ? p.X : p.Y);
  return found;
}

// The number of base copies of the turned row: Ceil(W / Step + 1.01).
std::int32_t RowCount(double Width, double Step) {
  if (!(Step > 0.0) || !std::isfinite(Width / Step)) throw ENestError(Calc180Error);
  return static_cast<std::int32_t>(std::ceil(Width / Step + 1.01));
}

}  // namespace

std::int32_t TRegularArbitrary::Calc180CopyCount(double Width, double Step) { return RowCount(Width, Step); }

TPoint2D TRegularArbitrary::Calc180Walk(TPoint2D Q, const TPoint2D& V, std::vector<std::int64_t> X) {
  if (X.empty() || !(V.x > 0.0)) throw ENestError(Calc180Error);
  std::sort(X.begin(), X.end());
  const double first = static_cast<double>(X.front() - WalkTolerance);
  const double last = static_cast<double>(X.back() + WalkTolerance);
  // Whole steps at once while far to the right (the walk below then ends within a few steps).
  const double far = (Q.x * IntScale - last) / (V.x * IntScale) - 2.0;
  if (far > 2.0) Q = Q - V * std::floor(far);
  while (Q.x * IntScale > last) {
    const TPoint2D t = Q - V;
    if (t.x * IntScale < first) break;
    Q = t;
  }
  return Q;
}

TArrayInfo TRegularArbitrary::Calc180Info(TNestPartShape* Shape, double Angle, bool WithGap) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TArrayInfo r = Shape->CalcArrayInfo(Angle, true, false, WithGap);
  const TPoint2D v = r.ArrayTrans1;
  const std::int32_t n = RowCount(Shape->BoundBoxOfAngle(Angle * RadToDeg).Width(), v.x);
  TNestDocument* doc = Shape->NestDocument();
  // The base row: n + 2 copies; the turned group: the first n of them.
  TNestedParts parts;
  for (std::int32_t i = 0; i < n + 2; ++i) Shape->GenerateNestedParts(nullptr, v * static_cast<double>(i), Angle, parts);
  auto row = GroupOf(doc, parts, 0, n + 2);
  auto group = GroupOf(doc, parts, 0, n);
  TNestEngine& engine = Shape->GetNestEngine();
  const TNFP nfp1 = engine.CalcPartPacksNFP(*group->GetGeometricInfo(), Pi, *row->GetGeometricInfo(), 0.0, ntFine, true);
  if (nfp1.Paths.empty()) throw ENestError(Calc180Error);
  const TRect2D rowBox = row->BoundBox();
  const TRect2D turnedBox = group->BoundBoxOfAngle(180.0);
  row.reset();
  TPoint2D q = FindNfpValleyPos(nfp1.Paths[0], v.x, rowBox, turnedBox);
  group->GenerateNestedParts(nullptr, q, Pi, parts);
  group.reset();
  const TNFP nfp2 = SelfNfp180(Shape, Angle);
  if (nfp2.Paths.empty()) throw ENestError(Calc180Error);
  q = Calc180Walk(q, v, LineContacts(nfp2.Paths[0], ToInt(q.y), true));
  r.ArrayTrans2B = q;
  auto doubleRow = GroupOf(doc, parts, 0, parts.Count());
  r.ArrayTrans1B = doubleRow->CalcArrayTrans(0.0, 2, WithGap);
  return r;
}

TArrayInfo TRegularArbitrary::Calc180InfoVer(TNestPartShape* Shape, double Angle, bool WithGap) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TArrayInfo r = Shape->CalcArrayInfo(Angle, false, true, WithGap);
  const TPoint2D v = r.ArrayTrans1;
  // The count is taken from the box width, as the callers expect.
  const std::int32_t n = RowCount(Shape->BoundBoxOfAngle(Angle * RadToDeg).Width(), v.y);
  TNestDocument* doc = Shape->NestDocument();
  TNestedParts parts;
  for (std::int32_t i = 0; i < n; ++i) Shape->GenerateNestedParts(nullptr, v * static_cast<double>(i), Angle, parts);
  auto group = GroupOf(doc, parts, 0, n);
  const TNestGeometricPack& pack = *group->GetGeometricInfo();
  const TNFP nfp1 = Shape->GetNestEngine().CalcPartPacksNFP(pack, Pi, pack, 0.0, ntFine, true);
  if (nfp1.Paths.empty()) throw ENestError(Calc180Error);
  const TRect2D pb = group->BoundBox();
  const TRect2D gb = group->BoundBoxOfAngle(180.0);
  const double h = gb.Height();
  // The leftmost valley right of the column.
  TPoint2D q(99999.0, 0.0);
  const double ylo = pb.ymin - gb.ymin - h / 3.0;
  const double yhi = std::max(pb.ymin + v.y, pb.ymax) - gb.ymax + h / 3.0;
  const double xlim = pb.xmin - gb.xmin;
  TVPolyline2D line = TPathUtils::CreatePolyline(nfp1.Paths[0]);
  line.Prepare();
  if (line.Count() > 1 && line.First() == line.Last()) line.Points().pop_back();
  const std::size_t count = line.Count();
  bool found = false;
  for (std::size_t i = 1; i < count; ++i) {
    const TPoint2D& p = line[i];
    if (p.y < ylo || p.y > yhi || p.x <= xlim || p.x >= q.x) continue;
    if (line[i - 1].x >= p.x && line[(i + 1) % count].x >= p.x) {
      q = p;
      found = true;
    }
  }
  if (!found) {
    const double yc = pb.ymin + v.y / 2.0 - gb.ymin;
    const std::vector<std::int64_t> xs = TPathUtils::CalcXByY(nfp1.Paths, ToInt(yc));
    if (xs.empty()) throw ENestError(Calc180Error);
    q = TPoint2D(static_cast<double>(*std::max_element(xs.begin(), xs.end())) / IntScale, yc);
  }
  group->GenerateNestedParts(nullptr, q, Pi, parts);
  group.reset();
  const TNFP nfp2 = SelfNfp180(Shape, Angle);
  if (nfp2.Paths.empty() || LineContacts(nfp2.Paths[0], ToInt(q.x), false).empty()) throw ENestError(Calc180Error);
  auto doubleColumn = GroupOf(doc, parts, 0, parts.Count());
  r.ArrayTrans2B = parts.Last()->Trans() - parts.First()->Trans();
  r.ArrayTrans1B = doubleColumn->CalcArrayTrans(0.0, 1, WithGap);
  return r;
}

std::unique_ptr<TNestPartGroup> TRegularArbitrary::Calc180InfoAlign(TNestPartShape* Shape, double Angle,
                                                                    TArrayInfo& Info, bool /*Flag*/) {
  if (Shape == nullptr) throw ENestError("Wrong Input");
  TNFP nfp = SelfNfp180(Shape, Angle);
  TPathUtils::ConnectHeadTail(nfp.Paths);
  if (nfp.Paths.empty()) throw ENestError(Calc180Error);
  const TRect2D b0 = Shape->BoundBoxOfAngle(Angle * RadToDeg);
  const TRect2D b180 = Shape->BoundBoxOfAngle(Angle * RadToDeg + 180.0);
  const TPoint2D d(b0.xmin - b180.xmin, b0.ymin - b180.ymin);
  const std::vector<std::int64_t> xs = TPathUtils::CalcXByY(nfp.Paths[0], TPathUtils::CreateIntPoint(d).Y);
  if (xs.empty()) throw ENestError(Calc180Error);
  const TPoint2D p(static_cast<double>(*std::max_element(xs.begin(), xs.end())) / IntScale, d.y);
  std::unique_ptr<TNestPartGroup> result =
      TPartGrouper::GeneratePartGroup(Shape, Shape, Angle, Angle + Pi, TPoint2D(), p, false);
  Info = result->CalcArrayInfo(0.0, true, true, true);
  return result;
}

TPoint2D TRegularArbitrary::Calc180InfoDir(TNestPartGroup* Group, double Angle, TPoint2D& Dir, double Slack,
                                           bool WithGap) {
  if (Group == nullptr) throw ENestError("Wrong Input");
  const TNestGeometricPack& pack = *Group->GetGeometricInfo();
  TNFP nfp = Group->GetNestEngine().CalcPartPacksNFP(pack, Angle + Pi, pack, Angle, ntFine, true);
  TPathUtils::ConnectHeadTail(nfp.Paths);
  if (nfp.Paths.empty()) throw ENestError(Calc180Error);
  const TPath& path = nfp.Paths[0];
  const TRect2D b0 = Group->BoundBoxOfAngle(Angle * RadToDeg);
  const TRect2D b180 = Group->BoundBoxOfAngle(Angle * RadToDeg + 180.0);
  const double dx = b0.xmin - b180.xmin;
  const auto xlo = static_cast<std::int64_t>(std::floor((dx - Slack) * IntScale));
  const auto xhi = static_cast<std::int64_t>(std::ceil((dx + Slack) * IntScale));
  std::vector<TIntPoint> candidates;
  for (std::int64_t y : TPathUtils::CalcYByX(path, xlo)) candidates.push_back(TIntPoint(xlo, y));
  const std::vector<std::int64_t> atHigh = TPathUtils::CalcYByX(path, xhi);
  for (std::int64_t y : atHigh) candidates.push_back(TIntPoint(xhi, y));
  for (const TIntPoint& p : path)
    if (p.X > xlo && p.X < xhi) candidates.push_back(p);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TIntPoint& a, const TIntPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
  const std::int64_t ylim = ToInt(b0.ymax - b180.ymax);
  const auto chosen =
      std::find_if(candidates.begin(), candidates.end(), [ylim](const TIntPoint& p) { return p.Y > ylim; });
  TIntPoint pick;
  if (chosen != candidates.end())
    pick = *chosen;
  else if (!atHigh.empty())
    pick = TIntPoint(xhi, atHigh.back());
  else
    throw ENestError(Calc180Error);
  const TPoint2D p = TPathUtils::CreatePoint2D(pick);
  // The group with its turned copy at p; half the period of the stacked pair.
  TNestedParts turned;
  Group->GenerateNestedParts(nullptr, p, Angle + Pi, turned);
  auto pair = std::make_unique<TNestPartGroup>(Group->NestDocument(), 0.0);
  for (const TNestedPart* member : Group->NestedParts()) pair->AddMember(member->Part(), member->Trans(), member->Radian());
  for (const TNestedPart* member : turned) pair->AddMember(member->Part(), member->Trans(), member->Radian());
  const TPoint2D t = pair->CalcArrayTrans(0.0, 2, WithGap);
  const TPoint2D half = t * 0.5;
  Dir = p - half;
  return half;
}

}  // namespace quorvan
