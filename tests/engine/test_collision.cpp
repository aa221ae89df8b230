// Engine collision tests: part against part, parts and packs against the plate edge and the placed
// parts, whole sets with a tolerance, remnant lines, and tests on shared cached outlines from
// several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/ModelTestUtil.h"
#include "engine/NestEngine.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

constexpr double Pi = std::numbers::pi;

// A placed part as the job model hands it over.
class TTestNestedPart : public TNoRefObject, public IENestedPart {
 public:
  TTestNestedPart(IENestPart* part, double radian, TPoint2D trans) : FPart(part), FRadian(radian), FTrans(trans) {}
  std::shared_ptr<IENestPart> GetPart() override { return FPart ? NoRefShared(FPart) : nullptr; }
  double GetRotation() const override { return FRadian; }
  TPoint2D GetTranslation() const override { return FTrans; }

 protected:
  bool Implements(const TGUID& iid) const override {
    return InterfaceIs<IENestedPart>(iid) || TNoRefObject::Implements(iid);
  }

 private:
  IENestPart* FPart;
  double FRadian;
  TPoint2D FTrans;
};

// A 100 × 50 plate and 10 × 10 squares at the origin.
class CollisionTest : public ::testing::Test {
 protected:
  CollisionTest() : Plate(1, TVHPolygon(RectRing(0, 0, 100, 50))), Square(10, RectShape(0, 0, 10, 10)),
                    Square2(11, RectShape(0, 0, 10, 10)) {}

  void Place(std::int64_t id, IENestPart& part, double x, double y, double radian = 0.0) {
    Engine.PlacePart(id, part, Plate, radian, {x, y});
  }

  TNestEngine Engine{false, "v"};
  TTestPlate Plate;
  TTestPart Square, Square2;
};

TEST_F(CollisionTest, PartAgainstPart) {
  struct Case {
    double x2;
    double spacing;
    bool withOffset;
    bool collides;
  };
  const Case cases[] = {
      {10.0, 0.0, false, false},  // sharing an edge
      {10.0, 1.0, true, true},    // the same with a spacing of 1
      {10.0, 1.0, false, false},  // spacing set but not asked for
      {9.99, 0.0, false, true},   // overlapping by 0.01
      {10.5, 1.0, true, true},    // the first part grows by the whole spacing
      {11.5, 1.0, true, false},   // ... and the second not at all
  };
  for (const Case& c : cases) {
    Engine.SetPartOffset(c.spacing);
    EXPECT_EQ(Engine.DetectCollisionWithPart(Square, Square2, 0, 0, {0, 0}, {c.x2, 0}, c.withOffset), c.collides)
        << c.x2 << " spacing " << c.spacing;
  }
  // Turned by a quarter turn about the origin the first square covers x from -10 to 0.
  Engine.SetPartOffset(0);
  EXPECT_FALSE(Engine.DetectCollisionWithPart(Square, Square2, Pi / 2, 0, {0, 0}, {0, 0}, false));
  EXPECT_TRUE(Engine.DetectCollisionWithPart(Square, Square2, Pi / 2, 0, {0.5, 0}, {0, 0}, false));
  // The test registered both parts.
  TBasePartPtr model;
  EXPECT_TRUE(Engine.PPModelManager().TryGetPart(10, model));
  EXPECT_TRUE(Engine.PPModelManager().TryGetPart(11, model));
}

