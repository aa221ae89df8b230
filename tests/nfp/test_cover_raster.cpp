// The cover raster of the culled union: a ring it calls covered lies wholly inside the region, by
// an exact difference, for rings near the boundary of random regions with holes, on row centres
// and on cell edges; and it does call covered what lies well inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "NfpTestKit.h"
#include "platform/nfp/CoverRaster.h"
#include "platform/nfp/NFPGeometry.h"

using namespace quorvan;
using namespace nfptest;

namespace {

// A star-shaped integer ring about (cx, cy): corners at random angles, radii from rMin to rMax.
TPath IntStar(std::mt19937& rng, int corners, double cx, double cy, double rMin, double rMax) {
  std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(rMin, rMax);
  std::vector<double> angles(static_cast<std::size_t>(corners));
  for (double& a : angles) a = angle(rng);
  std::sort(angles.begin(), angles.end());
  TPath ring;
  for (const double a : angles) {
    const double r = radius(rng);
    ring.push_back(TIntPoint(static_cast<TCInt>(std::nearbyint(cx + r * std::cos(a))),
                             static_cast<TCInt>(std::nearbyint(cy + r * std::sin(a)))));
  }
  return ring;
}

// A convex integer ring: corners at sorted random angles on a circle of radius r about (cx, cy).
TPath IntConvex(std::mt19937& rng, double cx, double cy, double r) {
  std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
  std::uniform_int_distribution<int> count(3, 6);
  std::vector<double> angles(static_cast<std::size_t>(count(rng)));
  for (double& a : angles) a = angle(rng);
  std::sort(angles.begin(), angles.end());
  TPath ring;
  for (const double a : angles)
    ring.push_back(TIntPoint(static_cast<TCInt>(std::nearbyint(cx + r * std::cos(a))),
                             static_cast<TCInt>(std::nearbyint(cy + r * std::sin(a)))));
  NfpCleanRing(ring);
  return ring;
}

TPath IntRect(TCInt x1, TCInt y1, TCInt x2, TCInt y2) {
  return {TIntPoint(x1, y1), TIntPoint(x2, y1), TIntPoint(x2, y2), TIntPoint(x1, y2)};
}

// The ring's area outside the region, exactly (integer clipping).
double AreaOutside(const TPath& ring, const TPaths& region) {
  return std::fabs(AreaOf(Op({ring}, region, ClipperLib::ctDifference)));
}

}  // namespace

TEST(CoverRaster, RingsNearTheBoundaryOfRandomRegionsWithHoles) {
  // Regions of a few overlapping spiky stars with star holes, some 2 000 000 units across (cells of
  // about 8000); rings of 0.05 to 1.5 cells about points within three cells of the boundary, and
  // rings about inner points.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    TPaths stars, holes;
    for (int k = 0; k < 3; ++k) {
      const double cx = 700000 + 600000 * u(rng), cy = 700000 + 600000 * u(rng);
      stars.push_back(IntStar(rng, 40, cx, cy, 150000, 600000));
    }
    for (int k = 0; k < 3; ++k) {
      const double cx = 700000 + 600000 * u(rng), cy = 700000 + 600000 * u(rng);
      holes.push_back(IntStar(rng, 12, cx, cy, 30000, 150000));
    }
    const TPaths region = Op(Op(stars, {}, ClipperLib::ctUnion), holes, ClipperLib::ctDifference);
    ASSERT_FALSE(region.empty());
    TNfpBox box = NfpBox(region[0]);
    for (const TPath& p : region) {
      const TNfpBox b = NfpBox(p);
      box.MinX = std::min(box.MinX, b.MinX), box.MinY = std::min(box.MinY, b.MinY);
      box.MaxX = std::max(box.MaxX, b.MaxX), box.MaxY = std::max(box.MaxY, b.MaxY);
    }
    TCoverRaster raster(box);
    raster.Build(region);
    const double cell = raster.Cell();
    int tried = 0, covered = 0, wrong = 0;
    auto probe = [&](const TPath& ring) {
      if (ring.size() < 3) return;
      ++tried;
      if (!raster.Covers(ring, NfpBox(ring))) return;
      ++covered;
      const double out = AreaOutside(ring, region);
      if (out > 0 && ++wrong <= 5) ADD_FAILURE() << "seed " << seed << ": a covered ring has " << out << " outside";
    };
    for (const TPath& p : region)
      for (std::size_t k = 0; k < p.size(); ++k) {
        const TIntPoint& a = p[k];
        const TIntPoint& b = p[(k + 1) % p.size()];
        for (int s = 0; s < 6; ++s) {
          const double t = u(rng);
          const double px = static_cast<double>(a.X) + t * static_cast<double>(b.X - a.X);
          const double py = static_cast<double>(a.Y) + t * static_cast<double>(b.Y - a.Y);
          const double dx = (u(rng) * 6 - 3) * cell, dy = (u(rng) * 6 - 3) * cell;
          probe(IntConvex(rng, px + dx, py + dy, (0.05 + 1.45 * u(rng)) * cell));
        }
      }
    const int nearBoundary = covered;
    // Rings about random points of the box: most inner ones are covered.
    for (int s = 0; s < 3000; ++s) {
      const double px = static_cast<double>(box.MinX) + u(rng) * static_cast<double>(box.MaxX - box.MinX);
      const double py = static_cast<double>(box.MinY) + u(rng) * static_cast<double>(box.MaxY - box.MinY);
      probe(IntConvex(rng, px, py, (0.1 + 3 * u(rng)) * cell));
    }
    EXPECT_EQ(wrong, 0) << "seed " << seed << ": " << wrong << " of " << covered << " covered rings reach outside";
    EXPECT_GT(nearBoundary, 20) << "seed " << seed << ": too few rings near the boundary proven inside";
    EXPECT_GT(covered - nearBoundary, 300) << "seed " << seed << ": too few inner rings proven inside";
    EXPECT_GT(tried, 2000) << "seed " << seed;
  }
}

