// The packer runs of the three-division and smart block generators, and the replaceable runner
// that tests put in their place.
#include <memory>
#include <utility>

#include "blocknest/BlockNester.h"
#include "blocknest/RunnerSlot.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

TRunnerSlot<TGenPackerRunner> Runner;  // clear: the packers themselves

}  // namespace

void TBlockNester::SetGenPackerRunner(TGenPackerRunner NewRunner) {
  Runner.Set(std::move(NewRunner));
}

double TBlockNester::RunGenPacker(TGenPacker Packer, const TRect2D& Plate, const TNestRectList& Rects, double Gap,
                                  double TargetUsage, TNestedRects& Out, std::uint8_t& Mark) {
  if (const std::shared_ptr<const TGenPackerRunner> runner = Runner.Current())
    return (*runner)(Packer, Plate, Rects, Gap, TargetUsage, Out, Mark);
  switch (Packer) {
    case TGenPacker::MultiRect: {
      TMultiRectNest packer(Plate, Rects, Gap, TargetUsage, false);
      return packer.ShapeRectNestWithAmt(Out, Mark);
    }
    case TGenPacker::Smart: {
      TRectNestSmart packer(Plate, Rects, Gap, TargetUsage);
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
