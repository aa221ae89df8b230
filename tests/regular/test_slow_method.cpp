// The slow parameter search: its formulas (fractions along an edge, overlap rate, steps, quotas,
// sampling coefficient, refinement split), the improvement notes, the gates of the entry, the
// degenerate edges and self no-fit polygons, a stop while recording, a worker's exception, and a
// threaded search against the same search on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "blocknest/BlockNester.h"
#include "engine/GeometricPack.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/geometry/PathUtils.h"
#include "regular/RegularTestUtil.h"
#include "regular/SlowMethod.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// Tests the slow nesting search on two levels. Some tests call its formulas and single steps
// directly on a TSlowProbe whose fields they set by hand; the others run RegularNest on a
// TSlowJob, a V-shaped bracket with a plate. The probe records each final call and runs a hook in
// each dictionary update, on whichever thread makes it. Through that hook the tests stop the
// search, throw from a worker or count the updates made off the caller's thread. The terminate
// flag and the nester switch are global, so the tests that set them reset them before their first
// assertion.
constexpr double Pi = std::numbers::pi;

// Opens inherited members to the tests and listens in on two virtual methods. Both overrides
// forward to the base class, so the search itself runs unchanged unless OnUpdate interferes.
class TSlowProbe : public TSlowMethod {
 public:
  explicit TSlowProbe(const TNsParam& param = TNsParam()) : TSlowMethod(param) {}
  using TRegular90::FGuessNum;
  using TRegularArbitrary::FAng;
  using TRegularArbitrary::FSelfNfp;
  using TSlowMethod::FAddDict;
  using TSlowMethod::FCoff;
  using TSlowMethod::FCurPar;
  using TSlowMethod::FGroupDictX2;
  using TSlowMethod::FGroupDictY2;
  using TSlowMethod::FGroupThread;
  using TSlowMethod::FLastPar;
  using TSlowMethod::FMabb180;
  using TSlowMethod::FMabbInit;
  using TSlowMethod::FMinOverRate;
  using TSlowMethod::FNextPar;
  using TSlowMethod::FNfpLenCoff;
  using TSlowMethod::FNfpss;
  using TSlowMethod::FOneThread;
  using TSlowMethod::FOptMizes;
  using TSlowMethod::FOptThread;
  using TSlowMethod::FOptThread2;
  using TSlowMethod::FPoses;

  std::vector<std::pair<bool, std::int32_t>> Finals;  // (block was null, kind)
  std::function<void()> OnUpdate;                      // runs inside every dictionary update
  // Atomic because the caller's thread and a worker may both be updating.
  std::atomic<int> Updates{0};

  void DealFinalAndFree(TNestPartBlock* Block, std::int32_t Kind, TNestPlate* Plate, bool Flag) override {
    // Noted before the base call, and only as a null test, so the record does not depend on what
    // becomes of the block.
    Finals.emplace_back(Block == nullptr, Kind);
    TSlowMethod::DealFinalAndFree(Block, Kind, Plate, Flag);
  }
  std::int32_t UpdateGrp(std::int32_t Count, double Height, double Angle, const TPoint2D& Trans,
                         const TArrayInfo& Info, TGrpDict& Dict) override {
    // Counted before the hook, so an update whose hook throws is still included; the base update
    // is then skipped.
    ++Updates;
    if (OnUpdate) OnUpdate();
    return TSlowMethod::UpdateGrp(Count, Height, Angle, Trans, Info, Dict);
  }
};

// Two 120 × 30 arms meeting at 100 degrees (scaled by S): arm one along +x, arm two along d.
TVPolyline2D VBracket(double S = 1.0) {
  // m is d turned a quarter to the right and points to the inner side of arm two. The inner corner
  // must lie W from both outer edges, which puts it at x = W / tan(a / 2). For W = 30 that is
  // 25.17, and 25.17 × 0.985 + 30 × 0.174 gives 30 along m again.
  const double a = 100.0 * Pi / 180.0, L = 120.0 * S, W = 30.0 * S;
  const TPoint2D d(std::cos(a), std::sin(a)), m(std::sin(a), -std::cos(a));
  TVPolyline2D ring;
  for (const TPoint2D& p : {TPoint2D(0, 0), TPoint2D(L, 0), TPoint2D(L, W), TPoint2D(W / std::tan(a / 2.0), W),
                            d * L + m * W, d * L, TPoint2D(0, 0)})
    ring.Add(p);
  return ring;
}

