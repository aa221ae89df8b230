// Interactive attach and move of a geometric pack (see GeometricPack.h).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GeometricPack.h"
#include "engine/EngineUtils.h"
#include "engine/NestEngine.h"
#include "engine/PartModel.h"
#include "engine/PlateModel.h"
#include "platform/geometry/ClipperUtils.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/geometry/Line2D.h"
#include "platform/geometry/LogUID.h"
#include "platform/geometry/PathUtils.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// Distance beyond which the fit-gap answer replaces the plain one, model units.
constexpr double FitGapAnswerDistance = 1.0;
// How far a fit-gap answer is moved into the region, model units (negative: to the left).
constexpr double AdjustOffset = -0.003;
// Tolerances of AdjustNFPPosition: point on the path (model units), vertex distance (integer
// units), integral parameter.
constexpr double AdjustOnPathTolerance = 0.003;
// Equals the 0.003 shift in integer units (0.003 × 100000). A point closer to a vertex than the
// shift is handled as the vertex, so that both adjoining edges are taken into account.
constexpr double AdjustVertexDistance = 300.0;
// Measured as a fraction of the edge, so its reach grows with the edge: 0.01 model units on an
// edge of 10. On edges shorter than 3 the distance test reaches further.
constexpr double AdjustIntegralTolerance = 0.001;
constexpr double AdjustCrossTolerance = 1e-6;
// A move component against the move may reach this far back (integer units).
constexpr std::int64_t MoveBackTolerance = 300;

TPoint2D AsPoint(const TIntPoint& p) { return TPoint2D(static_cast<double>(p.X), static_cast<double>(p.Y)); }

// Chooses among the candidate moves of TryMove.
class TMoveChoice {
 public:
  explicit TMoveChoice(const TIntPoint& V) : FV(V) {}

  // XVaries: the candidate's x component is the one read off a crossing.
  void Offer(const TIntPoint& D, bool XVaries) {
    // A zero move is remembered but not taken, so that a real move beats it and CalcTryMove can
    // still tell touching without room from no crossing at all.
    if (D.X == 0 && D.Y == 0) {
      FZeroSeen = true;
      return;
    }
    // Only the component read off a crossing is judged; the caller fixes the other. With V =
    // (1000, 0) and x varying, -200 passes as a small step back, -400 is refused, and so is 1200,
    // being longer than V.
    const std::int64_t c = XVaries ? D.X : D.Y;
    const std::int64_t v = XVaries ? FV.X : FV.Y;
    const bool against = (c < 0 && v > 0) || (c > 0 && v < 0);
    const std::uint64_t ac = static_cast<std::uint64_t>(c < 0 ? -c : c);
    const std::uint64_t av = static_cast<std::uint64_t>(v < 0 ? -v : v);
    if (against && ac > static_cast<std::uint64_t>(MoveBackTolerance)) return;
    if (ac > av) return;
    // Distance between the candidate and the wanted move, in whole units; on a tie the earlier
    // offer stays. For V = (1000, 500), the candidate (800, 500) scores 200 and beats (1000, 100)
    // with 400.
    const double score = std::nearbyint(std::hypot(static_cast<double>(FV.X) - static_cast<double>(D.X),
                                                   static_cast<double>(FV.Y) - static_cast<double>(D.Y)));
    if (FTaken && score >= FScore) return;
    FTaken = true;
    FScore = score;
    FMove = D;
  }

  bool Taken() const { return FTaken; }
  bool ZeroSeen() const { return FZeroSeen; }
  const TIntPoint& Move() const { return FMove; }

 private:
  const TIntPoint FV;
  bool FTaken = false;
  bool FZeroSeen = false;
  double FScore = 0.0;
  TIntPoint FMove;
};

// Offers the crossings of NFP with the horizontal line y = Y (x varying) and the vertical line
// x = X (y varying); the fixed components are FixedX / FixedY.
void OfferCrossings(const TPaths& NFP, const TIntPoint& C, std::int64_t X, std::int64_t Y, std::int64_t FixedX,
                    std::int64_t FixedY, TMoveChoice& Choice) {
  // Crossings are absolute positions, so C is subtracted to get a move. The other component is
  // passed in: V's own for lines through the target, 0 for lines through the current position.
  for (const std::int64_t x : TPathUtils::CalcXByY(NFP, Y, 0, true)) Choice.Offer(TIntPoint(x - C.X, FixedY), true);
  for (const std::int64_t y : TPathUtils::CalcYByX(NFP, X, 0, true)) Choice.Offer(TIntPoint(FixedX, y - C.Y), false);
}

}  // namespace

