// The engine's common-edge NFP calculator: where a pack turned by a radian can share a cut line
// (a common edge) with the placed parts of a plate, with a copy of itself turned by a further half
// turn, and the shortest common-edge steps along two array directions.
//
// Contract of the unit:
// - The pack is copied at construction (AddRange); the engine and the plate are borrowed. A
//   calculator belongs to one thread and takes no lock; the engine guards its own caches.
// - Each of the three calculations (plate lines, group lines, array steps) runs on first request
//   and is kept until an input changes: SetBoundBox invalidates the plate lines, SetArrayInfo the
//   array steps; the group lines stay for the calculator's life. A new plate calculation appends
//   to the earlier lists (it does not clear them).
// - Lines: the pack's own lines (line-arc outlines as straight lines within 0.001) shorter than
//   the minimum length are no candidates; they are kept as the member's short lines when the
//   minimum is at most 10 or the line is longer than 10. Placed-part lines of 0.05 or less, and
//   those wholly outside the search box (an invalid box limits nothing), take no part; shorter
//   than the minimum they only make illegal positions. Any open outline switches the calculator
//   for good to open mode, in which lines running the same way also pair (comparison results ±5).
// - Angles compare within CoedgeError / m when that is below 0.0001 (m the longer line), else
//   0.0001 radians.
// - Plate lines: per member, legal pairs of its long lines with placed lines (of its own part only
//   when same-edge-only), illegal pairs with placed lines of other parts, with short placed lines
//   and of short own lines; with same-edge-only, pairs whose lengths differ by more than 0.001 are
//   illegal too. Each member's illegal pairs are kept (also those of the members before the last).
//   The lists are cut by the pack's feasible region on the plate (NFP type 2, plate margins;
//   region paths below 30 points cleaned by Clipper's CleanPolygon at 10 units, kept above 2).
// - Group lines: the pairs of the pack's lines with those of its half-turned copy, kept only where
//   the copy touches the pack on the boundary of their NFP (inside it the two overlap); the
//   illegal group pairs are cut by the whole NFP.
// - A calculator without a plate answers empty plate lists and asks the engine nothing for them;
//   its group lines and array steps are unaffected.
// - Array steps: each non-zero direction becomes the shortest positive multiple at which the NFP
//   of the pack around itself (the second direction: around a row of 2n − 1 copies along the
//   first step when n > 1) is crossed and every facing pair of lines overlapping there (lines
//   truncated toward zero at the fourth decimal, overlap tolerance CoedgeError) overlaps by more
//   than the minimum (1e-4) and at least one does, with no short line involved; (0, 0) when none.
//   A zero direction asks for no NFP. The row holds at most 1999 copies (n at most 1000).
// - Engine exceptions pass through; the lists built so far stay with the calculator.
#pragma once

#include <cstdint>
#include <memory>

#include "containers/Dictionary.h"
#include "engine/AutoCoedgeCalculator.h"
#include "engine/CoedgeLines.h"
#include "engine/EngineIntf.h"
#include "platform/nfp/CoedgeInfo.h"

namespace quorvan {

// The placed parts' outlines by owner id, in the order they were added (common-edge lines take
// that order).
using TOutlineDict = TDictionary<std::int64_t, std::shared_ptr<const TLABHPolygonList>>;

class TCoedgeNFPCalculator final : public TAutoCoedgeNFPCalculator {
 public:
  TCoedgeNFPCalculator(TNestEngine& Engine, const TNestGeometricPack& Pack, IENestPlate* Plate, double Radian,
                       double MinLength, bool OnlySameEdge);
  // The part form: the pack holds Part alone at the origin, rotation 0.
  TCoedgeNFPCalculator(TNestEngine& Engine, std::shared_ptr<IENestPart> Part, IENestPlate* Plate, double Radian,
                       double MinLength, bool OnlySameEdge);
  ~TCoedgeNFPCalculator() override;

  void SetBoundBox(const TRect2D& Box) override;
  void SetArrayInfo(const TArrayInfo& Info) override;
  TArrayInfo GetArrayInfo() override;
  std::unique_ptr<TAutoCoedgeInfoPack> GetResult() override;
  std::unique_ptr<TAutoCoedgeInfoPack> GetIllegal() override;
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupResult() override;
  std::unique_ptr<TAutoCoedgeInfoPack> GetGroupIllegal() override;

  // Run one calculation unconditionally and answer its milliseconds (the package clock).
  std::int64_t TestCalcCoedgeNFP();
  std::int64_t TestCalcGroupNFP();
  std::int64_t TestCalcArrayInfo();

  // What the tests look at.
  double AngleTolerance(double Length1, double Length2) const;
  bool UnClosed() const { return FUnClosed; }
  const TAutoCoedgeInfoPack& PartIllegal() const { return FPartIllegal; }
  // The pack's own lines of member K (as the calculation sees them; fills the short lines).
  TAutoCoedgeInfoPack TreatOnePartInPack(std::int32_t K);
  // NFP requests made so far, and the copies of the last row built for the second direction.
  std::int32_t NFPRequestCount() const { return FNFPRequests; }
  std::int32_t LastRowCopies() const { return FLastRowCopies; }

 private:
  void Initialize();
  void CalcCoedgeNFP();
  void CalcGroupNFP();
  void CalcArrayInfo();
  void UpdateArrayInfo(const TPaths& Paths, const TAutoCoedgeInfoPack& Lines, TPoint2D& Dir);
  bool EdgeCheck(const TCoedgeLines& Sub, const TCoedgeLines& Obj) const;
  TAutoCoedgeInfoPack PreparePartCurves(const TLABHPolygonList& Outline);
  TAutoCoedgeInfoPack PrepareNestedPartCurves(const TOutlineDict& Outlines);
  int CheckTwoLine(const TCoedgeLine& L1, const TCoedgeLine& L2, double Offset) const;
  bool CheckParallel(const TAutoCoedgeInfoPack& Sub, const TAutoCoedgeInfoPack& Obj, TAutoCoedgeInfoPack& Out);
  void WrapBoth(TCoedgeLines& Sub, TCoedgeLines& Obj) const;
  TPaths GetNFP();

  TNestEngine* FNestEngine;
  std::unique_ptr<TNestGeometricPack> FNestPartPack;
  IENestPlate* FNestPlate;
  double FRadian;
  double FMinLength;
  bool FOnlySameEdge;
  bool FUnClosed = false;
  bool FNFPCalculated = false;
  bool FArrayInfoCalculated = false;
  bool FGroupCalculated = false;
  TAutoCoedgeInfoPack FResult;
  TAutoCoedgeInfoPack FGroupResult;
  TAutoCoedgeInfoPack FTempIllegal;
  TAutoCoedgeInfoPack FIllegal;
  TAutoCoedgeInfoPack FPartIllegal;
  TAutoCoedgeInfoPack FGroupIllegal;
  TArrayInfo FArrayDirection;
  TRect2D FCurrBoundBox;
  std::int32_t FNFPRequests = 0;
  std::int32_t FLastRowCopies = 0;
};

}  // namespace quorvan
