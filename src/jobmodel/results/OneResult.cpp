/*
 * Holds the summary of one nesting run, writes it to and reads it from a labelled text line, and
 * ranks two such summaries against each other. CompareTo and BetterThan both run the ladder in
 * Rank, which stops at the first step that decides; its remnant step calls CompareRemnant for a
 * tolerance-based verdict. A positive answer means this record wins. The ladder reads the last
 * plate's remnant area through a getter that computes it from the outline on first use and caches
 * it, while text parsing and cloning pass only the number through the setter. ToString and
 * ParseFromString are tied together by field order alone, because the parser ignores the labels.
 */
#include "jobmodel/results/OneResult.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

namespace {

// --- Quotients and small tests ---

// Below this a divisor makes its ratio test not apply.
constexpr double kDivisorFloor = 1e-12;
// Tolerance of the closed range tests on the height quotient h.
constexpr double kRangeTol = 1e-6;

// num / den when den is above the floor; no value (the test does not apply) otherwise.
std::optional<double> Quot(double num, double den) {
  // Written as a negated "greater than" so that a NaN divisor is rejected along with zero, tiny
  // and negative ones.
  if (!(den > kDivisorFloor)) return std::nullopt;
  return num / den;
}

// False when the divisor is too small, just as in QuotBelow, so the two are not opposites: with
// den = 0 both answer false and the rule using them is skipped.
bool QuotAbove(double num, double den, double bound) {
  const std::optional<double> q = Quot(num, den);
  return q && *q > bound;
}

bool QuotBelow(double num, double den, double bound) {
  const std::optional<double> q = Quot(num, den);
  return q && *q < bound;
}

// h within [lo, hi] with the tolerance; false without h.
bool Within(const std::optional<double>& h, double lo, double hi) {
  // Without h both this and Outside answer false, so callers cannot replace one by the negation of
  // the other.
  return h && *h >= lo - kRangeTol && *h <= hi + kRangeTol;
}

// h known and outside [lo, hi].
bool Outside(const std::optional<double>& h, double lo, double hi) { return h && !Within(h, lo, hi); }

template <class T>
std::int32_t Sign(T v) {
  // Gives 1, 0 or -1; a NaN compares false both ways and yields 0.
  return (v > T(0)) - (v < T(0));
}

// --- Text form ---

void AppendInt(std::string& s, const char* label, std::int64_t v) {
  s += label;
  // A 64-bit integer needs at most 20 characters with its sign, so the conversion cannot run out
  // of room and its error code is not tested.
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v);
  s.append(buf, r.ptr);
}

void AppendFixed(std::string& s, const char* label, double v, int decimals) {
  s += label;
  // Large enough for the largest double in fixed notation with six decimals.
  char buf[400];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) throw ENestError("TOneResult.ToString: figure cannot be written");
  s.append(buf, r.ptr);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number tokens of a text form (see the header comment).
std::vector<std::string> Tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    // A minus counts only when a digit or point follows, so a dash inside a label starts no token.
    // Labels must stay free of digits and points: one such character would open a token there and
    // shift the position of every later field.
    const bool starts =
        IsDigit(c) || c == '.' || (c == '-' && i + 1 < n && (IsDigit(text[i + 1]) || text[i + 1] == '.'));
    if (!starts) {
      ++i;
      continue;
    }
    // A token runs to the next semicolon, not to the end of the digits. "85.000 ; " gives
    // "85.000", whereas "85 x;" gives "85 x", which the number conversion then rejects.
    std::size_t end = text.find(';', i);
    if (end == std::string::npos) end = n;
    std::size_t last = end;
    while (last > i && IsBlank(text[last - 1])) --last;
    tokens.emplace_back(text, i, last - i);
    // Resumes on the semicolon itself, which cannot start a token and is skipped by the next pass.
    i = end;
  }
  return tokens;
}

std::int32_t ToInt(const std::string& token) {
  std::int32_t v = 0;
  const char* first = token.data();
  const char* last = first + token.size();
  const std::from_chars_result r = std::from_chars(first, last, v);
  // The whole token must be consumed and must fit 32 bits: "12.5" stops at the point and raises,
  // as does a number that overflows.
  if (r.ec != std::errc() || r.ptr != last) throw ENestError("'" + token + "' is not a valid integer value");
  return v;
}

double ToDouble(const std::string& token) {
  double v = 0.0;
  const char* first = token.data();
  const char* last = first + token.size();
  const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != last)
    throw ENestError("'" + token + "' is not a valid floating point value");
  return v;
}

// Fewer tokens than this give the default record.
constexpr std::size_t kMinTokens = 10;
// GetPlateUsedInfo needs this many tokens; TPArea and PlateCount are tokens 13 and 9.
constexpr std::size_t kPlateUsedTokens = 14;

