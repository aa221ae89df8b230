// Strategy-driver test helpers: a job (fake clock, engine, document, shapes, plates, task, add
// strategy) and a strategy subclass with fake scatter operations and a scriptable part treatment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/ShapeListTestUtil.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/rtl/Clock.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {

class TTestStrategy : public TUtilStrategy {
 public:
  using TUtilStrategy::TUtilStrategy;
  using TUtilStrategy::ClassifyTask;

  // The treatment: by default "not treated" (6). PartEnough may be set.
  std::function<std::int32_t(TTestStrategy&, TNestPartShape*, bool& PartEnough)> OnTreat;
  std::vector<TNestPartShape*> Treated;
  TVPoint2DList ScatterAnswer;
  std::int32_t LastScatterCount = 0;

  TVPoint2DList DoScatterNest(TArrayInfo&, TNestPartShape*, double, std::int32_t Count, const TVPoint2DList*) override {
    LastScatterCount = Count;
    return ScatterAnswer;
  }
  bool SchemeEvaluate(TNestPartShape*, double Angle, const TVPoint2DList& Transes, TSchemeInfo& Info) override {
    Info.NestAngle = Angle;
    return !Transes.empty();
  }
  bool GroupSchemeEvaluate(TNestPartGroup*, double Angle, const TVPoint2DList& Transes, TSchemeInfo& Info) override {
    Info.NestAngle = Angle;
    return !Transes.empty();
  }
  std::int32_t TreatOnePart(TNestPartShape* Shape, std::int32_t& Counter, bool& PartEnough) override {
    Treated.push_back(Shape);
    if (OnTreat) return OnTreat(*this, Shape, PartEnough);
    return TUtilStrategy::TreatOnePart(Shape, Counter, PartEnough);
  }

  // Registers a decision of one copy of the shape on the current plate (not placed in the engine)
  // and counts it as placed.
  TResultTree* PlaceOne(TNestPartShape* Shape, double Lost = 1.0) {
    auto decide = std::make_unique<TNestedPart>(FCurrPlate, Shape, TPoint2D(), 0.0);
    auto parts = std::make_unique<TNestedParts>(true);
    parts->Add(std::make_unique<TNestedPart>(FCurrPlate, Shape, TPoint2D(), 0.0));
    TResultTree* node = NestTree()->RegisterPlaceResult(decide, parts, FAutoNestCount, -1, Lost);
    Shape->AddAmountWithMirror(-1);
    FCompleteCount += 1;
    return node;
  }
};

// A test logger that keeps its lines.
class TKeepLogger : public TTestLogger {
 public:
  void Send(const std::string& text) override { Lines.push_back(text); }
  void SendError(const std::string& text) override { Lines.push_back("[Error] " + text); }
  std::vector<std::string> Lines;
};

struct TProgressLine {
  std::string Text;
  std::int32_t Max;
  std::int32_t Pos;
};

// A job on a fake clock. Members are freed in reverse order: strategy, add strategy, task, lists,
// plates, shapes, document.
struct TStrategyJob {
  explicit TStrategyJob(TNsParam param = TNsParam()) : Param(std::move(param)) {
    TUtilStrategy::FIteratedCount.store(0);
    TUtilStrategy::FGoBreak.store(false);
  }
  ~TStrategyJob() {
    Strategy.reset();
    Add.reset();
  }

  // A w × h rectangle shape with amount (and total) n, fill 1 and class 2, placed last in the order.
  TListShape& Shape(double w, double h, std::int32_t n) {
    auto s = std::make_unique<TListShape>(&Doc(), w, h);
    s->Counts(n, n);
    TListShape& ref = *s;
    Parts.Add(s.get());
    Owned.push_back(std::move(s));
    return ref;
  }
  // An input part w × h with amount n.
  TNestPart& Part(double w, double h, std::int32_t n) {
    auto p = RectPart(Doc(), w, h, n);
    TNestPart& ref = *p;
    Parts.Add(p.get());
    Owned.push_back(std::move(p));
    return ref;
  }
  TNestPlate* Plate(double w, double h) {
    PlateObjs.push_back(RectPlate(Doc(), w, h));
    Plates.Add(PlateObjs.back().get());
    return PlateObjs.back().get();
  }
  // The document (made on first use with the parameters as they stand); its progress callback
  // keeps the reports in Progress.
  TNestDocument& Doc() {
    if (!DocPtr) {
      Engine = std::make_unique<TNestEngine>(false, "test");
      DocPtr = std::make_unique<TNestDocument>(
          Engine.get(),
          [this](const std::string& text, std::int32_t max, std::int32_t pos) {
            Progress.push_back({text, max, pos});
          },
          Param);
    }
    return *DocPtr;
  }
  // Builds the task, the add strategy and the strategy.
  TTestStrategy& Build() {
    Doc();
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, Presets, Param);
    Add = std::make_unique<TAddStrategy>(&Doc(), Param, nullptr, nullptr);
    Strategy = std::make_unique<TTestStrategy>(&Doc(), Add.get(), Task.get());
    return *Strategy;
  }

  TFakeClock Clock{1000};
  TClockGuard Guard{&Clock};
  TNsParam Param;
  std::vector<TProgressLine> Progress;
  std::unique_ptr<TNestEngine> Engine;
  std::unique_ptr<TNestDocument> DocPtr;
  std::vector<std::unique_ptr<TNestPartShape>> Owned;
  std::vector<std::unique_ptr<TNestPlate>> PlateObjs;
  TNestPartShapes Parts;
  TNestPlates Plates;
  const TNestedPartParamList* Presets = nullptr;  // borrowed; the task's preset list
  std::unique_ptr<TNestingTaskInfo> Task;
  std::unique_ptr<TAddStrategy> Add;
  std::unique_ptr<TTestStrategy> Strategy;
};

}  // namespace quorvan::test
