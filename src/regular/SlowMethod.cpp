// The slow parameter search: creation, the entry with its gates and set-up, the alignment score
// of a pair and the try positions on the self no-fit polygon (see SlowMethod.h).
#include "regular/SlowMethod.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/Thread.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

// Coordinates are integers scaled by IntScale; the result is in model units.
double IntDistance(const TIntPoint& a, const TIntPoint& b) {
  return std::hypot(static_cast<double>(a.X - b.X), static_cast<double>(a.Y - b.Y)) / IntScale;
}

// The axis box of Box turned about the origin by Radian.
TRect2D RotateAABB(const TRect2D& Box, double Radian) {
  TRect2D r = TRect2D::Invalid();
  for (const TPoint2D& c : {TPoint2D(Box.xmin, Box.ymin), TPoint2D(Box.xmax, Box.ymin), TPoint2D(Box.xmax, Box.ymax),
                            TPoint2D(Box.xmin, Box.ymax)}) {
    const TPoint2D p = c.Rotated(Radian);
    if (!r.IsValid()) {
      r = TRect2D(p.x, p.y, p.x, p.y);
    } else {
      r.xmin = std::min(r.xmin, p.x);
      r.ymin = std::min(r.ymin, p.y);
      r.xmax = std::max(r.xmax, p.x);
      r.ymax = std::max(r.ymax, p.y);
    }
  }
  return r;
}

}  // namespace

TSlowMethod::TSlowMethod(const TNsParam& NestParam) : TRegularArbitrary(NestParam) {}

TSlowMethod::~TSlowMethod() = default;

std::unique_ptr<TRegular90> TSlowMethod::Create(const TNsParam& NestParam) {
  return std::unique_ptr<TRegular90>(new TSlowMethod(NestParam));
}

std::unique_ptr<TNestPartBlock> SlowMethodRegularNest(const TNsParam& NestParam, TNestPlate* Plate,
                                                      TNestPartShape* Shape, double Gap, TGroupCluster* Cluster) {
  const std::unique_ptr<TRegular90> nester = TSlowMethod::Create(NestParam);
  // Create builds a TSlowMethod behind the base pointer, which is what makes this static cast
  // valid.
  return static_cast<TSlowMethod*>(nester.get())->RegularNest(Plate, Shape, Gap, Cluster);
}

// Lowest GetOverlapRate a try position may have. The floor of 0.4 caps the rate at about 0.583.
// Ratio 1 gives 0.2333, or 0.2333 squared x 1.7 = 0.093 without lean; the second form is the lower
// one at any ratio.
double TSlowMethod::MinOverRate(double Ratio, bool WithoutLean) {
  double r = 0.2333 / std::max(Ratio, 0.4);
  if (WithoutLean) r = r * r * 1.7;
  return r;
}

std::unique_ptr<TNestPartBlock> TSlowMethod::RegularNest(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                         TGroupCluster* Cluster) {
  if (!RegularNestersEnabled()) return nullptr;
  std::unique_ptr<TNestPartBlock> Result;
  // The search is a lambda so that its early null returns, like a result or an exception, still
  // pass through DealFinalAndFree once InitParams has run.
  const auto search = [&]() -> std::unique_ptr<TNestPartBlock> {
    if (FGuessNum < 4) return nullptr;
    FSlow = true;
    FMaxGroupNum = 85;
    FMinDuct = FWide * FLen;
    // Must precede InitMabbBoxes, which copies FBound into FMabbInit for a shape without lean. The
    // boxes in turn must be ready before ChoosenfpIdx scores the paths.
    FBound = Shape->BoundBox();
    InitMabbBoxes();
    TNestGeometricPack* own = Shape->GetGeometricInfo();
    if (own == nullptr) return nullptr;
    const TPaths paths = Shape->GetNestEngine().CalcPartPacksNFP(*own, Pi, *own, 0.0, ntFine, FWithOffset).Paths;
    if (paths.empty()) return nullptr;
    FSelfNfp = paths[static_cast<std::size_t>(ChoosenfpIdx(paths))];
    if (FGap > 1e-6) FSelfNfp = TVPolylineOptimizer::Simplify(FSelfNfp, 1000.0);
    FNfpLen = static_cast<std::int32_t>(FSelfNfp.size());
    // Counted after simplification, so an outline with more than 800 raw points can still pass
    // when there is a gap.
    if (FNfpLen > 800 || FNfpLen < 3) return nullptr;
    FMinOverRate = MinOverRate(FRatio, FWithoutLean);
    double perimeter = 0.0;
    for (std::size_t i = 0; i < FSelfNfp.size(); ++i)
      perimeter += IntDistance(FSelfNfp[i], FSelfNfp[(i + 1) % FSelfNfp.size()]);
    // Multiplied by edge length in GetParamList, this lets the number of positions over the whole
    // outline grow only with the fourth root of the perimeter: 16 times the perimeter gives about
    // twice the positions at equal density. The 0.01 keeps a zero perimeter finite.
    FNfpLenCoff = std::pow(perimeter + 0.01, -0.75);
    return Group_Nest2(Plate, Shape, Gap, Cluster);
  };
  InitParams(Plate, Shape, Gap);
  try {
    Result = search();
  } catch (...) {
    Result.reset();
    DealFinalAndFree(nullptr, 10, Plate, true);
    throw;
  }
  DealFinalAndFree(Result.get(), 10, Plate, true);
  return Result;
}

