#include "multiplate/MultiRectNestThread.h"

namespace quorvan {

std::atomic<std::int32_t> TMultiRectNestThread::FEnterCounter{0};
std::atomic<std::int32_t> TMultiRectNestThread::FLeaveCounter{0};
std::unique_ptr<TMultiRectNestThread> TMultiRectNestThread::FSVCNestThread;

TMultiRectNestThread::TMultiRectNestThread(TNestPartShapes* Parts, TNestPlates* Plates, const TNsParam& Param,
                                           bool UseTotal, std::int32_t Code)
    : FParts(Parts), FPlates(Plates), FUseTotal(UseTotal), FFirstTry(Code), FNestParam(Param),
      FNestBlocks(std::make_unique<TNestPartBlockList>(true)) {}

TMultiRectNestThread::TMultiRectNestThread(const TNestRectList&, const TNestSpaceList&, const TNestingRectMap&,
                                           const TNestingAttachTranses&, const TNsParam& Param, std::int32_t Code)
    : FUseTotal(true), FFirstTry(Code), FNestParam(Param), FNestBlocks(std::make_unique<TNestPartBlockList>(true)) {}

TMultiRectNestThread::~TMultiRectNestThread() {
  Terminate();
  WaitFor();
}

void TMultiRectNestThread::Start() { TThread::Start(); }
bool TMultiRectNestThread::CanStart() const { return !FPartRects.empty() && !FRectSpaces.Empty(); }
void TMultiRectNestThread::DeductAmount(const TShapeCountDict&) {}
void TMultiRectNestThread::WaitForAll() {
  if (FAddOnThread) FAddOnThread->WaitForAll();
  WaitFor();
}
std::int32_t TMultiRectNestThread::GetAmount(TNestPartShape*) const { return 0; }
void TMultiRectNestThread::SetParam(const TNsParam& Param) { FNestParam = Param; }
std::unique_ptr<TNestPartBlockList> TMultiRectNestThread::TakeBlocks() {
  return std::make_unique<TNestPartBlockList>(true);
}
bool TMultiRectNestThread::CanStartILP() { return false; }
TMultiRectNestThread* TMultiRectNestThread::SVCNestThread() { return nullptr; }
void TMultiRectNestThread::SetAndRunSVCNest() {}
double TMultiRectNestThread::TotalRectArea(bool) { return 0.0; }
void TMultiRectNestThread::Initialize() {}
void TMultiRectNestThread::Finalize() {}
const TMultiRectMethods& TMultiRectNestThread::Methods() {
  static TMultiRectMethods methods;
  return methods;
}
void TMultiRectNestThread::SetMethods(const TMultiRectMethods&) {}
void TMultiRectNestThread::ResetMethods() {}
TMultiRectMethods TMultiRectNestThread::DefaultMethods() { return {}; }
void TMultiRectNestThread::Execute() { Run(); }
void TMultiRectNestThread::Run() {}
bool TMultiRectNestThread::WillCount() const { return false; }
bool TMultiRectNestThread::ReturnsAtOnce() const { return true; }
void TMultiRectNestThread::ApplyGapRules() {}
void TMultiRectNestThread::BuildFromParts() {}
void TMultiRectNestThread::RunMethod() {}
void TMultiRectNestThread::PublishBlocks() {}

}  // namespace quorvan
