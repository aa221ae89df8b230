/*
 * Turns a host part into immutable outlines, as polygons and as line-arc rings, each plain and
 * with the fit gap applied, and derives offset, turned and prepared forms on demand. TBasePart
 * owns the unturned outlines and a cache of TAnglePart objects, which hold the same outlines
 * turned to one angle. A renewal holds FCS throughout: it builds all outlines aside, swaps them in
 * under the four outline locks and then installs the turned ones in the cached angle parts.
 * Readers receive shared pointers to const data, so what they hold survives a renewal. Costly
 * forms are built outside the outline locks and cached only if their source is still current.
 */
#include "engine/PartModel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/EngineUtils.h"
#include "platform/appsys/AppSys.h"
#include "platform/geometry/PolyOffsetter.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// The lowest finite double, kept as the distance while no offset is cached.
constexpr double NoOffsetDist = -1.7976931348623157e308;
// Ends of open chains this close are joined by TryConnect, whereas a ring counts as closed only
// within 1e-6.
constexpr double JoinTolerance = 0.01;

// Signed-area weighted centre of gravity x of the material of a polygon list.
double ListXGravity(const TVHPolygonList& list) {
  double area = 0.0, moment = 0.0;
  for (const TVHPolygon& polygon : list) {
    for (std::size_t r = 0; r < polygon.Count(); ++r) {
      const TVPolyline2D& ring = polygon[r];
      if (ring.Count() < 3) continue;
      // The absolute value removes the effect of winding, so the ring index alone decides the
      // sign. An outer ring of area 100 with its centre at x = 5 and a hole of 20 at x = 8 give
      // (500 - 160) / 80 = 4.25.
      double a = std::fabs(ring.Area());
      if (r > 0) a = -a;  // holes take material away
      area += a;
      moment += a * ring.Gravity().x;
    }
  }
  // Guards the division for outlines whose rings are degenerate or whose holes cancel the outer
  // area.
  if (std::fabs(area) > 1e-300) return moment / area;
  // No material: the mean of the points.
  double sum = 0.0;
  std::size_t n = 0;
  for (const TVHPolygon& polygon : list) {
    for (const TVPolyline2D& ring : polygon.Rings()) {
      for (const TPoint2D& p : ring.Points()) {
        sum += p.x;
        ++n;
      }
    }
  }
  return n ? sum / static_cast<double>(n) : 0.0;
}

template <class TList>
std::shared_ptr<const TList> Turned(const std::shared_ptr<const TList>& source, double radian) {
  // At angle 0 the source pointer itself is returned, so the unturned angle part shares its
  // outlines with the base part. Any other angle works on a copy, because the source is const and
  // may have other holders.
  if (!source || radian == 0.0) return source;
  auto turned = std::make_shared<TList>(*source);
  turned->Rotate(radian);
  return turned;
}

template <class TList>
std::shared_ptr<const TList> Share(TList value) {
  // Once wrapped as const the list is no longer changed, which lets holders read it without a
  // lock.
  return std::make_shared<const TList>(std::move(value));
}

