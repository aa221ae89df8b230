// Rectangle-thread test helpers: the job state a rectangle thread needs (job model, block
// nester, class state of the threads, a fake clock) and a fake method table that records its
// calls and appends marked blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "blocknest/BlockNester.h"
#include "blocknest/BlockTestUtil.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/blocks/PartBlock.h"
#include "multiplate/BlockILPThread.h"
#include "multiplate/MultiRectNestThread.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

namespace quorvan::test {

// A fake clock that counts its sleeps and may run a hook before each one returns.
class TCountingClock : public TFakeClock {
 public:
  void SleepMs(std::int64_t ms) override {
    FSleeps.fetch_add(1);
    if (FHook) FHook();
    TFakeClock::SleepMs(ms);
  }
  std::atomic<int> FSleeps{0};
  std::function<void()> FHook;  // set before any thread sleeps
};

// The class state of one job, set up and torn down around a test.
struct TRectJob {
  TRectJob() {
    TGroupClusterDict::GlobalDict.store(nullptr);
    TBlockNester::Initialize();
    TMultiRectNestThread::Initialize();
    TBlockILPThread::Initialize();
  }
  ~TRectJob() { Finish(); }
  // Ends the job's threads and frees its state (again: nothing happens); call it from a fixture's
  // destructor while the fakes and documents still exist.
  void Finish() {
    TMultiRectNestThread::Finalize();
    TBlockILPThread::WaitForILP();
    TBlockILPThread::Finalize();
    TBlockNester::Finalize();
    TMultiRectNestThread::ResetMethods();
    TBlockILPThread::SetSolveRunner({});
    TGroupClusterDict::GlobalDict.store(nullptr);
  }
  TJobModelScope JobModel;
  TCountingClock Clock;
  TClockGuard Guard{&Clock};
};

// Every method of the table: records "<name> <mode or variant>", waits while Hold is set, then
// appends BlocksPerCall empty blocks whose plate width marks them (Mark × 10 + i) and raises
// when Raise is set.
class TFakeMethods {
 public:
  explicit TFakeMethods(TNestDocument* Doc) : FDoc(Doc) {}

  void Install() {
    TMultiRectMethods m;
    m.MultiRectMultiNest = [this](std::int32_t Mode, TNestRectList&, const TNestSpaceList&, double,
                                  const TNestingAttachTranses&, TNestingRectMap&, TNestPartBlockList& Blocks) {
      Call("MultiNest", Mode, Blocks);
      return 0;
    };
    m.MultiRectStripNest = [this](TNestRectList&, TNestSpaceList&, double, const TNestingAttachTranses&,
                                  const TNestingRectMap&, bool AutoReced, TNestPartBlockList& Blocks) {
      Call("Strip", AutoReced ? 1 : 0, Blocks);
    };
    m.MultiRectMultiPlateDFS = [this](TNestRectList&, const TNestSpaceList&, double, const TNestingAttachTranses&,
                                      TNestingRectMap&, const TNsParam&, TNestPartBlockList& Blocks,
                                      std::int32_t Variant) {
      Call("DFS", Variant, Blocks);
      return 0;
    };
    m.MultiRectMultiPlateRSKF = [this](TNestRectList&, const TNestSpaceList&, double, const TNestingAttachTranses&,
                                       TNestingRectMap&, const TNsParam&, TNestPartBlockList& Blocks,
                                       std::int32_t Variant) {
      Call("RSKF", Variant, Blocks);
      return 0;
    };
    m.MultiPlateFourDivBlock = [this](TNestRectList&, const TNestSpaceList&, double, const TNestingAttachTranses&,
                                      TNestingRectMap&, const TNsParam&, TNestPartBlockList& Blocks,
                                      std::int32_t Variant) { Call("FourDiv", Variant, Blocks); };
    auto plain = [this](const char* Name) {
      return [this, Name](const TNestRectList&, const TNestSpaceList&, double, const TNestingAttachTranses&,
                          const TNestingRectMap&, const TNsParam&, TNestPartBlockList& Blocks) {
        Call(Name, 0, Blocks);
        return 0;
      };
    };
    m.MultiPlateSVCNest = plain("SVC");
    m.MultiPlateTreeSearch = plain("Tree");
    m.MultiPlateColumnGeneration = plain("CG");
    m.AdjustToCommon = [this](TNestPartBlock* Block, const TNsParam&) {
      std::lock_guard<std::mutex> guard(FLock);
      FAdjusted.push_back(Block);
    };
    TMultiRectNestThread::SetMethods(m);
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(FLock);
    return FCalls;
  }
  std::vector<TNestPartBlock*> Adjusted() {
    std::lock_guard<std::mutex> guard(FLock);
    return FAdjusted;
  }
  // Waits (yielding) until n calls have entered a method.
  void AwaitEntered(int n) const {
    while (FEntered.load() < n) std::this_thread::yield();
  }

  std::atomic<int> BlocksPerCall{2};
  std::atomic<int> Mark{0};
  std::atomic<bool> Hold{false};
  std::atomic<bool> Raise{false};

 private:
  void Call(const std::string& Name, std::int32_t Value, TNestPartBlockList& Blocks) {
    const int mark = Mark.load();
    {
      std::lock_guard<std::mutex> guard(FLock);
      FCalls.push_back(Name + " " + std::to_string(Value));
    }
    FEntered.fetch_add(1);
    while (Hold.load()) std::this_thread::yield();
    for (int i = 0; i < BlocksPerCall.load(); ++i) {
      auto block = std::make_unique<TNestPartBlock>(FDoc, 0.0);
      block->SetPlate(mark * 10 + i, 1.0);
      Blocks.AddBlock(std::move(block));
    }
    if (Raise.load()) throw ENestError("fake method failure");
  }

  TNestDocument* FDoc;
  std::mutex FLock;
  std::vector<std::string> FCalls;
  std::vector<TNestPartBlock*> FAdjusted;
  std::atomic<int> FEntered{0};
};

// n rectangles (each of its own shape) and m spaces of one plate each.
struct TRectInput {
  TRectInput(TNestDocument& Doc, int n, int m) : Shapes(Doc) {
    for (int i = 0; i < n; ++i) Shapes.Add(10.0 + i, 5.0)->FTestAmount = 4;
    for (auto& rect : Shapes.Rects) rect.Amount = 4;
    for (int j = 0; j < m; ++j) Spaces.Add(TNestSpace(TRect2D(0, 0, 100, 50), 1, false));
  }
  std::unique_ptr<TMultiRectNestThread> Thread(const TNsParam& Param, std::int32_t Code) const {
    return std::make_unique<TMultiRectNestThread>(Shapes.Rects, Spaces, Shapes.RectMap, Shapes.Attach, Param, Code);
  }
  TRectShapes Shapes;
  TNestSpaceList Spaces;
};

// Parameters of a plain rectangle job: priorities off, no common edges, spacing 0.
inline TNsParam PlainParam() {
  TNsParam p;
  p.NestPriority = -1;
  p.CanCoedge = false;
  p.CoedgeAll = false;
  p.PartGapDist = 0.0;
  p.IsAutoTest = false;
  p.TestLog = nullptr;
  return p;
}

}  // namespace quorvan::test
