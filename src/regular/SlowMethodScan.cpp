// The two ratings of a pair in the slow parameter search: the array-step scan over the pair's own
// self no-fit polygon (DealNfp) and the direction-pair scan (DealWithInfoNDir), with the locked
// dictionary update and the notes of improving path parameters (see SlowMethod.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/ArrayInfoAlgo.h"
#include "regular/SlowMethod.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;

double Frac(double x) { return x - std::trunc(x); }

// A null list matches nothing, so without FAddDict no sample passes the count test.
bool Contains(const std::vector<std::int32_t>* Nums, std::int32_t n) {
  return Nums != nullptr && std::find(Nums->begin(), Nums->end(), n) != Nums->end();
}

// The outer outline points of every part of the pack, one list per part.
std::vector<TVPoint2DList> PackOutlines(const TNestGeometricPack& Pack) {
  std::vector<TVPoint2DList> parts;
  // Empty shapes are left out, so the front list used by DealNfp belongs to the first part that
  // has an outline.
  for (const TVHPolygon& shape : Pack.GetShapes())
    if (!shape.Empty()) parts.push_back(shape.Outer().Points());
  return parts;
}

// The smallest and greatest x (and y) of the points turned by Radian.
TRect2D TurnedBox(const TVPolyline2D& Points, double Radian) {
  const double c = std::cos(Radian), s = std::sin(Radian);
  // The reversed infinities let the first point set all four sides; callers rule out empty point
  // lists beforehand.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const TPoint2D& p : Points.Points()) {
    const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  return TRect2D(x0, y0, x1, y1);
}

// The crossing or overlap end of the polyline with the segment nearest to the origin; (0, 0)
// when none lies within 1e9.
TPoint2D NearestCrossOnRay(const TVPolyline2D& L, const TPoint2D& a, const TPoint2D& b) {
  TVPoint2DList crossings;
  std::vector<std::pair<TPoint2D, TPoint2D>> overlaps;
  L.CrossWith(a, b, crossings, overlaps, true);
  // The start value has a squared length of 2e18, above the 1e18 tested at the end, which is how a
  // ray without any hit is recognised.
  TPoint2D best(1e9, 1e9);
  const auto take = [&best](const TPoint2D& p) {
    if (p.SqrLength() < best.SqrLength()) best = p;
  };
  for (const TPoint2D& p : crossings) take(p);
  for (const auto& [p, q] : overlaps) {
    take(p);
    take(q);
  }
  return best.SqrLength() > 1e18 ? TPoint2D() : best;
}

}  // namespace

// The recording thread and the group-scan worker call this at the same time for different
// dictionaries; the lock covers the whole base update, including whatever else it touches. The
// returned mask tells UpdateOptmize which slots to note.
std::int32_t TSlowMethod::UpdateGrp(std::int32_t Count, double Height, double Angle, const TPoint2D& Trans,
                                    const TArrayInfo& Info, TGrpDict& Dict) {
  const std::lock_guard<std::mutex> lock(FSection);
  return TRegularArbitrary::UpdateGrp(Count, Height, Angle, Trans, Info, Dict);
}

// Each count owns six slots: three for the X side (Base 0) and three for the Y side (Base 3), one
// per mask bit. N = 20, Base = 3 and Mask = 2 write slot 6 * 20 + 3 + 1 = 124. A later improvement
// overwrites the slot, so the latest one stands. Group_Nest2 decodes the same numbering.
void TSlowMethod::UpdateOptmize(std::int32_t Mask, std::int32_t N, std::int32_t Base) {
  if (!FAddDict || Mask <= 0 || N < 1) return;
  const auto need = static_cast<std::size_t>(6 * N + 6);
  if (FOptMizes.size() < need) FOptMizes.resize(need);
  for (std::int32_t bit = 0; bit < 3; ++bit)
    if ((Mask & (1 << bit)) != 0)
      FOptMizes[static_cast<std::size_t>(6 * N + Base + bit)] = TPoint3D{FLastPar, FCurPar, FNextPar};
}

