// The block drivers' common part: the replaceable generator table, the stop test and the
// whole-job test of a driver's input.
//
// Contract of the unit:
// - A replaced table is swapped whole under a lock; each caller keeps the table it got alive for
//   its call. Entries left empty in a replacing table are the real generators.
// - DriverStopped reads two atomics and takes no lock.
#include <memory>
#include <mutex>
#include <utility>

#include "blocknest/BlockNester.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {

namespace {

std::mutex GenTableLock;
std::shared_ptr<const TBlockGenTable> GenTable;  // guarded by GenTableLock; null: the real one

std::shared_ptr<const TBlockGenTable> RealTable() {
  static const std::shared_ptr<const TBlockGenTable> table =
      std::make_shared<const TBlockGenTable>(TBlockNester::DefaultBlockGenerators());
  return table;
}

}  // namespace

TBlockGenTable TBlockNester::DefaultBlockGenerators() {
  TBlockGenTable t;
  t.ThreeDivide = &TBlockNester::ThreeDivideBlockGen;
  t.NewThreeDivide = &TBlockNester::NewThreeDivideBlockGen;
  t.RSKF = &TBlockNester::MultiRectRSKFBlockGen;
  t.DynamicSmart = &TBlockNester::DynamicSmartBlockGen;
  t.FiveDivStrip = &TBlockNester::FiveDivStripBlockGen;
  t.DFS = &TBlockNester::MultiRectDFSBlockGen;
  t.DFSWithCoedge = &TBlockNester::MultiRectDFSWithCoedgeBlockGen;
  t.FourDivFill = &TBlockNester::MultiRectFourDivBlockFill;
  t.RSKFFill = &TBlockNester::MultiRectRSKFBlockFill;
  return t;
}

std::shared_ptr<const TBlockGenTable> TBlockNester::BlockGenerators() {
  {
    std::lock_guard<std::mutex> guard(GenTableLock);
    if (GenTable) return GenTable;
  }
  return RealTable();
}

void TBlockNester::SetBlockGenerators(const TBlockGenTable* Table) {
  if (Table == nullptr) {
    std::lock_guard<std::mutex> guard(GenTableLock);
    GenTable.reset();
    return;
  }
  TBlockGenTable t = *Table;
  const TBlockGenTable& real = *RealTable();
  if (!t.ThreeDivide) t.ThreeDivide = real.ThreeDivide;
  if (!t.NewThreeDivide) t.NewThreeDivide = real.NewThreeDivide;
  if (!t.RSKF) t.RSKF = real.RSKF;
  if (!t.DynamicSmart) t.DynamicSmart = real.DynamicSmart;
  if (!t.FiveDivStrip) t.FiveDivStrip = real.FiveDivStrip;
  if (!t.DFS) t.DFS = real.DFS;
  if (!t.DFSWithCoedge) t.DFSWithCoedge = real.DFSWithCoedge;
  if (!t.FourDivFill) t.FourDivFill = real.FourDivFill;
  if (!t.RSKFFill) t.RSKFFill = real.RSKFFill;
  auto table = std::make_shared<const TBlockGenTable>(std::move(t));
  std::lock_guard<std::mutex> guard(GenTableLock);
  GenTable = std::move(table);
}

bool TBlockNester::DriverStopped() { return IsTerminated() || RectNestStopped(); }

bool TBlockNester::IsWholeJobInput(const TNestRectList& PartRects, const TNestPartBlockList& NestBlocks) {
  if (NestBlocks.BlockCount() != 0 || PartRects.empty()) return false;
  const TNestRectList& job = NestingRects();
  return job.size() == PartRects.size() && job.front().Amount == PartRects.front().Amount;
}

}  // namespace quorvan
