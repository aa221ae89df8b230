// Composite NFPs and feasible regions of the NFP manager: the full computation and the plate caches
// D and E, checked against each other and, point by point, against the placed parts themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "RegionTestUtil.h"
#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/NFPManager.h"
#include "engine/NestEngine.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Interface.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

TVHPolygonList LShape() {
  TVHPolygonList list;
  list.Add(TVHPolygon(TVPolyline2D({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 0}})));
  return list;
}

// A square frame of side Size with a grid of n × n square holes of side Hole.
TVHPolygonList Frame(double Size, int n, double Hole) {
  TVHPolygon polygon(RectRing(0, 0, Size, Size));
  const double pitch = Size / n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double x = i * pitch + (pitch - Hole) / 2, y = j * pitch + (pitch - Hole) / 2;
      TVPolyline2D hole = RectRing(x, y, x + Hole, y + Hole);
      hole.SetIsClockwise(true);
      polygon.Add(std::move(hole));
    }
  TVHPolygonList list;
  list.Add(std::move(polygon));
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

TPaths Moved(TPaths paths, const TPoint2D& by) {
  TPathUtils::Translate(paths, TPathUtils::CreateIntPoint(by));
  return paths;
}

// Which way the last region was computed, from the manager's counters.
enum TChoice { chC, chD, chE, chNone };

struct TCounters {
  explicit TCounters(const TNFPManager& m) : S(m.GetStatistics()) {}
  TChoice Since(const TNFPManager& m) const {
    const TNFPStatistics now = m.GetStatistics();
    const int c = static_cast<int>(now.CacheCCount - S.CacheCCount);
    const int d = static_cast<int>(now.CacheDCount - S.CacheDCount);
    const int e = static_cast<int>(now.CacheECount - S.CacheECount);
    if (c + d + e != 1) return chNone;
    return c ? chC : d ? chD : chE;
  }
  TNFPStatistics S;
};

// An engine with a 400 × 300 plate (margin 5), a 24 × 14 rectangle and an L of 30 × 20.
struct TScene {
  explicit TScene(double Spacing, double PlateW = 400, double PlateH = 300) : PlateHost(1, TVHPolygon(RectRing(0, 0, PlateW, PlateH)), 5.0) {
    Engine.SetPartOffset(Spacing);
    Plate = Engine.GetBasePlate(PlateHost);
    Rect = Engine.GetBasePart(RectHost);
    L = Engine.GetBasePart(LHost);
  }
  TNFPManager& M() { return Engine.NFPManager(); }
  TNFP Region(TBasePart& Part, std::int32_t Angle, bool Shrink = false, bool Margins = true, TNFPType Type = ntExact,
              const TPoint2D& SubTrans = TPoint2D()) {
    return M().CalcAnglePartAllNFP(*Part.GetAnglePart(Angle), *Plate, SubTrans, Engine.PartOffsetInt(), Margins, Type,
                                   Shrink);
  }
  TNFP FullRegion(TBasePart& Part, std::int32_t Angle, bool Shrink = false, bool Margins = true) {
    M().SetRegionComputation(rcFull);
    TNFP r = Region(Part, Angle, Shrink, Margins);
    M().SetRegionComputation(rcByOptimizer);
    return r;
  }
  void Place(TTestPart& Host, std::int32_t Angle, const TIntPoint& Pos) {
    Engine.PlacePart(NextId++, Host, PlateHost, RadianLocalToStd(Angle), TPathUtils::CreatePoint2D(Pos));
  }