// The order of the members matters: Job is built from Param, and Shape and Plate, made with
// Job.Doc, are destroyed before it.
struct TSlowJob {
  TNsParam Param;
  TJobFixture Job;
  std::unique_ptr<TNestPart> Shape;
  std::unique_ptr<TNestPlate> Plate;
  // The default scale of 0.5 gives arms of 60 × 15. The same gap goes into the parameters, the
  // engine and the part, and the tests pass 2.0 to RegularNest to match it.
  TSlowJob(double w, double h, double scale = 0.5, double gap = 2.0)
      : Param(MakeParam(gap)), Job(Param) {
    Job.Engine.SetPartOffset(gap);
    Shape = TNestPart::CreateTemp(&Job.Doc, TVHPolygon(VBracket(scale)), 1000, gap);
    Plate = RectPlate(Job.Doc, w, h);
  }
  // Static, because it runs in the initializer list before any member exists.
  static TNsParam MakeParam(double gap) {
    TNsParam p;
    p.AngleStep = 5;
    p.RotStep = 5;
    p.PartGapDist = gap;
    return p;
  }
};

// Writes positions as text with six decimals, so that tiny rounding differences seldom matter but
// the order of the parts does. A null block gives an empty list, the same as a block without
// parts.
std::vector<std::string> Positions(const TNestPartBlock* b) {
  std::vector<std::string> out;
  if (b == nullptr) return out;
  for (TNestedPart* p : b->NestedParts()) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f", p->Trans().x, p->Trans().y, p->Radian());
    out.emplace_back(buf);
  }
  return out;
}

}  // namespace

TEST(SlowMethod, ParamListsOfTheFourKinds) {
  TSlowProbe s;
  s.FNfpLenCoff = 1.0;
  const double in = Pi - 0.5, out = Pi + 0.5;  // equal deviations: m = 0.5
  // The samples gather towards an end whose angle is below Pi and keep away from one above it.
  // Swapping the two angles mirrors the list apart from the leading 0: 0.082 becomes 0.918 and
  // 0.402 becomes 0.598.
  const struct {
    double A, B;
    std::vector<double> Expected;
  } cases[] = {{in, in, {0, 0.022, 0.267, 0.733, 0.978}},
               {in, out, {0, 0.082, 0.169, 0.269, 0.402}},
               {out, in, {0, 0.598, 0.731, 0.831, 0.918}},
               {out, out, {0, 0.366, 0.459, 0.541, 0.634}}};
  for (const auto& c : cases) {
    const std::vector<double> u = s.GetParamList(c.A, c.B, 5.0, 1.0, 1.0);
    ASSERT_EQ(u.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(u[k], c.Expected[k], 5e-4) << c.A << " " << c.B << " " << k;
  }
  // An edge just short of the unit length gets no samples at all, not even the 0.
  EXPECT_TRUE(s.GetParamList(in, in, 0.99, 1.0, 1.0).empty());
}

TEST(SlowMethod, FormulasOfTheSearch) {
  EXPECT_NEAR(TSlowMethod::MinOverRate(0.3, false), 0.583, 5e-4);
  EXPECT_NEAR(TSlowMethod::MinOverRate(0.4, true), 0.578, 5e-4);
  std::int32_t a = 0, b = 0;
  // The two step counts share out the 14: 8 + 6. With only 3 as the first argument the second
  // count drops to 0.
  TSlowMethod::TryPlaceSteps(100, 14, a, b);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, 6);
  TSlowMethod::TryPlaceSteps(3, 14, a, b);
  EXPECT_EQ(b, 0);
  std::int32_t r1 = 0, r2 = 0;
  // Both cases agree with shares of 0.38 and 0.7 rounded to the nearest whole number: 13 × 0.38 =
  // 4.94 gives 5 and 13 × 0.7 = 9.1 gives 9.
  TSlowMethod::RefineSplit(13, r1, r2);
  EXPECT_EQ(r1, 5);
  EXPECT_EQ(r2, 9);
  TSlowMethod::RefineSplit(100, r1, r2);
  EXPECT_EQ(r1, 38);
  EXPECT_EQ(r2, 70);
  // The quota shrinks as the number grows and has levelled out at 27 by 8191.
  const std::pair<std::int32_t, std::int32_t> quotas[] = {{14, 37}, {15, 36}, {100, 34}, {8191, 27}, {100000, 27}};
  for (const auto& [g, q] : quotas) EXPECT_EQ(TSlowMethod::LayoutRegNum(g), q) << g;
  EXPECT_NEAR(TSlowMethod::SearchCoff(16, 64, false, 0.5), 82.9, 0.05);
  // The flag halves the coefficient. The last argument leaves it whole at 0.5, halves it at 0.8
  // and cuts it to 0.3 of its size at 0.9.
  EXPECT_NEAR(TSlowMethod::SearchCoff(16, 64, true, 0.5), 82.9 / 2, 0.05);
  EXPECT_NEAR(TSlowMethod::SearchCoff(16, 64, false, 0.9), 82.9 * 0.3, 0.05);
  EXPECT_NEAR(TSlowMethod::SearchCoff(16, 64, false, 0.8), 82.9 * 0.5, 0.05);
}

