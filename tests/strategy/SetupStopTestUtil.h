// Helpers of the tests of a stop inside the strategy's set-up: a probe that counts the shape
// analysis calls made on the thread that builds the strategy and meets the stop at a chosen one,
// and a rectangle shape whose analysis calls go through the probe.
#pragma once

#include <cstdint>
#include <thread>

#include "jobmodel/ShapeListTestUtil.h"
#include "multiplate/MultiRectNestThread.h"
#include "platform/nfp/NFPCalculator.h"

namespace quorvan::test {

// The call numbered StopAt meets the stop as the job's stop does: NfpTerminated is set and the
// NFP check raises "NFP calculation stopped". Calls on other threads (workers) are not counted.
struct TStopProbe {
  std::thread::id Driver = std::this_thread::get_id();
  int StopAt = -1;  // no stop
  int Calls = 0;
  bool Stopped = false;
  std::int32_t StartedAtStop = 0;  // counted rectangle workers started when the stop came

  void Step() {
    if (std::this_thread::get_id() != Driver || Calls++ != StopAt) return;
    Stopped = true;
    StartedAtStop = TMultiRectNestThread::EnterCounter();
    NfpTerminated.store(true);
    NfpCheckStop();
  }
  // Clears the stop for the next job.
  static void Clear() {
    NfpTerminated.store(false);
    (void)TakeNfpStopMark();
  }
};

class TProbeShape : public TListShape {
 public:
  TProbeShape(TNestDocument* Doc, double W, double H, TStopProbe& Probe) : TListShape(Doc, W, H), FProbe(Probe) {}
  double GetFillRatio() override {
    FProbe.Step();
    return TListShape::GetFillRatio();
  }
  double GetHullArea() override {
    FProbe.Step();
    return TListShape::GetHullArea();
  }
  std::uint8_t GetShapeFeature() override {
    FProbe.Step();
    return TListShape::GetShapeFeature();
  }
  double GetWidth() override {
    FProbe.Step();
    return TListShape::GetWidth();
  }

 private:
  TStopProbe& FProbe;
};

}  // namespace quorvan::test
