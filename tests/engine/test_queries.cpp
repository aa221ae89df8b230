// Engine geometric queries: the NFP facades (spacing, margins, fit-gap choice, background jobs),
// the array facades, the statistics, and the cling and next moves of a pack along the axes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineUtils.h"
#include "engine/GeometricPack.h"
#include "engine/ModelTestUtil.h"
#include "engine/NestEngine.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/Interface.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double MoveTol = 1e-4;

TIntRect Box(const TPaths& paths) { return TPathUtils::IntBoundbox(paths); }

bool SameBox(const TIntRect& a, const TIntRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Integer box (x0, y0, x1, y1) in model units.
TIntRect ModelBox(double x0, double y0, double x1, double y1) {
  TIntRect r;
  r.left = ToIntCoord(x0);
  r.top = ToIntCoord(y0);
  r.right = ToIntCoord(x1);
  r.bottom = ToIntCoord(y1);
  return r;
}

// A 100 × 50 plate with a margin of 5 and 10 × 10 squares at the origin.
class QueriesTest : public ::testing::Test {
 protected:
  QueriesTest()
      : Plate(1, TVHPolygon(RectRing(0, 0, 100, 50)), 5.0),
        Square(10, RectShape(0, 0, 10, 10)),
        Obstacle(11, RectShape(0, 0, 10, 10)) {}

  // A pack of the square alone at the origin.
  std::unique_ptr<TNestGeometricPack> SquarePack() {
    auto pack = std::make_unique<TNestGeometricPack>(Engine);
    pack->Add(NoRefShared<IENestPart>(&Square), TPoint2D(), 0.0);
    return pack;
  }

  void Place(std::int64_t id, double x, double y) { Engine.PlacePart(id, Obstacle, Plate, 0.0, {x, y}); }

  TNestEngine Engine{false, "v"};
  TTestPlate Plate;
  TTestPart Square, Obstacle;
};

// ---------------------------------------------------------------------------------------------
// NFP facades

TEST_F(QueriesTest, PartPlateNFPTakesTheMarginsAndNeverTheSpacing) {
  Engine.SetPartOffset(2.0);
  const TNFP margins = Engine.CalcPartPlateNFP(Square, 0.0, {3, 4}, Plate, true);
  const TNFP plain = Engine.CalcPartPlateNFP(Square, 0.0, {3, 4}, Plate, false);
  // Moved by −Trans: the square's positions inside 5 … 95 × 5 … 45, and inside the whole plate.
  EXPECT_TRUE(SameBox(Box(margins.Paths), ModelBox(2, 1, 82, 31)));
  EXPECT_TRUE(SameBox(Box(plain.Paths), ModelBox(-3, -4, 87, 36)));
  Engine.SetPartOffset(0.0);
  EXPECT_EQ(Engine.CalcPartPlateNFP(Square, 0.0, {3, 4}, Plate, true).Paths, margins.Paths);
  // A quarter turn about the origin puts the square at x −10 … 0.
  const TNFP turned = Engine.CalcPartPlateNFP(Square, Pi / 2, TPoint2D(), Plate, true);
  EXPECT_TRUE(SameBox(Box(turned.Paths), ModelBox(15, 5, 95, 35)));
}

TEST_F(QueriesTest, CongruentPlatesElsewhereGetTheirOwnInnerFitRegion) {
  // The same sheet turned half about the origin and moved to x 200 … 300: each region lies on its
  // own sheet, whichever sheet was asked first.
  TTestPlate turned(2, TVHPolygon(RectRing(-100, -50, 0, 0)), 5.0);
  TTestPlate moved(3, TVHPolygon(RectRing(200, 0, 300, 50)), 5.0);
  const auto pack = SquarePack();
  EXPECT_TRUE(SameBox(Box(Engine.CalcPartPackPlateNFP(*pack, 0.0, Plate, true, false).Paths), ModelBox(5, 5, 85, 35)));
  EXPECT_TRUE(
      SameBox(Box(Engine.CalcPartPackPlateNFP(*pack, 0.0, moved, true, false).Paths), ModelBox(205, 5, 285, 35)));
  EXPECT_TRUE(SameBox(Box(Engine.CalcPartPackAllNFP(*pack, 0.0, turned, ntFine, true, true, false).Paths),
                      ModelBox(-95, -45, -15, -15)));
  EXPECT_TRUE(SameBox(Box(Engine.CalcPartPackPlateNFP(*pack, 0.0, Plate, true, false).Paths), ModelBox(5, 5, 85, 35)));
}

TEST_F(QueriesTest, ShiftedTwinGetsItsOwnRegion) {
  // The square's outline moved by (5, 5): its region is the square's moved by (−5, −5), whichever
  // was asked first (a shared id would hand the twin the square's region, whose far corner puts
  // the twin off the plate).
  TTestPart twin(12, RectShape(5, 5, 15, 15));
  Place(100, 40, 20);
  auto twinPack = std::make_unique<TNestGeometricPack>(Engine);
  twinPack->Add(NoRefShared<IENestPart>(&twin), TPoint2D(), 0.0);
  const TNFP square = Engine.CalcPartPackAllNFP(*SquarePack(), 0.0, Plate, ntFine, true, true, false);
  const TNFP shifted = Engine.CalcPartPackAllNFP(*twinPack, 0.0, Plate, ntFine, true, true, false);
  EXPECT_TRUE(SameBox(Box(square.Paths), ModelBox(5, 5, 85, 35)));
  EXPECT_TRUE(SameBox(Box(shifted.Paths), ModelBox(0, 0, 80, 30)));
}

TEST_F(QueriesTest, PartPacksNFPUsesPlainOutlinesAndTheSpacingOnlyWhenAsked) {
  const auto sub = SquarePack();
  TNestGeometricPack obj(Engine);
  obj.Add(NoRefShared<IENestPart>(&Obstacle), {20, 0}, 0.0);
  Engine.SetPartOffset(1.0);
  // Plain outlines: the square touches the obstacle at x 10 and 30; the fit-gap outlines would
  // leave 0.003 of that.
  const TNFP without = Engine.CalcPartPacksNFP(*sub, 0.0, obj, 0.0, ntExact, false);
  EXPECT_EQ(without.NFPType, ntExact);
  EXPECT_TRUE(SameBox(Box(without.Paths), ModelBox(10, -10, 30, 10)));
  const TNFP with = Engine.CalcPartPacksNFP(*sub, 0.0, obj, 0.0, ntExact, true);
  EXPECT_TRUE(SameBox(Box(with.Paths), ModelBox(9, -11, 31, 11)));
  const TNFP shrunk = Engine.NFPManager().CalcPartPacksNFP(*sub, obj, 0.0, 0.0, 0, ntExact, true, true);
  EXPECT_FALSE(SameBox(Box(shrunk.Paths), Box(without.Paths)));
}

TEST_F(QueriesTest, PartsNFPAndPackFacadesPassTheSpacingOnlyWithOffset) {
  Engine.SetPartOffset(1.0);
  const TNFP grown = Engine.CalcPartsNFP(Square, Obstacle, 0, 0, {0, 0}, {20, 0}, ntExact, true, false);
  const TNFP plain = Engine.CalcPartsNFP(Square, Obstacle, 0, 0, {0, 0}, {20, 0}, ntExact, false, false);
  EXPECT_TRUE(SameBox(Box(grown.Paths), ModelBox(9, -11, 31, 11)));
  EXPECT_TRUE(SameBox(Box(plain.Paths), ModelBox(10, -10, 30, 10)));

  Place(100, 40, 20);
  const auto pack = SquarePack();
  const TBasePlatePtr plate = Engine.GetBasePlate(Plate);
  const TBaseNestedPartList placed = plate->GetAllNestedParts();
  const TNFP around = Engine.CalcPartPackNestedPartsNFP(*pack, 0.0, placed, ntFine, true, false);
  EXPECT_TRUE(SameBox(Box(around.Paths), ModelBox(29, 9, 51, 31)));
  EXPECT_TRUE(SameBox(Box(Engine.CalcPartPackNestedPartsNFP(*pack, 0.0, placed, ntFine, false, false).Paths),
                      ModelBox(30, 10, 50, 30)));

  // The feasible region of the pack: the inner-fit region less the placed part grown by 1.
  const TNFP region = Engine.CalcPartPackAllNFP(*pack, 0.0, Plate, ntFine, true, true, false);
  const TNFP inner = Engine.CalcPartPackPlateNFP(*pack, 0.0, Plate, true, false);
  EXPECT_TRUE(SameBox(Box(inner.Paths), ModelBox(5, 5, 85, 35)));
  const std::vector<TNFP> group = Engine.CalcPartPackAllNFPGroup(*pack, {0.0, 0.0}, Plate, ntFine, true, true, false);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0].Paths, region.Paths);
  EXPECT_EQ(group[1].Paths, region.Paths);
}