TBaseNestedPartList TNestGeometricPack::SurroundingParts(TBasePlate& Plate, double Radian, const TPoint2D& Trans,
                                                         double Radius) const {
  if (FNestParts.empty()) return {};  // an empty pack has no box
  const double r = std::max(Radius, 2.0 * FNestEngine->GetPartOffset());
  return Plate.GetSurroundingNestedParts(BoundBox(Radian).Offset(Trans), r);
}

// ---------------------------------------------------------------------------------------------
// Surrounding NFPs

TNFP TNestGeometricPack::CalcSurroundingNFPsNow(IENestPlate& Plate, double Radian, const TPoint2D& Trans,
                                                double SurroundingRadius, bool WithPartOffset, bool WithPlateOffset,
                                                bool ShrinkNFP) {
  TNFP subject = FNestEngine->CalcPartPackPlateNFP(*this, Radian, Plate, WithPlateOffset, ShrinkNFP);
  const TBasePlatePtr plate = FNestEngine->GetBasePlate(Plate);
  const TBaseNestedPartList parts = SurroundingParts(*plate, Radian, Trans, SurroundingRadius);
  if (parts.empty()) return subject;
  const TNFP clip =
      FNestEngine->CalcPartPackNestedPartsNFP(*this, Radian, parts, ntExact, WithPartOffset, ShrinkNFP);
  if (clip.NFPType == ntNone) return TNFP();  // without the parts' NFP the region would be wrong
  // Positive filling counts what has a winding number above 0, so overlapping NFPs of neighbouring
  // parts are subtracted once. The result may have no paths and still be ntExact, which is why
  // DoAttachNFP tests the paths.
  return TNFP(TClipperUtils::Difference(subject.Paths, clip.Paths, ClipperLib::pftPositive, ClipperLib::pftPositive),
              ntExact);
}

TNFP TNestGeometricPack::CalcSurroundingNFPsAfter(IENestPlate& Plate, double Radian, const TPoint2D& Trans,
                                                  double SurroundingRadius, bool WithPlateOffset, bool ShrinkNFP,
                                                  bool& Finished) {
  const std::int32_t angle = RadianStdToLocal(Radian);
  const TBasePlatePtr plate = FNestEngine->GetBasePlate(Plate);
  // The counter first: a placement between the two reads then shows as growth, not as a removal.
  const std::uint64_t placements = plate->GetPlacementCount();
  const std::int32_t count = plate->GetNestedPartCount();
  const std::int64_t grown = static_cast<std::int64_t>(count) - FLastNestedPartCount;
  // lock answers null on the first request and after the plate is gone, so neither case matches.
  // The cache is keyed by the plate's address, and this test keeps a new plate at a reused address
  // from meeting old regions.
  const bool samePlate = FLastPlate.lock() == plate;
  // With 10 placements and 5 parts remembered, 12 and 7 mean two additions and the cache stays; 12
  // and 5 mean parts were exchanged and it goes. Testing grown < 0 first keeps the cast from
  // turning a loss into a huge allowance.
  const bool dropCache =
      !samePlate || grown < 0 || placements - FLastPlacementCount > static_cast<std::uint64_t>(grown);
  // The workers know a calculation by angle and fit-gap choice only: the other margin flag is
  // another calculation, started from its own cached region.
  if (dropCache || FLastWithPlateOffset != WithPlateOffset) FManualNestId = GetLogUID();
  if (dropCache) {
    FLastPlate = plate;
    // Emptying on a change of plate keeps at most one plate in the cache. A switch of the margin
    // flag alone does not come here, so the regions of both flags survive it.
    FAngleNFPCache.Clear();
  }
  FLastPlacementCount = placements;
  FLastNestedPartCount = count;
  FLastWithPlateOffset = WithPlateOffset;

  TAngleNFPDic* angles = FAngleNFPCache.GetValue(plate.get());
  if (angles == nullptr) {
    FAngleNFPCache.Add(plate.get(), std::make_unique<TAngleNFPDic>());
    angles = FAngleNFPCache.GetValue(plate.get());
  }
  const TAngleNFPKey key(angle, WithPlateOffset);
  TAngleNFPPair* pair = angles->Find(key);
  if (pair == nullptr) {
    // The first region is the fit-gap one, the second the plain one; both start as the bare plate
    // NFP. They are built before the entry is added, so an exception leaves no half-filled pair.
    TAngleNFPPair fresh(FNestEngine->CalcPartPackPlateNFP(*this, Radian, Plate, WithPlateOffset, true).Paths,
                        FNestEngine->CalcPartPackPlateNFP(*this, Radian, Plate, WithPlateOffset, false).Paths);
    angles->Add(key, std::move(fresh));
    pair = angles->Find(key);
  }
  const TBaseNestedPartList parts = SurroundingParts(*plate, Radian, Trans, SurroundingRadius);
  TGroupNFPManager& manager = FNestEngine->GroupNFPManager();
  // Both regions are requested whichever is wanted, so the fit-gap one is under way while a caller
  // waits for the plain one. After a true answer the pair holds the finished region.
  const bool finB = manager.CalcGroupNFP(FManualNestId, pair->second, *this, Radian, false, parts, count);
  const bool finA = manager.CalcGroupNFP(FManualNestId, pair->first, *this, Radian, true, parts, count);
  if (ShrinkNFP && finA) {
    Finished = true;
    return TNFP(pair->first, ntExact);
  }
  if (!ShrinkNFP && finB) {
    Finished = true;
    return TNFP(pair->second, ntExact);
  }
  Finished = false;
  return TNFP();
}

