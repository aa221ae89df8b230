#include "remote/ResultReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "jobmodel/NestIntf.h"
#include "engine/EngineUtils.h"
#include "platform/geometry/GeometryUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NestError.h"
#include "remote/TurvelApiTools.h"

namespace quorvan {

namespace {

constexpr int kMaxDepth = 32;

[[noreturn]] void Bad(const std::string& what) { throw ENestError("Remote result: " + what); }

std::string ReadResultFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Bad("the file cannot be opened: " + std::string(std::strerror(errno)));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Bad("not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > MaxRemoteResultBytes) {
    ::close(fd);
    Bad("larger than " + std::to_string(MaxRemoteResultBytes) + " bytes");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      Bad("the file cannot be read");
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > MaxRemoteResultBytes) {
      ::close(fd);
      Bad("larger than " + std::to_string(MaxRemoteResultBytes) + " bytes");
    }
  }
  ::close(fd);
  return text;
}

const nlohmann::json& Member(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) Bad(std::string("an object is expected around \"") + key + "\"");
  const auto it = o.find(key);
  if (it == o.end()) Bad(std::string("\"") + key + "\" is missing");
  return *it;
}

double FiniteNumber(const nlohmann::json& o, const char* key) {
  const nlohmann::json& v = Member(o, key);
  if (!v.is_number()) Bad(std::string("\"") + key + "\" is no number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) Bad(std::string("\"") + key + "\" is not finite");
  return d;
}

std::int32_t Index(const nlohmann::json& o, const char* key, std::size_t count) {
  const nlohmann::json& v = Member(o, key);
  if (!v.is_number_integer()) Bad(std::string("\"") + key + "\" is no integer");
  const std::int64_t i = v.get<std::int64_t>();
  if (i < 0 || static_cast<std::uint64_t>(i) >= count) Bad(std::string("\"") + key + "\" " + std::to_string(i) + " is out of range");
  return static_cast<std::int32_t>(i);
}

struct TStamp {
  int Year, Month, Day, Hour, Minute, Second;
};

TStamp ParseStamp(const std::string& s) {
  if (s.size() < 14) Bad("time stamp \"" + s + "\" is too short");
  for (std::size_t i = 0; i < 14; ++i)
    if (s[i] < '0' || s[i] > '9') Bad("time stamp \"" + s + "\" has a non-digit");
  auto num = [&](std::size_t at, std::size_t len) { return std::stoi(s.substr(at, len)); };
  return {num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2)};
}

bool IsDate(const TStamp& t) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.Month < 1 || t.Month > 12 || t.Day < 1) return false;
  const int limit = days[t.Month - 1] + (t.Month == 2 && IsLeapYear(t.Year) ? 1 : 0);
  return t.Day <= limit && t.Hour < 24 && t.Minute < 60 && t.Second < 60;
}

std::int64_t DaySeconds(const TStamp& t) { return t.Hour * 3600 + t.Minute * 60 + t.Second; }

}  // namespace

std::int64_t RemoteRunSeconds(const std::string& Start, const std::string& End) {
  const TStamp a = ParseStamp(Start), b = ParseStamp(End);
  if (IsDate(a) && IsDate(b))
    return (DaysFromCivil(b.Year, b.Month, b.Day) - DaysFromCivil(a.Year, a.Month, a.Day)) * 86400 + DaySeconds(b) -
           DaySeconds(a);
  const std::int64_t d = DaySeconds(b) - DaySeconds(a);
  return ((d % 86400) + 86400) % 86400;
}

TJsonToNestResultReader::TJsonToNestResultReader(std::string Path, const TINestPartList& Parts,
                                                 const TINestSpaceList& Spaces, const TNsParam& Param)
    : FPath(std::move(Path)), FParts(Parts), FSpaces(Spaces), FParam(Param) {
  FRadBoundBoxDicts.resize(FParts.size());
  for (std::size_t i = 0; i < FParts.size(); ++i) {
    const INestPart* p = FParts[i].get();
    if (p == nullptr || !FPartToIdDict.emplace(p, static_cast<std::int32_t>(i)).second)
      throw ENestError("Remote result: part " + std::to_string(i) + " is listed twice");
    const std::unique_ptr<TVHPolygonList> shape = FParts[i]->GetShape();
    FPartToAreaDict[p] = shape != nullptr ? shape->Area() : 0.0;
  }
}

std::int32_t TJsonToNestResultReader::PartIndex(const INestPart* Part) const {
  const auto it = FPartToIdDict.find(Part);
  if (it == FPartToIdDict.end()) throw ENestError("Remote result: a placement of an unknown part");
  return it->second;
}