  TNestEngine Engine{false, "v"};
  TTestPlate PlateHost;
  TTestPart RectHost{1, RectShape(0, 0, 24, 14)};
  TTestPart LHost{2, LShape()};
  TBasePlatePtr Plate;
  TBasePartPtr Rect, L;
  std::int64_t NextId = 1;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table of single cases

TEST(FeasibleRegion, FullComputationOnAnEmptyPlateIsTheInnerFitNFPMovedBack) {
  TScene s(1.0);
  const TPoint2D subTrans(3.25, -1.5);
  for (bool margins : {true, false})
    for (bool shrink : {false, true}) {
      const TAnglePart& part = *s.L->GetAnglePart(300000);
      TCounters before(s.M());
      const TNFP region = s.Region(*s.L, 300000, shrink, margins, ntExact, subTrans);
      EXPECT_EQ(before.Since(s.M()), chC);
      const TNFP inner = s.M().CalcNFP(part, *s.Plate, margins, shrink);
      ASSERT_FALSE(inner.Paths.empty());
      EXPECT_EQ(region.Paths, Moved(inner.Paths, -subTrans)) << margins << shrink;
      EXPECT_EQ(region.Paths, s.M().CalcAnglePartPlateNFP(part, *s.Plate, subTrans, margins, shrink).Paths);
      EXPECT_EQ(region.NFPType, inner.NFPType);
    }
}

TEST(FeasibleRegion, APartThatDoesNotFitGivesEmptyPathsOfTheAskedType) {
  TScene s(1.0);
  TTestPart longHost{3, RectShape(0, 0, 395, 10)};  // longer than the plate less its margins
  const TBasePartPtr longPart = s.Engine.GetBasePart(longHost);
  s.Place(s.RectHost, 0, TIntPoint(2000000, 2000000));
  for (TNFPType type : {ntCoarse, ntFine, ntExact}) {
    TCounters before(s.M());
    const TNFP region = s.Region(*longPart, 0, false, true, type);
    EXPECT_TRUE(region.Paths.empty());
    EXPECT_EQ(region.NFPType, type);
    EXPECT_EQ(before.Since(s.M()), type == ntCoarse ? chC : chD);  // the empty region is kept in cache D
  }
}

TEST(FeasibleRegion, CacheDSubtractsTheNewPartsAndStoresTheRegionBack) {
  TScene s(1.0);
  s.Place(s.RectHost, 0, TIntPoint(1000000, 1000000));
  s.Place(s.LHost, 900000, TIntPoint(5000000, 1200000));
  const TAnglePart& sub = *s.L->GetAnglePart(0);
  const TNFP first = s.Region(*s.L, 0);
  // Two more parts; the next request subtracts only their NFPs from the stored region.
  s.Place(s.RectHost, 1800000, TIntPoint(9000000, 3000000));
  s.Place(s.RectHost, 300000, TIntPoint(15000000, 8000000));
  TCounters before(s.M());
  const TNFP second = s.Region(*s.L, 0);
  EXPECT_EQ(before.Since(s.M()), chD);
  TPaths clip;
  const TBaseNestedPartList all = s.Plate->GetAllNestedParts();
  for (const TBaseNestedPartPtr& p : all) {
    if (p->Id() < 3) continue;
    const TNFP nfp =
        s.M().CalcAnglePartsNFP(sub, *p->AnglePart(), TPoint2D(), p->TransPoint(), s.Engine.PartOffsetInt(), ntExact, false);
    clip.insert(clip.end(), nfp.Paths.begin(), nfp.Paths.end());
  }
  ASSERT_EQ(clip.size(), 2u);
  EXPECT_EQ(second.Paths,
            TClipperUtils::Difference(first.Paths, clip, ClipperLib::pftPositive, ClipperLib::pftPositive));

  // Stored back: the record holds this region and nothing more to subtract.
  TCacheDRec rec;
  TVHPolygonList remain;
  ASSERT_EQ(s.Plate->SelectOptimizer(sub, s.Engine.PartOffsetInt(), true, false, ntExact, TRect2D::Invalid(), rec,
                                     remain),
            ocCacheD);
  EXPECT_TRUE(rec.RemainNestedParts().empty());
  EXPECT_EQ(rec.NFP(), second.Paths);
  const TNFP third = s.Region(*s.L, 0, false, true, ntFine);
  EXPECT_EQ(third.Paths, second.Paths);
  EXPECT_EQ(third.NFPType, ntFine);
  EXPECT_LT(XorArea(second.Paths, s.FullRegion(*s.L, 0).Paths), 1e-6);
}

// A part that fits only against a placed part (beside it, up to the plate's edge, at the spacing)
// keeps that place: the region is a sliver no wider than 0.00003 (3 integer units), in full and
// through the plate's caches alike, and a part put there overlaps nothing beyond the fit gap.
// Once the plate leaves no such place either, the empty region is final.
TEST(FeasibleRegion, APlaceWhereThePartCanOnlyTouchIsKept) {
  constexpr std::int64_t allowance = 3;
  for (double spacing : {0.0, 1.0}) {
    // Usable area 100 × 100 from (5, 5); the placed part leaves a column exactly 50 wide.
    TScene s(spacing, 110, 110);
    TTestPart leftHost{3, RectShape(0, 0, 50 - spacing, 90)};
    TTestPart rightHost{4, RectShape(0, 0, 50, 80)};
    const TBasePartPtr right = s.Engine.GetBasePart(rightHost);
    s.Place(leftHost, 0, TIntPoint(500000, 500000));
    const TAnglePart& sub = *right->GetAnglePart(0);
    const TIntPoint exact(5500000, 500000);
    for (bool full : {true, false, false}) {  // the second request by the optimizer reads cache D
      const TNFP region = full ? s.FullRegion(*right, 0) : s.Region(*right, 0);
      ASSERT_FALSE(region.Paths.empty()) << spacing << full;
      EXPECT_TRUE(InsideRegion(region.Paths, exact)) << spacing << full;
      for (const TPath& p : region.Paths)
        for (const TIntPoint& q : p) EXPECT_GE(q.X, exact.X - allowance) << spacing << full;
      TPlacementChecker checker(*s.Plate, spacing, true);
      EXPECT_EQ(CheckRegion(checker, sub, region.Paths, 7, 50, 20), "") << spacing << full;
    }
    // The column taken: nothing is left, and the empty answer stays.
    s.Place(rightHost, 0, exact);
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(s.Region(*right, 0).Paths.empty()) << spacing << k;
  }
}

TEST(FeasibleRegion, CompactingTheSinglesUnionLeavesTheRegionAsItIs) {
  TScene s(0.5, 600, 500);
  TTestPart frameHost{3, Frame(50, 5, 7)};
  TTestPart smallHost{4, RectShape(0, 0, 2, 2)};
  const TBasePartPtr small = s.Engine.GetBasePart(smallHost);
  for (int i = 0; i < 48; ++i)
    s.Place(frameHost, 0, TIntPoint((10 + (i % 8) * 70) * 100000LL, (10 + (i / 8) * 70) * 100000LL));
  const TAnglePart& sub = *small->GetAnglePart(0);

  // The reference: one union of all single NFPs, grown once, subtracted from the inner-fit NFP.
  TPaths gathered;
  for (const TBaseNestedPartPtr& p : s.Plate->GetAllNestedParts()) {
    const TNFP nfp = s.M().CalcAnglePartsNFP(sub, *p->AnglePart(), TPoint2D(), p->TransPoint(), 0, ntExact, false);
    gathered.insert(gathered.end(), nfp.Paths.begin(), nfp.Paths.end());
  }
  ASSERT_GE(gathered.size(), 1200u);  // compaction happens more than once
  const TPaths grown = TPolyOffsetter::OffsetPathsToPaths(TClipperUtils::Union(gathered), s.Engine.PartOffsetInt(),
                                                          TNFPManager::RotateJoinType, TNFPManager::RotateLimitAngle);
  const TPaths inner = s.M().CalcNFP(sub, *s.Plate, true, false).Paths;
  const TPaths reference = TClipperUtils::Difference(inner, grown);

  TCounters before(s.M());
  const TNFP region = s.Region(*small, 0);
  EXPECT_EQ(before.Since(s.M()), chC);
  EXPECT_LT(XorArea(region.Paths, reference), 1e-6);
  EXPECT_GT(region.Paths.size(), 1000u);  // the frames' holes stay free
  TPlacementChecker checker(*s.Plate, 0.5, true);
  EXPECT_EQ(CheckRegion(checker, sub, region.Paths, 7, 400, 100), "");
}

TEST(FeasibleRegion, AGroupKeepsTheHolesOfItsOutlineOccupied) {
  // A frame with a part in its hole, once as a group (outline: the frame), once as single parts.
  for (bool grouped : {true, false}) {
    TScene s(0.5);
    TTestPart frameHost{3, Frame(40, 1, 30)};
    TTestPart innerHost{4, RectShape(0, 0, 8, 8)};
    TTestPart subHost{5, RectShape(0, 0, 5, 5)};
    const TBasePartPtr frame = s.Engine.GetBasePart(frameHost);
    const TBasePartPtr inner = s.Engine.GetBasePart(innerHost);
    const TBasePartPtr sub = s.Engine.GetBasePart(subHost);
    auto f = std::make_shared<TBaseNestedPart>(100, 100, frame->GetAnglePart(0), TPointL2D(5000000, 5000000));
    auto i = std::make_shared<TBaseNestedPart>(101, 101, inner->GetAnglePart(0), TPointL2D(6000000, 6000000));
    if (grouped) {
      s.Plate->AddNestedGroupParts({f, i}, {f}, true);
    } else {
      s.Plate->AddNestedPart(f, true);
      s.Plate->AddNestedPart(i, true);
    }
    const TNFP region = s.Region(*sub, 0);
    TPlacementChecker checker(*s.Plate, 0.5, true);
    EXPECT_EQ(CheckRegion(checker, *sub->GetAnglePart(0), region.Paths, 3, 400, 200), "") << grouped;
    // Room is left in the hole beside the inner part only when the parts are known one by one.
    const TIntPoint inHole(5000000 + 2500000, 5000000 + 2500000);
    EXPECT_EQ(InsideRegion(region.Paths, inHole), !grouped);
  }
}

// ---------------------------------------------------------------------------------------------
// The cross-check: a plate filled from the regions themselves

TEST(FeasibleRegion, PlacingOnRegionsIsCollisionFreeAndTheCachesAgreeWithTheFullComputation) {
  TScene s(1.0);
  TPlacementChecker checker(*s.Plate, 1.0, true);
  TPlacementChecker noMargins(*s.Plate, 1.0, false);
  const std::int32_t angles[] = {0, 900000, 1800000, 2700000, 300000};
  int seen[3] = {0, 0, 0};
  int fromFull = 0;
  bool recordFromFull = false;
  unsigned seed = 1;

  // At 10, 80 and 100 placed parts: every kind of request, sampled, and records never shared
  // between requests with and without the fit gap or the margins.
  auto crossCheck = [&](int placed) {
    for (TBasePart* part : {s.Rect.get(), s.L.get()})
      for (std::int32_t angle : {0, 300000})
        for (bool shrink : {false, true})
          for (bool margins : {true, false}) {
            TCounters before(s.M());
            const TNFP region = s.Region(*part, angle, shrink, margins);
            const TChoice choice = before.Since(s.M());
            EXPECT_FALSE(region.Paths.empty());
            TPlacementChecker& c = margins ? checker : noMargins;
            EXPECT_EQ(CheckRegion(c, *part->GetAnglePart(angle), region.Paths, seed++), "")
                << placed << " parts, shrink " << shrink << " margins " << margins << " choice " << choice;
          }
    // The plain request's record serves only plain requests with margins.
    s.Region(*s.Rect, 0);
    for (auto [shrink, margins] : {std::pair{true, true}, {false, false}}) {
      TCounters before(s.M());
      s.Region(*s.Rect, 0, shrink, margins);
      EXPECT_NE(before.Since(s.M()), chD) << placed << " " << shrink << margins;
    }
    TCounters before(s.M());
    s.Region(*s.Rect, 0);
    EXPECT_EQ(before.Since(s.M()), chD) << placed;
    // Cache E on demand (tendency 2, a shape without a record): sampled as well.
    s.Plate->SetCacheTendency(2);
    TCounters beforeE(s.M());
    const TNFP e = s.Region(*s.L, 900000, true);
    EXPECT_EQ(beforeE.Since(s.M()), chE) << placed;
    EXPECT_EQ(CheckRegion(checker, *s.L->GetAnglePart(900000), e.Paths, seed++), "") << placed;
    s.Plate->SetCacheTendency(3);
    recordFromFull = false;
  };

  for (int i = 0; i < 100; ++i) {
    TTestPart& host = (i / 4) % 2 ? s.LHost : s.RectHost;
    TBasePart& part = (i / 4) % 2 ? *s.L : *s.Rect;
    const std::int32_t angle = angles[(i / 8) % 5];
    const bool shrink = (i / 16) % 2 == 1;
    const TAnglePart& sub = *part.GetAnglePart(angle);
    TCounters before(s.M());
    const TNFP region = s.Region(part, angle, shrink);
    const TChoice choice = before.Since(s.M());
    ASSERT_NE(choice, chNone);
    ASSERT_FALSE(region.Paths.empty()) << i;
    if (choice != chC) {
      EXPECT_EQ(CheckRegion(checker, sub, region.Paths, seed++), "") << "part " << i << " choice " << choice;
    }
    if (choice == chD) {
      // A record of the full computation gives the full computation's region within rounding. (One
      // of cache E agrees with it within the fit gap, see the next test.)
      const TNFP full = s.FullRegion(part, angle, shrink);
      if (recordFromFull) {
        EXPECT_LT(XorArea(region.Paths, full.Paths), 1e-5 * Perimeter(full.Paths) + 1e-6) << i;
        ++fromFull;
      }
      recordFromFull = true;  // the full computation just replaced the record
    } else {
      recordFromFull = choice == chC;
    }
    ++seen[choice];
    const TIntPoint pos = BottomLeft(region.Paths);
    ASSERT_EQ(checker.Check(sub, pos), "") << "part " << i << " choice " << choice;
    s.Place(host, angle, pos);
    if (i + 1 == 10 || i + 1 == 80 || i + 1 == 100) crossCheck(i + 1);
  }
  EXPECT_GT(seen[chC], 0);
  EXPECT_GT(seen[chD], 30);
  EXPECT_GT(fromFull, 30);
  EXPECT_GT(seen[chE], 0);  // from 80 parts of two kinds on
}

// Cache E answers the full computation's regions within the fit gap at quarter turns, and never a
// place beyond them at a free angle, for both kinds, with and without the fit gap, from 80 placed
// parts on (where the plate's rule turns it on).
TEST(FeasibleRegion, CacheEAnswersTheFullComputationsRegions) {
  TScene s(1.0);
  const std::int32_t angles[] = {0, 900000, 1800000, 2700000, 300000};
  auto freeArea = [&] { return TPathUtils::CreatePaths(s.Engine.GetPlateRemainShape(s.PlateHost)); };
  for (int i = 0; i < 120; ++i) {
    // Up to 80 parts on full regions; from there on cache E's regions, so that its free area is
    // kept up to date part by part.
    TBasePart& part = i % 2 ? *s.L : *s.Rect;
    const std::int32_t angle = angles[(i / 2) % 4];
    const TNFP region = i < 80 ? s.FullRegion(part, angle) : s.Region(part, angle);
    ASSERT_FALSE(region.Paths.empty()) << i;
    s.Place(i % 2 ? s.LHost : s.RectHost, angle, BottomLeft(region.Paths));
    if (i + 1 != 80 && i + 1 != 120) continue;
    s.Plate->SetCacheTendency(2);
    for (TBasePart* p : {s.Rect.get(), s.L.get()})
      for (std::int32_t a : angles)
        for (bool shrink : {false, true}) {
          SCOPED_TRACE(testing::Message() << i + 1 << " parts, angle " << a << ", shrink " << shrink);
          s.Region(p == s.Rect.get() ? *s.L : *s.Rect, a, shrink);  // the other kind takes the records
          TCounters before(s.M());
          const TNFP e = s.Region(*p, a, shrink);
          ASSERT_EQ(before.Since(s.M()), chE);
          const TNFP full = s.FullRegion(*p, a, shrink);
          ASSERT_FALSE(full.Paths.empty());
          // Never a place the full computation refuses; at quarter turns (all edges axis-parallel)
          // exactly its places. At a free angle the parts' mitred corners keep a little more
          // room than the full computation's mitred region corners.
          EXPECT_LT(DifferenceBeyondFitGap(e.Paths, full.Paths), 1e-6);
          if (a % 900000 == 0) {
            EXPECT_LT(DifferenceBeyondFitGap(full.Paths, e.Paths), 1e-6);
          }
        }
    // The free area kept part by part is the one rebuilt from every placed part.
    const TPaths kept = freeArea();
    s.Plate->ClearCacheE();
    EXPECT_LT(XorArea(kept, freeArea()), 1e-6) << i + 1;
    if (i + 1 == 80) continue;  // cache E stays on for the next parts
    s.Plate->SetCacheTendency(3);
  }
}

// A placement while a region is being computed: that region is not stored, so no later answer
// forgets the part.
TEST(FeasibleRegion, ARegionComputedAcrossAPlacementIsNotStored) {
  TScene s(1.0);
  s.Place(s.RectHost, 0, TIntPoint(1000000, 1000000));
  std::atomic<bool> armed{false};
  TBaseNestedPartPtr late =
      std::make_shared<TBaseNestedPart>(900, 900, s.Rect->GetAnglePart(0), TPointL2D(6000000, 1000000));
  TNFPManager manager(&s.Engine, [&](const TVHPolygonList& a, const TVHPolygonList& b, bool inner, TNFPType t,
                                     const std::string& at, const std::string& bt) {
    // The single parts are read by now: place one more in the middle of the computation.
    if (!inner && armed.exchange(false)) s.Plate->AddNestedPart(late, true);
    return TNFPCalculator::CalcNFP(a, b, inner, t, at, bt);
  });
  const TAnglePart& sub = *s.L->GetAnglePart(0);
  armed = true;
  manager.CalcAnglePartAllNFP(sub, *s.Plate, TPoint2D(), s.Engine.PartOffsetInt(), true, ntExact, false);
  ASSERT_EQ(s.Plate->GetNestedPartCount(), 2);
  TCounters before(manager);
  const TNFP region = manager.CalcAnglePartAllNFP(sub, *s.Plate, TPoint2D(), s.Engine.PartOffsetInt(), true, ntExact, false);
  EXPECT_EQ(before.Since(manager), chC);
  TPlacementChecker checker(*s.Plate, 1.0, true);
  EXPECT_EQ(CheckRegion(checker, sub, region.Paths, 5), "");
}

TEST(FeasibleRegion, ParallelRequestsBesidePlacementsKeepEveryStoredRegionSound) {
  TScene s(1.0);
  for (int i = 0; i < 20; ++i) s.Place(i % 2 ? s.LHost : s.RectHost, 0, TIntPoint((10 + (i % 10) * 36) * 100000LL, (10 + (i / 10) * 30) * 100000LL));
  std::atomic<bool> stop{false};
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t)
    askers.emplace_back([&, t] {
      TBasePart& part = t % 2 ? *s.L : *s.Rect;
      const std::int32_t angle = t < 2 ? 0 : 900000;
      while (!stop.load()) s.Region(part, angle, t == 3);
    });
  // Parts placed meanwhile in the upper half, where the regions still have room.
  for (int i = 0; i < 24; ++i) {
    s.Place(i % 2 ? s.LHost : s.RectHost, 0, TIntPoint((10 + (i % 8) * 45) * 100000LL, (150 + (i / 8) * 40) * 100000LL));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  for (std::thread& t : askers) t.join();
  TPlacementChecker checker(*s.Plate, 1.0, true);
  for (int t = 0; t < 4; ++t) {
    TBasePart& part = t % 2 ? *s.L : *s.Rect;
    const std::int32_t angle = t < 2 ? 0 : 900000;
    const TNFP region = s.Region(part, angle, t == 3);
    EXPECT_EQ(CheckRegion(checker, *part.GetAnglePart(angle), region.Paths, 11 + t), "") << t;
  }
}

// ---------------------------------------------------------------------------------------------
// Packs

namespace {

struct TPackScene : TScene {
  TPackScene() : TScene(1.0), Pack(Engine), Twins(Engine) {
    for (int i = 0; i < 10; ++i)
      Place(i % 2 ? LHost : RectHost, (i % 3) * 900000, TIntPoint((40 + (i % 5) * 70) * 100000LL, (50 + (i / 5) * 120) * 100000LL));
    Pack.Add(NoRefShared<IENestPart>(&RectHost), TPoint2D(0, 0), 0.0);
    Pack.Add(NoRefShared<IENestPart>(&LHost), TPoint2D(26, 0), Pi / 2);
    Twins.Add(NoRefShared<IENestPart>(&RectHost), TPoint2D(0, 0), 0.0);
    Twins.Add(NoRefShared<IENestPart>(&RectHost), TPoint2D(0, 16), 0.0);
    Twins.Add(NoRefShared<IENestPart>(&RectHost), TPoint2D(30, 8), 0.0);
  }
  TNestGeometricPack Pack, Twins;
};

}  // namespace

TEST(PackRegions, APackRegionPutsEveryMemberOnAFeasiblePlace) {
  TPackScene s;
  TPlacementChecker checker(*s.Plate, 1.0, true);
  for (const TNestGeometricPack* pack : {&s.Pack, &s.Twins})
    for (double radian : {0.0, 0.3, Pi}) {
      const TNFP region = s.M().CalcPartPackAllNFP(*pack, *s.Plate, radian, s.Engine.PartOffsetInt(), true, ntExact, false);
      ASSERT_FALSE(region.Paths.empty()) << radian;
      EXPECT_EQ(region.NFPType, ntExact);
      for (const TIntPoint& p : SamplePoints(region.Paths, 200, 40, 9)) {
        for (std::int32_t k = 0; k < pack->Count(); ++k) {
          double r;
          TPoint2D t;
          pack->CalcPartEqualRotateAndTrans(k, radian, TPoint2D(), r, t);
          const TBasePartPtr part = s.Engine.GetBasePart(*pack->GetNestPart(k));
          const TIntPoint at(p.X + TPathUtils::CreateIntPoint(t).X, p.Y + TPathUtils::CreateIntPoint(t).Y);
          ASSERT_EQ(checker.Check(*part->GetAnglePart(RadianStdToLocal(r)), at), "") << radian << " member " << k;
        }
      }
    }
}

TEST(PackRegions, MembersOfOneTypeShareOneComputation) {
  TPackScene s;
  ASSERT_EQ(s.Twins.GetPartTypeCount(), 1);
  // The region: one feasible-region computation, moved for the second member.
  TCounters before(s.M());
  const TNFP region = s.M().CalcPartPackAllNFP(s.Twins, *s.Plate, 0.0, s.Engine.PartOffsetInt(), true, ntExact, false);
  const TNFPStatistics after = s.M().GetStatistics();
  EXPECT_EQ(after.CacheCCount + after.CacheDCount + after.CacheECount -
                (before.S.CacheCCount + before.S.CacheDCount + before.S.CacheECount),
            1);
  const TNFP one = s.Region(*s.Rect, 0);
  TPaths expected = TClipperUtils::Intersection(one.Paths, Moved(one.Paths, TPoint2D(0, -16)), ClipperLib::pftPositive,
                                                ClipperLib::pftPositive);
  expected = TClipperUtils::Intersection(expected, Moved(one.Paths, TPoint2D(-30, -8)), ClipperLib::pftPositive,
                                         ClipperLib::pftPositive);
  EXPECT_EQ(region.Paths, expected);

  // Around another pack: one part-to-part question per member of the other pack.
  TNestGeometricPack single(s.Engine);
  single.Add(NoRefShared<IENestPart>(&s.LHost), TPoint2D(5, 5), 0.3);
  s.M().InitStatistics();
  const TNFP around = s.M().CalcPartPacksNFP(s.Twins, single, 0.2, 0.0, 0, ntExact, false, true);
  const TNFPStatistics st = s.M().GetStatistics();
  EXPECT_EQ(st.PartNFPHitCacheCount + st.PartNFPMissCacheCount, 1);
  TPaths separately;
  for (std::int32_t k = 0; k < s.Twins.Count(); ++k) {
    double r;
    TPoint2D t;
    s.Twins.CalcPartEqualRotateAndTrans(k, 0.2, TPoint2D(), r, t);
    const TNFP nfp = s.M().CalcAnglePartPartPackNFP(*s.Rect->GetAnglePart(RadianStdToLocal(r)), single, 0.0, t,
                                                    TPoint2D(), 0, ntExact, false, true);
    separately.insert(separately.end(), nfp.Paths.begin(), nfp.Paths.end());
  }
  separately = TClipperUtils::Union(separately, ClipperLib::pftPositive);
  EXPECT_LT(XorArea(around.Paths, separately), 1e-4 * Perimeter(separately));
  EXPECT_GT(ModelArea(around.Paths), 0.0);
}

TEST(PackRegions, TypeZeroMembersEmptyPacksAndThePlateNFPType) {
  TPackScene s;
  std::atomic<TNFPType> partType{ntNone};
  TNFPManager manager(&s.Engine, [&](const TVHPolygonList& a, const TVHPolygonList& b, bool inner, TNFPType t,
                                     const std::string& at, const std::string& bt) {
    TNFP nfp = TNFPCalculator::CalcNFP(a, b, inner, t, at, bt);
    nfp.NFPType = inner ? ntFine : partType.load();  // plate NFPs of a worse type; part NFPs as set
    return nfp;
  });
  manager.SetDoesAutoCalcNFP(false);
  const TBaseNestedPartList placed = s.Plate->GetAllNestedParts();
  const TAnglePart& sub = *s.Rect->GetAnglePart(0);
  TNestGeometricPack empty(s.Engine);

  struct TCase {
    const char* name;
    TNFP nfp;
    TNFPType type;
    bool emptyPaths;
  } cases[] = {
      {"part around pack, type-0 member", manager.CalcAnglePartPartPackNFP(sub, s.Pack, 0, {}, {}, 0, ntExact, false, false), ntNone, true},
      {"part around placed parts, type-0 member", manager.CalcAnglePartNestedPartsNFP(sub, placed, {}, 0, ntExact, false), ntNone, true},
      {"pack around pack, type-0 member", manager.CalcPartPacksNFP(s.Twins, s.Pack, 0, 0, 0, ntExact, false, true), ntNone, true},
      {"pack around placed parts, type-0 member", manager.CalcPartPackNestedPartsNFP(s.Pack, placed, 0, 0, ntExact, false), ntNone, true},
      {"empty pack around pack", manager.CalcPartPacksNFP(empty, s.Pack, 0, 0, 0, ntExact, false, true), ntNone, true},
      {"empty pack, no placed parts", manager.CalcPartPackNestedPartsNFP(empty, {}, 0, 0, ntFine, false), ntFine, true},
      {"pack, no placed parts", manager.CalcPartPackNestedPartsNFP(s.Pack, {}, 0, 0, ntFine, false), ntExact, true},
      {"part, no placed parts", manager.CalcAnglePartNestedPartsNFP(sub, {}, {}, 0, ntFine, false), ntExact, true},
      {"empty pack in plate", manager.CalcPartPackPlateNFP(empty, *s.Plate, 0, true, false), ntNone, true},
      {"pack in plate, worse members", manager.CalcPartPackPlateNFP(s.Pack, *s.Plate, 0.3, true, false), ntExact, false},
      {"empty pack region", manager.CalcPartPackAllNFP(empty, *s.Plate, 0, 0, true, ntCoarse, false), ntCoarse, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.nfp.NFPType, c.type) << c.name;
    EXPECT_EQ(c.nfp.Paths.empty(), c.emptyPaths) << c.name;
  }
  // Types fold: members of type 2 give a composite of type 2.
  partType = ntFine;
  TNFPManager fresh(&s.Engine, [&](const TVHPolygonList& a, const TVHPolygonList& b, bool inner, TNFPType t,
                                   const std::string& at, const std::string& bt) {
    TNFP nfp = TNFPCalculator::CalcNFP(a, b, inner, t, at, bt);
    if (!inner) nfp.NFPType = ntFine;
    return nfp;
  });
  fresh.SetDoesAutoCalcNFP(false);
  EXPECT_EQ(fresh.CalcPartPacksNFP(s.Twins, s.Pack, 0, 0, 0, ntCoarse, false, true).NFPType, ntFine);
  EXPECT_EQ(fresh.CalcAnglePartAllNFP(sub, *s.Plate, {}, 0, true, ntCoarse, false).NFPType, ntFine);
}

TEST(PackRegions, PackInPlateIsTheIntersectionOfTheMembersPlateNFPs) {
  TPackScene s;
  const double radian = 0.3;
  const TNFP region = s.M().CalcPartPackPlateNFP(s.Pack, *s.Plate, radian, true, false);
  TPaths expected;
  for (std::int32_t k = 0; k < s.Pack.Count(); ++k) {
    double r;
    TPoint2D t;
    s.Pack.CalcPartEqualRotateAndTrans(k, radian, TPoint2D(), r, t);
    const TBasePartPtr part = s.Engine.GetBasePart(*s.Pack.GetNestPart(k));
    const TPaths member = Moved(s.M().CalcNFP(*part->GetAnglePart(RadianStdToLocal(r)), *s.Plate, true, false).Paths, -t);
    expected = k == 0 ? member : TClipperUtils::Intersection(expected, member, ClipperLib::pftPositive, ClipperLib::pftPositive);
  }
  EXPECT_EQ(region.Paths, expected);
  EXPECT_EQ(region.NFPType, ntExact);
  // A member that does not fit leaves no room for the pack.
  TTestPart longHost{3, RectShape(0, 0, 395, 10)};
  TNestGeometricPack withLong(s.Engine);
  withLong.Add(NoRefShared<IENestPart>(&s.RectHost), TPoint2D(), 0.0);
  withLong.Add(NoRefShared<IENestPart>(&longHost), TPoint2D(0, 20), 0.0);
  const TNFP none = s.M().CalcPartPackPlateNFP(withLong, *s.Plate, 0.0, true, false);
  EXPECT_TRUE(none.Paths.empty());
  EXPECT_EQ(none.NFPType, ntExact);
  const TNFP noRegion = s.M().CalcPartPackAllNFP(withLong, *s.Plate, 0.0, 0, true, ntFine, false);
  EXPECT_TRUE(noRegion.Paths.empty());
}

TEST(PackRegions, PartToPartMovesByTheDifferenceOfThePositions) {
  TPackScene s;
  const TAnglePart& a = *s.Rect->GetAnglePart(300000);
  const TAnglePart& b = *s.L->GetAnglePart(900000);
  const TPoint2D subTrans(1.000004, -2.5), objTrans(10.25, 3.000017);
  const TNFP moved = s.M().CalcAnglePartsNFP(a, b, subTrans, objTrans, 50000, ntExact, false);
  const TNFP plain = s.M().CalcNFP(a, b, 50000, ntExact, false);
  EXPECT_EQ(moved.Paths, Moved(plain.Paths, objTrans - subTrans));
  EXPECT_EQ(s.M().CalcPartsNFP(s.RectHost, s.LHost, RadianLocalToStd(300000), RadianLocalToStd(900000), subTrans,
                               objTrans, 50000, ntExact, false)
                .Paths,
            moved.Paths);
  // Around the placed parts: the union of each part's NFP at its place, moved by −SubTrans.
  const TBaseNestedPartList placed = s.Plate->GetAllNestedParts();
  TPaths all;
  for (const TBaseNestedPartPtr& p : placed) {
    const TNFP nfp = s.M().CalcAnglePartsNFP(a, *p->AnglePart(), TPoint2D(), p->TransPoint(), 50000, ntExact, false);
    all.insert(all.end(), nfp.Paths.begin(), nfp.Paths.end());
  }
  EXPECT_EQ(s.M().CalcAnglePartNestedPartsNFP(a, placed, subTrans, 50000, ntExact, false).Paths,
            Moved(TClipperUtils::Union(all, ClipperLib::pftPositive), -subTrans));
}
