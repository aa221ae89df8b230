// Helpers of the free-angle pattern tests: a probe that also opens the fan, parallelogram and
// estimate fields and counts common-edge adjustments, outlines of a disc sector and of a hook
// with its mirror twin, and the checks every returned block must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "regular/ArbitraryTestUtil.h"

namespace quorvan::test {

class TPatternProbe : public TProbeArbitrary {
 public:
  explicit TPatternProbe(const TNsParam& param = TNsParam()) : TProbeArbitrary(param) {}
  using TRegular90::FGuessNum;
  using TRegularArbitrary::FAng2;
  using TRegularArbitrary::FFanAng;
  using TRegularArbitrary::FInfoDict;
  int AdjustCalls = 0;

 protected:
  void AdjustCommon(TNestPartBlock&) override { ++AdjustCalls; }
};

// A quarter of a disc of radius r: the centre, then n segments of the arc.
inline TVPolyline2D SectorRing(double r, int n) {
  TVPolyline2D ring;
  ring.Add(TPoint2D(0, 0));
  for (int i = 0; i <= n; ++i) {
    const double a = std::numbers::pi / 2.0 * i / n;
    ring.Add(TPoint2D(r * std::cos(a), r * std::sin(a)));
  }
  ring.Add(TPoint2D(0, 0));
  return ring;
}

// An asymmetric hook; Mirrored gives its image about the x axis (orientation kept).
inline TVPolyline2D HookRing(bool Mirrored) {
  const TPoint2D pts[] = {{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 60}, {50, 60}, {50, 80}, {0, 80}, {0, 0}};
  TVPolyline2D ring;
  for (const TPoint2D& p : pts) ring.Add(Mirrored ? TPoint2D(p.x, -p.y) : p);
  if (Mirrored) ring.Reverse();
  return ring;
}

inline std::unique_ptr<TNestPart> RingShape(TNestDocument& doc, const TVPolyline2D& ring, double gap = 0.0) {
  return TNestPart::CreateTemp(&doc, TVHPolygon(ring), 1000, gap);
}

// A cluster whose best-array group is the shape with its half-turned copy at Trans, the group
// turned by Turn.
inline std::unique_ptr<TGroupCluster> PairCluster(TNestPartShape* shape, const TPoint2D& trans, double turn = 0.0) {
  auto cluster = std::make_unique<TGroupCluster>();
  std::unique_ptr<TFreeRotGroup> pair = TPartGrouper::GeneratePartGroup(shape, trans, false);
  if (turn != 0.0) pair->Rotate(turn);
  cluster->SetBestArrayGroup(std::move(pair));
  return cluster;
}

// A returned block holds no colliding parts and fits a W × H plate either way round.
inline void ExpectSoundBlock(TNestPartBlock* block, double w, double h) {
  if (block == nullptr || block->NestedParts().Empty()) return;
  EXPECT_EQ(OutlineCollisions(block->NestedParts()), 0);
  const TRect2D box = block->NestedParts().BoundBox();
  const bool straight = box.Width() <= w + 1e-3 && box.Height() <= h + 1e-3;
  const bool turned = box.Width() <= h + 1e-3 && box.Height() <= w + 1e-3;
  EXPECT_TRUE(straight || turned) << box.Width() << " x " << box.Height();
}

}  // namespace quorvan::test
