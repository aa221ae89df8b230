#include "platform/nfp/NFPCalculator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include "platform/nfp/NFPConvolution.h"
#include "platform/nfp/NFPCore.h"
#include "platform/nfp/NFPGeometry.h"
#include "platform/nfp/NFPPieces.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/nfp/NFPReference.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

std::atomic<TNFPType> HighestNFPType{ntExact};

namespace {

using ClipperLib::Clipper;
using ClipperLib::ClipType;
using ClipperLib::PolyFillType;

// Convolution loops could not be chained (an invariant of the construction broke).
struct EChainBroken {};

// Below this many convolution segments the resolution is cheap and a core does not pay.
constexpr std::size_t CoreMinSegments = 400;

// Pairs whose convolution would be large go by their convex pieces (NFPPieces.h) when the pieces'
// sums cost less to unite. A Clipper union of a convolution costs about its segments times the
// segments a scan line meets (its crossings follow that product): for combs and gears it grows
// with the fourth power of the teeth, for many-spiked stars (about half the corners reflex, edges
// nearly radial) with the fourth power of the corners, some 40 nanoseconds a unit of the product.
// The pieces' sums are united with the sums deep inside left out (about 0.25 microseconds an edge
// of the sums). So a pair of 1000 convolution segments or more goes by the pieces when
// PiecesCostRatio times the edges of their sums stay below that product, or, as before, when the
// convolution is large (8000 segments or more, or 1000 or more of which a scan line meets 100 on
// average: a rectangle against a comb) and the sums hold at most 2.5 edges per segment.
constexpr std::size_t PiecesMinSegments = 8000;
constexpr std::size_t PiecesMinCrossedSegments = 1000;
constexpr double PiecesMinDepth = 100.0;
constexpr double PiecesCostRatio = 7.0;

// The figure of NfpLastRoutes: reset by every CalcNFP of the thread.
thread_local TNfpRoutes tRoutes;

TPaths Clip(const TPaths& subject, PolyFillType subjectFill, const TPaths& clip, PolyFillType clipFill,
            ClipType op) {
  NfpCheckStop();
  Clipper c;
  c.AddPaths(subject, ClipperLib::ptSubject, true);
  if (!clip.empty()) c.AddPaths(clip, ClipperLib::ptClip, true);
  TPaths out;
  c.Execute(op, out, subjectFill, clipFill);
  return out;
}

void AppendLoops(const TNfpConvolution& conv, TPaths& loops) {
  if (!conv.Loops(loops)) throw EChainBroken();
}

// Stable storage of the rings a computation convolves.
class TRingStore {
 public:
  const TNfpRing& Ring(const TPath& path) {
    FRings.push_back(std::make_unique<TNfpRing>(path));
    return *FRings.back();
  }
  const TNfpRing& Reversed(const TPath& path) {
    FPaths.push_back(path);
    NfpReverse(FPaths.back());
    return Ring(FPaths.back());
  }

 private:
  std::deque<TPath> FPaths;
  std::vector<std::unique_ptr<TNfpRing>> FRings;
};

bool IsAxisRect(const TNfpPolygon& p) {
  if (p.Outer.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const TIntPoint& a = p.Outer[i];
    const TIntPoint& b = p.Outer[(i + 1) % 4];
    if (a.X != b.X && a.Y != b.Y) return false;
  }
  return true;
}

TPath RectPath(TCInt x1, TCInt y1, TCInt x2, TCInt y2, bool ccw) {
  TPath r{TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)};
  if (!ccw) NfpReverse(r);
  return r;
}

// The convex pieces of an outer ring, cut once per computation; empty when it cannot be cut.
class TPieceStore {
 public:
  explicit TPieceStore(const std::vector<TNfpPolygon>& polygons) : FPolygons(polygons), FPieces(polygons.size()) {}
  const TPaths& Of(std::size_t i) {
    if (!FPieces[i].Done) {
      FPieces[i].Done = true;
      if (!NfpConvexPieces(FPolygons[i].Outer, FPieces[i].Paths)) FPieces[i].Paths.clear();
    }
    return FPieces[i].Paths;
  }

