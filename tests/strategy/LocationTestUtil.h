// Strategy test helpers for the location, angle and shape choice: a driver whose placement is a
// scatter double (the bottom-left point of the feasible region, scored by average height), with
// recording and switchable seams, and a fixture of one rectangular plate and one input part.
#pragma once

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "engine/NestEngine.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/JobTestUtil.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/PlateTestUtil.h"
#include "jobmodel/parts/PartShapes.h"
#include "jobmodel/results/TaskInfo.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/Clock.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/UtilStrategy.h"

namespace quorvan::test {

// An input part whose rotation limit, fill ratio and lock a test sets; with FailOffThread it has
// no pack on any thread but the one that made it (so a region thread fails while the driver
// succeeds).
class TLocationPart : public TNestPart {
 public:
  TLocationPart(TNestDocument* doc, std::shared_ptr<INestPart> host)
      : TNestPart(doc, std::move(host), false, 0.0, false, false), FOwner(std::this_thread::get_id()) {}
  void SetRotLimit(std::int32_t v) { FRotLimit = v; }
  void SetFill(double v) { FFillRatio = v; }
  TNestGeometricPack* GetGeometricInfo() override {
    if (NoPack || (FailOffThread.load() && std::this_thread::get_id() != FOwner)) return nullptr;
    return TNestPart::GetGeometricInfo();
  }
  std::atomic<bool> FailOffThread{false};
  bool NoPack = false;

 private:
  std::thread::id FOwner;
};

// A group of copies of one shape placed at the given translations, with an amount of its own.
class TLocationGroup : public TNestPartGroup {
 public:
  TLocationGroup(TNestDocument* doc, TNestPartShape* member, const TVPoint2DList& at, std::int32_t amount)
      : TNestPartGroup(doc, member->GetGapDist()), FAmount(amount) {
    for (const TPoint2D& t : at) AddMember(member, t, 0.0);
    RenewShape();
  }
  std::int32_t GetAmount() override { return FAmount; }
  std::int32_t GetTotal() override { return FAmount; }
  std::int32_t FAmount;
};

// The driver with a scatter double and recorded calls.
class TLocationStrategy : public TUtilStrategy {
 public:
  using TUtilStrategy::TUtilStrategy;

  struct TCall {
    double Angle;
    std::uint8_t Mode;
    bool LastRot;
    std::int32_t Count;
    bool HadPrevious;
    TArrayInfo Info;
  };

  TVPoint2DList DoScatterNest(TArrayInfo& ArrayInfo, TNestPartShape*, double Angle, std::int32_t Count,
                              const TVPoint2DList* Transes) override {
    Calls.push_back({Angle, FUseRegular, FIsLastRot, Count, Transes != nullptr && !Transes->empty(), ArrayInfo});
    if (FCurrNfps->empty()) return {};
    // Bottom-left vertex of the region; a second ask shifts it by one unit to the right.
    TIntPoint best = (*FCurrNfps)[0][0][0];
    for (const TPaths& region : *FCurrNfps)
      for (const TIntPoint& p : region[0])
        if (p.Y < best.Y || (p.Y == best.Y && p.X < best.X)) best = p;
    TPoint2D t = TPathUtils::CreatePoint2D(best);
    if (Transes != nullptr && !Transes->empty()) t.x += 1.0;
    return {t};
  }

  bool SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes, TSchemeInfo& Info) override {
    Info.NestAngle = Angle;
    Info.CurrAMount = Shape->GetAmount() - static_cast<std::int32_t>(Transes.size()) * FCurrPlate->Ratio();
    FNodeVisited = -1;
    if (!Visited.empty()) {
      FNodeVisited = Visited.front();
      Visited.pop_front();
    }
    if (Transes.empty()) return false;
    const double h = Shape->BoundBoxOfAngle(Angle).Height();
    double sum = 0.0;
    for (const TPoint2D& t : Transes) sum += t.y + h;
    Info.AvgHeight = sum / static_cast<double>(Transes.size());
    Info.AbsHeight = Info.AvgHeight;
    if (Accept) return Accept(Angle);
    return Info.AvgHeight < FGravAvgHeight;
  }

