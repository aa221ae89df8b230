/*
 * Turns the JSON text of a job into a checked TJob and gives its parts and plates the behaviour
 * that nesting calls on. ReadJobFile loads the text and hands it to ReadJob, which reads
 * parameters, plates, parts and presets in that order, because presets look up parts and plates
 * already read. A fault ends the reading with an EJobError, so no half-read job is returned.
 * TJob::BuildGeometry then has to run before nesting asks for geometry, while SpaceList and
 * OfferedIndex translate between the job's plates and those offered.
 */
#include "host/HostJob.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/JobChecks.h"
#include "platform/dxf/DxfReader.h"
#include "platform/json/SuperObject.h"
#include "platform/rtl/Format.h"

namespace quorvan {

using json = nlohmann::json;

namespace {

// Where a value sits in the job, for messages: "parts[2] (id "L40")" and a field path.
struct TPlace {
  // ReadPart extends this text once the id is known; the other readers keep it as first set.
  std::string Where;

  // Does not return, so code below a failed test may rely on what was tested, such as a non-null
  // part or a member that exists.
  [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
    throw EJobError(Where + ": " + field + ": " + what);
  }
};

// The prefix goes before the member's name in the message: a stray "depth" beside a plate's width
// is reported as shape.depth.
void CheckMembers(const json& obj, const std::set<std::string>& known, const TPlace& place,
                  const std::string& prefix) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (known.count(it.key()) == 0) place.Fail(prefix + it.key(), "unknown member");
}

double Number(const json& v, const TPlace& place, const std::string& field) {
  if (!v.is_number()) place.Fail(field, "expected a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) place.Fail(field, "expected a finite number");
  return d;
}

// Takes whole numbers only as JSON writes them: 3 passes, 3.0 is a floating-point value and fails.
// The upper bound is fixed, and lo has to lie within 32 bits for the final cast to keep the value.
std::int32_t Integer(const json& v, const TPlace& place, const std::string& field, std::int64_t lo,
                     const std::string& expectation) {
  if (!v.is_number_integer()) place.Fail(field, expectation);
  // Large unsigned values are refused before the signed read, which would wrap them:
  // 18446744073709551615 would turn into -1 and pass wherever lo is negative.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > 2147483647u) place.Fail(field, expectation);
  const std::int64_t i = v.get<std::int64_t>();
  if (i < lo || i > 2147483647) place.Fail(field, expectation);
  return static_cast<std::int32_t>(i);
}

// A number in [lo, hi].
double Ranged(const json& v, const TPlace& place, const std::string& field, double lo, double hi) {
  const double d = Number(v, place, field);
  if (auto fault = RangeFault(d, lo, hi)) place.Fail(field, *fault);
  return d;
}

// Reports the field the fault carries, not the one passed in, so OutlineFault decides which place
// the message names.
void CheckOutline(const TVHPolygon& outline, const TPlace& place, const std::string& field) {
  if (auto fault = OutlineFault(outline, field)) place.Fail(fault->Field, fault->What);
}

bool Boolean(const json& v, const TPlace& place, const std::string& field) {
  if (!v.is_boolean()) place.Fail(field, "expected true or false");
  return v.get<bool>();
}

// A ring of at least three points; stored closed.
TVPolyline2D ReadRing(const json& v, const TPlace& place, const std::string& field) {
  if (!v.is_array()) place.Fail(field, "expected an array of [x, y] points");
  TVPolyline2D ring;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const json& p = v[i];
    const std::string f = field + "[" + std::to_string(i) + "]";
    if (!p.is_array() || p.size() != 2) place.Fail(f, "expected a point [x, y]");
    ring.Add(TPoint2D(Ranged(p[0], place, f, -MaxJobCoord, MaxJobCoord),
                      Ranged(p[1], place, f, -MaxJobCoord, MaxJobCoord)));
  }
  // A repeated first point is dropped before the count, so [0,0], [10,0], [0,0] leaves two points
  // and is refused instead of passing as three. Close then gives the same closed form whether or
  // not the job repeated the point.
  if (ring.Count() >= 2 && ring.First().DistanceTo(ring.Last()) <= 1e-9) ring.Points().pop_back();
  if (ring.Count() < 3) place.Fail(field, "expected at least 3 points");
  // The absolute value makes the test independent of the ring's direction, and the negated
  // comparison also refuses a NaN.
  if (!(std::fabs(ring.Area()) > 1e-12)) place.Fail(field, "the ring has no area");
  ring.Close();
  return ring;
}

TVHPolygon ReadOutline(const json& v, const TPlace& place, const std::string& field) {
  if (!v.is_object()) place.Fail(field, "expected an object with \"outer\" and \"holes\"");
  CheckMembers(v, {"outer", "holes"}, place, field + ".");
  // Presence is tested first because the JSON library's const operator[] has no defined result for
  // an absent key. The other readers keep to the same order.
  if (!v.contains("outer")) place.Fail(field + ".outer", "missing");
  TVHPolygon poly(ReadRing(v["outer"], place, field + ".outer"));
  if (v.contains("holes")) {
    const json& holes = v["holes"];
    if (!holes.is_array()) place.Fail(field + ".holes", "expected an array of rings");
    for (std::size_t i = 0; i < holes.size(); ++i)
      poly.Add(ReadRing(holes[i], place, field + ".holes[" + std::to_string(i) + "]"));
  }
  // The rings are turned before the check, so OutlineFault judges the outline in the form that is
  // stored.
  poly.SetIsClockwise(false);
  CheckOutline(poly, place, field);
  return poly;
}

const char* KindText(TSuperType kind) {
  switch (kind) {
    case stBoolean: return "expected true or false";
    case stInt:
    case stDouble: return "expected a number";
    case stString: return "expected a string";
    default: return "expected a JSON value";
  }
}

// Lets a job write 5 where the record holds a double. The reverse, 5.5 for an integer member, also
// passes here and is stopped by Integer in ReadParam.
bool SameKind(TSuperType expected, TSuperType actual) {
  auto isNumber = [](TSuperType t) { return t == stInt || t == stDouble; };
  return expected == actual || (isNumber(expected) && isNumber(actual));
}

// The host's own progress texts, so that its stderr reads in one language (the record's defaults
// stay as they are).
void SetHostMessages(TNsParam& param) {
  param.SInitHint = "Starting the nesting engine...";
  param.SRecommendationSuccess = "Plates recommended";
  param.SOptimize = HostCycleTemplate;
  param.SPlaced = HostPlacedTemplate;
  param.SProgressNestInfo = "best result so far: %d plates, mean usage %.2f%%";
}

}  // namespace