 private:
  struct TEntry {
    bool Done = false;
    TPaths Paths;
  };
  const std::vector<TNfpPolygon>& FPolygons;
  std::vector<TEntry> FPieces;
};

// Whether the sum of the rings ra and rb goes by the convex pieces pa and pb (given lazily: they
// are cut only where they may pay; an empty list means the ring could not be cut). height is the
// sum of the two rings' heights.
template <class TPiecesA, class TPiecesB>
bool PiecesPay(const TNfpRing& ra, const TNfpRing& rb, double height, TPiecesA&& pa, TPiecesB&& pb) {
  const TNfpConvolutionSize size = TNfpConvolution::Measure(ra, rb);
  const std::size_t segments = size.Segments;
  if (segments < PiecesMinCrossedSegments) return false;
  const double depth = size.Rise / std::max(height, 1.0);
  const double product = static_cast<double>(segments) * std::max(depth, 1.0);
  // The cut costs too for rings of many turning-right corners: no cut where even the fewest pieces
  // (a cut through every turning-right corner, two at a time) could not pay, unless the rule for
  // large convolutions below may take them.
  auto reflex = [](const TNfpRing& r) {
    return static_cast<double>(std::count(r.Turn.begin(), r.Turn.end(), static_cast<std::int8_t>(-1)));
  };
  const double fewest = static_cast<double>(ra.Turn.size()) * (reflex(rb) / 2 + 1) +
                        static_cast<double>(rb.Turn.size()) * (reflex(ra) / 2 + 1);
  const bool large = segments >= PiecesMinSegments || depth >= PiecesMinDepth;
  if (!large && fewest * PiecesCostRatio >= product) return false;
  const TPaths& a = pa();
  if (a.empty()) return false;
  const TPaths& b = pb();
  if (b.empty()) return false;
  const std::size_t cost = NfpPiecewiseCost(a, b);
  if (static_cast<double>(cost) * PiecesCostRatio < product) return true;
  return large && cost * 2 <= segments * 5;
}

// Whether the sum of two outer rings goes by their convex pieces rather than the convolution.
bool ByPieces(const TNfpPolygon& o, const TNfpPolygon& t, const TNfpRing& a, const TNfpRing& b, TPieceStore& aPieces,
              std::size_t i, TPieceStore& bPieces, std::size_t k) {
  const double height = static_cast<double>(o.MaxY - o.MinY) + static_cast<double>(t.MaxY - t.MinY);
  return PiecesPay(a, b, height, [&]() -> const TPaths& { return aPieces.Of(i); },
                   [&]() -> const TPaths& { return bPieces.Of(k); });
}

// Whether the reflected ring t is the point reflection of o's outer ring (an outline around
// itself at the same angle): the sum of their pieces is then symmetric about the origin.
bool ReflectsOuter(const TNfpPolygon& o, const TNfpPolygon& t) {
  if (o.Outer.size() != t.Outer.size()) return false;
  for (std::size_t m = 0; m < o.Outer.size(); ++m)
    if (t.Outer[m].X != -o.Outer[m].X || t.Outer[m].Y != -o.Outer[m].Y) return false;
  return true;
}