  bool GroupSchemeEvaluate(TNestPartGroup* Group, double Angle, const TVPoint2DList& Transes,
                           TSchemeInfo& Info) override {
    return SchemeEvaluate(Group, Angle, Transes, Info);
  }

  double CalcTiltAngle(const TVPolyline2D&, const TRect2D&) override { return Tilt; }
  bool PairGroupIsSamePart(TNestPartGroup*) override { return PairSame; }
  TNestPartShape* PairGroupFirstMember(TNestPartGroup*) override { return PairMember; }
  double PairGroupLeftPartAngle(TNestPartGroup*) override { return PairLeftAngle; }
  bool PairGroupIsLROverlap(TNestPartGroup*, double) override { return PairOverlap; }
  double PairGroupScore(TNestPartGroup*) override { return PairScore; }
  double PairGroupArrayScore(TNestPartGroup*, double) override { return PairArrayScore; }

  std::vector<TCall> Calls;
  std::deque<std::int32_t> Visited;       // FNodeVisited of the next scores (-1 when empty)
  std::function<bool(double)> Accept;     // by angle; default: lower average height wins
  double Tilt = -1.0;
  bool PairSame = false;
  TNestPartShape* PairMember = nullptr;
  double PairLeftAngle = -1.0;
  bool PairOverlap = false;
  double PairScore = 0.0;
  double PairArrayScore = 1.0;
};

// One W × H rectangular plate and one input part w × h of the given amount, with the driver on
// them and the plate current.
struct TLocationFixture {
  explicit TLocationFixture(double w = 10, double h = 5, std::int32_t amount = 4, double W = 100, double H = 50,
                            TNsParam param = TNsParam())
      : Job(param) {
    TUtilStrategy::FIteratedCount.store(0);
    TUtilStrategy::FGoBreak.store(false);
    Host = std::make_shared<THostPart>(Job.Engine, RectList(0, 0, w, h), amount);
    Part = std::make_unique<TLocationPart>(&Job.Doc, Host);
    Plate = RectPlate(Job.Doc, W, H);
    Parts.Add(Part.get());
    Plates.Add(Plate.get());
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, nullptr, Job.Param);
    Add = std::make_unique<TAddStrategy>(&Job.Doc, Job.Param, nullptr, nullptr);
    S = std::make_unique<TLocationStrategy>(&Job.Doc, Add.get(), Task.get());
    S->FCurrPlate = Plate.get();
    S->UpdateCurrentPlateSize();
    S->FAutoNestCount = 0;
    S->FGravAvgHeight = std::numeric_limits<double>::max();
  }
  ~TLocationFixture() {
    S.reset();
    Add.reset();
  }
  std::int64_t EngineCalls() const { return Job.Engine.GetStatistics().CalcPartPackAllNFPCount; }
  // Places a w × h input part with its lower left corner at the plate's origin.
  void PlaceCornerPart(double w, double h) {
    Other = RectPart(Job.Doc, w, h, 1);
    Placed = std::make_unique<TNestedPart>(Plate.get(), Other.get(), TPoint2D(0, 0), 0.0);
    Plate->AddNestedPart(Placed.get(), false);
    S->UpdateCurrentPlateSize();
  }

  TFakeClock Clock{1000};
  TClockGuard Guard{&Clock};
  TJobModelScope Scope;
  TJobFixture Job;
  std::shared_ptr<THostPart> Host;
  std::unique_ptr<TLocationPart> Part;
  // A part placed by a test (freed after the plate that lists it).
  std::unique_ptr<TNestPart> Other;
  std::unique_ptr<TNestedPart> Placed;
  std::unique_ptr<TNestPlate> Plate;
  TNestPartShapes Parts;
  TNestPlates Plates;
  std::unique_ptr<TNestingTaskInfo> Task;
  std::unique_ptr<TAddStrategy> Add;
  std::unique_ptr<TLocationStrategy> S;
};

}  // namespace quorvan::test