// Polygon offset in round-join mode; one that vanishes is an empty list.
TVHPolygonListPtr OffsetPolygons(const TVHPolygonList& shape, double distance) {
  std::optional<TVHPolygonList> offset = TPolyOffsetter::OffsetHPolygons(shape, distance, 0, OffsetStepAngle);
  return Share(offset ? std::move(*offset) : TVHPolygonList());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAnglePart

TAnglePart::TAnglePart(TBasePart* BasePart, std::int32_t Angle)
    : FBasePart(BasePart), FAngle(Angle), FRadian(RadianLocalToStd(Angle)) {
  // Only a raw pointer to the part is kept, and renewals and offset requests go through it, so an
  // angle part must not outlive its base part.
  QV_ASSERT(BasePart != nullptr, "[Error] TAnglePart.Create: 零件为空");
  RenewShape();
}

// Touches no object state, so a renewal can prepare all angle parts and still abandon the work if
// one of them fails. Null sources stay null.
TAnglePart::TShapes TAnglePart::BuildShapes(double Radian, const TLABHPolygonListPtr& LAB,
                                            const TVHPolygonListPtr& Poly,
                                            const TLABHPolygonListPtr& LABWithFitGap,
                                            const TVHPolygonListPtr& PolyWithFitGap) {
  TShapes s;
  s.LAB = Turned(LAB, Radian);
  s.Poly = Turned(Poly, Radian);
  s.LABWithFitGap = Turned(LABWithFitGap, Radian);
  s.PolyWithFitGap = Turned(PolyWithFitGap, Radian);
  if (s.Poly) {
    // Gravity and box are taken from the turned outline; turning the original box instead would
    // give one that is too large at oblique angles.
    s.XGravity = ListXGravity(*s.Poly);
    s.Box = s.Poly->BoundBox();
  }
  return s;
}

// Must not throw: DoRenewShape calls it after the base part has already changed, when there is no
// way back.
void TAnglePart::Install(TShapes Shapes) noexcept {
  std::lock_guard<std::mutex> lock(FLock);
  FOriLABHPolygons = std::move(Shapes.LAB);
  FOriHPolygons = std::move(Shapes.Poly);
  FOriLABHPolygonsWithFitGap = std::move(Shapes.LABWithFitGap);
  FOriHPolygonsWithFitGap = std::move(Shapes.PolyWithFitGap);
  FXGravity = Shapes.XGravity;
  FBoundBox = Shapes.Box;
  // The prepared forms are dropped, not rebuilt; the next request builds them from the new
  // outlines.
  FOriMLABHPolygonsWithFitGap.reset();
  FOriMHPolygonsWithFitGap.reset();
  FCurGap = -1.0;
  FOffsetHPolygons.reset();
  FOffsetLABMPolygonsWithFitGap.reset();
  FOffsetMHPolygonsWithFitGap.reset();
  // Tells threads that are building outside the lock that their source is out of date, so that
  // they do not cache the result.
  FGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// The lock has to be recursive: GetAnglePart and GetAnglePart2 already hold it when the
// constructor arrives here.
void TAnglePart::RenewShape() {
  // Under the part's renewal lock, so the outlines read belong to one renewal of the part.
  std::lock_guard<std::recursive_mutex> partLock(FBasePart->FCS);
  Install(BuildShapes(FRadian, FBasePart->GetOriLABHPolygons(), FBasePart->GetOriHPolygons(),
                      FBasePart->GetOriLABHPolygonsWithFitGap(), FBasePart->GetOriHPolygonsWithFitGap()));
}

// The lock covers just the copying of the pointer; the outline itself is read without it. The
// getters below work alike.
TLABHPolygonListPtr TAnglePart::OriLABHPolygons() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOriLABHPolygons;
}

TVHPolygonListPtr TAnglePart::OriHPolygons() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOriHPolygons;
}

TLABHPolygonListPtr TAnglePart::OriLABHPolygonsWithFitGap() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOriLABHPolygonsWithFitGap;
}

TVHPolygonListPtr TAnglePart::OriHPolygonsWithFitGap() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOriHPolygonsWithFitGap;
}

double TAnglePart::XGravity() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FXGravity;
}

double TAnglePart::CurGap() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FCurGap;
}

TRect2D TAnglePart::BoundBox(bool WithOffset) const {
  std::lock_guard<std::mutex> lock(FLock);
  // Never builds an offset: without one from an earlier GetOffsetHPolygons the plain box is
  // returned, and with one the box belongs to whichever spacing is cached at the moment.
  if (WithOffset && FOffsetHPolygons) return FOffsetHPolygons->BoundBox();
  return FBoundBox;
}

std::int32_t TAnglePart::CalcAngleDistance(const TAnglePart& ObjPart) const {
  // The order of the two parts matters, as the difference is this angle minus the other before it
  // is wrapped. Widening to 64 bits first keeps the subtraction from overflowing.
  return static_cast<std::int32_t>(
      TMathUtils::CycInc(static_cast<std::int64_t>(FAngle) - ObjPart.FAngle, 0, LocalFullTurn));
}

double TAnglePart::CalcRadianDistance(const TAnglePart& ObjPart) const {
  return RadianLocalToStd(CalcAngleDistance(ObjPart));
}

// Source and generation are read together under the lock, then the prepared form is built without
// it so that other readers are not held up. A missing source gives an empty prepared list.
TMLABHPolygonListPtr TAnglePart::GetOriMLABHPolygonsWithFitGap() {
  TLABHPolygonListPtr source;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FOriMLABHPolygonsWithFitGap) return FOriMLABHPolygonsWithFitGap;
    source = FOriLABHPolygonsWithFitGap;
    generation = FGeneration.load(std::memory_order_relaxed);
  }
  TMLABHPolygonListPtr built =
      std::make_shared<const TMLABHPolygonList>(source ? *source : TLABHPolygonList(), PreparedTolerance);
  std::lock_guard<std::mutex> lock(FLock);
  // After a renewal the result still fits the outline this call started from, so it is returned
  // but not cached.
  if (FGeneration.load(std::memory_order_relaxed) != generation) return built;
  // If another thread finished first, its object is kept and returned, so that callers share one.
  if (!FOriMLABHPolygonsWithFitGap) FOriMLABHPolygonsWithFitGap = built;
  return FOriMLABHPolygonsWithFitGap;
}