// Outer NFP of object polygons around reflected subject polygons.
TPaths OuterNFP(const std::vector<TNfpPolygon>& objects, const std::vector<TNfpPolygon>& reflected) {
  TRingStore store;
  TPieceStore objPieces(objects), subPieces(reflected);
  std::vector<const TNfpRing*> objRings(objects.size(), nullptr), subRings(reflected.size(), nullptr);
  auto objRing = [&](std::size_t i) -> const TNfpRing& {
    if (!objRings[i]) objRings[i] = &store.Ring(objects[i].Outer);
    return *objRings[i];
  };
  auto subRing = [&](std::size_t i) -> const TNfpRing& {
    if (!subRings[i]) subRings[i] = &store.Ring(reflected[i].Outer);
    return *subRings[i];
  };
  TNfpConvolution shared;  // pairs without free holes: their winding numbers never go negative
  TPaths proper;           // finished regions (outer rings positive, holes negative)
  std::size_t pieces = 0;  // pair results in proper
  const TNfpPolygon* coreO = nullptr;  // the largest pair in shared, for a convex core
  const TNfpPolygon* coreT = nullptr;
  auto piecewise = [&](std::size_t i, std::size_t k) {
    return ReflectsOuter(objects[i], reflected[k]) ? NfpPiecewiseSelfSum(objPieces.Of(i))
                                                   : NfpPiecewiseSum(objPieces.Of(i), subPieces.Of(k));
  };
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const TNfpPolygon& o = objects[i];
    for (std::size_t k = 0; k < reflected.size(); ++k) {
      NfpCheckStop();
      const TNfpPolygon& t = reflected[k];
      // Holes that can hold the other outline whole (only these can make free places).
      std::vector<std::size_t> objHoles, subHoles;
      for (std::size_t h = 0; h < o.Holes.size(); ++h)
        if (o.HoleCanHold(h, t)) objHoles.push_back(h);
      for (std::size_t h = 0; h < t.Holes.size(); ++h)
        if (t.HoleCanHold(h, o)) subHoles.push_back(h);
      if (objHoles.empty() && subHoles.empty()) {
        if (o.Convex && t.Convex) {
          ++tRoutes.Convex;
          proper.push_back(NfpConvexSum(o.Outer, t.Outer));
          ++pieces;
        } else if (ByPieces(o, t, objRing(i), subRing(k), objPieces, i, subPieces, k)) {
          ++tRoutes.Pieces;
          const TPaths r = piecewise(i, k);
          proper.insert(proper.end(), r.begin(), r.end());
          ++pieces;
        } else {
          ++tRoutes.Convolution;
          shared.Add(objRing(i), subRing(k));
          if (!coreO || o.OuterArea2 + t.OuterArea2 > coreO->OuterArea2 + coreT->OuterArea2) {
            coreO = &o;
            coreT = &t;
          }
        }
        continue;
      }
      TNfpConvolution body, cut;
      TPaths bodyLoops, cutLoops;
      bool resolved = false;  // bodyLoops already a region
      if (o.Convex && t.Convex) {
        ++tRoutes.Convex;
        bodyLoops.push_back(NfpConvexSum(o.Outer, t.Outer));
      } else if (ByPieces(o, t, objRing(i), subRing(k), objPieces, i, subPieces, k)) {
        ++tRoutes.Pieces;
        bodyLoops = piecewise(i, k);
        resolved = true;
      } else {
        ++tRoutes.Convolution;
        body.Add(objRing(i), subRing(k));
      }
      for (std::size_t h : objHoles) cut.Add(store.Ring(o.Holes[h]), subRing(k));
      for (std::size_t h : subHoles) cut.Add(store.Ring(t.Holes[h]), objRing(i));
      AppendLoops(body, bodyLoops);
      AppendLoops(cut, cutLoops);
      PolyFillType bodyFill = resolved ? ClipperLib::pftNonZero : ClipperLib::pftPositive;
      TNfpCore core;
      if (body.SegmentCount() >= CoreMinSegments && core.Build(o.Outer, t.Outer)) {
        core.ReduceLoops(bodyLoops);
        bodyLoops = Clip(bodyLoops, ClipperLib::pftPositive, {core.Ring()}, ClipperLib::pftNonZero, ClipperLib::ctUnion);
        bodyFill = ClipperLib::pftNonZero;
      }
      TPaths r = Clip(bodyLoops, bodyFill, cutLoops, ClipperLib::pftNegative, ClipperLib::ctDifference);
      proper.insert(proper.end(), r.begin(), r.end());
      ++pieces;
    }
  }
  if (shared.Empty() && pieces <= 1) return proper;  // one finished pair: nothing to unite
  TPaths loops;
  AppendLoops(shared, loops);
  TPaths core;
  if (shared.SegmentCount() >= CoreMinSegments) {
    TNfpCore k;
    if (k.Build(coreO->Outer, coreT->Outer)) {
      k.ReduceLoops(loops);
      core.push_back(k.Ring());
    }
  }
  loops.insert(loops.end(), proper.begin(), proper.end());
  return Clip(loops, ClipperLib::pftPositive, core, ClipperLib::pftNonZero, ClipperLib::ctUnion);
}

// The figure of NfpLargestInnerResolve: reset by every CalcNFP of the thread.
thread_local std::size_t tLargestInnerResolve = 0;