std::string HostPlacedText(std::int64_t placed) { return FillFirstInt(HostPlacedTemplate, placed); }

// Takes the JSON form of a default record as the list of permitted names and kinds, so the names
// need no table of their own here. Without "param" the defaults come back with the host's texts
// and cycle count.
TNsParam ReadParam(const json& root) {
  TNsParam param;
  SetHostMessages(param);
  param.OptimizeCount = HostOptimizeCount;
  if (!root.contains("param")) return param;
  const json& p = root["param"];
  const TPlace place{"param"};
  if (!p.is_object()) throw EJobError("param: expected an object");
  // Written out and parsed again because the record reads itself from an ISuperObject, not from
  // the JSON type used elsewhere in this unit.
  ISuperObject given = ParseJson(p.dump());
  ISuperObject known = TNsParam().ToSuperObject();
  for (const std::string& name : given->Names()) {
    ISuperObject member = known->Child(name);
    if (member == nullptr) place.Fail(name, "unknown parameter");
    if (!SameKind(member->DataType(), given->Child(name)->DataType()))
      place.Fail(name, KindText(member->DataType()));
    // Integer members take integers only, as the integer fields of parts and plates do.
    if (member->DataType() == stInt) Integer(p[name], place, name, -2147483647, "expected an integer");
  }
  // The lengths and steps the engine takes only within its range.
  const struct {
    const char* Name;
    double Lo, Hi;
  } ranges[] = {{"PartGapDist", 0.0, MaxJobSpacing}, {"PlateGapDist", 0.0, MaxJobCoord},
                {"CoedgeMinLength", 0.0, MaxJobCoord}, {"CoedgeGap", 0.0, MaxJobSpacing},
                {"MinSize", 0.0, MaxJobCoord}, {"MaxSize", 0.0, MaxJobCoord},
                {"SizeStep", 0.0, MaxJobCoord}, {"RotStep", 1.0, 360.0}};
  // Runs after the loop above has refused unknown names and wrong kinds, and before the record
  // takes the values over. Absent members are not tested. A RotStep of 0.5 fails, since its range
  // starts at 1.
  for (const auto& r : ranges)
    if (p.contains(r.Name))
      if (auto fault = RangeFault(p[r.Name].get<double>(), r.Lo, r.Hi)) place.Fail(r.Name, *fault);
  param.ReadFromSuperObject(given);
  // Set a second time, because the read may have replaced the progress texts with ones from the
  // job.
  SetHostMessages(param);
  if (!p.contains("OptimizeCount")) param.OptimizeCount = HostOptimizeCount;
  return param;
}