// Follows the same steps as GetOriMLABHPolygonsWithFitGap, for the polygon outline.
TMHPolygonListPtr TAnglePart::GetOriMHPolygonsWithFitGap() {
  TVHPolygonListPtr source;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FOriMHPolygonsWithFitGap) return FOriMHPolygonsWithFitGap;
    source = FOriHPolygonsWithFitGap;
    generation = FGeneration.load(std::memory_order_relaxed);
  }
  TMHPolygonListPtr built = std::make_shared<const TMHPolygonList>(source ? *source : TVHPolygonList());
  std::lock_guard<std::mutex> lock(FLock);
  if (FGeneration.load(std::memory_order_relaxed) != generation) return built;
  if (!FOriMHPolygonsWithFitGap) FOriMHPolygonsWithFitGap = built;
  return FOriMHPolygonsWithFitGap;
}

// One offset member for Gap: the kept one when Gap is the current spacing, else built outside the
// lock and installed unless a renewal came in between. Another spacing drops all three members.
template <class TPtr, class TBuild>
TPtr TAnglePart::OffsetMember(TPtr TAnglePart::*Member, double Gap, TBuild Build) {
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The three members share one FCurGap. Asking for polygons and then line-arc rings at 2 keeps
    // both; asking for line-arc rings at 3 afterwards drops the polygons made for 2.
    if (TMathUtils::FloatEquals(Gap, FCurGap) && this->*Member) return this->*Member;
    generation = FGeneration.load(std::memory_order_relaxed);
  }
  TPtr built = Build();
  std::lock_guard<std::mutex> lock(FLock);
  // The base part swaps its outlines before Install raises the generation. A result cached between
  // these two steps is cleared by Install, and a later one is stopped here.
  if (FGeneration.load(std::memory_order_relaxed) != generation) return built;
  if (!TMathUtils::FloatEquals(Gap, FCurGap)) {
    FCurGap = Gap;
    FOffsetHPolygons.reset();
    FOffsetLABMPolygonsWithFitGap.reset();
    FOffsetMHPolygonsWithFitGap.reset();
  }
  if (!(this->*Member)) this->*Member = built;
  return this->*Member;
}

TVHPolygonListPtr TAnglePart::GetOffsetHPolygons(double Gap) {
  // The base part caches the unturned offset, so several angles at one spacing share a single
  // offset run and each only turns the result.
  return OffsetMember(&TAnglePart::FOffsetHPolygons, Gap,
                      [&] { return Turned(FBasePart->GetOffsetHPolygons(Gap), FRadian); });
}

TMLABHPolygonListPtr TAnglePart::GetOffsetMLABPolygonsWithFitGap(double Gap) {
  return OffsetMember(&TAnglePart::FOffsetLABMPolygonsWithFitGap, Gap, [&] {
    // Dereferencing below relies on the base getter never returning null: a failed offset falls
    // back to the source outline.
    TLABHPolygonListPtr turned = Turned(FBasePart->GetOffsetLABHPolygonsWithFitGap(Gap), FRadian);
    return std::make_shared<const TMLABHPolygonList>(*turned, PreparedTolerance);
  });
}

TMHPolygonListPtr TAnglePart::GetOffsetMHPolygonsWithFitGap(double Gap) {
  return OffsetMember(&TAnglePart::FOffsetMHPolygonsWithFitGap, Gap, [&] {
    TVHPolygonListPtr turned = Turned(FBasePart->GetOffsetHPolygonsWithFitGap(Gap), FRadian);
    return std::make_shared<const TMHPolygonList>(*turned);
  });
}

// ---------------------------------------------------------------------------------------------
// TBasePart

TBasePart::TBasePart(IENestPart& Part, std::int64_t LogId, std::int64_t ShapeId, double PartOffset)
    : FId(Part.GetID()),
      FLogId(LogId),
      FName(Part.GetName()),
      FShapeId(ShapeId),
      FOriHPolygons(Share(TVHPolygonList())),
      FOffsetDist(NoOffsetDist),
      FOriLABHPolygons(Share(TLABHPolygonList())),
      FOriHPolygonsWithFitGap(Share(TVHPolygonList())),
      FOffsetWithFitGapDist(NoOffsetDist),
      FOriLABHPolygonsWithFitGap(Share(TLABHPolygonList())),
      FOffsetLABWithFitGapDist(NoOffsetDist) {
  // The members start as empty lists, not null, because the offset getters dereference them
  // unchecked. If the renewal throws, no object comes into being and the caller has to return the
  // shape id.
  RenewShape(Part, ShapeId, PartOffset);
}

