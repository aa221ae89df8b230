// The frame of the regular nesters: creation, run set-up, the two entries, the finishing step,
// the common-edge bookkeeping, the angle tests and the keep-more rule (see Regular90.h).
#include "regular/Regular90.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "blocknest/BlockNester.h"
#include "coedge/AutoCoedge.h"
#include "jobmodel/JobUtils.h"
#include "jobmodel/plates/NestPlate.h"
#include "jobmodel/parts/PartShape.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// Read once at the start of an entry, so switching it off does not stop an entry that is already
// running.
std::atomic<bool> GRegularNestersEnabled{true};

std::int32_t PartCountOf(const TNestPartBlock& Block) { return Block.NestedParts().Count(); }

// Round half to even into the 32-bit range; 0 for a value that is not finite.
std::int32_t RoundToInt32(double Value) {
  // Casting NaN, an infinity or an out-of-range double to an integer is undefined behaviour, so
  // this test and the two clamps come before the cast.
  if (!std::isfinite(Value)) return 0;
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(Value);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

void SetRegularNestersEnabled(bool Enabled) { GRegularNestersEnabled.store(Enabled); }
bool RegularNestersEnabled() { return GRegularNestersEnabled.load(); }

// ---------------------------------------------------------------------------------------------
// Creation and run set-up

TRegular90::TRegular90(const TNsParam& NestParam)
    : FLadNestTryOriginalAngle(true), FLadNestTryRot90(true), FNestParam(NestParam), FPlace180(false) {
  // Holds until the first InitParams, which sets the flag from the gap alone.
  FWithOffset = !FNestParam.CanCoedge || FNestParam.CheckSafeGap;
}

std::unique_ptr<TRegular90> TRegular90::Create(const TNsParam& NestParam) {
  // The constructor is protected, out of reach of std::make_unique, hence the plain new.
  return std::unique_ptr<TRegular90>(new TRegular90(NestParam));
}

void TRegular90::InitParams(TNestPlate* Plate, TNestPartShape* Shape, double Gap) {
  // Raised outside RunPattern, so it is not turned into "no block": the entry releases its lists
  // and passes it on to the caller.
  if (Shape == nullptr) throw ENestError("Wrong Input");
  if (Plate != nullptr) {
    const TRect2D box = Plate->BoundBox();
    FX = box.Width();
    FY = box.Height();
  }
  FGap = Gap;
  FShape = Shape;
  const double ratio = Shape->MabbRatio();
  // Plate area over hull area, scaled by the root of the ratio: a 3000 × 1500 plate, a hull of
  // 45000 and a ratio of 0.81 give 100 × 0.9 = 90.
  FGuessNum = RoundToInt32(FX * FY / Shape->GetHullArea() * std::sqrt(ratio));
  FIncSelf = false;
  FWithOffset = FGap >= 1e-6;
  FShapeCnt = Shape->OutlinePoints();
  // Falls as the outline gets more points: 0 points give 1300, 31 points give 1300 / 32^0.4 = 325.
  // The + 1 keeps the divisor above zero.
  FNfpNumLimit = 1300.0 / std::pow(static_cast<double>(FShapeCnt) + 1.0, 0.4);
  FMabbVec = Shape->MabbEdgeVec(true);
  FLen = Shape->MabbEdgeVec(false).Length() + FGap;
  FWide = FMabbVec.Length() + FGap;
  // Needs FWithOffset from this run's gap, so it must stay below that assignment.
  FMinTransVec = Shape->CalcArrayTrans(0.0, 0, FWithOffset);
  FMinTrans = FMinTransVec.Length();
  FRatio = ratio;
  FGroupList = std::make_unique<TNestPartGroupList>();
  FCoedgeList = std::make_unique<TNestedPartGroupList>();
  FBoundList = std::make_unique<std::vector<TRect2D>>();
}

// May run twice on one failure, in DealFinalAndFree and again in the entry's handler; resetting a
// null pointer does nothing.
void TRegular90::ReleaseLists() {
  FGroupList.reset();
  FBoundList.reset();
  FCoedgeList.reset();
}

void TRegular90::ClearGroupList() {
  if (FGroupList) FGroupList->Clear();
}

// ---------------------------------------------------------------------------------------------
// Entries

std::unique_ptr<TNestPartBlock> TRegular90::RunPattern(
    const char* Name, const std::function<std::unique_ptr<TNestPartBlock>()>& Pattern) {
  try {
    return Pattern();
  } catch (const ENestError& e) {
    CmdLogln(std::string("[Warning] TRegular90.") + Name + ": " + e.what());
    // The keep-more rule ignores a null candidate, so a pattern that fails does not cost the block
    // an earlier one found.
    return nullptr;
  }
}

std::unique_ptr<TNestPartBlock> TRegular90::RegularNest0(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                         TGroupCluster* Groups) {
  // Tested before InitParams, so a call while switched off leaves the nester's fields as they
  // were.
  if (!RegularNestersEnabled()) return nullptr;
  std::unique_ptr<TNestPartBlock> best;
  try {
    InitParams(Plate, Shape, Gap);
    best = RunPattern("L_Nest", [&] { return L_Nest(Plate, Shape, Gap, Groups); });
    ClearGroupList();
    // Termination skips only the second pattern; the block of the first is still finished below.
    if (!TBlockNester::IsTerminated()) {
      KeepMorePartsBlock(best, RunPattern("Lad_Nest", [&] { return Lad_Nest(Plate, Shape, Gap, Groups); }));
      ClearGroupList();
    }
    // Called for a null block too, because it also releases the working lists.
    DealFinalAndFree(best.get(), 7, Plate, false);
  } catch (...) {
    ReleaseLists();
    throw;
  }
  return best;
}

std::unique_ptr<TNestPartBlock> TRegular90::RegularNest1(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                         TGroupCluster* Groups) {
  if (!RegularNestersEnabled()) return nullptr;
  std::unique_ptr<TNestPartBlock> best;
  try {
    InitParams(Plate, Shape, Gap);
    // The order of the patterns settles ties: with 40, 40 and 41 parts T_Nest wins, with 40, 40
    // and 40 the block of Rect_Nest stays.
    best = RunPattern("Rect_Nest", [&] { return Rect_Nest(Plate, Shape, Gap, Groups); });
    KeepMorePartsBlock(best, RunPattern("TwoKnapsackAndCornerAdjust",
                                        [&] { return TwoKnapsackAndCornerAdjust(Plate, Groups, Gap); }));
    KeepMorePartsBlock(best, RunPattern("T_Nest", [&] { return T_Nest(Plate, Shape, Gap, Groups); }));
    ClearGroupList();
    DealFinalAndFree(best.get(), 9, Plate, false);
  } catch (...) {
    ReleaseLists();
    throw;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Finishing

void TRegular90::DealFinalAndFree(TNestPartBlock* Block, std::int32_t Kind, TNestPlate* Plate, bool /*Flag*/) {
  try {
    if (Block != nullptr) {
      Block->FBlockType = static_cast<std::uint8_t>(Kind);
      // A block without parts has no box: it keeps its kind only.
      if (!Block->NestedParts().Empty())
        FinishSingleKindBlock(*Block, Plate != nullptr ? Plate->BoundBox().Height() : FY, FGap, FNestParam,
                              [this](TNestPartBlock& B) { AdjustCommon(B); });
    }
  } catch (...) {
    ReleaseLists();
    throw;
  }
  ReleaseLists();
}

void TRegular90::AdjustCommon(TNestPartBlock& Block) { AdjustToCommon(&Block, FNestParam); }

void FinishSingleKindBlock(TNestPartBlock& Block, double PlateHeight, double Gap, const TNsParam& Param,
                           const std::function<void(TNestPartBlock&)>& Adjust) {
  const TRect2D box = Block.BoundBox();
  // Turns the block when its width is closer to the plate height than its height is. For a plate
  // height of 1500, a box 1490 wide and 2900 high differs by 10 and 1400, so it is turned; equal
  // differences leave it as it is.
  if (std::fabs(box.Height() - PlateHeight) > std::fabs(box.Width() - PlateHeight)) Block.Rotate90();
  // The quarter turn is about the origin (it lays the block left of it), and a pattern's top-ups
  // may have laid it off the corner: the finished block starts at the corner of its plate.
  MoveMembersToOrigin(&Block);
  TNestedPartGroupList& groups = Block.CoedgedGroups();
  if (Gap < 1e-6) {
    // The group holds plain pointers to parts the block owns, so it is valid only as long as those
    // parts are.
    auto all = std::make_unique<TGroup<TNestedPart*>>();
    for (TNestedPart* part : Block.NestedParts()) all->push_back(part);
    groups.push_back(std::move(all));
    Block.SetIsCommoned(true);
  } else {
    // Runs backwards so that an erase does not shift entries still to be visited: sizes 3, 1, 2, 1
    // become 3, 2. The i-- > 0 form also ends cleanly at zero with an unsigned index.
    for (std::size_t i = groups.size(); i-- > 0;)
      if (groups[i]->size() == 1) groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
    if (GetCoedgeType(Param) != 3) Adjust(Block);
  }
}

void MoveMembersToOrigin(TNestPartBlock* Block) {
  if (Block == nullptr || Block->NestedParts().Empty()) return;
  const TRect2D box = Block->NestedParts().BoundBox();
  // An exact comparison: any offset, however small, is moved out. A box from (−2900, 0) is
  // translated by (2900, 0).
  if (box.xmin == 0.0 && box.ymin == 0.0) return;
  Block->Translate(TPoint2D(-box.xmin, -box.ymin));
}

// ---------------------------------------------------------------------------------------------
// Common-edge bookkeeping

void TRegular90::AddCoedge(TNestPartGroup* Group, const TNestedParts& Parts) {
  // Without a gap nothing is recorded here, since FinishSingleKindBlock then puts all parts into
  // one group.
  if (Group == nullptr || !Group->IsCommoned() || FGap < 1e-6) return;
  // The list exists only between InitParams and ReleaseLists.
  QV_ASSERT(FCoedgeList != nullptr, "Assertion failure");
  AddCoedgeGroup(*FCoedgeList, *Group, Parts);
}

void TRegular90::CombineCoedge(TNestPartBlock& Block) {
  if (FCoedgeList) CombineCoedgeGroups(*FCoedgeList, Block);
}

void AddCoedgeGroup(TNestedPartGroupList& List, TNestPartGroup& Group, const TNestedParts& Parts) {
  // Relies on the caller having appended the instance's parts last: a group of 4 and a list of 10
  // take entries 6 to 9. A shorter list is taken whole.
  const std::int32_t n = std::min(Group.NestedParts().Count(), Parts.Count());
  auto group = std::make_unique<TGroup<TNestedPart*>>();
  for (std::int32_t i = Parts.Count() - n; i < Parts.Count(); ++i) group->push_back(Parts[i]);
  List.push_back(std::move(group));
}

void CombineCoedgeGroups(const TNestedPartGroupList& List, TNestPartBlock& Block) {
  // Clones leave List with its own groups, so it can be released while the block keeps its copies.
  for (const auto& group : List) Block.CoedgedGroups().push_back(group->Clone());
}

// ---------------------------------------------------------------------------------------------
// Angles

bool TRegular90::CheckRad(double Radian) {
  const double q = Radian / HalfPi;
  // The tolerance lies on the side away from zero: 90.5° gives q ≈ 1.006 and passes, 89.5° gives q
  // ≈ 0.994, truncates to 0 and does not.
  return std::fabs(q - std::trunc(q)) <= 0.01;
}

bool TRegular90::CalcRadian_L(double& Radian) {
  const TVPolyline2D& mabb = FShape->GetMabb();
  const TVHPolygonList* polygons = FShape->GetPolygons();
  // On this way out Radian is left untouched; further down it is written even when the answer is
  // false.
  if (mabb.Count() < 2 || polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return false;
  // Turning by −a lays the first edge of the box along the x axis.
  const double a = (mabb[0] - mabb[1]).DirectionAngle();
  // A local copy, so the rotation does not alter the shape's own polygon.
  TVPolyline2D outline = (*polygons)[0].Outer();
  outline.Rotate(-a);
  const TPoint2D g = outline.Gravity();
  const TPoint2D c = FShape->BoundBoxOfAngle(-a * RadToDeg).CenterPoint();
  // The quarter in which the centroid lies as seen from the box centre. A direction of 45° gives k
  // = 0 and a further half turn, 135° gives k = 1 and a further quarter turn; both bring the
  // centroid to 225°, the lower left.
  const double k = std::trunc((g - c).DirectionAngle() / HalfPi);
  Radian = Pi - k * HalfPi - a;
  return CheckRad(Radian);
}

// ---------------------------------------------------------------------------------------------
// Keep-more rule

void KeepMorePartsBlock(std::unique_ptr<TNestPartBlock>& Current, std::unique_ptr<TNestPartBlock>& Candidate) {
  if (!Candidate) return;
  // Candidate is null afterwards on both branches, since a moved-from unique_ptr holds nothing.
  if (!Current || PartCountOf(*Candidate) > PartCountOf(*Current))
    Current = std::move(Candidate);
  else
    Candidate.reset();
}

void KeepMorePartsBlock(std::unique_ptr<TNestPartBlock>& Current, std::unique_ptr<TNestPartBlock>&& Candidate) {
  // A named rvalue reference is an lvalue, so this calls the overload above and not itself. It
  // lets the entries pass the result of RunPattern directly.
  KeepMorePartsBlock(Current, Candidate);
}

void KeepMorePartsList(std::unique_ptr<TNestedParts>& Current, std::unique_ptr<TNestedParts>& Candidate) {
  if (!Candidate) return;
  // Compares placed parts, not area; Rect_Nest offers the one-kind list first, so that one stays
  // on equal counts.
  if (!Current || Candidate->Count() > Current->Count())
    Current = std::move(Candidate);
  else
    Candidate.reset();
}

}  // namespace quorvan
