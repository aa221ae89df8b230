#include "jobmodel/NestIntf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "platform/geometry/Point2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

std::atomic<int32_t> GMaxNestPriority{20};
std::atomic<int32_t> GMaxNestPartCount{2000};
std::atomic<int32_t> GMaxNestPartAmount{99999};
std::atomic<int32_t> GMaxNestPlateCount{999};
std::atomic<int32_t> GMaxNestPlateAmount{9999};
std::atomic<int32_t> GMaxNestResultCount{9999};
std::atomic<int32_t> GMaxNestResultAmount{9999};

// One member of the JSON form: its name and the field it carries.
struct TParamMember {
  const char* Name;
  std::variant<bool TNsParam::*, int32_t TNsParam::*, uint8_t TNsParam::*, double TNsParam::*,
               std::string TNsParam::*>
      Field;
};

// The 40 members in the order of the JSON form.
const TParamMember ParamMembers[] = {
    {"AutoRefresh", &TNsParam::AutoRefresh},
    {"ContinueNest", &TNsParam::ContinueNest},
    {"StrategyName", &TNsParam::StrategyName},
    {"StrategyLevel", &TNsParam::StrategyLevel},
    {"AngleStep", &TNsParam::AngleStep},
    {"RotStep", &TNsParam::RotStep},
    {"IsViewCw90", &TNsParam::IsViewCw90},
    {"IsUdfRatio", &TNsParam::IsUdfRatio},
    {"AutoGroup", &TNsParam::AutoGroup},
    {"UseOptimizer", &TNsParam::UseOptimizer},
    {"OptimizeCount", &TNsParam::OptimizeCount},
    {"MaxNestResultCount", &TNsParam::MaxNestResultCount},
    {"CanCoedge", &TNsParam::CanCoedge},
    {"CoedgeAll", &TNsParam::CoedgeAll},
    {"CoedgeMinLength", &TNsParam::CoedgeMinLength},
    {"CoedgeType", &TNsParam::CoedgeType},
    {"CoedgeGap", &TNsParam::CoedgeGap},
    {"MaxCommonCount", &TNsParam::MaxCommonCount},
    {"IsAutoTest", &TNsParam::IsAutoTest},
    {"CheckCollision", &TNsParam::CheckCollision},
    {"AutoRecommendation", &TNsParam::AutoRecommendation},
    {"AlterableSize", &TNsParam::AlterableSize},
    {"MinSize", &TNsParam::MinSize},
    {"MaxSize", &TNsParam::MaxSize},
    {"SizeStep", &TNsParam::SizeStep},
    {"RecommendLevel", &TNsParam::RecommendLevel},
    {"CheckSafeGap", &TNsParam::CheckSafeGap},
    {"MinimizeSuite", &TNsParam::MinimizeSuite},
    {"UdfGroupFirst", &TNsParam::UdfGroupFirst},
    {"ScrapFirst", &TNsParam::ScrapFirst},
    {"IterationLimit", &TNsParam::IterationLimit},
    {"NestTime", &TNsParam::NestTime},
    {"NestPriority", &TNsParam::NestPriority},
    {"NestDemand", &TNsParam::NestDemand},
    {"NestDirection", &TNsParam::NestDirection},
    {"AnotherDirection", &TNsParam::AnotherDirection},
    {"SmartDirection", &TNsParam::SmartDirection},
    {"UserChosenDirection", &TNsParam::UserChosenDirection},
    {"MirrorNest", &TNsParam::MirrorNest},
    {"PartGapDist", &TNsParam::PartGapDist},
};
static_assert(std::size(ParamMembers) == 40);