// ---------------------------------------------------------------------------------------------
// Attach

bool TNestGeometricPack::CalcAbsorb(const TPaths& NFP, const TIntPoint& P, std::int64_t R, bool CornerFirst,
                                    TPoint2D& Answer) {
  const TPoint2D p = AsPoint(P);
  const double radius = static_cast<double>(R);
  // best starts at the radius and shrinks with each hit, so later edges must come within the best
  // distance so far. Corners keep their own distance because the choice between the two is made at
  // the end.
  double best = radius, cornerBest = radius;
  bool corner = false;
  TPoint2D edgePt, cornerPt;
  for (const TPath& original : NFP) {
    if (original.size() < 3) throw ENestError("[Error] TNestGeometricPack.AttachNFP.CalcAbsorb: NFP数据错误");
    TPath path = original;
    TPathUtils::ClosePath(path);
    for (std::size_t j = 0; j + 1 < path.size(); ++j) {
      const TLine2D edge(AsPoint(path[j]), AsPoint(path[j + 1]));
      if (edge.BoundBox().InflatedRect(best).ContainsPoint(p, 1e-6) && edge.IsPointNear(p, best)) {
        edgePt = edge.NearestPoint(p);
        best = p.DistanceTo(edgePt);
      }
      if (TGeometryUtils::RightCornerRadian(path, static_cast<int>(j)) > std::numbers::pi) {
        const double d = p.DistanceTo(edge.P1);
        if (d < cornerBest) {
          cornerBest = d;
          cornerPt = edge.P1;
          corner = true;
        }
      }
    }
  }
  if (best == radius) return false;
  // With the edge point at 100, a corner at 180 wins as 200 > 180, while a corner at 220 loses to
  // the edge point.
  Answer = (CornerFirst && corner && 2.0 * best > cornerBest) ? cornerPt : edgePt;
  return true;
}

bool TNestGeometricPack::DoAttachNFP(IENestPlate& Plate, double Radius, double Radian, const TPoint2D& Trans,
                                     bool WithPlateOffset, bool ShrinkNFP, TPoint2D& AddTrans, bool CanDelay,
                                     bool CornerFirst, bool& Finished) {
  // Through the one conversion, which refuses what is not finite or out of range (ENestError).
  const TIntPoint p = TPathUtils::CreateIntPoint(Trans);
  const std::int64_t r = TPathUtils::CreateIntPoint(TPoint2D(Radius, 0.0)).X;
  TNFP nfp;
  if (CanDelay) {
    nfp = CalcSurroundingNFPsAfter(Plate, Radian, Trans, Radius, WithPlateOffset, ShrinkNFP, Finished);
  } else {
    nfp = CalcSurroundingNFPsNow(Plate, Radian, Trans, Radius, true, WithPlateOffset, ShrinkNFP);
    Finished = true;
  }
  // Covers a background region that is not complete as well as a region without room; Finished
  // tells the two apart.
  if (nfp.Paths.empty()) return false;
  TPoint2D answer;
  if (!CalcAbsorb(nfp.Paths, p, r, CornerFirst, answer)) return false;
  if (!ShrinkNFP) {
    AddTrans = answer * 1e-5;
  } else {
    const TIntPoint adjusted = AdjustNFPPosition(nfp.Paths, TPathUtils::CreateIntPoint(answer, 1.0));
    AddTrans = TPathUtils::CreatePoint2D(adjusted);
  }
  return true;
}

