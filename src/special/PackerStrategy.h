// The constructive packer: parts placed one at a time on one plate, each step weighing candidate
// parts, their rotations and positions along the outline of what is placed by exchangeable cost
// functions, the cheapest added to the growing partial solution.
//
// Contract of the unit:
// - TMinMabbPackingStrategy(param): the gap is the record's PartGapDist, 0 when CoedgeAll is set
//   without CheckSafeGap. Packing(parts, plate) raises ENestError "TMinMabbPackingStrategy.Packing:
//   empty part list" or "TMinMabbPackingStrategy.Packing: no plate" before building anything;
//   otherwise it packs on the plate's box size and answers a new block (the caller owns it) on the
//   first shape's document with the gap, holding the placed parts (without plate) where the
//   packer put them. Part ids are positions in the part list; each shape's amount is its total.
// - Stage 1: ctSUMEXP for positions and for the final choice, 10 pieces, 1 position per piece.
//   After every step: SetupHolesBL, the line "%d" with the placed count, the stage test (the hull
//   box's height above 0.8 × PlateY when PlateX ≥ PlateY, else its width above 0.8 × PlateX,
//   strictly) switching for good to stage 2 (ctPriRBIExp, 2 pieces, 1 position), then the dump.
// - The loop ends when every wanted copy is placed or given up, or when a step changes nothing
//   (no piece available, nothing placed and nothing given up).
// - Steps. The first part: the first piece at its first angle whose box fits PlateX × PlateY
//   (within 1e-6), untranslated and uncosted; a piece that fits at no angle is given up and the
//   next one tried. Later parts: per piece, the best PositionFilterMaxNum positions over all its
//   rotations (costed again when the final cost type differs), the best over all pieces placed;
//   when no piece has a position every piece is given up. Positions come from the holes outline
//   (convex corners on edges along which y falls) once it exists, else from the main outline;
//   a position whose gap-grown shape overlaps any placed part near it by more than
//   max(1e-6, 1e-6 × the shape's area) is dropped (the NFP can leave slivers where placed parts
//   touch exactly).
// - Lines, through the parameter record's test logger (the global one when it has none), in
//   order: "Time(Init): %d ms", "add start", "%d" per step, "Size: %g , %g" (height, width of the
//   hull box; only with placed parts), the six phase times "Time(AddNewPart)", "Time(NextPiece)",
//   "Time(Angle)", "Time(Position)", "Time(Position: CalcPositions)", "Time(Outline)" as
//   "...: %d ms", "add end", "Time: %d ms". When a step raises, the lines up to the phase times
//   are sent, everything built is freed and the exception goes on to the caller (no block).
// - Dump, only under the debug geometry switch: per step "OpenHoles%d.dxf" (placed count) in the
//   debug folder through the DXF writer service, the rings of the holes outline and of the
//   frontier parts. Without the service one TCerr::W line "DxfWriter not exist!" per step; a
//   file that cannot be written is one TCerr::W line with the writer's text. Packing goes on.
// - Runs on the caller's thread; takes no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jobmodel/NestIntf.h"
#include "jobmodel/plates/NestPlates.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/parts/PartShapes.h"
#include "special/PackerAngles.h"
#include "special/PackerCandidate.h"
#include "special/PackerOrder.h"
#include "special/PackerSolution.h"

namespace quorvan {

class TNestPlate;
class TTestLogger;

class TPackingStrategy {
 public:
  // Adds at most one part to PS.
  void PackingStep(TPackingPartialSolution& PS);
  // Repeats PackingStep until PS is full or a step changes nothing.
  void Packing(TPackingPartialSolution& PS);

  std::unique_ptr<TPackingNestedPartCandidate> SelectPiece();
  TPackingNewNestParts NextPieces();
  TPackingNewNestParts RotatedPieces(const TPackingNestedPartCandidate& Piece);
  TPackingNewNestParts PositionedPieces(const TPackingNestedPartCandidate& Piece);
  std::vector<TPoint2D> CalcPositions(const TPackingNestedPartCandidate& Piece);

  // Borrowed; the creator keeps them.
  TPackingAngleStrategy* AngleStrategy = nullptr;
  TPackingOrderBase* OrderStrategy = nullptr;
  std::int32_t PossibleNextPieceMaxNum = 0;
  TCostType PositionFilterCostType = TCostType::ctNone;
  std::int32_t PositionFilterMaxNum = 0;
  TCostType FinalFilterCostType = TCostType::ctNone;

 private:
  std::unique_ptr<TPackingNestedPartCandidate> SelectFirstPiece(TPackingNewNestParts& Pieces);

  TPackingPartialSolution* FPartialSolution = nullptr;  // during a step only
};

class TMinMabbPackingStrategy {
 public:
  explicit TMinMabbPackingStrategy(const TNsParam& AParam);

  std::unique_ptr<TNestPartBlock> Packing(const TNestPartShapes& PartsList, TNestPlate* APlate);

  double NestGap() const { return FNestGap; }
  const TNestPartSuiteList& NestParts() const { return FNestParts; }

  static void OutputOpenHoles(TPackingPartialSolution& PS);
  // The stage test: the hull box spans more than 80 % of the plate across its short side.
  static bool SpansPlate(const TRect2D& HullBox, double PlateX, double PlateY);

 private:
  void Send(const std::string& Text) const;
  void SendClosingLines(const TPackingPartialSolution& PS) const;

  TNsParam FNestParam;
  double FNestGap;
  TNestPartSuiteList FNestParts;
};

}  // namespace quorvan
