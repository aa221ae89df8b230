/*
 * Builds part groups from shapes, placements or candidates, and writes outlines of half-turned
 * pairs to the geometry log. The GeneratePartGroup overloads share one path: check the input, add
 * the members, then let Finish set the flags and form the outline. Overloads that fill an existing
 * group renew it between those last two steps. The overloads differ in rotation count, in whether
 * a score is computed and in how the lock flag is treated. GetPointCode stands apart and turns a
 * point into a key for spotting near-equal positions.
 */
#include "grouping/PartGrouper.h"

#include <cmath>
#include <ctime>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "jobmodel/groups/PartGroupList.h"
#include "platform/geometry/GeometryLog.h"
#include "platform/nfp/NFPTypes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double DegToRad = Pi / 180.0;

void CheckShape(const TNestPartShape* Shape) {
  if (Shape == nullptr) throw ENestError("[Error] TPartGrouper.GeneratePartGroup: no shape given");
}

// A group that had members before the caller filled it more renews its outline, pack and caches.
void RenewWhenFilledBefore(TNestPartGroup& Group, bool HadMembers) {
  // Has to run after the new members are in and before Finish, which asks the group for its
  // polygons.
  if (HadMembers) Group.RenewShape();
}

// Flags, rotation count, outline and (when asked) the score, in that order.
void Finish(TNestPartGroup& Group, std::int32_t RotCount, bool Commoned, const bool* Lock, bool Score) {
  Group.SetIsCommoned(Commoned);
  // A null Lock leaves the group's flag as it is, which differs from passing a pointer to false.
  if (Lock != nullptr) Group.SetIsLock(*Lock);
  Group.SetRotCount(RotCount);
  Group.GetPolygons();
  if (Score) Group.CalcScore();
}

// Shape A's placed parts, then shape B's, appended to the group's members (member groups expand).
void AddExpanded(TNestPartGroup& Group, TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA,
                 double RadianB, const TPoint2D& TransA, const TPoint2D& TransB) {
  ShapeA->GenerateNestedParts(nullptr, TransA, RadianA, Group.NestedParts());
  ShapeB->GenerateNestedParts(nullptr, TransB, RadianB, Group.NestedParts());
}

void CheckCandidate(const TNestDocument* NestDocument, const TGroupCandidate& Candidate) {
  if (NestDocument == nullptr) throw ENestError("[Error] TPartGrouper.GeneratePartGroup: no document given");
  const std::size_t n = Candidate.FTranses.size();
  // A candidate with no parts, angles or translations passes this check and yields a group without
  // members.
  if (Candidate.FParts.Count() != static_cast<std::int32_t>(n) || Candidate.FAngles.size() != n)
    throw ENestError("[Error] TPartGrouper.GeneratePartGroup: the candidate's parts, angles and translations differ in number");
  for (std::size_t i = 0; i < n; ++i) CheckShape(Candidate.FParts[static_cast<std::int32_t>(i)]);
}

// One member per candidate translation; answers the first part's lock flag (false for none).
bool AddCandidate(TNestPartGroup& Group, const TGroupCandidate& Candidate) {
  for (std::size_t i = 0; i < Candidate.FTranses.size(); ++i) {
    // Candidates hold angles in degrees while members take radians, so 180 becomes π here.
    Group.AddMember(Candidate.FParts[static_cast<std::int32_t>(i)], Candidate.FTranses[i],
                    Candidate.FAngles[i] * DegToRad);
  }
  return Candidate.FParts.Count() > 0 && Candidate.FParts[0]->IsLock();
}

// The local time as a day number (days since 30 December 1899, the time of day as the fraction).
double LocalDayNumber() {
  const std::time_t t = static_cast<std::time_t>(Clock().UnixSeconds());
  std::tm tm{};
  // If the local time cannot be determined the offset is 0 and the result is in UTC.
  const long offset = ::localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : 0;
  // 25569 is the day number of 1 January 1970. With no offset, 129600 seconds give 1.5 + 25569 =
  // 25570.5, noon on 2 January 1970.
  return (static_cast<double>(t) + static_cast<double>(offset)) / 86400.0 + 25569.0;
}

}  // namespace