TEST_F(CollisionTest, PartAgainstPlateEdge) {
  TTestPlate margined(2, TVHPolygon(RectRing(0, 0, 100, 50)), 1.0);
  TTestPlate sides(3, TVHPolygon(RectRing(0, 0, 100, 50)));
  sides.SetMargins(1, 2, 3, 4);
  struct Case {
    TTestPlate* plate;
    TPoint2D trans;
    bool withPlateOffset;
    bool collides;
  };
  const Case cases[] = {
      {&Plate, {0, 0}, false, false},        // exactly on the edge
      {&Plate, {-0.01, 0}, false, true},     // moved out by 0.01
      {&Plate, {90, 40}, false, false},      // in the far corner
      {&Plate, {90.01, 40}, false, true},
      {&margined, {0, 0}, false, false},     // margins not asked for
      {&margined, {0, 0}, true, true},       // within the margin
      {&margined, {1, 1}, true, false},      // on the margin
      {&margined, {89, 39}, true, false},
      {&margined, {89.1, 39}, true, true},
      {&sides, {1, 3}, true, false},         // left and bottom margins
      {&sides, {0.9, 3}, true, true},
      {&sides, {88, 36}, true, false},       // right and top margins
      {&sides, {88, 36.1}, true, true},
      {&Plate, {200, 0}, false, true},       // far outside
  };
  for (const Case& c : cases) {
    for (bool withArc : {true, false}) {
      EXPECT_EQ(Engine.DetectCollisionWithPlate(Square, 0, c.trans, *c.plate, c.withPlateOffset, withArc), c.collides)
          << c.trans.x << ", " << c.trans.y << " plate " << c.plate->GetID() << " arc " << withArc;
    }
  }
  // A pack collides when one member leaves the plate, in its present placement.
  TNestGeometricPack pack(Engine);
  pack.Add(NoRefShared<IENestPart>(&Square), {0, 0}, 0);
  pack.Add(NoRefShared<IENestPart>(&Square2), {90, 0}, 0);
  for (bool withArc : {true, false}) {
    EXPECT_FALSE(Engine.DetectCollisionWithPlate(pack, Plate, false, withArc));
    pack.Translate({0.5, 0});
    EXPECT_TRUE(Engine.DetectCollisionWithPlate(pack, Plate, false, withArc));
    pack.Translate({-0.5, 0});
  }
}

TEST_F(CollisionTest, PartAndPackAgainstPlacedParts) {
  Place(1, Square, 20, 0);
  Place(2, Square, 20, 30, Pi / 4);  // a diamond about (20, 30)
  struct Case {
    TPoint2D trans;
    double spacing;
    bool withPartOffset;
    bool collides;
  };
  const Case cases[] = {
      {{30, 0}, 0.0, false, false},    // touching the placed square
      {{30, 0}, 1.0, true, true},      // the placed square grown by the spacing
      {{30, 0}, 1.0, false, false},
      {{30.5, 0}, 1.0, true, true},    // within the whole spacing
      {{31.5, 0}, 1.0, true, false},   // the tested part itself is not grown
      {{25, 5}, 0.0, false, true},     // overlapping
      {{-0.01, 0}, 0.0, false, true},  // out over the plate edge
      {{25, 40}, 0.0, false, false},   // free, inside the diamond's box
      {{18, 35}, 0.0, false, true},    // on the diamond
  };
  for (const Case& c : cases) {
    Engine.SetPartOffset(c.spacing);
    for (bool withArc : {true, false}) {
      EXPECT_EQ(Engine.DetectCollisionWithNestedPartsPlate(Square, 0, c.trans, Plate, c.withPartOffset, false, withArc),
                c.collides)
          << c.trans.x << ", " << c.trans.y << " arc " << withArc;
      // The same as a one-part pack, with and without the cached outlines.
      TNestGeometricPack pack(Engine);
      pack.Add(NoRefShared<IENestPart>(&Square), {0, 0}, 0);
      for (bool cache : {false, true}) {
        EXPECT_EQ(Engine.DetectCollisionWithNestedPartsPlate(pack, 0, c.trans, Plate, c.withPartOffset, false, withArc,
                                                             cache),
                  c.collides)
            << c.trans.x << ", " << c.trans.y << " arc " << withArc << " cache " << cache;
      }
    }
  }
}

TEST_F(CollisionTest, PackIsTurnedThenMoved) {
  Place(1, Square, 20, 0);
  // Two members side by side; turned by a quarter turn they stand at x from -10 to 0, y 0 to 20.
  TNestGeometricPack pack(Engine);
  pack.Add(NoRefShared<IENestPart>(&Square), {0, 0}, 0);
  pack.Add(NoRefShared<IENestPart>(&Square2), {10, 0}, 0);
  for (bool withArc : {true, false}) {
    for (bool cache : {false, true}) {
      EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(pack, Pi / 2, {40, 0}, Plate, false, false, withArc,
                                                              cache));
      EXPECT_TRUE(Engine.DetectCollisionWithNestedPartsPlate(pack, Pi / 2, {39, 0}, Plate, false, false, withArc,
                                                             cache));
      EXPECT_TRUE(Engine.DetectCollisionWithNestedPartsPlate(pack, Pi / 2, {10, 31}, Plate, false, false, withArc,
                                                             cache));  // top member leaves the plate
    }
  }
  // The cached outline of the angle part was tested in place, not moved.
  const TRect2D box = Engine.GetBasePart(Square)->GetAnglePart(900000)->GetOriMLABHPolygonsWithFitGap()->BoundBox();
  EXPECT_NEAR(box.xmax, -0.0015, 1e-6);
  EXPECT_NEAR(box.ymin, 0.0015, 1e-6);
}

