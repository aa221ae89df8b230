// The shape analysis ahead of a job's set-up: classes computed on several threads equal those of
// one thread, the set-up then finds them computed, a stop ends the analysis, errors stay inside
// it, and shapes whose analysis outlasts the wait answer the provisional class until it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "jobmodel/AnalysisTestUtil.h"
#include "jobmodel/parts/ShapeAnalysis.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A star-shaped ring of n corners, every other one pulled in (about half of them reflex).
TVHPolygonList Star(int n, double outer, double inner) {
  std::vector<TPoint2D> ring;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * k / n;
    const double r = k % 2 == 0 ? outer + 3.0 * std::sin(7.0 * k) : inner + 2.0 * std::cos(5.0 * k);
    ring.push_back({120.0 + r * std::cos(a), 120.0 + r * std::sin(a)});
  }
  TVPolyline2D outerRing{TVPoint2DList(ring)};
  outerRing.Close();
  return OneRing(outerRing);
}

// Outlines of every class: rectangle (no candidate), notched rectangle, disc, slender zigzag,
// the paired trapezoids (class 6, with the pair NFP as a task of its own), stars (class 1).
std::vector<TVHPolygonList> Outlines() {
  return {RectList(0, 0, 100, 50),
          PolygonList({{0, 0}, {100, 0}, {100, 50}, {60, 50}, {60, 27.5}, {40, 27.5}, {40, 50}, {0, 50}}),
          OneRing(CircleRing(50, 50, 50, 48)),
          PolygonList({{0, 0}, {50, 40}, {100, 0}, {100, 10}, {50, 50}, {0, 10}}),
          PolygonList({{0, 0}, {100, 0}, {100, 40}, {0, 100}}),
          PolygonList({{0, 0}, {100, 0}, {40, 100}, {0, 100}}),
          Star(40, 60, 30),
          Star(56, 70, 25)};
}

std::vector<TNestPartShape*> Raw(const std::vector<std::unique_ptr<TNestPart>>& Parts) {
  std::vector<TNestPartShape*> out;
  for (const auto& p : Parts) out.push_back(p.get());
  return out;
}

}  // namespace

TEST(ShapeAnalysis, ClassesOnSeveralThreadsEqualThoseOfOneAndAreFoundComputed) {
  for (const int workers : {0, 1, 3}) {
    SCOPED_TRACE(workers);
    TCountingJob sequential, parallel;
    std::vector<std::unique_ptr<TNestPart>> reference, analysed;
    for (const TVHPolygonList& o : Outlines()) {
      reference.push_back(sequential.Part(o));
      analysed.push_back(parallel.Part(o));
    }
    std::vector<TNestPartShape*> list = Raw(analysed);
    list.push_back(analysed[2].get());  // a shape listed twice is analysed once
    {
      TShapeAnalysis analysis(list, workers, nullptr);
      EXPECT_EQ(analysis.Candidates().size(), analysed.size() - 1);  // not the rectangle
      EXPECT_EQ(analysis.ThreadCount(), workers);
      EXPECT_TRUE(analysis.AnalyseWithin(1000000000));
      EXPECT_EQ(analysis.Finished(), static_cast<std::int32_t>(analysed.size()) - 1);
    }
    const int calculated = parallel.Calculations.load();
    EXPECT_GT(calculated, 0);
    for (std::size_t i = 0; i < analysed.size(); ++i) {
      EXPECT_FALSE(analysed[i]->FeatureDeferred()) << i;
      EXPECT_EQ(analysed[i]->GetShapeFeature(), reference[i]->GetShapeFeature()) << i;
    }
    // The set-up's calls, class-1 refinements included, computed no NFP of their own.
    EXPECT_EQ(parallel.Calculations.load(), calculated);
    EXPECT_EQ(parallel.Calculations.load(), sequential.Calculations.load());
  }
}

TEST(ShapeAnalysis, StopEndsTheAnalysisAndErrorsStayInside) {
  TCountingJob job;
  std::vector<std::unique_ptr<TNestPart>> parts;
  for (const TVHPolygonList& o : Outlines()) parts.push_back(job.Part(o));
  const std::vector<TNestPartShape*> list = Raw(parts);

  // Stopped from the start: no task runs, nothing is deferred.
  for (const int workers : {0, 3}) {
    std::atomic<int> ran{0};
    {
      TShapeAnalysis analysis(list, workers, [] { return true; }, [&](TNestPartShape&, bool) { ++ran; });
      EXPECT_TRUE(analysis.AnalyseWithin(1000000000));
      EXPECT_EQ(analysis.Finished(), 0);
    }
    EXPECT_EQ(ran.load(), 0);
    for (const auto& p : parts) EXPECT_FALSE(p->FeatureDeferred());
  }
  EXPECT_EQ(job.Calculations.load(), 0);

  // A stop after two tasks on the caller alone: exactly two ran.
  {
    std::atomic<int> ran{0};
    TShapeAnalysis analysis(list, 0, [&] { return ran.load() >= 2; }, [&](TNestPartShape&, bool) { ++ran; });
    EXPECT_TRUE(analysis.AnalyseWithin(1000000000));
    EXPECT_EQ(ran.load(), 2);
  }

  // Every task raises: the analysis ends, each class stays uncomputed for the set-up to compute.
  {
    std::atomic<int> ran{0};
    TShapeAnalysis analysis(list, 3, nullptr, [&](TNestPartShape&, bool) {
      ++ran;
      throw std::runtime_error("planted");
    });
    EXPECT_TRUE(analysis.AnalyseWithin(1000000000));
    EXPECT_EQ(analysis.Finished(), static_cast<std::int32_t>(analysis.Candidates().size()));
    EXPECT_GT(ran.load(), analysis.Finished());  // the pair NFP tasks ran too
  }
  EXPECT_EQ(job.Calculations.load(), 0);
  EXPECT_EQ(parts[4]->GetShapeFeature(), 6);
  EXPECT_GT(job.Calculations.load(), 0);
}

