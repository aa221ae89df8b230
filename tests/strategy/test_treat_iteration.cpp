// One whole iteration on the real engine and the real scatter placement: parts are treated and
// placed, registered, and the iteration files one result. The scatter's own verdict comes later,
// so the driver here scores candidates by their average height (lower wins).
#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include "jobmodel/plates/NestPlate.h"
#include "platform/geometry/PathUtils.h"
#include "platform/log/ErrorLog.h"
#include "scatter/ScatterStrategy.h"
#include "strategy/results/ResultManager.h"
#include "strategy/TreatTestUtil.h"
#include "../bench/InstanceLoader.h"

#include <filesystem>

namespace quorvan::test {
namespace {

// Stands in for the scatter's own judgement: SchemeEvaluate ranks candidates by height, while
// TryPlaceOnePart still runs the base placement and only counts its successes.
class TScoredScatter : public TScatterStrategy {
 public:
  using TScatterStrategy::TScatterStrategy;
  // Returning true accepts the candidate, which needs an average height strictly below
  // FGravAvgHeight, so a tie loses. An empty candidate is refused before the division by its size,
  // with the angle and remaining amount already filled in.
  bool SchemeEvaluate(TNestPartShape* Shape, double Angle, const TVPoint2DList& Transes, TSchemeInfo& Info) override {
    Info.NestAngle = Angle;
    // Each translation uses up Ratio() copies: with 6 copies left, 4 translations and a ratio of
    // 1, 2 remain.
    Info.CurrAMount = Shape->GetAmount() - static_cast<std::int32_t>(Transes.size()) * FCurrPlate->Ratio();
    FNodeVisited = -1;
    if (Transes.empty()) return false;
    const TRect2D box = Shape->BoundBoxOfAngle(Angle);
    double sum = 0.0, right = 0.0;
    for (const TPoint2D& t : Transes) {
      // The height of a copy is its top edge. Two copies of a box 10 high, standing at y 0 and y
      // 10, have tops 10 and 20 and average 15.
      sum += t.y + box.ymax;
      right = std::max(right, t.x + box.xmax);
    }
    Info.AvgHeight = Info.AbsHeight = sum / static_cast<double>(Transes.size());
    FNestingLineRight = right;
    return Info.AvgHeight < FGravAvgHeight;
  }
  std::int32_t TryPlaceOnePart(TNestPartShape* Shape, std::int32_t Tries) override {
    const std::int32_t before = FCompleteCount;
    const std::int32_t r = TScatterStrategy::TryPlaceOnePart(Shape, Tries);
    // A call counts once however many copies it places, so the count can be compared with the
    // depth of the result tree rather than with the number of parts.
    if (FCompleteCount > before) ++Registrations;
    return r;
  }
  std::int32_t Registrations = 0;
};

struct TIterationJob {
  explicit TIterationJob(std::vector<TTreatFixture::TPartSpec> specs, double W, double H) {
    // These counters are static and outlive a job; without the reset, values left by an earlier
    // test would carry over into this one.
    TUtilStrategy::FIteratedCount.store(0);
    TUtilStrategy::FGoBreak.store(false);
    for (const auto& s : specs) {
      Hosts.push_back(std::make_shared<THostPart>(Job.Engine, RectList(0, 0, s.W, s.H), s.Amount));
      PartObjs.push_back(std::make_unique<TTreatPart>(&Job.Doc, Hosts.back()));
      Parts.Add(PartObjs.back().get());
      Total += s.Amount;
    }
    Plate = RectPlate(Job.Doc, W, H);
    Plates.Add(Plate.get());
    Task = std::make_unique<TNestingTaskInfo>(Parts, Plates, nullptr, Job.Param);
    Add = std::make_unique<TAddStrategy>(&Job.Doc, Job.Param, nullptr, nullptr);
    S = std::make_unique<TScoredScatter>(&Job.Doc, Add.get(), Task.get());
  }
  // The plate is emptied while the parts and the strategy still exist. S goes before Add because
  // it was built with a raw pointer to it.
  ~TIterationJob() {
    Plate->RemoveAll(false, false);
    S.reset();
    Add.reset();
  }

