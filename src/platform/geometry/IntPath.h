// Integer paths: Clipper 6 paths at model coordinates × 100000.
//
// A path is not closed (no repeated last point). In integer form outer rings are positive
// (ClipperLib::Orientation true) and holes negative.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <polyclipping/clipper.hpp>

namespace quorvan {

using TIntPoint = ClipperLib::IntPoint;
using TPath = ClipperLib::Path;
using TPaths = ClipperLib::Paths;
using TCInt = ClipperLib::cInt;
// A list of regions, each a path list (outer path first, then its holes).
using TPathsList = std::vector<TPaths>;

struct TIntPointHash {
  std::size_t operator()(const TIntPoint& p) const noexcept {
    std::size_t h = std::hash<long long>()(static_cast<long long>(p.X));
    return h ^ (std::hash<long long>()(static_cast<long long>(p.Y)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

}  // namespace quorvan
