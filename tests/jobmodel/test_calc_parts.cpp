// Building input parts over ranges of host parts: what a range keeps, the terminate flag, mirror
// twins and regular angles, and the parallel build with its errors.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "jobmodel/parts/CalcPartsThread.h"
#include "jobmodel/JobTestUtil.h"
#include "platform/rectpack/RectNest.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;

namespace {

// A host part that counts the reads of its parameters and may raise on them.
class TCountedHost : public THostPart {
 public:
  TCountedHost(TNestEngine& engine, const TVHPolygonList& shape, std::int32_t amount, TNsPartParam param,
               std::atomic<int>* reads, std::string raise = std::string())
      : THostPart(engine, shape, amount, param), FReads(reads), FRaise(std::move(raise)) {}
  TNsPartParam GetPartParam() override {
    if (FReads != nullptr) ++*FReads;
    if (!FRaise.empty()) throw ENestError(FRaise);
    return THostPart::GetPartParam();
  }

 private:
  std::atomic<int>* FReads;
  std::string FRaise;
};

TVHPolygonList LShape(double k = 1.0) {
  TVPolyline2D ring({{0, 0}, {60 * k, 0}, {60 * k, 20 * k}, {20 * k, 20 * k}, {20 * k, 50 * k}, {0, 50 * k}});
  ring.Close();
  TVHPolygonList list;
  list.Add(TVHPolygon(ring));
  return list;
}

TNsPartParam PartParam(std::int32_t priority = 5) {
  TNsPartParam p;
  p.Priority = priority;
  return p;
}

// Clears the packers' terminate flag on both ends of a test.
struct TTerminateGuard {
  TTerminateGuard() { RectNestTerminated = false; }
  ~TTerminateGuard() { RectNestTerminated = false; }
};

}  // namespace

TEST(CalcParts, WhatARangeKeeps) {
  TTerminateGuard guard;
  TJobFixture f;
  TINestPartList hosts = {
      std::make_shared<THostPart>(f.Engine, LShape(), 4, PartParam()),
      std::make_shared<THostPart>(f.Engine, LShape(), 4, PartParam(-1)),      // takes no part
      std::make_shared<THostPart>(f.Engine, LShape(), 0, PartParam()),        // no copies
      std::make_shared<THostPart>(f.Engine, RectList(0, 0, 0, 0), 3, PartParam()),  // no area
      std::make_shared<THostPart>(f.Engine, RectList(0, 0, 30, 10), 2, PartParam()),
  };
  TOwnedNestParts out;
  TCalcPartsThread::CalcParts(hosts, &f.Doc, f.Param, 0, 5, 0.0, false, 2, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->GetAmount(), 4);
  EXPECT_EQ(out[0]->RotCount(), 2);  // an asymmetric part takes the given count
  EXPECT_EQ(out[1]->GetAmount(), 2);

  // A part range of only skipped parts, an empty range, a set terminate flag: nothing.
  TOwnedNestParts none;
  TCalcPartsThread::CalcParts(hosts, &f.Doc, f.Param, 1, 4, 0.0, false, 2, none);
  TCalcPartsThread::CalcParts(hosts, &f.Doc, f.Param, 3, 3, 0.0, false, 2, none);
  RectNestTerminated = true;
  TCalcPartsThread::CalcParts(hosts, &f.Doc, f.Param, 0, 5, 0.0, false, 2, none);
  EXPECT_TRUE(TCalcPartsThread::CalcPartsInRanges(hosts, &f.Doc, f.Param, {{0, 2}, {2, 5}}, 0.0, false, 2).empty());
  EXPECT_TRUE(none.empty());
  RectNestTerminated = false;

  // Bad ranges, a missing document and a nil host part are refused.
  struct TRangeCase {
    std::int32_t start, end;
  };
  for (const TRangeCase c : {TRangeCase{-1, 2}, TRangeCase{0, 6}, TRangeCase{3, 2}})
    EXPECT_THROW(TCalcPartsThread::CalcParts(hosts, &f.Doc, f.Param, c.start, c.end, 0.0, false, 2, none), ENestError);
  EXPECT_THROW(TCalcPartsThread::CalcParts(hosts, nullptr, f.Param, 0, 1, 0.0, false, 2, none), ENestError);
  EXPECT_THROW(TCalcPartsThread::CalcPartsInRanges(hosts, &f.Doc, f.Param, {{0, 3}, {2, 5}}, 0.0, false, 2),
               ENestError);
  EXPECT_TRUE(none.empty());
  // The parts built before the nil one stay with the output, which frees them.
  TINestPartList withNil = {hosts[0], nullptr};
  TOwnedNestParts partial;
  EXPECT_THROW(TCalcPartsThread::CalcParts(withNil, &f.Doc, f.Param, 0, 2, 0.0, false, 2, partial), ENestError);
  EXPECT_EQ(partial.size(), 1u);
}

