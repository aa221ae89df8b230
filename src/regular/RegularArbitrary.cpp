// The free-angle nester's frame: creation, the two entries, the block nest in a rectangle, the
// block-row try sequence, unit vectors, the heavy-side-down angle, the regular-angle group, the
// equivalent group, the record keeper and the group information (see RegularArbitrary.h).
#include "regular/RegularArbitrary.h"

#include <cmath>
#include <numbers>

#include "blocknest/BlockNester.h"
#include "grouping/Orientation.h"
#include "grouping/PartGrouper.h"
#include "jobmodel/groups/GroupCluster.h"
#include "jobmodel/blocks/PartBlock.h"
#include "jobmodel/groups/PartGroup.h"
#include "jobmodel/parts/PartShape.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2.0;
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Runs the pattern unless a stop is asked and keeps the block with more parts.
template <class TFn>
void TryPattern(std::unique_ptr<TNestPartBlock>& Best, TFn&& Pattern) {
  // The stop test comes before the pattern is called. After a stop, Best stays as it is and
  // whatever the pattern's lambda does after its nest, such as emptying lists, is skipped too.
  if (TBlockNester::IsTerminated()) return;
  KeepMorePartsBlock(Best, Pattern());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TRegularArbitrary::TRegularArbitrary(const TNsParam& NestParam) : TRegular90(NestParam) {}

// Defined here because the header only forward-declares TFreeRotGroup, and the unique_ptr members
// need the complete type to delete it.
TRegularArbitrary::~TRegularArbitrary() = default;

std::unique_ptr<TRegular90> TRegularArbitrary::Create(const TNsParam& NestParam) {
  // Plain new, since the constructor is protected and make_unique could not reach it.
  return std::unique_ptr<TRegular90>(new TRegularArbitrary(NestParam));
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::NewBlock() const {
  return std::make_unique<TNestPartBlock>(FShape != nullptr ? FShape->NestDocument() : nullptr, FGap, FX, FY);
}

// ---------------------------------------------------------------------------------------------
// Overrides of the frame

bool TRegularArbitrary::CheckRad(double /*Radian*/) { return true; }

// The base call still writes Radian through the reference. Only its verdict is dropped, because a
// shape that turns freely can use whatever angle comes out.
bool TRegularArbitrary::CalcRadian_L(double& Radian) {
  TRegular90::CalcRadian_L(Radian);
  return true;
}

void TRegularArbitrary::DealFinalAndFree(TNestPartBlock* Block, std::int32_t Kind, TNestPlate* Plate, bool Flag) {
  // A call without Flag must leave everything as it is: the free-angle patterns still have to run
  // after the inherited entry and work on the same lists.
  if (Flag) TRegular90::DealFinalAndFree(Block, Kind, Plate, Flag);
}

void TRegularArbitrary::ClearGroupList() {
  // The information goes first, because DropGroupInfo reads the serial from the group itself and
  // the base call may free the groups.
  if (FGroupList)
    for (TNestPartGroup* group : FGroupList->Items()) DropGroupInfo(group);
  TRegular90::ClearGroupList();
}

void TRegularArbitrary::ReleaseLists() {
  // Unlike ClearGroupList, this asks who owns the groups: those of a list that does not own them
  // live on, and so does their information.
  if (FGroupList && FGroupList->OwnsObjects())
    for (TNestPartGroup* group : FGroupList->Items()) DropGroupInfo(group);
  TRegular90::ReleaseLists();
}

// ---------------------------------------------------------------------------------------------
// Entries

std::unique_ptr<TNestPartBlock> TRegularArbitrary::RegularNest0(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                                TGroupCluster* Groups) {
  if (!RegularNestersEnabled()) return nullptr;
  FSlow = false;
  std::unique_ptr<TNestPartBlock> best = TRegular90::RegularNest0(Plate, Shape, Gap, Groups);
  try {
    TryPattern(best, [&] {
      auto block = RunPattern("Penta_Nest", [&] { return Penta_Nest(Plate, Shape, Gap, Groups); });
      // The clearing sits inside the lambda, after the guarded run, so it also happens when the
      // pattern gave no block. The next pattern starts with an empty group list.
      ClearGroupList();
      if (FCoedgeList) FCoedgeList->clear();
      return block;
    });
    TryPattern(best, [&] {
      auto block = RunPattern("EdgeNest", [&] { return EdgeNest(Plate, Shape, Gap, Groups); });
      if (FCoedgeList) FCoedgeList->clear();
      return block;
    });
    TryPattern(best, [&] { return RunPattern("_2LNest", [&] { return _2LNest(Plate, Shape, Gap, Groups); }); });
    // This runs after a stop as well, and best may be null here. The true flag is what lets the
    // override pass the call on to the frame.
    DealFinalAndFree(best.get(), 7, Plate, true);
  } catch (...) {
    // Reached by exceptions that RunPattern does not absorb. The lists are released before the
    // exception travels on, and the best block so far is lost with it.
    ReleaseLists();
    throw;
  }
  return best;
}

std::unique_ptr<TNestPartBlock> TRegularArbitrary::RegularNest1(TNestPlate* Plate, TNestPartShape* Shape, double Gap,
                                                                TGroupCluster* Groups) {
  if (!RegularNestersEnabled()) return nullptr;
  FSlow = false;
  std::unique_ptr<TNestPartBlock> best = TRegular90::RegularNest1(Plate, Shape, Gap, Groups);
  try {
    TryPattern(best, [&] {
      auto block = RunPattern("Arc_Nest", [&] { return Arc_Nest(Plate, Shape, Gap, Groups); });
      // Each of the first three patterns here fills the group list afresh, so it is emptied
      // between them; otherwise the group indices of the next one would be shifted.
      ClearGroupList();
      return block;
    });
    if (FNestParam.StrategyLevel > 0)
      TryPattern(best, [&] {
        auto block = RunPattern("Para_Nest", [&] { return Para_Nest(Plate, Shape, Gap, Groups); });
        ClearGroupList();
        return block;
      });
    TryPattern(best, [&] {
      auto block = RunPattern("Fan_Nest", [&] { return Fan_Nest(Plate, Shape, Gap, Groups); });
      ClearGroupList();
      return block;
    });
    TryPattern(best,
               [&] { return RunPattern("FourBlockNest", [&] { return FourBlockNest(Plate, Shape, Gap, Groups); }); });
    DealFinalAndFree(best.get(), 9, Plate, true);
  } catch (...) {
    ReleaseLists();
    throw;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Block nest in a rectangle

std::unique_ptr<TNestPartBlock> TRegularArbitrary::NestRegular(const TRect2D& Rect, TNestPartShape* Shape, double Gap,
                                                               TGroupCluster* Groups) {
  if (!RegularNestersEnabled()) return nullptr;
  // Only the size of Rect is taken over, not its position. NewBlock reads FX and FY, so they must
  // hold the rectangle before a block is made.
  FX = Rect.Width();
  FY = Rect.Height();
  std::unique_ptr<TNestPartBlock> block;
  try {
    InitParams(nullptr, Shape, Gap);
    ClearFArr1();
    // One unit per group: the clone turned so that its row step lies along +x.
    const auto addUnit = [this](std::unique_ptr<TNestPartGroup> clone, TArrayInfo info) {
      std::array<TPoint2D, 3> trans;
      // NormalizeTrans turns the clone and its own copy of the array information together, so the
      // cluster's group is left unturned.
      NormalizeTrans(clone.get(), info, trans, true);
      FArr1.push_back(TUnitPoints(trans.begin(), trans.end()));
      // The box is read after the turn and before the clone is moved away. One push to each of the
      // three lists per unit keeps index k the same in all of them.
      FBoundList->push_back(clone->BoundBox());
      FGroupList->Add(std::move(clone));
    };
    if (Groups != nullptr) {
      for (TNestPartGroup* group : Groups->RegularGroups().Items())
        addUnit(group->Clone(), group->CalcArrayInfo(0.0, true, true, FWithOffset));
      if (TFreeRotGroup* best = Groups->BestArrayGroup(); best != nullptr) {
        const TArrayInfo info = best->GetBestArray();
        addUnit(best->Clone(), info);
      }
    }
    // Without units no try runs, and the empty block made next is the answer.
    if (!FArr1.empty()) RegularGroupMethod(FArr1, block, false);
    if (!block) block = NewBlock();
    if (!block->NestedParts().Empty()) {
      const TRect2D box = block->BoundBox();
      // Turns the block when its width matches the rectangle's height better than its height does.
      // For a 100 × 40 rectangle and a box 40 wide and 95 high, 55 > 0, so the block ends up 95
      // wide and 40 high. A tie leaves it alone.
      if (std::fabs(box.Height() - Rect.Height()) > std::fabs(box.Width() - Rect.Height())) block->Rotate90();
      // The quarter turn is about the origin: the block comes back to the rectangle's corner.
      MoveMembersToOrigin(block.get());
    }
  } catch (...) {
    ClearFArr1();
    ReleaseLists();
    throw;
  }
  ClearFArr1();
  ReleaseLists();
  return block;
}

void TRegularArbitrary::RegularGroupMethod(const TUnitList& Units, std::unique_ptr<TNestPartBlock>& Block,
                                           bool TwoBlock) {
  // Block may already hold a candidate, and a try replaces it only with more parts, so on equal
  // counts the earlier try wins and the order matters. A stop between tries leaves the best so far
  // in Block.
  KeepMorePartsBlock(Block, TryHor(Units));
  if (TBlockNester::IsTerminated()) return;
  KeepMorePartsBlock(Block, TryVer(Units));
  if (TBlockNester::IsTerminated()) return;
  if (FNestParam.StrategyLevel > 0) {
    KeepMorePartsBlock(Block, Try3BlockHor(Units));
    if (TBlockNester::IsTerminated()) return;
    KeepMorePartsBlock(Block, Try3Blockver(Units));
    if (TBlockNester::IsTerminated()) return;
  }
  if (TwoBlock) {
    KeepMorePartsBlock(Block, Try2BlockHor(Units, false, true));
    if (TBlockNester::IsTerminated()) return;
    KeepMorePartsBlock(Block, Try2BlockVer(Units, false, true));
  }
}

void TRegularArbitrary::ClearFArr1() { FArr1.clear(); }

// ---------------------------------------------------------------------------------------------
// Unit vectors and angles

void TRegularArbitrary::NormalizeTrans(TNestPartGroup* Group, TArrayInfo& Info, std::array<TPoint2D, 3>& Trans,
                                       bool Normalize) {
  // The counter-clockwise angle from the first vector to the second, in [0, 2π).
  const double a = TMathUtils::NormRad(Info.ArrayTrans2.DirectionAngle() - Info.ArrayTrans1.DirectionAngle());
  // The choice leaves the column step at most a quarter turn from the row step. At 120° the second
  // vector leads: the turn puts the first at −120°, and the sign change at the end brings it to
  // 60°. At 200° the first leads and the second ends at 20°.
  const bool secondFirst = (a > HalfPi && a < Pi) || a > 1.5 * Pi;  // the turn follows ArrayTrans2
  if (Normalize) {
    const double turn = -(secondFirst ? Info.ArrayTrans2 : Info.ArrayTrans1).DirectionAngle();
    if (Group != nullptr) Group->Rotate(turn);
    Info = Info.Rotate(turn, false);
    Trans[1] = secondFirst ? Info.ArrayTrans2 : Info.ArrayTrans1;
    Trans[2] = secondFirst ? Info.ArrayTrans1 : Info.ArrayTrans2;
  } else {
    // Without a turn the pair is only ordered so that the second step lies counter-clockwise of
    // the first: at 200° the swap leaves 160° between them.
    const bool swap = a >= Pi;
    Trans[1] = swap ? Info.ArrayTrans2 : Info.ArrayTrans1;
    Trans[2] = swap ? Info.ArrayTrans1 : Info.ArrayTrans2;
  }
  if (Group != nullptr) {
    // Measured after the turn, so the offset fits the group as it now lies.
    const TRect2D box = Group->BoundBox();
    Trans[0] = TPoint2D(-box.xmin, -box.ymin);
  }
  // A step and its negative generate the same lattice, so turning the sign round changes no
  // placement, only the direction in which rows and columns are counted.
  if (Trans[1].x < 0.0) Trans[1] = -Trans[1];
  if (Trans[2].y < 0.0) Trans[2] = -Trans[2];
}

void TRegularArbitrary::ModifyTrans(const TPoint2D& Period, TPoint2D& Trans, bool Left) {
  // The negated test also rejects a NaN period. An infinite translation would keep the loops below
  // running for ever.
  if (!(Period.x > 0.0) || !std::isfinite(Trans.x)) return;
  // Whole periods at once first, so that a far translation costs no long walk; the loops below
  // then settle the window exactly.
  const double hi = Left ? 0.0 : Period.x;
  // Only a translation well outside the window takes the jump. With Period.x 10 and Trans.x 47, k
  // is 4 and x becomes 7; with Left, k is 5 and x becomes −3. The y part moves by the same k
  // periods.
  if (Trans.x >= hi + Period.x || Trans.x < -2.0 * Period.x) {
    const double k = std::floor((Trans.x - (Left ? -Period.x : 0.0)) / Period.x);
    Trans = Trans - Period * k;
  }
  // The left window excludes 0, so x = 0 moves to −Period.x. The right one tolerates values down
  // to −0.001, so a rounding error just below zero does not push a copy a whole period along.
  if (Left) {
    while (Trans.x >= 0.0) Trans = Trans - Period;
    while (Trans.x < -Period.x) Trans = Trans + Period;
  } else {
    while (Trans.x >= Period.x) Trans = Trans - Period;
    while (Trans.x < -0.001) Trans = Trans + Period;
  }
}

void TRegularArbitrary::ModeAng(double& Angle) {
  const TVHPolygonList* polygons = FShape != nullptr ? FShape->GetPolygons() : nullptr;
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Empty()) return;
  TVPolyline2D outline = (*polygons)[0].Outer();
  outline.Rotate(Angle);
  // d points from the box centre to the centroid. The loop ends once d points mainly downwards:
  // (3, 1) becomes (−1, 3), (−3, −1), then (1, −3), which adds three quarter turns. Three always
  // suffice, and a zero d adds none.
  TPoint2D d = outline.Gravity() - outline.BoundBox().CenterPoint();
  // A quarter turn of the shape turns its box with it: d turns and the test repeats.
  for (int turns = 0; turns < 3 && (d.y > 0.0 || std::fabs(d.x) > -d.y); ++turns) {
    d = TPoint2D(-d.y, d.x);
    Angle += HalfPi;
  }
  // At most three quarters of a turn were added, so one subtraction is enough for a start angle in
  // [0, 2π).
  if (Angle > TwoPi) Angle -= TwoPi;
}

std::unique_ptr<TFreeRotGroup> TRegularArbitrary::GetEquGroup(TFreeRotGroup* Group) {
  if (!FCalcedEquGroup) {
    FCalcedEquGroup = true;
    if (FShapeCnt < 90 && Group != nullptr) return TPartGrouper::CalcFiniteEquivalentGroup(*Group);
    return nullptr;
  }
  return FFreeEquGroup ? FFreeEquGroup->Clone() : nullptr;
}

std::unique_ptr<TNestPartGroup> TRegularArbitrary::CalcRegularAngGroup(TArrayInfo& Info, double Angle) {
  // Values below −9 are a request for the shape's own angle, not an angle; that one comes in
  // degrees and is converted.
  if (Angle >= -9.0)
    FRegularAng = Angle;
  else
    FRegularAng = orientation::CalcRegularAngle(FShape->GetGeometricInfo()) * Pi / 180.0;
  // ModeAng changes the field itself, so FRegularAng holds the angle after the quarter turns, and
  // the array and both copies below are built from that.
  ModeAng(FRegularAng);
  Info = Calc180Info(FShape, FRegularAng, FWithOffset);
  return TPartGrouper::GeneratePartGroup(FShape, FShape, FRegularAng, FRegularAng + Pi, TPoint2D(), Info.ArrayTrans2B,
                                         false);
}

void TRegularArbitrary::CalcRegularInfo(double Angle) {
  if (FRegularAngGroup && (Angle < -9.0 || std::fabs(Angle - FRegularAng) <= 1e-6)) return;
  // The group marks the cache as filled. Dropping it first means that an exception during the
  // computation leaves no stale group, and the next call computes again.
  FRegularAngGroup.reset();
  TArrayInfo info;
  FRegularAngGroup = CalcRegularAngGroup(info, Angle);
  FRegularInfo = info;
  // The group is a pair of copies, so its column step is the repeat of the double row, not the
  // single-row step that Calc180Info leaves in ArrayTrans2.
  FRegularInfo.ArrayTrans2 = info.ArrayTrans1B;
  // When the group was changed in place, the steps taken above no longer fit it and are measured
  // anew from the group.
  if (TPartGrouper::TryCoedgeGroupInPlace(FRegularAngGroup.get(), FNestParam))
    FRegularInfo = FRegularAngGroup->CalcArrayInfo(0.0, true, true, FWithOffset);
}

// ---------------------------------------------------------------------------------------------
// Record keeper

std::int32_t TRegularArbitrary::UpdateGrp(std::int32_t Count, double Height, double Angle, const TPoint2D& Trans,
                                          const TArrayInfo& Info, TGrpDict& Dict) {
  if (Count <= 0) return 0;
  const double len = Info.ArrayTrans2.Length();
  // Both scores weigh column step against height. A step of 10 with height 20 gives e1 12 and e2
  // 15; a later 14 with height 12 gives 13.6 and 13, so it wins on height and e2 and returns 2 + 4
  // = 6.
  const double e1 = 0.8 * len + 0.2 * Height;
  const double e2 = 0.5 * len + 0.5 * Height;
  auto found = Dict.find(Count);
  if (found == Dict.end()) {
    TGrp grp;
    grp.Tran = grp.Tran2 = grp.Tran3 = Trans;
    grp.TranExt = e1;
    grp.Height = Height;
    grp.Ext_Heig = e2;
    grp.Ang = grp.Ang2 = grp.Ang3 = Angle;
    grp.TransInfo = TArrayInfo::Create(TPoint2D(100000000.0, 0.0), TPoint2D(0.0, 100000000.0));
    Dict.emplace(Count, grp);
    return 7;
  }
  TGrp& grp = found->second;
  std::int32_t mask = 0;
  // The three criteria are judged independently, so one entry may mix translations from different
  // candidates, each kept with its own angle. The strict comparison keeps the earlier candidate on
  // a tie.
  if (grp.TranExt > e1) {
    grp.Tran = Trans;
    grp.TranExt = e1;
    grp.Ang = Angle;
    grp.TransInfo = Info;
    mask += 1;
  }
  if (grp.Height > Height) {
    grp.Tran2 = Trans;
    grp.Height = Height;
    grp.Ang2 = Angle;
    mask += 2;
  }
  if (grp.Ext_Heig > e2) {
    grp.Tran3 = Trans;
    grp.Ext_Heig = e2;
    grp.Ang3 = Angle;
    mask += 4;
  }
  return mask;
}

// ---------------------------------------------------------------------------------------------
// Group information

void TRegularArbitrary::SetGroupInfo(const TNestPartGroup* Group, const TArrayInfo& Info) {
  // Registering a group again overwrites its earlier information.
  if (Group != nullptr) FInfoDict[Group->Serial()] = Info;
}

bool TRegularArbitrary::FindGroupInfo(const TNestPartGroup* Group, TArrayInfo& Info) const {
  if (Group == nullptr) return false;
  // A lookup by find adds no entry for an unknown group, and Info stays untouched when the answer
  // is false.
  const auto found = FInfoDict.find(Group->Serial());
  if (found == FInfoDict.end()) return false;
  Info = found->second;
  return true;
}

void TRegularArbitrary::DropGroupInfo(const TNestPartGroup* Group) {
  // The serial is read from the group, so this must be called while the group still exists. A
  // group that was never registered is simply ignored.
  if (Group != nullptr) FInfoDict.erase(Group->Serial());
}

}  // namespace quorvan