bool TNestGeometricPack::AttachNFP(IENestPlate& Plate, double Radius, double Radian, const TPoint2D& Trans,
                                   bool WithPlateOffset, TPoint2D& AddTrans, bool CanDelay, bool CornerFirst) {
  TPoint2D p1, p2;
  bool f1 = false, f2 = false;
  const bool r1 = DoAttachNFP(Plate, Radius, Radian, Trans, WithPlateOffset, false, p1, CanDelay, CornerFirst, f1);
  const bool r2 = DoAttachNFP(Plate, Radius, Radian, Trans, WithPlateOffset, true, p2, CanDelay, CornerFirst, f2);
  if (r1) {
    AddTrans = (r2 && p2.DistanceTo(p1) > FitGapAnswerDistance) ? p2 : p1;
    return true;
  }
  // f1 is required: without it the plain region is still being computed and a plain answer may yet
  // appear. The caller then gets false and AddTrans stays as it was.
  if (r2 && f1) {
    AddTrans = p2;
    return true;
  }
  return false;
}

bool TNestGeometricPack::AttachNFPIfSimple(IENestPlate& Plate, double Radius, double Radian, const TPoint2D& Trans,
                                           bool WithPlateOffset, TPoint2D& AddTrans, std::int64_t SimpleRate,
                                           bool CornerFirst) {
  std::int64_t s1 = 0, s2 = 0;
  for (const std::shared_ptr<IENestPart>& part : FNestParts) s1 += FNestEngine->GetBasePart(*part)->GetOriSegCount();
  const TBasePlatePtr plate = FNestEngine->GetBasePlate(Plate);
  for (const TBaseNestedPartPtr& placed : SurroundingParts(*plate, Radian, Trans, Radius))
    s2 += placed->AnglePart()->BasePart()->GetOriSegCount();
  // A pack of 40 segments among neighbours with 500 gives 20000. With no neighbours the product is
  // 0, so a limit of 0 or more lets the attach run.
  if (s1 * s2 > SimpleRate) return false;
  return AttachNFP(Plate, Radius, Radian, Trans, WithPlateOffset, AddTrans, false, CornerFirst);
}

// ---------------------------------------------------------------------------------------------
// Move

bool TNestGeometricPack::CalcTryMove(const TPaths& NFP, const TIntPoint& C, const TIntPoint& V, TIntPoint& Move) {
  const TIntPoint t(C.X + V.X, C.Y + V.Y);
  TMoveChoice choice(V);
  // Lines through the target come first, as they keep one component of V whole. Take C = (0, 0), V
  // = (1000, 500) and a region spanning x -2000..600, y -2000..800: y = 500 is crossed at x = 600,
  // giving (600, 500), while x = 1000 meets nothing.
  OfferCrossings(NFP, C, t.X, t.Y, V.X, V.Y, choice);
  // Otherwise the pack slides along one axis from where it stands. Were the top of that region at
  // y = 300, the candidates would be (600, 0) with score 640 and (0, 300) with score 1020, so
  // (600, 0) wins.
  if (!choice.Taken()) OfferCrossings(NFP, C, C.X, C.Y, 0, 0, choice);
  if (choice.Taken()) {
    Move = choice.Move();
    return true;
  }
  if (!choice.ZeroSeen()) return false;
  Move = TIntPoint(0, 0);
  return true;
}

bool TNestGeometricPack::DoTryMove(IENestPlate& Plate, double Radian, const TPoint2D& CurPos,
                                   const TPoint2D& TransVec, bool WithPlateOffset, bool ShrinkNFP,
                                   TPoint2D& ResultPos, bool& Finished) {
  ResultPos = CurPos;
  const TIntPoint c = TPathUtils::CreateIntPoint(CurPos);
  const TIntPoint v = TPathUtils::CreateIntPoint(TransVec);
  // The length of the move serves as the search radius. Until the background workers have
  // completed the region there are no paths, so the answer is false and ResultPos stays CurPos.
  const TNFP nfp =
      CalcSurroundingNFPsAfter(Plate, Radian, CurPos, TransVec.Length(), WithPlateOffset, ShrinkNFP, Finished);
  if (nfp.NFPType == ntNone || nfp.Paths.empty()) return false;
  TIntPoint d;
  if (!CalcTryMove(nfp.Paths, c, v, d)) return false;
  TIntPoint q(c.X + d.X, c.Y + d.Y);
  if (ShrinkNFP) q = AdjustNFPPosition(nfp.Paths, q);
  ResultPos = TPathUtils::CreatePoint2D(q);
  return true;
}

