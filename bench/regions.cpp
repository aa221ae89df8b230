// Feasible regions per second (TNFPManager::CalcAnglePartAllNFP) on a plate holding 10, 50, 80 and 200
// placed parts of two kinds (a 24 × 14 rectangle and an L of 30 × 20 at quarter turns, spacing 1,
// packed bottom-left on an 800 × 600 plate with a margin of 5), in these ways:
// - full computation, cache C dropped before every request (the library's region switch);
// - full computation, cache C kept;
// - cache D: one part placed (at the region's bottom-left point) between requests for one shape
//   (runs of 20 requests, after which the parts placed are removed again);
// - cache E: the plate's cache tendency 2, the two kinds asked in turn so that no D record applies;
//   and the same with one rectangle placed between requests (runs of 20, as for cache D).
// The part-to-part NFPs are cached before timing starts, so the figures are the region work
// itself. The last columns count how the regions were computed (C, D, E) during the timed run.
// A second table puts cache E beside the full computation (cache C kept) at 10, 50, 80 (where the
// plate's rule turns cache E on) and 200 parts: both rates, their ratio (cache E also with a part
// placed between requests, which includes bringing the free area up to date and, after every 20,
// rebuilding it once the parts placed were removed again), and how far cache E's
// regions lie from the full computation's over every kind and angle: the area (square units) of
// the places that one offers and the other does not, left after opening by the fit gap (0 means
// the two agree within the fit gap).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineIntf.h"
#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/geometry/PolyOffsetter.h"

using namespace quorvan;

namespace {

constexpr double MinSeconds = 0.5;
constexpr int MinRequests = 20;
constexpr int MaxRequests = 5000;
const std::int32_t Angles[] = {0, 900000, 1800000, 2700000};

TVHPolygonList RectShape(double w, double h) {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, w, h))));
  return list;
}

TVHPolygonList LShape() {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}})));
  return list;
}

TIntPoint BottomLeft(const TPaths& region) {
  TIntPoint best(0, 0);
  bool any = false;
  for (const TPath& p : region)
    for (const TIntPoint& q : p)
      if (!any || q.Y < best.Y || (q.Y == best.Y && q.X < best.X)) {
        best = q;
        any = true;
      }
  return best;
}

struct TScene {
  TScene()
      : PlateHost(TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 800, 600))), 5.0),
        RectHost(TLABHPolygonList(RectShape(24, 14), true), RectShape(24, 14), "rect", false),
        LHost(TLABHPolygonList(LShape(), true), LShape(), "L", false) {
    Engine.SetPartOffset(1.0);
    Plate = Engine.GetBasePlate(PlateHost);
    Parts[0] = Engine.GetBasePart(RectHost);
    Parts[1] = Engine.GetBasePart(LHost);
  }
  TNFPManager& M() { return Engine.NFPManager(); }
  TNFP Region(int Kind, std::int32_t Angle) {
    return M().CalcAnglePartAllNFP(*Parts[Kind]->GetAnglePart(Angle), *Plate, TPoint2D(), Engine.PartOffsetInt(), true,
                                   ntExact, false);
  }
  // Places one part of the kind at the bottom-left point of its region; false when none is left.
  bool PlaceNext(int Kind, std::int32_t Angle) {
    const TNFP region = Region(Kind, Angle);
    if (region.Paths.empty()) return false;
    Engine.PlacePart(NextId++, Kind == 0 ? static_cast<IENestPart&>(RectHost) : LHost, PlateHost,
                     RadianLocalToStd(Angle), TPathUtils::CreatePoint2D(BottomLeft(region.Paths)));
    return true;
  }

  TNestEngine Engine{false, "bench"};
  TNeNestPlate PlateHost;
  TNeNestPart RectHost, LHost;
  TBasePlatePtr Plate;
  TBasePartPtr Parts[2];
  std::int64_t NextId = 1;
};

// Between requests: one rectangle placed at the last region's bottom-left point. After every Run
// requests the rectangles placed so are removed again (then AfterRemoval runs), which keeps the
// plate within Run parts of its size.
struct TPlaceBetween {
  static constexpr int Run = 20;
  TScene& S;
  TNFP& Last;
  std::function<void()> AfterRemoval;
  std::vector<std::int64_t> Added;

  void RemoveAll() {
    for (std::int64_t id : Added) S.Engine.RemovePart(id, S.PlateHost);
    Added.clear();
  }
  void operator()(int i) {
    if (i > 0 && i % Run == 0) {
      RemoveAll();
      if (AfterRemoval) AfterRemoval();
    }
    if (Last.Paths.empty()) return;
    Added.push_back(S.NextId);
    S.Engine.PlacePart(S.NextId++, S.RectHost, S.PlateHost, 0.0, TPathUtils::CreatePoint2D(BottomLeft(Last.Paths)));
  }
};

struct TResult {
  int Requests = 0;
  double Seconds = 0.0;
  std::int64_t C = 0, D = 0, E = 0;
};

// Runs Request (timed) and Between (untimed) until both the minimum count and time are reached.
TResult Measure(TNFPManager& manager, const std::function<void(int)>& Request, const std::function<void(int)>& Between) {
  TResult r;
  const TNFPStatistics before = manager.GetStatistics();
  while (r.Requests < MaxRequests && (r.Requests < MinRequests || r.Seconds < MinSeconds)) {
    if (Between) Between(r.Requests);
    const auto t0 = std::chrono::steady_clock::now();
    Request(r.Requests);
    r.Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++r.Requests;
  }
  const TNFPStatistics after = manager.GetStatistics();
  r.C = after.CacheCCount - before.CacheCCount;
  r.D = after.CacheDCount - before.CacheDCount;
  r.E = after.CacheECount - before.CacheECount;
  return r;
}

