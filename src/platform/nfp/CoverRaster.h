// The cover raster of the culled union of convex sums (NFPPieces.h): a conservative test of
// whether a convex ring lies wholly inside a region.
//
// Contract of the unit (integer paths at model units × 100000, as in NFPCalculator.h):
// - A grid of Grid × Grid square cells over a box (or with a given origin and cell size). Build
//   takes a region (outer rings and holes that do not overlap one another, as a Clipper union
//   gives, in either orientation) and marks a cell inside when no boundary edge of the region
//   passes through it or a neighbouring cell and its centre lies inside by the parity of the
//   boundary's crossings of its row's centre line.
// - Covers(ring, box) answers true only when the convex ring (with its box) lies wholly inside the
//   region: every cell the ring reaches is inside. False may also mean "not proven". Parts of a
//   ring beyond the grid count as in the nearest border cell, so the grid must hold the rings
//   asked about (the box constructor's grid holds the box with room to spare).
// - Why it is safe, doubles on exact integer rings: an edge is sampled at most half a cell apart
//   and every sample marks its cell's 3 x 3 neighbourhood, so a cell the edge passes holds a
//   point of it within a quarter cell of a sample and is marked (the neighbourhood alone would
//   hold for samples less than three cells apart; the rest is room for rounding). A ring's x
//   range in each row band is widened by half a cell. The crossings of a row centre are taken by
//   a half-open test, tried on one row beyond each end of the rows the edge's y span gives, so a
//   vertex on a row centre counts exactly once whichever way that quotient rounds. A ring whose
//   box holds no cell that is not inside is inside.
// - Build is not thread-safe; once built, Covers may run on many threads at once (its scratch
//   rows are the calling thread's own). One raster per union.
#pragma once

#include <vector>

#include "platform/geometry/IntPath.h"
#include "platform/nfp/NFPGeometry.h"

namespace quorvan {

class TCoverRaster {
 public:
  static constexpr int Grid = 256;  // cells per side

  // A grid over the box, a little larger than it.
  explicit TCoverRaster(const TNfpBox& all);
  // A grid whose lower left corner is (x0, y0), of cells cell wide.
  TCoverRaster(double x0, double y0, double cell) : FX0(x0), FY0(y0), FCell(cell) {}

  void Build(const TPaths& region);
  bool Covers(const TPath& ring, const TNfpBox& box) const;

  double X0() const { return FX0; }
  double Y0() const { return FY0; }
  double Cell() const { return FCell; }

 private:
  int Col(double x) const;
  int Row(double y) const;
  // Cells not wholly inside among columns c0..c1 of rows r0..r1.
  int Outside(int c0, int r0, int c1, int r1) const;

  double FX0 = 0, FY0 = 0, FCell = 1;
  std::vector<int> FPrefix;
};

}  // namespace quorvan