TEST_F(QueriesTest, StatisticsCountTheirOwnOperations) {
  const auto pack = SquarePack();
  Engine.InitStatistics();
  Engine.CalcPartsNFP(Square, Obstacle, 0, 0, {0, 0}, {20, 0}, ntExact, false, false);
  Engine.CalcPartPlateNFP(Square, 0, {0, 0}, Plate, true);
  Engine.CalcPartPackPlateNFP(*pack, 0, Plate, true, false);
  Engine.CalcPartPacksNFP(*pack, 0, *pack, 0, ntExact, false);
  TPoint2D move;
  Engine.CalcClingTrans(*pack, Plate, 0, {40, 20}, dLeft, true, move);
  TNestEngineStatistics s = Engine.GetStatistics();
  EXPECT_EQ(s.PreCalcPartsNFPCount + s.PreCalcPartPacksNFPCount + s.CalcPartPackAllNFPCount +
                s.CalcPartPackAllNFPGroupCount + s.CalcArrayInfoCount + s.CalcGroupArrayInfosCount +
                s.CalcArrayTransCount + s.CalcGroupArrayTransCount,
            0);

  Engine.PreCalcPartsNFP(Square, Obstacle, 0, 0, ntExact, false);
  Engine.PreCalcPartPacksNFP(*pack, *pack, 0, 0, ntExact, false);
  Engine.PreCalcPartPacksNFP(*pack, *pack, 0, 0, ntExact, false);
  Engine.CalcPartPackAllNFP(*pack, 0, Plate, ntFine, false, true, false);
  Engine.CalcPartPackAllNFPGroup(*pack, {0.0}, Plate, ntFine, false, true, false);
  s = Engine.GetStatistics();
  EXPECT_EQ(s.PreCalcPartsNFPCount, 1);
  EXPECT_EQ(s.PreCalcPartPacksNFPCount, 2);
  EXPECT_EQ(s.CalcPartPackAllNFPCount, 1);
  EXPECT_EQ(s.CalcPartPackAllNFPGroupCount, 1);
}

