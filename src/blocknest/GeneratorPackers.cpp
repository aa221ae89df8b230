// The packer runs of the three-division and smart block generators, and the replaceable runner
// that tests put in their place.
#include <memory>
#include <mutex>
#include <utility>

#include "blocknest/BlockNester.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

// Runs the packer a generator asks for, unless a replacement runner is installed, which then takes
// over the whole call. The lock guards only the shared pointer, so setting and fetching a runner
// may happen on different threads.
std::mutex RunnerLock;
std::shared_ptr<const TGenPackerRunner> Runner;  // null: the packers themselves

std::shared_ptr<const TGenPackerRunner> CurrentRunner() {
  // The returned copy keeps the runner alive during its call, even if another thread replaces it;
  // the call itself runs outside the lock.
  std::lock_guard<std::mutex> guard(RunnerLock);
  return Runner;
}

}  // namespace

void TBlockNester::SetGenPackerRunner(TGenPackerRunner NewRunner) {
  std::lock_guard<std::mutex> guard(RunnerLock);
  // An empty function resets the pointer to null, which brings the packers back.
  Runner = NewRunner ? std::make_shared<const TGenPackerRunner>(std::move(NewRunner)) : nullptr;
}

double TBlockNester::RunGenPacker(TGenPacker Packer, const TRect2D& Plate, const TNestRectList& Rects, double Gap,
                                  double TargetUsage, TNestedRects& Out, std::uint8_t& Mark) {
  if (const std::shared_ptr<const TGenPackerRunner> runner = CurrentRunner())
    return (*runner)(Packer, Plate, Rects, Gap, TargetUsage, Out, Mark);
  switch (Packer) {
    case TGenPacker::MultiRect: {
      TMultiRectNest packer(Plate, Rects, Gap, TargetUsage, false);
      return packer.ShapeRectNestWithAmt(Out, Mark);
    }
    case TGenPacker::Smart: {
      TRectNestSmart packer(Plate, Rects, Gap, TargetUsage);
      // Mark works both ways here: nonzero on entry sets prefer, and the packer's answer is
      // written back as 1 or 0.
      bool prefer = Mark != 0;
      const double usage = packer.OutNest(Out, prefer);
      Mark = prefer ? 1 : 0;
      return usage;
    }
    case TGenPacker::Itera: {
      TBlockRectWithItera packer(Plate, Rects, Gap, TargetUsage);
      bool flag = false;
      const double usage = packer.BeginNest(Out, flag);
      Mark = flag ? 1 : 0;
      return usage;
    }
  }
  return 0.0;
}

}  // namespace quorvan