bool TNestGeometricPack::TryMove(IENestPlate& Plate, double Radian, const TPoint2D& CurPos, const TPoint2D& TransVec,
                                 bool WithPlateOffset, TPoint2D& ResultPos) {
  TPoint2D p1, p2;
  bool f1 = false, f2 = false;
  const bool r1 = DoTryMove(Plate, Radian, CurPos, TransVec, WithPlateOffset, false, p1, f1);
  const bool r2 = DoTryMove(Plate, Radian, CurPos, TransVec, WithPlateOffset, true, p2, f2);
  if (r1)
    ResultPos = (r2 && p2.DistanceTo(p1) > FitGapAnswerDistance) ? p2 : p1;
  else
    ResultPos = (r2 && f1) ? p2 : CurPos;
  return r1 || r2;
}

// ---------------------------------------------------------------------------------------------
// Off the boundary

TIntPoint TNestGeometricPack::AdjustNFPPosition(const TPaths& NFP, const TIntPoint& ChosenPt) {
  if (NFP.empty()) return ChosenPt;
  const auto model = [](const TIntPoint& p) { return TPathUtils::CreatePoint2D(p); };
  for (const TPath& original : NFP) {
    if (original.size() < 3) throw ENestError("[Error] TNestGeometricPack.AdjustNFPPosition: NFP数据错误");
    TPath path = original;
    TPathUtils::ClosePath(path);
    double u = 0.0;
    // u counts edges: 2.25 is a quarter of the way from point 2 to point 3. The first path that
    // holds the point within 300 units decides; later ones are not examined.
    if (!TPathUtils::PointParamOnClosedPath(path, ChosenPt, AdjustOnPathTolerance * IntScale, u)) continue;
    const std::size_t n = path.size();
    u = std::clamp(u, 0.0, static_cast<double>(n - 1));
    const std::size_t k = static_cast<std::size_t>(std::nearbyint(u));
    const bool vertex = AsPoint(ChosenPt).DistanceTo(AsPoint(path[k])) <= AdjustVertexDistance ||
                        std::fabs(u - static_cast<double>(k)) <= AdjustIntegralTolerance;
    if (!vertex) {
      const std::size_t lo = static_cast<std::size_t>(std::floor(u));
      const std::size_t hi = static_cast<std::size_t>(std::ceil(u));
      // The fraction is kept on the shifted edge: for u = 2.25 on an edge from (0, 0) to (10, 0)
      // the result is (2.5, 0.003).
      const TLine2D edge = TLine2D(model(path[lo]), model(path[hi])).Offset(AdjustOffset);
      return TPathUtils::CreateIntPoint(edge.EvalPoint(u - static_cast<double>(lo)));
    }
    // The closed path repeats its first point at n - 1, so the neighbours skip that copy. For a
    // square n is 5: k = 0 takes point 3 as previous, and k = 4 takes point 1 as next.
    const std::size_t prev = k == 0 ? n - 2 : k - 1;
    const std::size_t next = k == n - 1 ? 1 : k + 1;
    const TLine2D first = TLine2D(model(path[prev]), model(path[k])).Offset(AdjustOffset);
    const TLine2D second = TLine2D(model(path[k]), model(path[next])).Offset(AdjustOffset);
    TPoint2D cross;
    // At the corner (10, 0) of a counterclockwise square standing on (0, 0), the shifted edges y =
    // 0.003 and x = 9.997 cross at (9.997, 0.003). Without a crossing the start of the second
    // shifted edge is used, which is the corner moved square to its outgoing edge.
    if (first.SegIntersection(second, AdjustCrossTolerance, cross)) return TPathUtils::CreateIntPoint(cross);
    return TPathUtils::CreateIntPoint(second.P1);
  }
  return ChosenPt;
}

}  // namespace quorvan