TEST(CalcParts, MirrorTwinsAndRegularAngles) {
  TTerminateGuard guard;
  struct TCase {
    bool jobMirror, partMirror, hasTwin;
    bool rectangle;  // fill 1: no twin
    std::int32_t maxRot;
    bool twin;
  };
  const TCase cases[] = {
      {true, true, true, false, 3, true},   {false, true, true, false, 3, false}, {true, false, true, false, 3, false},
      {true, true, false, false, 3, false}, {true, true, true, true, 3, false},   {true, true, true, false, 2, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobMirror) + std::to_string(c.partMirror) + std::to_string(c.hasTwin) +
                 std::to_string(c.rectangle) + " rot " + std::to_string(c.maxRot));
    TNsParam param;
    param.MirrorNest = c.jobMirror;
    TJobFixture f(param);
    TNsPartParam p = PartParam();
    p.MirrorNest = c.partMirror;
    const TVHPolygonList outline = c.rectangle ? RectList(0, 0, 30, 10) : LShape();
    auto host = std::make_shared<THostPart>(f.Engine, outline, 3, p);
    if (c.hasTwin) host->FMirror = std::make_shared<THostPart>(f.Engine, outline, 3, p);
    TOwnedNestParts out;
    TCalcPartsThread::CalcParts({host}, &f.Doc, f.Param, 0, 1, 0.0, false, c.maxRot, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0]->Mirror() != nullptr, c.twin);
    if (c.twin) {
      EXPECT_TRUE(out[0]->Mirror()->IsMirror());
      EXPECT_EQ(out[0]->Mirror()->Mirror(), out[0].get());
    }
  }

  // The regular angle is searched at once only for small angle steps and a higher effort.
  struct TAngleCase {
    std::int32_t angleStep, optimize;
    bool locked;
    bool searched;
  };
  for (const TAngleCase c : {TAngleCase{45, 4, false, true}, TAngleCase{90, 4, false, false},
                             TAngleCase{45, 3, false, false}, TAngleCase{45, 4, true, false}}) {
    TNsParam param;
    param.AngleStep = c.angleStep;
    param.OptimizeCount = c.optimize;
    TJobFixture f(param);
    TNsPartParam p = PartParam();
    p.NotFreeRotate = c.locked;
    TOwnedNestParts out;
    TCalcPartsThread::CalcParts({std::make_shared<THostPart>(f.Engine, LShape(), 3, p)}, &f.Doc, f.Param, 0, 1, 0.0,
                                false, 3, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetRegularAngle() < 360.0, c.searched) << c.angleStep << " " << c.optimize << " " << c.locked;
  }
}

TEST(CalcParts, RangesInParallelKeepTheirOrder) {
  TTerminateGuard guard;
  // With regular angles searched at once the threads reach the engine together.
  for (const bool regular : {false, true}) {
    SCOPED_TRACE(regular);
    TNsParam param;
    param.AngleStep = regular ? 45 : 90;
    param.OptimizeCount = 4;
    TJobFixture f(param);
    TINestPartList hosts;
    for (int i = 0; i < 12; ++i)
      hosts.push_back(std::make_shared<THostPart>(f.Engine, LShape(1.0 + 0.1 * i), i + 1, PartParam()));
    TOwnedNestParts all = TCalcPartsThread::CalcPartsInRanges(hosts, &f.Doc, f.Param, {{0, 4}, {4, 4}, {4, 9}, {9, 12}},
                                                              0.0, false, 3);
    ASSERT_EQ(all.size(), 12u);
    for (int i = 0; i < 12; ++i) {
      TNestPart& part = *all[static_cast<std::size_t>(i)];
      EXPECT_EQ(part.GetAmount(), i + 1);
      EXPECT_EQ(part.GetRegularAngle() < 360.0, regular) << i;
      // Thread-built parts come with their centroid at angle 0 warmed; the caller's range not.
      if (!regular) {
        EXPECT_EQ(part.GravityCacheCount() > 0, i < 9) << i;
      }
    }
  }
}

TEST(CalcParts, AnErrorReachesTheCallerAfterEveryRangeEnded) {
  TTerminateGuard guard;
  TJobFixture f;
  std::atomic<int> reads{0};
  TINestPartList hosts;
  for (int i = 0; i < 12; ++i) {
    std::string raise;
    if (i == 5) raise = "range one fails";
    if (i == 8) raise = "range two fails";
    if (i == 10) raise = "the caller's range fails";
    hosts.push_back(std::make_shared<TCountedHost>(f.Engine, RectList(0, 0, 10, 5), 2, PartParam(), &reads, raise));
  }
  // Ranges [0, 3) and [3, 6) and [6, 9) on threads, [9, 12) on the caller: every range reads up to
  // its failing part, and the first failure in range order is the one raised. A part that is built
  // reads its parameters twice (the range, then the part itself), a failing one once.
  try {
    TCalcPartsThread::CalcPartsInRanges(hosts, &f.Doc, f.Param, {{0, 3}, {3, 6}, {6, 9}, {9, 12}}, 0.0, false, 3);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "range one fails");
  }
  EXPECT_EQ(reads.load(), 6 + (4 + 1) + (4 + 1) + (2 + 1));

  // Only the caller's range fails: its error arrives once the threads are done.
  reads = 0;
  try {
    TCalcPartsThread::CalcPartsInRanges(hosts, &f.Doc, f.Param, {{0, 3}, {9, 12}}, 0.0, false, 3);
    ADD_FAILURE() << "no error";
  } catch (const ENestError& e) {
    EXPECT_STREQ(e.what(), "the caller's range fails");
  }
  EXPECT_EQ(reads.load(), 6 + (2 + 1));
}