  // Members are destroyed in reverse order, so the clock has to precede the guard that holds its
  // address.
  TFakeClock Clock{1000};
  TClockGuard Guard{&Clock};
  TJobModelScope Scope;
  TJobFixture Job;
  std::vector<std::shared_ptr<THostPart>> Hosts;
  std::vector<std::unique_ptr<TTreatPart>> PartObjs;
  std::unique_ptr<TNestPlate> Plate;
  TNestPartShapes Parts;
  TNestPlates Plates;
  std::unique_ptr<TNestingTaskInfo> Task;
  std::unique_ptr<TAddStrategy> Add;
  std::unique_ptr<TScoredScatter> S;
  std::int32_t Total = 0;
};

// The outlines of the plate's parts, each shrunk by the fit gap, lie inside the box and meet no
// other (Clipper).
void ExpectApartInside(const TNestPlate& Plate, const TRect2D& Box) {
  ClipperLib::Paths shapes;
  for (const TNestedPart* p : Plate.NestedParts()) {
    TVHPolygonList poly = *p->Part()->GetPolygons();
    // Rotation comes first because the translation applies to the already turned outline.
    poly.Rotate(p->Radian());
    poly.Move(p->Trans());
    ClipperLib::ClipperOffset off;
    off.AddPaths(TPathUtils::CreatePaths(poly), ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths shrunk;
    // The delta is -150 in Clipper's units, and a negative delta moves the contour inward.
    // Neighbours that merely touch, or overlap by less than 300 units, therefore do not intersect.
    off.Execute(shrunk, -0.0015 * 100000);
    // An empty result would leave no box to measure and no shrunk[0] to store. The assertion
    // leaves only this helper, not the calling test.
    ASSERT_FALSE(shrunk.empty());
    const TRect2D box = TPathUtils::CreateHPolygons(shrunk).BoundBox();
    EXPECT_GE(box.xmin, Box.xmin);
    EXPECT_GE(box.ymin, Box.ymin);
    EXPECT_LE(box.xmax, Box.xmax);
    EXPECT_LE(box.ymax, Box.ymax);
    // Only outlines stored earlier are compared, so each pair is tested once.
    for (const ClipperLib::Path& other : shapes) {
      ClipperLib::Clipper c;
      c.AddPaths(shrunk, ClipperLib::ptSubject, true);
      c.AddPath(other, ClipperLib::ptClip, true);
      ClipperLib::Paths meet;
      c.Execute(ClipperLib::ctIntersection, meet);
      EXPECT_TRUE(meet.empty());
    }
    shapes.push_back(shrunk[0]);
  }
}

TEST(TreatIteration, OnePlateOfRectanglesGivesOneCompletedResult) {
  // The 19 parts cover 1200 + 500 + 160 = 1860 of the plate's 6000, so all of them are expected to
  // fit.
  TIterationJob j({{20, 10, 6}, {10, 10, 5}, {5, 4, 8}}, 100, 60);
  TCerrCapture log;
  const TAutoNestResultStatus status = j.S->DoAutoNest(0);
  for (const std::string& l : log.Lines()) ADD_FAILURE() << "log: " << l;
  EXPECT_TRUE(status.IsOK());
  EXPECT_EQ(j.S->FCompleteCount, j.Total);
  EXPECT_EQ(j.Plate->NestedParts().Count(), j.Total);
  for (const auto& p : j.PartObjs) EXPECT_EQ(p->GetAmount(), 0);
  TResultManager* mgr = j.S->NestTree();
  ASSERT_EQ(mgr->ResultCount(), 1);
  EXPECT_TRUE(mgr->FResults[0]->Completed);
  // Each successful placement call adds one node to the current branch.
  EXPECT_EQ(mgr->FCurrNode->NodeCountUntilRoot(), j.S->Registrations);

  ExpectApartInside(*j.Plate, TRect2D(0, 0, 100, 60));
}

TEST(TreatIteration, FailingRegistrationFailsTheIteration) {
  TIterationJob j({{20, 10, 3}}, 100, 60);
  // The strategy's registration fails once the first copy stands on the plate.
  struct TFailing : TScoredScatter {
    using TScoredScatter::TScoredScatter;
    bool IsStripGroup(TNestPartShape*) override {
      if (!FCurrPlate->NestedParts().Empty()) throw ENestError("registration failed");
      return false;
    }
  };
  // The old strategy is destroyed before its replacement is built, so two never share Add and Task
  // at the same time.
  j.S.reset();
  j.S = std::make_unique<TFailing>(&j.Job.Doc, j.Add.get(), j.Task.get());
  TCerrCapture log;
  EXPECT_THROW(j.S->DoAutoNest(0), ENestError);
  // The exception must reach the caller and also leave a log line naming iteration 0.
  bool logged = false;
  for (const std::string& l : log.Lines())
    if (l.find("Error in NestIteration[0]") != std::string::npos) logged = true;
  EXPECT_TRUE(logged);
}

TEST(TreatIteration, InstanceFuOnOneStripPlatePlacesEveryPart) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "fu.json";
  const bench::TInstance inst = bench::LoadInstance(path.string());
  ASSERT_EQ(inst.Step(), 90);
  TFakeClock clock{1000};
  TClockGuard guard{&clock};
  TUtilStrategy::FIteratedCount.store(0);
  TUtilStrategy::FGoBreak.store(false);
  bench::TInstanceJob<TScoredScatter> job(inst);
  TCerrCapture log;
  job.Strategy->DoAutoNest(0);
  for (const std::string& l : log.Lines()) ADD_FAILURE() << "log: " << l;
  EXPECT_EQ(job.Plate->NestedParts().Count(), inst.TotalAmount());
  ExpectApartInside(*job.Plate, TRect2D(0, 0, inst.StripLength(), inst.StripHeight));
}

}  // namespace
}  // namespace quorvan::test