// ---------------------------------------------------------------------------------------------
// Array patterns

void ExpectVec(const TPoint2D& v, double x, double y, const std::string& what) {
  EXPECT_NEAR(v.x, x, MoveTol) << what;
  EXPECT_NEAR(v.y, y, MoveTol) << what;
}

TEST_F(QueriesTest, ArrayTransAndLatticeOfARectangleTakeTheSpacingOnlyWithOffset) {
  TTestPart rect(12, RectShape(0, 0, 10, 5));
  TNestGeometricPack pack(Engine);
  pack.Add(NoRefShared<IENestPart>(&rect), {3, 4}, 0.0);
  Engine.SetPartOffset(1.0);
  struct TCase {
    const char* What;
    std::int32_t Type;
    double Radian;
    bool WithOffset;
    double X, Y;
  };
  const TCase cases[] = {
      {"along x", 1, 0.0, false, 10, 0},
      {"along y", 2, 0.0, false, 0, 5},
      {"along x, quarter turn", 1, Pi / 2, false, 5, 0},
      {"along x, spaced", 1, 0.0, true, 11, 0},
      {"along y, spaced", 2, 0.0, true, 0, 6},
  };
  for (const TCase& c : cases)
    ExpectVec(Engine.CalcArrayTrans(pack, c.Radian, c.Type, false, ntExact, c.WithOffset), c.X, c.Y, c.What);

  const TArrayInfo plain = Engine.CalcArrayInfo(pack, 0.0, true, true, false, ntExact, TPaths(), 1e-6, false);
  ExpectVec(plain.ArrayTrans1, 10, 0, "lattice 1");
  ExpectVec(plain.ArrayTrans2, 0, 5, "lattice 2");
  const TArrayInfo spaced = Engine.CalcArrayInfo(pack, 0.0, true, true, false, ntExact, TPaths(), 1e-6, true);
  ExpectVec(spaced.ArrayTrans1, 11, 0, "spaced lattice 1");
  ExpectVec(spaced.ArrayTrans2, 0, 6, "spaced lattice 2");
  // The caller's NFP around a pack that is never cached (a 20 × 10 shape's NFP) is used as it is.
  TNestGeometricPack mixed(Engine);
  mixed.Add(NoRefShared<IENestPart>(&rect), TPoint2D(), 0.0);
  mixed.Add(NoRefShared<IENestPart>(&Square), {50, 0}, 0.0);
  const TPaths given{{{-2000000, -1000000}, {2000000, -1000000}, {2000000, 1000000}, {-2000000, 1000000}}};
  const TArrayInfo fromGiven = Engine.CalcArrayInfo(mixed, 0.0, true, true, false, ntExact, given, 1e-6, false);
  ExpectVec(fromGiven.ArrayTrans1, 20, 0, "given NFP 1");
  ExpectVec(fromGiven.ArrayTrans2, 0, 10, "given NFP 2");

  // A new spacing empties the spaced entries: the next answer follows it.
  Engine.SetPartOffset(2.0);
  ExpectVec(Engine.CalcArrayTrans(pack, 0.0, 1, false, ntExact, true), 12, 0, "after a new spacing");
  ExpectVec(Engine.CalcArrayTrans(pack, 0.0, 1, false, ntExact, false), 10, 0, "unspaced after a new spacing");
}

