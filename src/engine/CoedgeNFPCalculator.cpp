/*
 * Finds the translations at which a pack shares cut lines with placed parts or with its own
 * half-turned copy, and the array steps that bring copies of it edge to edge. The getters run a
 * calculation when its flag is down and hand out copies of the kept lists. The calculations take
 * the pack's lines from TreatOnePartInPack, which also refills the short-line list; the plate and
 * group ones pair them in CheckParallel and cut the pairs by an NFP, while the array steps are
 * tested by EdgeCheck. FTempIllegal is a scratch list shared by several methods, so it has to be
 * emptied into its target before its next use. Once an open outline sets FUnClosed, comparisons
 * and pairing follow other rules.
 */
#include "engine/CoedgeNFPCalculator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/NestEngine.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/Clock.h"

namespace quorvan {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2.0 * std::numbers::pi;
// The most copies on either side of the row built for the second direction.
constexpr double MaxRowHalf = 1000.0;

// Toward zero at the fourth decimal.
TPoint2D Trunc4(const TPoint2D& p) {
  return {std::trunc(p.x * 10000.0) / 10000.0, std::trunc(p.y * 10000.0) / 10000.0};
}

// The lines moved by V, as new infos of plain lines.
TAutoCoedgeInfoPack MovedLines(const TAutoCoedgeInfoPack& Lines, const TPoint2D& V) {
  TAutoCoedgeInfoPack moved;
  for (const TAutoCoedgeInfo& info : Lines)
    moved.AddInfo(TAutoCoedgeInfo::FromLine(info.GetWholeLine().TranslatedLine(V)));
  return moved;
}

std::unique_ptr<TAutoCoedgeInfoPack> CopyOf(const TAutoCoedgeInfoPack& Infos) {
  auto out = std::make_unique<TAutoCoedgeInfoPack>();
  out->AddInfos(Infos);
  return out;
}

}  // namespace

TCoedgeNFPCalculator::TCoedgeNFPCalculator(TNestEngine& Engine, const TNestGeometricPack& Pack, IENestPlate* Plate,
                                           double Radian, double MinLength, bool OnlySameEdge)
    : FNestEngine(&Engine),
      FNestPartPack(std::make_unique<TNestGeometricPack>(Engine)),
      FNestPlate(Plate),
      FRadian(Radian),
      FMinLength(MinLength),
      FOnlySameEdge(OnlySameEdge) {
  FNestPartPack->AddRange(Pack);
  Initialize();
}

TCoedgeNFPCalculator::TCoedgeNFPCalculator(TNestEngine& Engine, std::shared_ptr<IENestPart> Part, IENestPlate* Plate,
                                           double Radian, double MinLength, bool OnlySameEdge)
    : FNestEngine(&Engine),
      FNestPartPack(std::make_unique<TNestGeometricPack>(Engine)),
      FNestPlate(Plate),
      FRadian(Radian),
      FMinLength(MinLength),
      FOnlySameEdge(OnlySameEdge) {
  FNestPartPack->Add(std::move(Part), TPoint2D(), 0.0);
  Initialize();
}

TCoedgeNFPCalculator::~TCoedgeNFPCalculator() = default;

void TCoedgeNFPCalculator::Initialize() {
  FUnClosed = false;
  FNFPCalculated = FArrayInfoCalculated = FGroupCalculated = false;
  FResult.Clear();
  FGroupResult.Clear();
  FTempIllegal.Clear();
  FIllegal.Clear();
  FPartIllegal.Clear();
  FGroupIllegal.Clear();
  // With both directions zero, the array calculation returns (0, 0) steps without an NFP until
  // SetArrayInfo gives a direction.
  FArrayDirection = TArrayInfo::Create(TPoint2D(), TPoint2D());
  FCurrBoundBox = TRect2D();
  if (FNestPlate != nullptr) {
    if (const TVHPolygon* shape = FNestPlate->GetShape(); shape != nullptr && !shape->Empty())
      FCurrBoundBox = shape->BoundBox();
  }
}

void TCoedgeNFPCalculator::SetBoundBox(const TRect2D& Box) {
  FCurrBoundBox = Box;
  FNFPCalculated = false;
}

