// Circle jobs for the circle nesters: circle parts (72-point rings about the origin) on one
// document, the square and hexagonal lattice counts the nesters are measured against, and the
// independent check of a block as a one-plate layout. Shared by bench/circle_nesters.cpp and the
// circle nester tests.
//
// - TCircleJob owns the engine, the document and the parts; Radii[i] is part i's radius.
// - Faults answers the checker's lines for the block's members as one plate: a W × H rectangle,
//   or a circle of radius R centred at (R, R) (a 2880-point ring, inside the true circle by less
//   than the checker's slack); empty means sound.
// - LatticeCount: the better of the square grid and the hexagonal rows (along either side) of
//   circles of radius r at pitch 2r + g in a W × H rectangle; CircleLatticeCount: the same
//   lattices centred in a circle of radius R, centres within R − r.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::bench {

// A closed counter-clockwise ring of n points on the circle.
inline TVPolyline2D CircleOutline(double cx, double cy, double r, int n) {
  TVPolyline2D ring;
  for (int i = 0; i <= n; ++i) {
    const double a = 2.0 * std::numbers::pi * (i % n) / n;
    ring.Add(TPoint2D(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return ring;
}

struct TCircleJob {
  static constexpr int RingPoints = 72;

  explicit TCircleJob(double gap = 5.0, TNsParam param = TNsParam()) : Gap(gap) {
    param.PartGapDist = gap;
    Param = param;
    Doc = std::make_unique<TNestDocument>(&Engine, nullptr, Param);
  }
  TNestPart* Add(double r, std::int32_t amount) {
    Parts.push_back(TNestPart::CreateTemp(Doc.get(), TVHPolygon(CircleOutline(0, 0, r, RingPoints)), amount, Gap));
    Radii.push_back(r);
    return Parts.back().get();
  }

  std::vector<std::string> Faults(TNestPartBlock& block, double W, double H, double R = 0.0) const {
    using json = nlohmann::json;
    const auto ringJson = [](const TVPolyline2D& ring) {
      json points = json::array();
      for (std::size_t i = 0; i < ring.Count(); ++i) points.push_back({ring[i].x, ring[i].y});
      return points;
    };
    json parts = json::array();
    for (std::size_t i = 0; i < Parts.size(); ++i)
      parts.push_back({{"id", static_cast<std::int64_t>(i)},
                       {"outline", {{"outer", ringJson(CircleOutline(0, 0, Radii[i], RingPoints))}}},
                       {"amount", Parts[i]->GetTotal()}});
    const json shape =
        R > 0.0 ? json{{"outer", ringJson(CircleOutline(R, R, R, 2880))}} : json{{"width", W}, {"height", H}};
    const json job = {{"param", {{"PartGapDist", Gap}}},
                      {"plates", {{{"shape", shape}, {"amount", 1}, {"GapDist", 0}}}},
                      {"parts", parts}};
    json placed = json::array();
    for (const TNestedPart* p : block.NestedParts()) {
      std::int64_t id = -1;
      for (std::size_t i = 0; i < Parts.size(); ++i)
        if (Parts[i].get() == p->Part()) id = static_cast<std::int64_t>(i);
      placed.push_back(
          {{"part", id}, {"x", p->Trans().x}, {"y", p->Trans().y}, {"rotation", 0.0}, {"mirrored", false}});
    }
    const json result = {{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.5}, {"parts", placed}}}}};
    return CheckResult(ReadJob(job.dump(), "."), result);
  }

  TJobModelScope Scope;
  double Gap;
  TNsParam Param;
  TNestEngine Engine{false, "bench"};
  std::unique_ptr<TNestDocument> Doc;
  std::vector<std::unique_ptr<TNestPart>> Parts;
  std::vector<double> Radii;
};

inline std::int64_t LatticeCount(double W, double H, double r, double g) {
  const double d = 2.0 * r + g;
  if (W < 2.0 * r || H < 2.0 * r || d <= 0.0) return 0;
  const auto fit = [](double room, double pitch) { return static_cast<std::int64_t>(std::floor(room / pitch + 1e-9)) + 1; };
  const std::int64_t square = fit(W - 2.0 * r, d) * fit(H - 2.0 * r, d);
  const auto hex = [&](double along, double across) {
    const std::int64_t rows = fit(across - 2.0 * r, d * std::sqrt(3.0) / 2.0);
    const std::int64_t full = fit(along - 2.0 * r, d);
    const std::int64_t shifted = along - 2.0 * r >= d / 2.0 ? fit(along - 2.0 * r - d / 2.0, d) : 0;
    return (rows + 1) / 2 * full + rows / 2 * shifted;
  };
  return std::max({square, hex(W, H), hex(H, W)});
}

inline std::int64_t CircleLatticeCount(double R, double r, double g) {
  const double d = 2.0 * r + g;
  const double limit = R - r + 1e-9;
  if (limit < 0.0 || d <= 0.0) return 0;
  const auto n = static_cast<std::int64_t>(std::ceil(R / d)) + 1;
  std::int64_t square = 0, hex = 0;
  for (std::int64_t i = -n; i <= n; ++i)
    for (std::int64_t j = -2 * n; j <= 2 * n; ++j) {
      if (std::hypot(i * d, j * d) <= limit) ++square;
      const double x = i * d + ((j % 2) != 0 ? d / 2.0 : 0.0);
      if (std::hypot(x, j * d * std::sqrt(3.0) / 2.0) <= limit) ++hex;
    }
  return std::max(square, hex);
}

}  // namespace quorvan::bench
