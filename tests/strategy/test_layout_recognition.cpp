// Layouts the branch cycles recognise on a result's path: a plate of paired parts placed singly, a
// strip-like plate of one long shape, and a finale of slender parts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/parts/NestPart.h"
#include "strategy/results/ResultManager.h"
#include "strategy/StrategyTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// One result: the first decision on plate First, then one decision per translation on plate P.
struct TPath {
  TPath(TNestPlate* First, TNestPlate* P, TNestPartShape* Shape, const std::vector<TPoint2D>& At) : Mgr(10) {
    Mgr.StartNewBranch(Mgr.FRoot, false);
    Decide(Mgr, First, Shape, {{0, 0}}, 1);
    TResultTree* leaf = nullptr;
    for (const TPoint2D& t : At) leaf = Decide(Mgr, P, Shape, {t}, 1);
    Mgr.AddOneResult(ResultOf(leaf, Mgr.FRoot));
  }
  TResultManager Mgr;
};

TEST(LayoutRecognition, PairedPartsPlacedSingly) {
  // A 10 × 10 shape whose cluster holds a pair (a 20 × 10 box): four single copies on a 100 × 100
  // plate use it far worse than the pair would fill.
  struct TCase {
    const char* Name;
    std::size_t Copies;
    bool Cluster, Match;
  };
  const TCase cases[] = {
      {"four decisions of a paired shape", 4, true, true},
      {"three decisions", 3, true, false},
      {"no pair group", 4, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto first = RectPlate(job.Doc, 100, 100);
    auto plate = RectPlate(job.Doc, 100, 100);
    auto s = RectShape(job.Doc, 10, 10);
    TGroupClusterDict groups;
    if (c.Cluster)
      groups.Groups(s.get())->RegularGroups().Add(
          std::make_unique<TFreeRotGroup>(s.get(), s.get(), 0.0, 0.0, TPoint2D(), TPoint2D(10, 0), false));
    std::vector<TPoint2D> at;
    for (std::size_t i = 0; i < c.Copies; ++i) at.emplace_back(20.0 * static_cast<double>(i), 0);
    TPath path(first.get(), plate.get(), s.get(), at);
    EXPECT_EQ(path.Mgr.FindLayout1(0, &groups), c.Match ? plate->GetID() : -1);
  }
}

TEST(LayoutRecognition, StripOfOneLongShape) {
  // A 400 × 20 shape (long edge between 0.3 and 0.8 of the 1000 × 100 plate, short edge under
  // half its width), two copies placed, more copies than one plate holds.
  struct TCase {
    const char* Name;
    std::int32_t Total;
    bool Excluded, Match;
  };
  const TCase cases[] = {
      {"a strip", 20, false, true},
      {"the shape excluded", 20, true, false},
      {"all copies fit one plate", 10, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto plate = RectPlate(job.Doc, 1000, 100);
    auto s = RectShape(job.Doc, 400, 20);
    s->SetFill(1.0);
    s->FTestAmount = c.Total;
    TPath path(plate.get(), plate.get(), s.get(), {{0, 0}, {0, 30}});
    TNestPartShapes excluded;
    if (c.Excluded) excluded.Add(s.get());
    TNestPartShape* found = nullptr;
    EXPECT_EQ(path.Mgr.FindLayoutAndShape(0, found, excluded), c.Match ? plate->GetID() : -1);
    EXPECT_EQ(found, c.Match ? s.get() : nullptr);
  }
}

// An input part whose shape class a test sets.
class TClassedPart : public TNestPart {
 public:
  TClassedPart(TNestDocument* doc, std::shared_ptr<INestPart> host, std::uint8_t feature)
      : TNestPart(doc, std::move(host), false, 0.0, false, false) {
    FShapeFeature = feature;
  }
};

TEST(LayoutRecognition, FinaleOfSlenderParts) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Features;  // one decision of a part each, the last the node asked
    bool Slender;
  };
  const TCase cases[] = {
      {"three slender parts", {4, 5, 4}, true},
      {"two slender parts", {4, 5}, false},
      {"a rectangle among them", {4, 5, 4, 2}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJobFixture job;
    auto plate = RectPlate(job.Doc, 1000, 1000);
    std::vector<std::shared_ptr<THostPart>> hosts;
    std::vector<std::unique_ptr<TClassedPart>> parts;
    TResultManager mgr(10);
    mgr.StartNewBranch(mgr.FRoot, false);
    TResultTree* node = nullptr;
    for (std::size_t i = 0; i < c.Features.size(); ++i) {
      // Slender parts 100 × 5, the rectangle 50 × 50: 2500 of 4000 hull area.
      const bool slender = c.Features[i] != 2;
      hosts.push_back(std::make_shared<THostPart>(job.Engine, slender ? RectList(0, 0, 100, 5) : RectList(0, 0, 50, 50), 5));
      parts.push_back(std::make_unique<TClassedPart>(&job.Doc, hosts.back(), c.Features[i]));
      node = Decide(mgr, plate.get(), parts.back().get(), {{0, 100.0 * static_cast<double>(i)}}, 1);
    }
    EXPECT_EQ(TResultManager::FinaleIsLayout1(node), c.Slender);
  }
}

}  // namespace