void TSlowMethod::RecordUpdate(const TScanScope& Scope, std::int32_t Count, double Height, double Angle,
                               const TPoint2D& Q, const TArrayInfo& Info, TGrpDict& Dict, std::int32_t Base) {
  // In refinement the update is only queued, and neither a dictionary nor FOptMizes is touched.
  // The dictionary is kept by address, which holds because callers pass members of this object.
  if (Scope.Updates != nullptr) {
    Scope.Updates->push_back(TGrpUpdate{Count, Height, Angle, Q, Info, &Dict});
    return;
  }
  UpdateOptmize(UpdateGrp(Count, Height, Angle, Q, Info, Dict), Count, Base);
}

// The masks are dropped: improvements found in refinement are not noted for another round.
void TSlowMethod::ReplayUpdates(const TGrpUpdates& Updates) {
  for (const TGrpUpdate& u : Updates) UpdateGrp(u.Count, u.Height, u.Angle, u.Trans, u.Info, *u.Dict);
}

// A probe lies between stored positions, so its pair and polygon are built anew. As in the
// recording loop, a pair whose self no-fit polygon has several paths is passed over.
void TSlowMethod::DealTrans(const TPoint2D& Q, const TScanScope& Scope) {
  const std::unique_ptr<TNestGeometricPack> pack = PairPack(Q);
  const TPaths paths = PackSelfNfp(*pack);
  if (paths.size() == 1) DealNfp(*pack, Q, paths, Scope);
}

