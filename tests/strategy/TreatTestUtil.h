// Test helpers for treating and placing one part: a driver on the location test's scatter double
// whose placement, free-angle nest, remnant columns, suite count, smart rotation and scatter can
// be scripted, and a fixture of one rectangular plate with one or more input parts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "strategy/LocationTestUtil.h"

namespace quorvan::test {

// An input part whose rotation count a test sets.
class TTreatPart : public TLocationPart {
 public:
  using TLocationPart::TLocationPart;
  void SetRotCountValue(std::int32_t v) { FRotCount = v; }
  void SetFeature(std::uint8_t v) { FShapeFeature = v; }
  void SetPriorityValue(std::int32_t v) { FPriority = v; }
};

class TTreatStrategy : public TLocationStrategy {
 public:
  using TLocationStrategy::TLocationStrategy;

  std::int32_t TryPlaceOnePart(TNestPartShape* Shape, std::int32_t Tries) override {
    PlaceTries.push_back(Tries);
    if (OnPlace) return OnPlace(Shape, Tries);
    return TUtilStrategy::TryPlaceOnePart(Shape, Tries);
  }
  double TryArbitraryNest(TNestPartShape*, std::int32_t Tries) override {
    ArbitraryTries.push_back(Tries);
    return -1.0;
  }
  double GetMinRemnant(double, double, double, double, std::int32_t& First, std::int32_t& Second) override {
    ++MinRemnantCalls;
    First = HeightColumns;
    Second = WidthColumns;
    return MinRemnant;
  }
  std::int32_t CalcCurrentSuite() override { return Suite; }
  bool GetSmartRotation(TNestPartShape*, std::int32_t Step, std::int32_t, std::int32_t& Angle) override {
    SmartStep = Step;
    if (SmartThrows) throw ENestError("smart rotation failed");
    if (!Smart) return false;
    Angle = *Smart;
    return true;
  }
  bool IsUdfGroup(TNestPartShape* Shape) override { return UdfGroups || TUtilStrategy::IsUdfGroup(Shape); }
  TVPoint2DList DoScatterNest(TArrayInfo& Info, TNestPartShape* Shape, double Angle, std::int32_t Count,
                              const TVPoint2DList* Transes) override {
    if (ScatterThrows) throw ENestError("scatter failed");
    if (FixedScatter) return *FixedScatter;
    return TLocationStrategy::DoScatterNest(Info, Shape, Angle, Count, Transes);
  }
  // The double's score, with the line right of the candidate as the scatter placement leaves it.
  bool SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes, TSchemeInfo& Info) override {
    double right = 0.0;
    const TRect2D box = Shape->BoundBoxOfAngle(Angle);
    for (const TPoint2D& t : Transes) right = std::max(right, t.x + box.xmax);
    FNestingLineRight = right;
    return TLocationStrategy::SchemeEvaluate(Shape, Angle, Transes, Info);
  }
  bool GetBlockFacts(TNestPartShape* Shape, TBlockFacts& Facts) override {
    // Inside the registration: the parts are on the plate by then.
    if (FactsThrow && !FCurrPlate->NestedParts().Empty()) throw ENestError("facts failed");
    return TUtilStrategy::GetBlockFacts(Shape, Facts);
  }

  std::function<std::int32_t(TNestPartShape*, std::int32_t)> OnPlace;
  std::vector<std::int32_t> PlaceTries;
  std::vector<std::int32_t> ArbitraryTries;
  double MinRemnant = -1.0;
  std::int32_t HeightColumns = 0, WidthColumns = 0, MinRemnantCalls = 0;
  std::int32_t Suite = 1;
  std::optional<std::int32_t> Smart;
  bool SmartThrows = false;
  std::int32_t SmartStep = -1;
  bool UdfGroups = false;
  bool ScatterThrows = false;
  std::optional<TVPoint2DList> FixedScatter;
  bool FactsThrow = false;
};

// A W × H rectangular plate and input parts (w, h, amount), the driver on them, the plate current.
struct TTreatFixture {
  struct TPartSpec {
    double W, H;
    std::int32_t Amount;
  };
  explicit TTreatFixture(std::vector<TPartSpec> specs = {{10, 5, 4}}, double W = 100, double H = 50,
                         TNsParam param = TNsParam())
      : Job(param) {
    TUtilStrategy::FIteratedCount.store(0);
    TUtilStrategy::FGoBreak.store(false);
    for (const TPartSpec& s : specs) {
      Hosts.push_back(std::make_shared<THostPart>(Job.Engine, RectList(0, 0, s.W, s.H), s.Amount));
      PartObjs.push_back(std::make_unique<TTreatPart>(&Job.Doc, Hosts.back()));
      Parts.Add(PartObjs.back().get());
    }
    Plate = RectPlate(Job.Doc, W, H);
    Plates.Add(Plate.get());
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, nullptr, Job.Param);
    Add = std::make_unique<TAddStrategy>(&Job.Doc, Job.Param, nullptr, nullptr);
    S = std::make_unique<TTreatStrategy>(&Job.Doc, Add.get(), Task.get());
    S->FCurrPlate = Plate.get();
    S->UpdateCurrentPlateSize();
    Add->FAreaEnlighten->RegisterPlate(Plate.get());
    S->FAutoNestCount = 0;
    S->FPartIdx = 0;
    S->FGravAvgHeight = std::numeric_limits<double>::max();
  }
  // The plate lets go of its placed parts before the tree that owns them goes.
  ~TTreatFixture() {
    Plate->RemoveAll(false, false);
    S.reset();
    Add.reset();
  }
  TTreatPart& Part(std::size_t i = 0) { return *PartObjs[i]; }
  std::int64_t EngineCalls() const { return Job.Engine.GetStatistics().CalcPartPackAllNFPCount; }

  TFakeClock Clock{1000};
  TClockGuard Guard{&Clock};
  TJobModelScope Scope;
  TJobFixture Job;
  std::vector<std::shared_ptr<THostPart>> Hosts;
  std::vector<std::unique_ptr<TTreatPart>> PartObjs;
  // Parts a test places by hand (freed after the plate that lists them).
  std::vector<std::unique_ptr<TNestPart>> Others;
  std::vector<std::unique_ptr<TNestedPart>> Placed;
  std::unique_ptr<TNestPlate> Plate;
  TNestPartShapes Parts;
  TNestPlates Plates;
  std::unique_ptr<TNestingTaskInfo> Task;
  std::unique_ptr<TAddStrategy> Add;
  std::unique_ptr<TTreatStrategy> S;
};

}  // namespace quorvan::test
