// Helpers of the pair tests: outlines, instance outlines and the spacing check of a pair lattice.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <polyclipping/clipper.hpp>

#include "engine/ArrayInfo.h"
#include "jobmodel/groups/PartGroup.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan::test {

inline TVHPolygonList Outline(const std::vector<TPoint2D>& points) {
  TVPolyline2D ring(points);
  ring.Close();
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

inline TVHPolygonList RightTriangle() { return Outline({{0, 0}, {100, 0}, {0, 60}}); }
inline TVHPolygonList LBracket() { return Outline({{0, 0}, {60, 0}, {60, 15}, {15, 15}, {15, 40}, {0, 40}}); }
inline TVHPolygonList Comb() {
  return Outline({{0, 0}, {70, 0}, {70, 40}, {60, 40}, {60, 12}, {50, 12}, {50, 40}, {40, 40}, {40, 12}, {30, 12},
                  {30, 40}, {20, 40}, {20, 12}, {10, 12}, {10, 40}, {0, 40}});
}
inline TVHPolygonList UShape() { return Outline({{0, 0}, {50, 0}, {50, 40}, {38, 40}, {38, 12}, {12, 12}, {12, 40}, {0, 40}}); }

// The shared benchmark instances' folder; a test that reads it skips with a message naming it
// when it is missing, rather than passing on fewer cases.
inline std::string InstanceFolder() { return std::string(QV_SOURCE_DIR) + "/../shared/bench/instances"; }
inline bool HaveInstances() { return std::filesystem::is_directory(InstanceFolder()); }
inline std::string NoInstancesMessage() { return "benchmark instances folder missing: " + InstanceFolder(); }

// The outer outlines of the first parts of a shared benchmark instance (empty when the folder is
// missing; a missing or empty instance in a present folder fails the calling test).
inline std::vector<TVHPolygonList> InstanceOutlines(const std::string& name, std::size_t count) {
  std::vector<TVHPolygonList> result;
  if (!HaveInstances()) return result;
  std::ifstream in(InstanceFolder() + "/" + name + ".json");
  if (!in) {
    ADD_FAILURE() << "instance missing: " << InstanceFolder() << "/" << name << ".json";
    return result;
  }
  const nlohmann::json doc = nlohmann::json::parse(in);
  for (const auto& part : doc.at("parts")) {
    if (result.size() >= count) break;
    std::vector<TPoint2D> points;
    for (const auto& p : part.at("outline")) points.emplace_back(p.at(0).get<double>(), p.at(1).get<double>());
    result.push_back(Outline(points));
  }
  if (result.empty()) ADD_FAILURE() << "instance without parts: " << name;
  return result;
}

// The largest overlap (model units squared) of the pair at the origin with its copies at
// i·T1 + j·T2 (|i|, |j| ≤ 2) and of its two members, all grown by Grow (round joins: the
// outlines keep a distance of 2 × Grow when the answer is 0).
inline double LatticeOverlap(TNestPartGroup& Group, const TArrayInfo& A, double Grow) {
  double worst = 0.0;
  const std::int32_t n = Group.NestedParts().Count();
  std::vector<ClipperLib::Paths> members;
  for (std::int32_t k = 0; k < n; ++k) {
    TNestedPart* m = Group.NestedParts()[k];
    TVPolyline2D ring = (*m->Part()->GetPolygons())[0].Outer();
    ring.Rotate(m->Radian());
    ring.Move(m->Trans());
    ClipperLib::Path path;
    for (const TPoint2D& p : ring.Points())
      path.emplace_back(static_cast<ClipperLib::cInt>(std::nearbyint(p.x * 1e5)),
                        static_cast<ClipperLib::cInt>(std::nearbyint(p.y * 1e5)));
    ClipperLib::ClipperOffset offset(2.0, 100.0);  // round joins within 0.001
    offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths grown;
    offset.Execute(grown, Grow * 1e5);
    members.push_back(grown);
  }
  auto overlap = [](const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0.0;
    for (const auto& p : out) area += ClipperLib::Area(p);
    return std::fabs(area) * 1e-10;
  };
  if (n == 2) worst = std::max(worst, overlap(members[0], members[1]));
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      if (i == 0 && j == 0) continue;
      const TPoint2D s = A.ArrayTrans1 * i + A.ArrayTrans2 * j;
      const ClipperLib::IntPoint d(static_cast<ClipperLib::cInt>(std::nearbyint(s.x * 1e5)),
                                   static_cast<ClipperLib::cInt>(std::nearbyint(s.y * 1e5)));
      for (std::int32_t a = 0; a < n; ++a)
        for (std::int32_t b = 0; b < n; ++b) {
          ClipperLib::Paths moved = members[b];
          for (auto& p : moved)
            for (auto& q : p) {
              q.X += d.X;
              q.Y += d.Y;
            }
          worst = std::max(worst, overlap(members[a], moved));
        }
    }
  return worst;
}

}  // namespace quorvan::test