TEST_F(QueriesTest, GroupArrayCallsAnswerInPackOrder) {
  TTestPart rect(12, RectShape(0, 0, 10, 5));
  TNestGeometricPack wide(Engine), square(Engine);
  wide.Add(NoRefShared<IENestPart>(&rect), TPoint2D(), 0.0);
  square.Add(NoRefShared<IENestPart>(&Square), TPoint2D(), 0.0);
  // 100 packs: the lattices are shared by a worker and the caller.
  std::vector<TNestGeometricPack*> packs;
  for (int i = 0; i < 100; ++i) packs.push_back(i % 3 == 0 ? &square : &wide);
  Engine.SetPartOffset(1.0);

  const TVPoint2DList trans = Engine.CalcGroupArrayTrans(packs, 0.0, 2, false, ntExact, false);
  const std::vector<TArrayInfo> infos = Engine.CalcGroupArrayInfos(packs, 0.0, true, true, false, ntExact, 1e-6, true);
  ASSERT_EQ(trans.size(), 100u);
  ASSERT_EQ(infos.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    const bool sq = i % 3 == 0;
    const std::string what = "pack " + std::to_string(i);
    ExpectVec(trans[i], 0, sq ? 10 : 5, what);
    ExpectVec(infos[i].ArrayTrans1, 11, 0, what);
    ExpectVec(infos[i].ArrayTrans2, 0, sq ? 11 : 6, what);
  }
  EXPECT_TRUE(Engine.CalcGroupArrayTrans({}, 0.0, 1, false, ntExact, true).empty());
}

