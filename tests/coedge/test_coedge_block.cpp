// Common-cut adjustment of blocks: the entry's ways out, the regrouping rounds, blocks without
// self common edges, the error path, and a whole block checked by the host's result checker.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "coedge/AutoCoedge.h"
#include "coedge/CoedgeTestUtil.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeNFPCalculator.h"
#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/PartBlock.h"
#include "jobmodel/ShapeListRoutines.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {
namespace {

// A block of rows × cols copies of the shape at the pitch.
std::unique_ptr<TNestPartBlock> GridBlock(TNestDocument& Doc, TNestPartShape* Shape, std::int32_t Rows,
                                          std::int32_t Cols, double PitchX, double PitchY, double Gap) {
  auto block = std::make_unique<TNestPartBlock>(&Doc, Gap, Cols * PitchX, Rows * PitchY);
  block->FBlockType = 1;
  for (std::int32_t r = 0; r < Rows; ++r)
    for (std::int32_t c = 0; c < Cols; ++c) block->AddMember(Shape, {c * PitchX, r * PitchY}, 0.0);
  return block;
}

std::int32_t Units(const TNestPartBlock& B) {
  std::int32_t grouped = 0;
  for (const auto& g : B.CoedgedGroups()) grouped += static_cast<std::int32_t>(g->size());
  return static_cast<std::int32_t>(B.CoedgedGroups().size()) + B.NestedParts().Count() - grouped;
}

TEST(CoedgeBlock, IterationRounds) {
  TNsParam p;
  p.CoedgeAll = false;
  struct TCase {
    std::int32_t Members, MaxCommon, Expected;
  } cases[] = {
      {100, 2, 0},  {100, 3, 1},  {100, 5, 1},  {100, 6, 2},  {100, 8, 2},  {100, 9, 3},
      {100, 30, 3}, {600, 30, 3}, {601, 30, 2}, {800, 30, 2}, {1200, 30, 1}, {2400, 30, 0},
      {2401, 30, -1},
  };
  for (const TCase& c : cases) {
    p.MaxCommonCount = c.MaxCommon;
    EXPECT_EQ(BlockCommonIterations(c.Members, p), c.Expected) << c.Members << " " << c.MaxCommon;
  }
  p.CoedgeAll = true;
  p.MaxCommonCount = 2;
  EXPECT_EQ(BlockCommonIterations(100, p), 3);
}

TEST(CoedgeBlock, WaysOutLeaveOnlyCommonedGroupParts) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup commoned(r, r, 0.0, 0.0, {0, 0}, {20, 0}, true);
  AdjustToCommon(static_cast<TNestPartBlock*>(nullptr), j.job.Param);

  TNestPartBlock empty(&j.job.Doc(), 2.0);
  AdjustToCommon(&empty, j.job.Param);
  EXPECT_TRUE(empty.CoedgedGroups().empty());

  // More than 2400 members without groups: nothing moves.
  std::unique_ptr<TNestPartBlock> big = GridBlock(j.job.Doc(), r, 49, 49, 22, 12, 2.0);
  TNestedPart* lone = big->AddMember(&commoned, {0, 1000}, 0.0);
  ASSERT_EQ(big->NestedParts().Count(), 2402);
  AdjustToCommon(big.get(), j.job.Param);
  ASSERT_EQ(big->CoedgedGroups().size(), 1u);
  EXPECT_EQ(*big->CoedgedGroups()[0], (TGroup<TNestedPart*>{lone}));
  EXPECT_EQ(big->NestedParts()[1]->Trans(), TPoint2D(22, 0));
}

TEST(CoedgeBlock, PairsAndLargerGroups) {
  for (std::int32_t limit : {2, 6}) {
    SCOPED_TRACE(limit);
    TCoedgeJob j;
    j.job.Param.MaxCommonCount = limit;
    TNestPart* r = j.Rect(20, 10);
    std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 3, 4, 22, 12, 2.0);
    AdjustToCommon(block.get(), j.job.Param);
    ASSERT_FALSE(block->CoedgedGroups().empty());
    for (const auto& g : block->CoedgedGroups()) {
      EXPECT_GE(g->size(), 2u);
      EXPECT_LE(static_cast<std::int32_t>(g->size()), limit);
    }
    // The outline follows the members.
    EXPECT_FALSE(block->GetPolygons()->Empty());
    if (limit == 6) {
      EXPECT_LT(Units(*block), 6);  // fewer units than pairs alone would leave
    }
  }
}