// Samples row steps v along half of the polygon, counts for each how many pairs fit along either
// plate side, and looks for steps where a count has only just been reached. Those get a real
// second vector; the other samples are recorded with a placeholder.
void TSlowMethod::DealNfp(TNestGeometricPack& Pack, const TPoint2D& Q, const TPaths& Paths, const TScanScope& Scope) {
  if (Paths.empty()) return;
  const std::vector<TVPoint2DList> outlines = PackOutlines(Pack);
  if (outlines.empty()) return;
  TVPoint2DList all;
  for (const TVPoint2DList& o : outlines) all.insert(all.end(), o.begin(), o.end());
  const TVPolyline2D hullFirst = TConvexHullCalculator::CalcConvexHull(outlines.front());
  const TVPolyline2D hullAll = TConvexHullCalculator::CalcConvexHull(all);
  const TVPolyline2D L = TPathUtils::CreatePolyline(Paths[0]);
  const double half = L.TotalLength() / 2.0;
  if (!(half > 0.0)) return;

  // D is the number of samples aimed at over the half outline. It grows by 20 per copy up to 500
  // at 25 copies, and falls with the root of the hull's point count above 16: 10 copies and 64
  // hull points give 200 * 4 / 8 = 100.
  double D = 500.0;
  if (FGuessNum < 25) D = 20.0 * FGuessNum;
  const auto hullPoints = static_cast<double>(hullAll.VertexCount());
  if (hullPoints > 16) D = D * 4.0 / std::sqrt(hullPoints);
  // A is filled only when CT holds, so every read of A has to stay behind this flag.
  const bool CT = FGuessNum > 8 && 2.0 * FWide > FLen && FAddDict;

  struct TExtents {
    double WAll, WOne, HAll;
  };
  const auto extents = [&](double ang) {
    const TRect2D one = TurnedBox(hullFirst, ang), whole = TurnedBox(hullAll, ang);
    return TExtents{whole.Width(), one.Width(), whole.Height()};
  };
  // Count and fraction travel as one number, so 7 pairs with 0.12 left over become 7.12. Trunc and
  // Frac take it apart again, which relies on the fraction staying below 1.
  const auto placeNum = [this](const TExtents& e, double side, double step) {
    double f = 0.0;
    const std::int32_t n = CalcPlaceNum(e.WAll, e.WOne, side, step, f);
    return n + f;
  };
  // The nearest crossing of the polygon with the ray at right angles to v gives the distance to
  // the next row, so the product is the area of one cell. Without a crossing the huge value keeps
  // the sample from counting as a small cell.
  const auto cellArea = [&L](const TPoint2D& v) {
    const TPoint2D c = NearestCrossOnRay(L, TPoint2D(), v.Rotated(Pi / 2.0) * 99999.0);
    return c.SqrLength() > 0.01 ? v.Length() * c.Length() : 1e11;
  };

  std::vector<TPoint2D> V;
  std::vector<double> H, CX, CY, A;
  // A self no-fit polygon is symmetric about the origin, so the second half of its edges would
  // only repeat the same steps with the opposite sign.
  const std::size_t edges = L.Count() / 2;
  for (std::size_t e = 0; e < edges; ++e) {
    const TLine2D line = L.Line(e);
    // Samples are shared out by length: with D = 200 and a half length of 100, an edge of 10 gets
    // 20. A zero-length edge gets none.
    const auto m = static_cast<std::int64_t>(std::ceil(D * line.Length() / half));
    for (std::int64_t k = 0; k < m; ++k) {
      // Dividing by m + 1 starts at the edge's first point and stops short of its end, where the
      // next edge begins, so no corner is sampled twice.
      const TPoint2D v = line.EvalPoint(static_cast<double>(k) / static_cast<double>(m + 1));
      // Turning by minus the angle of v lays the row along the x axis, so width is measured along
      // the row and height across it.
      const TExtents x = extents(-v.Angle());
      V.push_back(v);
      H.push_back(x.HAll);
      CX.push_back(placeNum(x, FX, v.Length()));
      CY.push_back(placeNum(x, FY, v.Length()));
      if (CT) A.push_back(cellArea(v));
    }
  }
  const std::size_t count = V.size();

  // Moves sample k toward its higher neighbour while the fraction of the side's count falls.
  const auto refine = [&](std::size_t k, bool sideX) {
    std::vector<double>& C = sideX ? CX : CY;
    std::vector<double>& O = sideX ? CY : CX;
    const double side = sideX ? FX : FY, other = sideX ? FY : FX;
    // The side with the higher fraction is where the count is about to step up, so the jump lies
    // between that neighbour and k.
    const std::size_t nb = Frac(C[k - 1]) > Frac(C[k + 1]) ? k - 1 : k + 1;
    double best = Frac(C[nb]);
    // Walks from the neighbour toward k and takes the first point whose fraction drops below the
    // one before. Fractions 0.90, 0.95, 0.99, 0.02 stop at 0.02, just past the step to a higher
    // count. If no drop comes, sample k stays as it was.
    for (int i = 1; i <= 35; ++i) {
      const TPoint2D v = (V[nb] * static_cast<double>(36 - i) + V[k] * static_cast<double>(i)) / 36.0;
      const TExtents x = extents(-v.Angle());
      double f = 0.0;
      const std::int32_t n = CalcPlaceNum(x.WAll, x.WOne, side, v.Length(), f);
      if (f < best) {
        V[k] = v;
        C[k] = n + f;
        O[k] = placeNum(x, other, v.Length());
        if (CT) A[k] = cellArea(v);
        return;
      }
      best = f;
    }
  };
  // A small fraction that is lower than both neighbours means the count was just reached with
  // little length to spare. It reads k - 1 and k + 1, so the loop below leaves out both ends.
  const auto localMin = [](const std::vector<double>& C, std::size_t k) {
    return Frac(C[k]) < 0.2 && Frac(C[k - 1]) > Frac(C[k]) && Frac(C[k + 1]) > Frac(C[k]);
  };
  for (std::size_t k = 1; k + 1 < count; ++k) {
    if (localMin(CX, k)) {
      // In refinement only the counts noted for this path parameter are worth the extra steps; Y
      // counts are looked up with a minus sign, as Group_Nest2 stored them.
      if (FAddDict || Contains(Scope.Nums, static_cast<std::int32_t>(std::trunc(CX[k])))) refine(k, true);
    } else if (localMin(CY, k)) {
      if (FAddDict || Contains(Scope.Nums, -static_cast<std::int32_t>(std::trunc(CY[k])))) refine(k, false);
    }
  }

  // The limit tightens as the number of copies grows: about 1.32 times FMinDuct for 16 copies and
  // 1.18 for 100.
  const double skipArea = FMinDuct * (1.5 / (std::sqrt(static_cast<double>(FGuessNum)) + 1.5) + 1.05);
  // The placeholder lets a sample still compete by count and height although no second vector was
  // computed for it.
  const TArrayInfo info0 = TArrayInfo::Create(TPoint2D(1e9, 0.0), TPoint2D(0.0, 1e9));
  // Frac(C[k]) below 0.2 and below the fraction of every neighbour there is.
  const auto flagged = [count](const std::vector<double>& C, std::size_t k) {
    if (!(Frac(C[k]) < 0.2)) return false;
    if (k > 0 && !(Frac(C[k - 1]) > Frac(C[k]))) return false;
    return !(k + 1 < count && !(Frac(C[k + 1]) > Frac(C[k])));
  };
  for (std::size_t k = 0; k < count; ++k) {
    const auto nX = static_cast<std::int32_t>(ClampCount(std::trunc(CX[k])));
    const auto nY = static_cast<std::int32_t>(ClampCount(std::trunc(CY[k])));
    const double h = H[k];
    TPoint2D v = V[k];
    bool doneX = false, doneY = false;
    if (FWithoutLean) {
      // A step and its negative describe the same row, so the direction can be flipped freely.
      if (std::abs(TPoint2DUtils::Quadrant(v)) > 2) v = -v;
      v = v.Normalized() * (v.Length() + 0.01);
    }
    // Recorded on the engine's angle grid, where placed copies stand, so that a group turned by
    // it has the box of its placed copies.
    const double ang = RadianStdFixAccuracy(-v.Angle());
    // Cells that are too large skip the costly second vector and fall through to the placeholder
    // records at the end of the loop.
    if (!(CT && A[k] >= skipArea)) {
      const bool xF = flagged(CX, k) && (FAddDict || Contains(Scope.Nums, nX));
      const bool yF = flagged(CY, k) && (FAddDict || Contains(Scope.Nums, -nY));
      // A cell within 5% of FMinDuct that is also smaller than its neighbours' counts as a find
      // for both sides, whatever the fractions say.
      bool cF = CT && A[k] < FMinDuct * 1.05;
      if (cF && k > 0 && !(A[k - 1] > A[k])) cF = false;
      if (cF && k + 1 < count && !(A[k + 1] > A[k])) cF = false;
      if (xF || yF || cF) {
        TPoint2D w;
        const TPoint2D across = v.Rotated(Pi / 2.0);
        if (FWithoutLean && FNfpLen < 40) {
          w = TArrayInfoAlgo::CalcBest2ndArrayTrans(Paths, v, 0.01);
          // The product test measures the cosine between the two vectors: above 0.02, more than
          // about 1.15 degrees off a right angle, the best vector is given up for one sought
          // straight across the row.
          if (std::fabs(w.x * v.x + w.y * v.y) > v.Length() * w.Length() * 0.02)
            w = TArrayInfoAlgo::Calc2ndArrayTrans(Paths, v, across);
        } else {
          w = TArrayInfoAlgo::Calc2ndArrayTrans(Paths, v, across);
        }
        if (w.SqrLength() < 0.01) continue;
        // Uses the same grid angle that is recorded with the entry, so steps and pair are turned
        // alike.
        const TArrayInfo info = TArrayInfo::Create(v, w).Rotate(ang, false);
        if (xF || cF) {
          RecordUpdate(Scope, nX, h, ang, Q, info, FGroupDictX2, 0);
          doneX = true;
        }
        if (yF || cF) {
          RecordUpdate(Scope, nY, h, ang, Q, info, FGroupDictY2, 3);
          doneY = true;
        }
      }
    }
    if (!doneX) RecordUpdate(Scope, nX, h, ang, Q, info0, FGroupDictX2, 0);
    if (!doneY) RecordUpdate(Scope, nY, h, ang, Q, info0, FGroupDictY2, 3);
  }
}