// Chooses the frame in which GetOverlapRate compares boxes. An edge counts as leaning when both
// its components exceed 0.01; with none, the axis boxes serve and FAng is 0. Otherwise FAng turns
// the edge from MabbEdgeVec onto the x axis.
void TSlowMethod::InitMabbBoxes() {
  FWithoutLean = true;
  const TVHPolygonList* polygons = FShape->GetPolygons();
  if (polygons != nullptr && !polygons->Empty() && !(*polygons)[0].Empty()) {
    const TVPolyline2D& outline = (*polygons)[0].Outer();
    for (std::size_t i = 0; i + 1 < outline.Count(); ++i) {
      const TPoint2D e = outline[i + 1] - outline[i];
      if (std::fabs(e.x) > 0.01 && std::fabs(e.y) > 0.01) {
        FWithoutLean = false;
        break;
      }
    }
  }
  if (FWithoutLean) {
    FAng = 0.0;
    FMabbInit = FBound;
    FMabb180 = FShape->BoundBoxOfAngle(180.0);
    return;
  }
  TVPolyline2D m = FShape->GetMabb();
  FAng = -FShape->MabbEdgeVec(true).Angle();
  m.Rotate(FAng);
  FMabbInit = TRect2D::CreateNormal(m[0], m[2]);
  // Continues from the box already turned by FAng. A half turn keeps it parallel to the axes, so
  // two opposite corners still describe it.
  m.Rotate(Pi);
  FMabb180 = TRect2D::CreateNormal(m[0], m[2]);
}

// Scores from 0 to 2 how well the turned copy, moved by P, lines up with the shape. The left edges
// and the top edges each give 1 when they coincide and 0 from a shift of a full width or height.
// Squaring prefers one exact alignment to two halves: 1 and 0 score 1, while 0.5 and 0.5 score
// 0.5.
double TSlowMethod::GetOverlapRate(const TPoint2D& P) const {
  const TRect2D r = FMabb180.Offset(P.Rotated(FAng));
  const double rx = std::max(0.0, 1.0 - std::fabs(r.xmin - FMabbInit.xmin) / FMabbInit.Width());
  const double ry = std::max(0.0, 1.0 - std::fabs(r.ymax - FMabbInit.ymax) / FMabbInit.Height());
  return rx * rx + ry * ry;
}