void TCoedgeNFPCalculator::SetArrayInfo(const TArrayInfo& Info) {
  // CalcArrayInfo overwrites these directions in place with the steps it finds, so a further run
  // without a new call here starts from those steps.
  FArrayDirection = TArrayInfo::Create(Info.ArrayTrans1, Info.ArrayTrans2);
  FArrayInfoCalculated = false;
}

TArrayInfo TCoedgeNFPCalculator::GetArrayInfo() {
  if (!FArrayInfoCalculated) CalcArrayInfo();
  TArrayInfo info;
  info.ArrayTrans1 = FArrayDirection.ArrayTrans1;
  info.ArrayTrans2 = FArrayDirection.ArrayTrans2;
  return info;
}

std::unique_ptr<TAutoCoedgeInfoPack> TCoedgeNFPCalculator::GetResult() {
  // One calculation fills both FResult and FIllegal, so whichever of the two getters comes first
  // pays for both.
  if (!FNFPCalculated) CalcCoedgeNFP();
  return CopyOf(FResult);
}

std::unique_ptr<TAutoCoedgeInfoPack> TCoedgeNFPCalculator::GetIllegal() {
  if (!FNFPCalculated) CalcCoedgeNFP();
  return CopyOf(FIllegal);
}

std::unique_ptr<TAutoCoedgeInfoPack> TCoedgeNFPCalculator::GetGroupResult() {
  if (!FGroupCalculated) CalcGroupNFP();
  return CopyOf(FGroupResult);
}

std::unique_ptr<TAutoCoedgeInfoPack> TCoedgeNFPCalculator::GetGroupIllegal() {
  if (!FGroupCalculated) CalcGroupNFP();
  return CopyOf(FGroupIllegal);
}

std::int64_t TCoedgeNFPCalculator::TestCalcCoedgeNFP() {
  const std::int64_t start = Clock().NowMs();
  CalcCoedgeNFP();
  return Clock().NowMs() - start;
}

std::int64_t TCoedgeNFPCalculator::TestCalcGroupNFP() {
  const std::int64_t start = Clock().NowMs();
  CalcGroupNFP();
  return Clock().NowMs() - start;
}

std::int64_t TCoedgeNFPCalculator::TestCalcArrayInfo() {
  const std::int64_t start = Clock().NowMs();
  CalcArrayInfo();
  return Clock().NowMs() - start;
}

// ---------------------------------------------------------------------------------------------
// Lines

TAutoCoedgeInfoPack TCoedgeNFPCalculator::TreatOnePartInPack(std::int32_t K) {
  // Replaces FPartIllegal as a side effect: afterwards that list holds the short lines of the
  // member treated last.
  TAutoCoedgeInfoPack lines = PreparePartCurves(MemberOutline(*FNestPartPack, K, FRadian));
  SortBySubjectOrder(lines);
  return lines;
}

TAutoCoedgeInfoPack TCoedgeNFPCalculator::PreparePartCurves(const TLABHPolygonList& Outline) {
  // Only the outer contour is looked at, and the flag is raised but not lowered here, so one open
  // member also changes how later lines compare.
  for (const TLABHPolygon& poly : Outline)
    if (!poly.Empty() && !poly.Outer().IsClosed(1e-6)) FUnClosed = true;
  TAutoCoedgeInfoPack lines;
  lines.AddOutlineLines(Outline, -1);
  FPartIllegal.Clear();
  std::vector<TAutoCoedgeInfo>& items = lines.Items();
  std::vector<TAutoCoedgeInfo> kept;
  kept.reserve(items.size());
  for (std::size_t i = items.size(); i-- > 0;) {
    const double len = items[i].GetWholeLine().Length();
    if (len < FMinLength) {
      // With a minimum of 20, a line of 12 is recorded as short and one of 8 is dropped; with a
      // minimum of 5, a line of 3 is recorded. A line of exactly the minimum is kept as a
      // candidate.
      if (FMinLength <= 10.0 || len > 10.0) FPartIllegal.AddInfo(items[i]);
    } else {
      kept.push_back(items[i]);
    }
  }
  // The walk ran from the back, so this restores the outline order of the kept lines.
  std::reverse(kept.begin(), kept.end());
  items = std::move(kept);
  return lines;
}

