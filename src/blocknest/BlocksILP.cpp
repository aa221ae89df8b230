/*
 * Chooses by integer programming how many plates to cut with each candidate block, then puts the
 * leftover parts onto some of those plates and onto free ones. The constructor turns blocks,
 * plates and amounts into columns and rows, BuildMatrix writes them as a matrix, and SolveILP runs
 * one thread per variant, each with a plate cap one lower than the last. A thread solves,
 * subtracts what the solution uses, fills chosen blocks and then nests the rest, in that order,
 * because each step works on the residue the one before it left. The threads share the model
 * read-only, so the matrix must be complete before they start. After the join the best variant's
 * blocks become the result.
 */
#include "blocknest/BlocksILP.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "blocknest/RectFillNest.h"
#include "coedge/AutoCoedge.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShape.h"
#include "jobmodel/plates/PlateUtils.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "platform/rtl/Thread.h"
#include "platform/solver/IntLpSolve.h"

namespace quorvan {

namespace {

constexpr double MaxDouble = std::numeric_limits<double>::max();

// The rest nest: the RSKF or the depth-first multi-plate driver (first try 0) on copies of the
// rectangles and the map, which the drivers change in place.
void DriverRestNest(bool UseRSKF, const TNestRectList& Rects, const TNestSpaceList& Spaces, double Gap,
                    const TNestingAttachTranses& AttachTranses, const TNestingRectMap& RectMap, const TNsParam& Param,
                    TNestPartBlockList& RestBlocks) {
  TNestRectList rects = Rects;
  TNestingRectMap map;
  for (const auto& [id, shape] : RectMap) map.AddOrSetValue(id, shape);
  if (UseRSKF)
    TBlockNester::MultiRectMultiPlateRSKF(rects, Spaces, Gap, AttachTranses, map, Param, RestBlocks, 0);
  else
    TBlockNester::MultiRectMultiPlateDFS(rects, Spaces, Gap, AttachTranses, map, Param, RestBlocks, 0);
}

std::mutex RunnerLock;
TILPRestNestRunner RestRunner;  // empty: the built-in one

TILPRestNestRunner CurrentRestRunner() {
  // The runner is returned by value, so the lock is released before the long nest starts. Holding
  // it during the nest would make the variants wait for each other.
  std::lock_guard<std::mutex> guard(RunnerLock);
  if (RestRunner) return RestRunner;
  return DriverRestNest;
}

}  // namespace

void TBlocksILP::SetRestNestRunner(TILPRestNestRunner Runner) {
  std::lock_guard<std::mutex> guard(RunnerLock);
  RestRunner = std::move(Runner);
}

std::int32_t TBlocksILP::ExtraVariants(std::int32_t MaxBlockNum) {
  // A cap of 25 gives 2.5, which rounds to 2 in the default rounding mode; a cap of 4 gives 0 and
  // is raised to 1; a cap of 80 gives 8 and is cut to 4.
  const auto tenth = static_cast<std::int32_t>(std::nearbyint(MaxBlockNum / 10.0));
  return std::max(std::min(4, tenth), 1);
}

// With a budget of 5 minutes and 100 seconds spent the limit is 240 - 100 = 140 seconds. Without a
// budget, 360 rows plus columns give 12 seconds and 600 give 15.
double TBlocksILP::SolveTimeLimit(std::int32_t NestTime, std::int64_t SecondsSpent, std::int32_t RowsPlusCols) {
  double limit;
  if (NestTime > 0)
    limit = NestTime * 60.0 * 0.8 - static_cast<double>(SecondsSpent);
  else if (RowsPlusCols > 300)
    limit = std::min(RowsPlusCols / 30.0, 15.0);
  else
    limit = 10.0;
  // The solver refuses a limit that is not above 0: a spent budget still gets one second.
  return std::max(limit, 1.0);
}

TBlocksILP::TBlocksILP(const TNestPartBlockList& Blocks, const TNestPlates& Plates, const TNsParam& NestParam,
                       std::int32_t MaxBlockNum, const TShapeCountDict* Shape2AmountDict)
    : FNestParam(NestParam), FMaxBlockNum(MaxBlockNum) {
  FGap = (FNestParam.CoedgeAll && !FNestParam.CheckSafeGap) ? 0.0 : FNestParam.PartGapDist;
  FSPaces = Plates.GetRectPlateSet();
  for (std::int32_t p = 0; p < FSPaces.Count(); ++p) {
    // The stored index p is also the position in FSPaces and FPlateNum and the offset of the plate
    // type's row in the matrix, so these must stay in step.
    FCode2IdxDict.AddOrSetValue(RectangleSizeCode(FSPaces[p].Rect), p);
    FPlateNum.push_back(FSPaces[p].Ratio);
  }
  std::vector<TNestPartBlock*> distinct;
  // Equal candidates would become identical columns and only enlarge the program. Each block is
  // compared with all kept ones, so the cost grows with the square of the number of distinct
  // blocks.
  for (TNestPartBlock* block : Blocks.Blocks()) {
    bool same = false;
    for (TNestPartBlock* kept : distinct)
      if (kept->IsSameAs(block)) {
        same = true;
        break;
      }
    if (!same) distinct.push_back(block);
  }
  // Usage rates are computed here, before any thread reads them.
  std::vector<std::pair<double, TNestPartBlock*>> rated;
  for (TNestPartBlock* block : distinct) rated.emplace_back(block->GetUsageRate(), block);
  // Later code relies on this order: the fill takes used columns from the front, where plates have
  // the most free room, and the plate total looks for a used column from the back.
  std::stable_sort(rated.begin(), rated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  auto addRow = [this](TNestPartShape* shape, std::int32_t amount) {
    // The row index is read before the push, so it equals the shape's position in FParts and
    // FPartNums.
    FShape2IdxDict.Add(shape, static_cast<std::int32_t>(FParts.size()));
    FParts.push_back(shape);
    FPartNums.push_back(amount);
  };
  // These shapes are added first so that their given amounts win; a block using one of them finds
  // it present and does not add its GetTotal.
  if (Shape2AmountDict != nullptr)
    for (const auto& [shape, amount] : *Shape2AmountDict)
      if (!FShape2IdxDict.ContainsKey(shape)) addRow(shape, amount);
  for (const auto& [rate, block] : rated) {
    const std::int64_t code = RectangleSizeCode(block->GetPlateRect());
    const std::int32_t* plate = FCode2IdxDict.Find(code);
    // The block is skipped before any of the lists grows, which keeps FBlocks, FBlockValues and
    // FBlockPlateList parallel by column.
    if (plate == nullptr) {
      TCerr::W(Format("Block size code %lld matches no plate type", static_cast<long long>(code)));
      continue;
    }
    FBlocks.AddBlock(block);
    FBlockValues.push_back(block->GetArea());
    FBlockPlateList.push_back(*plate);
    for (const auto& [shape, count] : block->GetShapeUsed())
      if (!FShape2IdxDict.ContainsKey(shape)) addRow(shape, shape->GetTotal());
  }
}

void TBlocksILP::BuildMatrix() {
  const std::int32_t S = ShapeCount(), P = PlateTypeCount(), C = BlockCount();
  // With 3 shapes and 2 plate types, rows 0 to 2 hold the shapes, rows 3 and 4 the plate types and
  // row 5 the plate cap.
  Aij.assign(static_cast<std::size_t>(S + P + 1), std::vector<double>(static_cast<std::size_t>(C), 0.0));
  TargetFuncCoeff.assign(static_cast<std::size_t>(C), 0.0);
  IntCols.clear();
  for (std::int32_t j = 0; j < C; ++j) {
    for (const auto& [shape, count] : FBlocks.Block(j)->GetShapeUsed())
      if (const std::int32_t* row = FShape2IdxDict.Find(shape))
        Aij[static_cast<std::size_t>(*row)][static_cast<std::size_t>(j)] = count;
    Aij[static_cast<std::size_t>(S + FBlockPlateList[static_cast<std::size_t>(j)])][static_cast<std::size_t>(j)] = 1.0;
    Aij[static_cast<std::size_t>(S + P)][static_cast<std::size_t>(j)] = 1.0;
    // The 1 taken off per plate makes fewer plates win at equal part area: one block of area 100
    // scores 99, two of area 50 score 98.
    TargetFuncCoeff[static_cast<std::size_t>(j)] = FBlockValues[static_cast<std::size_t>(j)] - 1.0;
    IntCols.push_back(j);
  }
}

std::vector<double> TBlocksILP::RowBounds(std::int32_t DeleteNum) const {
  std::vector<double> b;
  // The coefficients are whole numbers, so the 0.1 only absorbs rounding noise: a bound of 7.1
  // admits 7 parts and still refuses 8.
  for (std::int32_t n : FPartNums) b.push_back(n + 0.1);
  for (std::int32_t n : FPlateNum) b.push_back(n + 0.1);
  b.push_back((FMaxBlockNum - DeleteNum) + 0.1);
  return b;
}

void TBlocksILP::SolveILP() {
  BuildMatrix();
  const std::int32_t k = ExtraVariants(FMaxBlockNum);
  std::vector<std::unique_ptr<TVariant>> variants;
  std::vector<std::thread> threads;
  // The loop includes k: a cap of 20 gives k = 2 and the caps 20, 19 and 18. A lower cap leaves
  // more parts and plates to the rest nest, which may give the better overall result.
  for (std::int32_t d = 0; d <= k; ++d) {
    variants.push_back(std::make_unique<TVariant>());
    variants.back()->DeleteNum = d;
  }
  // The variants stop on the stop request of the worker that solves.
  const std::atomic<bool>* token = TThread::CurrentStopToken();
  for (auto& variant : variants)
    threads.emplace_back([this, v = variant.get(), token] {
      const TStopTokenScope scope(token);
      // An exception that left the thread function would end the whole process, so it is turned
      // into a failed variant here.
      try {
        SolveILPAndNestRest(*v);
      } catch (...) {
        // The variant drops out of the choice.
        v->BlockUsed.clear();
      }
    });
  // The variants are written without a lock, so they may be read only after every thread has
  // ended.
  for (std::thread& t : threads) t.join();

  double bestUnplaced = MaxDouble, bestTotal = MaxDouble;
  for (auto& variant : variants) {
    TVariant& v = *variant;
    if (v.BlockUsed.empty()) continue;
    // Unplaced area counts first: nothing left on 9 plates beats an area of 50 left on 7. With
    // equal area, a total of 7.4 beats 7.9.
    const bool better = v.UnplacedArea < bestUnplaced - 1e-6 ||
                        (!(v.UnplacedArea > bestUnplaced + 1e-6) && v.TotalPlates < bestTotal);
    if (!better) continue;
    bestUnplaced = v.UnplacedArea;
    bestTotal = v.TotalPlates;
    // Drops the blocks of a variant that was the best until now.
    FBestResult.Clear();
    for (std::int32_t j = 0; j < BlockCount(); ++j) {
      const std::int32_t used = v.BlockUsed[static_cast<std::size_t>(j)];
      if (used <= 0) continue;
      // FBlocks does not own its blocks, while the result does and also sets their cut ratio, so
      // it needs copies.
      std::unique_ptr<TNestPartBlock> copy = FBlocks.Block(j)->Clone();
      copy->SetCutRatio(used);
      copy->FCopyNum = 0;
      FBestResult.AddBlock(std::move(copy));
    }
    // Must be read before the filled and rest blocks are appended, since it marks where they
    // begin.
    FILPBlocksCnt = FBestResult.BlockCount();
    for (TNestPartBlockList* list : {&v.FilledBlocks, &v.RestNestBlocks}) {
      // Ownership is switched off before the pointers are wrapped again; otherwise Clear would
      // delete blocks that the result now owns.
      list->SetOwnsObjects(false);
      for (TNestPartBlock* block : list->Blocks()) FBestResult.AddBlock(std::unique_ptr<TNestPartBlock>(block));
      list->Clear();
    }
  }
}

double TBlocksILP::SolveOnce(std::int32_t DeleteNum, double TimeLimit, std::vector<double>& x) const {
  return Cbc_IntLpSolve(x, Aij, TargetFuncCoeff, true, IntCols, {}, RowBounds(DeleteNum), {}, {}, TimeLimit);
}

void TBlocksILP::SolveILPAndNestRest(TVariant& Variant) const {
  const std::vector<double> b = RowBounds(Variant.DeleteNum);
  const std::int32_t C = BlockCount();
  std::int64_t spent = 0;
  if (!FParts.empty() && FParts.front()->NestDocument() != nullptr) spent = FParts.front()->NestDocument()->Seconds();
  const double limit =
      SolveTimeLimit(FNestParam.NestTime, spent, static_cast<std::int32_t>(Aij.size()) + C);
  std::vector<double> x;
  const double objective = SolveOnce(Variant.DeleteNum, limit, x);
  // This and the returns below leave BlockUsed empty, which SolveILP reads as a failed variant.
  if (!(objective < NoIntLpSolution) || static_cast<std::int32_t>(x.size()) != C) return;

  std::vector<std::int32_t> used(static_cast<std::size_t>(C), 0);
  std::int32_t n = 0;
  for (std::int32_t j = 0; j < C; ++j) {
    // The solver answers in doubles, so a count may come as 2.9999999; a plain cast would lose a
    // plate.
    used[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(std::nearbyint(x[static_cast<std::size_t>(j)]));
    if (used[static_cast<std::size_t>(j)] < 0) return;
    n += used[static_cast<std::size_t>(j)];
  }
  // The rounded solution must keep every row.
  for (std::size_t r = 0; r < Aij.size(); ++r) {
    double sum = 0.0;
    // Rounding can push a row over its bound: 3 parts per plate on 3 plates make 9, which a bound
    // of 8.1 refuses.
    for (std::int32_t j = 0; j < C; ++j)
      sum += std::nearbyint(Aij[r][static_cast<std::size_t>(j)]) * used[static_cast<std::size_t>(j)];
    if (sum > b[r]) return;
  }

  const std::int32_t S = ShapeCount(), P = PlateTypeCount();
  // What is still to be placed: 10 parts wanted, 3 per plate and 2 plates used leave 4.
  std::vector<std::int32_t> residue(FPartNums);
  for (std::int32_t i = 0; i < S; ++i)
    for (std::int32_t j = 0; j < C; ++j)
      if (used[static_cast<std::size_t>(j)] > 0)
        residue[static_cast<std::size_t>(i)] -=
            static_cast<std::int32_t>(std::nearbyint(Aij[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)])) *
            used[static_cast<std::size_t>(j)];
  std::vector<std::int32_t> plateUsed(static_cast<std::size_t>(P), 0);
  for (std::int32_t p = 0; p < P; ++p)
    for (std::int32_t j = 0; j < C; ++j)
      plateUsed[static_cast<std::size_t>(p)] +=
          static_cast<std::int32_t>(Aij[static_cast<std::size_t>(S + p)][static_cast<std::size_t>(j)]) *
          used[static_cast<std::size_t>(j)];

  // The fill lowers both used and residue, so it must run before the rest nest, or parts would be
  // placed twice. The plateUsed counts stay valid, because a filled block takes the place of a
  // plate already counted.
  FillBlock(used, residue, Variant.FilledBlocks);
  double restPlates = 0.0, unplaced = 0.0;
  NestRest(residue, plateUsed, restPlates, Variant.RestNestBlocks, unplaced);

  double total = MaxDouble;
  if (restPlates > 0.0) {
    total = n + restPlates;
  } else {
    // With no rest plates the last used column counts only by its usage rate: 5 plates with a rate
    // of 0.6 give 4.6. Variants with the same plate count can thus still be told apart.
    for (std::int32_t j = C - 1; j >= 0; --j)
      if (used[static_cast<std::size_t>(j)] > 0) {
        total = (n - 1) + FBlocks.Block(j)->GetUsageRate();
        break;
      }
  }
  Variant.TotalPlates = total;
  Variant.UnplacedArea = unplaced;
  // Set last, because a filled BlockUsed marks the variant as complete.
  Variant.BlockUsed = std::move(used);
}

void TBlocksILP::FillBlock(std::vector<std::int32_t>& BlockUsed, std::vector<std::int32_t>& PartResidue,
                           TNestPartBlockList& FilledBlocks) const {
  std::vector<std::int32_t> picked;
  for (std::int32_t j = 0; j < BlockCount() && picked.size() < 3; ++j)
    if (BlockUsed[static_cast<std::size_t>(j)] > 0) picked.push_back(j);
  for (std::int32_t j : picked) {
    TNestPartBlock* block = FBlocks.Block(j);
    const TNestSpace space(FSPaces[FBlockPlateList[static_cast<std::size_t>(j)]].Rect, 1, false);
    std::unique_ptr<TNestPartBlock> filled = FillBlock(*block, space, PartResidue);
    if (!filled) continue;
    TShapeCountDict added;
    const TNestedParts& parts = filled->NestedParts();
    // The block's own parts are taken to come first in the filled list, so the parts from that
    // index on are the added ones.
    for (std::int32_t q = block->NestedParts().Count(); q < parts.Count(); ++q) {
      std::int32_t* count = added.Find(parts[q]->Part());
      if (count != nullptr)
        ++*count;
      else
        added.Add(parts[q]->Part(), 1);
    }
    std::int32_t m = std::numeric_limits<std::int32_t>::max();
    for (const auto& [shape, count] : added) {
      const std::int32_t* row = FShape2IdxDict.Find(shape);
      if (row == nullptr) throw ENestError("ILP Fill Error!");
      // The scarcest shape sets the number of plates: a residue of 7 with 2 added per plate allows
      // 3. If the block is used 5 times, 3 plates become filled ones and 2 stay as they were.
      m = std::min(m, PartResidue[static_cast<std::size_t>(*row)] / count);
    }
    // m < 1 too: a cut ratio of 0 is not stored, so the block would count more parts than exist.
    if (added.IsEmpty() || m < 1) throw ENestError("ILP Fill Error!");
    m = std::min(m, BlockUsed[static_cast<std::size_t>(j)]);
    BlockUsed[static_cast<std::size_t>(j)] -= m;
    filled->SetCutRatio(m);
    for (const auto& [shape, count] : added) PartResidue[static_cast<std::size_t>(*FShape2IdxDict.Find(shape))] -= count * m;
    FilledBlocks.AddBlock(std::move(filled));
  }
}

void TBlocksILP::ResidueRects(const std::vector<std::int32_t>& PartResidue, TNestRectList& Rects,
                              TNestingRectMap& RectMap, TNestingAttachTranses& Transes, double* Area,
                              std::int32_t* Count) const {
  for (std::int32_t i = 0; i < ShapeCount(); ++i) {
    const std::int32_t amount = PartResidue[static_cast<std::size_t>(i)];
    if (amount <= 0) continue;
    TNestPartShape* shape = FParts[static_cast<std::size_t>(i)];
    const TRect2D box = shape->BoundBox();
    // The id is the rectangle's position in the list and leads back to the shape through RectMap.
    // The box is moved to the origin and Transes keeps the shift: a corner at (10, -5) gives (-10,
    // 5).
    const auto id = static_cast<std::int32_t>(Rects.size());
    Rects.emplace_back(amount, id, TRect2D(0.0, 0.0, box.Width(), box.Height()));
    RectMap.AddOrSetValue(id, shape);
    Transes.AddOrSetValue(shape, TPoint2D(-box.xmin, -box.ymin));
    if (Area != nullptr) *Area += shape->GetArea() * amount;
    if (Count != nullptr) *Count += amount;
  }
}

std::unique_ptr<TNestPartBlock> TBlocksILP::FillBlock(TNestPartBlock& Block, const TNestSpace& Space,
                                                      const std::vector<std::int32_t>& PartResidue) const {
  TNestRectList rects;
  TNestingRectMap rectMap;
  TNestingAttachTranses transes;
  ResidueRects(PartResidue, rects, rectMap, transes, nullptr, nullptr);
  if (rects.empty()) return nullptr;
  std::unique_ptr<TNestPartBlock> filled =
      RectFillNesters()->RunPriorityNest(rects, rectMap, transes, Space, FGap, Block.NestedParts());
  // Without at least one more part than before, the result is dropped and the original block stays
  // in use.
  if (!filled || filled->NestedParts().Count() <= Block.NestedParts().Count()) return nullptr;
  return filled;
}

void TBlocksILP::NestRest(const std::vector<std::int32_t>& PartResidue, const std::vector<std::int32_t>& PlateUsed,
                          double& RestPlates, TNestPartBlockList& RestBlocks, double& UnplacedArea) const {
  RestPlates = 0.0;
  TNestRectList rects;
  TNestingRectMap rectMap;
  TNestingAttachTranses transes;
  double A = 0.0;
  std::int32_t N = 0;
  ResidueRects(PartResidue, rects, rectMap, transes, &A, &N);
  // Set before the early returns, so that a call without free plates reports the whole residue as
  // unplaced.
  UnplacedArea = A;
  if (rects.empty()) return;
  TNestSpaceList free;
  // Each free plate becomes its own entry with ratio 1: 3 plates of a type with 1 used give 2
  // entries.
  for (std::int32_t p = 0; p < PlateTypeCount(); ++p)
    for (std::int32_t c = PlateUsed[static_cast<std::size_t>(p)]; c < FPlateNum[static_cast<std::size_t>(p)]; ++c)
      free.Add(TNestSpace(FSPaces[p].Rect, 1, false));
  if (free.Empty()) return;

  std::int32_t K = free.Count();
  double sum = 0.0;
  // K is the index of the first plate at which 90 percent of the summed area covers the parts. For
  // an area of 250 and plates of 100 the sums are 90, 180 and 270, so K = 2.
  for (std::int32_t q = 0; q < free.Count(); ++q) {
    sum += free[q].Area();
    if (!(A - 0.9 * sum > 0.0)) {
      K = q;
      break;
    }
  }
  const bool useRSKF = (A / free[0].Area() > 0.6 && K < 4) || N < 40;
  CurrentRestRunner()(useRSKF, rects, free, FGap, transes, rectMap, FNestParam, RestBlocks);
  TNestPartBlock* last = nullptr;
  for (TNestPartBlock* block : RestBlocks.Blocks()) {
    // A block stands for one plate at least, whatever cut ratio its maker left on it.
    block->SetCutRatio(std::max(1, block->CutRatio() + block->FCopyNum));
    block->FCopyNum = 0;
    A -= block->GetArea() * block->CutRatio();
    RestPlates += block->CutRatio();
    last = block;
  }
  UnplacedArea = std::max(A, 0.0);
  // When everything is placed, the last block counts by its usage rate: 3 plates ending with a
  // rate of 0.4 make 2.4. Otherwise the area left is added as a fraction of a further free plate.
  if (std::fabs(A) <= 1e-6) {
    if (last != nullptr) RestPlates = RestPlates - 1.0 + last->GetUsageRate();
  } else {
    const std::int32_t at = std::min(RestBlocks.BlockCount(), free.Count() - 1);
    RestPlates += A / free[at].Area();
  }
}

std::unique_ptr<TNestPartBlockList> TBlocksILP::MultiRectMultiPlateILP(const TNestPartBlockList& Blocks,
                                                                      const TNestPlates& Plates,
                                                                      const TNsParam& NestParam,
                                                                      std::int32_t MaxBlockNum,
                                                                      const TShapeCountDict* Shape2AmountDict) {
  auto result = std::make_unique<TNestPartBlockList>(true);
  std::int32_t cnt = 0;
  {
    TBlocksILP model(Blocks, Plates, NestParam, MaxBlockNum, Shape2AmountDict);
    model.SolveILP();
    cnt = model.FILPBlocksCnt;
    // The blocks must outlive the model, so its list gives up ownership before they move to the
    // result.
    model.FBestResult.SetOwnsObjects(false);
    for (TNestPartBlock* block : model.FBestResult.Blocks()) result->AddBlock(std::unique_ptr<TNestPartBlock>(block));
    model.FBestResult.Clear();
  }
  const std::int32_t mode = GetCoedgeType(NestParam);
  // Starting at cnt leaves the cloned candidates as they were and adjusts only the blocks made
  // during this run.
  if (mode == 0 || mode == 1 || mode == 3)
    for (std::int32_t i = cnt; i < result->BlockCount(); ++i) AdjustToCommon(result->Block(i), NestParam);
  return result;
}

}  // namespace quorvan
