// Helpers of the NFP nester tests: an engine whose NFP calculator can be told to answer no path
// or two paths, a nester that opens its inner steps, and the independent layout check (integer
// rectangles and paths: IntRect and IntPath of the scatter tests).
#pragma once

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "platform/geometry/PathUtils.h"
#include "platform/nfp/NFPCalculator.h"
#include "scatter/ScatterTestUtil.h"
#include "special/ArbitraryNFPNester.h"

namespace quorvan::test {

// An engine with a document; PathsOverride 0 or 2 makes every NFP answer that many paths.
struct TNfpJob {
  TNfpJob()
      : Engine(false, "test", std::string(),
               [this](const TVHPolygonList& s, const TVHPolygonList& o, bool inner, TNFPType type,
                      const std::string& st, const std::string& ot) {
                 TNFP nfp = TNFPCalculator::CalcNFP(s, o, inner, type, st, ot);
                 const int n = PathsOverride.load();
                 if (n == 0) nfp.Paths.clear();
                 if (n == 2 && !nfp.Paths.empty()) {
                   TPath far = nfp.Paths.front();
                   TPathUtils::Translate(far, TIntPoint(1000000000, 0));
                   nfp.Paths.push_back(far);
                 }
                 return nfp;
               }),
        Doc(&Engine, nullptr, Param) {}

  std::atomic<int> PathsOverride{-1};
  TNestEngine Engine;
  TNsParam Param;
  TNestDocument Doc;
};

class TOpenNester : public TArbitraryNFPNester {
 public:
  using TArbitraryNFPNester::TArbitraryNFPNester;
  using TArbitraryNFPNester::CalcSelfNfp;
  using TArbitraryNFPNester::ChooseBestPos;
  using TArbitraryNFPNester::FPartNfp;
  using TArbitraryNFPNester::FPartNfpAngLen;
  using TArbitraryNFPNester::GetAngLen;
  using TArbitraryNFPNester::NestLarge;
  using TArbitraryNFPNester::NestLattice;
  using TArbitraryNFPNester::NestSmall;
};

// The independent checker's faults for copies of the outline at the positions and the angle
// (radians), on one plate large enough to hold them all, with the spacing given.
inline std::vector<std::string> LayoutFaults(const TVPolyline2D& outline, const TVPoint2DList& positions,
                                             double radian, double gap) {
  using json = nlohmann::json;
  json outer = json::array();
  for (std::size_t i = 0; i + 1 < outline.Count(); ++i) outer.push_back({outline[i].x, outline[i].y});
  TRect2D box;
  for (const TPoint2D& p : positions) box.Extend(p);
  const double reach = outline.BoundBox().Width() + outline.BoundBox().Height() + 10.0;
  const double w = (positions.empty() ? 0.0 : box.xmax) + reach, h = (positions.empty() ? 0.0 : box.ymax) + reach;
  json job = {{"param", {{"PartGapDist", gap}}},
              {"plates", {{{"shape", {{"outer", {{-reach, -reach}, {w, -reach}, {w, h}, {-reach, h}}}}},
                           {"amount", 1},
                           {"GapDist", 0}}}},
              {"parts", {{{"id", "U"}, {"outline", {{"outer", outer}}}, {"amount", positions.size() + 1}}}}};
  json parts = json::array();
  for (const TPoint2D& p : positions)
    parts.push_back({{"part", "U"}, {"x", p.x}, {"y", p.y}, {"rotation", radian * 180.0 / 3.14159265358979323846},
                     {"mirrored", false}});
  json result = {{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.5}, {"parts", parts}}}}};
  return CheckResult(ReadJob(job.dump(), "."), result);
}

}  // namespace quorvan::test
