// Simplification and normalisation of feasible regions.
#include "platform/geometry/PathNormalize.h"

#include <cmath>

#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/PathPosition.h"
#include "platform/geometry/PathUtils.h"

namespace quorvan {

namespace {

// Emits a contour with its direct holes as one region, contour first, then recurses into the
// islands inside those holes, so an enclosing region precedes its islands.
void AddOuterNode(const TPolyNode& node, TPathsList& out) {
  TPaths region;
  region.push_back(node.Contour);
  for (const TPolyNode* hole : node.Childs) region.push_back(hole->Contour);
  out.push_back(std::move(region));
  for (const TPolyNode* hole : node.Childs)
    for (const TPolyNode* island : hole->Childs) AddOuterNode(*island, out);
}

}  // namespace

void SimplifyTPathsInPlace(TPaths& Paths, double Tolerance) {
  for (TPath& path : Paths) {
    if (path.size() < 4) continue;
    TPath simple = DPSimplify(path, Tolerance, true);
    const bool hadArea = std::fabs(TPathUtils::Area(path)) > 0.0;
    // A path that had area keeps its original points when simplification would flatten it.
    if (hadArea && (simple.size() < 3 || TPathUtils::Area(simple) == 0.0)) continue;
    path = std::move(simple);
  }
}

void NormalizeTPaths(const TPaths& Paths, TPathsList& Target) {
  // Paths must not be an element of Target, which is emptied before Paths is read.
  Target.clear();
  if (Paths.empty()) return;
  TPolyTree tree;
  TClipperUtils::Union(Paths, TPaths(), tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  for (const TPolyNode* outer : tree.Childs) AddOuterNode(*outer, Target);
  // When the union yields no polygon, each non-empty path becomes its own region instead of being
  // lost.
  if (!Target.empty()) return;
  for (const TPath& path : Paths)
    if (!path.empty()) Target.push_back(TPaths{path});
}

TPathsList NormalizePaths(const TPaths& Paths) {
  TPathsList list;
  NormalizeTPaths(Paths, list);
  return list;
}

bool PointInPaths(const TIntPoint& Point, const TPaths& Paths) {
  int inside = 0;
  for (const TPath& path : Paths) {
    if (path.empty()) continue;
    const int r = TClipperUtils::PointInPolygon(Point, path);
    // A negative answer means on the border, so a hole's edge counts as inside too.
    if (r < 0) return true;
    if (r > 0) ++inside;
  }
  // A point within an outer ring and its hole counts 2, hence outside.
  return inside % 2 == 1;
}

bool IsMultiNfpRegion(const TPaths& Paths) { return NormalizePaths(Paths).size() > 1; }

// Repeats the union on every call, which matters when testing many points.
bool PointInNFPs(const TIntPoint& Point, const TPaths& Paths) {
  return AutoNestAlgo::FindNfpIn(NormalizePaths(Paths), Point) >= 0;
}

}  // namespace quorvan