std::unique_ptr<TNestPartGroup> TPartGrouper::GeneratePartGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB,
                                                                double RadianA, double RadianB,
                                                                const TPoint2D& TransA, const TPoint2D& TransB,
                                                                bool Commoned) {
  CheckShape(ShapeA);
  CheckShape(ShapeB);
  // Document and gap come from ShapeA alone; ShapeB contributes only its placed parts.
  auto group = std::make_unique<TNestPartGroup>(ShapeA->NestDocument(), ShapeA->GetGapDist());
  AddExpanded(*group, ShapeA, ShapeB, RadianA, RadianB, TransA, TransB);
  const bool unlocked = false;
  Finish(*group, 0, Commoned, &unlocked, false);
  return group;
}

TNestPartGroup* TPartGrouper::GeneratePartGroup(TNestPartShape* ShapeA, TNestPartShape* ShapeB, double RadianA,
                                                double RadianB, const TPoint2D& TransA, const TPoint2D& TransB,
                                                bool Commoned, TNestPartGroup* Group) {
  if (Group == nullptr) throw ENestError("BAD Input!!!");
  CheckShape(ShapeA);
  CheckShape(ShapeB);
  // Must be read before the parts are added, because afterwards the list no longer tells whether
  // the group was filled earlier.
  const bool hadMembers = !Group->NestedParts().Empty();
  AddExpanded(*Group, ShapeA, ShapeB, RadianA, RadianB, TransA, TransB);
  RenewWhenFilledBefore(*Group, hadMembers);
  const bool unlocked = false;
  Finish(*Group, 0, Commoned, &unlocked, false);
  // The same pointer the caller passed in; ownership does not change.
  return Group;
}

std::unique_ptr<TNestPartGroup> TPartGrouper::GeneratePartGroup(TNestDocument* NestDocument, double Gap,
                                                                const TGroupCandidate& Candidate) {
  CheckCandidate(NestDocument, Candidate);
  auto group = std::make_unique<TNestPartGroup>(NestDocument, Gap);
  // The group inherits the lock flag of the candidate's first part only; the flags of later parts
  // are not consulted.
  const bool locked = AddCandidate(*group, Candidate);
  Finish(*group, 1, Candidate.FIsCommon, &locked, true);
  return group;
}

TFreeTypeGroup* TPartGrouper::GeneratePartGroup(TNestDocument* NestDocument, double Gap,
                                                const TGroupCandidate& Candidate,
                                                std::unique_ptr<TFreeTypeGroup>& Group) {
  CheckCandidate(NestDocument, Candidate);
  // An existing group is reused and extended, in which case Gap has no effect. The candidate was
  // checked first, so a bad one raises its error before Group is created or changed.
  if (!Group) Group = std::make_unique<TFreeTypeGroup>(NestDocument, Gap);
  const bool hadMembers = !Group->NestedParts().Empty();
  const bool locked = AddCandidate(*Group, Candidate);
  RenewWhenFilledBefore(*Group, hadMembers);
  Finish(*Group, 1, Candidate.FIsCommon, &locked, true);
  // A borrowed pointer: the caller's Group keeps ownership, so it becomes invalid once that is
  // reset.
  return Group.get();
}

std::unique_ptr<TFreeRotGroup> TPartGrouper::GeneratePartGroup(TNestPartShape* Shape, const TPoint2D& Trans,
                                                               bool Commoned) {
  CheckShape(Shape);
  auto group = std::make_unique<TFreeRotGroup>(Shape->NestDocument(), Shape->GetGapDist());
  group->AddMember(Shape, TPoint2D(0.0, 0.0), 0.0);
  // The second member is the same shape at a half turn, so Trans describes the copy relative to
  // the first one at the origin.
  group->AddMember(Shape, Trans, Pi);
  Finish(*group, 1, Commoned, nullptr, true);
  return group;
}

std::unique_ptr<TSpecialGroup> TPartGrouper::GeneratePartGroup(TNestPartShape* Shape, double RadianA,
                                                               double RadianB, const TPoint2D& TransA,
                                                               const TPoint2D& TransB, bool Commoned,
                                                               std::uint8_t Kind) {
  CheckShape(Shape);
  auto group = std::make_unique<TSpecialGroup>(Shape->NestDocument(), Shape->GetGapDist());
  group->FGroupType = Kind;
  group->AddMember(Shape, TransA, RadianA);
  group->AddMember(Shape, TransB, RadianB);
  Finish(*group, 1, Commoned, nullptr, true);
  return group;
}