namespace {

// Writes only the members present, through pointers into the record; the others keep what gap held
// before. ReadPlate relies on this when it calls twice for one plate.
void ReadPlateGap(const json& obj, TPlateGapRec& gap, const TPlace& place, const std::string& prefix) {
  if (obj.contains("DiffGapDist")) gap.DiffGapDist = Boolean(obj["DiffGapDist"], place, prefix + "DiffGapDist");
  const std::pair<const char*, double*> sides[] = {{"GapDist", &gap.GapDist}, {"LGapDist", &gap.LGapDist},
                                                   {"RGapDist", &gap.RGapDist}, {"BGapDist", &gap.BGapDist},
                                                   {"TGapDist", &gap.TGapDist}};
  for (const auto& [name, field] : sides) {
    if (!obj.contains(name)) continue;
    *field = Ranged(obj[name], place, prefix + name, 0.0, MaxJobCoord);
  }
}

std::shared_ptr<THostSpace> ReadPlate(const json& v, std::int32_t index) {
  const TPlace place{"plates[" + std::to_string(index) + "]"};
  if (!v.is_object()) throw EJobError(place.Where + ": expected an object");
  CheckMembers(v,
               {"shape", "amount", "PlateGap", "DiffGapDist", "GapDist", "LGapDist", "RGapDist", "BGapDist",
                "TGapDist", "AlterableSize", "Continue"},
               place, "");
  auto plate = std::make_shared<THostSpace>();
  plate->FIndex = index;
  if (!v.contains("shape")) place.Fail("shape", "missing");
  const json& shape = v["shape"];
  // One of the two names is enough to choose the rectangle form. So {"width": 100} is told that
  // shape.height is missing, rather than that an outline lacks its outer ring.
  if (shape.is_object() && (shape.contains("width") || shape.contains("height"))) {
    CheckMembers(shape, {"width", "height"}, place, "shape.");
    double wh[2];
    const char* names[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
      const std::string f = std::string("shape.") + names[i];
      if (!shape.contains(names[i])) place.Fail(f, "missing");
      wh[i] = Number(shape[names[i]], place, f);
      // Zero needs a test of its own, because the range check that follows has 0 as its lower
      // bound.
      if (!(wh[i] > 0.0)) place.Fail(f, "expected a number > 0");
      if (auto fault = RangeFault(wh[i], 0.0, MaxJobCoord)) place.Fail(f, *fault);
    }
    plate->FOutline = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0.0, 0.0, wh[0], wh[1])));
  } else {
    plate->FOutline = ReadOutline(shape, place, "shape");
  }
  if (!v.contains("amount")) place.Fail("amount", "missing");
  // A plate of amount 0 is kept in the job, so that the indices used by presets and FIndex still
  // match the file; SpaceList leaves it out later.
  plate->FAmount = Integer(v["amount"], place, "amount", 0, "expected an integer >= 0");
  if (v.contains("PlateGap")) {
    if (!v["PlateGap"].is_object()) place.Fail("PlateGap", "expected an object");
    CheckMembers(v["PlateGap"], {"DiffGapDist", "GapDist", "LGapDist", "RGapDist", "BGapDist", "TGapDist"}, place,
                 "PlateGap.");
    ReadPlateGap(v["PlateGap"], plate->FParam.PlateGap, place, "PlateGap.");
  }
  // Second pass over the same record: a margin written directly on the plate wins over one in
  // "PlateGap". With PlateGap.GapDist 5 and GapDist 3, the plate gets 3.
  ReadPlateGap(v, plate->FParam.PlateGap, place, "");
  if (v.contains("AlterableSize"))
    plate->FParam.AlterableSize =
        Integer(v["AlterableSize"], place, "AlterableSize", -2147483647, "expected an integer");
  if (v.contains("Continue")) plate->FContinue = Boolean(v["Continue"], place, "Continue");
  return plate;
}