// The steps follow the ratio of the logarithms: 16 copies and 64 points give 4 / 6, hence 9 and 7
// steps, and from equal numbers on the caps of 14 and 10 apply. Short paths cut the second value
// further, so 8 points with 8 copies leave 10 * 5 / 7 = 7. NfpLen must exceed 1, or the divisor is
// zero; Group_Nest2 turns away anything below 3.
void TSlowMethod::TryPlaceSteps(std::int32_t NfpLen, std::int32_t GuessNum, std::int32_t& StepsA,
                                std::int32_t& StepsB) {
  const double r = std::log(static_cast<double>(GuessNum)) / std::log(static_cast<double>(NfpLen));
  StepsA = static_cast<std::int32_t>(std::min(14.0, std::nearbyint(14.0 * r)));
  StepsB = static_cast<std::int32_t>(std::min(10.0, std::nearbyint(10.0 * r)));
  if (NfpLen < 10) StepsB = StepsB * (NfpLen - 3) / 7;
}

std::vector<TPoint2D> TSlowMethod::GetTryPlace(const TPaths& Paths, const TArrayInfo& Dirs) const {
  std::int32_t stepsA = 0, stepsB = 0;
  TryPlaceSteps(FNfpLen, FGuessNum, stepsA, stepsB);
  std::vector<TPoint2D> out;
  const auto dist = [](const TPath& path, std::size_t i, std::size_t j) {
    return std::hypot(static_cast<double>(path[i].X - path[j].X), static_cast<double>(path[i].Y - path[j].Y));
  };
  // Moves forward by d but halts at the next corner, so corners become try points too. From 2.5 on
  // an edge of length 100, d = 30 leads to 2.8, while d = 60 leads only to corner 3.
  const auto after = [&dist](const TPath& path, double t, double d) {
    const double f = std::floor(t);
    const auto fi = static_cast<std::size_t>(f);
    const std::size_t nx = (fi + 1) % path.size();
    const double seg = dist(path, fi, nx);
    const double rest = seg * (1.0 - t + f);
    return d > rest ? static_cast<double>(nx) : t + d / seg;
  };
  const auto before = [&dist](const TPath& path, double t, double d) {
    const double c = std::ceil(t);
    // On the closing edge the ceiling equals the number of points, and the remainder maps it back
    // to point 0.
    const auto ci = static_cast<std::size_t>(c) % path.size();
    const double pv = c - 1.0 < 0.0 ? static_cast<double>(path.size() - 1) : c - 1.0;
    const double seg = dist(path, ci, static_cast<std::size_t>(pv));
    const double back = seg * (t - pv);
    return d >= back ? pv : t - d / seg;
  };
  const auto walk = [&](const TPath& path, const TPoint2D& dir, std::int32_t steps) {
    double t0 = 0.0;
    // A direction that does not lie on this path adds nothing, not even itself.
    if (!TPathUtils::ParamByPoint(path, TPathUtils::CreateIntPoint(dir), t0, 1e-6)) return;
    // A parameter at the path's end is the start of edge 0.
    if (t0 >= static_cast<double>(path.size())) t0 = 0.0;
    out.push_back(dir);
    if (steps <= 0) return;
    // With 100000 integer units to a model unit, the walk covers at most 0.35 of the vector's
    // length each way: length 10 in 7 steps gives 50000, or half a model unit, per step. Halts at
    // corners make it shorter.
    const double d = dir.Length() * 35000.0 / steps;
    const auto n = static_cast<double>(path.size());
    double t = t0;
    for (std::int32_t i = 0; i < steps; ++i) {
      t = after(path, t, d);
      if (t >= n) t -= n;  // the end of the last edge is the start of edge 0
      out.push_back(TPathUtils::CreatePoint2D(TPathUtils::PointByParam(path, t)));
    }
    // The backward walk starts again from the direction itself, not from where the forward walk
    // ended.
    t = t0;
    for (std::int32_t i = 0; i < steps; ++i) {
      t = before(path, t, d);
      out.push_back(TPathUtils::CreatePoint2D(TPathUtils::PointByParam(path, t)));
    }
  };
  for (const TPath& path : Paths) {
    if (path.size() < 2) continue;
    walk(path, Dirs.ArrayTrans1, stepsA);
    walk(path, Dirs.ArrayTrans2, stepsB);
  }
  return out;
}