TEST_F(QueriesTest, ArrayOperationsCountAndRegisterTheirPacksAlsoWhenTheyFail) {
  TTestPart other(12, RectShape(0, 0, 10, 5));
  TNestGeometricPack pack(Engine), second(Engine);
  pack.Add(NoRefShared<IENestPart>(&Square), TPoint2D(), 0.0);
  second.Add(NoRefShared<IENestPart>(&other), TPoint2D(), 0.0);
  // A null pack in a group list is refused by the manager after the facade has counted and
  // registered the others.
  const std::vector<TNestGeometricPack*> withNull = {nullptr, &second};
  Engine.InitStatistics();
  Engine.CalcArrayTrans(pack, 0.0, 1, false, ntExact, true);
  Engine.CalcArrayTrans(pack, 0.0, 2, false, ntExact, true);
  Engine.CalcArrayInfo(pack, 0.0, true, true, false, ntExact, TPaths(), 1e-3, false);
  EXPECT_THROW(Engine.CalcGroupArrayTrans(withNull, 0.0, 0, false, ntExact, false), ENestError);
  EXPECT_THROW(Engine.CalcGroupArrayInfos(withNull, 0.0, false, false, false, ntExact, 1e-3, true), ENestError);
  const TNestEngineStatistics s = Engine.GetStatistics();
  EXPECT_EQ(s.CalcArrayTransCount, 2);
  EXPECT_EQ(s.CalcArrayInfoCount, 1);
  EXPECT_EQ(s.CalcGroupArrayTransCount, 1);
  EXPECT_EQ(s.CalcGroupArrayInfosCount, 1);
  TBasePartPtr model;
  EXPECT_TRUE(Engine.PPModelManager().TryGetPart(10, model));
  EXPECT_TRUE(Engine.PPModelManager().TryGetPart(12, model));
}

// Holds the background NFP worker inside its first job: with the working set reported above the
// cache limit the worker's store sends a "ClearIfFull" line to the host log, and this guard's
// procedure keeps it there until released. The worker touches no queue meanwhile.
// The procedure shares its state with the guard: the log calls a copy of it outside the registry's
// lock, so a released worker may still be waking inside it after the guard is gone.
class TWorkerHold {
 public:
  TWorkerHold() : FState(std::make_shared<TState>()) {
    FPrevious = AppSys().ReplaceTextProc("CmdLogln", [state = FState](const std::string& line) {
      if (line.find("ClearIfFull") == std::string::npos) return;
      std::unique_lock<std::mutex> lock(state->Mutex);
      state->Held = true;
      state->Cv.notify_all();
      state->Cv.wait(lock, [&state] { return state->Released; });
    });
    OverrideWorkingSetSize(TNFPCache::MemoryLimit + 1);
  }
  ~TWorkerHold() {
    Release();
    AppSys().ReplaceTextProc("CmdLogln", FPrevious);
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(FState->Mutex);
    return FState->Cv.wait_for(lock, std::chrono::seconds(30), [this] { return FState->Held; });
  }
  void Release() {
    ClearWorkingSetSizeOverride();
    std::lock_guard<std::mutex> lock(FState->Mutex);
    FState->Released = true;
    FState->Cv.notify_all();
  }

 private:
  struct TState {
    std::mutex Mutex;
    std::condition_variable Cv;
    bool Held = false;
    bool Released = false;
  };
  std::shared_ptr<TState> FState;
  TAppSys::TTextProc FPrevious;
};

class TProcessorsGuard {
 public:
  explicit TProcessorsGuard(int n) { OverrideProcessorCount(n); }
  ~TProcessorsGuard() { ClearProcessorCountOverride(); }
};

std::int32_t Wrapped(double Radian) {
  const std::int32_t a = RadianStdToLocal(Radian) % 3600000;
  return a < 0 ? a + 3600000 : a;
}