TEST_F(CollisionTest, WholePlate) {
  // No placed parts: only the plate region counts.
  EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, 0));
  EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(Plate, true, true, 0));
  // A region that vanishes (moved inward by 0 + 30 on a plate 50 high) answers true.
  EXPECT_TRUE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, true, -60));

  Place(1, Square, 20, 20);
  Place(2, Square, 30, 20);  // touching the first
  Engine.SetPartOffset(1);
  EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, 0));
  EXPECT_TRUE(Engine.DetectCollisionWithNestedPartsPlate(Plate, true, false, 0));   // spacing 1 required
  EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(Plate, true, false, 1));  // Tol = spacing: passes
  EXPECT_TRUE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, -0.5));

  // Overlapping by 0.5: a tolerance of 1 lets it pass, 0.4 does not.
  Place(3, Square, 49.5, 20);
  Place(4, Square, 40, 20);
  EXPECT_TRUE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, 0.4));
  EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, 1.0));
  // Shrunk to nothing the squares take part in no test.
  EXPECT_FALSE(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, 30.0));
  EXPECT_THROW(Engine.DetectCollisionWithNestedPartsPlate(Plate, false, false, std::nan("")), ENestError);
}

TEST_F(CollisionTest, WholePlateEdgeWithMargins) {
  TTestPlate margined(2, TVHPolygon(RectRing(0, 0, 100, 50)), 1.0);
  TTestPlate sides(3, TVHPolygon(RectRing(0, 0, 100, 50)));
  sides.SetMargins(1, 2, 3, 4);
  struct Case {
    TTestPlate* plate;
    TPoint2D trans;
    bool withPlateOffset;
    double tol;
    bool collides;
  };
  const Case cases[] = {
      {&margined, {0, 0}, false, 0, false},   // on the fit-gap outline
      {&margined, {0, 0}, true, 0, true},     // within the margin
      {&margined, {0, 0}, true, 1, false},    // the margin less Tol
      {&margined, {1, 1}, true, 0, false},
      {&margined, {0.5, 1}, true, 0.4, true},
      {&margined, {-0.5, 0}, false, 1, false},  // (d − Tol) / 2 from the fit-gap outline
      {&margined, {-0.5, 0}, false, 0.5, true},
      {&sides, {1, 3}, true, 0, false},
      {&sides, {1, 2.9}, true, 0, true},
      {&sides, {88, 36}, true, 0, false},
      {&sides, {88.1, 36}, true, 0, true},
      {&sides, {88.1, 36}, true, 0.2, false},
  };
  for (const Case& c : cases) {
    TTestNestedPart nested(&Square, 0, c.trans);
    const std::vector<std::shared_ptr<IENestedPart>> parts{NoRefShared<IENestedPart>(&nested)};
    EXPECT_EQ(Engine.DetectCollisionWithPartsPlate(parts, *c.plate, false, c.withPlateOffset, c.tol), c.collides)
        << c.trans.x << ", " << c.trans.y << " plate " << c.plate->GetID() << " tol " << c.tol;
  }
}

