// Helper threads of one heavy NFP: every task once, errors and stops raised on the caller, the
// budget of helpers; and the sum by pieces on helper threads against the sum of the calling
// thread alone, point for point, on the pairs whose sums and unions are shared out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NfpTestKit.h"
#include "platform/nfp/NFPCalculator.h"
#include "platform/nfp/NFPConvolution.h"
#include "platform/nfp/NFPGeometry.h"
#include "platform/nfp/NFPParallel.h"
#include "platform/nfp/NFPPieces.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"

using namespace quorvan;
using namespace nfptest;

namespace {

// Sets the helper budget for one scope.
struct THelperLimit {
  explicit THelperLimit(int limit) : FPrevious(NfpHelperLimit.exchange(limit)) {}
  ~THelperLimit() { NfpHelperLimit.store(FPrevious); }
  int FPrevious;
};

}  // namespace

TEST(NFPParallel, EveryTaskRunsOnceAndErrorsComeBackToTheCaller) {
  const THelperLimit limit(3);
  for (const std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    std::mutex m;
    std::set<std::thread::id> threads;
    NfpParallelFor(count, [&](std::size_t i) {
      runs[i].fetch_add(1);
      const std::lock_guard<std::mutex> lock(m);
      threads.insert(std::this_thread::get_id());
      if (count == 1000) std::this_thread::yield();
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
    EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::min<std::size_t>(count, 4))) << count;
  }
  // No budget: the caller alone.
  {
    const THelperLimit none(0);
    std::set<std::thread::id> threads;
    NfpParallelFor(50, [&](std::size_t) { threads.insert(std::this_thread::get_id()); });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  }
  // An error on whichever thread comes back as it was, and the call ends (each task at most once).
  std::vector<std::atomic<int>> runs(200);
  try {
    NfpParallelFor(200, [&](std::size_t i) {
      runs[i].fetch_add(1);
      if (i == 3) throw ENestError("piece 3 failed");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "piece 3 failed");
  }
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_LE(runs[i].load(), 1) << "task " << i;
}

TEST(NFPParallel, AStopOnAHelperMarksTheCaller) {
  const THelperLimit limit(2);
  (void)TakeNfpStopMark();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperRan{false};
  try {
    NfpParallelFor(400, [&](std::size_t) {
      if (std::this_thread::get_id() == caller) {
        // The caller waits for a helper to raise (or runs out of tasks).
        for (int k = 0; k < 2000 && !helperRan.load(); ++k) std::this_thread::sleep_for(std::chrono::microseconds(100));
        return;
      }
      helperRan.store(true);
      NfpTerminated.store(true);
      try {
        NfpCheckStop();
      } catch (...) {
        NfpTerminated.store(false);
        throw;
      }
    });
    ADD_FAILURE() << "no stop";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "NFP calculation stopped");
  }
  ASSERT_TRUE(helperRan.load()) << "no helper thread ran a task";
  EXPECT_TRUE(TakeNfpStopMark());
}

TEST(NFPParallel, HeavyPairsGiveTheSameNfpOnHelperThreads) {
  // Sums by pieces whose steps are shared out (the culled union of spiky stars, the batches of
  // combs of two pitches): the answer with helpers is the answer of the calling thread alone, ring
  // for ring and point for point. A ring with holes goes through the calculator the same way.
  TVPolyline2D hole = Ring({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}});
  hole.Reverse();
  const struct {
    std::string name;
    TVHPolygonList subject, object;
    bool flat;  // also against all sums in one Clipper union (a second at most)
  } cases[] = {
      {"spiky star 300 around another", List(SpikyStar(300, 1)), List(SpikyStar(300, 2)), false},
      {"alternating star 300 around its half-turned copy", Turned(List(AlternatingStar(300, 3)), 180),
       List(AlternatingStar(300, 3)), false},
      {"alternating star 200 around itself", List(AlternatingStar(200, 4)), List(AlternatingStar(200, 4)), false},
      {"combs of two pitches", List(Comb(150, 4, 7, 150, 60)), List(Comb(160, 5, 5, 200, 100)), false},
      {"smaller combs of two pitches", List(Comb(45, 4, 7, 150, 60)), List(Comb(50, 5, 5, 200, 100)), true},
  };
  const std::size_t before = NfpHelperTasks();
  for (const auto& c : cases) {
    const TPath o = NfpToPolygons(c.object).at(0).Outer;
    const TPath t = NfpReflect(NfpToPolygons(c.subject).at(0)).Outer;
    TPaths po, pt;
    ASSERT_TRUE(NfpConvexPieces(o, po)) << c.name;
    ASSERT_TRUE(NfpConvexPieces(t, pt)) << c.name;
    TPaths alone, shared;
    {
      const THelperLimit none(0);
      alone = NfpPiecewiseSum(po, pt);
    }
    {
      const THelperLimit some(3);
      shared = NfpPiecewiseSum(po, pt);
    }
    ASSERT_FALSE(alone.empty()) << c.name;
    EXPECT_EQ(shared, alone) << c.name;
    if (c.flat) {
      // Every sum and only those: the region of one union of them all, within rounding.
      TPaths all;
      for (const TPath& a : po)
        for (const TPath& b : pt) all.push_back(NfpConvexSum(a, b));
      ClipperLib::Clipper clip;
      clip.AddPaths(all, ClipperLib::ptSubject, true);
      TPaths flat;
      clip.Execute(ClipperLib::ctUnion, flat, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      EXPECT_LE(XorArea(shared, flat), 1.0 * Perimeter(flat)) << c.name;
    }
  }
  // Helpers took part (a loaded machine may leave one case to the caller alone, not all of them).
  EXPECT_GT(NfpHelperTasks(), before) << "nothing ran on a helper";
  const TVHPolygonList holed = List(SpikyStar(300, 5, 20, 60), {hole}), other = List(SpikyStar(300, 6, 20, 60), {hole});
  TNFP alone, shared;
  {
    const THelperLimit none(0);
    alone = TNFPCalculator::CalcNFP(holed, other, false, ntExact, "s", "o");
  }
  {
    const THelperLimit some(3);
    shared = TNFPCalculator::CalcNFP(holed, other, false, ntExact, "s", "o");
  }
  ASSERT_FALSE(alone.Paths.empty());
  EXPECT_EQ(shared.Paths, alone.Paths) << "spiky stars with holes";
}
