// Automatic mode switches and the placement of pack copies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/PlatformTestUtil.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using namespace quorvan::test;
using quorvan_test::ReadWholeFile;
using quorvan_test::TTempDir;

namespace {

constexpr double Pi = std::numbers::pi;

std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// An engine that logs into a private folder, with the record lines after the header.
struct TLoggedEngine {
  TTempDir Dir;
  std::unique_ptr<TNestEngine> Engine;

  explicit TLoggedEngine(TNFPManager::TCalcProc calc = {}) {
    Engine = std::make_unique<TNestEngine>(true, "test", Dir / "logs", std::move(calc));
  }
  TNestEngine& operator*() { return *Engine; }
  TNestEngine* operator->() { return Engine.get(); }

  std::vector<std::string> Records() {
    const std::string name = Engine->Logger().FileName();
    if (name.empty()) return {};
    std::vector<std::string> lines = Lines(ReadWholeFile(name));
    if (!lines.empty()) lines.erase(lines.begin());  // the header
    return lines;
  }
};

std::vector<TNFPCache*> Caches(TNFPManager& m) {
  return {&m.NFPCache(), &m.NFPCacheWithFitGap(), &m.PlateNFPCache(), &m.PlateNFPCacheWithFitGap()};
}

// Whether the point (model units) lies inside the free area.
bool IsFree(const TVHPolygonList& area, double x, double y) {
  const TPaths free = TPathUtils::CreatePaths(area);
  const TPaths probe = TPathUtils::CreatePaths(TVHPolygon(RectRing(x - 0.01, y - 0.01, x + 0.01, y + 0.01)));
  double a = 0.0;
  for (const TPath& p : TClipperUtils::Intersection(free, probe)) a += TPathUtils::Area(p);
  return a > 0.0;
}

// Two parts, a plate and a pack of both parts side by side (A at the origin, B 20 to the right and
// turned a quarter).
struct TPackFixture {
  TLoggedEngine Engine;
  TTestPart A{1, RectShape(0, 0, 10, 10)};
  TTestPart B{2, RectShape(0, 0, 10, 5)};
  TTestPlate Plate{9, TVHPolygon(RectRing(0, 0, 200, 200))};
  TNestGeometricPack Pack{*Engine};

  TPackFixture() {
    Pack.Add(NoRefShared<IENestPart>(&A), TPoint2D(0, 0), 0.0);
    Pack.Add(NoRefShared<IENestPart>(&B), TPoint2D(20, 0), Pi / 2);
  }

