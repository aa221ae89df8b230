// The nesting document: copy counts, time, machine figures, progress and the registry under
// concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "jobmodel/PlateTestUtil.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using namespace quorvan::test;

TEST(NestDocument, PlateCopyCounts) {
  TJobFixture f;
  auto p = RectPlate(f.Doc, 100, 100);
  auto q = RectPlate(f.Doc, 50, 50);
  EXPECT_EQ(f.Doc.GetPlateCount(p.get()), 0);
  f.Doc.AddPlateCount(p.get(), 2);
  f.Doc.AddPlateCount(p.get(), 2);
  f.Doc.AddPlateCount(q.get(), 1);
  EXPECT_EQ(f.Doc.GetPlateCount(p.get()), 4);
  f.Doc.RemovePlateCount(p.get());
  EXPECT_EQ(f.Doc.GetPlateCount(p.get()), 0);
  EXPECT_EQ(f.Doc.GetPlateCount(q.get()), 1);
  q.reset();  // a freed plate takes its count with it
  f.Doc.AddPlateCount(p.get(), 3);
  f.Doc.ClearPlateCount();
  EXPECT_EQ(f.Doc.GetPlateCount(p.get()), 0);
}

TEST(NestDocument, SecondsOnTheReplaceableClock) {
  TFakeClock clock(1000);
  TClockGuard guard(&clock);
  TJobFixture f;
  clock.Advance(2500);
  EXPECT_EQ(f.Doc.MilliSeconds(), 2500);
  EXPECT_EQ(f.Doc.Seconds(), 2);
  EXPECT_EQ(f.Doc.NestSeconds(), 2);  // before the recommendation has finished: all of it
  clock.Advance(1000);
  f.Doc.FinishRecommend();
  EXPECT_EQ(f.Doc.InitialSeconds(), 3);
  clock.Advance(4200);
  EXPECT_EQ(f.Doc.Seconds(), 7);
  EXPECT_EQ(f.Doc.NestSeconds(), 4);
}

TEST(NestDocument, MachineFiguresAndDefaults) {
  OverrideProcessorCount(0);
  OverrideMemoryStatus(TMemoryStatus{8ULL * 1048576000ULL + 5, 3ULL * 1073741824ULL / 2});
  {
    TJobFixture f;
    EXPECT_EQ(f.Doc.FCPUCores, 1);
    EXPECT_EQ(f.Doc.FTotalPhys, 8);
    EXPECT_DOUBLE_EQ(f.Doc.FAvailPhys, 1.5);
    EXPECT_EQ(f.Doc.FPartsCount, 1);
    EXPECT_EQ(f.Doc.FNestingPartTotalArea, 1e20);
    EXPECT_EQ(f.Doc.FNestingPartTotalHullArea, 1e20);
    f.Doc.InitializeUdfNested(3);
    f.Doc.FUdfNested[1].push_back(-2);
    f.Doc.InitializeUdfNested(2);
    ASSERT_EQ(f.Doc.FUdfNested.size(), 2u);
    EXPECT_TRUE(f.Doc.FUdfNested[1].empty());
  }
  OverrideMemoryStatus(std::nullopt);
  {
    TJobFixture f;
    EXPECT_EQ(f.Doc.FTotalPhys, 0);
    EXPECT_EQ(f.Doc.FAvailPhys, 0.0);
  }
  ClearMemoryStatusOverride();
  ClearProcessorCountOverride();
}

TEST(NestDocument, Progress) {
  TNestEngine engine(false, "test");
  std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> calls;
  TNestDocument doc(&engine, [&calls](const std::string& t, std::int32_t m, std::int32_t p) {
    calls.emplace_back(t, m, p);
  }, TNsParam());
  doc.SetProgress("Placed", 40, 7);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(std::string("Placed"), 40, 7));
  TNestDocument silent(&engine, nullptr, TNsParam());
  silent.SetProgress("none", 1, 1);  // no callback: nothing happens
}

TEST(NestDocument, CountsAndRegistryFromManyThreads) {
  TJobFixture f;
  auto plate = RectPlate(f.Doc, 100, 100);
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        f.Doc.AddPlateCount(plate.get(), 1);
        TNestedPart placed(plate.get(), &shape, TPoint2D(i, 0), 0.0);
        if (f.Doc.GetNestedPart(placed.GetID()) != &placed) ++missing;
        (void)f.Doc.GetPlateCount(plate.get());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(f.Doc.GetPlateCount(plate.get()), 1200);
  EXPECT_EQ(f.Doc.NestedPartCount(), 0);
}

// Placed parts come and go by the many thousand in a long run: the registry shrinks back to what
// lives, and every live part stays findable through the shrinks, as do parts registered after.
TEST(NestDocument, RegistryShrinksToWhatLivesAndFindsEveryLivePart) {
  TJobFixture f;
  auto plate = RectPlate(f.Doc, 100, 100);
  TTestShape shape(&f.Doc, RectList(0, 0, 4, 2));
  std::vector<std::unique_ptr<TNestedPart>> parts;
  for (int i = 0; i < 40000; ++i)
    parts.push_back(std::make_unique<TNestedPart>(plate.get(), &shape, TPoint2D(i % 90, 0), 0.0));
  const std::size_t grown = f.Doc.NestedPartSlots();
  EXPECT_GE(grown, parts.size());
  // Free all but every 100th, from the front: the table is rebuilt on the way down.
  std::vector<TNestedPart*> live;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i % 100 == 0) live.push_back(parts[i].get());
    else parts[i].reset();
  }
  ASSERT_EQ(f.Doc.NestedPartCount(), static_cast<std::int32_t>(live.size()));
  EXPECT_LT(f.Doc.NestedPartSlots(), grown / 4);
  EXPECT_LE(f.Doc.NestedPartSlots(), 8 * std::max(live.size(), TNestDocument::MinRegisterBuckets));
  for (TNestedPart* p : live) ASSERT_EQ(f.Doc.GetNestedPart(p->GetID()), p);
  // New parts after the shrink, and a second registration of a live id, refused as before.
  auto later = std::make_unique<TNestedPart>(plate.get(), &shape, TPoint2D(1, 1), 0.0);
  EXPECT_EQ(f.Doc.GetNestedPart(later->GetID()), later.get());
  EXPECT_THROW(f.Doc.AddNestedPart(live.front()->GetID(), later.get()), ENestError);
  EXPECT_EQ(f.Doc.GetNestedPart(live.front()->GetID()), live.front());
  later.reset();
  parts.clear();
  EXPECT_EQ(f.Doc.NestedPartCount(), 0);
  EXPECT_LE(f.Doc.NestedPartSlots(), 8 * TNestDocument::MinRegisterBuckets);
}