TEST(QueriesPreCalc, PackPairsQueueWithTheSubPartOutermost) {
  TProcessorsGuard processors(2);  // one background worker
  TNestEngine engine(false, "v");
  // Rectangles, whose NFPs would be made directly: here they go by the queue.
  engine.NFPManager().SetDirectRectNFPs(false);
  // Five sizes, five shape ids.
  std::vector<std::unique_ptr<TTestPart>> parts;
  for (int i = 0; i < 5; ++i) parts.push_back(std::make_unique<TTestPart>(20 + i, RectShape(0, 0, 10 * (i + 1), 10)));
  TTestPart warmUp(30, RectShape(0, 0, 7, 3));
  TWorkerHold hold;  // released before the engine goes
  engine.PreCalcPartsNFP(warmUp, warmUp, 0, 0, ntExact, false);
  ASSERT_TRUE(hold.WaitHeld());

  TNestGeometricPack sub(engine), obj(engine);
  const double subRadians[] = {0.0, 0.5};
  const double objRadians[] = {0.0, 0.25, 1.0};
  for (int i = 0; i < 2; ++i) sub.Add(NoRefShared<IENestPart>(parts[i].get()), {5.0 * i, 0}, subRadians[i]);
  for (int j = 0; j < 3; ++j) obj.Add(NoRefShared<IENestPart>(parts[2 + j].get()), {0, 5.0 * j}, objRadians[j]);
  engine.PreCalcPartPacksNFP(sub, obj, 0.1, 0.2, ntExact, false);

  TNFPQueue& queue = engine.NFPManager().NFPQueue();
  ASSERT_EQ(queue.QueuedCount(), 6);
  const TNFPQueue::TNode* node = queue.Head();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      ASSERT_NE(node, nullptr);
      const TNFPQueueItem& job = *node->FData;
      EXPECT_EQ(job.SubId, engine.GetBasePart(*parts[i])->GetShapeId()) << i << ", " << j;
      EXPECT_EQ(job.ObjId, engine.GetBasePart(*parts[2 + j])->GetShapeId()) << i << ", " << j;
      EXPECT_EQ(job.AngleDist, Wrapped((subRadians[i] + 0.1) - (objRadians[j] + 0.2))) << i << ", " << j;
      node = node->Next();
    }
  EXPECT_EQ(node, nullptr);
  hold.Release();
}

// ---------------------------------------------------------------------------------------------
// Cling and next

TEST_F(QueriesTest, ClingInAnEmptyPlateReachesTheMargins) {
  const auto square = SquarePack();
  // Two squares side by side, turned by a quarter turn: x −10 … 0, y 0 … 20 about the position.
  TNestGeometricPack pair(Engine);
  pair.Add(NoRefShared<IENestPart>(&Square), {0, 0}, 0.0);
  pair.Add(NoRefShared<IENestPart>(&Obstacle), {10, 0}, 0.0);
  struct Case {
    const TNestGeometricPack* pack;
    double radian;
    TPoint2D pos;
    TDir dir;
    bool withPlateOffset;
    TPoint2D move;
  };
  const Case cases[] = {
      {square.get(), 0, {40, 20}, dLeft, true, {-35, 0}},
      {square.get(), 0, {40, 20}, dRight, true, {45, 0}},
      {square.get(), 0, {40, 20}, dDown, true, {0, -15}},
      {square.get(), 0, {40, 20}, dUp, true, {0, 15}},
      {square.get(), 0, {40, 20}, dLeft, false, {-40, 0}},
      {square.get(), 0, {40, 20}, dUp, false, {0, 20}},
      {&pair, Pi / 2, {50, 20}, dLeft, true, {-35, 0}},
      {&pair, Pi / 2, {50, 20}, dUp, true, {0, 5}},
      {&pair, Pi / 2, {50, 20}, dRight, true, {45, 0}},
  };
  for (const Case& c : cases) {
    for (bool cling : {true, false}) {
      TPoint2D move(7, 7);
      const bool found = cling ? Engine.CalcClingTrans(*c.pack, Plate, c.radian, c.pos, c.dir, c.withPlateOffset, move)
                               : Engine.CalcNextTrans(*c.pack, Plate, c.radian, c.pos, c.dir, c.withPlateOffset, move);
      EXPECT_TRUE(found) << "dir " << c.dir << (cling ? " cling" : " next");
      EXPECT_NEAR(move.x, c.move.x, MoveTol) << "dir " << c.dir << (cling ? " cling" : " next");
      EXPECT_NEAR(move.y, c.move.y, MoveTol) << "dir " << c.dir << (cling ? " cling" : " next");
    }
  }
}