// Rates a path by its best vertex; on a tie the earlier path stays. An empty list would also
// answer 0, so the caller must rule it out first.
std::int32_t TSlowMethod::ChoosenfpIdx(const TPaths& Paths) const {
  if (Paths.size() == 1) return 0;
  std::int32_t best = 0;
  double bestRate = -1.0;
  for (std::size_t i = 0; i < Paths.size(); ++i) {
    double m = 0.0;
    for (const TIntPoint& p : Paths[i]) m = std::max(m, GetOverlapRate(TPathUtils::CreatePoint2D(p)));
    if (m > bestRate) {
      bestRate = m;
      best = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

std::unique_ptr<TNestGeometricPack> TSlowMethod::PairPack(const TPoint2D& Q) const {
  std::unique_ptr<TNestGeometricPack> pack = FInitInfo->Clone();
  // Shifted before the shape is added, so only the cloned part moves by Q and FInitInfo itself
  // stays unchanged.
  pack->Translate(Q);
  pack->AddRange(*FShape->GetGeometricInfo());
  return pack;
}

// Both angles are 0, unlike the half turn in RegularNest: this is the pair against an unturned
// copy of itself.
TPaths TSlowMethod::PackSelfNfp(const TNestGeometricPack& Pack) const {
  TPaths paths = Pack.NestEngine().CalcPartPacksNFP(Pack, 0.0, Pack, 0.0, ntFine, FWithOffset).Paths;
  if (FGap > 1e-6) paths = TVPolylineOptimizer::Simplify(paths, 1000.0);
  return paths;
}

// Appends one list per visited edge to FPoses and FNfpss, even an empty one, so the outer index
// follows the edge number and inner entries match by position. A stored t is edge index plus
// fraction: 3.25 lies a quarter along edge 3. Termination leaves fewer lists than edges.
void TSlowMethod::CollectTryPos() {
  const TPath& p = FSelfNfp;
  const std::size_t n = p.size();
  if (n < 2) return;
  double prev = IntDistance(p[0], p[n - 1]);
  double cur = IntDistance(p[0], p[1]);
  double carry = 0.0;
  // The turned copy at q stands in the shape's column or row band.
  const auto sharesRowOrColumn = [this](const TPoint2D& q) {
    const TRect2D r = RotateAABB(FBound, Pi).Offset(q);
    return std::fabs(r.xmin - FBound.xmin) <= FBound.Width() || std::fabs(r.ymax - FBound.ymax) <= FBound.Height();
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (TBlockNester::IsTerminated()) break;
    const std::size_t a = (i + 1) % n, b = (i + 2) % n;
    const double len = cur;
    const double next = IntDistance(p[a], p[b]);
    FPoses.emplace_back();
    FNfpss.emplace_back();
    // A zero-length edge keeps its empty lists but skips the divisions by len; carry passes over
    // it unchanged.
    if (len > 0.0) {
      const double cornerA = TGeometryUtils::CornerRadian(p, static_cast<int>(i));
      const double cornerB = TGeometryUtils::CornerRadian(p, static_cast<int>(a));
      // Neighbours shorter than this edge lower the factor: length 10 between 5 and 20 gives 0.5 x
      // 1.
      const double factor = std::min(1.0, prev / len) * std::min(1.0, next / len);
      // The logarithm thins out positions only on edges longer than about 600 units.
      const double density = FCoff * std::min(1.0, 6.4 / std::log(len + 2.0));
      const std::vector<double> u = GetParamList(cornerA, cornerB, len + carry, density, factor);
      // Edges too short for a position hand their length on. If a unit of length is worth 0.1
      // positions, three edges of 4 reach 0.4, 0.8 and 1.2, so the third gets one and carry
      // restarts at 0.
      carry = u.empty() ? carry + len : 0.0;
      for (const double f : u) {
        const double t = static_cast<double>(i) + f;
        const TPoint2D q = TPathUtils::CreatePoint2D(TPathUtils::PointByParam(FSelfNfp, t));
        if (!sharesRowOrColumn(q) || GetOverlapRate(q) < FMinOverRate) continue;
        const std::unique_ptr<TNestGeometricPack> pack = PairPack(q);
        FNfpss.back().push_back(PackSelfNfp(*pack));
        FPoses.back().push_back(t);
      }
    }
    prev = len;
    cur = next;
  }
}

// Returns ascending fractions of an edge, starting at 0 and staying below 1, so the end point is
// left to the next edge. Their spacing depends on which end corners exceed Pi. An empty list tells
// CollectTryPos to carry the length on.
std::vector<double> TSlowMethod::GetParamList(double CornerA, double CornerB, double Length, double Density,
                                              double Factor) const {
  std::vector<double> list;
  const double c = std::trunc(FNfpLenCoff * Density * Length);
  if (!(c >= 1.0)) return list;
  const auto count = static_cast<std::int32_t>(std::min(c, 1e6));
  const int kind = (CornerA > Pi ? 2 : 0) + (CornerB > Pi ? 1 : 0);
  const double a = std::fabs(CornerA - Pi), b = std::fabs(CornerB - Pi);
  const double sf = std::sqrt(Factor);
  // r compares how far the two corners are from straight, and m, between 0.25 and 0.75, is where
  // the default case centres its positions, nearer the straighter corner. With Factor 1, a = 0.49
  // and b = 1.99, r is 0.25 and m is 0.33. A smaller Factor pulls r towards 1 and m to 0.5.
  const double r = b > a ? 1.0 - sf * (1.0 - (a + 0.01) / (b + 0.01)) : 1.0 / (1.0 - sf * (1.0 - (b + 0.01) / (a + 0.01)));
  const double m = r < 0.75 ? r / 3.0 + 0.25 : (r < 4.0 / 3.0 ? 0.5 : 0.75 - (1.0 / 3.0) / r);
  const double h = 2.0 / Pi;
  list.reserve(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    const double s = static_cast<double>(k) / count;
    double v = 0.0;
    switch (kind) {
      // Crowds both ends: four positions fall at 0, 0.05, 0.5 and 0.95.
      case 0: {
        const double q = std::sin(s * Pi / 2.0);
        const double w = std::sin(q * q * Pi / 2.0);
        v = w * w;
        break;
      }
      // Crowds the start, s = 0.5 giving 0.22; case 2 is its mirror image and gives 0.78.
      case 1: v = std::asin(std::asin(s) * h) * h; break;
      case 2: v = std::acos(1.0 - std::acos(1.0 - s) * h) * h; break;
      default: {
        // The inverse of the curve in case 0, so positions crowd the middle; the next line then
        // moves that middle from 0.5 to m without a jump.
        const double w = std::asin(std::sqrt(std::asin(std::sqrt(s)) * h)) * h;
        v = w < 0.5 ? 2.0 * w * m : 1.0 - 2.0 * (1.0 - w) * (1.0 - m);
      }
    }
    list.push_back(v);
  }
  return list;
}

}  // namespace quorvan