void NoteInnerResolve(std::size_t segments) { tLargestInnerResolve = std::max(tLargestInnerResolve, segments); }

// Inner NFP of one reflected subject polygon in one object polygon.
TPaths InnerOne(const TNfpPolygon& o, const TNfpPolygon& t) {
  if (t.OuterArea2 >= o.OuterArea2 || !t.Box().FitsIn(o.Box())) return {};
  TRingStore store;
  const TNfpRing& subOuter = store.Ring(t.Outer);
  TPaths subject;  // inner-fit region by the negative fill rule
  std::size_t fitSegments = 0;
  const bool rect = IsAxisRect(o);
  if (rect) {
    const TCInt x1 = o.MinX + t.MaxX, x2 = o.MaxX + t.MinX;
    const TCInt y1 = o.MinY + t.MaxY, y2 = o.MaxY + t.MinY;
    if (x2 <= x1 || y2 <= y1) return {};
    if (o.Holes.empty()) return {RectPath(x1, y1, x2, y2, true)};
    subject.push_back(RectPath(x1, y1, x2, y2, false));
  } else {
    ++tRoutes.Convolution;
    TNfpConvolution fit;
    fit.Add(store.Reversed(o.Outer), subOuter);
    AppendLoops(fit, subject);
    fitSegments = fit.SegmentCount();
  }
  // Each obstacle's convolution is resolved by a Clipper call of its own and only the resolved
  // regions meet in the final difference: one call over the loops of every obstacle at once costs
  // far more than linear time in the edges active together (a free area of a few dozen placed
  // parts took seconds, a larger one minutes), however far apart the obstacles lie. The winding
  // numbers of the obstacles add up and none goes negative, so the union of their positive
  // regions is the positive region of the whole and the answer is the same.
  TPaths clip;
  const std::vector<TNfpPolygon> moving{t};
  TPieceStore subPieces(moving);
  for (const TPath& hole : o.Holes) {
    const TNfpRing& solid = store.Reversed(hole);
    TNfpPolygon solidPoly;  // the plate hole as a solid, for the fit test in the part's holes
    solidPoly.OuterArea2 = -NfpArea2(hole);
    const TNfpBox hb = NfpBox(hole);
    solidPoly.MinX = hb.MinX, solidPoly.MinY = hb.MinY, solidPoly.MaxX = hb.MaxX, solidPoly.MaxY = hb.MaxY;
    std::vector<std::size_t> subHoles;
    for (std::size_t g = 0; g < t.Holes.size(); ++g)
      if (t.HoleCanHold(g, solidPoly)) subHoles.push_back(g);
    if (subHoles.empty()) {
      // An obstacle is the sum of the plate hole taken as solid and the turned part: large ones
      // (a placed many-spiked part) go by the convex pieces as outer NFPs do.
      const double height = static_cast<double>(hb.MaxY - hb.MinY) + static_cast<double>(t.MaxY - t.MinY);
      TPaths solidPieces;
      if (PiecesPay(
              solid, subOuter, height,
              [&]() -> const TPaths& {
                if (!NfpConvexPieces(*solid.Points, solidPieces)) solidPieces.clear();
                return solidPieces;
              },
              [&]() -> const TPaths& { return subPieces.Of(0); })) {
        ++tRoutes.Pieces;
        TPaths r = NfpPiecewiseSum(solidPieces, subPieces.Of(0));
        clip.insert(clip.end(), r.begin(), r.end());
        continue;
      }
      ++tRoutes.Convolution;
      TNfpConvolution obstacle;
      TPaths loops;
      obstacle.Add(solid, subOuter);
      AppendLoops(obstacle, loops);
      NoteInnerResolve(obstacle.SegmentCount());
      TPaths r = Clip(loops, ClipperLib::pftPositive, {}, ClipperLib::pftPositive, ClipperLib::ctUnion);
      clip.insert(clip.end(), r.begin(), r.end());
      continue;
    }
    // The plate hole may sit wholly inside a hole of the part: no obstacle there.
    ++tRoutes.Convolution;
    TNfpConvolution body, cut;
    TPaths bodyLoops, cutLoops;
    body.Add(solid, subOuter);
    for (std::size_t g : subHoles) cut.Add(store.Ring(t.Holes[g]), solid);
    AppendLoops(body, bodyLoops);
    AppendLoops(cut, cutLoops);
    NoteInnerResolve(body.SegmentCount() + cut.SegmentCount());
    TPaths r = Clip(bodyLoops, ClipperLib::pftPositive, cutLoops, ClipperLib::pftNegative, ClipperLib::ctDifference);
    clip.insert(clip.end(), r.begin(), r.end());
  }
  NoteInnerResolve(fitSegments);
  if (clip.empty())
    return Clip(subject, ClipperLib::pftNegative, {}, ClipperLib::pftNegative, ClipperLib::ctUnion);
  return Clip(subject, ClipperLib::pftNegative, clip, ClipperLib::pftPositive, ClipperLib::ctDifference);
}

