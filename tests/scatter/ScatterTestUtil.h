// Scatter-placement test helpers: a job on a fake clock with a scatter strategy whose later
// stages are fakes that count their calls, and builders of feasible regions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/ShapeListTestUtil.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/rtl/Clock.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/ResultManager.h"

namespace quorvan::test {

// The using declarations make members of the strategy callable from tests. The overrides below
// step into its virtual stages, so a test can run the real flow and still see which stages were
// reached.
class TTestScatter : public TScatterStrategy {
 public:
  using TScatterStrategy::TScatterStrategy;
  using TScatterStrategy::EntryZeroStart;
  using TScatterStrategy::FindAlterStart;
  using TScatterStrategy::LargestPieceStarts;
  using TScatterStrategy::RotLimitedStart;
  using TScatterStrategy::BandTopLeftStart;
  using TScatterStrategy::ChecksAfterFinalArray;
  using TScatterStrategy::SeveralLeftStarts;
  using TScatterStrategy::SingleLeftStart;
  using TScatterStrategy::SmallPieceStart;
  using TScatterStrategy::TryAlterStart;
  using TScatterStrategy::TScatterCall;
  // Placement verdicts.
  using TScatterStrategy::AddGoodOptions;
  using TScatterStrategy::NearlyFullRules;
  using TScatterStrategy::RoomLeftRules;
  using TScatterStrategy::TVerdictCall;
  using TScatterStrategy::AddGroupOptions;
  using TScatterStrategy::TGroupVerdictCall;
  // Array refinements.
  using TScatterStrategy::ColumnCall;
  using TScatterStrategy::RemnantStripCase;
  using TScatterStrategy::RowThroughSeed;
  using TScatterStrategy::ShiftColumn;
  using TScatterStrategy::UpdateMoveStep;
  using TScatterStrategy::TArrayWalk;
  using TScatterStrategy::TColumnCall;
  using TScatterStrategy::RefineColumnSecondStage;

  // Holes and special anchors.
  using TScatterStrategy::HoleArrays;
  using TScatterStrategy::NestInHoleNfps;

  // Returned by the second start as long as RealSecondStart is false; left empty, it means the
  // second start finds nothing.
  TVPoint2DList SecondStartAnswer;
  bool RealSecondStart = false;  // run the second start itself instead of the answer
  // The counters start at zero with each strategy object, so a new Build starts them afresh.
  int HoleCalls = 0;
  int SecondStartCalls = 0;
  // ArrayNest answers an empty list on these calls (1 the first), and records every count asked.
  std::vector<int> EmptyArrays;
  std::vector<std::int32_t> ArrayCounts;

  TVPoint2DList ArrayNest(const TPaths& Paths, const TArrayInfo& ArrayInfo, TNestPartShape* Shape, std::int32_t Count,
                          std::uint8_t CornerMode, std::uint8_t ArrayMode, bool Refine) override {
    // Recorded before the check, so calls answered with an empty list count too and the list's
    // size is the number of the current call. With EmptyArrays = {2}, the first call runs the real
    // code, the second returns nothing and the third is real again.
    ArrayCounts.push_back(Count);
    const int call = static_cast<int>(ArrayCounts.size());
    for (int e : EmptyArrays) {
      if (e == call) return {};
    }
    return TScatterStrategy::ArrayNest(Paths, ArrayInfo, Shape, Count, CornerMode, ArrayMode, Refine);
  }
  // Calls the base stage by its qualified name, which bypasses the override below and leaves
  // HoleCalls unchanged.
  TVPoint2DList NestIntoHolesStage(TScatterCall& Call) { return TScatterStrategy::NestIntoHoles(Call); }

 protected:
  TVPoint2DList NestIntoHoles(TScatterCall& Call) override {
    ++HoleCalls;
    return TScatterStrategy::NestIntoHoles(Call);
  }
  TVPoint2DList AnotherStartNest(TScatterCall& Call, const TVPoint2DList& Previous) override {
    ++SecondStartCalls;
    return RealSecondStart ? TScatterStrategy::AnotherStartNest(Call, Previous) : SecondStartAnswer;
  }
};

// A rectangle shape whose rotation limit a test sets.
class TScatterShape : public TListShape {
 public:
  using TListShape::TListShape;
  void SetRotLimitValue(std::int32_t n) { FRotLimit = n; }
};

// The corners run counter-clockwise when x0 < x1 and y0 < y1, and the first is not repeated at the
// end.
inline TPath IntRect(double x0, double y0, double x1, double y1) {
  return {{ToIntCoord(x0), ToIntCoord(y0)}, {ToIntCoord(x1), ToIntCoord(y0)}, {ToIntCoord(x1), ToIntCoord(y1)},
          {ToIntCoord(x0), ToIntCoord(y1)}};
}
// Keeps the order of the points as given, so the caller decides the orientation.
inline TPath IntPath(std::initializer_list<TPoint2D> pts) {
  TPath p;
  for (const TPoint2D& q : pts) p.emplace_back(ToIntCoord(q.x), ToIntCoord(q.y));
  return p;
}

// Use it in this order: set Param, add shapes and parts, call Build, then place, decide or set a
// region. The members are declared so that whatever is used by others is destroyed after them.
struct TScatterJob {
  // These two are static and outlive a test, so a break flag left set by one would reach the next.
  TScatterJob() {
    TUtilStrategy::FIteratedCount.store(0);
    TUtilStrategy::FGoBreak.store(false);
  }
  // The strategy was built on Add and goes first, while the task, the plates and the document
  // still exist.
  ~TScatterJob() {
    Strategy.reset();
    Add.reset();
  }