// --- NeedAnotherDirection ---
constexpr double kAnotherDirRemnantRatio = 0.35;
constexpr double kAnotherDirBoxRate = 50.0;
constexpr double kAnotherDirPartsPerPlate = 2.0;
constexpr std::int32_t kAnotherDirSingleKindParts = 4;

// --- Ranking ladder, by step ---
// Step 2 (rule 1): plate kinds in mode 1.
constexpr std::int32_t kStep2NestMode = 1;
// The gap must exceed this value, so step 2 needs plate kind counts at least two apart.
constexpr std::int32_t kStep2KindsGap = 1;
constexpr double kStep2KindAreaShare = 0.015;
constexpr double kStep2CompareAreaShare = 0.06;
constexpr double kStep2BetterAreaShare = 0.03;
constexpr std::int32_t kStep2BetterManyKinds = 10;
constexpr double kStep2BetterKindStep = 0.00035;
constexpr double kStep2BetterKindCap = 0.04;
// Step 4 (rule 12): uncompleted records by placed area.
constexpr double kStep4CompareAreaFloor = 0.1;
constexpr double kStep4BetterAreaFloor = 10.0;
constexpr double kStep4RelArea = 0.002;
constexpr double kStep4RelAreaPartsDiffer = 0.001;
constexpr double kStep4BigArea = 500000.0;
constexpr double kStep4BigAreaRel = 0.001;
constexpr double kStep4AbsArea = 2000.0;
// Step 5 (rules 13, 11, 3, 4): equal plate counts above 1.
constexpr double kStep5Uneven = 0.001;
constexpr double kStep5AreaRel = 0.0001;
constexpr double kStep5UsageGap = 0.02;
constexpr double kStep5SmallAreaRel = 0.01;
constexpr double kStep5LastRateGap = 0.05;
constexpr double kStep5LastRateAbs = 0.01;
constexpr double kStep5LastRateRel = 0.02;
constexpr double kStep5LastBoxAbs = 8.0;
constexpr double kStep5LastBoxRel = 0.15;
// Step 6 (rule 5): several plate kinds, part counts.
constexpr double kStep6UsageBand = 8.0;
// Step 7 (rule 6): usage.
constexpr double kStep7CompareUsageAbs = 0.01;
constexpr double kStep7CompareUsageRel = 0.001;
constexpr double kStep7BetterUsageAbs = 0.001;
// Step 9 (rule 11): remnants.
constexpr double kStep9LastRateGap = 0.01;
constexpr double kStep9BoxAreaRel = 0.08;
constexpr double kStep9TallFactor = 2.0;
constexpr double kStep9TallFloor = 10.0;
constexpr double kStep9TallSlope = 0.005;
constexpr double kStep9TallScale = 1.5;
constexpr double kStep9CaseBBoxRate = 35.0;
constexpr double kStep9CaseBBoxGap = 5.3;
constexpr double kStep9CaseBLastBoxAbs = 7.6;
constexpr double kStep9CaseBLastBoxRel = 0.2;
constexpr double kStep9CaseBTightBoxGap = 3.3;
constexpr double kStep9CaseBTightLastBox = 3.5;
constexpr double kStep9CaseBTightF = 0.01;
constexpr double kStep9CaseBF = 0.012;
constexpr double kStep9CaseBAreaLastBox = 1.85;
constexpr double kStep9CaseBAreaHLo = 0.333;
constexpr double kStep9CaseBAreaHHi = 3.0;
constexpr double kStep9CaseBAreaAbs = 6000.0;
constexpr double kStep9CaseBAreaRel = 0.0033;
constexpr double kStep9CaseABoxGap = 0.2;
constexpr double kStep9CaseABoxRel = 0.01;
constexpr double kStep9CaseAF = 0.01;
constexpr double kStep9CaseAWideBoxGap = 8.1;
constexpr double kStep9CaseAHLo = 0.5;
constexpr double kStep9CaseAHHi = 2.0;
constexpr double kStep9CaseAWideF = 0.0018;
// Step 10 (rule 14): priority usage.
constexpr double kStep10BoxGap = 0.1;
constexpr double kStep10CompareMargin = 0.02;
constexpr double kStep10BetterMargin = 0.01;
// Step 11 (rule 8): bound-box rate.
constexpr double kStep11CompareBoxAbs = 0.01;
constexpr double kStep11CompareBoxRel = 0.005;
constexpr double kStep11BetterBoxAbs = 0.001;
// Step 12 (rules 9, 10): last-plate part counts; BetterThan ties by shared cut length.
constexpr double kStep12CommonLength = 0.001;