TBasePart::~TBasePart() = default;

void TBasePart::RenewShape(IENestPart& Part, std::int64_t NewShapeId, double PartOffset) {
  try {
    DoRenewShape(Part, NewShapeId, PartOffset);
  } catch (const std::exception& e) {
    CmdLogln(std::string("0 3 TBasePart.RenewShape:") + e.what());
    // Rethrown after logging, because the model manager must learn of the failure to give the new
    // registration back.
    throw;
  }
}

void TBasePart::DoRenewShape(IENestPart& Part, std::int64_t NewShapeId, double PartOffset) {
  // Held to the end, so renewals run one at a time and GetAnglePart cannot add an entry between
  // the preparing of the angle parts and their installation.
  std::lock_guard<std::recursive_mutex> stateLock(FCS);

  const TLABHPolygonList* hostLAB = Part.GetOriShape();
  if (hostLAB == nullptr) throw ENestError("[Error] TBasePart.RenewShape: 零件原图形（混合曲线）为空");
  const TVHPolygonList* hostShape = Part.GetShape();
  if (hostShape == nullptr) throw ENestError("[Error] TBasePart.RenewShape: 零件图形为空");

  // Everything is built into temporaries; the model changes only once all of it succeeded.
  TVHPolygonList poly = *hostShape;
  if (!poly.CheckClosed(1e-6)) throw ENestError("[Error] TBasePart.RenewShape: 零件图形不封闭");
  if (poly.Count() > 1) throw ENestError("[Error] TBasePart.RenewShape: 暂不支持组合图形的零件");
  // The tests rely on their order: the list must have an element before poly[0] is read, and that
  // must have an outer ring before its points are counted. Three points are the least that enclose
  // an area.
  if (poly.Count() == 0 || poly[0].Empty() || poly[0].Outer().Count() < 3) {
    throw ENestError("[Error] TBasePart.RenewShape: 零件图形数据不合法");
  }
  // The same winding that RegisterShape gives the outline it registers.
  poly.SetIsClockwise(false);
  SimplifyShape(poly);

  TLABHPolygonList lab = *hostLAB;
  lab.CollinearSmooth(true, 1e-6);
  bool usable = TryConnect(lab);
  if (usable) {
    // A line-arc outline without any ring has no material for the prepared tests.
    usable = std::any_of(lab.begin(), lab.end(),
                         [](const TLABHPolygon& p) { return !p.Empty() && !p.Outer().Empty(); });
  }
  // When chains stay open or no ring exists, the line-arc outline is derived from the polygon,
  // which is already checked, oriented and freed of small holes.
  if (!usable) lab = TLABHPolygonList(poly, true);
  SimplifyLABShape(lab);
  for (TLABHPolygon& polygon : lab) {
    for (TLABPolyline& ring : polygon.Rings()) {
      // TryConnect looks at outer rings only and accepts ends up to 1e-6 apart; this pass joins
      // the ends of all rings, holes included.
      if (!ring.Empty()) ring.ConnectHeadTail(1e-6);
    }
  }

  std::optional<TVHPolygonList> polyFit = TPolyOffsetter::OffsetHPolygons(poly, -FitGapDist, 2, OffsetStepAngle);
  // An offset that fails or leaves nothing is replaced by the plain outline, so the fit-gap
  // outline is never empty. The line-arc form below gets the same treatment.
  if (!polyFit || polyFit->Empty()) polyFit = poly;

  std::optional<TLABHPolygonList> labFit =
      OffsetLABHPolygonList(lab, -FitGapDist, LABOffsetTolerance, LABOffsetAngle, 2);
  if (!labFit || labFit->Empty()) labFit = lab;

  // Counts the points of all rings that survived the simplification; it has to happen before poly
  // is moved away below.
  std::int32_t segCount = 0;
  for (const TVHPolygon& polygon : poly) {
    for (const TVPolyline2D& ring : polygon.Rings()) segCount += static_cast<std::int32_t>(ring.Count());
  }

  TVHPolygonListPtr newPoly = Share(std::move(poly));
  TLABHPolygonListPtr newLAB = Share(std::move(lab));
  TVHPolygonListPtr newPolyFit = Share(std::move(*polyFit));
  TLABHPolygonListPtr newLABFit = Share(std::move(*labFit));

  // The cached angle parts are rebuilt from the new outlines before anything is swapped in.
  std::vector<std::pair<TAnglePart*, TAnglePart::TShapes>> angleShapes;
  angleShapes.reserve(FAngleParts.Count());
  for (auto& entry : FAngleParts) {
    TAnglePart* anglePart = entry.second.get();
    // The raw pointers stay valid until installation, since FCS keeps the angle part cache from
    // changing.
    angleShapes.emplace_back(anglePart, TAnglePart::BuildShapes(anglePart->Radian(), newLAB, newPoly, newLABFit,
                                                                newPolyFit));
  }

  {
    // No other method here holds two of these locks at once, so the nesting cannot deadlock with
    // them. A reader that calls two getters can still see one old and one new outline unless it
    // holds FCS, as TAnglePart::RenewShape does.
    std::lock_guard<std::recursive_mutex> l1(FCSHPolygons);
    std::lock_guard<std::recursive_mutex> l2(FCSLABPolygons);
    std::lock_guard<std::recursive_mutex> l3(FCSHPolygonsWithFitGap);
    std::lock_guard<std::recursive_mutex> l4(FCSLABHPolygonsWithFitGap);
    FOriHPolygons = std::move(newPoly);
    FOriLABHPolygons = std::move(newLAB);
    FOriHPolygonsWithFitGap = std::move(newPolyFit);
    FOriLABHPolygonsWithFitGap = std::move(newLABFit);
    FOffsetHPolygons.reset();
    FOffsetHPolygonsWithFitGap.reset();
    FOffsetLABHPolygonsWithFitGap.reset();
    FOffsetDist = NoOffsetDist;
    FOffsetWithFitGapDist = NoOffsetDist;
    FOffsetLABWithFitGapDist = NoOffsetDist;
    // Pairs with the acquire load in GetShapeId, which reads the id without a lock.
    FShapeId.store(NewShapeId, std::memory_order_release);
    FOriSegCount = segCount;
  }
  // Reached only when the build succeeded. After a failure the old count remains, so the next
  // update with the same host version tries again.
  FStateCount = Part.StateCount();
  FGapDist = PartOffset;
  for (auto& [anglePart, shapes] : angleShapes) anglePart->Install(std::move(shapes));
}

