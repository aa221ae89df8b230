// The independent check of a special-shape block (shared by the special-shape bench and tests):
// the result checker of the command-line host (CheckResult) over a job whose one plate is the
// joint box of the block's parts (blocks are placed by their box, so their parts need not start
// at the origin), with the spacing less 0.015 (the checker allows 0.005 more), and the test that
// the joint box fits the X × Y frame straight or turned within 0.01.
#pragma once

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan::bench {

// One line per fault (empty: the block passes).
inline std::vector<std::string> BlockFaults(const TNestPartBlock& block, double x, double y, double gap) {
  using json = nlohmann::json;
  std::vector<std::string> faults;
  if (block.NestedParts().Empty()) return faults;
  const TRect2D box = block.NestedParts().BoundBox();
  const bool straight = box.Width() <= x + 0.01 && box.Height() <= y + 0.01;
  const bool turned = box.Width() <= y + 0.01 && box.Height() <= x + 0.01;
  if (!straight && !turned) {
    std::string text("box ");
    text += std::to_string(box.Width());
    text += " x ";
    text += std::to_string(box.Height());
    faults.push_back(text);
  }
  json parts = json::array();
  json kinds = json::array();
  std::vector<TNestPartShape*> shapes;
  for (const TNestedPart* p : block.NestedParts()) {
    std::size_t id = 0;
    while (id < shapes.size() && shapes[id] != p->Part()) ++id;
    std::string name("P");
    name += std::to_string(id);
    if (id == shapes.size()) {
      shapes.push_back(p->Part());
      const TVPolyline2D& ring = (*p->Part()->GetPolygons())[0].Outer();
      json outer = json::array();
      for (std::size_t i = 0; i + 1 < ring.Count(); ++i) outer.push_back({ring[i].x, ring[i].y});
      kinds.push_back({{"id", name}, {"outline", {{"outer", outer}}}, {"amount", 100000}});
    }
    parts.push_back({{"part", name}, {"x", p->Trans().x}, {"y", p->Trans().y},
                     {"rotation", p->Radian() * 180.0 / std::numbers::pi}, {"mirrored", false}});
  }
  const double d = 0.001;
  json job = {{"param", {{"PartGapDist", std::max(0.0, gap - 0.015)}}},
              {"plates",
               {{{"shape",
                  {{"outer",
                    {{box.xmin - d, box.ymin - d}, {box.xmax + d, box.ymin - d}, {box.xmax + d, box.ymax + d},
                     {box.xmin - d, box.ymax + d}}}}},
                 {"amount", 1},
                 {"GapDist", 0}}}},
              {"parts", kinds}};
  json result = {{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.5}, {"parts", parts}}}}};
  for (const std::string& f : CheckResult(ReadJob(job.dump(), "."), result)) faults.push_back(f);
  return faults;
}

}  // namespace quorvan::bench