TEST(SlowMethod, OverlapRateAndImprovementSlots) {
  TSlowProbe s;
  s.FAng = 0.0;
  s.FMabbInit = TRect2D(0, 0, 40, 10);
  s.FMabb180 = TRect2D(-40, -10, 0, 0);
  // The rate adds the overlapped share of each axis. Shifted by (40, 10) the turned box covers the
  // first one exactly, 1 + 1; by (80, 20) the boxes only touch at a corner; by (40, 30) they share
  // the full width but no height.
  EXPECT_DOUBLE_EQ(s.GetOverlapRate(TPoint2D(40, 10)), 2.0);
  EXPECT_DOUBLE_EQ(s.GetOverlapRate(TPoint2D(80, 20)), 0.0);
  EXPECT_DOUBLE_EQ(s.GetOverlapRate(TPoint2D(40, 30)), 1.0);  // same column

  s.FAddDict = true;
  s.FLastPar = 1.0;
  s.FCurPar = 2.0;
  s.FNextPar = 3.0;
  // Index 5 owns the slots 15 to 17, so 17 entries are one too few and the update has to grow the
  // list. Slot 16 keeps its 9, which shows that only the slots concerned are written.
  s.FOptMizes.assign(17, TPoint3D{9, 9, 9});
  s.UpdateOptmize(5, 2, 3);
  ASSERT_EQ(s.FOptMizes.size(), 18u);
  EXPECT_EQ(s.FOptMizes[15].y, 2.0);
  EXPECT_EQ(s.FOptMizes[16].y, 9.0);
  EXPECT_EQ(s.FOptMizes[17].z, 3.0);
  s.FAddDict = false;  // refinement notes nothing
  s.UpdateOptmize(7, 4, 0);
  EXPECT_EQ(s.FOptMizes.size(), 18u);
}

TEST(SlowMethod, FewCopiesGiveNullAndStillFinish) {
  // A 70 × 70 plate has room for fewer than four brackets, the point below which the search gives
  // up.
  TSlowJob f(70, 70);
  TSlowProbe s(f.Param);
  EXPECT_EQ(s.RegularNest(f.Plate.get(), f.Shape.get(), 2.0, nullptr), nullptr);
  EXPECT_LT(s.FGuessNum, 4);
  // Giving up still goes through the final call, once and with a null block.
  ASSERT_EQ(s.Finals.size(), 1u);
  EXPECT_TRUE(s.Finals[0].first);
  EXPECT_EQ(s.Finals[0].second, 10);
}

TEST(SlowMethod, ZeroLengthEdgesAndNfpsRecordNothing) {
  TSlowJob f(600, 400);
  TSlowProbe s(f.Param);
  // Has to come first: the fields set by hand below replace what it prepares.
  s.InitParams(f.Plate.get(), f.Shape.get(), 2.0);
  // A repeated point: the zero edge keeps no position; every edge still has its lists.
  s.FSelfNfp = {{0, 0}, {1000000, 0}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}};
  s.FNfpLenCoff = 1.0;
  s.FCoff = 1.0;
  // The overlap rate adds two shares of at most 1 each, so 3 is out of reach.
  s.FMinOverRate = 3.0;  // nothing passes, so no pair is built
  s.CollectTryPos();
  EXPECT_EQ(s.FPoses.size(), 5u);
  EXPECT_EQ(s.FNfpss.size(), 5u);
  EXPECT_TRUE(s.FPoses[1].empty());

  TNestGeometricPack* pack = f.Shape->GetGeometricInfo();
  const TPaths flat = {{{500, 500}, {500, 500}, {500, 500}}};
  // With recording switched on, the empty dictionaries below can only be due to the edges of
  // length zero.
  s.FAddDict = true;
  s.DealNfp(*pack, TPoint2D(), flat, TSlowMethod::TScanScope{});
  EXPECT_TRUE(s.FGroupDictX2.empty());
  EXPECT_TRUE(s.FGroupDictY2.empty());
  EXPECT_EQ(s.Updates.load(), 0);
}