std::int32_t TBasePart::GetStateCount() const {
  // A renewal holds this lock from start to end, so a caller waits for it to finish and never sees
  // a count ahead of the outlines.
  std::lock_guard<std::recursive_mutex> lock(FCS);
  return FStateCount;
}

double TBasePart::GetGapDist() const {
  std::lock_guard<std::recursive_mutex> lock(FCS);
  return FGapDist;
}

std::int64_t TBasePart::GetShapeId() const { return FShapeId.load(std::memory_order_acquire); }

std::int32_t TBasePart::GetOriSegCount() const {
  // The count is written together with the polygon outline, hence the lock of that outline.
  std::lock_guard<std::recursive_mutex> lock(FCSHPolygons);
  return FOriSegCount;
}

TVHPolygonListPtr TBasePart::GetOriHPolygons() const {
  std::lock_guard<std::recursive_mutex> lock(FCSHPolygons);
  return FOriHPolygons;
}

TLABHPolygonListPtr TBasePart::GetOriLABHPolygons() const {
  std::lock_guard<std::recursive_mutex> lock(FCSLABPolygons);
  return FOriLABHPolygons;
}

TVHPolygonListPtr TBasePart::GetOriHPolygonsWithFitGap() const {
  std::lock_guard<std::recursive_mutex> lock(FCSHPolygonsWithFitGap);
  return FOriHPolygonsWithFitGap;
}

TLABHPolygonListPtr TBasePart::GetOriLABHPolygonsWithFitGap() const {
  std::lock_guard<std::recursive_mutex> lock(FCSLABHPolygonsWithFitGap);
  return FOriLABHPolygonsWithFitGap;
}

// Keeps the offset for one distance only: requests for 2, 3 and 2 again build three times. The
// build runs outside the lock on a source pointer taken under it.
TVHPolygonListPtr TBasePart::GetOffsetHPolygons(double OffsetDist) {
  TVHPolygonListPtr source;
  {
    std::lock_guard<std::recursive_mutex> lock(FCSHPolygons);
    if (FOffsetHPolygons && TMathUtils::FloatEquals(FOffsetDist, OffsetDist)) return FOffsetHPolygons;
    source = FOriHPolygons;
  }
  TVHPolygonListPtr built = OffsetPolygons(*source, OffsetDist);
  std::lock_guard<std::recursive_mutex> lock(FCSHPolygons);
  // Comparing pointers is reliable because source keeps the old outline alive, so a new one cannot
  // have the same address.
  if (FOriHPolygons != source) return built;  // renewed meanwhile: not cached
  // Another thread may have cached this distance meanwhile; its list is then used and this one
  // discarded.
  if (FOffsetHPolygons && TMathUtils::FloatEquals(FOffsetDist, OffsetDist)) return FOffsetHPolygons;
  FOffsetDist = OffsetDist;
  FOffsetHPolygons = built;
  return built;
}

