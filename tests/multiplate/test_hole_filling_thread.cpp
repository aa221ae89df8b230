// The hole-filling thread: when the job wants it, the booking of copies against the small parts,
// the hand-over to the hosts' clusters, the reduced strategy level, and readers polling the
// registry, the flag and the hole-filled groups while it fills.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "jobmodel/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestPart.h"
#include "jobmodel/PartBlock.h"
#include "multiplate/HoleFillingThread.h"
#include "special/NfpNesterTestUtil.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

TVPolyline2D Box(double x, double y, double w, double h) { return TVPolyline2D::FromRect(TRect2D(x, y, x + w, y + h)); }

TNsParam FillParam(std::int32_t level) {
  TNsParam p;
  p.PartGapDist = 0.0;
  p.StrategyLevel = level;
  p.OptimizeCount = 7;
  p.ScrapFirst = true;
  p.NestPriority = -1;
  return p;
}

// A 100 × 40 host (total HostTotal; Notched: less a 20 × 20 corner) with one 22 × 10.5 hole and a
// 10 × 10 small part (total SmallTotal): two small parts fit in the hole.
struct THostJob {
  explicit THostJob(std::int32_t HostTotal, std::int32_t SmallTotal, bool Notched = false) {
    InitializeJobModel();
    TVPolyline2D outer = Box(0, 0, 100, 40);
    if (Notched) {
      outer = TVPolyline2D();
      for (const auto& [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 20.0}, {80.0, 20.0}, {80.0, 40.0},
                                 {0.0, 40.0}, {0.0, 0.0}})
        outer.Add(TPoint2D(x, y));
    }
    TVHPolygon shape(outer);
    shape.Add(Box(10, 10, 22, 10.5));
    Host = TNestPart::CreateTemp(&Job.Doc, shape, HostTotal, 0.0);
    Small = TNestPart::CreateTemp(&Job.Doc, TVHPolygon(Box(0, 0, 10, 10)), SmallTotal, 0.0);
    Parts.Add(Host.get());
    Parts.Add(Small.get());
  }
  std::int32_t SmallCount(const THoleFillingThread& t) const {
    for (const TNestPartSuite& s : t.LittleParts())
      if (s.Part == Small.get()) return s.Suite;
    return -1;
  }
  ~THostJob() { FinalizeJobModel(); }
  TNfpJob Job;
  std::unique_ptr<TNestPart> Host, Small;
  TNestPartShapes Parts;
  TGroupClusterDict Clusters;
};

}  // namespace

TEST(HoleFillingThread, WantedOnlyForFullLevelsAndModesMinusOneOrTwo) {
  struct TMode {
    std::int32_t mode;
    bool all, safe, can;
    std::int32_t maxCommon;
  };
  const std::vector<TMode> modes{{-1, false, false, false, 2}, {0, true, true, false, 2}, {1, false, false, true, 2},
                                 {2, true, false, false, 2},  {3, false, false, true, 3}};
  for (const std::int32_t level : {0, 1})
    for (const std::int32_t count : {6, 7})
      for (const TMode& m : modes) {
        TNsParam p;
        p.StrategyLevel = level;
        p.OptimizeCount = count;
        p.CoedgeAll = m.all;
        p.CheckSafeGap = m.safe;
        p.CanCoedge = m.can;
        p.MaxCommonCount = m.maxCommon;
        const bool expected = level == 1 && count == 7 && (m.mode == -1 || m.mode == 2);
        EXPECT_EQ(THoleFillingThread::Wanted(p), expected) << level << " " << count << " " << m.mode;
      }
}

TEST(HoleFillingThread, CopiesAreBookedAgainstTheSmallParts) {
  THostJob job(5, 6);
  THoleFillingThread thread(job.Parts, &job.Clusters, FillParam(1));
  ASSERT_EQ(thread.HoleParts().Count(), 1);
  EXPECT_EQ(thread.HoleParts()[0], job.Host.get());
  EXPECT_EQ(job.SmallCount(thread), 6);
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.FatalMessage().empty()) << thread.FatalMessage();
  EXPECT_TRUE(thread.FBigRectsFilledOver.load());
  // The rectangular host's integer program shares the hosts between the block and the
  // multi-nested groups: one host with two small parts, four with one. Every small part is
  // booked once: the book ends at 0, not below.
  TGroupCluster* cluster = job.Clusters.FindCluster(job.Host.get());
  ASSERT_NE(cluster, nullptr);
  EXPECT_FALSE(cluster->GetHoleFilledGroups().Empty());
  std::int32_t hosts = 0, smalls = 0;
  for (TNestPartGroup* g : cluster->GetHoleFilledGroups()) {
    auto* block = dynamic_cast<THoleFilledBlock*>(g);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->NestedParts()[0]->Part(), job.Host.get());
    hosts += g->ProgNum();
    smalls += (g->NestedParts().Count() - 1) * g->ProgNum();
  }
  EXPECT_EQ(hosts, 5);
  EXPECT_EQ(smalls, 6);
  EXPECT_EQ(job.SmallCount(thread), 0);
}