// Finds the two most promising row directions of the pair, then rates the try points around them
// along both plate sides.
void TSlowMethod::DealWithInfoNDir(TNestGeometricPack& Pack, const TPoint2D& Q, const TPaths& Paths) {
  TVPoint2DList all;
  for (const TVPoint2DList& o : PackOutlines(Pack)) all.insert(all.end(), o.begin(), o.end());
  if (all.empty()) return;
  // The hull is turned once for every try point, so fewer points save time throughout the loop
  // below.
  const TVPolyline2D hull = TVPolylineOptimizer::Simplify(TConvexHullCalculator::CalcConvexHull(all), 1.0);
  const auto hullBox = [&hull](double ang) { return TurnedBox(hull, ang); };

  const TArrayTransPair pair = TArrayInfoAlgo::CalcArrayInfo(Paths, false, false, false, 1e-6);
  // Sum and difference of the two array steps are steps of the same lattice, and one of them may
  // give a tighter box.
  const TPoint2D c[4] = {pair.First, pair.Second, pair.First + pair.Second, pair.Second - pair.First};
  double area[4];
  for (int i = 0; i < 4; ++i) {
    // A sum or difference for which the relation is 2 gets a box area of 1.96e16, which ranks it
    // behind any real candidate.
    if (i >= 2 && TPathUtils::RelationWithPoint(Paths, TPathUtils::CreateIntPoint(c[i])) == 2)
      area[i] = TRect2D(-7e7, -7e7, 7e7, 7e7).AreaAbs();
    else
      area[i] = hullBox(-c[i].Angle()).AreaAbs();
  }
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (area[i] < area[best]) best = i;
  int second = -1;
  double bound = 3.4028234663852886e38;
  for (int i = 0; i < 4; ++i)
    if (i != best && area[i] < bound) {
      bound = area[i];
      second = i;
    }
  // If no other area lies below the bound, an index different from best is still chosen, so the
  // two directions never share one.
  if (second < 0) second = best == 0 ? 1 : 0;
  const std::vector<TPoint2D> tries = GetTryPlace(Paths, TArrayInfo::Create(c[best], c[second]));

  // Taken by value because the step may be flipped below.
  for (TPoint2D p : tries) {
    if (std::abs(TPoint2DUtils::Quadrant(p)) > 2) p = -p;
    const double ang = RadianStdFixAccuracy(-p.Angle());  // on the grid, as in DealNfp
    const TPoint2D w = TArrayInfoAlgo::CalcBest2ndArrayTrans(Paths, p, 1e-6);
    const TRect2D box = hullBox(ang);
    double f = 0.0;
    const std::int32_t nX = CalcPlaceNumAlong(&Pack, p.Length(), box.Width(), ang, FSideX, f);
    const std::int32_t nY = CalcPlaceNumAlong(&Pack, p.Length(), box.Width(), ang, FSideY, f);
    const TArrayInfo info = TArrayInfo::Create(p, w).Rotate(ang, true);
    // These results go straight to the dictionaries without notes for refinement, which works only
    // on the array-step scan.
    UpdateGrp(nX, box.Height(), ang, Q, info, FGroupDictX);
    UpdateGrp(nY, box.Height(), ang, Q, info, FGroupDictY);
  }
}

}  // namespace quorvan