// Works like GetOffsetHPolygons, with the lock, source and cached distance of the fit-gap outline.
TVHPolygonListPtr TBasePart::GetOffsetHPolygonsWithFitGap(double OffsetDist) {
  TVHPolygonListPtr source;
  {
    std::lock_guard<std::recursive_mutex> lock(FCSHPolygonsWithFitGap);
    if (FOffsetHPolygonsWithFitGap && TMathUtils::FloatEquals(FOffsetWithFitGapDist, OffsetDist)) {
      return FOffsetHPolygonsWithFitGap;
    }
    source = FOriHPolygonsWithFitGap;
  }
  TVHPolygonListPtr built = OffsetPolygons(*source, OffsetDist);
  std::lock_guard<std::recursive_mutex> lock(FCSHPolygonsWithFitGap);
  if (FOriHPolygonsWithFitGap != source) return built;
  if (FOffsetHPolygonsWithFitGap && TMathUtils::FloatEquals(FOffsetWithFitGapDist, OffsetDist)) {
    return FOffsetHPolygonsWithFitGap;
  }
  FOffsetWithFitGapDist = OffsetDist;
  FOffsetHPolygonsWithFitGap = built;
  return built;
}

TLABHPolygonListPtr TBasePart::GetOffsetLABHPolygonsWithFitGap(double OffsetDist) {
  TLABHPolygonListPtr source;
  {
    std::lock_guard<std::recursive_mutex> lock(FCSLABHPolygonsWithFitGap);
    if (FOffsetLABHPolygonsWithFitGap && TMathUtils::FloatEquals(FOffsetLABWithFitGapDist, OffsetDist)) {
      return FOffsetLABHPolygonsWithFitGap;
    }
    source = FOriLABHPolygonsWithFitGap;
  }
  std::optional<TLABHPolygonList> offset =
      OffsetLABHPolygonList(*source, OffsetDist, LABOffsetTolerance, LABOffsetAngle, 2);
  TLABHPolygonListPtr built;
  if (!offset || offset->Empty()) {
    CmdLogln("0 2 TBasePart.GetOffsetLABHPolygonsWithFitGap:补偿异常");
    // Caching the substitute keeps repeated calls with this distance from running the failing
    // offset and logging again. The polygon getters differ: there a vanished offset is an empty
    // list.
    built = source;  // the un-offset outline, kept under the asked distance
  } else {
    built = Share(std::move(*offset));
  }
  std::lock_guard<std::recursive_mutex> lock(FCSLABHPolygonsWithFitGap);
  if (FOriLABHPolygonsWithFitGap != source) return built;
  if (FOffsetLABHPolygonsWithFitGap && TMathUtils::FloatEquals(FOffsetLABWithFitGapDist, OffsetDist)) {
    return FOffsetLABHPolygonsWithFitGap;
  }
  FOffsetLABWithFitGapDist = OffsetDist;
  FOffsetLABHPolygonsWithFitGap = built;
  return built;
}

TMHPolygonList TBasePart::GetOriMPolygonsWithFitGap(double Radian, const TPoint2D& Trans) const {
  // Built anew on each call and returned by value; nothing is cached for a free angle and
  // position.
  return CreateClipMHPolygon(*GetOriHPolygonsWithFitGap(), Radian, Trans);
}

TMLABHPolygonList TBasePart::GetOriLABMPolygonsWithFitGap(double Radian, const TPoint2D& Trans) const {
  return CreateClipMLABHPolygon(*GetOriLABHPolygonsWithFitGap(), Radian, Trans);
}

TMLABHPolygonList TBasePart::GetOffsetLABMPolygonsWithFitGap(double OffsetDist, double Radian, const TPoint2D& Trans) {
  return CreateClipMLABHPolygon(*GetOffsetLABHPolygonsWithFitGap(OffsetDist), Radian, Trans);
}

// Angles that differ by full turns lead to one entry. The part owns the returned object, so the
// caller must not delete it or use it after the part is gone; renewals refresh it in place.
TAnglePart* TBasePart::GetAnglePart(std::int64_t Angle) {
  const auto wrapped = static_cast<std::int32_t>(TMathUtils::CycInc(Angle, 0, LocalFullTurn));
  std::lock_guard<std::recursive_mutex> lock(FCS);
  if (TAnglePart* found = FAngleParts.GetValue(wrapped)) return found;
  auto made = std::make_unique<TAnglePart>(this, wrapped);
  // Taken before the move; handing over the unique_ptr does not relocate the object, so the
  // pointer stays valid.
  TAnglePart* result = made.get();
  FAngleParts.Add(wrapped, std::move(made));
  return result;
}