  // Built on first use from Param as it stands then. Shape, Part and Build all come through here.
  TNestDocument& Doc() {
    if (!DocPtr) {
      Engine = std::make_unique<TNestEngine>(false, "test");
      DocPtr = std::make_unique<TNestDocument>(Engine.get(), nullptr, Param);
    }
    return *DocPtr;
  }
  TScatterShape& Shape(double w, double h, std::int32_t n) {
    auto s = std::make_unique<TScatterShape>(&Doc(), w, h);
    s->Counts(n, n);
    TScatterShape& ref = *s;
    // Parts gets the raw pointer before the move, which leaves s null. The object itself does not
    // move, so the returned reference stays valid while Owned holds it.
    Parts.Add(s.get());
    Owned.push_back(std::move(s));
    return ref;
  }
  TNestPart& Part(double w, double h, std::int32_t n) {
    auto p = RectPart(Doc(), w, h, n);
    TNestPart& ref = *p;
    Parts.Add(p.get());
    Owned.push_back(std::move(p));
    return ref;
  }
  // Builds the strategy on a w × h plate, made the current plate.
  TTestScatter& Build(double w, double h) {
    Doc();
    PlateObjs.push_back(RectPlate(Doc(), w, h));
    Plates.Add(PlateObjs.back().get());
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, nullptr, Param);
    Add = std::make_unique<TAddStrategy>(&Doc(), Param, nullptr, nullptr);
    Strategy = std::make_unique<TTestScatter>(&Doc(), Add.get(), Task.get());
    // The current plate has to be set before UpdateCurrentPlateSize, which works on it.
    Strategy->FCurrPlate = PlateObjs.back().get();
    Strategy->UpdateCurrentPlateSize();
    return *Strategy;
  }
  // The plate of the latest Build; without one the vector is empty and must not be read.
  TNestPlate& Plate() { return *PlateObjs.back(); }
  // Places a copy of the shape on the plate (not in the engine).
  void PlaceOnPlate(TNestPartShape* s, const TPoint2D& at) {
    Plate().AddNestedPart(Placed.Add(std::make_unique<TNestedPart>(nullptr, s, at, 0.0)), false);
  }
  // Registers a decision of the shape at the angle in the result tree; the new node is current.
  void Decide(TNestPartShape* s, double radian) {
    TResultManager& mgr = *Add->FResultManager;
    // Branches off the root, so the decision does not hang below an earlier one. Add and Strategy
    // exist only after Build.
    mgr.StartNewBranch(mgr.FRoot, false);
    auto decide = std::make_unique<TNestedPart>(Strategy->FCurrPlate, s, TPoint2D(), radian);
    auto parts = std::make_unique<TNestedParts>(true);
    parts->Add(std::make_unique<TNestedPart>(Strategy->FCurrPlate, s, TPoint2D(), radian));
    mgr.RegisterPlaceResult(decide, parts, 0, -1, 1.0);
  }
  // Replaces the contents of the strategy's region list, while the list object itself stays the
  // same.
  void Region(TPathsList pieces) { *Strategy->FCurrNfps = std::move(pieces); }

  // Declared before Guard, which holds its address and must be destroyed first.
  TFakeClock Clock{1000};
  TClockGuard Guard{&Clock};
  TNsParam Param;
  std::unique_ptr<TNestEngine> Engine;
  std::unique_ptr<TNestDocument> DocPtr;
  // Declared after the document, so the shapes are destroyed before it.
  std::vector<std::unique_ptr<TNestPartShape>> Owned;
  TNestedParts Placed{true};
  std::vector<std::unique_ptr<TNestPlate>> PlateObjs;
  TNestPartShapes Parts;
  TNestPlates Plates;
  std::unique_ptr<TNestingTaskInfo> Task;
  std::unique_ptr<TAddStrategy> Add;
  std::unique_ptr<TTestScatter> Strategy;
};

}  // namespace quorvan::test