// A clock that moves only when the test says so; its sleeps only yield.
class TManualClock : public IClock {
 public:
  std::int64_t NowMs() override { return FNowMs.load(); }
  std::int64_t UnixSeconds() override { return 1798761600 + FNowMs.load() / 1000; }
  void SleepMs(std::int64_t) override { std::this_thread::yield(); }
  void Advance(std::int64_t ms) { FNowMs.fetch_add(ms); }

 private:
  std::atomic<std::int64_t> FNowMs{0};
};

TEST(ShapeAnalysis, ShapesStillAnalysedAtTheDeadlineAnswerTheProvisionalClass) {
  TManualClock clock;
  const TClockGuard clockGuard(&clock);
  TCountingJob job;
  std::vector<std::unique_ptr<TNestPart>> parts;
  // Classes 2, 3, 6, 6: none of them is the provisional 1.
  for (const std::size_t i : {1, 2, 4, 5}) parts.push_back(job.Part(Outlines()[i]));
  const std::vector<TNestPartShape*> list = Raw(parts);

  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<TNestPartShape*> held{nullptr};
  // The first classification a thread takes is held until the test releases it.
  auto proc = [&](TNestPartShape& shape, bool pair) {
    TNestPartShape* none = nullptr;
    if (!pair && held.compare_exchange_strong(none, &shape)) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return released; });
    }
    if (pair) {
      TNestGeometricPack& pack = *shape.GetGeometricInfo();
      (void)shape.GetNestEngine().CalcPartPacksNFP(pack, std::numbers::pi, pack, 0.0, ntFine, false);
    } else {
      (void)shape.GetShapeFeature();
    }
  };
  const std::uint8_t expected[] = {2, 3, 6, 6};
  const std::int32_t n = static_cast<std::int32_t>(parts.size());
  {
    TShapeAnalysis analysis(list, 2, nullptr, proc);
    bool all = true;
    std::thread waiting([&] { all = analysis.AnalyseWithin(1000); });
    // The other thread classifies the rest; then the wait's time runs out.
    while (analysis.Finished() < n - 1) std::this_thread::yield();
    clock.Advance(999);
    for (const auto& p : parts) EXPECT_FALSE(p->FeatureDeferred());
    clock.Advance(1);
    waiting.join();
    EXPECT_FALSE(all);
    ASSERT_NE(held.load(), nullptr);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool isHeld = parts[i].get() == held.load();
      EXPECT_EQ(parts[i]->FeatureDeferred(), isHeld) << i;
      EXPECT_EQ(parts[i]->GetShapeFeature(), isHeld ? 1 : expected[i]) << i;
    }
    {
      const std::lock_guard<std::mutex> lock(m);
      released = true;
    }
    cv.notify_all();
    // The analysis thread lifts the deferral itself when the classification ends.
    while (analysis.Finished() < n) std::this_thread::yield();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_FALSE(parts[i]->FeatureDeferred()) << i;
      EXPECT_EQ(parts[i]->GetShapeFeature(), expected[i]) << i;
    }
  }
  // A deferral the analysis could not lift (its thread never came to the shape) goes with it.
  {
    TShapeAnalysis analysis(list, 1, nullptr, [&](TNestPartShape&, bool) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return !released; });
    });
    std::thread waiting([&] { EXPECT_FALSE(analysis.AnalyseWithin(1000)); });
    clock.Advance(1000);
    waiting.join();
    for (const auto& p : parts) EXPECT_TRUE(p->FeatureDeferred());
    {
      const std::lock_guard<std::mutex> lock(m);
      released = false;
    }
    cv.notify_all();
  }
  for (const auto& p : parts) EXPECT_FALSE(p->FeatureDeferred());
}

// A classification that the stop cuts short (its engine call raises once the stop came) leaves the
// shape deferred: lifted, the shape would be classified again on the placing thread, whose engine
// call the same stop ends with an error that leaves the iteration. The deferral goes with the
// analysis; an error without the stop lifts it as before.
TEST(ShapeAnalysis, AClassificationCutShortByTheStopKeepsTheProvisionalClass) {
  TManualClock clock;
  const TClockGuard clockGuard(&clock);
  TCountingJob job;
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "cut short by the stop" : "an error without the stop");
    std::vector<std::unique_ptr<TNestPart>> parts;
    parts.push_back(job.Part(Outlines()[2]));  // the disc, class 3
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> stopped{false};
    std::atomic<bool> entered{false};
    auto proc = [&](TNestPartShape&, bool pair) {
      if (pair) return;
      entered = true;
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return go; });
      throw ENestError("NFP calculation stopped");
    };
    {
      TShapeAnalysis analysis(Raw(parts), 1, [&] { return stopped.load(); }, proc);
      // The stop must come while the classification runs, not before the thread takes it.
      while (!entered) std::this_thread::yield();
      std::thread waiting([&] { EXPECT_FALSE(analysis.AnalyseWithin(1000)); });
      clock.Advance(1000);
      waiting.join();
      EXPECT_TRUE(parts[0]->FeatureDeferred());
      stopped = stop;
      {
        const std::lock_guard<std::mutex> lock(m);
        go = true;
      }
      cv.notify_all();
      while (analysis.Finished() < 1) std::this_thread::yield();
      EXPECT_EQ(parts[0]->FeatureDeferred(), stop);
      if (stop) {
        EXPECT_EQ(parts[0]->GetShapeFeature(), 1);
      }
    }
    EXPECT_FALSE(parts[0]->FeatureDeferred());
  }
}