// Returns an uncached angle part owned by the caller. Renewals of the part do not reach it, so its
// holder has to call RenewShape for new outlines, and must release it before the part goes.
std::unique_ptr<TAnglePart> TBasePart::GetAnglePart2(std::int64_t Angle) {
  const auto wrapped = static_cast<std::int32_t>(TMathUtils::CycInc(Angle, 0, LocalFullTurn));
  std::lock_guard<std::recursive_mutex> lock(FCS);
  return std::make_unique<TAnglePart>(this, wrapped);
}

// ---------------------------------------------------------------------------------------------
// Class-level operations

namespace {

// Holes of one polygon (ring 0 outer) walked from the last to the first; returns how many went.
template <class TPolygon, class TBoxArea, class TOuterArea>
std::int32_t RemoveSmallHoles(TPolygon& polygon, TBoxArea boxArea, TOuterArea outerArea) {
  // Remembered before any deletion, so the stricter second pass depends on the original number of
  // rings, not on what the first pass left.
  const std::size_t ringCount = polygon.Count();
  std::int32_t removed = 0;
  // Walking backwards keeps the indexes of the remaining rings valid after a deletion, and
  // stopping above 0 spares the outer ring.
  for (std::size_t i = ringCount; i-- > 1;) {
    // A 4 by 6 box has area 24 and goes; a 5 by 5 box has 25 and stays.
    if (boxArea(polygon[i]) < 25.0) {
      polygon.Delete(i);
      ++removed;
    }
  }
  if (ringCount > 100 && polygon.Count() > 1) {
    const double a = outerArea(polygon.Outer());
    for (std::size_t i = polygon.Count(); i-- > 1;) {
      const double b = boxArea(polygon[i]);
      // For an outer area of 10000 the second test compares 6283 with the squared box area: a hole
      // of 70 (4900) goes, one of 80 (6400) stays. The first test overtakes it for large parts: at
      // 4000000 it removes box areas up to 2000, the second only those below about 1585.
      if (a >= 2000.0 * b || a * 0.6283185307179586 > b * b) {
        polygon.Delete(i);
        ++removed;
      }
    }
  }
  return removed;
}

}  // namespace

// Edits Shape in place. Box areas judge the holes, while the outer ring counts with its true area.
std::int32_t TBasePart::SimplifyShape(TVHPolygonList& Shape) {
  std::int32_t removed = 0;
  for (TVHPolygon& polygon : Shape) {
    removed += RemoveSmallHoles(
        polygon, [](const TVPolyline2D& ring) { return ring.BoundBox().AreaAbs(); },
        [](const TVPolyline2D& ring) { return std::fabs(ring.Area()); });
  }
  return removed;
}

std::int32_t TBasePart::SimplifyLABShape(TLABHPolygonList& Shape) {
  std::int32_t removed = 0;
  for (TLABHPolygon& polygon : Shape) {
    // A polygon with an open or empty outer ring is skipped and keeps its holes, as its outer area
    // would mean nothing.
    if (polygon.Empty() || polygon.Outer().Empty() || !polygon.Outer().IsClosed(1e-6)) continue;
    removed += RemoveSmallHoles(
        polygon, [](const TLABPolyline& ring) { return ring.Empty() ? 0.0 : ring.BoundBox().AreaAbs(); },
        [](const TLABPolyline& ring) { return std::fabs(ring.Area()); });
  }
  return removed;
}