TEST_F(QueriesTest, ClingStopsAtObstaclesInTheWay) {
  const auto pack = SquarePack();
  struct Case {
    double spacing;
    TPoint2D obstacle;
    TPoint2D pos;
    bool found;
    double moveX;
  };
  const Case cases[] = {
      {0, {5, 20}, {15, 20}, false, 0},      // touching a part that lies against the left margin
      {0, {20, 20}, {60, 20}, true, -30},    // onto the obstacle's right side
      {1, {20, 20}, {60, 20}, true, -29},    // kept the spacing away
      {0, {20, 20}, {30, 20}, true, -20},    // touching it: on to the region beyond it
      {0, {20, 30.5}, {60, 20}, true, -55},  // an obstacle beside the way
      {1, {20, 30.5}, {60, 20}, true, -29},  // ... within the spacing of it
  };
  std::int64_t id = 100;
  for (const Case& c : cases) {
    Engine.ClearPlate(Plate);
    Engine.SetPartOffset(c.spacing);
    Place(id++, c.obstacle.x, c.obstacle.y);
    TPoint2D move(7, 7);
    EXPECT_EQ(Engine.CalcClingTrans(*pack, Plate, 0.0, c.pos, dLeft, true, move), c.found) << c.pos.x;
    if (c.found) {
      EXPECT_NEAR(move.x, c.moveX, MoveTol) << c.pos.x;
      EXPECT_NEAR(move.y, 0.0, MoveTol) << c.pos.x;
    } else {
      EXPECT_EQ(move, TPoint2D(7, 7));  // untouched
    }
  }
}

TEST_F(QueriesTest, NextPassesTheObstacleItTouches) {
  const auto pack = SquarePack();
  Place(100, 40, 20);
  TPoint2D move;
  ASSERT_TRUE(Engine.CalcNextTrans(*pack, Plate, 0.0, {30, 20}, dRight, true, move));
  EXPECT_NEAR(move.x, 20.0, MoveTol);
  EXPECT_NEAR(move.y, 0.0, MoveTol);
  ASSERT_TRUE(Engine.CalcNextTrans(*pack, Plate, 0.0, {50, 20}, dLeft, true, move));
  EXPECT_NEAR(move.x, -20.0, MoveTol);
}

TEST_F(QueriesTest, ClingAndNextRefuseWhatTheyCannotAnswer) {
  const auto pack = SquarePack();
  TPoint2D move(7, 7);
  for (TDir dir : {dNone, static_cast<TDir>(5), static_cast<TDir>(-1)}) {
    EXPECT_FALSE(Engine.CalcClingTrans(*pack, Plate, 0.0, {40, 20}, dir, true, move));
    EXPECT_FALSE(Engine.CalcNextTrans(*pack, Plate, 0.0, {40, 20}, dir, true, move));
  }
  // Against the margin already, and a pack that fits nowhere.
  EXPECT_FALSE(Engine.CalcClingTrans(*pack, Plate, 0.0, {5, 20}, dLeft, true, move));
  TTestPart huge(12, RectShape(0, 0, 200, 10));
  TNestGeometricPack hugePack(Engine);
  hugePack.Add(NoRefShared<IENestPart>(&huge), TPoint2D(), 0.0);
  EXPECT_FALSE(Engine.CalcClingTrans(hugePack, Plate, 0.0, {0, 20}, dLeft, true, move));
  TNestGeometricPack empty(Engine);
  EXPECT_FALSE(Engine.CalcNextTrans(empty, Plate, 0.0, {0, 20}, dLeft, true, move));
  EXPECT_EQ(move, TPoint2D(7, 7));
  EXPECT_THROW(Engine.CalcClingTrans(*pack, Plate, 0.0, {std::nan(""), 20}, dLeft, true, move), ENestError);
}

