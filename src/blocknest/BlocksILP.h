// The block-count integer program: how many plates to cut with each candidate block so that the
// parts are covered with as few plates as possible.
//
// Contract of the unit:
// - MultiRectMultiPlateILP(blocks, plates, param, cap, amounts) answers a new owning list: first
//   clones of the chosen candidate blocks (cut ratio = their plate count, copy number 0), then
//   the chosen blocks filled with leftover parts, then the blocks of the rest nest. The caller's
//   blocks are only read. In common-edge modes 0, 1 and 3 the filled and rest blocks (from index
//   ILPBlocksCnt on) go through AdjustToCommon. An empty list when no variant succeeds.
// - Model: one integer column per distinct candidate (IsSameAs, the first kept), sorted stably
//   by usage rate, lowest first; one row per shape (the dictionary's shapes first, then the new
//   shapes of the blocks with their GetTotal), one per plate type (the job's rectangular plate
//   set), one for the total; every bound is its integer limit + 0.1. The objective maximises
//   Σ (block part area − 1) x_j. A candidate whose virtual plate matches no plate type is left
//   out with the warning "Block size code <code> matches no plate type".
// - Variants: k + 1 threads with caps cap − 0 … cap − k, k = max(min(4, round(cap / 10)), 1)
//   (halves to even), started at once, joined in creation order. Each catches everything: a
//   failing variant (no solution, a rounded solution that breaks a row, "ILP Fill Error!", any
//   exception) takes no part in the choice. A variant beats the best so far when the part area
//   it leaves unplaced after filling and rest nesting is smaller (beyond 1e-6), or equal and its
//   plate total strictly smaller; ties keep the earlier variant.
// - Time limit per solve: NestTime × 60 × 0.8 − the document's Seconds with a budget, else 10 s,
//   or min((R + C) / 30, 15) s when R + C > 300; never below 1 s.
// - The solve threads only read the model (Aij, objective, tables, parameters); each writes its
//   own lists. The fills go through RectFillNesters() (the priority nest), the rest nest through
//   the rest-nest runner, which several variants call at the same time.
// - The rest-nest runner is the multi-plate drivers with first try 0 (RSKF when UseRSKF, else
//   depth-first), run on copies of the rectangles and the map. SetRestNestRunner replaces it (an
//   empty function restores it; set before any call runs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "blocknest/BlockNester.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestedPart.h"
#include "jobmodel/blocks/PartBlockList.h"
#include "platform/rectpack/NestRect.h"

namespace quorvan {

class TNestPlates;

// The rest nest: appends the blocks of Rects on Spaces to RestBlocks (FirstTry 0).
using TILPRestNestRunner = std::function<void(bool UseRSKF, const TNestRectList& Rects, const TNestSpaceList& Spaces,
                                              double Gap, const TNestingAttachTranses& AttachTranses,
                                              const TNestingRectMap& RectMap, const TNsParam& Param,
                                              TNestPartBlockList& RestBlocks)>;

class TBlocksILP {
 public:
  // The outcome of one variant.
  struct TVariant {
    std::int32_t DeleteNum = 0;
    std::vector<std::int32_t> BlockUsed;  // empty: the variant failed
    TNestPartBlockList RestNestBlocks{true};
    TNestPartBlockList FilledBlocks{true};
    double TotalPlates = 1.7976931348623157e308;
    double UnplacedArea = 1.7976931348623157e308;
  };

  static std::unique_ptr<TNestPartBlockList> MultiRectMultiPlateILP(const TNestPartBlockList& Blocks,
                                                                   const TNestPlates& Plates,
                                                                   const TNsParam& NestParam,
                                                                   std::int32_t MaxBlockNum,
                                                                   const TShapeCountDict* Shape2AmountDict);

  TBlocksILP(const TNestPartBlockList& Blocks, const TNestPlates& Plates, const TNsParam& NestParam,
             std::int32_t MaxBlockNum, const TShapeCountDict* Shape2AmountDict);
  TBlocksILP(const TBlocksILP&) = delete;
  TBlocksILP& operator=(const TBlocksILP&) = delete;