// The caller passes the same ids set for each part of a job; it is what makes a repeated id
// visible across calls.
std::shared_ptr<THostPart> ReadPart(const json& v, std::int32_t index, const std::string& baseDir,
                                    std::set<std::string>& ids) {
  TPlace place{"parts[" + std::to_string(index) + "]"};
  if (!v.is_object()) throw EJobError(place.Where + ": expected an object");
  auto part = std::make_shared<THostPart>();
  part->FIndex = index;
  if (!v.contains("id")) place.Fail("id", "missing");
  const json& id = v["id"];
  if (!id.is_string() && !id.is_number_integer()) place.Fail("id", "expected an integer or a string");
  part->FId = id;
  // From here on messages name the id as well as the index, which is why the id is read before the
  // unknown-member check.
  place.Where += " (id " + IdText(id) + ")";
  // The dumped text keeps the quotes of a string, so the integer 7 and the string "7" count as two
  // different ids.
  if (!ids.insert(id.dump()).second) place.Fail("id", "the id is used by an earlier part");
  CheckMembers(v,
               {"id", "name", "outline", "dxf", "amount", "MaxRotationCount", "GapDist", "Locked", "Priority",
                "DisableCoedge", "NotFreeRotate", "AmountAvail", "NoInnerNest", "MirrorNest", "NestPriority"},
               place, "");
  if (v.contains("name")) {
    if (!v["name"].is_string()) place.Fail("name", "expected a string");
    part->FName = v["name"].get<std::string>();
  }
  // Equal answers mean both members or neither, and both cases are refused; past this line exactly
  // one source of the outline exists.
  if (v.contains("outline") == v.contains("dxf")) place.Fail("outline", "expected either \"outline\" or \"dxf\"");
  if (v.contains("outline")) {
    part->FOutline = ReadOutline(v["outline"], place, "outline");
    part->FLabOutline = TLABHPolygon(part->FOutline);
  } else {
    if (!v["dxf"].is_string() || v["dxf"].get<std::string>().empty()) place.Fail("dxf", "expected a file path");
    // JSON can carry a NUL as an escape, and a C-style path would end there, naming a different
    // file from the one written in the job.
    if (v["dxf"].get<std::string>().find('\0') != std::string::npos)
      place.Fail("dxf", "the path holds a NUL character");
    std::filesystem::path file(v["dxf"].get<std::string>());
    if (file.is_relative()) file = std::filesystem::path(baseDir) / file;
    part->FDxfFile = file.string();
    // EJobError derives from ENestError, so its handler has to come first: such an error goes on
    // unchanged, while other reading errors are given the part's place and the "dxf" field.
    try {
      part->FLabOutline = ReadDxfOutline(file.string());
    } catch (const EJobError&) {
      throw;
    } catch (const ENestError& e) {
      place.Fail("dxf", e.what());
    }
    // The polygon form is derived from the line-arc form by replacing arcs with chords. The
    // outline check then runs on that polygon, and a fault is reported under "dxf" with the file's
    // path, as the job itself has no outline field to point at.
    part->FOutline = part->FLabOutline.GetLines(DxfChordTolerance);
    part->FOutline.SetIsClockwise(false);
    if (auto fault = OutlineFault(part->FOutline, "outline"))
      place.Fail("dxf", "DXF file \"" + file.string() + "\": " + fault->Field + ": " + fault->What);
  }
  if (!v.contains("amount")) place.Fail("amount", "missing");
  part->FAmount = Integer(v["amount"], place, "amount", 0, "expected an integer >= 0");
  TNsPartParam& p = part->FParam;
  const std::pair<const char*, std::int32_t*> ints[] = {{"MaxRotationCount", &p.MaxRotationCount},
                                                        {"Priority", &p.Priority},
                                                        {"AmountAvail", &p.AmountAvail},
                                                        {"NestPriority", &p.NestPriority}};
  for (const auto& [name, field] : ints)
    if (v.contains(name)) *field = Integer(v[name], place, name, -2147483647, "expected an integer");
  // The table above shares one wide lower bound, so the tighter limit of Priority is tested
  // separately. It also covers the default when the job gives no value.
  if (p.Priority < -1) place.Fail("Priority", "expected an integer >= -1");
  const std::pair<const char*, bool*> bools[] = {{"Locked", &p.Locked},
                                                 {"DisableCoedge", &p.DisableCoedge},
                                                 {"NotFreeRotate", &p.NotFreeRotate},
                                                 {"NoInnerNest", &p.NoInnerNest},
                                                 {"MirrorNest", &p.MirrorNest}};
  for (const auto& [name, field] : bools)
    if (v.contains(name)) *field = Boolean(v[name], place, name);
  if (v.contains("GapDist")) {
    p.GapDist = Ranged(v["GapDist"], place, "GapDist", 0.0, MaxJobSpacing);
  }
  return part;
}