TNestedPartResultPtr TJsonToNestResultReader::SOToNestedPart(const TJson& Object) {
  auto r = std::make_shared<TNestedPartResult>();
  r->FPart = FParts[static_cast<std::size_t>(Index(Object, "PartId", FParts.size()))];
  r->FTranslation = TPoint2D(FiniteNumber(Object, "XTrans"), FiniteNumber(Object, "YTrans"));
  r->FRotation = FiniteNumber(Object, "Rotation");
  return r;
}

TNestedPartResultList TJsonToNestResultReader::SOToNestedParts(const TJson& Array) {
  if (!Array.is_array()) Bad("\"NestedParts\" is no array");
  TNestedPartResultList list;
  list.reserve(Array.size());
  for (const TJson& e : Array) list.push_back(SOToNestedPart(e));
  return list;
}

TRect2D TJsonToNestResultReader::PartBoundBoxOfRad(INestPart& Part, double Rad) {
  const std::int32_t key = RadianStdToLocal(Rad);
  auto& cache = FRadBoundBoxDicts[static_cast<std::size_t>(PartIndex(&Part))];
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  std::unique_ptr<TVHPolygonList> shape = Part.GetShape();
  TRect2D box = TRect2D::Invalid();
  if (shape != nullptr) {
    shape->Rotate(Rad);
    box = shape->BoundBox();
  }
  cache.emplace(key, box);
  return box;
}

TRect2D TJsonToNestResultReader::NestedPartBoundBox(const TNestedPartResult& Part) {
  TRect2D box = PartBoundBoxOfRad(*Part.FPart, Part.FRotation);
  if (!box.IsValid()) return box;
  return TRect2D(box.xmin + Part.FTranslation.x, box.ymin + Part.FTranslation.y, box.xmax + Part.FTranslation.x,
                 box.ymax + Part.FTranslation.y);
}

TRect2D TJsonToNestResultReader::NestedPartsBoundBox(const TNestedPartResultList& Parts) {
  TRect2D box = TRect2D::Invalid();
  for (const auto& p : Parts) box.Extend(NestedPartBoundBox(*p));
  return box;
}

void TJsonToNestResultReader::CornerAlign(TNestedPartResultList& Parts, INestSpace& Space) {
  const double rot = TTurvelApiTools::CalcPlateRotation(FParam.NestDirection);
  for (auto& p : Parts) {
    double r = 0.0;
    TPoint2D t;
    TGeometryUtils::CalcEqualRotateAndTrans(p->FRotation, p->FTranslation, -rot, TPoint2D(), r, t);
    p->FRotation = r;
    p->FTranslation = t;
  }
  const TVHPolygon* outline = Space.GetOutputShape();
  if (outline == nullptr || outline->Count() != 1 || !outline->Outer().IsRect(true) || Parts.empty()) return;
  const TRect2D B = NestedPartsBoundBox(Parts);
  if (!B.IsValid()) return;
  const TRect2D box = outline->BoundBox();
  const TPlateGapRec g = Space.GetPlateParam().PlateGap;
  const double l = g.Left(), b = g.Bottom(), r = g.Right(), t = g.Top();
  const TRect2D P(TPoint2D(box.xmin + l, box.ymin + b), TPoint2D(box.xmax - r, box.ymax - t));
  TPoint2D d;
  switch (FParam.NestDirection) {
    case 0:
    case 1:
      d = P.XMinYMax() - B.XMinYMax();
      break;
    case 2:
    case 3:
      d = P.MinPoint() - B.MinPoint();
      break;
    case 4:
    case 5:
      d = P.XMaxYMin() - B.XMaxYMin();
      break;
    case 6:
    case 7:
      d = P.MaxPoint() - B.MaxPoint();
      break;
    default:
      return;
  }
  for (auto& p : Parts) p->FTranslation = p->FTranslation + d;
}

std::int32_t TJsonToNestResultReader::CalcAllPartAmount() const {
  std::int32_t n = 0;
  for (const auto& p : FParts) n += p->GetAmount();
  return n;
}

double TJsonToNestResultReader::CalcPlateNestedArea(const TNestedPlateResult& Plate) const {
  double area = 0.0;
  for (const auto& p : Plate.NestedParts) {
    const auto it = FPartToAreaDict.find(p->FPart.get());
    if (it != FPartToAreaDict.end()) area += it->second;
  }
  return area;
}

double TJsonToNestResultReader::CalcAllNestedArea(const TNestResult& Result) const {
  double area = 0.0;
  for (const auto& plate : Result) area += CalcPlateNestedArea(*plate);
  return area;
}