// --- CompareRemnant ---
constexpr double kRemAbsCap = 500.0;
constexpr double kRemRelShare = 100.0;
constexpr double kRemBigArea = 3000.0;
constexpr double kRemTolMax = 0.09;
constexpr double kRemTolMin = 0.008;
constexpr double kRemRateFloor = 0.01;
constexpr double kRemRateScale = 0.8;
constexpr double kRemBaseFloor = 1.0;
constexpr double kRemHLo = 0.5;
constexpr double kRemHHi = 2.0;
constexpr double kRemMidBase = 5000.0;
constexpr double kRemMidTolShare = 0.5;
constexpr double kRemMidRel = 0.05;
constexpr double kRemLargeBase = 12000.0;
constexpr double kRemLargeTolCap = 0.06;
constexpr double kRemLargeTolShare = 0.45;
constexpr double kRemLargeRel = 0.0425;
constexpr double kRemSmallAbs = 50.0;
constexpr double kRemSmallRel = 0.00015;
constexpr double kRemSmallBoxGap = 0.02;

// --- CompareWithCloudEngineResult ---
constexpr double kCloudAreaRel = 0.01;
constexpr double kCloudLastRateGap = 0.01;
constexpr double kCloudHeightRel = 0.1;
constexpr double kCloudWidthRel = 0.01;

}  // namespace

TOneResult::TOneResult() = default;

bool TOneResult::Implements(const TGUID& iid) const {
  return InterfaceIs<INestResultInfo>(iid) || TInterfacedObject::Implements(iid);
}