// Needs the job's parts and plates already read, since the part id is resolved to an index and the
// plate index is checked against the list.
THostPreset ReadPreset(const json& v, std::int32_t index, const TJob& job) {
  const TPlace place{"preset[" + std::to_string(index) + "]"};
  if (!v.is_object()) throw EJobError(place.Where + ": expected an object");
  CheckMembers(v, {"part", "plate", "x", "y", "rotation", "mirrored"}, place, "");
  THostPreset preset;
  if (!v.contains("part")) place.Fail("part", "missing");
  const THostPart* part = job.FindPart(v["part"]);
  if (part == nullptr) place.Fail("part", "no part with id " + IdText(v["part"]));
  preset.PartIdx = part->FIndex;
  if (!v.contains("plate")) place.Fail("plate", "missing");
  preset.PlateIdx = Integer(v["plate"], place, "plate", 0, "expected an index into \"plates\"");
  // Integer has already refused negative values, so after this test the index can be used on
  // job.Plates in the next check.
  if (preset.PlateIdx >= static_cast<std::int32_t>(job.Plates.size()))
    place.Fail("plate", "expected an index into \"plates\"");
  // Such a plate is never offered to the engine, so there would be no sheet to hold the copy.
  if (job.Plates[preset.PlateIdx]->FAmount == 0) place.Fail("plate", "the plate has amount 0");
  preset.Translation = TPoint2D(v.contains("x") ? Ranged(v["x"], place, "x", -MaxJobCoord, MaxJobCoord) : 0.0,
                                v.contains("y") ? Ranged(v["y"], place, "y", -MaxJobCoord, MaxJobCoord) : 0.0);
  if (v.contains("rotation"))
    preset.RotationDeg = Ranged(v["rotation"], place, "rotation", -MaxPresetRotation, MaxPresetRotation);
  if (v.contains("mirrored")) preset.Mirrored = Boolean(v["mirrored"], place, "mirrored");
  return preset;
}

}  // namespace

std::unique_ptr<TVHPolygonList> THostPart::GetShape() {
  auto list = std::make_unique<TVHPolygonList>();
  list->Add(FOutline);
  return list;
}

// A twin answers the part it mirrors, any other part answers itself. The link is also expired when
// it was never set, which is the case for parts read from the job. The object has to be held by a
// shared_ptr.
std::shared_ptr<INestPart> THostPart::GetSource() {
  if (!FTwinOf.expired()) return FTwinOf.lock();
  return std::dynamic_pointer_cast<THostPart>(shared_from_this());
}

// Builds the part's own geometry first, then a complete twin in a local variable that replaces the
// former twin only at the end. The twin copies the fields as they are now, so later changes to the
// part do not reach it until the next call.
void THostPart::BuildGeometry(TNestEngine& engine) {
  BuildOwnGeometry(engine);
  auto twin = std::make_shared<THostPart>();
  twin->FIndex = FIndex;
  twin->FId = FId;
  twin->FName = FName;
  twin->FOutline = FOutline;
  twin->FOutline.MirrorX();
  // Mirroring reverses the running direction: (0,0), (1,0), (0,1) runs counter-clockwise, its
  // image (0,0), (1,0), (0,-1) clockwise. Both outline forms are therefore turned back.
  twin->FOutline.SetIsClockwise(false);
  twin->FLabOutline = FLabOutline;
  twin->FLabOutline.MirrorX();
  twin->FLabOutline.SetIsClockwise(false);
  twin->FAmount = FAmount;
  twin->FParam = FParam;
  // A weak link, because the part owns its twin; a shared one would form a cycle and keep both
  // alive for good.
  twin->FTwinOf = std::dynamic_pointer_cast<THostPart>(weak_from_this().lock());
  // Calls BuildOwnGeometry, not BuildGeometry, which would make a twin of the twin and never end.
  twin->BuildOwnGeometry(engine);
  FMirrorTwin = std::move(twin);
}