// Answers the long placed lines and appends the short ones to FTempIllegal, which the caller must
// collect before that list is used for anything else.
TAutoCoedgeInfoPack TCoedgeNFPCalculator::PrepareNestedPartCurves(const TOutlineDict& Outlines) {
  TAutoCoedgeInfoPack lines;
  bool closed = true;
  lines.AddLines(Outlines, closed);
  if (!closed) FUnClosed = true;
  std::vector<TAutoCoedgeInfo>& items = lines.Items();
  std::vector<TAutoCoedgeInfo> kept;
  kept.reserve(items.size());
  const bool limit = FCurrBoundBox.IsValid();
  for (std::size_t i = items.size(); i-- > 0;) {
    const TLine2D line = items[i].GetWholeLine();
    const double len = line.Length();
    if (len <= 0.05) continue;
    TLine2D clipped;
    // The clip only decides whether the line touches the box. What is kept is the whole line, so
    // its length and its pairing do not depend on where the box cuts it.
    if (limit && SegmentClip(line, FCurrBoundBox, clipped) == 0) continue;
    if (len < FMinLength)
      FTempIllegal.AddInfo(items[i]);
    else
      kept.push_back(items[i]);
  }
  std::reverse(kept.begin(), kept.end());
  items = std::move(kept);
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Angles and the parallel check

double TCoedgeNFPCalculator::AngleTolerance(double Length1, double Length2) const {
  // Dividing by the longer length bounds the sideways drift at the far end of that line to about
  // CoedgeError. Two zero lengths take the constant branch, so nothing is divided by zero.
  const double m = std::max(Length1, Length2);
  return CoedgeError < m * 0.0001 ? CoedgeError / m : 0.0001;
}

// Compares L1's angle with L2's angle plus Offset: 0 means equal within tolerance, a negative
// result that L1 comes first. With Offset 0 it tells lines of one direction, with π it tells
// facing lines.
int TCoedgeNFPCalculator::CheckTwoLine(const TCoedgeLine& L1, const TCoedgeLine& L2, double Offset) const {
  const double tol = AngleTolerance(L1.Length, L2.Length);
  double a1 = L1.Angle;
  double a2 = TMathUtils::NormRad(L2.Angle + Offset);
  if (!FUnClosed) {
    // Angles just below a full turn count as 0. With a tolerance of 0.0001, 2π − 0.00005 becomes 0
    // and so equals 0.00002, although the two lie at opposite ends of the sorted range.
    if (std::fabs(a1 - TwoPi) <= tol) a1 = 0.0;
    if (std::fabs(a2 - TwoPi) <= tol) a2 = 0.0;
  }
  double d = a1 - a2;
  if (!FUnClosed) {
    if (d > Pi) d -= TwoPi;
    if (d < -Pi) d += TwoPi;
  }
  // The folded difference decides equality only. The order comes from the unfolded angles, as the
  // lists are sorted by these.
  int c = std::fabs(d) <= tol ? 0 : TMathUtils::CompareValue(a1, a2, tol);
  // In open mode a difference of half a turn gives exactly ±5. Two lines at 0.2 compared with
  // Offset π have a1 = 0.2 and a2 = π + 0.2; adding π to a1 makes them equal, so the result is −5,
  // lines running the same way.
  if (FUnClosed && c != 0) {
    if (c < 0)
      c = TMathUtils::CompareValue(a1 + Pi, a2, tol) - 5;
    else
      c = TMathUtils::CompareValue(a1, a2 + Pi, tol) + 5;
  }
  return c;
}

// Lines just under a full turn are sorted last but equal those at the start; moving them forward
// keeps a run of equal lines in one piece. The object list is tested against −x because its sort
// key is 0 at angle π.
void TCoedgeNFPCalculator::WrapBoth(TCoedgeLines& Sub, TCoedgeLines& Obj) const {
  WrapAtAngleZero(Sub, [&](const TCoedgeLine& l) { return CheckTwoLine(l, PlusXLine(), 0.0) == 0; });
  WrapAtAngleZero(Obj, [&](const TCoedgeLine& l) { return CheckTwoLine(l, MinusXLine(), 0.0) == 0; });
}

// Appends the facing pairs to Out and answers whether Out holds anything, entries of earlier calls
// included. The closed-mode walk relies on Sub being in subject order and Obj in object order.
bool TCoedgeNFPCalculator::CheckParallel(const TAutoCoedgeInfoPack& Sub, const TAutoCoedgeInfoPack& Obj,
                                         TAutoCoedgeInfoPack& Out) {
  if (Sub.Empty() || Obj.Empty()) return false;
  TCoedgeLines s = ToCoedgeLines(Sub), o = ToCoedgeLines(Obj);
  WrapBoth(s, o);
  auto add = [&](const TCoedgeLine& a, const TCoedgeLine& b, bool anti) {
    const TAutoCoedgeInfo info = MakeCoedgePairInfo(a, b, anti, FMinLength);
    // A pair of unequal lengths goes to FTempIllegal instead of Out, so the caller has to fetch it
    // from there.
    if (FOnlySameEdge && std::fabs(a.Length - b.Length) > 0.001)
      FTempIllegal.AddInfo(info);
    else
      Out.AddInfo(info);
  };
  if (!FUnClosed) {
    std::size_t i = 0, j = 0;
    // Members of a run are compared with its first line, not with their neighbour, so a chain of
    // small differences cannot stretch the run beyond the tolerance.
    auto runEnd = [&](const TCoedgeLines& l, std::size_t from) {
      std::size_t e = from + 1;
      while (e < l.size() && CheckTwoLine(l[e], l[from], 0.0) == 0) ++e;
      return e;
    };
    while (i < s.size() && j < o.size()) {
      const int c = CheckTwoLine(s[i], o[j], Pi);
      if (c == 0) {
        // Two equal runs give their full product: 2 subject lines facing 3 object lines yield 6
        // pairs. Both runs are then skipped together.
        const std::size_t ie = runEnd(s, i), je = runEnd(o, j);
        for (std::size_t a = i; a < ie; ++a)
          for (std::size_t b = j; b < je; ++b) add(s[a], o[b], true);
        i = ie;
        j = je;
      } else if (c < 0) {
        i = runEnd(s, i);
      } else {
        j = runEnd(o, j);
      }
    }
  } else {
    // Facing lines and lines of the same direction lie half a turn apart in the sort order, so one
    // merge walk cannot meet both; open mode tests each line against each other one.
    for (const TCoedgeLine& a : s)
      for (const TCoedgeLine& b : o) {
        const int c = CheckTwoLine(a, b, Pi);
        if (c == 0)
          add(a, b, true);
        else if (c == 5 || c == -5)
          add(a, b, false);
      }
  }
  return !Out.Empty();
}

// ---------------------------------------------------------------------------------------------
// Against the plate

TPaths TCoedgeNFPCalculator::GetNFP() {
  // Needs a plate, which CalcCoedgeNFP checks before it gets here.
  ++FNFPRequests;
  TPaths paths =
      FNestEngine->CalcPartPackAllNFP(*FNestPartPack, FRadian, *FNestPlate, ntFine, false, true, false).Paths;
  TPaths kept;
  for (TPath& p : paths) {
    if (p.size() < 30) ClipperLib::CleanPolygon(p, 10.0);
    // A path of fewer than three points encloses no area.
    if (p.size() > 2) kept.push_back(std::move(p));
  }
  return kept;
}

void TCoedgeNFPCalculator::CalcCoedgeNFP() {
  if (FNestPlate == nullptr) {
    // No plate, no placed parts: nothing to share an edge with.
    FNFPCalculated = true;
    return;
  }
  // Pairs of all members are gathered uncut in these local lists, so that one NFP request at the
  // end serves them all.
  TAutoCoedgeInfoPack result, illegal;
  const TDictionary<std::int64_t, TLABHPolygonListPtr> placed =
      FNestEngine->GetNestedPartIDOriShapes(*FNestPlate, FCurrBoundBox);
  // The part id of every placed part, looked up once; placed parts of no known part take no part.
  struct TPlaced {
    std::int64_t Id, PartId;
    // Points into placed, which therefore has to stay unchanged while known is in use.
    const TLABHPolygonListPtr* Outline;
  };
  std::vector<TPlaced> known;
  for (const auto& [id, outline] : placed) {
    const TNullable<std::int64_t> pid = FNestEngine->GetPartIdByNestedPartId(id);
    if (!pid.GetIsNull()) known.push_back({id, pid.Value, &outline});
  }
  for (std::int32_t k = 0; k < FNestPartPack->Count(); ++k) {
    FTempIllegal.Clear();
    const TAutoCoedgeInfoPack own = TreatOnePartInPack(k);
    // With same-edge-only and a member of part 7, a placed part 7 goes to same and a placed part 9
    // to other. Without that option they all go to same, and other stays empty.
    TOutlineDict same, other;
    const std::int64_t memberPart = FNestPartPack->GetNestPart(k)->GetID();
    for (const TPlaced& p : known)
      (!FOnlySameEdge || p.PartId == memberPart ? same : other).AddOrSetValue(p.Id, *p.Outline);
    TAutoCoedgeInfoPack sameLines = PrepareNestedPartCurves(same);
    SortByObjectOrder(sameLines);
    SortBySubjectOrder(FPartIllegal);
    TAutoCoedgeInfoPack otherLines = PrepareNestedPartCurves(other);
    // Both preparation calls have left their short placed lines in FTempIllegal. They join the
    // other lines here, before the sort, so pairs with them become illegal.
    otherLines.AddInfos(FTempIllegal);
    SortByObjectOrder(otherLines);
    // From here on FTempIllegal collects pairs, no longer lines; a leftover line would be taken
    // for an illegal position below.
    FTempIllegal.Clear();
    CheckParallel(own, otherLines, illegal);
    CheckParallel(FPartIllegal, sameLines, illegal);
    CheckParallel(FPartIllegal, otherLines, illegal);
    // This is the one check whose pairs may become legal. The three before it write to illegal,
    // and what they put into FTempIllegal ends there too.
    CheckParallel(own, sameLines, result);
    // This member's unequal-length pairs stay illegal whatever the members after it find.
    illegal.AddInfos(FTempIllegal);
    FTempIllegal.Clear();
  }
  const TPaths nfp = GetNFP();
  CutCoedgeByNFP(illegal, nfp, FIllegal);
  CutCoedgeByNFP(result, nfp, FResult);
  FNFPCalculated = true;
}

// ---------------------------------------------------------------------------------------------
// Against the copy turned by a half turn

void TCoedgeNFPCalculator::CalcGroupNFP() {
  TAutoCoedgeInfoPack own;
  for (std::int32_t k = 0; k < FNestPartPack->Count(); ++k) own.AddInfos(TreatOnePartInPack(k));
  std::vector<TLine2D> turned;
  turned.reserve(own.Items().size());
  for (const TAutoCoedgeInfo& info : own) {
    const TLine2D l = info.GetWholeLine();
    // A half turn about the origin reverses a line's direction, and it matches the FRadian + Pi
    // given to the NFP request below.
    turned.emplace_back(l.P1.Rotated(Pi), l.P2.Rotated(Pi));
  }
  TAutoCoedgeInfoPack moving;
  moving.AddLines(turned);
  const TAutoCoedgeInfoPack illegalOwn = FPartIllegal;
  TAutoCoedgeInfoPack illegalTurned = FPartIllegal;
  for (TAutoCoedgeInfo& info : illegalTurned.Items()) info.Negative();
  TAutoCoedgeInfoPack g, h;
  CheckParallel(illegalTurned, illegalOwn, g);
  CheckParallel(illegalTurned, own, g);
  CheckParallel(moving, illegalOwn, g);
  CheckParallel(moving, own, h);
  // Pairs that the four checks turned down for unequal lengths are in FTempIllegal and have to
  // join g before it is cleared.
  g.AddInfos(FTempIllegal);
  FTempIllegal.Clear();
  ++FNFPRequests;
  const TPaths nfp = FNestEngine->CalcPartPacksNFP(*FNestPartPack, FRadian + Pi, *FNestPartPack, FRadian, ntFine,
                                                   false)
                         .Paths;
  CutCoedgeByNFPBoundary(h, nfp, FGroupResult);
  CutCoedgeByNFP(g, nfp, FGroupIllegal);
  FGroupCalculated = true;
}

// ---------------------------------------------------------------------------------------------
// Array steps

void TCoedgeNFPCalculator::CalcArrayInfo() {
  // Both names refer into FArrayDirection, so the steps found below are stored without a further
  // copy.
  TPoint2D& first = FArrayDirection.ArrayTrans1;
  TPoint2D& second = FArrayDirection.ArrayTrans2;
  const bool firstZero = first.Length() <= 1e-12, secondZero = second.Length() <= 1e-12;
  FLastRowCopies = 0;
  if (firstZero && secondZero) {
    first = second = TPoint2D();
    FArrayInfoCalculated = true;
    return;
  }
  TAutoCoedgeInfoPack lines;
  for (std::int32_t k = 0; k < FNestPartPack->Count(); ++k) lines.AddInfos(TreatOnePartInPack(k));
  SortBySubjectOrder(lines);
  TPaths own;
  bool haveOwn = false;
  // Requested at most once per run: the first direction and a second direction that needs no row
  // share it, and two zero directions never get here.
  auto ownNFP = [&]() -> const TPaths& {
    if (!haveOwn) {
      ++FNFPRequests;
      own = FNestEngine->CalcPartPacksNFP(*FNestPartPack, FRadian, *FNestPartPack, FRadian, ntFine, false).Paths;
      haveOwn = true;
    }
    return own;
  };
  if (firstZero)
    first = TPoint2D();
  else
    UpdateArrayInfo(ownNFP(), lines, first);
  if (secondZero) {
    second = TPoint2D();
  } else {
    const TRect2D box = FNestPartPack->BoundBox(0.0);
    // Counts the first steps needed to get past the pack's box; a component near zero gives 1
    // instead of a huge quotient. For a box of 100 × 40 and a step of (30, 0), cx is 4, cy is 1
    // and n is 4.
    const double cx = std::fabs(first.x) <= 0.001 ? 1.0 : std::ceil(box.Width() / std::fabs(first.x));
    const double cy = std::fabs(first.y) <= 0.001 ? 1.0 : std::ceil(box.Height() / std::fabs(first.y));
    const double n = std::min(std::max(cx, cy), MaxRowHalf);
    if (n > 1.0) {
      const std::int32_t m = static_cast<std::int32_t>(n);
      TNestGeometricPack row(*FNestEngine);
      // For m = 4, t runs from −3 to 3, which makes 7 copies with the unmoved pack in the middle.
      for (std::int32_t t = 1 - m; t <= m - 1; ++t)
        for (std::int32_t i = 0; i < FNestPartPack->Count(); ++i) {
          double r;
          TPoint2D tr;
          FNestPartPack->CalcPartEqualRotateAndTrans(i, FRadian, first * static_cast<double>(t), r, tr);
          row.Add(FNestPartPack->GetNestPart(i), tr, r);
        }
      FLastRowCopies = 2 * m - 1;
      ++FNFPRequests;
      // The row is passed with rotation 0 because FRadian already went into the placement of its
      // members.
      const TPaths rowNFP = FNestEngine->CalcPartPacksNFP(*FNestPartPack, FRadian, row, 0.0, ntFine, false).Paths;
      UpdateArrayInfo(rowNFP, lines, second);
    } else {
      UpdateArrayInfo(ownNFP(), lines, second);
    }
  }
  FArrayInfoCalculated = true;
}

// Replaces Dir by the shortest multiple of itself that passes the edge checks, or by (0, 0) when
// none does.
void TCoedgeNFPCalculator::UpdateArrayInfo(const TPaths& Paths, const TAutoCoedgeInfoPack& Lines, TPoint2D& Dir) {
  if (Dir.Length() <= 1e-12) {
    Dir = TPoint2D();
    return;
  }
  const TLine2D ray(TPoint2D(), Dir);
  std::vector<double> ts;
  for (const TPath& path : Paths) {
    const std::size_t n = path.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      // The modulo adds the closing edge from the last point back to the first.
      const TLine2D seg(TPathUtils::CreatePoint2D(path[i]), TPathUtils::CreatePoint2D(path[(i + 1) % n]));
      double t = 0.0, s = 0.0;
      double v = 0.0;
      switch (ray.RelationWithLine(seg, 1e-6, t, s)) {
        case lrCross:
          // t counts in units of Dir and may exceed 1, so a step can be longer than the direction
          // given. A crossing beyond the edge's ends or behind the origin becomes 0.
          v = (s < -1e-6 || s > 1.0 + 1e-6) ? 0.0 : std::max(t, 0.0);
          break;
        case lrOverlap:
          v = std::max(std::min(t, s), 0.0);
          break;
        default:
          break;
      }
      // Zero stands for no candidate; it would also lay the copy on the pack itself.
      if (v != 0.0) ts.push_back(v);
    }
  }
  // Ascending order makes the first multiple that passes the shortest one. With Dir (100, 0) and
  // multiples 0.4 and 0.9, the step (40, 0) is tried before (90, 0).
  std::sort(ts.begin(), ts.end());
  ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
  SortBySubjectOrder(FPartIllegal);
  const TCoedgeLines own = ToCoedgeLines(Lines), shortOwn = ToCoedgeLines(FPartIllegal);
  for (const double t : ts) {
    const TPoint2D v = Dir * t;
    TAutoCoedgeInfoPack a = MovedLines(Lines, v), b = MovedLines(FPartIllegal, v);
    // The moved copy plays the object side, so its lines need the object order although the
    // originals are in subject order.
    SortByObjectOrder(a);
    SortByObjectOrder(b);
    const TCoedgeLines la = ToCoedgeLines(a), lb = ToCoedgeLines(b);
    if (EdgeCheck(own, la) && !EdgeCheck(own, lb) && !EdgeCheck(shortOwn, la) && !EdgeCheck(shortOwn, lb)) {
      Dir = v;
      return;
    }
  }
  Dir = TPoint2D();
}