TEST(CoverRaster, RowCentresAndCellEdges) {
  // Grids with a given origin and cell: vertices of the region and of the rings exactly on row
  // centres and on cell edges. Rows of cell 137.2 from 0: the centre of row 7 is 1029 exactly,
  // while 1029 / cell - 0.5 rounds to just above 7.
  const double odd = 137.2;
  ASSERT_EQ(7.5 * odd, 1029.0);
  ASSERT_GT(1029.0 / odd - 0.5, 7.0);
  // Its left side bends at (50, 1029) on row 7's centre: the upper edge starts there and crosses it.
  const TPaths bent{{{20, 20}, {5000, 20}, {5000, 2000}, {20, 2000}, {50, 1029}}};
  const TPaths holed{IntRect(0, 0, 200, 200), {{50, 50}, {50, 150}, {150, 150}, {150, 50}}};
  const TPaths notched{{{0, 0}, {200, 0}, {200, 200}, {120, 200}, {100, 105}, {80, 200}, {0, 200}}};
  // Cells of 20: the edge from (1, 40) to (41, 0) is sampled at (1, 40), (9, 32), ..., (41, 0), none
  // of them in cell (1, 1), whose corner it cuts between (20, 21) and (21, 20); the cell's centre
  // lies inside the region above the edge, its corner outside.
  const TPaths cut{{{1, 40}, {41, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 40}}};
  const struct {
    std::string name;
    double cell;
    TPaths region;
    TPath ring;
    bool covered;
  } cases[] = {
      {"ring right of the region in the row of a vertex on its centre", odd, bent, IntRect(10000, 1000, 10100, 1060),
       false},
      {"ring inside the region in the row of a vertex on its centre", odd, bent, IntRect(1000, 1000, 1100, 1060), true},
      {"ring in a corner of a cell that the boundary cuts between two samples", 20, cut,
       {{20, 20}, {24, 20}, {20, 24}}, false},
      {"ring two cells beyond the cut corner", 20, cut, {{64, 64}, {76, 64}, {64, 76}}, true},
      // Cells of 10 from the origin: row centres 5, 15, ..., cell edges 0, 10, ...
      // The bottom edge passes columns 0 to 8 of row 1, which hold the region's part above y 14.
      {"ring under the middle of a long edge", 10, {IntRect(1, 14, 80, 100)}, IntRect(22, 11, 28, 13), false},
      {"ring over the middle of a long edge", 10, {IntRect(1, 14, 80, 100)}, IntRect(32, 32, 48, 48), true},
      {"ring on cell edges well inside a square", 10, {IntRect(0, 0, 100, 100)}, IntRect(20, 20, 80, 80), true},
      {"ring on cell edges across the square's side", 10, {IntRect(0, 0, 100, 100)}, IntRect(20, 20, 110, 80), false},
      {"ring on row centres in a square's hole", 10, holed, IntRect(75, 75, 125, 125), false},
      {"ring on row centres beside a square's hole", 10, holed, IntRect(175, 25, 185, 175), true},
      // A notch whose tip lies on a row centre: the ring in the notch is outside, the one under it not.
      {"ring in a notch whose tip lies on a row centre", 10, notched, IntRect(96, 170, 104, 190), false},
      {"ring under a notch whose tip lies on a row centre", 10, notched, IntRect(90, 25, 110, 75), true},
  };
  for (const auto& c : cases) {
    TCoverRaster raster(0, 0, c.cell);
    raster.Build(c.region);
    EXPECT_EQ(raster.Covers(c.ring, NfpBox(c.ring)), c.covered) << c.name;
    EXPECT_EQ(AreaOutside(c.ring, c.region) == 0.0, c.covered) << c.name << ": the case's own premise";
  }
}