  std::int32_t PlacedOnPlate() {
    return static_cast<std::int32_t>(Engine->GetNestedPartByBoundbox(Plate, TRect2D(-1e6, -1e6, 1e6, 1e6)).size());
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Automatic mode

TEST(AutoMode, StartAndStopSwitchTheManagersAndWriteOneRecordEach) {
  TFakeClock clock(1000);
  TClockGuard clockGuard(&clock);
  TLoggedEngine e;
  TTestPart part(1, RectShape(0, 0, 10, 10));
  TTestPlate plate(2, TVHPolygon(RectRing(0, 0, 100, 100)));
  e->PlacePart(7, part, plate, 0.0, {5, 5});
  TNFPManager& m = e->NFPManager();
  // Rectangles, whose NFPs would be made directly: here they go by the caches.
  m.SetDirectRectNFPs(false);
  const TNFP nfp(TPaths{{{0, 0}, {10, 0}, {10, 10}}}, ntExact);
  for (TNFPCache* c : Caches(m))
    for (std::int32_t a : {0, 450000, 900000}) c->SetOriginData(5, 6, a, nfp);
  const TBasePartPtr model = e->GetBasePart(part);
  m.CalcNFP(*model->GetAnglePart(0), *model->GetAnglePart(0), 0, ntExact, false);
  ASSERT_EQ(m.GetStatistics().PartNFPMissCacheCount, 1);
  ASSERT_EQ(e->GetStatistics().PlacePartCount, 1);

  EXPECT_EQ(RaisedText([&] { e->StopAutoNest(); }), "[Error] TNestEngine.StopAutoNest: 未进入自动排样");
  clock.Advance(1234);
  e->StartAutoNest("job a");
  EXPECT_EQ(e->NestMode(), nmAutoNest);
  EXPECT_FALSE(m.DoesAutoCalcNFP());
  for (TNFPCache* c : Caches(m)) EXPECT_FALSE(c->AutoClear());
  EXPECT_EQ(e->GetStatistics().PlacePartCount, 0);
  EXPECT_EQ(m.GetStatistics().PartNFPMissCacheCount, 0);
  EXPECT_EQ(e->AutoNestElapsedMilliseconds(), 0);
  clock.Advance(50);
  EXPECT_EQ(RaisedText([&] { e->StartAutoNest("again"); }), "[Error] TNestEngine.StartAutoNest: 重复自动排样");
  EXPECT_EQ(e->AutoNestElapsedMilliseconds(), 50);  // the refused start restarted nothing

  clock.Advance(16);
  e->StopAutoNest();
  EXPECT_EQ(e->NestMode(), nmInteractive);
  EXPECT_TRUE(m.DoesAutoCalcNFP());
  TNFPType type;
  for (TNFPCache* c : Caches(m)) {
    EXPECT_TRUE(c->AutoClear());
    EXPECT_TRUE(c->ContainsType(5, 6, 0, type));
    EXPECT_TRUE(c->ContainsType(5, 6, 900000, type));
    EXPECT_FALSE(c->ContainsType(5, 6, 450000, type));  // only quarter turns stay
  }
  EXPECT_EQ(RaisedText([&] { e->StopAutoNest(); }), "[Error] TNestEngine.StopAutoNest: 未进入自动排样");

  std::vector<std::string> modeRecords;
  for (const std::string& r : e.Records())
    if (r.rfind("AN|", 0) == 0 || r.rfind("ON|", 0) == 0) modeRecords.push_back(r);
  EXPECT_EQ(modeRecords, (std::vector<std::string>{"AN|1234;job a;", "ON|1300;"}));

  // A second round works like the first.
  e->StartAutoNest("b");
  e->StopAutoNest();
  EXPECT_EQ(e.Records().back(), "ON|1300;");
}

TEST(AutoMode, WhileRunningAWorseNFPQueuesNoBackgroundJob) {
  // The callers' computations answer type 2; background jobs compute the exact NFP.
  TNestEngine engine(false, "v", std::string(),
                     [](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType t,
                        const std::string& st, const std::string& ot) {
                       TNFP nfp = TNFPCalculator::CalcNFP(s, o, inner, t, st, ot);
                       if (!st.empty()) nfp.NFPType = ntFine;
                       return nfp;
                     });
  TTestPart a(1, RectShape(0, 0, 10, 10));
  TTestPart b(2, RectShape(0, 0, 7, 3));
  const TBasePartPtr pa = engine.GetBasePart(a);
  const TBasePartPtr pb = engine.GetBasePart(b);
  TNFPManager& m = engine.NFPManager();

  engine.StartAutoNest("run");
  EXPECT_EQ(m.CalcNFP(*pa->GetAnglePart(0), *pb->GetAnglePart(0), 0, ntFine, false).NFPType, ntFine);
  EXPECT_EQ(m.CalcNFP(*pa->GetAnglePart(450000), *pb->GetAnglePart(0), 0, ntFine, true).NFPType, ntFine);
  EXPECT_EQ(m.NFPQueue().QueuedCount(), 0);
  EXPECT_EQ(m.CalcNFPThreadsCreated(), 0);
  engine.StopAutoNest();

  // Back in interactive mode the same kind of answer starts the background work.
  m.CalcNFP(*pa->GetAnglePart(900000), *pb->GetAnglePart(0), 0, ntFine, false);
  EXPECT_GT(m.CalcNFPThreadsCreated(), 0);
}

TEST(AutoMode, ConcurrentSwitchesLeaveAConsistentState) {
  TNestEngine engine(false, "v");
  std::atomic<int> starts{0}, stops{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        try {
          if ((i + t) % 2 == 0) {
            engine.StartAutoNest("t");
            starts.fetch_add(1);
          } else {
            engine.StopAutoNest();
            stops.fetch_add(1);
          }
        } catch (const ENestError&) {
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const bool running = engine.NestMode() == nmAutoNest;
  EXPECT_EQ(starts.load() - stops.load(), running ? 1 : 0);
  EXPECT_EQ(engine.NFPManager().DoesAutoCalcNFP(), !running);
  for (TNFPCache* c : Caches(engine.NFPManager())) EXPECT_EQ(c->AutoClear(), !running);
}

TEST(AutoMode, StopEndsThePartPackPoolAndTheNextGroupCallRebuildsIt) {
  TNestEngine engine(false, "v");
  TTestPart part(1, RectShape(0, 0, 10, 20));
  TTestPlate plate(2, TVHPolygon(RectRing(0, 0, 300, 200)));
  const TBasePlatePtr model = engine.GetBasePlate(plate);
  TNestGeometricPack pack(engine);
  pack.Add(NoRefShared<IENestPart>(&part), TPoint2D(), 0.0);
  TNFPManager& m = engine.NFPManager();
  auto group = [&] { return m.CalcPartPackAllNFPGroup(pack, *model, {0.0, Pi / 2, Pi}, 0, true, ntExact, false); };

  engine.StartAutoNest("run");
  EXPECT_EQ(group().size(), 3u);
  EXPECT_GT(m.PartPackAllNFPThreadsCreated(), 0);
  engine.StopAutoNest();
  EXPECT_EQ(m.PartPackAllNFPThreadsCreated(), 0);
  EXPECT_EQ(group().size(), 3u);
  EXPECT_GT(m.PartPackAllNFPThreadsCreated(), 0);
}

TEST(AutoMode, StopWaitsForARunningGroupCallWithoutHoldingTheStateLock) {
  // One part-pack worker: the second radian's job runs after the first on the same worker and
  // reads the smallest box under the state lock. The first job's plate NFP waits until the stop
  // has switched the mode back; a stop that kept the state lock while it waits for the workers
  // would never see the second job end.
  OverrideProcessorCount(2);
  std::atomic<TNestEngine*> self{nullptr};
  std::atomic<bool> blocked{false}, once{false};
  TNestEngine engine(false, "v", std::string(),
                     [&](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType t,
                         const std::string& st, const std::string& ot) {
                       if (inner && !once.exchange(true)) {
                         blocked.store(true);
                         while (self.load()->NestMode() != nmInteractive) std::this_thread::yield();
                       }
                       return TNFPCalculator::CalcNFP(s, o, inner, t, st, ot);
                     });
  ClearProcessorCountOverride();
  self.store(&engine);
  ASSERT_EQ(engine.NFPManager().PartPackAllNFPResultCount(), 1);
  TTestPart part(1, RectShape(0, 0, 10, 20));
  TTestPlate plate(2, TVHPolygon(RectRing(0, 0, 300, 200)));
  const TBasePlatePtr model = engine.GetBasePlate(plate);
  TNestGeometricPack pack(engine);
  pack.Add(NoRefShared<IENestPart>(&part), TPoint2D(), 0.0);

  engine.StartAutoNest("run");
  std::vector<TNFP> regions;
  std::thread caller([&] {
    regions = engine.NFPManager().CalcPartPackAllNFPGroup(pack, *model, {0.0, Pi / 2}, 0, true, ntExact, false);
  });
  while (!blocked.load()) std::this_thread::yield();
  engine.StopAutoNest();
  caller.join();
  EXPECT_EQ(regions.size(), 2u);
  EXPECT_EQ(engine.NFPManager().PartPackAllNFPThreadsCreated(), 0);
  EXPECT_EQ(engine.NestMode(), nmInteractive);
}

// ---------------------------------------------------------------------------------------------
// Pack placement

TEST(PlacePartPacks, ThreeCopiesOfTwoPartsWriteOnePPRecordAndPlaceSix) {
  TPackFixture f;
  const std::vector<std::vector<std::int64_t>> ids{{100, 101}, {102, 103}, {104, 105}};
  const TVPoint2DList transes{{30, 20}, {30, 60}, {110, 20}};
  // The whole pack turned a half turn: A covers (trans − 10, trans), B lies to its left.
  f.Engine->PlacePartPacks(ids, f.Pack, f.Plate, Pi, transes, {100, 101, 102, 103, 104, 105});

  const std::vector<std::string> records = f.Engine.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].rfind("NT|0;", 0), 0u);
  EXPECT_EQ(records[1].rfind("NT|1;", 0), 0u);
  EXPECT_EQ(records[2].rfind("NL|0;", 0), 0u);
  // Copy then member order; the absolute radians (π and 3π/2) snapped to the grid.
  EXPECT_EQ(records[3],
            "PP|0;0 0 3.14 30.00 20.00,1 1 4.71 10.00 20.00,0 2 3.14 30.00 60.00,1 3 4.71 10.00 60.00,"
            "0 4 3.14 110.00 20.00,1 5 4.71 90.00 20.00,");

  for (std::int64_t id = 100; id <= 105; ++id) EXPECT_TRUE(f.Engine->IsPlaced(id)) << id;
  EXPECT_EQ(f.Engine->GetPartIdByNestedPartId(103).Value, 2);
  EXPECT_EQ(f.PlacedOnPlate(), 6);
  EXPECT_EQ(f.Engine->GetStatistics().PlacePartPacksCount, 1);
  // The third copy's A lies at (100..110, 10..20); its B, turned three quarters, at (90..95, 10..20).
  EXPECT_EQ(f.Engine->GetNestedPartByBoundbox(f.Plate, TRect2D(101, 11, 109, 19)), std::vector<std::int64_t>{104});
  EXPECT_EQ(f.Engine->GetNestedPartByBoundbox(f.Plate, TRect2D(91, 11, 94, 19)), std::vector<std::int64_t>{105});

  // One group on the plate, its outline the six given parts; no single parts.
  TBasePlatePtr model;
  ASSERT_TRUE(f.Engine->PPModelManager().TryGetPlate(9, model));
  TBaseNestedPartList singles;
  std::vector<TBaseNestedPartList> groups;
  model->GetNestedPartsForNFP(singles, groups);
  EXPECT_TRUE(singles.empty());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), 6u);