// Writes one field as its JSON member.
struct TPutMember {
  const TNsParam& Param;
  TSuperObject& Json;
  const char* Name;
  void operator()(bool TNsParam::*f) const { Json.PutBool(Name, Param.*f); }
  void operator()(int32_t TNsParam::*f) const { Json.PutInt(Name, Param.*f); }
  void operator()(uint8_t TNsParam::*f) const { Json.PutInt(Name, Param.*f); }
  void operator()(double TNsParam::*f) const {
    if (!std::isfinite(Param.*f))
      throw ENestError(std::string("TNsParam.ToSuperObject: ") + Name + " is not a finite number");
    Json.PutDouble(Name, Param.*f);
  }
  void operator()(std::string TNsParam::*f) const { Json.PutString(Name, Param.*f); }
};

// Reads one JSON member into its field.
struct TGetMember {
  TNsParam& Param;
  const TSuperObject& Json;
  const char* Name;
  void operator()(bool TNsParam::*f) const { Param.*f = Json.GetBool(Name); }
  void operator()(int32_t TNsParam::*f) const {
    int64_t v = Json.GetInt(Name);
    Param.*f = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
  }
  void operator()(uint8_t TNsParam::*f) const {
    // Low byte of the integer (two's complement, so -1 gives 255).
    Param.*f = static_cast<uint8_t>(static_cast<uint64_t>(Json.GetInt(Name)) & 0xFFu);
  }
  void operator()(double TNsParam::*f) const { Param.*f = Json.GetDouble(Name); }
  void operator()(std::string TNsParam::*f) const { Param.*f = Json.GetString(Name); }
};

}  // namespace

int32_t MAX_NestPriority() { return GMaxNestPriority.load(); }
int32_t MaxNestPartCount() { return GMaxNestPartCount.load(); }
int32_t MaxNestPartAmount() { return GMaxNestPartAmount.load(); }
int32_t MaxNestPlateCount() { return GMaxNestPlateCount.load(); }
int32_t MaxNestPlateAmount() { return GMaxNestPlateAmount.load(); }
int32_t MaxNestResultCount() { return GMaxNestResultCount.load(); }
int32_t MaxNestResultAmount() { return GMaxNestResultAmount.load(); }

void SetMax_NestPriority(int32_t value) { GMaxNestPriority.store(std::min<int32_t>(100, value)); }
void SetMaxNestPartCount(int32_t value) { GMaxNestPartCount.store(value); }
void SetMaxNestPartAmount(int32_t value) { GMaxNestPartAmount.store(value); }
void SetMaxNestPlateCount(int32_t value) { GMaxNestPlateCount.store(value); }
void SetMaxNestPlateAmount(int32_t value) { GMaxNestPlateAmount.store(value); }
void SetMaxNestResultCount(int32_t value) { GMaxNestResultCount.store(value); }
void SetMaxNestResultAmountValue(int32_t value) { GMaxNestResultAmount.store(value); }

// ---- TNsParam

TNsParam::TNsParam() : AutoRefresh(false), ContinueNest(false), CoedgeAll(false), NestPriority(-1) {
  Default();
}

void TNsParam::Default() {
  StrategyName.clear();
  StrategyLevel = 1;
  AngleStep = 90;
  RotStep = 90;
  IsViewCw90 = false;
  IsUdfRatio = false;
  AutoGroup = false;
  UseOptimizer = true;
  OptimizeCount = 1;
  MaxNestResultCount = 9999;
  CanCoedge = false;
  CoedgeMinLength = 20.0;
  CoedgeType = 1;
  CoedgeGap = 0.1;
  MaxCommonCount = 2;
  IsAutoTest = false;
  CheckCollision = false;
  TestLog = GlobalTestLogger();
  AutoRecommendation = false;
  AlterableSize = -1;
  MinSize = 100.0;
  MaxSize = 100000.0;
  SizeStep = 100.0;
  RecommendLevel = 0;
  CheckSafeGap = true;
  MinimizeSuite = false;
  UdfGroupFirst = false;
  ScrapFirst = false;
  IterationLimit = 2147483647;
  NestTime = -1;
  NestDemand = 0;
  NestDirection = 0;
  AnotherDirection = 9;
  SmartDirection = true;
  UserChosenDirection = 2;
  MirrorNest = false;
  PartGapDist = 1.0;
  PlateGapDist = 1.0;
  SInitHint = "初始化排样引擎......";
  SRecommendationSuccess = "板材推荐成功";
  SOptimize = "第%d次优化，";
  SPlaced = "已排入%d 个";
  SProgressNestInfo = "当前最优结果：使用板材数-%d，平均利用率-%.2f%%";
}