// The area of the places in a and not in b wider than the fit gap on both sides (square units).
double BeyondFitGap(const TPaths& a, const TPaths& b) {
  const TPaths d = TClipperUtils::Difference(a, b, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  if (d.empty()) return 0.0;
  double area = 0.0;
  for (const TPath& p : TPolyOffsetter::OffsetPathsToPaths(d, -FitGapDist * IntScale, 2, 0.0)) area += TPathUtils::Area(p);
  return area / (IntScale * IntScale);
}

struct TSideBySide {
  int Placed = 0;
  double Full = 0.0, E = 0.0, EPlaced = 0.0;
  double EOnly = 0.0, FullOnly = 0.0;  // largest over the kinds and angles
};

void Print(int placed, const char* mode, const TResult& r) {
  std::printf("%-6d %-34s %8d %10.1f %6lld %6lld %6lld\n", placed, mode, r.Requests, r.Requests / r.Seconds,
              static_cast<long long>(r.C), static_cast<long long>(r.D), static_cast<long long>(r.E));
}

}  // namespace

int main() {
  std::printf("%-6s %-34s %8s %10s %6s %6s %6s\n", "parts", "computation", "requests", "regions/s", "C", "D", "E");
  std::vector<TSideBySide> sides;
  for (int placed : {10, 50, 80, 200}) {
    TScene s;
    s.M().SetRegionComputation(rcFull);
    for (int i = 0; i < placed; ++i) {
      if (!s.PlaceNext(i % 2, Angles[(i / 2) % 4])) {
        std::printf("plate full after %d parts\n", i);
        return 1;
      }
    }
    // Every part-to-part NFP the requests need is cached now.
    for (int kind : {0, 1})
      for (std::int32_t angle : Angles) s.Region(kind, angle);
    auto cycle = [&](int i) { s.Region(i % 2, Angles[(i / 2) % 4]); };

    s.M().SetRegionComputation(rcFullDropCacheC);
    Print(placed, "full, cache C dropped each time", Measure(s.M(), cycle, nullptr));
    s.M().SetRegionComputation(rcFull);
    const TResult full = Measure(s.M(), cycle, nullptr);
    Print(placed, "full, cache C kept", full);

    s.M().SetRegionComputation(rcByOptimizer);
    s.Plate->SetCacheTendency(2);
    s.Region(0, 0);  // brings the free area up to date
    const TResult e = Measure(s.M(), cycle, nullptr);
    Print(placed, "cache E (tendency 2)", e);
    // The same with one rectangle placed between requests: each request first subtracts the new
    // part from the kept free area (and rebuilds it after each removal).
    double ePlaced = 0.0;
    {
      TNFP last = s.Region(0, 0);
      TPlaceBetween between{s, last, nullptr, {}};
      const TResult r = Measure(s.M(), [&](int i) { last = s.Region(i % 2, 0); }, std::ref(between));
      Print(placed, "cache E, one part placed between", r);
      ePlaced = r.Requests / r.Seconds;
      between.RemoveAll();
    }
    TSideBySide side{placed, full.Requests / full.Seconds, e.Requests / e.Seconds, ePlaced};
    for (int kind : {0, 1})
      for (std::int32_t angle : Angles) {
        s.Region(1 - kind, angle);  // the other kind takes the stored records: cache E answers
        const TNFP fromE = s.Region(kind, angle);
        s.M().SetRegionComputation(rcFull);
        const TNFP fromFull = s.Region(kind, angle);
        s.M().SetRegionComputation(rcByOptimizer);
        side.EOnly = std::max(side.EOnly, BeyondFitGap(fromE.Paths, fromFull.Paths));
        side.FullOnly = std::max(side.FullOnly, BeyondFitGap(fromFull.Paths, fromE.Paths));
      }
    sides.push_back(side);
    s.Plate->SetCacheTendency(3);

    // One shape and angle; between requests a rectangle is placed at the last region's bottom-left
    // point, so each request subtracts one part from the stored region. A removal clears the
    // caches, so the region is asked once more then, untimed.
    TNFP last = s.Region(0, 0);
    TPlaceBetween place{s, last, [&] { last = s.Region(0, 0); }, {}};
    TResult d = Measure(s.M(), [&](int) { last = s.Region(0, 0); }, std::ref(place));
    d.C -= (d.Requests - 1) / TPlaceBetween::Run;  // the untimed requests after the removals
    Print(placed, "cache D, one part placed between", d);
  }
  std::printf("\n%-6s %10s %10s %8s %14s %8s %12s %12s\n", "parts", "full/s", "cache E/s", "E/full", "E placing/s",
              "/full", "only in E", "only in full");
  for (const TSideBySide& r : sides)
    std::printf("%-6d %10.1f %10.1f %8.2f %14.1f %8.2f %12.6f %12.6f\n", r.Placed, r.Full, r.E, r.E / r.Full, r.EPlaced,
                r.EPlaced / r.Full, r.EOnly, r.FullOnly);
  return 0;
}
