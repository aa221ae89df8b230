// The special-shape nester end to end: NestSpec of both classes on real shapes, with and without
// spacing, every block sound by the independent checker and fitting the plate.
#include <gtest/gtest.h>

#include <memory>

#include "blocknest/BlockNester.h"
#include "special/SpecialTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(SpecialNest, NestSpecGivesASoundKindEightBlock) {
  struct TCase {
    const char* Name;
    TVPolyline2D Ring;
    double Gap;
    bool Arbitrary;
  };
  TBlockNester::SetTerminate(false);
  // (The right triangle's regular angle lays its hypotenuse along an axis, 225 degrees: off the
  // quarter turns of the 90-degree class, so only the free-angle class nests it here.)
  for (const TCase& c : {TCase{"trapezoid", TrapezoidRing(), 1.0, false},
                         TCase{"trapezoid free", TrapezoidRing(), 1.0, true},
                         TCase{"triangle free", TriangleRing(20.0), 1.0, true},
                         TCase{"trapezoid no gap", TrapezoidRing(), 0.0, false}}) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    job.Engine.SetPartOffset(c.Gap);
    auto shape = ShapeOf(job.Doc, c.Ring, c.Gap);
    TNestPlate plate(&job.Doc, TRect2D(0, 0, 300, 120), 0.0);
    TGroupCluster cluster;
    if (auto pair = MinBoxPair(shape.get())) cluster.RegularGroups().Add(std::move(pair));
    auto nester = (c.Arbitrary ? TSpecialArbitrary::Class() : TSpecial90::Class()).Create(job.Param);
    auto block = nester->NestSpec(&plate, shape.get(), c.Gap, &cluster);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->FBlockType, 8);
    // Area bound 300 × 120 / part area.
    const double bound = 36000.0 / shape->GetArea();
    EXPECT_GT(block->NestedParts().Count(), 0.6 * bound);
    EXPECT_LE(block->NestedParts().Count(), bound);
    for (const std::string& f : BlockFaults(*block, 120, 300, c.Gap)) ADD_FAILURE() << f;
    EXPECT_FALSE(AnyStillPlaced(job.Engine, *block));
    EXPECT_EQ(block->IsCommoned(), c.Gap < 1e-6);
  }
}

TEST(SpecialNest, FreeAngleClassTriesItsFourPartLattices) {
  TBlockNester::SetTerminate(false);
  TJobFixture job;
  job.Engine.SetPartOffset(1.0);
  auto shape = ShapeOf(job.Doc, TrapezoidRing(), 1.0);
  TNestPlate plate(&job.Doc, TRect2D(0, 0, 300, 120), 0.0);
  TGroupCluster cluster;
  if (auto pair = MinBoxPair(shape.get())) cluster.RegularGroups().Add(std::move(pair));
  TProbeArbitrary nester(job.Param);
  int lattice = -1;
  nester.OnCao2 = [&] {
    auto b = nester.TSpecialArbitrary::Cao_Nest2();
    lattice = b ? b->NestedParts().Count() : -1;
    return b;
  };
  auto block = nester.NestSpec(&plate, shape.get(), 1.0, &cluster);
  EXPECT_TRUE(nester.Called("Cao"));
  ASSERT_TRUE(nester.Called("Cao2"));
  EXPECT_GT(lattice, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(block->NestedParts().Count(), lattice);
  for (const std::string& f : BlockFaults(*block, 120, 300, 1.0)) ADD_FAILURE() << f;
}