TEST(HoleFillingThread, TheCopiesOfABlockAreWhatTheBooksAllow) {
  // Host total 5, small part 6 free, 2 per block: copies 3, small count 0, 2 hosts left. The
  // notched host nests as a rectangle (fill 0.9) without being one, so no integer program
  // re-deals the copies.
  THostJob job(5, 6, true);
  TGroupClusterDict::GlobalDict.store(&job.Clusters);
  THoleFillingThread thread(job.Parts, &job.Clusters, FillParam(1));
  EXPECT_TRUE(job.Host->CanNestAsRect());
  EXPECT_NE(job.Host->GetShapeFeature(), 2);
  thread.Start();
  thread.WaitFor();
  TGroupClusterDict::GlobalDict.store(nullptr);
  EXPECT_EQ(thread.BlockCount(), 1);
  EXPECT_EQ(job.SmallCount(thread), 0);
  EXPECT_EQ(*thread.PartsAmount().Find(job.Host.get()), 2);
  EXPECT_EQ(*thread.PartsAmount().Find(job.Small.get()), 0);
  TGroupCluster* cluster = job.Clusters.FindCluster(job.Host.get());
  ASSERT_NE(cluster, nullptr);
  std::int32_t blocks = 0;
  for (TNestPartGroup* g : cluster->GetHoleFilledGroups())
    if (g->NestedParts().Count() == 3) {
      EXPECT_EQ(g->ProgNum(), 3);
      ++blocks;
    }
  EXPECT_EQ(blocks, 1);
}

TEST(HoleFillingThread, ReducedLevelHandsNoBlockToTheClusters) {
  THostJob job(5, 6);
  THoleFillingThread thread(job.Parts, &job.Clusters, FillParam(0));
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.FBigRectsFilledOver.load());
  EXPECT_EQ(thread.BlockCount(), 1);  // booked ...
  // ... kept: the clusters get the multi-nested groups only, a host with one small part on each
  // of the five hosts, and the book keeps the sixth small part.
  TGroupCluster* cluster = job.Clusters.FindCluster(job.Host.get());
  ASSERT_NE(cluster, nullptr);
  std::int32_t smalls = 0;
  for (TNestPartGroup* g : cluster->GetHoleFilledGroups()) {
    EXPECT_LT(g->NestedParts().Count(), 3);
    smalls += (g->NestedParts().Count() - 1) * g->ProgNum();
  }
  EXPECT_EQ(smalls, 5);
  EXPECT_EQ(job.SmallCount(thread), 1);
}

TEST(HoleFillingThread, NoHolePartsStillSetsTheFlag) {
  TNfpJob base;
  auto a = TNestPart::CreateTemp(&base.Doc, TVHPolygon(Box(0, 0, 10, 10)), 3, 0.0);
  TNestPartShapes parts;
  parts.Add(a.get());
  TGroupClusterDict clusters;
  THoleFillingThread thread(parts, &clusters, FillParam(1));
  EXPECT_EQ(thread.HoleParts().Count(), 0);
  thread.Start();
  thread.WaitFor();
  EXPECT_TRUE(thread.FBigRectsFilledOver.load());
  EXPECT_EQ(thread.BlockCount(), 0);

  TNestPartShapes none;  // an empty job: no smallest shape, no ratios over zero totals
  THoleFillingThread empty(none, &clusters, FillParam(1));
  empty.Start();
  empty.WaitFor();
  EXPECT_TRUE(empty.FBigRectsFilledOver.load());
}

TEST(HoleFillingThread, ReadersDuringTheFillSeeNoRace) {
  THostJob job(5, 6);
  auto thread = std::make_shared<THoleFillingThread>(job.Parts, &job.Clusters, FillParam(1));
  THoleFillingThread::SetInstance(thread);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!stop.load()) {
        if (std::shared_ptr<THoleFillingThread> t = THoleFillingThread::GetInstance()) {
          if (t->FBigRectsFilledOver.load(std::memory_order_acquire)) {
            if (TGroupCluster* c = job.Clusters.FindCluster(job.Host.get()))
              for (TNestPartGroup* g : c->GetHoleFilledGroups()) (void)g->NestedParts().Count();
          }
        }
        std::this_thread::yield();
      }
    });
  thread->Start();
  EXPECT_TRUE(THoleFillingThread::WaitForRectsFilled(thread.get(), 60));
  thread->WaitFor();
  stop.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_TRUE(THoleFillingThread::ClearInstance(thread.get()));
}