// Joins open outer rings into closed ones in place. The ends of all open chains are sorted so that
// equal points become neighbours, neighbouring pairs are connected, and the chains used up are
// erased at the end. Returns true when no outer ring is left open, also when none was open to
// begin with.
bool TBasePart::TryConnect(TLABHPolygonList& Shape) {
  struct TEnd {
    TPoint2D Point;
    std::size_t Index;
  };
  std::vector<TLABHPolygon>& items = Shape.Items();
  std::vector<TEnd> ends;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TLABHPolygon& polygon = items[i];
    if (polygon.Empty() || polygon.Outer().Empty() || polygon.Outer().IsClosed(1e-6)) continue;
    ends.push_back({polygon.Outer().StartPoint(), i});
    ends.push_back({polygon.Outer().EndPoint(), i});
  }
  if (ends.empty()) return true;
  // A stable sort leaves equal points in item order, so the same input is joined the same way each
  // time.
  std::stable_sort(ends.begin(), ends.end(), [](const TEnd& a, const TEnd& b) {
    return TPoint2DUtils::CompareByXY(a.Point, b.Point) < 0;
  });

  // Maps a chain that was used up to the item that replaced it, since ends keeps the original
  // indexes. With four items, joining 0 and 1 makes item 4, and joining that with 2 makes item 5,
  // so index 0 leads over 4 to 5. Each step goes to a higher index, so the walk ends.
  std::unordered_map<std::size_t, std::size_t> mergeMap;
  auto follow = [&](std::size_t index) {
    for (auto it = mergeMap.find(index); it != mergeMap.end(); it = mergeMap.find(index)) index = it->second;
    return index;
  };
  auto connect = [&](std::size_t a, std::size_t b) {
    a = follow(a);
    b = follow(b);
    if (a == b) {
      // Both ends of one chain (an original one or one joined already): it closes here, whichever
      // of its junctions came first in the sorted order.
      TLABPolyline& ring = items[a].Outer();
      if (!ring.IsClosed(1e-6) && ring.StartPoint().Equals(ring.EndPoint(), JoinTolerance)) {
        ring.ConnectHeadTail(JoinTolerance);
      }
      return;
    }
    // The originals stay in the list until the final pass, so the indexes held in ends and
    // mergeMap remain valid.
    TLABHPolygon first = items[a], second = items[b];
    TLABPolyline& ringA = first.Outer();
    TLABPolyline& ringB = second.Outer();
    // The aim is that ringA ends where ringB starts. If A runs from P to Q and B from P to R,
    // reversing A gives Q to P to R. Start on end needs both reversed, end on end only B, and end
    // on start fits already.
    if (ringA.StartPoint().Equals(ringB.StartPoint(), JoinTolerance)) {
      ringA.Reverse();
    } else if (ringA.StartPoint().Equals(ringB.EndPoint(), JoinTolerance)) {
      ringA.Reverse();
      ringB.Reverse();
    } else if (ringA.EndPoint().Equals(ringB.EndPoint(), JoinTolerance)) {
      ringB.Reverse();
    }
    TLABPolyline joined = ringA;
    for (const TLABSegment& s : ringB.Segments()) joined.Add(s);
    TLABHPolygon merged(std::move(joined));
    // Ring 0 is the joined outline; the holes of both chains move over from index 1.
    for (std::size_t h = 1; h < first.Count(); ++h) merged.Add(first[h]);
    for (std::size_t h = 1; h < second.Count(); ++h) merged.Add(second[h]);
    items.push_back(std::move(merged));
    mergeMap[a] = items.size() - 1;
    mergeMap[b] = items.size() - 1;
  };

  std::size_t j = 0;
  while (j + 1 < ends.size()) {
    if (ends[j].Point.Equals(ends[j + 1].Point, JoinTolerance)) {
      connect(ends[j].Index, ends[j + 1].Index);
      // Both ends are used up, so neither is joined twice: of three ends at one point the first
      // two are connected and the third is compared with the next point.
      j += 2;
    } else {
      j += 1;
    }
  }

  bool allClosed = true;
  // Going backwards, an erase shifts only items already handled, so the indexes still match
  // mergeMap. The loop does not stop at an open ring, because the used-up chains must all be
  // erased.
  for (std::size_t i = items.size(); i-- > 0;) {
    if (mergeMap.count(i)) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!items[i].Empty() && !items[i].Outer().Empty() && !items[i].Outer().IsClosed(1e-6)) {
      allClosed = false;
    }
  }
  return allClosed;
}

TMHPolygonList TBasePart::CreateClipMHPolygon(const TVHPolygonList& Shape, double Radian, const TPoint2D& Trans) {
  TVHPolygonList copy = Shape;
  copy.Rotate(RadianStdFixAccuracy(Radian));
  // Moving comes after turning, so Trans is the final displacement of the turned outline; the
  // other order would turn the displacement as well.
  copy.Move(Trans);
  return TMHPolygonList(copy);
}

TMLABHPolygonList TBasePart::CreateClipMLABHPolygon(const TLABHPolygonList& Shape, double Radian,
                                                    const TPoint2D& Trans) {
  // The stored outline is shared and const, so turning and moving are done on a copy, in the same
  // order as for the polygon form.
  TLABHPolygonList copy = Shape;
  copy.Rotate(RadianStdFixAccuracy(Radian));
  copy.Move(Trans);
  return TMLABHPolygonList(copy, PreparedTolerance);
}

}  // namespace quorvan