void THostPart::BuildOwnGeometry(TNestEngine& engine) {
  // The old pack refers to the engine part replaced below, so it has to go first.
  FPack.reset();
  TVHPolygonList shape;
  shape.Add(FOutline);
  TLABHPolygonList lab;
  lab.Add(FLabOutline);
  FEnginePart = std::make_unique<TNeNestPart>(lab, shape, FName.empty() ? IdText(FId) : FName,
                                              !FParam.DisableCoedge);
  FPack = std::make_unique<TNestGeometricPack>(engine);
  // The pack gets the engine part through NoRefShared while FEnginePart keeps the ownership; the
  // part sits alone at the origin, unrotated.
  FPack->Add(NoRefShared<IENestPart>(FEnginePart.get()), TPoint2D(), 0.0);
}

bool THostPart::Implements(const TGUID& iid) const {
  return InterfaceIs<INestPart>(iid) || TInterfacedObject::Implements(iid);
}

std::shared_ptr<INestSpace> THostSpace::GetSource() {
  return std::dynamic_pointer_cast<THostSpace>(shared_from_this());
}

bool THostSpace::Implements(const TGUID& iid) const {
  return InterfaceIs<INestSpace>(iid) || TInterfacedObject::Implements(iid);
}

// Compares JSON values, so a string id never matches an integer one. The pointer stays valid as
// long as the job's list holds the part.
const THostPart* TJob::FindPart(const json& id) const {
  for (const auto& p : Parts)
    if (p->FId == id) return p.get();
  return nullptr;
}

TINestPartList TJob::PartList() const { return TINestPartList(Parts.begin(), Parts.end()); }
// The job is const, yet its parts change: the list holds shared pointers, and const does not reach
// the objects behind them.
void TJob::BuildGeometry(TNestEngine& engine) const {
  for (const auto& p : Parts) p->BuildGeometry(engine);
}

TINestSpaceList TJob::SpaceList() const {
  TINestSpaceList list;
  for (const auto& p : Plates)
    if (p->FAmount > 0) list.push_back(p);
  return list;
}

// Counts the offered plates before this one, using the same amount test as SpaceList; the two have
// to change together. With amounts 5, 0, 2, plate 2 is at position 1 and plate 1 gives -1.
std::int32_t TJob::OfferedIndex(std::int32_t plateIdx) const {
  if (plateIdx < 0 || plateIdx >= static_cast<std::int32_t>(Plates.size()) || Plates[plateIdx]->FAmount <= 0)
    return -1;
  std::int32_t k = 0;
  for (std::int32_t i = 0; i < plateIdx; ++i)
    if (Plates[i]->FAmount > 0) ++k;
  return k;
}

std::string IdText(const json& id) { return id.dump(); }

