// Seeded many-cornered rings shared by bench/nfp.cpp and the NFP tests: very spiky stars (corners
// at random angles about the origin, each at a random radius) and stars whose radii alternate
// between an outer and an inner band at even angles. Each ring is closed (its first point
// repeated at its end) and the same for the same arguments.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "platform/geometry/Point2D.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::nfpshapes {

inline TVPolyline2D ClosedRing(std::vector<TPoint2D> pts) {
  pts.push_back(pts.front());
  return TVPolyline2D(std::move(pts));
}

// Corners at angles drawn at random about the origin (in order around it), each at a radius drawn
// from [rMin, rMax]: deep narrow spikes of every width, as traced foliage and splash outlines have.
inline TVPolyline2D SpikyStar(int points, unsigned seed, double rMin = 10, double rMax = 60) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), radius(rMin, rMax);
  std::vector<double> angles(static_cast<std::size_t>(points));
  for (double& a : angles) a = angle(rng);
  std::sort(angles.begin(), angles.end());
  std::vector<TPoint2D> pts;
  for (const double a : angles) {
    const double r = radius(rng);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return ClosedRing(std::move(pts));
}

// Evenly spaced corners whose radii alternate between [45, 60] and [10, 30]: half the corners
// reflex, each spike of its own depth.
inline TVPolyline2D AlternatingStar(int points, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> outer(45.0, 60.0), inner(10.0, 30.0);
  std::vector<TPoint2D> pts;
  for (int k = 0; k < points; ++k) {
    const double a = 2.0 * M_PI * k / points, r = k % 2 == 0 ? outer(rng) : inner(rng);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return ClosedRing(std::move(pts));
}

}  // namespace quorvan::nfpshapes