// Copies the figures only. The dictionaries of plates and the remnant outline are not carried
// over, and Source is cleared so the copy does not refer to the origin of this record.
std::unique_ptr<TOneResult> TOneResult::CloneInfo() const {
  auto r = std::make_unique<TOneResult>();
  r->Source = nullptr;
  r->Completed = Completed;
  r->UsageRate = UsageRate;
  r->BoundBoxRate = BoundBoxRate;
  r->NestedTotalArea = NestedTotalArea;
  r->NestedRemnantArea = NestedRemnantArea;
  r->LastPartCount = LastPartCount;
  r->LastPlateRate = LastPlateRate;
  r->LastPlateBoxRate = LastPlateBoxRate;
  r->PlateKinds = PlateKinds;
  r->PlateCount = PlateCount;
  r->PartCount = PartCount;
  r->PartKinds = PartKinds;
  r->PriorityUsageRate = PriorityUsageRate;
  // Going through the getter makes this record compute the area from its outline if it has not
  // done so yet. The copy receives no outline and could not work the number out later.
  r->SetLastPlateRemnantArea(GetLastPlateRemnantArea());
  r->LastPlateArea = LastPlateArea;
  r->TotalPlateArea = TotalPlateArea;
  r->LastPlateNestedBoxHeight = LastPlateNestedBoxHeight;
  r->MainHeauristics = MainHeauristics;
  r->LastNestedWidth = LastNestedWidth;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Text form

std::string TOneResult::ToString() { return static_cast<const TOneResult&>(*this).ToString(); }

// The order of these seventeen fields is the format: ParseFromString reads them as tokens 0 to 16
// and GetPlateUsedInfo picks 8 and 12. A new field belongs at the end, and its label must contain
// no digit.
std::string TOneResult::ToString() const {
  std::string s;
  s.reserve(320);
  AppendInt(s, "Completed: ", Completed ? 1 : 0);
  AppendFixed(s, "; UsageRate: ", UsageRate, 3);
  AppendFixed(s, "; AABBRate: ", BoundBoxRate, 3);
  AppendFixed(s, "; NestedTotalArea: ", NestedTotalArea, 3);
  AppendInt(s, "; LPartCt: ", LastPartCount);
  AppendFixed(s, "; LPRate: ", LastPlateRate, 3);
  AppendFixed(s, "; LPBoxRate: ", LastPlateBoxRate, 3);
  AppendInt(s, "; PlateKinds: ", PlateKinds);
  AppendInt(s, "; PlateCount: ", PlateCount);
  AppendInt(s, "; PartCount: ", PartCount);
  AppendFixed(s, "; LRemArea: ", GetLastPlateRemnantArea(), 3);
  AppendFixed(s, "; PriRate: ", PriorityUsageRate, 3);
  AppendFixed(s, "; TPArea: ", TotalPlateArea, 3);
  AppendFixed(s, "; LPArea: ", LastPlateArea, 3);
  AppendFixed(s, "; LPHt: ", LastPlateNestedBoxHeight, 3);
  AppendInt(s, "; Heaus: ", MainHeauristics);
  AppendFixed(s, "; LWd: ", LastNestedWidth, 6);
  return s;
}

std::unique_ptr<TOneResult> TOneResult::ParseFromString(const std::string& Text) {
  const std::vector<std::string> t = Tokenize(Text);
  auto r = std::make_unique<TOneResult>();
  // Too few tokens are not an error for the caller: a warning is logged and the untouched default
  // record is returned. A malformed number in a long enough text raises ENestError instead.
  if (t.size() < kMinTokens) {
    TCerr::W("May be Error Input String!!!");
    return r;
  }
  r->Source = nullptr;
  r->Completed = ToInt(t[0]) == 1;
  r->UsageRate = ToDouble(t[1]);
  r->BoundBoxRate = ToDouble(t[2]);
  r->NestedTotalArea = ToDouble(t[3]);
  r->LastPartCount = ToInt(t[4]);
  r->LastPlateRate = ToDouble(t[5]);
  r->LastPlateBoxRate = ToDouble(t[6]);
  r->PlateKinds = ToInt(t[7]);
  r->PlateCount = ToInt(t[8]);
  r->PartCount = ToInt(t[9]);
  // From here on fields are optional; a shorter text leaves the remaining ones at their defaults,
  // and tokens after the seventeenth are ignored.
  if (t.size() > 10) r->SetLastPlateRemnantArea(ToDouble(t[10]));
  if (t.size() > 11) r->PriorityUsageRate = ToDouble(t[11]);
  if (t.size() > 12) r->TotalPlateArea = ToDouble(t[12]);
  if (t.size() > 13) r->LastPlateArea = ToDouble(t[13]);
  if (t.size() > 14) r->LastPlateNestedBoxHeight = ToDouble(t[14]);
  if (t.size() > 15) r->MainHeauristics = ToInt(t[15]);
  if (t.size() > 16) r->LastNestedWidth = ToDouble(t[16]);
  return r;
}

std::shared_ptr<INestResultInfo> TOneResult::CreateFromString(const std::string& Text) {
  std::shared_ptr<TOneResult> r(ParseFromString(Text));
  return r;
}

bool TOneResult::GetPlateUsedInfo(const std::string& Text, double& Area, std::int32_t& Count) {
  const std::vector<std::string> t = Tokenize(Text);
  if (t.size() < kPlateUsedTokens) return false;
  // Both numbers are converted before either output is assigned, so when a conversion throws, the
  // caller's Area and Count are unchanged. They are also unchanged when the answer is false.
  const double area = ToDouble(t[12]);
  const std::int32_t count = ToInt(t[8]);
  Area = area;
  Count = count;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Derived figures

double TOneResult::UsageRateStd() const {
  // Average usage of the plates before the last one, recovered from the overall average. With 3
  // plates, UsageRate 80 and LastPlateRate 60 it is (3 × 80 - 60) / 2 = 90. The two early returns
  // keep the divisor from being -1 or 0.
  if (PlateCount == 0) return 0.0;
  if (PlateCount == 1) return LastPlateRate;
  return (PlateCount * UsageRate - LastPlateRate) / (PlateCount - 1);
}

double TOneResult::PlateAvgArea() const {
  // With a single plate kind the last plate's area stands for all plates. Otherwise the last plate
  // is left out of the mean: total 100, last 40 and 4 plates give 60 / 3 = 20.
  if (PlateKinds < 2 || PlateCount <= 1) return LastPlateArea;
  return (TotalPlateArea - LastPlateArea) / (PlateCount - 1);
}

double TOneResult::PlateUsageRate(std::int64_t Code) const {
  const double* v = PlatesRate.Find(Code);
  // The -1 lets a caller tell an unknown code from a plate with rate 0.
  return v ? *v : -1.0;
}

std::int32_t TOneResult::GetPlateCount(const TNestPlate* Plate) const {
  const TCopyInfo* v = PlateCopyInfo.Find(Plate);
  return v ? v->Amount : 0;
}

double TOneResult::NestedRemnantRatio() const {
  const std::optional<double> q = Quot(NestedRemnantArea, NestedTotalArea);
  // With no placed area the ratio is 1.0, which exceeds the limit in NeedAnotherDirection, so an
  // empty record does not ask for another run.
  return q ? *q : 1.0;
}

bool TOneResult::NeedAnotherDirection() const {
  if (NestedRemnantRatio() > kAnotherDirRemnantRatio) return false;
  if ((PlateCount == 1 || PlateKinds == 1) && BoundBoxRate < kAnotherDirBoxRate) return false;
  // Fewer than two parts per plate on average ends it: 5 parts on 3 plates give 1.67. With no
  // plates the quotient does not exist and this test is passed over.
  if (QuotBelow(PartCount, PlateCount, kAnotherDirPartsPerPlate)) return false;
  if (PartKinds == 1 && PartCount < kAnotherDirSingleKindParts) return false;
  return true;
}

double TOneResult::GetLastPlateRemnantArea() const {
  double cache = FLastPlateRemnantArea.load(std::memory_order_relaxed);
  // A value below 1e-12 means "not computed yet". Once a positive area is stored it is kept, so
  // later changes to LastPlateRemnant are not picked up here. The absolute value makes the winding
  // direction of the outline irrelevant.
  if (cache < 1e-12 && LastPlateRemnant.Count() >= 1) {
    cache = std::fabs(LastPlateRemnant.Area());
    // Relaxed order is enough because the number stands alone: two threads that both find the
    // cache empty compute the same area from the same outline and store it twice.
    FLastPlateRemnantArea.store(cache, std::memory_order_relaxed);
  }
  return cache;
}

void TOneResult::SetLastPlateRemnantArea(double V) {
  // Zero, negative and NaN values are ignored, so reading "0.000" from a text does not overwrite a
  // known area.
  if (V > 0.0) FLastPlateRemnantArea.store(V, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Rankings

std::int32_t TOneResult::CompareWith(INestResultInfo& Other) {
  // Only another TOneResult can be ranked, since the ladder reads its fields directly; any other
  // implementation of the interface raises.
  const TOneResult* o = dynamic_cast<const TOneResult*>(&Other);
  if (o == nullptr) throw ENestError("TOneResult.CompareWith: Interface not supported");
  return CompareTo(*o);
}

std::int32_t TOneResult::CompareTo(const TOneResult& Other) const { return Rank(Other, false); }

bool TOneResult::BetterThan(const TOneResult& Other) const { return Rank(Other, true) > 0; }

// The sign tells who wins and the magnitude names the rule that decided, for example 6 for usage.
// With Better set, most thresholds are narrower and several ties are resolved, because BetterThan
// needs a yes or no. The order of steps matters: later steps rely on earlier ones having found the
// records close.
std::int32_t TOneResult::Rank(const TOneResult& O, bool Better) const {
  const TOneResult& S = *this;
  const bool bothCompleted = S.Completed && O.Completed;
  const bool bothOpen = !S.Completed && !O.Completed;
  const double dArea = S.NestedTotalArea - O.NestedTotalArea;
  const double dUsage = S.UsageRate - O.UsageRate;
  const double dLastRate = S.LastPlateRate - O.LastPlateRate;
  const std::int32_t dParts = S.PartCount - O.PartCount;
  const std::int32_t dKinds = S.PlateKinds - O.PlateKinds;

  // 1. Completion.
  if (S.Completed != O.Completed) return S.Completed ? 1 : -1;

  // 2. Plate kinds in mode 1 (rule 1 again).
  if (S.NestMode == kStep2NestMode && O.NestMode == kStep2NestMode && std::abs(dKinds) > kStep2KindsGap) {
    // The plate area that fewer kinds are worth, 1.5 % of an average plate per kind. With 2 kinds
    // against 5 and an average of 1,000,000, this record may use up to 45,000 more plate area and
    // still win; with more kinds the value is negative and it must save that much.
    const double kindArea = S.PlateAvgArea() * kStep2KindAreaShare * (O.PlateKinds - S.PlateKinds);
    const double dPlateArea = S.TotalPlateArea - O.TotalPlateArea;
    if (bothCompleted) {
      if (Better) return dPlateArea < kindArea ? 1 : -1;
      return Sign(kindArea - dPlateArea);
    }
    const std::optional<double> perPlate = Quot(S.TotalPlateArea, (S.PlateCount - 1) + S.LastPlateBoxRate);
    if (perPlate) {
      if (Better) {
        const std::int32_t maxKinds = std::max(S.PlateKinds, O.PlateKinds);
        double k = kStep2BetterAreaShare;
        // Above 10 kinds the share grows with the larger kind count: 20 kinds add 0.007 for a
        // share of 0.037. The addition stops growing at 0.04.
        if (maxKinds > kStep2BetterManyKinds) k += std::min(kStep2BetterKindCap, kStep2BetterKindStep * maxKinds);
        // dKinds is signed, so a record with more kinds must place correspondingly more area, and
        // one with fewer kinds may place somewhat less.
        return dArea > k * dKinds * *perPlate ? 1 : -1;
      }
      return Sign(dArea - dKinds * kStep2CompareAreaShare * *perPlate);
    }
  }

  // 3. Completed with equal part counts: fewer plates win (rule 2).
  if (bothCompleted && dParts == 0 && S.PlateCount != O.PlateCount) return 2 * Sign(O.PlateCount - S.PlateCount);

  // 4. Uncompleted: placed area (rule 12).
  if (bothOpen) {
    // If exactly one record placed nothing, the other wins at once, before any relative measure is
    // formed.
    if ((S.PartCount == 0) != (O.PartCount == 0)) return S.PartCount == 0 ? -12 : 12;
    const double rel = std::fabs(dArea) / std::max(1.0, O.NestedTotalArea);
    // The relative limits are divided by the plate count, because a gain on one plate is diluted
    // in the total. With 4 plates 0.002 becomes 0.0005.
    const double n = std::max(1, S.PlateCount);
    const double floor = Better ? kStep4BetterAreaFloor : kStep4CompareAreaFloor;
    if (O.NestedTotalArea > floor && rel > kStep4RelArea / n) return 12 * Sign(dArea);
    if (dParts != 0 && rel > kStep4RelAreaPartsDiffer / n) return 12 * Sign(dArea);
    // Catches differences that are small in proportion but large in area. On one plate, 600,900
    // against 600,000 is a ratio of 0.0015, below the first limit, but decides here because the
    // area exceeds 500,000.
    if ((O.NestedTotalArea > kStep4BigArea && rel > kStep4BigAreaRel) || O.NestedTotalArea * rel > kStep4AbsArea)
      return 12 * Sign(dArea);
  }

  // 5. Equal plate counts above 1 with uneven plates.
  if (S.PlateCount > 1 && S.PlateCount == O.PlateCount) {
    const bool unevenS = std::fabs(S.UsageRate - S.LastPlateRate) > kStep5Uneven;
    const bool unevenO = std::fabs(O.UsageRate - O.LastPlateRate) > kStep5Uneven;
    // A last plate whose rate differs from the average makes a record uneven. Completed records
    // need only one uneven side, uncompleted ones need both.
    if ((unevenS && unevenO) || (bothCompleted && (unevenS || unevenO))) {
      // 5.1
      const std::optional<double> areaRel = Quot(std::fabs(dArea), O.NestedTotalArea);
      if (areaRel && *areaRel > kStep5AreaRel && std::fabs(dUsage) > kStep5UsageGap) {
        // When areas are within 1 %, a clear gap in the last plate's rate outweighs them, and the
        // emptier last plate wins.
        if (*areaRel < kStep5SmallAreaRel && std::fabs(dLastRate) > kStep5LastRateGap)
          return 13 * Sign(O.LastPlateRate - S.LastPlateRate);
        // Usage and area must point the same way; if they disagree, the decision passes to the
        // last-plate tests below.
        if (S.UsageRate > O.UsageRate && S.NestedTotalArea > O.NestedTotalArea) return 11;
        if (O.UsageRate > S.UsageRate && O.NestedTotalArea > S.NestedTotalArea) return -11;
      }
      // 5.2
      const double d = O.LastPlateRate - S.LastPlateRate;
      // CompareTo also asks for a gap of 2 % of the larger rate. Rates 40 and 40.5 differ by 1.2
      // %, so CompareTo goes on while BetterThan decides.
      if (std::fabs(d) > kStep5LastRateAbs &&
          (Better || QuotAbove(std::fabs(d), std::max(S.LastPlateRate, O.LastPlateRate), kStep5LastRateRel)))
        return 3 * Sign(d);
      // 5.3
      const double e = O.LastPlateBoxRate - S.LastPlateBoxRate;
      // Both limits must be exceeded: 60 against 50 is a gap of 10 and 16.7 %, which decides, but
      // 80 against 70 is only 12.5 %.
      if (std::fabs(e) > kStep5LastBoxAbs &&
          QuotAbove(std::fabs(e), std::max(S.LastPlateBoxRate, O.LastPlateBoxRate), kStep5LastBoxRel))
        return 4 * Sign(e);
      // 5.4 (CompareTo only)
      if (!Better) return 0;
    }
  }

  // 6. Several plate kinds each, close usage: part count (rule 5).
  if (S.PlateKinds > 1 && O.PlateKinds > 1 && std::fabs(dUsage) < kStep6UsageBand && dParts != 0)
    return 5 * Sign(dParts);

  // 7. Usage (rule 6).
  if (Better) {
    if (std::fabs(dUsage) > kStep7BetterUsageAbs) return 6 * Sign(dUsage);
  } else if (std::fabs(dUsage) > kStep7CompareUsageAbs &&
             QuotAbove(std::fabs(dUsage), std::max(S.UsageRate, O.UsageRate), kStep7CompareUsageRel)) {
    return 6 * Sign(dUsage);
  }

  // 8. Part count (rule 7).
  if (dParts != 0) return 7 * Sign(dParts);

  // 9. Remnants (rule 11). CompareTo reads b signed, BetterThan unsigned from here on.
  const double bSigned = O.BoundBoxRate - S.BoundBoxRate;
  const double b = Better ? std::fabs(bSigned) : bSigned;
  const double absB = std::fabs(bSigned);
  const double e = std::fabs(S.LastPlateBoxRate - O.LastPlateBoxRate);
  const std::optional<double> h = Quot(S.LastPlateNestedBoxHeight, O.LastPlateNestedBoxHeight);
  // Remnants are compared only when the last plates are nearly alike: same plate count, rates
  // within 0.01 and box areas within 8 % of the smaller. If the smaller box area is zero the
  // quotient does not exist and the whole step is skipped.
  if (S.PlateCount == O.PlateCount && std::fabs(dLastRate) < kStep9LastRateGap &&
      QuotBelow(std::fabs(S.LastPlateBoxArea() - O.LastPlateBoxArea()),
                std::min(S.LastPlateBoxArea(), O.LastPlateBoxArea()), kStep9BoxAreaRel)) {
    // Raises the tolerance factor when this record's last nested box is more than twice as high as
    // the other's. With f = 0.01 and h = 3 it becomes (0.01 + 0.015) × sqrt(3 / 1.5), about 0.035.
    auto g = [&](double f) {
      if (S.LastPlateNestedBoxHeight > kStep9TallFactor * O.LastPlateNestedBoxHeight &&
          O.LastPlateNestedBoxHeight > kStep9TallFloor && h)
        return (f + kStep9TallSlope * *h) * std::sqrt(*h / kStep9TallScale);
      return f;
    };
    auto remnant = [&](double tol) { return 11 * Sign(S.CompareRemnant(O, tol)); };
    if (S.BoundBoxRate > kStep9CaseBBoxRate && absB < kStep9CaseBBoxGap &&
        (e < kStep9CaseBLastBoxAbs ||
         QuotBelow(e, std::min(S.LastPlateBoxRate, O.LastPlateBoxRate), kStep9CaseBLastBoxRel))) {
      // Case B.
      const double f = (absB < kStep9CaseBTightBoxGap && e < kStep9CaseBTightLastBox) ? kStep9CaseBTightF : kStep9CaseBF;
      // The tolerance grows with the gap in last-plate box rates: e = 4 and a factor of 0.012 give
      // 0.048. CompareRemnant clamps it, so e = 0 still leaves a small tolerance. A zero verdict
      // falls through to the next test.
      if (const std::int32_t r = remnant(g(f) * e); r != 0) return r;
      if (e < kStep9CaseBAreaLastBox && Within(h, kStep9CaseBAreaHLo, kStep9CaseBAreaHHi)) {
        const double dr = S.GetLastPlateRemnantArea() - O.GetLastPlateRemnantArea();
        if (std::fabs(dr) > kStep9CaseBAreaAbs && QuotAbove(std::fabs(dr), S.LastPlateBoxArea(), kStep9CaseBAreaRel))
          return dr > 0 ? 11 : -11;
      }
    } else if (absB < kStep9CaseABoxGap && QuotBelow(absB, S.BoundBoxRate, kStep9CaseABoxRel) && S.PlateKinds == 1) {
      // Case A, nearly equal bound-box rates.
      if (const std::int32_t r = remnant(g(kStep9CaseAF) * e); r != 0) return r;
    } else if (absB < kStep9CaseAWideBoxGap && S.PlateKinds == 1 && Within(h, kStep9CaseAHLo, kStep9CaseAHHi)) {
      // Case A, wider bound-box gap.
      if (const std::int32_t r = remnant(kStep9CaseAWideF * e); r != 0) return r;
    }
  }

  // 10. Priority usage (rule 14).
  const double dPriority = S.PriorityUsageRate - O.PriorityUsageRate;
  if (S.LastPartCount == O.LastPartCount && absB < kStep10BoxGap && S.PlateKinds > 1 &&
      std::fabs(dPriority) > b + (Better ? kStep10BetterMargin : kStep10CompareMargin))
    return 14 * Sign(dPriority);

  // 11. Bound-box rate: the lower one wins (rule 8).
  if (Better) {
    // bSigned is the other rate minus this one, so a positive sign means this record has the lower
    // rate and wins.
    if (b > kStep11BetterBoxAbs) return 8 * Sign(bSigned);
  } else if (absB > kStep11CompareBoxAbs &&
             QuotAbove(absB, std::max(S.BoundBoxRate, O.BoundBoxRate), kStep11CompareBoxRel)) {
    return 8 * Sign(bSigned);
  }

  // 12. Last-plate part counts (rules 9 and 10); BetterThan breaks a tie by the shared cut length.
  if (S.LastPartCount == O.LastPartCount) {
    if (!Better) return 0;
    const double dCommon = S.CommonedLength - O.CommonedLength;
    // Without a clearly longer shared cut the answer is negative, so a record is not better than
    // an equal one.
    return (std::fabs(dCommon) > kStep12CommonLength && dCommon > 0) ? 12 : -12;
  }
  // Total part counts are equal once step 8 is passed. With one plate more parts on it win; with
  // several, fewer parts on the last plate win.
  if (S.PlateCount == 1) return 9 * Sign(S.LastPartCount - O.LastPartCount);
  return 10 * Sign(O.LastPartCount - S.LastPartCount);
}

// Answers 1 when this record's remnant is larger by enough, -1 when the other's is, and 0 when the
// gap is too small to judge.
std::int32_t TOneResult::CompareRemnant(const TOneResult& Other, double Tol) const {
  const TOneResult& S = *this;
  const TOneResult& O = Other;
  const double ra = S.GetLastPlateRemnantArea();
  const double rc = O.GetLastPlateRemnantArea();
  if (ra < 1e-12 || rc < 1e-12) return 0;
  const double a = std::fabs(ra);
  const double c = std::fabs(rc);
  const double d = std::fabs(a - c);
  // Equal areas give -1 here, but it is never returned for them, because each path that uses it
  // first requires a positive gap.
  const std::int32_t larger = a > c ? 1 : -1;
  const std::optional<double> h = Quot(S.LastPlateNestedBoxHeight, O.LastPlateNestedBoxHeight);
  const double big = std::max(a, c);
  // The gap must exceed 1 % of the larger remnant, capped at 500: 400 for a remnant of 40,000, and
  // 500 for one of 80,000.
  if (d > std::min(kRemAbsCap, big / kRemRelShare) && big > kRemBigArea) {
    const double t = std::min(kRemTolMax, std::max(kRemTolMin, Tol));
    double base = std::min(a, c);
    const double p = S.LastPlateRate / 100.0;
    // Ratio of used to free share of the last plate. At a rate of 30 it is 0.3 / 0.7 = 0.43, so a
    // base of 9,000 shrinks to about 3,857 and the same gap counts for more. From roughly 44.4 %
    // upwards the base is left alone. The floor on the free share avoids division by zero at 100
    // %.
    const double q = p / std::max(1.0 - p, kRemRateFloor);
    if (q < kRemRateScale) base *= q;
    if (base > kRemBaseFloor && d / base > t) return larger;
    // The tests below use finer limits and hold only for nested boxes of similar height, so a
    // height ratio outside 0.5 to 2 ends in a tie.
    if (Outside(h, kRemHLo, kRemHHi)) return 0;
    // A larger base allows a finer limit: with t = 0.08 a gap above 5 % is enough.
    if (base > kRemMidBase && d / base > std::max(kRemMidTolShare * t, kRemMidRel)) return larger;
    if (base <= kRemLargeBase || t >= kRemLargeTolCap) return 0;
    // Reached only with a base above 12,000 and t below 0.06. With t = 0.05 the limit is 4.25 %.
    if (d / base > std::max(kRemLargeTolShare * t, kRemLargeRel)) return larger;
    return 0;
  }
  // For small remnants or small gaps the other figures must almost coincide before the remnant may
  // decide. With 1,000,000 of placed area the gap must exceed 150.
  if (d > kRemSmallAbs && QuotAbove(d, S.NestedTotalArea, kRemSmallRel) &&
      std::fabs(S.BoundBoxRate - O.BoundBoxRate) < kRemSmallBoxGap && Within(h, kRemHLo, kRemHHi) &&
      S.PlateKinds == 1)
    return larger;
  return 0;
}

// A shorter ladder than Rank, with plain 1, 0 and -1 answers: completion, then area or plate
// count, then the last plate's rate, then the extent of its nested box.
std::int32_t TOneResult::CompareWithCloudEngineResult(const TOneResult& Other) const {
  const TOneResult& S = *this;
  const TOneResult& O = Other;
  if (S.Completed != O.Completed) return S.Completed ? 1 : -1;
  if (!S.Completed) {
    // The divisor is at least 1, so an empty other record causes no division by zero. Multi-plate
    // records within 1 % go on to the last-plate tests.
    const double rel = std::fabs(S.NestedTotalArea - O.NestedTotalArea) / std::max(1.0, O.NestedTotalArea);
    if (rel > kCloudAreaRel || (S.PlateCount == 1 && O.PlateCount == 1))
      return S.NestedTotalArea > O.NestedTotalArea ? 1 : -1;
  } else if (S.PlateCount != O.PlateCount) {
    return S.PlateCount < O.PlateCount ? 1 : -1;
  }
  if (std::fabs(S.LastPlateRate - O.LastPlateRate) > kCloudLastRateGap)
    return O.LastPlateRate > S.LastPlateRate ? 1 : -1;
  double x;
  // Heights within 10 % are treated as equal and only widths are compared: 100 against 105 differs
  // by 4.8 %. Otherwise width times height is compared, so that a narrow but taller box is not
  // judged by width alone.
  if (std::fabs(S.LastPlateNestedBoxHeight - O.LastPlateNestedBoxHeight) /
          std::max(1.0, O.LastPlateNestedBoxHeight) <
      kCloudHeightRel) {
    x = std::fabs(std::fabs(S.LastNestedWidth) - std::fabs(O.LastNestedWidth)) /
        std::max(1.0, std::fabs(O.LastNestedWidth));
  } else {
    const double sp = S.LastNestedWidth * S.LastPlateNestedBoxHeight;
    const double op = O.LastNestedWidth * O.LastPlateNestedBoxHeight;
    x = std::fabs(std::fabs(sp) - std::fabs(op)) / std::max(1.0, std::fabs(op));
  }
  if (x <= kCloudWidthRel) return 0;
  // The measure above only decides whether the difference matters; the winner is the record with
  // the smaller width.
  return O.LastNestedWidth > S.LastNestedWidth ? 1 : -1;
}

}  // namespace quorvan