std::unique_ptr<TNestPartGroup> TPartGrouper::GeneratePartGroup(TNestPartShape* Shape, const TVPoint2DList& Transes,
                                                                double Radian, bool Commoned) {
  CheckShape(Shape);
  auto group = std::make_unique<TNestPartGroup>(Shape->NestDocument(), Shape->GetGapDist());
  // One angle applies to all copies. An empty list adds no member, and the group is still finished
  // and returned.
  for (const TPoint2D& t : Transes) group->AddMember(Shape, t, Radian);
  Finish(*group, 0, Commoned, nullptr, false);
  return group;
}

std::unique_ptr<TNestPartGroup> TPartGrouper::BuildPartGroup(TNestPartShape* Shape, std::int32_t PartNum,
                                                             double Radian) {
  CheckShape(Shape);
  const TPoint2D step =
      Shape->GetNestEngine().CalcArrayTrans(*Shape->GetGeometricInfo(), 0.0, 2, false, ntExact, true);
  TVPoint2DList transes;
  // Copies sit at multiples of one step, starting at the origin: three parts with step (10, 0) go
  // to (0, 0), (10, 0) and (20, 0). A PartNum of 0 or less leaves the list empty.
  for (std::int32_t k = 0; k < PartNum; ++k) transes.push_back(step * static_cast<double>(k));
  std::unique_ptr<TNestPartGroup> group = GeneratePartGroup(Shape, transes, 0.0, false);
  // The row is laid out unrotated and then turned as a whole, so the step between copies never has
  // to be rotated separately.
  group->Rotate(Radian);
  return group;
}

std::string TPartGrouper::OutputCandidateArray(TNestPartShape* Shape, const TPoint2D& Trans,
                                               const TArrayInfo& Info) {
  // Four array neighbours of the pair at the origin. With array steps (10, 0) and (3, 8) they are
  // (10, 0), (3, 8), (13, 8) and (23, 8), so ten outlines are written in total.
  const TVPoint2DList points{Info.ArrayTrans1, Info.ArrayTrans2, Info.ArrayTrans2 + Info.ArrayTrans1,
                             Info.ArrayTrans2 + Info.ArrayTrans1 * 2.0};
  return OutputGroupPolys(Shape, Trans, &points);
}

std::string TPartGrouper::OutputGroupPolys(TNestPartShape* Shape, const TPoint2D& Trans,
                                           const TVPoint2DList* Points) {
  // Checked first so that nothing is copied while logging is off; the empty string tells the
  // caller that nothing was written.
  if (!TGeometryLog::Enabled() || Shape == nullptr) return std::string();
  const TVHPolygonList* polygons = Shape->GetPolygons();
  if (polygons == nullptr || polygons->Empty() || (*polygons)[0].Outer().Empty()) return std::string();
  const TVPolyline2D first = (*polygons)[0].Outer();
  TVPolyline2D second = first;
  // The turn comes before the move so that Trans is applied in unrotated axes.
  second.Rotate(Pi);
  second.Move(Trans);
  std::vector<TVPolyline2D> list{first, second};
  if (Points != nullptr) {
    for (const TPoint2D& p : *Points) {
      for (const TVPolyline2D* outline : std::initializer_list<const TVPolyline2D*>{&first, &second}) {
        // Each point moves a fresh copy of the base outline, so the offsets do not add up from one
        // point to the next.
        TVPolyline2D moved = *outline;
        moved.Move(p);
        list.push_back(std::move(moved));
      }
    }
  }
  return TGeometryLog::OutputDebugGeometry(list, "GroupPolys_" + Format("%.15g", LocalDayNumber()));
}

std::int64_t TPartGrouper::GetPointCode(const TPoint2D& P) {
  // Coordinates are rounded to tenths: (12.34, 5) gives 123 + 50 × 10000001 = 500000173, and
  // (12.31, 5) gives the same code. The factor keeps different rounded points apart while x in
  // tenths stays within ±5000000, that is x within ±500000; beyond that, two distant points can
  // share a code.
  return RoundEvenInt64(P.x * 10.0) + RoundEvenInt64(P.y * 10.0) * 10000001;
}

}  // namespace quorvan
