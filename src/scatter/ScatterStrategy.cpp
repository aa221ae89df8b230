// The spine of the scatter placement: DoScatterNest's preparation and stage order, and shared
// helpers.
#include "scatter/ScatterStrategy.h"

#include <cmath>

#include "jobmodel/plates/HoleNFPList.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShapes.h"
#include "platform/nfp/NestAlgo.h"
#include "platform/rtl/NestError.h"
#include "strategy/results/AddStrategy.h"
#include "strategy/results/AreaEnlighten.h"
#include "strategy/results/ResultManager.h"

namespace quorvan {

namespace {

const char* const ScatterError = "Error in FUNC[DoScatterNest]";

bool OneOf(std::uint8_t v, std::initializer_list<int> codes) {
  for (int c : codes) {
    if (v == c) return true;
  }
  return false;
}

}  // namespace

// Runs the stages in a fixed order on one call record. Null inputs or a piece without an outer
// path throw ENestError; nothing to place gives an empty list. Info is copied, so a stage that
// alters the first vector leaves the caller's ArrayInfo alone.
TVPoint2DList TScatterStrategy::DoScatterNest(TArrayInfo& ArrayInfo, TNestPartShape* Shape, double Angle,
                                              std::int32_t Count, const TVPoint2DList* Transes) {
  if (Shape == nullptr || FCurrPlate == nullptr || FCurrNfps == nullptr) throw ENestError(ScatterError);
  TScatterCall call;
  call.Info = ArrayInfo;
  call.Shape = Shape;
  call.Angle = Angle;
  _ArrayNestAngle = Angle;
  FArrayMode = 0;
  FNestingFillHole = false;

  // Array mode, then the follow-up rules of common edges and of heuristic 4.
  if (OneOf(FUseRectArray, {1, 2, 3, 4, 8, 9, 12}) || IsArrayMode1(call.Info)) {
    FArrayMode = 1;
  } else if (FUseRectArray > 4 && FUseRectArray != 8 && FUseRectArray != 12 &&
             AlongAxis(call.Info.ArrayTrans1) == -1) {
    FArrayMode = 2;
  }
  // Later rules override earlier ones, so the order matters. With a positive FMaxCoedgeAmount and
  // FSchemeCoedge 1, FUseRectArray 1 falls back to mode 0 while 2 keeps mode 1; heuristic 4 has
  // the last word.
  if (FSchemeCoedge == 4) {
    FArrayMode = 1;
  } else if (FMaxCoedgeAmount > 0 && FSchemeCoedge != 0 && !OneOf(FUseRectArray, {2, 3, 6})) {
    FArrayMode = 0;
  }
  if (FPlacementHeuristics == 4 && FStartSelection3) FArrayMode = 2;

  // MaxDouble marks both starts as unset. The reset precedes the early returns, so an alternative
  // from a previous call cannot survive an empty answer.
  FArrayStart.x = MaxDouble;
  _AlterStart = TPoint2D(MaxDouble, MaxDouble);

  // A count of -1 asks for the plate's share of the amount, rounded down: 10 on a ratio of 4 gives
  // 2, and 3 gives 0, which ends the call. The maximum with 1 prevents a division by zero.
  if (Count == -1) Count = Shape->GetAmount() / std::max(FCurrPlate->Ratio(), 1);
  if (Count < 1 || FCurrNfps->empty()) return {};
  // OuterPath and the stages take front() of a piece unchecked and rely on this test.
  for (const TPaths& piece : *FCurrNfps) {
    if (piece.empty() || piece.front().empty()) throw ENestError(ScatterError);
  }
  // This removes pieces from FCurrNfps itself, so the region can become empty and must be tested
  // again.
  if (FPartsHoleBanned || FCurrPlate->ContinueNested() > 0) {
    DeletePartHoleNFPIfExit(*FCurrNfps, *FCurrPlate, *Shape, Angle);
    if (FCurrNfps->empty()) return {};
  }
  call.Remain = Count;

  const double hull = Shape->GetHullArea();
  if (FCurrNfps->size() >= 2 && FParts != nullptr && FBigestPartId >= 0 && FBigestPartId < FParts->Count()) {
    // If the available area is unknown, EnlightenAvailArea answers 0 and no shape counts as small.
    call.SmallPart = hull < 0.35 * (*FParts)[FBigestPartId]->GetHullArea() && hull < 0.01 * EnlightenAvailArea();
  }
  // Must precede the hole stage, which appends its further lists here.
  if (FCurrOtherTranses != nullptr) FCurrOtherTranses->clear();
  FAnglePartBnd = Shape->BoundBoxOfAngle(Angle);

  if (Transes != nullptr && !Transes->empty()) return AnotherStartNest(call, *Transes);

  TVPoint2DList holes = NestIntoHoles(call);
  if (!holes.empty()) {
    FNestingFillHole = true;
    return holes;
  }

  const bool plateHasParts = !FCurrPlate->IsEmpty();
  const std::uint8_t h = FPlacementHeuristics;
  // These heuristics give their answer even when it is empty; 15, 16 and 18 below fall through to
  // the general anchor instead.
  if ((h == 5 && plateHasParts) || h == 6 || h == 7) return SpecialAnchorNest(call, h);
  if (h == 15 || (h == 16 && FCurrNfps->size() == 1) || (h == 18 && plateHasParts)) {
    TVPoint2DList special = SpecialAnchorNest(call, h);
    if (!special.empty()) return special;
  }
  return GeneralAnchor(call);
}

// Gives point indices in ascending order of one coordinate, one per distinct value. The stable
// sort makes the lowest index win among equals: Y values 5, 3, 5 give 1, 0.
void TScatterStrategy::SortPointsByAxis(const TPath& Points, bool ByX, std::vector<std::int32_t>& Indices) {
  std::vector<std::int32_t> order(Points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
  auto key = [&](std::int32_t i) { return ByX ? Points[static_cast<std::size_t>(i)].X : Points[static_cast<std::size_t>(i)].Y; };
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
  Indices.clear();
  for (std::int32_t i : order) {
    if (!Indices.empty() && key(Indices.back()) == key(i)) continue;
    Indices.push_back(i);
  }
}

TResultTree* TScatterStrategy::CurrentNode() const {
  TAddStrategy* add = FAddStrategy.load();
  if (add == nullptr || add->FResultManager == nullptr) return nullptr;
  return add->FResultManager->FCurrNode;
}

TNestedPart* TScatterStrategy::DecidedPart() const {
  TResultTree* node = CurrentNode();
  return node != nullptr ? node->Decide() : nullptr;
}

double TScatterStrategy::EnlightenAvailArea() const {
  TAddStrategy* add = FAddStrategy.load();
  if (add == nullptr || add->FAreaEnlighten == nullptr || add->FAreaEnlighten->FCurrPlate == nullptr) return 0.0;
  return add->FAreaEnlighten->FCurrPlate->AvailArea();
}

double TScatterStrategy::CurrEmptyArea() const {
  TAddStrategy* add = FAddStrategy.load();
  return add != nullptr && add->FAreaEnlighten != nullptr ? add->FAreaEnlighten->FCurrEmptyArea : 0.0;
}

const TPath& TScatterStrategy::OuterPath(std::int32_t Piece) const {
  return (*FCurrNfps)[static_cast<std::size_t>(Piece)].front();
}

// Any nonzero answer of PointInPolygons counts as inside; the index it reports is dropped.
bool TScatterStrategy::InPiece(const TPoint2D& P, std::int32_t Piece) const {
  std::int32_t index = -1;
  return TPathUtils::PointInPolygons(TPathUtils::CreateIntPoint(P), (*FCurrNfps)[static_cast<std::size_t>(Piece)],
                                     index) != 0;
}

// Counts how many copies fit in one column, with a gap for each: plate height 1000, shape 190 and
// gap 10 give 5. A pitch near zero and a quotient too large for the cast both give the largest
// 32-bit value.
std::int32_t TScatterStrategy::ColumnCap(TNestPartShape* Shape) const {
  const double pitch = FAnglePartBnd.Height() + Shape->GetGapDist();
  if (pitch < 1e-9) return 2147483647;
  const double c = std::floor(FCurrPlateHeight / pitch);
  return c > 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(c);
}

}  // namespace quorvan