  // The copies are removable one by one, like single placements.
  TTestPlate& plate = f.Plate;
  f.Engine->RemovePart(105, plate);
  EXPECT_FALSE(f.Engine->IsPlaced(105));
  EXPECT_EQ(f.PlacedOnPlate(), 5);
}

TEST(PlacePartPacks, RefusalsLeavePoolAndPlateUnchanged) {
  struct TCase {
    const char* name;
    std::vector<std::vector<std::int64_t>> ids;
    TVPoint2DList transes;
    std::vector<std::int64_t> outline;
    double radian;
    std::string error;
    bool writesPP;  // the PP record goes out before the refusal
    bool writesER;  // and the duplicate record after it
  };
  const std::string dup = "[Error] TNestEngine.DoPlacePart: 多次排入相同的零件";
  const std::string counts = "[Error] TNestEngine.PlacePartPacks: id lists do not match the pack and the translations";
  const double inf = std::numeric_limits<double>::infinity();
  const TCase cases[] = {
      {"id already placed", {{200, 201}, {202, 1}}, {{50, 50}, {50, 100}}, {200}, 0.0, dup, true, true},
      {"id repeated in the call", {{200, 201}, {202, 200}}, {{50, 50}, {50, 100}}, {200}, 0.0, dup, true, true},
      {"fewer translations", {{200, 201}, {202, 203}}, {{50, 50}}, {200}, 0.0, counts, false, false},
      {"short id list", {{200, 201}, {202}}, {{50, 50}, {50, 100}}, {200}, 0.0, counts, false, false},
      {"outline id of no new part",
       {{200, 201}},
       {{50, 50}},
       {1},
       0.0,
       "[Error] TNestEngine.PlacePartPacks: outline id is not among the placed-part ids",
       false,
       false},
      {"radian not finite", {{200, 201}}, {{50, 50}}, {}, inf, "[Error] TNestEngine.PlacePartPacks: radian is not finite",
       false, false},
      {"translation not finite",
       {{200, 201}, {202, 203}},
       {{50, 50}, {inf, 0}},
       {},
       0.0,
       "[Error] TNestEngine.DoPlacePartPacks: translation is not finite or out of range",
       true,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPackFixture f;
    f.Engine->PlacePart(1, f.A, f.Plate, 0.0, {150, 150});
    const std::size_t before = f.Engine.Records().size();
    EXPECT_EQ(RaisedText([&] { f.Engine->PlacePartPacks(c.ids, f.Pack, f.Plate, c.radian, c.transes, c.outline); }),
              c.error);
    const std::vector<std::string> all = f.Engine.Records();
    const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    std::vector<std::string> tags;
    for (const std::string& r : added) tags.push_back(r.substr(0, r.find('|')));
    std::vector<std::string> expected;
    if (c.writesPP) expected.push_back("PP");
    if (c.writesER) expected.push_back("#ER");
    // The member B is new to the engine: its NT comes first whenever the models were read.
    if (!tags.empty() && tags.front() == "NT") tags.erase(tags.begin());
    EXPECT_EQ(tags, expected);
    if (c.writesER) {
      EXPECT_EQ(added.back(), "#ER|DoPlacePart: 重复的已排零件id");
    }
    for (std::int64_t id : {200, 201, 202, 203}) EXPECT_FALSE(f.Engine->IsPlaced(id)) << id;
    EXPECT_TRUE(f.Engine->IsPlaced(1));
    EXPECT_EQ(f.PlacedOnPlate(), 1);
  }
}

TEST(PlacePartPacks, TheKeptFreeAreaLosesEveryOuterRingOfTheGroupOutline) {
  // Members A (10 × 10 at 20..30) and B (10 × 10 at 60..70) form two rings of outline; member C
  // (5 × 5 at 150) belongs to the group but not to its outline, so it shows which way the free
  // area was updated: only the outline is subtracted when the kept area takes the group at once.
  struct TFix {
    TNestEngine Engine{false, "v"};
    TTestPart A{1, RectShape(0, 0, 10, 10)};
    TTestPart C{3, RectShape(0, 0, 5, 5)};
    TTestPlate Plate{9, TVHPolygon(RectRing(0, 0, 200, 100))};
    TNestGeometricPack Pack{Engine};
    TFix() {
      Engine.SetPartOffset(1.0);
      Pack.Add(NoRefShared<IENestPart>(&A), TPoint2D(0, 0), 0.0);
      Pack.Add(NoRefShared<IENestPart>(&A), TPoint2D(40, 0), 0.0);
      Pack.Add(NoRefShared<IENestPart>(&C), TPoint2D(130, 0), 0.0);
    }
    void Place() { Engine.PlacePartPacks({{1, 2, 3}}, Pack, Plate, 0.0, {{20, 20}}, {1, 2}); }
  };
  // A w × h rectangle grown by the spacing 1 with round corners.
  auto grown = [](double w, double h) { return w * h + 2.0 * (w + h) + Pi; };
  const double grownA = grown(10, 10);

  {
    TFix f;
    // The free area is kept for the engine's spacing.
    const double plateArea = f.Engine.GetPlateRemainShape(f.Plate).Area();
    f.Place();
    const TVHPolygonList area = f.Engine.GetPlateRemainShape(f.Plate);
    EXPECT_FALSE(IsFree(area, 25, 25));
    EXPECT_FALSE(IsFree(area, 65, 25));  // the second ring is gone as well
    EXPECT_FALSE(IsFree(area, 30.5, 25));  // within the spacing of A
    EXPECT_TRUE(IsFree(area, 152, 22));    // C is inside the group, not on its outline
    EXPECT_NEAR(area.Area(), plateArea - 2 * grownA, 0.05);
  }
  {
    TFix f;
    // No free area kept: the group's parts join the list of parts still to subtract.
    f.Place();
    const TVHPolygonList area = f.Engine.GetPlateRemainShape(f.Plate);
    const double plateArea = TFix().Engine.GetPlateRemainShape(f.Plate).Area();
    EXPECT_FALSE(IsFree(area, 25, 25));
    EXPECT_FALSE(IsFree(area, 65, 25));
    EXPECT_FALSE(IsFree(area, 152, 22));
    // Parts subtracted one by one are grown with mitred corners, as the full region computation
    // grows them.
    auto mitred = [](double w, double h) { return w * h + 2.0 * (w + h) + 4.0; };
    EXPECT_NEAR(area.Area(), plateArea - 2 * mitred(10, 10) - mitred(5, 5), 0.05);
  }
}

TEST(PlacePartPacks, ConcurrentPacksAndCacheChangesKeepEveryPartOutOfTheFreeArea) {
  TNestEngine engine(false, "v");
  TTestPart a(1, RectShape(0, 0, 4, 4));
  TTestPlate plate(9, TVHPolygon(RectRing(0, 0, 400, 400)));
  engine.SetPartOffset(0.5);
  TNestGeometricPack pack(engine);
  pack.Add(NoRefShared<IENestPart>(&a), TPoint2D(0, 0), 0.0);
  pack.Add(NoRefShared<IENestPart>(&a), TPoint2D(5, 0), 0.0);
  engine.GetPlateRemainShape(plate);

  constexpr int Threads = 4, PerThread = 10;
  // Shrinking the smallest box drops cache E of every plate; the free area is then rebuilt.
  std::thread churn([&] {
    for (int i = 0; i < 2 * Threads * PerThread; ++i) {
      engine.SetSmallestPartAABB((i % 2) ? TRect2D(0, 0, 1, 1) : TRect2D(0, 0, 3, 3));
      engine.GetPlateRemainShape(plate);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> placers;
  for (int t = 0; t < Threads; ++t) {
    placers.emplace_back([&, t] {
      for (int k = 0; k < PerThread; ++k) {
        const std::int64_t id = 1000 + 10 * (t * PerThread + k);
        const TPoint2D at(10.0 + 20.0 * k, 10.0 + 40.0 * t);
        engine.PlacePartPacks({{id, id + 1}}, pack, plate, 0.0, {at}, {id, id + 1});
      }
    });
  }
  for (std::thread& t : placers) t.join();
  churn.join();

  const TVHPolygonList area = engine.GetPlateRemainShape(plate);
  for (int t = 0; t < Threads; ++t) {
    for (int k = 0; k < PerThread; ++k) {
      const double x = 10.0 + 20.0 * k, y = 10.0 + 40.0 * t;
      EXPECT_FALSE(IsFree(area, x + 2, y + 2)) << t << " " << k;
      EXPECT_FALSE(IsFree(area, x + 7, y + 2)) << t << " " << k;
    }
  }
  EXPECT_EQ(engine.GetNestedPartByBoundbox(plate, TRect2D(0, 0, 400, 400)).size(),
            static_cast<std::size_t>(2 * Threads * PerThread));
}