TJob ReadJob(const std::string& text, const std::string& baseDir) {
  json root;
  try {
    // The depth is bounded while parsing, so that nothing later recurses deeper than that; the
    // keys on the way are kept to name the place.
    std::vector<std::string> path;
    // path holds one entry for each container now open. For {"parts": [{"outline": ...}]} the
    // entries become "parts", "[]" and ".outline", which join to parts[].outline in the message.
    const json::parser_callback_t bound = [&path](int depth, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
          // The outermost container arrives with depth 0, so MaxJobDepth levels may be open and
          // the next one fails. EJobError is no JSON library exception and passes the handler
          // below with its text unchanged.
          if (depth >= MaxJobDepth) {
            std::string where;
            for (const std::string& k : path) where += k;
            throw EJobError((where.empty() ? std::string("the job") : where) + ": nested deeper than " +
                            std::to_string(MaxJobDepth) + " levels");
          }
          path.emplace_back(event == json::parse_event_t::array_start ? "[]" : "");
          break;
        case json::parse_event_t::key:
          if (!path.empty()) {
            // Replaces the entry of the current object, so a later key takes the place of its
            // earlier sibling. The outermost object's key gets no leading dot.
            path.back() = path.size() == 1 ? std::string() : std::string(".");
            path.back() += parsed.get<std::string>();
          }
          break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
          if (!path.empty()) path.pop_back();
          break;
        default:
          break;
      }
      return true;
    };
    root = json::parse(text, bound);
  } catch (const json::exception& e) {
    throw EJobError(std::string("the job is no valid JSON: ") + e.what());
  }
  if (!root.is_object()) throw EJobError("the job must be a JSON object");
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "param" && it.key() != "plates" && it.key() != "parts" && it.key() != "preset")
      throw EJobError(it.key() + ": unknown member");
  TJob job;
  job.Param = ReadParam(root);
  job.NestTimeGiven = root.contains("param") && root["param"].contains("NestTime");
  if (!root.contains("plates")) throw EJobError("plates: missing");
  if (!root["plates"].is_array()) throw EJobError("plates: expected an array");
  for (std::size_t i = 0; i < root["plates"].size(); ++i)
    job.Plates.push_back(ReadPlate(root["plates"][i], static_cast<std::int32_t>(i)));
  if (!root.contains("parts")) throw EJobError("parts: missing");
  if (!root["parts"].is_array()) throw EJobError("parts: expected an array");
  std::set<std::string> ids;
  for (std::size_t i = 0; i < root["parts"].size(); ++i)
    job.Parts.push_back(ReadPart(root["parts"][i], static_cast<std::int32_t>(i), baseDir, ids));
  // The engine counts copies of all parts together in 32 bits.
  std::int64_t copies = 0;
  // Summed in 64 bits, because each amount alone may reach the 32-bit limit and two of 2000000000
  // would already overflow it.
  for (const auto& part : job.Parts) copies += part->FAmount;
  if (copies > 2147483647)
    throw EJobError("parts: the amounts add up to " + std::to_string(copies) + ", more than 2147483647");
  // Starts at 1 so that the cap stays positive when there are no parts or all amounts are 0. With
  // part amounts 10 and 6, a plate of amount 50 is offered 10 times.
  std::int32_t largest = 1;
  for (const auto& part : job.Parts) largest = std::max(largest, part->FAmount);
  // Has to be set before the presets are counted, because the plate's GetAmount used there takes
  // the smaller of amount and cap.
  for (const auto& plate : job.Plates) plate->FRepeatCap = largest;
  if (root.contains("preset")) {
    if (!root["preset"].is_array()) throw EJobError("preset: expected an array");
    for (std::size_t i = 0; i < root["preset"].size(); ++i)
      job.Presets.push_back(ReadPreset(root["preset"][i], static_cast<std::int32_t>(i), job));
    // Runs once all presets are read, as it judges the job as a whole, and before any preset
    // copies are counted on the parts.
    if (auto fault = PresetFault(job)) throw EJobError(fault->Field + ": " + fault->What);
    // A preset takes one copy for each sheet offered of its plate. On a plate offered 4 times it
    // takes 4 copies, so a part of amount 10 has 6 left for GetAmount to report.
    for (const THostPreset& p : job.Presets)
      job.Parts[p.PartIdx]->FPresetCopies += std::max(1, job.Plates[p.PlateIdx]->GetAmount());
  }
  return job;
}

TJob ReadJobFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EJobError(std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw EJobError("this is a folder, not a file");
  // Tested before the open, because opening a named pipe for reading can block until something
  // writes to it.
  if (!S_ISREG(st.st_mode)) throw EJobError("not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EJobError(std::string("cannot be opened: ") + std::strerror(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal may interrupt the read before any data arrives; that is no failure, so it is
      // tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may change errno and the message would then give the wrong
      // reason.
      const int error = errno;
      ::close(fd);
      throw EJobError(std::string("cannot be read: ") + std::strerror(error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The file's folder becomes the base for DXF paths: "jobs/a.json" gives "jobs". A bare "a.json"
  // gives an empty base, so those paths are taken from the current directory.
  return ReadJob(text, std::filesystem::path(path).parent_path().string());
}

}  // namespace quorvan