// A plate whose bottom edge rises towards −X with the given slope: a unit square moving left at
// height 5 meets it where 10 − slope × x = 5. Against the plate's fit-gap outline (grown by 0.0015)
// the edge lies about 0.0015 / slope farther left.
TEST(QueriesFitGap, TheFitGapMoveWinsOnlyMoreThanOneAway) {
  TNestEngine engine(false, "v");
  TTestPart unit(1, RectShape(0, 0, 1, 1));
  struct Case {
    double slope;
    double startX;
    double plainMove;
    bool fitGapWins;
  };
  const Case cases[] = {
      {0.01, 800, -300, false},    // the fit-gap move is about 0.15 longer
      {0.001, 8000, -3000, true},  // ... about 1.5 longer
  };
  std::int64_t plateId = 2;
  for (const Case& c : cases) {
    const double width = 10.0 / c.slope;
    TTestPlate plate(plateId++, TVHPolygon(TVPolyline2D({{0, 10}, {width, 0}, {width, 100}, {0, 100}, {0, 10}})));
    TNestGeometricPack pack(engine);
    pack.Add(NoRefShared<IENestPart>(&unit), TPoint2D(), 0.0);
    TPoint2D move;
    ASSERT_TRUE(engine.CalcClingTrans(pack, plate, 0.0, {c.startX, 5}, dLeft, false, move)) << c.slope;
    EXPECT_NEAR(move.y, 0.0, MoveTol);
    if (c.fitGapWins) {
      EXPECT_LT(move.x, c.plainMove - 1.0) << c.slope;
      EXPECT_GT(move.x, c.plainMove - 2.0) << c.slope;
    } else {
      EXPECT_NEAR(move.x, c.plainMove, MoveTol) << c.slope;
    }
  }
}

TEST(QueriesCrossings, FirstCrossingBeyondTheStart) {
  // A 10 × 10 square region with a 2 × 2 hole in its middle.
  const TPaths region = {
      {{0, 0}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}},
      {{400000, 400000}, {400000, 600000}, {600000, 600000}, {600000, 400000}},
  };
  struct Case {
    TIntPoint start;
    TDir dir;
    TIntPoint move;
  };
  const Case cases[] = {
      {{200000, 500000}, dRight, {200000, 0}},   // onto the hole
      {{200000, 500000}, dLeft, {-200000, 0}},   // onto the outer ring
      {{500000, 200000}, dUp, {0, 200000}},
      {{500000, 800000}, dDown, {0, -200000}},
      {{600000, 500000}, dRight, {400000, 0}},   // on the hole's edge: that crossing is skipped
      {{600300, 500000}, dLeft, {-200300, 0}},   // 0.003 from it: skipped too
      {{600600, 500000}, dLeft, {-600, 0}},      // 0.006 from it: taken
      {{1500000, 500000}, dLeft, {-500000, 0}},  // from outside
      {{1500000, 500000}, dRight, {0, 0}},       // nothing that way
  };
  for (const Case& c : cases) {
    TIntPoint move(9, 9);
    TNestEngine::CalcClingTransByPaths(region, c.start, c.dir, move);
    EXPECT_EQ(move.X, c.move.X) << c.start.X << ", " << c.start.Y << " dir " << c.dir;
    EXPECT_EQ(move.Y, c.move.Y) << c.start.X << ", " << c.start.Y << " dir " << c.dir;
  }
  TIntPoint move(9, 9);
  TNestEngine::CalcClingTransByPaths(TPaths(), {0, 0}, dLeft, move);
  EXPECT_EQ(move, TIntPoint(0, 0));
}

TEST_F(QueriesTest, ClingFromSeveralThreadsGivesTheSingleThreadAnswers) {
  Engine.SetPartOffset(0.5);
  Place(100, 20, 20);
  Place(101, 60, 5);
  Place(102, 70, 30);
  const auto pack = SquarePack();
  struct Case {
    TPoint2D pos;
    TDir dir;
  };
  const Case cases[] = {{{45, 20}, dLeft}, {{45, 20}, dRight}, {{45, 20}, dDown}, {{62, 17}, dUp}, {{40, 35}, dRight}};
  std::vector<TPoint2D> expected;
  for (const Case& c : cases) {
    TPoint2D move;
    Engine.CalcClingTrans(*pack, Plate, 0.0, c.pos, c.dir, true, move);
    expected.push_back(move);
  }
  std::vector<std::thread> threads;
  std::vector<int> faults(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < std::size(cases); ++k) {
          TPoint2D move;
          Engine.CalcClingTrans(*pack, Plate, 0.0, cases[k].pos, cases[k].dir, true, move);
          if (!move.Equals(expected[k], 1e-9)) ++faults[t];
        }
    });
  for (std::thread& th : threads) th.join();
  for (int f : faults) EXPECT_EQ(f, 0);
}

}  // namespace