  // Builds the matrix, runs the variants, fills BestResult and ILPBlocksCnt.
  void SolveILP();
  // One variant (what a solve thread runs); raises what the fill raises.
  void SolveILPAndNestRest(TVariant& Variant) const;
  // Fills up to three chosen blocks (lowest usage first) with the residues.
  void FillBlock(std::vector<std::int32_t>& BlockUsed, std::vector<std::int32_t>& PartResidue,
                 TNestPartBlockList& FilledBlocks) const;
  // The block filled with the residues on the space, or nil when nothing was added.
  std::unique_ptr<TNestPartBlock> FillBlock(TNestPartBlock& Block, const TNestSpace& Space,
                                            const std::vector<std::int32_t>& PartResidue) const;
  // Nests the residues on the free plates; UnplacedArea receives the part area left over.
  void NestRest(const std::vector<std::int32_t>& PartResidue, const std::vector<std::int32_t>& PlateUsed,
                double& RestPlates, TNestPartBlockList& RestBlocks, double& UnplacedArea) const;

  // The number of extra variants k for a cap.
  static std::int32_t ExtraVariants(std::int32_t MaxBlockNum);
  // The solve's time limit (seconds) for the budget in minutes, the seconds spent and R + C.
  static double SolveTimeLimit(std::int32_t NestTime, std::int64_t SecondsSpent, std::int32_t RowsPlusCols);

  static void SetRestNestRunner(TILPRestNestRunner Runner);

  // --- The model, read-only ---
  std::int32_t ShapeCount() const { return static_cast<std::int32_t>(FParts.size()); }
  std::int32_t PlateTypeCount() const { return FSPaces.Count(); }
  std::int32_t BlockCount() const { return FBlocks.BlockCount(); }
  TNestPartBlock* Block(std::int32_t j) const { return FBlocks.Block(j); }
  TNestPartShape* Shape(std::int32_t i) const { return FParts[static_cast<std::size_t>(i)]; }
  const std::vector<std::int32_t>& PartNums() const { return FPartNums; }
  const std::vector<std::int32_t>& BlockPlateList() const { return FBlockPlateList; }
  const std::vector<std::vector<double>>& Matrix() const { return Aij; }
  const std::vector<double>& Objective() const { return TargetFuncCoeff; }
  double Gap() const { return FGap; }
  // Row upper bounds for a variant.
  std::vector<double> RowBounds(std::int32_t DeleteNum) const;
  TNestPartBlockList& BestResult() { return FBestResult; }
  std::int32_t ILPBlocksCnt() const { return FILPBlocksCnt; }
  // Builds Aij, the objective and the integer columns (SolveILP does it first).
  void BuildMatrix();
  // One solve of the program with the variant's cap: the objective (NoIntLpSolution without a
  // solution) and x.
  double SolveOnce(std::int32_t DeleteNum, double TimeLimit, std::vector<double>& x) const;

 private:
  // Rectangles and maps of the positive residues; Area and Count receive their sums.
  void ResidueRects(const std::vector<std::int32_t>& PartResidue, TNestRectList& Rects, TNestingRectMap& RectMap,
                    TNestingAttachTranses& Transes, double* Area, std::int32_t* Count) const;

  TNsParam FNestParam;
  double FGap = 0.0;
  std::vector<TNestPartShape*> FParts;
  TShapeCountDict FShape2IdxDict;
  std::vector<std::int32_t> FPartNums;
  TNestSpaceList FSPaces;
  std::vector<std::int32_t> FPlateNum;
  TNestPartBlockList FBlocks{false};
  TDictionary<std::int64_t, std::int32_t> FCode2IdxDict;
  std::vector<std::int32_t> FBlockPlateList;
  std::vector<double> FBlockValues;
  std::int32_t FMaxBlockNum = 0;
  TNestPartBlockList FBestResult{true};
  std::int32_t FILPBlocksCnt = 0;
  std::vector<std::vector<double>> Aij;
  std::vector<double> TargetFuncCoeff;
  std::vector<std::int32_t> IntCols;
};

}  // namespace quorvan