ISuperObject TNsParam::ToSuperObject() const {
  ISuperObject json = ParseJson("{}");
  for (const TParamMember& m : ParamMembers) std::visit(TPutMember{*this, *json, m.Name}, m.Field);
  return json;
}

void TNsParam::ReadFromSuperObject(const ISuperObject& json) {
  if (json == nullptr || !json->IsObject())
    throw ENestError("TNsParam.ReadFromSuperObject: the parameters are not a JSON object");
  Default();
  for (const TParamMember& m : ParamMembers)
    if (json->Contains(m.Name)) std::visit(TGetMember{*this, *json, m.Name}, m.Field);
}

bool TNsParam::GetAdditionalMirror(uint8_t code) { return (code & 1u) != 0; }

double TNsParam::CollisionGap(double PartGapDist) { return std::min(0.06, std::max(0.03, PartGapDist / 2.0)); }

double TNsParam::GetAdditionalRadian(uint8_t code) {
  constexpr double pi = std::numbers::pi;
  switch (code) {
    case 1: return pi / 2;
    case 2: return 3 * pi / 2;
    case 3: return pi;
    case 4: return pi;
    case 5: return 3 * pi / 2;
    case 6: return pi / 2;
    default: return 0.0;  // 0, 7 and every code from 8 on
  }
}

bool TNsParam::CoedgePartly() const { return CanCoedge && !CoedgeAll; }

// ---- TNsPartParam

void TNsPartParam::Default() { *this = TNsPartParam(); }

// ---- TNsPlateParam

TNsPlateParam::TNsPlateParam() { Default(); }

void TNsPlateParam::Default() {
  PlateGap.DiffGapDist = false;
  PlateGap.GapDist = 1.0;
  PlateGap.LGapDist = 1.0;
  PlateGap.RGapDist = 1.0;
  PlateGap.BGapDist = 1.0;
  PlateGap.TGapDist = 1.0;
  AlterableSize = -1;
}

void TNsPlateParam::SetZero() {
  PlateGap.DiffGapDist = false;
  PlateGap.GapDist = 0.0;
}

bool TNsPlateParam::IsSameGap(const TPlateGapRec& other, double tolerance) const {
  const TPlateGapRec& mine = PlateGap;
  auto same = [tolerance](double a, double b) { return TMathUtils::SameValue(a, b, tolerance); };
  if (!mine.DiffGapDist && !other.DiffGapDist) return same(mine.GapDist, other.GapDist);
  if (mine.DiffGapDist && !other.DiffGapDist)
    return same(mine.LGapDist, other.GapDist) && same(mine.RGapDist, other.GapDist) &&
           same(mine.BGapDist, other.GapDist) && same(mine.TGapDist, other.GapDist);
  if (!mine.DiffGapDist && other.DiffGapDist)
    return same(mine.GapDist, other.LGapDist) && same(mine.GapDist, other.RGapDist) &&
           same(mine.GapDist, other.BGapDist) && same(mine.GapDist, other.TGapDist);
  return same(mine.LGapDist, other.LGapDist) && same(mine.RGapDist, other.RGapDist) &&
         same(mine.BGapDist, other.BGapDist) && same(mine.TGapDist, other.TGapDist);
}

// ---- TNsMaterial

TNsMaterial::TNsMaterial() { Default(); }

void TNsMaterial::Default() {
  ID = -1;
  Name = "_Default";
  NestParam.Default();
}

}  // namespace quorvan
