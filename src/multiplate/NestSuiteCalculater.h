// The suite calculator: how the plates of a job split into suites, runs of identical sheets that
// carry one identical layout, estimated from part areas alone.
//
// Starting from a run of identical plates it asks how many plates the remaining parts fill when
// every part is spread evenly over them, lowers that number until the parts suffice, books the
// parts of each suite and goes on with the rest. Nothing is placed; every figure is an area
// estimate (OccupiedArea with or without the part gap, hull areas, fill and MABB ratios).
//
// Contract of the unit:
// - Round is ties-to-even (std::nearbyint), div truncates toward zero, Floor and Ceil as usual.
// - The first constructor counts every shape by its Total (usage 0.99) over all runs of plates;
//   the second counts the shapes with Amount > 0 by Amount (usage 0.98) over one run of identical
//   single sheets from a start index. Plates beyond Min(plates − 1, counted copies div 2) are not
//   looked at.
// - A calculator is asked once and freed: its counts and FCurrUsage move while it books suites, so
//   a second call starts from the booked state.
// - Parts and plates are borrowed and never freed; the answered suite lists are values the caller
//   keeps. Not synchronised: one thread at a time.
// - Zero divisors answer the neutral figure: an available area ≤ 0 estimates 0 plates, a share
//   total of 0 books nothing.
// - The internal steps (EvaluatePlateNum, GetPartList, DeductPartsNum, DeductSuite, AddPlateSuite)
//   are public so that a caller can check one step on its own; FCurrUsage and FAvgFillRatio can be
//   set for the same reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "jobmodel/plates/NestPlates.h"

namespace quorvan {

class TNestPartShape;
class TNestPartShapes;
class TNestPlate;

class TNestSuiteCalculater {
 public:
  TNestSuiteCalculater(const TNestPartShapes& Parts, const TNestPlates& Plates, const TNsParam& Param);
  TNestSuiteCalculater(const TNestPartShapes& Parts, const TNestPlates& Plates, const TNsParam& Param,
                       std::int32_t StartIndex);
  TNestSuiteCalculater(const TNestSuiteCalculater&) = delete;
  TNestSuiteCalculater& operator=(const TNestSuiteCalculater&) = delete;

  // The suites in order of use. Reduce lets DeductSuite shorten large suites; OnlyFirst stops after
  // the first suite and adds no spare plates.
  TNestPlateSuiteList CalcSuite(bool Reduce, bool OnlyFirst);
  // The damped size of the first suite (0 when there is none).
  std::int32_t CalcOneMaxSuite();
  // The number of identical sheets for the plate at PlateIndex (second constructor; only the
  // first priority class of parts when NestPriority ≥ 0).
  static std::int32_t CalcCurrentSuite(const TNestPartShapes& Parts, const TNestPlates& Plates,
                                       const TNsParam& Param, std::int32_t PlateIndex);
  // Caps what CalcCurrentSuite answers (0 or less: no cap); a switch for comparisons of the
  // library's own benchmarks, not part of the job's parameters. Set before a job starts.
  static void SetCurrentSuiteCap(std::int32_t Cap) { FCurrentSuiteCap.store(Cap); }

  // --- Steps ---
  // How many plates' worth of area the parts fill when only multiples of n copies count.
  std::int32_t EvaluatePlateNum(const TNestPartSuiteList& Parts, TNestPlate* Plate, std::int32_t n);
  // Copies of the entries with at least n copies whose shape fits the plate; with n other than 1
  // each count rounded down to a multiple of n.
  TNestPartSuiteList GetPartList(const TNestPartSuiteList& Parts, TNestPlate* Plate, std::int32_t n) const;
  // Books the parts of one suite of n plates out of FPartsNum and lowers FCurrUsage.
  void DeductPartsNum(TNestPlate* Plate, std::int32_t n);
  // Shortens a large suite k given the suites so far.
  void DeductSuite(std::int32_t& k, const TNestPlateSuiteList& Suites) const;
  // Appends spare plates for the parts the suites will not hold; the number planned.
  std::int32_t AddPlateSuite(TNestPlateSuiteList& Suites);

  // --- State ---
  double CurrUsage() const { return FCurrUsage; }
  void SetCurrUsage(double Value) { FCurrUsage = Value; }
  double AvgFillRatio() const { return FAvgFillRatio; }
  void SetAvgFillRatio(double Value) { FAvgFillRatio = Value; }
  double SmallestArea() const { return FSmallestArea; }
  bool WithGap() const { return FWithGap; }
  std::int32_t TotalPartAmount() const { return FTotalPartAmount; }
  std::int32_t RecommendPlateCount() const { return FRecommendPlateCount; }
  const TNestPartSuiteList& PartsNum() const { return FPartsNum; }
  const TNestPlateSuiteList& PlateRuns() const { return FPlates; }

 private:
  // The common part of both constructors: the counted shapes and the plate limit.
  std::int32_t CountParts(const std::vector<std::pair<TNestPartShape*, std::int32_t>>& Counted,
                          const TNestPlates& Plates);

  std::unordered_map<TNestPartShape*, std::int32_t> FPartsDict;  // shape -> index in FPartsNum
  std::vector<double> FRatioList;
  bool FWithGap = true;
  double FCurrUsage = 0.0;
  double FSmallestArea = 3.4028234663852886e38;
  double FAvgFillRatio = 0.0;
  std::int32_t FTotalPartAmount = 0;
  std::int32_t FRecommendPlateCount = 0;
  TNsParam FNestParam;
  TNestPartSuiteList FPartsNum;
  TNestPlateSuiteList FPlates;

  static std::atomic<std::int32_t> FCurrentSuiteCap;
};

}  // namespace quorvan