TPaths InnerNFP(const std::vector<TNfpPolygon>& objects, const std::vector<TNfpPolygon>& reflected) {
  std::vector<TPaths> regions;
  for (const TNfpPolygon& o : objects) {
    TPaths region;
    bool first = true;
    for (const TNfpPolygon& t : reflected) {
      TPaths r = InnerOne(o, t);
      if (first) region = std::move(r);
      else if (!r.empty()) region = Clip(region, ClipperLib::pftNonZero, r, ClipperLib::pftNonZero, ClipperLib::ctIntersection);
      else region.clear();
      first = false;
      if (region.empty()) break;
    }
    if (!region.empty()) regions.push_back(std::move(region));
  }
  if (regions.empty()) return {};
  if (regions.size() == 1) return std::move(regions[0]);
  TPaths all;
  for (TPaths& r : regions) all.insert(all.end(), r.begin(), r.end());
  return Clip(all, ClipperLib::pftNonZero, {}, ClipperLib::pftNonZero, ClipperLib::ctUnion);
}

// Convolution loops that go out and come back along edges made almost, but after rounding not
// exactly, parallel leave needles of next to no width; resolved, they stay as spikes of the region
// reaching into places that are not part of it (a feasible region with such a spike would offer
// positions that overlap). Vertices within SpikeDistance of the line of their neighbours go, so a
// ring moves by no more than that; rings that collapse go too.
constexpr double SpikeDistance = 1.415;

void RemoveSpikes(TPaths& paths) {
  ClipperLib::CleanPolygons(paths, SpikeDistance);
  paths.erase(std::remove_if(paths.begin(), paths.end(), [](const TPath& p) { return p.size() < 3; }), paths.end());
}

std::vector<TNfpPolygon> Reflected(const std::vector<TNfpPolygon>& list) {
  std::vector<TNfpPolygon> r;
  r.reserve(list.size());
  for (const TNfpPolygon& p : list) r.push_back(NfpReflect(p));
  return r;
}

}  // namespace

std::atomic<bool> NfpTerminated{false};

namespace {
thread_local bool tNfpStopRaised = false;
}  // namespace

std::size_t NfpLargestInnerResolve() { return tLargestInnerResolve; }

TNfpRoutes NfpLastRoutes() { return tRoutes; }

void NfpCheckStop() {
  if (NfpTerminated.load(std::memory_order_relaxed)) {
    tNfpStopRaised = true;
    throw ENestError("NFP calculation stopped");
  }
}

bool TakeNfpStopMark() { return std::exchange(tNfpStopRaised, false); }
void NfpMarkStopRaised() { tNfpStopRaised = true; }

TNFP TNFPCalculator::CalcNFP(const TVHPolygonList& subject, const TVHPolygonList& object, bool inner,
                             TNFPType type, const std::string& subjectText, const std::string& objectText) {
  (void)type;  // every asked type gets the exact NFP
  tLargestInnerResolve = 0;
  tRoutes = {};
  try {
    const std::vector<TNfpPolygon> objects = NfpToPolygons(object);
    const std::vector<TNfpPolygon> reflected = Reflected(NfpToPolygons(subject));
    TPaths paths;
    if (!objects.empty() && !reflected.empty()) {
      try {
        paths = inner ? InnerNFP(objects, reflected) : OuterNFP(objects, reflected);
        RemoveSpikes(paths);
      } catch (const EChainBroken&) {
        paths = TNFPReference::CalcNFP(subject, object, inner);  // the slow plain route
      }
    }
    return TNFP(std::move(paths), ntExact);
  } catch (const std::exception& e) {
    throw ENestError("NFP calculation failed (subject: \"" + subjectText + "\", object: \"" + objectText +
                     "\"): " + e.what());
  }
}