TEST_F(CollisionTest, GivenPlacedParts) {
  TTestNestedPart a(&Square, 0, {0, 0}), b(&Square2, Pi / 2, {20, 0}), c(&Square2, Pi / 2, {19, 0});
  auto list = [](std::initializer_list<TTestNestedPart*> parts) {
    std::vector<std::shared_ptr<IENestedPart>> result;
    for (TTestNestedPart* p : parts) result.push_back(NoRefShared<IENestedPart>(p));
    return result;
  };
  EXPECT_FALSE(Engine.DetectCollisionWithPartsPlate(list({}), Plate, true, true, 0));
  EXPECT_FALSE(Engine.DetectCollisionWithPartsPlate(list({&a, &b}), Plate, false, false, 0));  // b at x 10 to 20
  EXPECT_TRUE(Engine.DetectCollisionWithPartsPlate(list({&a, &c}), Plate, false, false, 0));
  EXPECT_TRUE(Engine.DetectCollisionWithPartsPlate(list({&c, &a}), Plate, false, false, 0));
  TBasePartPtr model;
  EXPECT_TRUE(Engine.PPModelManager().TryGetPart(11, model));  // registered
  TTestNestedPart none(nullptr, 0, {0, 0});
  EXPECT_THROW(Engine.DetectCollisionWithPartsPlate(list({&a, &none}), Plate, false, false, 0), ENestError);
  TTestNestedPart turned(&Square, std::nan(""), {0, 0}), far(&Square, 0, {INFINITY, 0});
  EXPECT_THROW(Engine.DetectCollisionWithPartsPlate(list({&turned}), Plate, false, false, 0), ENestError);
  EXPECT_THROW(Engine.DetectCollisionWithPartsPlate(list({&far}), Plate, false, false, 0), ENestError);
}

TEST_F(CollisionTest, Remnants) {
  Place(1, Square, 20, 20);  // (20, 20) to (30, 30)
  struct Case {
    TVPolyline2DList lines;
    std::int32_t answer;
  };
  const Case cases[] = {
      {{}, -1},
      {{{{0, 10}, {100, 10}}, {{50, 0}, {50, 50}}}, 1},               // two crossing open lines
      {{{{0, 10}, {100, 10}}, {{50, 10}, {50, 50}}}, -1},             // a T
      {{{{0, 10}, {100, 10}}, {{0, 25}, {100, 25}}}, 1},              // the second across the part
      {{{{0, 25}, {100, 25}}}, 0},
      {{{{0, 20}, {100, 20}}}, -1},                                   // along the part's edge
      {{{{0, 10}, {15, 10}}, {{35, 10}, {50, 10}}, {{25, 0}, {25, 15}}}, -1},
      {{{{10, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 10}}}, 0},      // a closed ring round the part
      {{{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}, {{0, 0}, {2, 2}}}, -1},
      {{{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}, {{0, 10}, {10, 10}}}, 1},  // an open line over its edge
      {{{{0, 10}, {60, 10}}, {{40, 10}, {100, 10}}}, -1},             // running along one another
      // Repeated and straight-through points change nothing.
      {{{{0, 10}, {20, 10}, {20, 10}, {20.0000001, 10}, {60, 10}, {100, 10}}, {{50, 0}, {50, 5}, {50, 50}}}, 1},
      {{{{30, 35}, {30, 35}}, {{0, 35}, {100, 35}}}, -1},             // a line without length crosses nothing
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Engine.DetectCollisionWithRemnants(Plate, cases[i].lines), cases[i].answer) << "case " << i;
  }
}

// Tests on one shared angle part from several threads at once, with the cached outlines, answer as
// one thread does.
TEST_F(CollisionTest, SharedCachedOutlinesFromThreads) {
  Engine.SetPartOffset(0.5);
  for (int i = 0; i < 8; ++i) Place(100 + i, Square, 5 + 12 * i + (i % 2) * 10, 5, (i % 2) * Pi / 2);
  std::vector<TPoint2D> positions;
  for (int k = 0; k < 40; ++k) positions.push_back({(k * 7.3) - 5.0, (k % 5) * 9.0});
  struct TRun {
    bool withArc, withOffset;
  };
  const TRun runs[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  auto answers = [&](const TRun& run) {
    TNestGeometricPack pack(Engine);
    pack.Add(NoRefShared<IENestPart>(&Square2), {0, 0}, Pi / 2);
    std::vector<char> result;
    for (const TPoint2D& p : positions) {
      result.push_back(Engine.DetectCollisionWithNestedPartsPlate(pack, 0, p, Plate, run.withOffset, true,
                                                                  run.withArc, true));
    }
    return result;
  };
  std::vector<std::vector<char>> expected;
  int collisions = 0;
  for (const TRun& run : runs) {
    expected.push_back(answers(run));
    for (char c : expected.back()) collisions += c;
  }
  ASSERT_GT(collisions, 0);
  ASSERT_LT(collisions, static_cast<int>(4 * positions.size()));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 3; ++rep) {
        const std::size_t r = static_cast<std::size_t>(t + rep) % std::size(runs);
        if (answers(runs[r]) != expected[r]) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