TEST(CoedgeBlock, ExistingGroupsAreRegrouped) {
  TCoedgeJob j;
  j.job.Param.MaxCommonCount = 4;
  TNestPart* r = j.Rect(20, 10);
  // Two pairs that share a cut within each, 2 apart from each other.
  std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 1, 2, 20, 12, 2.0);
  block->AddMember(r, {42, 0}, 0.0);
  block->AddMember(r, {62, 0}, 0.0);
  const TNestedParts& m = block->NestedParts();
  auto groups = std::make_unique<TNestedPartGroupList>();
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[0], m[1]}));
  groups->push_back(std::make_unique<TGroup<TNestedPart*>>(TGroup<TNestedPart*>{m[2], m[3]}));
  block->SetCoedged(std::move(groups));
  AdjustToCommon(block.get(), j.job.Param);
  ASSERT_EQ(block->CoedgedGroups().size(), 1u);
  EXPECT_EQ(block->CoedgedGroups()[0]->size(), 4u);
  // One of the pairs moved as a whole by the gap.
  EXPECT_NEAR(m[1]->Trans().x - m[0]->Trans().x, 20.0, 1e-9);
  EXPECT_NEAR(m[3]->Trans().x - m[2]->Trans().x, 20.0, 1e-9);
  EXPECT_NEAR(m[2]->Trans().x - m[1]->Trans().x, 20.0, 1e-6);
}

TEST(CoedgeBlock, ShapeWithoutSelfCommonEdge) {
  TCoedgeJob j;
  j.job.Param.MaxCommonCount = 6;
  // A 40-gon of radius 10: its edges are shorter than the common-edge minimum.
  TVHPolygonList shape;
  shape.Add(TVHPolygon(CircleRing(10, 10, 10, 40)));
  auto host = std::make_shared<THostPart>(*j.job.Doc().FNestEngine, shape, 1000);
  auto circle = std::make_unique<TNestPart>(&j.job.Doc(), host, false, 0.0, false, false);
  std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), circle.get(), 2, 2, 22, 22, 2.0);
  AdjustToCommon(block.get(), j.job.Param);
  EXPECT_TRUE(block->CoedgedGroups().empty());
  EXPECT_EQ(block->NestedParts()[1]->Trans(), TPoint2D(22, 0));
}

TEST(CoedgeBlock, ErrorPassesOnAfterTheCommonedParts) {
  TCoedgeJob j;
  TNestPart* r = j.Rect(20, 10);
  TNestPartGroup commoned(r, r, 0.0, 0.0, {0, 0}, {20, 0}, true);
  std::unique_ptr<TNestPartBlock> block = GridBlock(j.job.Doc(), r, 1, 3, 22, 12, 2.0);
  TNestedPart* lone = block->AddMember(&commoned, {0, 300}, 0.0);
  // Every line is said to belong to a placed part that is not among the neighbours.
  TNestedPart stranger(nullptr, r, {500, 500}, 0.0);
  const std::int64_t strangerId = stranger.GetID();
  struct TStranger : TAutoCoedgeNFPCalculator {
    std::unique_ptr<TAutoCoedgeNFPCalculator> Inner;
    std::int64_t Id = 0;
    void SetBoundBox(const TRect2D& Box) override { Inner->SetBoundBox(Box); }
    void SetArrayInfo(const TArrayInfo& Info) override { Inner->SetArrayInfo(Info); }
    TArrayInfo GetArrayInfo() override { return Inner->GetArrayInfo(); }
    std::unique_ptr<TAutoCoedgeInfoPack> GetResult() override {
      auto lines = Inner->GetResult();
      for (auto& info : lines->Items()) info.OwnerId = Id;
      return lines;
    }
    std::unique_ptr<TAutoCoedgeInfoPack> GetIllegal() override { return Inner->GetIllegal(); }
    std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult() override { return Inner->GetGroupResult(); }
  };
  TCoedgeCalculatorFactoryGuard guard([&](TNestEngine& E, const TNestGeometricPack& P, IENestPlate* Plate,
                                          double Radian, double MinLength, bool Same) {
    auto c = std::make_unique<TStranger>();
    c->Inner = std::make_unique<TCoedgeNFPCalculator>(E, P, Plate, Radian, MinLength, Same);
    c->Id = strangerId;
    return std::unique_ptr<TAutoCoedgeNFPCalculator>(std::move(c));
  });
  try {
    AdjustToCommon(block.get(), j.job.Param);
    FAIL() << "no error";
  } catch (const ENestError& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find original part!!!");
  }
  ASSERT_EQ(block->CoedgedGroups().size(), 1u);
  EXPECT_EQ(*block->CoedgedGroups()[0], (TGroup<TNestedPart*>{lone}));
  for (TNestedPart* p : block->NestedParts()) EXPECT_EQ(p->Plate(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// A whole block on a plate, checked by the host's checker
// ---------------------------------------------------------------------------------------------

struct TBlockRun {
  std::int32_t Units = 0;
  std::vector<std::string> Faults;
  std::int32_t LargestGroup = 0;
  bool GroupsLinked = true;
};

// Two member rectangles share a cut when their boxes touch along a side for more than 0.05.
bool ShareCut(const TRect2D& a, const TRect2D& b) {
  const double ox = std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin);
  const double oy = std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin);
  return (std::fabs(ox) < 0.01 && oy > 0.05) || (std::fabs(oy) < 0.01 && ox > 0.05);
}

bool Linked(const TGroup<TNestedPart*>& G) {
  std::set<std::size_t> reached{0};
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < G.size(); ++i) {
      if (reached.count(i) != 0) continue;
      for (std::size_t k : reached)
        if (ShareCut(G[i]->BoundBox(), G[k]->BoundBox())) {
          reached.insert(i);
          grew = true;
          break;
        }
    }
  }
  return reached.size() == G.size();
}