std::size_t TNFPCalculator::InnerFitSegments(const TVHPolygonList& subject, const TVHPolygonList& container,
                                             std::size_t Limit) {
  const std::vector<TNfpPolygon> objects = NfpToPolygons(container);
  const std::vector<TNfpPolygon> reflected = Reflected(NfpToPolygons(subject));
  std::size_t segments = 0;
  for (const TNfpPolygon& t : reflected) {
    TRingStore store;
    const TNfpRing& sub = store.Ring(t.Outer);
    for (const TNfpPolygon& o : objects) {
      if (t.OuterArea2 >= o.OuterArea2 || !t.Box().FitsIn(o.Box())) continue;  // no fit: nothing resolved
      auto add = [&](const TNfpRing& ring) {
        TNfpConvolution conv;
        conv.Add(ring, sub);
        segments += conv.SegmentCount();
        return segments <= Limit;
      };
      if (!IsAxisRect(o) && !add(store.Reversed(o.Outer))) return segments;
      for (const TPath& hole : o.Holes)
        if (!add(store.Reversed(hole))) return segments;
    }
  }
  return segments;
}

TNFP TNFPCalculator::RotateAndOffsetNFP(const TNFP& nfp, double radian, std::int32_t offset, int joinType,
                                        double limitAngle) {
  TNFP result(nfp.Paths, nfp.NFPType);
  if (radian != 0.0) {
    const double c = std::cos(radian), s = std::sin(radian);
    for (TPath& path : result.Paths)
      for (TIntPoint& p : path) {
        const double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
        p = TIntPoint(static_cast<TCInt>(std::nearbyint(x * c - y * s)),
                      static_cast<TCInt>(std::nearbyint(x * s + y * c)));
      }
  }
  if (offset != 0 && !result.Paths.empty())
    result.Paths = TPolyOffsetter::OffsetPathsToPaths(result.Paths, static_cast<double>(offset), joinType, limitAngle);
  return result;
}

void TPartNFP::Nfp(const TVHPolygonList& container, const TVHPolygonList& part, bool inner, TPaths& paths) const {
  paths = TNFPCalculator::CalcNFP(part, container, inner, FNFPType, "", "").Paths;
}

TPaths TPartNFP::CalcRectInnerNfp(const TRect2D& container, const TRect2D& rect) {
  auto finite = [](const TRect2D& r) {
    return std::isfinite(r.xmin) && std::isfinite(r.ymin) && std::isfinite(r.xmax) && std::isfinite(r.ymax);
  };
  if (!finite(container) || !finite(rect) || !container.IsValid() || !rect.IsValid()) return {};
  const TCInt x1 = ToIntCoord(container.xmin) - ToIntCoord(rect.xmin);
  const TCInt x2 = ToIntCoord(container.xmax) - ToIntCoord(rect.xmax);
  const TCInt y1 = ToIntCoord(container.ymin) - ToIntCoord(rect.ymin);
  const TCInt y2 = ToIntCoord(container.ymax) - ToIntCoord(rect.ymax);
  if (x2 <= x1 || y2 <= y1) return {};
  return {RectPath(x1, y1, x2, y2, true)};
}

void TPartNFP::Nfp(const TVPolyline2D& container, const TVPolyline2D& part, bool inner, TPaths& paths) const {
  TVHPolygonList c, p;
  c.Add(TVHPolygon(container));
  p.Add(TVHPolygon(part));
  Nfp(c, p, inner, paths);
}

TNFP TPartsPackNFP::CalcNFP(const TVHPolygonList& outlines, const TVHPolygonList& container, bool inner,
                            TNFPType type) {
  TNFP nfp = TNFPCalculator::CalcNFP(outlines, container, inner, type, "TPartsPackNFP outlines",
                                     "TPartsPackNFP container");
  nfp.NFPType = type;
  return nfp;
}

}  // namespace quorvan
