// Test helpers for the group choice, the option replay and the user-defined groups first: a driver
// whose group tries, group locations and group treatments can be scripted and are recorded, groups
// with set scores, and a fixture of one rectangular plate with input parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "jobmodel/groups/UdfGroup.h"
#include "strategy/TreatTestUtil.h"

namespace quorvan::test {

// A group of copies of one shape whose score a test sets (0: computed).
class TScoredGroup : public TLocationGroup {
 public:
  using TLocationGroup::TLocationGroup;
  void SetScoreValue(double v) { FScore = v; }
};

// A free-rotation pair of one shape whose score and reference score a test sets.
class TScoredFreeRot : public TFreeRotGroup {
 public:
  TScoredFreeRot(TNestPartShape* member, const TPoint2D& second)
      : TFreeRotGroup(member, member, 0.0, 0.0, TPoint2D(0, 0), second, false) {}
  void SetScoreValue(double v) { FScore = v; }
  double GetOriScore() override { return Ori ? *Ori : TFreeRotGroup::GetOriScore(); }
  std::optional<double> Ori;
};

class TGroupStrategy : public TTreatStrategy {
 public:
  using TTreatStrategy::TTreatStrategy;

  struct TTry {
    TNestPartGroup* Group;
    std::int32_t Index;
  };
  std::int32_t TryGroupRotation(TNestPartGroup* Group, std::int32_t i, std::int32_t& Decided) override {
    Tries.push_back({Group, i});
    return OnTry ? OnTry(Group, i, Decided) : -1;
  }
  std::int32_t ChooseGroupLocation(TNestPartGroup* Group, std::int32_t i, TVPoint2DList& List) override {
    ++LocationCalls;
    if (OnLocation) return OnLocation(Group, i, List);
    return TUtilStrategy::ChooseGroupLocation(Group, i, List);
  }
  std::uint8_t TreatOneGroup(TNestPartGroup* Group, bool& Enough) override {
    Treated.push_back({Group, FTreatMode});
    if (OnTreat) return OnTreat(Group);
    return TUtilStrategy::TreatOneGroup(Group, Enough);
  }
  // Commits the group with n translations (as a scored try that wins).
  void Commit(TNestPartGroup* Group, std::size_t n) {
    FDecideShape = Group;
    FTranses->assign(n, TPoint2D(0, 0));
  }

  std::vector<TTry> Tries;
  std::function<std::int32_t(TNestPartGroup*, std::int32_t, std::int32_t&)> OnTry;
  std::int32_t LocationCalls = 0;
  std::function<std::int32_t(TNestPartGroup*, std::int32_t, TVPoint2DList&)> OnLocation;
  struct TTreat {
    TNestPartGroup* Group;
    std::uint8_t Mode;
  };
  std::vector<TTreat> Treated;
  std::function<std::uint8_t(TNestPartGroup*)> OnTreat;
};

// The treatment fixture with the scripted group driver in place of the treatment driver.
struct TGroupFixture : TTreatFixture {
  explicit TGroupFixture(std::vector<TPartSpec> specs = {{10, 5, 40}}, double W = 100, double H = 50,
                         TNsParam param = TNsParam())
      : TTreatFixture(std::move(specs), W, H, param) {
    S.reset();
    Add = std::make_unique<TAddStrategy>(&Job.Doc, Job.Param, nullptr, nullptr);
    auto g = std::make_unique<TGroupStrategy>(&Job.Doc, Add.get(), Task.get());
    G = g.get();
    S = std::move(g);
    TUtilStrategy::FGoBreak.store(false);
    S->FCurrPlate = Plate.get();
    S->UpdateCurrentPlateSize();
    Add->FAreaEnlighten->RegisterPlate(Plate.get());
    S->FAutoNestCount = 0;
    S->FPartIdx = 0;
    S->FGravAvgHeight = std::numeric_limits<double>::max();
  }
  TGroupCluster& Cluster(std::size_t i = 0) { return *Add->FPartGroupDict->Groups(&Part(i)); }
  // A regular group of two copies of part i side by side, with the score given.
  TScoredGroup* AddRegular(double score, std::size_t i = 0) {
    auto g = std::make_unique<TScoredGroup>(&Job.Doc, &Part(i), TVPoint2DList{{0, 0}, {Part(i).GetWidth(), 0}}, 40);
    g->SetScoreValue(score);
    return static_cast<TScoredGroup*>(Cluster(i).RegularGroups().Add(std::move(g)));
  }
  // A user-defined group of one copy of part i.
  std::unique_ptr<TUdfGroup> Udf(std::size_t i, std::int32_t origin = 0) {
    TUdfNestedGroup nested;
    nested.push_back(TNestedPartParam(static_cast<std::int32_t>(i), TPoint2D(0, 0), 0.0));
    return std::make_unique<TUdfGroup>(nested, Parts, 0, origin, false);
  }

  TGroupStrategy* G = nullptr;
};

}  // namespace quorvan::test