// True when at least one facing pair overlaps and no overlapping pair breaks the length rules; a
// single bad pair rejects the whole step. An empty side answers false.
bool TCoedgeNFPCalculator::EdgeCheck(const TCoedgeLines& SubIn, const TCoedgeLines& ObjIn) const {
  if (SubIn.empty() || ObjIn.empty()) return false;
  // WrapBoth reorders its lists, so it works on copies and the caller's lists can serve the next
  // check.
  TCoedgeLines sub = SubIn, obj = ObjIn;
  WrapBoth(sub, obj);
  bool found = false;
  // The runs from (i, j); false when a facing pair overlaps too little. Advances i and j.
  auto runCheck = [&](std::size_t& i, std::size_t& j) {
    std::size_t ie = i + 1, je = j + 1;
    // In open mode the runs stay at one line each, as the caller already goes through the pairs
    // one by one.
    if (!FUnClosed) {
      while (ie < sub.size() && CheckTwoLine(sub[ie], sub[i], 0.0) == 0) ++ie;
      while (je < obj.size() && CheckTwoLine(obj[je], obj[j], 0.0) == 0) ++je;
    }
    for (std::size_t a = i; a < ie; ++a)
      for (std::size_t b = j; b < je; ++b) {
        const TLine2D s(Trunc4(sub[a].Line.P1), Trunc4(sub[a].Line.P2));
        const TLine2D o(Trunc4(obj[b].Line.P1), Trunc4(obj[b].Line.P2));
        TLine2D overlap;
        // Facing lines that lie apart say nothing about the step and are passed over.
        if (s.RelationWithSegLine(o, CoedgeError, overlap) != lrOverlap) continue;
        const double len = overlap.Length();
        // Lines of 50 and 50 overlapping by 50 are the same edge; lines of 50 and 60 overlapping
        // by 50 are not, which rejects the step under same-edge-only.
        const bool sameEdge =
            std::fabs(len - sub[a].Length) <= 1e-4 && std::fabs(sub[a].Length - obj[b].Length) <= 1e-4;
        if (FOnlySameEdge && !sameEdge) return false;
        // The overlap has to exceed the minimum: with a minimum of 10, an overlap of exactly 10
        // fails and one of 10.001 passes.
        if (!(len > FMinLength + 1e-4)) return false;
        found = true;
      }
    i = ie;
    j = je;
    return true;
  };
  if (!FUnClosed) {
    std::size_t i = 0, j = 0;
    while (i < sub.size() && j < obj.size()) {
      const int c = CheckTwoLine(sub[i], obj[j], Pi);
      if (c == 0) {
        if (!runCheck(i, j)) return false;
      } else if (c < 0) {
        ++i;
      } else {
        ++j;
      }
    }
    return found;
  }
  for (std::size_t i = 0; i < sub.size(); ++i)
    for (std::size_t j = 0; j < obj.size(); ++j) {
      const int c = CheckTwoLine(sub[i], obj[j], Pi);
      if (c == 0 || c == 5 || c == -5) {
        // runCheck advances its arguments, so it gets copies and the loop indices keep their
        // place.
        std::size_t a = i, b = j;
        if (!runCheck(a, b)) return false;
      }
    }
  return found;
}

}  // namespace quorvan
