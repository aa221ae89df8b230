// The constructive packer's step and loop (see the header's contract).
#include "special/PackerStrategy.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/appsys/AppSys.h"
#include "platform/dxf/DxfWriter.h"
#include "platform/geometry/GeometryAlgo.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "special/PackerCostFunctions.h"
#include "special/PackerPositions.h"

namespace quorvan {

namespace {

// Builds a layout greedily, one placed copy per step. SelectPiece takes a few kinds from the order
// strategy, tries them at every offered angle and at the positions CalcPositions finds, and lets
// cost functions rank the results. PackingStep adds the winner to the solution, which the helpers
// reach through FPartialSolution for the length of that step. A step that finds no place gives up
// the kinds it tried, so the loops still move towards a full solution. TMinMabbPackingStrategy
// runs these steps for a plate, changes the ranking once the hull spans enough of it, and moves
// the finished parts into a block.
constexpr double FitTol = 1e-6;

int Ms(std::int64_t ms) { return static_cast<int>(ms); }

// What a step can change: copies placed and kinds given up.
std::pair<std::int32_t, std::size_t> Progress(const TPackingPartialSolution& PS) {
  // Neither count ever shrinks, so equal pairs before and after a step prove that it changed
  // nothing.
  return {PS.PlacedCopies(), PS.ForbiddenPartIDs().size()};
}

// The area by which the outline moved to P overlaps the part's material. The prepared tests count
// exact touching as a collision; the area does not.
double OverlapArea(const TVPolyline2D& Outline, const TPoint2D& P, const TNestedPart& Part) {
  TVPolyline2D moved = Outline;
  moved.Move(P);
  const TVHPolygon shape(std::move(moved));
  double area = 0.0;
  for (const TVHPolygon& poly : Part.GetPolygons())
    area += std::fabs(TPolygonBasicAlgo::PolygonIntersection(shape, poly).Area());
  return area;
}

}  // namespace

// --- TPackingStrategy ---

void TPackingStrategy::PackingStep(TPackingPartialSolution& PS) {
  // Clears the pointer on every way out, exceptions included, so no later call can reach a
  // solution that has since been destroyed.
  struct TStepScope {
    TPackingPartialSolution*& Slot;
    ~TStepScope() { Slot = nullptr; }
  } scope{FPartialSolution};
  FPartialSolution = &PS;
  const std::unique_ptr<TPackingNestedPartCandidate> chosen = SelectPiece();
  if (chosen) PS.AddNewPart(*chosen);
}

void TPackingStrategy::Packing(TPackingPartialSolution& PS) {
  while (!PS.IsFullSolution()) {
    const auto before = Progress(PS);
    PackingStep(PS);
    // Needed for termination: if the order strategy offers no ids, nothing is placed or given up,
    // and the same step would repeat forever.
    if (Progress(PS) == before) break;
  }
}

std::unique_ptr<TPackingNestedPartCandidate> TPackingStrategy::SelectPiece() {
  QV_ASSERT(FPartialSolution != nullptr, "TPackingStrategy.SelectPiece: outside a step");
  TPackingPartialSolution& PS = *FPartialSolution;
  TPackingNewNestParts pieces = NextPieces();
  // With nothing placed there are no frontier parts to form an NFP against, so the first piece
  // takes a separate path without cost ranking.
  if (PS.Data().Empty()) return SelectFirstPiece(pieces);

  TTopPartsContainer best(1);
  for (const auto& piece : pieces) {
    // One container per piece: its angles compete with each other here, and only the survivors
    // meet those of the other pieces in best.
    TTopPartsContainer positions(PositionFilterMaxNum);
    for (const auto& rotated : RotatedPieces(*piece)) positions.AddRange(PositionedPieces(*rotated));
    TPackingNewNestParts survivors = positions.TakeData();
    // Survivors carry the position filter's cost. They are evaluated again when the final type
    // differs, so that best compares all pieces by the same final cost.
    if (FinalFilterCostType != PositionFilterCostType && !survivors.empty()) {
      const auto refine = TPackingCostFunctionBase::MakeFunction(FinalFilterCostType);
      for (const auto& s : survivors) refine->EvalInto(PS, *s);
    }
    best.AddRange(std::move(survivors));
  }
  // Kinds are given up only when none of the tried ones has a position; if a single one fits, the
  // others stay available for later steps.
  if (best.Data().empty()) {
    for (const auto& piece : pieces) PS.MarkForbiddenPart(piece->PartID());
    return nullptr;
  }
  // The container owns its candidates and dies on return, hence the copy.
  return best.Data().front()->Clone();
}

// Takes the first angle of the first piece that fits the plate. It sets no translation, because
// SetupHolesBL later lays the plate from the hull's corner, wherever the part lies.
std::unique_ptr<TPackingNestedPartCandidate> TPackingStrategy::SelectFirstPiece(TPackingNewNestParts& Pieces) {
  TPackingPartialSolution& PS = *FPartialSolution;
  for (const auto& piece : Pieces) {
    for (double angle : AngleStrategy->PossibleAngles(PS.GlobalInformation(), piece->PartID())) {
      // Angles are in radians here but BoundBoxOfAngle expects degrees. On a 100 by 50 plate a 40
      // by 80 part fails at 0, and at pi/2 its 80 by 40 box fits.
      const TRect2D box = piece->Shape()->BoundBoxOfAngle(angle * 180.0 / std::numbers::pi);
      if (!(box.Width() <= PS.PlateX() + FitTol && box.Height() <= PS.PlateY() + FitTol)) continue;
      std::unique_ptr<TPackingNestedPartCandidate> first = piece->Clone();
      if (angle != 0.0) first->Rotate(angle);
      return first;
    }
    // Reached when no offered angle fits. The mark counts as progress, so the loop goes on even if
    // every piece fails and null is returned.
    PS.MarkForbiddenPart(piece->PartID());
  }
  return nullptr;
}

TPackingNewNestParts TPackingStrategy::NextPieces() {
  TPackingPartialSolution& PS = *FPartialSolution;
  TStopwatch watch;
  TPackingNewNestParts pieces;
  for (std::int32_t id : OrderStrategy->GetNestPartIDs(PS, PossibleNextPieceMaxNum))
    pieces.push_back(std::make_unique<TPackingNestedPartCandidate>(id, PS.Shape(id)));
  PS.TimePiece += watch.ElapsedMilliseconds();
  return pieces;
}

TPackingNewNestParts TPackingStrategy::RotatedPieces(const TPackingNestedPartCandidate& Piece) {
  TPackingPartialSolution& PS = *FPartialSolution;
  TStopwatch watch;
  TPackingNewNestParts rotated;
  for (double angle : AngleStrategy->PossibleAngles(PS.GlobalInformation(), Piece.PartID())) {
    // Every angle starts from a fresh clone, so rotations do not add up.
    rotated.push_back(Piece.Clone());
    rotated.back()->Rotate(angle);
  }
  PS.TimeAngle += watch.ElapsedMilliseconds();
  return rotated;
}

TPackingNewNestParts TPackingStrategy::PositionedPieces(const TPackingNestedPartCandidate& Piece) {
  TPackingPartialSolution& PS = *FPartialSolution;
  TStopwatch watch;
  const std::vector<TPoint2D> points = CalcPositions(Piece);
  const auto function = TPackingCostFunctionBase::MakeFunction(PositionFilterCostType);
  TTopPartsContainer kept(PositionFilterMaxNum);
  // Each point gets its own clone and kept holds on to the best PositionFilterMaxNum, so a limit
  // of 1 leaves one position per angle.
  for (const TPoint2D& p : points) {
    std::unique_ptr<TPackingNestedPartCandidate> placed = Piece.Clone();
    placed->Translate(p);
    function->EvalInto(PS, *placed);
    kept.Add(std::move(placed));
  }
  // This time includes that of CalcPositions, so the two figures in the closing lines overlap and
  // must not be added.
  PS.TimePosition += watch.ElapsedMilliseconds();
  return kept.TakeData();
}

std::vector<TPoint2D> TPackingStrategy::CalcPositions(const TPackingNestedPartCandidate& Piece) {
  TPackingPartialSolution& PS = *FPartialSolution;
  TStopwatch watch;
  std::unique_ptr<TNestPositionAlgo> algo;
  if (TNestedOutline* holes = PS.Holes()) {
    algo = std::make_unique<TNestPositionAlgo>(holes, PS.Gap());
    // Replaces the default plate-mode generator: edge midpoints are left out, and convex corners
    // on falling or level edges remain.
    algo->SetupPositionGenerator(std::make_unique<TNestPositionGenerator>(TNestPositionAlgoPositionFilters{pfConvexCorner},
                                                                          TNestPositionAlgoEdgeFilters{efYDec}));
  } else {
    algo = std::make_unique<TNestPositionAlgo>(&PS.Outline(), PS.Gap());
  }
  // The algo is new on each call and its own cache starts empty; merging the run's cache before
  // the query spares offsets already computed.
  algo->KnownOffsetPaths().Merge(*PS.GlobalInformation().FKnownGapOffsetPaths);
  const std::vector<TPoint2D> positions = algo->NestPositions(Piece.Shape(), Piece.Rotation());
  // The NFP leaves slivers where placed parts touch exactly; a position there overlaps parts the
  // NFP was made of, so every position is tested against all the placed parts near it.
  TNestedOutline& outline = *algo->Outline();
  const TRect2D box =
      Piece.Shape()->BoundBoxOfAngle(Piece.Rotation() * 180.0 / std::numbers::pi).InflatedRect(PS.Gap());
  // Scales with the part: area 250000 allows an overlap of 0.25, while areas below 1 use the floor
  // of 1e-6.
  const double tolerance = std::max(1e-6, 1e-6 * std::fabs(Piece.Shape()->GetArea()));
  std::vector<TPoint2D> sound;
  for (const TPoint2D& p : positions) {
    // The box is built once at the origin and only shifted per point. If no placed part is near,
    // the point is accepted without any test.
    const std::vector<TNestedPart*> near = outline.CachedData(0.0).SearchParts(box.Offset(p));
    // DetectCollision works on the shape as last moved, so this must run for each point before its
    // tests.
    if (!near.empty()) algo->UpdateTransMPoly(p);
    bool collides = false;
    // The area is computed only after the prepared test reports a hit, and the assignment inside
    // the condition decides the outcome. Exact touching reports a hit with area 0, so collides
    // stays false and the next part is tried; the first real overlap ends the loop.
    for (TNestedPart* part : near)
      if (algo->DetectCollision(part) && (collides = OverlapArea(algo->ShapeOffsetOutline(), p, *part) > tolerance))
        break;
    if (!collides) sound.push_back(p);
  }
  PS.TimeCalcPositions += watch.ElapsedMilliseconds();
  return sound;
}

// --- TMinMabbPackingStrategy ---

TMinMabbPackingStrategy::TMinMabbPackingStrategy(const TNsParam& AParam)
    : FNestParam(AParam), FNestGap(AParam.CoedgeAll && !AParam.CheckSafeGap ? 0.0 : AParam.PartGapDist) {}

void TMinMabbPackingStrategy::Send(const std::string& Text) const {
  (FNestParam.TestLog != nullptr ? FNestParam.TestLog : GlobalTestLogger())->Send(Text);
}

// Also runs while an exception is on its way out, possibly before any part is placed; the hull is
// then empty and the size line is left out.
void TMinMabbPackingStrategy::SendClosingLines(const TPackingPartialSolution& PS) const {
  if (!PS.Data().Empty()) {
    const TRect2D box = PS.ConvexHull().BoundBox();
    Send(Format("Size: %g , %g", box.Height(), box.Width()));
  }
  Send(Format("Time(AddNewPart): %d ms", Ms(PS.TimeAddNewPart)));
  Send(Format("Time(NextPiece): %d ms", Ms(PS.TimePiece)));
  Send(Format("Time(Angle): %d ms", Ms(PS.TimeAngle)));
  Send(Format("Time(Position): %d ms", Ms(PS.TimePosition)));
  Send(Format("Time(Position: CalcPositions): %d ms", Ms(PS.TimeCalcPositions)));
  Send(Format("Time(Outline): %d ms", Ms(PS.TimeOutline)));
}

std::unique_ptr<TNestPartBlock> TMinMabbPackingStrategy::Packing(const TNestPartShapes& PartsList, TNestPlate* APlate) {
  if (PartsList.Empty()) throw ENestError("TMinMabbPackingStrategy.Packing: empty part list");
  if (APlate == nullptr) throw ENestError("TMinMabbPackingStrategy.Packing: no plate");
  TStopwatch whole, init;
  // The list is a member because the solution keeps its address; it must not change until ps is
  // gone.
  FNestParts.clear();
  for (TNestPartShape* shape : PartsList) FNestParts.emplace_back(shape, shape->GetTotal());
  // Only the width and height of the plate's box are used, not its position or contour.
  const TRect2D plate = APlate->BoundBox();
  const double plateX = plate.Width(), plateY = plate.Height();
  auto ps = std::make_unique<TPackingPartialSolution>(FNestParts, plateX, plateY, FNestGap);
  TPackingOrderBigSmallArea order(FNestParts);
  TPackingAngleStrategy angles(FNestParam.AngleStep);
  TPackingStrategy step;
  step.OrderStrategy = &order;
  step.AngleStrategy = &angles;
  step.PositionFilterCostType = TCostType::ctSUMEXP;
  step.PossibleNextPieceMaxNum = 10;
  step.PositionFilterMaxNum = 1;
  step.FinalFilterCostType = TCostType::ctSUMEXP;
  Send(Format("Time(Init): %d ms", Ms(init.ElapsedMilliseconds())));
  Send("add start");

  try {
    while (!ps->IsFullSolution()) {
      const auto before = Progress(*ps);
      step.PackingStep(*ps);
      // Takes effect after the step that places the first part and fixes the plate there; later
      // rounds leave it unchanged.
      ps->SetupHolesBL();
      Send(Format("%d", ps->Data().Count()));
      // Checked every round. The hull never shrinks, so once true it stays true and the same
      // settings are simply written again.
      if (SpansPlate(ps->ConvexHull().BoundBox(), plateX, plateY)) {
        ps->SetupHolesBL();
        step.PositionFilterCostType = TCostType::ctPriRBIExp;
        step.PossibleNextPieceMaxNum = 2;
        step.FinalFilterCostType = TCostType::ctPriRBIExp;
      }
      OutputOpenHoles(*ps);
      if (Progress(*ps) == before) break;
    }
  } catch (...) {
    SendClosingLines(*ps);
    throw;
  }
  SendClosingLines(*ps);

  // The parts leave the solution before it goes (its outlines unlink them from their plates).
  TNestedParts& data = ps->Data();
  // Extracting from the back keeps the remaining indices valid: of three parts, 2 leaves first,
  // then 1, then 0. Each lands in its own slot, so the placing order survives.
  std::vector<std::unique_ptr<TNestedPart>> parts(static_cast<std::size_t>(data.Count()));
  for (std::int32_t i = data.Count() - 1; i >= 0; --i) parts[static_cast<std::size_t>(i)] = data.Extract(i);
  ps.reset();
  // The first shape supplies the document; the check for an empty list at the top makes this
  // access valid.
  auto block = std::make_unique<TNestPartBlock>(PartsList[0]->NestDocument(), FNestGap);
  for (auto& part : parts) {
    part->SetPlate(nullptr);
    block->NestedParts().Add(std::move(part));
  }
  Send("add end");
  Send(Format("Time: %d ms", Ms(whole.ElapsedMilliseconds())));
  return block;
}

// Measures the hull along the plate's shorter side: on a 3000 by 1500 plate the height must exceed
// 1200. A square plate uses the height, and an invalid box, as before the first part, gives false.
bool TMinMabbPackingStrategy::SpansPlate(const TRect2D& HullBox, double PlateX, double PlateY) {
  if (!HullBox.IsValid()) return false;
  return PlateX >= PlateY ? HullBox.Height() > 0.8 * PlateY : HullBox.Width() > 0.8 * PlateX;
}

// Does nothing unless a debug folder is set. The file is named after the part count, so a step
// that places nothing writes to the same name again.
void TMinMabbPackingStrategy::OutputOpenHoles(TPackingPartialSolution& PS) {
  const std::string folder = TGeometryLog::DebugFolder();
  if (folder.empty()) return;
  const std::shared_ptr<IDxfWriter> writer = AppSys().GetService<IDxfWriter>(IID_IDxfWriter);
  if (!writer) {
    TCerr::W("DxfWriter not exist!");
    return;
  }
  TVPolyline2DList polylines;
  if (TNestedOutline* holes = PS.Holes(); holes != nullptr && holes->FOutline)
    for (const TVHPolygon& poly : *holes->FOutline)
      for (const TVPolyline2D& ring : poly.Rings()) polylines.Add(ring);
  const std::unique_ptr<TNestedParts> frontier = PS.FrontierParts(0.01);
  for (TNestedPart* part : *frontier)
    for (const TVHPolygon& poly : part->GetPolygons())
      for (const TVPolyline2D& ring : poly.Rings()) polylines.Add(ring);
  const std::string name = folder + "/" + Format("OpenHoles%d.dxf", PS.Data().Count());
  // An ENestError from writing is only logged, so a failed debug drawing does not stop the
  // packing; other exceptions pass on.
  try {
    writer->WritePolylines(polylines, name);
  } catch (const ENestError& e) {
    TCerr::W(e.what());
  }
}

}  // namespace quorvan