TBlockRun RunBlock(std::int32_t MaxCommon, bool All) {
  nlohmann::json jobJson = {
      {"param",
       {{"CanCoedge", true}, {"CoedgeAll", All}, {"CheckSafeGap", All}, {"MaxCommonCount", MaxCommon},
        {"PartGapDist", 10.0}, {"CoedgeMinLength", 5.0}}},
      {"plates", {{{"shape", {{"width", 1010}, {"height", 510}}}, {"amount", 1}}}},
      {"parts", {{{"id", 1}, {"name", "r"}, {"outline", {{"outer", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}}}},
                  {"amount", 24}}}},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-coedge-block-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string jobPath = (dir / "job.json").string();
  std::ofstream(jobPath) << jobJson.dump(1);
  TJob job = ReadJobFile(jobPath);

  TNestEngine engine(false, "test");
  TNestDocument doc(&engine, nullptr, job.Param);
  job.BuildGeometry(engine);
  TNestPart part(&doc, job.Parts[0], false, 0.0, false, false);
  std::unique_ptr<TNestPartBlock> block = GridBlock(doc, &part, 4, 6, 110, 60, 10.0);
  AdjustToCommon(block.get(), job.Param);

  TBlockRun run;
  run.Units = Units(*block);
  for (const auto& g : block->CoedgedGroups()) run.GroupsLinked = run.GroupsLinked && Linked(*g);

  // The block on the plate clear of its margins, written as the result of the job.
  TNestPlate plate(&doc, job.Plates[0]->FOutline, 0.0);
  TNestedParts placed(true);
  TNestedPartGroupList placedGroups;
  block->GenerateNestedPartsAndCoedgeInfo(&plate, TPoint2D(20, 20), 0.0, placed, &placedGroups);
  plate.PlaceNestedParts(placed, false);
  nlohmann::json parts = nlohmann::json::array();
  for (const TNestedPart* p : placed)
    parts.push_back({{"part", 1}, {"x", p->Trans().x}, {"y", p->Trans().y}, {"rotation", p->GetAngle()},
                     {"mirrored", false}});
  nlohmann::json result = {{"summary", ""},
                           {"status", {{"IsNoResult", false}, {"flags", nlohmann::json::array()}}},
                           {"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.0}, {"parts", parts}}}},
                           {"unplaced", nlohmann::json::array()}};
  const std::string resultPath = (dir / "result.json").string();
  std::ofstream(resultPath) << result.dump(1);
  plate.RemoveAll(false, false);

  const nlohmann::json readBack = nlohmann::json::parse(std::ifstream(resultPath));
  run.Faults = CheckResult(job, readBack);
  for (const TSharedCutFigures& f : SharedCutFigures(job, readBack)) run.LargestGroup = std::max(run.LargestGroup, f.LargestGroup);
  std::filesystem::remove_all(dir);
  return run;
}

TEST(CoedgeBlock, WholeBlockPassesTheHostCheck) {
  const TBlockRun pairs = RunBlock(2, false);
  const TBlockRun six = RunBlock(6, false);
  const TBlockRun all = RunBlock(2, true);
  for (const TBlockRun* r : {&pairs, &six, &all}) {
    for (const std::string& f : r->Faults) ADD_FAILURE() << f;
    EXPECT_TRUE(r->GroupsLinked);
  }
  EXPECT_LE(pairs.LargestGroup, 2);
  EXPECT_GE(pairs.LargestGroup, 2);
  EXPECT_LE(six.LargestGroup, 6);
  EXPECT_LT(pairs.Units, 24);
  EXPECT_LT(all.Units, pairs.Units);
}

}  // namespace
}  // namespace quorvan::test
