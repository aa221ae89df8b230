// Start-up of the job model: the test program runs every job-model test between one
// InitializeJobModel and its FinalizeJobModel, as the host program does.
#include <gtest/gtest.h>

#include "jobmodel/results/BestResult.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/OneResult.h"
#include "platform/appsys/AppSys.h"

namespace quorvan {
namespace {

// Keeps the job model loaded around the whole test run and checks its counted start-up and
// shutdown. The framework calls SetUp before the first test and TearDown after the last, and it
// owns the registered environment object. InitializeJobModel raises a load count and
// FinalizeJobModel lowers it; the global mailbox and lock exist while the count is above zero.
// Each test must leave the count as it found it, since other tests rely on the loaded state.
class TJobModelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitializeJobModel(); }
  void TearDown() override { FinalizeJobModel(); }
};

::testing::Environment* const JobModelEnvironment = ::testing::AddGlobalTestEnvironment(new TJobModelEnvironment);

// Asks the registry afresh on each call, so comparing two results shows whether the registered
// object was replaced.
std::shared_ptr<INestResultInfo> Service() {
  return AppSys().GetService<INestResultInfo>(IID_INestResultInfo);
}

TEST(JobModelInit, UnitVariablesAndService) {
  ASSERT_GE(JobModelLoadCount(), 1);
  ASSERT_NE(BestResultInfo, nullptr);
  ASSERT_NE(NestShapeRwLock, nullptr);
  EXPECT_EQ(CoedgeVectorX.ArrayTrans1, TPoint2D(1, 0));
  EXPECT_EQ(CoedgeVectorY.ArrayTrans1, TPoint2D(0, 1));
  for (const TArrayInfo* v : {&CoedgeVectorX, &CoedgeVectorY}) {
    EXPECT_EQ(v->ArrayTrans1B, TPoint2D());
    EXPECT_EQ(v->ArrayTrans2, TPoint2D());
    EXPECT_EQ(v->ArrayTrans2B, TPoint2D());
  }
  // The service reads and ranks text forms; it answers its own interface by query.
  std::shared_ptr<INestResultInfo> service = Service();
  ASSERT_NE(service, nullptr);
  TOneResult a;
  a.Completed = true;
  a.PartCount = 3;
  std::shared_ptr<INestResultInfo> read = service->CreateFromString(a.ToString());
  EXPECT_EQ(read->ToString(), a.ToString());
  EXPECT_NE(Supports<INestResultInfo>(read), nullptr);
  TOneResult open;
  // A completed result with 3 parts ranks ahead of a default one, which gives 1.
  EXPECT_EQ(read->CompareWith(*open.CreateFromString(open.ToString())), 1);
}

TEST(JobModelInit, LoadingTwiceRegistersOnce) {
  // The current count is read instead of assumed to be 1, so the checks hold at whatever depth the
  // model is already loaded.
  const std::int32_t loads = JobModelLoadCount();
  const std::shared_ptr<INestResultInfo> service = Service();
  TNestShowInfo* const mailbox = BestResultInfo;
  TMultiReadExclusiveWriteSynchronizer* const lock = NestShapeRwLock;

  InitializeJobModel();
  EXPECT_EQ(JobModelLoadCount(), loads + 1);
  EXPECT_EQ(Service(), service);
  EXPECT_EQ(BestResultInfo, mailbox);
  EXPECT_EQ(NestShapeRwLock, lock);
  FinalizeJobModel();
  EXPECT_EQ(JobModelLoadCount(), loads);
  EXPECT_EQ(BestResultInfo, mailbox);
  EXPECT_EQ(NestShapeRwLock, lock);
}

TEST(JobModelInit, LastShutdownFreesAndKeepsTheService) {
  const std::int32_t loads = JobModelLoadCount();
  const std::shared_ptr<INestResultInfo> service = Service();
  // Raised first so that the check for false below proves the last shutdown cleared it.
  TNestShowInfo::FNeedRefresh.store(true);
  for (std::int32_t i = 0; i < loads; ++i) FinalizeJobModel();
  EXPECT_EQ(JobModelLoadCount(), 0);
  EXPECT_EQ(BestResultInfo, nullptr);
  EXPECT_EQ(NestShapeRwLock, nullptr);
  EXPECT_FALSE(TNestShowInfo::FNeedRefresh.load());
  // The registered service outlives the shutdown and stays the same object, while the mailbox and
  // the lock are gone.
  EXPECT_EQ(Service(), service);
  // A shutdown without start-up changes nothing.
  FinalizeJobModel();
  EXPECT_EQ(JobModelLoadCount(), 0);

  // Brings the count back for later tests and for TearDown. The checks above are non-fatal, so
  // this loop still runs when one of them fails.
  for (std::int32_t i = 0; i < loads; ++i) InitializeJobModel();
  EXPECT_EQ(JobModelLoadCount(), loads);
  EXPECT_NE(BestResultInfo, nullptr);
  EXPECT_NE(NestShapeRwLock, nullptr);
  EXPECT_NE(Service(), nullptr);
}

}  // namespace
}  // namespace quorvan
