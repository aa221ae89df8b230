// The hole-filling thread: when the job wants it, the booking of copies against the small parts,
// the hand-over to the hosts' clusters, the reduced strategy level, and readers polling the
// registry, the flag and the hole-filled groups while it fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/HoleFillingThread.h"
#include "platform/log/ErrorLog.h"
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

// A thread whose filler calls are recorded (host, flag, the host's hole-filled groups at the call)
// and answered by Script (the NFP hole filler without one).
class TScriptedThread : public THoleFillingThread {
 public:
  using TScript = std::function<std::unique_ptr<THoleFilledBlock>(TNestPartShape*)>;
  TScriptedThread(const TNestPartShapes& Parts, TGroupClusterDict* Clusters, const TNsParam& Param, TScript Script)
      : THoleFillingThread(Parts, Clusters, Param), FClusters(Clusters), FScript(std::move(Script)) {}
  struct TCall {
    TNestPartShape* Host;
    bool Flag;
    std::int32_t Groups;
  };
  std::vector<TCall> Calls;
  std::int32_t CallsFor(const TNestPartShape* Host) const {
    return static_cast<std::int32_t>(
        std::count_if(Calls.begin(), Calls.end(), [&](const TCall& c) { return c.Host == Host; }));
  }

 protected:
  std::unique_ptr<THoleFilledBlock> FillHost(TNestPartShape* Host, TNestPartSuiteList& Suites,
                                             bool WithOffset) override {
    TGroupCluster* cluster = FClusters->FindCluster(Host);
    Calls.push_back({Host, FBigRectsFilledOver.load(), cluster != nullptr ? cluster->GetHoleFilledGroups().Count() : 0});
    return FScript ? FScript(Host) : THoleFillingThread::FillHost(Host, Suites, WithOffset);
  }

 private:
  TGroupClusterDict* FClusters;
  TScript FScript;
};

// A block of the host at the origin and Smalls copies of the small part beside it, clear of it.
std::unique_ptr<THoleFilledBlock> BlockBeside(THostJob& job, std::int32_t Smalls) {
  auto block = std::make_unique<THoleFilledBlock>(&job.Job.Doc, 0.0);
  job.Host->GenerateNestedParts(nullptr, TPoint2D(0, 0), 0.0, block->NestedParts());
  for (std::int32_t i = 0; i < Smalls; ++i)
    job.Small->GenerateNestedParts(nullptr, TPoint2D(200.0 + 20.0 * i, 0), 0.0, block->NestedParts());
  return block;
}

// Whether the host's cluster holds a block made by BlockBeside (a small part at x 200 or beyond).
bool HasBlockBeside(TGroupClusterDict& clusters, TNestPartShape* host) {
  TGroupCluster* cluster = clusters.FindCluster(host);
  if (cluster == nullptr) return false;
  for (TNestPartGroup* g : cluster->GetHoleFilledGroups())
    for (const TNestedPart* p : g->NestedParts())
      if (p->Trans().x >= 199.0) return true;
  return false;
}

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

// A block that allows no copy (3 hosts left, 2 small parts free, 3 in the block: 2 div 3 = 0) or
// that would overdraw the small part's count (1 host left, so 1 copy of 3 small parts) is skipped
// with "Error Message"; the attempts go on and the thread ends normally with nothing booked.
TEST(HoleFillingThread, ABlockTheBooksCannotTakeIsSkipped) {
  struct TCase {
    const char* Name;
    std::int32_t HostTotal;
  };
  for (const TCase& c : {TCase{"block allowing no copy", 3}, TCase{"block overdrawing a count", 1}}) {
    SCOPED_TRACE(c.Name);
    THostJob job(c.HostTotal, 2);
    const TCerrCapture log;
    TScriptedThread thread(job.Parts, &job.Clusters, FillParam(1), [&](TNestPartShape*) { return BlockBeside(job, 3); });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.FatalMessage().empty()) << thread.FatalMessage();
    EXPECT_TRUE(log.Contains("Error Message"));
    EXPECT_EQ(thread.Calls.size(), 7u);  // every attempt counted, none booked
    EXPECT_EQ(thread.BlockCount(), 0);
    EXPECT_FALSE(HasBlockBeside(job.Clusters, job.Host.get()));
    EXPECT_TRUE(thread.FBigRectsFilledOver.load());
  }
}

// An exception of the filler, of our own type or any other, is logged and ends that host's
// attempts; the next host is filled.
TEST(HoleFillingThread, AFailingFillerEndsOnlyThatHostsAttempts) {
  for (const bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    THostJob job(2, 6);
    TVHPolygon shape(Box(0, 0, 100, 40));
    shape.Add(Box(10, 10, 22, 10.5));
    auto second = TNestPart::CreateTemp(&job.Job.Doc, shape, 2, 0.0);
    job.Parts.Add(second.get());
    const TCerrCapture log;
    TScriptedThread thread(job.Parts, &job.Clusters, FillParam(1), [&](TNestPartShape* host) {
      if (host == job.Host.get()) {
        if (foreign) throw 7;
        throw ENestError("wrong NFP!!!");
      }
      return BlockBeside(job, 1);
    });
    ASSERT_EQ(thread.HoleParts().Count(), 2);
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.FatalMessage().empty()) << thread.FatalMessage();
    EXPECT_TRUE(log.Contains(foreign ? "Hole filling: unknown exception" : "Hole filling: wrong NFP!!!"));
    EXPECT_EQ(thread.CallsFor(job.Host.get()), 1);
    EXPECT_GE(thread.CallsFor(second.get()), 1);
    EXPECT_GE(thread.BlockCount(), 1);
    EXPECT_FALSE(HasBlockBeside(job.Clusters, job.Host.get()));
    EXPECT_TRUE(HasBlockBeside(job.Clusters, second.get()));
    EXPECT_TRUE(thread.FBigRectsFilledOver.load());
  }
}

// When the first hole part does not nest as a rectangle (the notched host without a global cluster
// dictionary), the flag is set and the multi-nested groups are handed over before its holes are
// filled; a rectangular first host is filled before either. (The multi-nested groups take the
// three small parts; a 15 x 15 part too large for the hole keeps the filler asked.)
TEST(HoleFillingThread, AFirstHostThatIsNoRectangleSetsTheFlagAndHandsOverFirst) {
  for (const bool notched : {false, true}) {
    SCOPED_TRACE(notched);
    THostJob job(5, 3, notched);
    auto square = TNestPart::CreateTemp(&job.Job.Doc, TVHPolygon(Box(0, 0, 15, 15)), 4, 0.0);
    job.Parts.Add(square.get());
    ASSERT_EQ(job.Host->CanNestAsRect(), !notched);
    TScriptedThread thread(job.Parts, &job.Clusters, FillParam(1), [](TNestPartShape*) { return nullptr; });
    thread.Start();
    thread.WaitFor();
    ASSERT_EQ(thread.Calls.size(), 1u);
    EXPECT_EQ(thread.Calls[0].Host, job.Host.get());
    EXPECT_EQ(thread.Calls[0].Flag, notched);
    if (notched) {
      EXPECT_GT(thread.Calls[0].Groups, 0);  // the host's multi-nested groups came first
    } else {
      EXPECT_EQ(thread.Calls[0].Groups, 0);
    }
    EXPECT_TRUE(thread.FBigRectsFilledOver.load());
  }
}