TEST(SlowMethod, StopWhileRecordingJoinsEveryWorker) {
  TSlowJob f(600, 400);
  TSlowProbe s(f.Param);
  const std::thread::id caller = std::this_thread::get_id();
  // Raises the stop from the caller's own thread during the recording phase, when a worker may
  // still be running.
  s.OnUpdate = [&] {
    if (std::this_thread::get_id() == caller && s.FAddDict) TBlockNester::SetTerminate(true);
  };
  std::unique_ptr<TNestPartBlock> block = s.RegularNest(f.Plate.get(), f.Shape.get(), 2.0, nullptr);
  // Reset before the assertions, since a failing ASSERT leaves the test at once and the flag would
  // stop the searches that follow.
  TBlockNester::SetTerminate(false);
  EXPECT_EQ(block, nullptr);
  // Shows that the hook was reached; otherwise a null block could have another cause.
  EXPECT_GT(s.Updates.load(), 0);
  EXPECT_EQ(s.FGroupThread, nullptr);
  EXPECT_EQ(s.FOptThread, nullptr);
  ASSERT_EQ(s.Finals.size(), 1u);
  EXPECT_TRUE(s.Finals[0].first);
}

TEST(SlowMethod, WorkerExceptionIsRethrownAfterTheJoin) {
  TSlowJob f(600, 400);
  TSlowProbe s(f.Param);
  const std::thread::id caller = std::this_thread::get_id();
  s.OnUpdate = [&] {
    // An exception that escaped a std::thread would end the process, so catching it below with its
    // text intact shows that it was carried over to the caller.
    if (std::this_thread::get_id() != caller) throw std::runtime_error("group scan failed");
  };
  try {
    s.RegularNest(f.Plate.get(), f.Shape.get(), 2.0, nullptr);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "group scan failed");
  }
  EXPECT_EQ(s.FGroupThread, nullptr);
  // The final call is made even when the search ends in an exception.
  ASSERT_EQ(s.Finals.size(), 1u);
  EXPECT_TRUE(s.Finals[0].first);
}

TEST(SlowMethod, ThreadedSearchEqualsOneThread) {
  // Each run on a job of its own, so that neither finds the other's cached no-fit polygons.
  TSlowJob f(600, 400), g(600, 400);
  TSlowProbe threaded(f.Param), single(g.Param);
  single.FOneThread = true;
  std::unique_ptr<TNestPartBlock> a = threaded.RegularNest(f.Plate.get(), f.Shape.get(), 2.0, nullptr);
  std::unique_ptr<TNestPartBlock> b = single.RegularNest(g.Plate.get(), g.Shape.get(), 2.0, nullptr);
  // Two null blocks would give equal empty lists, so the comparison below needs this first.
  ASSERT_NE(a, nullptr);
  EXPECT_GT(threaded.FGuessNum, 13);  // group scan and second layout ran
  EXPECT_EQ(a->FBlockType, 10);
  EXPECT_EQ(Positions(a.get()), Positions(b.get()));
  EXPECT_EQ(OutlineCollisions(a->NestedParts()), 0);
  EXPECT_FALSE(a->CheckCollision(2.0));
}

TEST(SlowMethod, ThirteenCopiesOrFewerScanNoDirectionPairs) {
  // The plate is sized for 4 to 13 copies: enough for the search to run, too few for the group
  // scan. The two ASSERTs on FGuessNum keep the test from passing outside that range.
  TSlowJob f(150, 130);
  TSlowProbe s(f.Param);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  s.OnUpdate = [&] {
    if (std::this_thread::get_id() != caller) ++elsewhere;
  };
  std::unique_ptr<TNestPartBlock> block = s.RegularNest(f.Plate.get(), f.Shape.get(), 2.0, nullptr);
  ASSERT_GE(s.FGuessNum, 4);
  ASSERT_LE(s.FGuessNum, 13);
  EXPECT_GT(s.Updates.load(), 0);
  EXPECT_EQ(elsewhere.load(), 0);  // only the group-scan worker updates off the caller's thread
  // With so few copies the search may end without a block, so only a block that exists is checked.
  if (block != nullptr) {
    EXPECT_FALSE(block->CheckCollision(2.0));
  }
}

TEST(SlowMethod, SwitchedOffSearchRunsNothing) {
  // The bench switch of the regular nesters covers the slow search too, so that a run without
  // the regular nesters lays none of its blocks.
  TSlowJob f(600, 400);
  TSlowProbe s(f.Param);
  SetRegularNestersEnabled(false);
  std::unique_ptr<TNestPartBlock> block = s.RegularNest(f.Plate.get(), f.Shape.get(), 2.0, nullptr);
  // Switched back before the checks, so that a failure here does not disable the nesters for later
  // tests.
  SetRegularNestersEnabled(true);
  EXPECT_EQ(block, nullptr);
  // Unlike the case of too few copies, the search returns before even the final call.
  EXPECT_TRUE(s.Finals.empty());
  EXPECT_EQ(s.FGuessNum, 0);  // InitParams never ran
}