std::unique_ptr<TOneResult> TJsonToNestResultReader::CalcOneResult(const TNestResult& Result) {
  auto info = std::make_unique<TOneResult>();
  if (Result.Count() == 0) Bad("\"Result\" is empty");
  std::int32_t placed = 0;
  for (const auto& plate : Result) placed += static_cast<std::int32_t>(plate->NestedParts.size());
  const TNestedPlateResult& last = *Result[Result.Count() - 1];
  const std::unique_ptr<TVHPolygon> region = TTurvelApiTools::GetAvailableSpace(*last.Space);
  const double regionArea = region != nullptr ? region->Area() : 0.0;
  if (!(regionArea > 0.0)) Bad("the last plate has no usable region");
  info->Completed = placed == CalcAllPartAmount();
  info->NestedTotalArea = CalcAllNestedArea(Result);
  info->LastPlateRate = CalcPlateNestedArea(last) / regionArea * 100.0;
  info->PlateCount = Result.Count();
  info->PartCount = placed;
  const TRect2D B = NestedPartsBoundBox(last.NestedParts);
  const double w = B.IsValid() ? B.Width() : 0.0, h = B.IsValid() ? B.Height() : 0.0;
  const double rot = TTurvelApiTools::CalcPlateRotation(FParam.NestDirection);
  const bool straight = std::fabs(rot) < 1e-6 || std::fabs(rot - M_PI) < 1e-6;
  info->LastNestedWidth = straight ? w : h;
  info->LastPlateNestedBoxHeight = straight ? h : w;
  return info;
}

std::unique_ptr<TNestResult> TJsonToNestResultReader::ReadNestResultFromJson(std::int32_t& RemoteSeconds) {
  auto result = std::make_unique<TNestResult>(nullptr);
  const std::string text = ReadResultFile(FPath);
  TJson root;
  try {
    // Deep nesting is refused before it can exhaust the stack.
    root = TJson::parse(text, [](int depth, TJson::parse_event_t, TJson&) {
      if (depth > kMaxDepth) throw ENestError("Remote result: nested too deeply");
      return true;
    });
  } catch (const TJson::exception& e) {
    Bad(std::string("bad JSON: ") + e.what());
  }
  const TJson& plates = Member(root, "Result");
  if (!plates.is_array()) Bad("\"Result\" is no array");
  if (plates.empty()) Bad("\"Result\" is empty");
  const TJson& start = Member(root, "SolidEdgeStartTime");
  const TJson& end = Member(root, "SolidEdgeEndTime");
  if (!start.is_string() || !end.is_string()) Bad("a time stamp is no string");

  std::vector<std::int64_t> used(FParts.size(), 0);
  std::map<const INestSpace*, std::int64_t> plateUses;
  const bool coedgeAll = FParam.CoedgeAll && !FParam.CheckSafeGap;
  for (const TJson& e : plates) {
    TNestedPartResultList parts = SOToNestedParts(Member(e, "NestedParts"));
    const std::shared_ptr<INestSpace>& space = FSpaces[static_cast<std::size_t>(Index(e, "PlateId", FSpaces.size()))];
    for (const auto& p : parts) ++used[static_cast<std::size_t>(PartIndex(p->FPart.get()))];
    ++plateUses[space.get()];
    CornerAlign(parts, *space);
    auto groups = std::make_unique<TNestedPartResultGroupSet>();
    if (coedgeAll && !parts.empty()) {
      std::vector<TNestedPartResult*> all;
      for (const auto& p : parts) all.push_back(p.get());
      groups->AddGroup(all);
    }
    result->Add(std::make_unique<TNestedPlateResult>(space, std::move(parts), std::move(groups)));
  }
  for (std::size_t i = 0; i < FParts.size(); ++i)
    if (used[i] > FParts[i]->GetAmount())
      Bad("part " + std::to_string(i) + " is placed " + std::to_string(used[i]) + " times, beyond its amount");
  for (const auto& [space, uses] : plateUses) {
    std::int64_t amount = 0;
    for (const auto& s : FSpaces)
      if (s.get() == space) amount += s->GetAmount();
    if (uses > amount) Bad("a plate is used " + std::to_string(uses) + " times, beyond its amount");
  }
  const double gap = TNsParam::CollisionGap(FParam.PartGapDist);
  for (std::int32_t i = 0; i < result->Count(); ++i)
    if ((*result)[i]->CheckCollision(gap)) Bad("the layout of plate result " + std::to_string(i) + " collides");
  result->SetAbstractInfo(CalcOneResult(*result));
  const std::int64_t seconds = RemoteRunSeconds(start.get<std::string>(), end.get<std::string>());
  RemoteSeconds = static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, INT32_MIN, INT32_MAX));
  return result;
}

}  // namespace quorvan
