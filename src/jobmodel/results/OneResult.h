// The figures of one layout (TOneResult) and the ranking of two layouts.
//
// A TOneResult summarises a complete or partial layout: completion, usage, plate and part counts,
// areas and the figures of the last used plate. Two rankings exist side by side: CompareTo answers
// a signed rule number (positive: this record is better; its absolute value names the deciding
// rule; 0: they rank equal) and orders the branch heaps and the host's comparisons; BetterThan
// answers whether this record replaces the other as the best layout. The record is also the
// host's result-summary service (INestResultInfo): its one-line text form is what the host stores
// and reads back.
//
// Contract of the unit:
// - Areas are square model units, rates percentages (0 to 100), heights and widths model units.
// - Text form. ToString writes the seventeen figures with the pattern
//   "Completed: %d; UsageRate: %.3f; AABBRate: %.3f; NestedTotalArea: %.3f; LPartCt: %d;
//   LPRate: %.3f; LPBoxRate: %.3f; PlateKinds: %d; PlateCount: %d; PartCount: %d;
//   LRemArea: %.3f; PriRate: %.3f; TPArea: %.3f; LPArea: %.3f; LPHt: %.3f; Heaus: %d; LWd: %f"
//   (one line, no line break), with "." as the decimal separator whatever the locale.
//   Reading cuts the text into number tokens: a token starts at a digit, a "." or a "-" that is
//   directly followed by a digit or a "."; it ends before the next ";" (or at the end of the
//   text); blanks around it are dropped. So negative figures come back negative. Fewer than 10
//   tokens write "May be Error Input String!!!" to the error log and give a default record. A
//   token that does not convert as a whole, or an integer token beyond the 32-bit range, raises
//   ENestError "'<token>' is not a valid integer value" or "'<token>' is not a valid floating
//   point value".
// - Quotients. Every ratio test of the rankings divides through one helper: a test whose divisor
//   is not above 1e-12 does not apply (it is false, and a step that rests on it does not decide),
//   so a record with a zero area or height never fails a comparison and never feeds a NaN into a
//   branch. "h within [x, y]" is a closed range test with tolerance 1e-6 on
//   h = this.LastPlateNestedBoxHeight / other.LastPlateNestedBoxHeight.
// - PlateAvgArea is LastPlateArea when fewer than two plate kinds are used or at most one plate.
// - Threads: a record is filled by one thread and may then be read (ranked, printed) by several.
//   The only value a read may write is the cached remnant area, an atomic.
// - Ownership: the record owns its remnant polygon and both dictionaries; the plates it names in
//   PlateCopyInfo are borrowed. A record handed to the host as INestResultInfo is owned by a
//   std::shared_ptr; the package holds its own records by std::unique_ptr.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "containers/Dictionary.h"
#include "jobmodel/HostIntf.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/Interface.h"

namespace quorvan {

class TNestPlate;

// The copies of one plate used by a layout and the object that holds them.
struct TCopyInfo {
  std::int32_t Amount = 0;
  void* Node = nullptr;  // borrowed

  TCopyInfo() = default;
  TCopyInfo(std::int32_t AAmount, void* ANode) : Amount(AAmount), Node(ANode) {}
};

class TOneResult : public TInterfacedObject, public INestResultInfo {
 public:
  TOneResult();
  ~TOneResult() override = default;

  // A new record with Source null and the summary figures copied (not LastDecideCount,
  // CommonedLength, AvgUsageRate, NestMode, the remnant polygon or the dictionaries).
  std::unique_ptr<TOneResult> CloneInfo() const;

  // --- Text form ---
  std::string ToString() override;
  std::string ToString() const;
  // A new record read from the text form (see the header comment).
  static std::unique_ptr<TOneResult> ParseFromString(const std::string& Text);
  // INestResultInfo: ParseFromString as a counted reference.
  std::shared_ptr<INestResultInfo> CreateFromString(const std::string& Text) override;
  // With at least 14 numbers: Area := number 13 (TPArea), Count := number 9 (PlateCount, an
  // integer), true. With fewer: false, both untouched.
  static bool GetPlateUsedInfo(const std::string& Text, double& Area, std::int32_t& Count);

  // --- Rankings ---
  // The signed number of the deciding rule (positive: this record is better), 0 for equal.
  std::int32_t CompareTo(const TOneResult& Other) const;
  // INestResultInfo: CompareTo with the record behind Other; ENestError when Other is no
  // TOneResult.
  std::int32_t CompareWith(INestResultInfo& Other) override;
  // Whether this record is better than Other.
  bool BetterThan(const TOneResult& Other) const;
  // Ranks the last-plate remnants: 1 when this one's is larger in a way that counts, −1 when the
  // other's is, else 0.
  std::int32_t CompareRemnant(const TOneResult& Other, double Tol) const;
  // Ranks this record against a remote service's result: 1 when this one is better, −1, or 0.
  std::int32_t CompareWithCloudEngineResult(const TOneResult& Other) const;

  // --- Derived figures ---
  double LastPlateBoxArea() const { return LastPlateArea * LastPlateBoxRate / 100.0; }
  double UsageRateStd() const;
  double PlateAvgArea() const;
  // The rate stored under a plate size code, −1.0 when none.
  double PlateUsageRate(std::int64_t Code) const;
  // The copies stored for the plate, 0 when none.
  std::int32_t GetPlateCount(const TNestPlate* Plate) const;
  // NestedRemnantArea / NestedTotalArea; 1.0 when NestedTotalArea is not above 1e-12.
  double NestedRemnantRatio() const;
  // Whether a second pass in the other direction may pay.
  bool NeedAnotherDirection() const;
  // The remnant area: with the cache below 1e-12 and a remnant of at least one loop, the cache
  // becomes the remnant's absolute area first.
  double GetLastPlateRemnantArea() const;
  // Stores V only when V > 0.
  void SetLastPlateRemnantArea(double V);

  // --- Figures ---
  void* Source = nullptr;  // borrowed: the object the figures were taken from
  void* Head = nullptr;    // borrowed: link kept for the code that files results
  bool Completed = false;
  double NestedTotalArea = 0.0;
  double NestedRemnantArea = 0.0;
  double UsageRate = 0.0;
  double BoundBoxRate = 0.0;
  std::int32_t LastPartCount = 0;
  std::int32_t LastDecideCount = 0;
  double LastPlateRate = 0.0;
  double LastPlateBoxRate = 0.0;
  std::int32_t PlateKinds = 0;
  std::int32_t PlateCount = 0;
  std::int32_t PartCount = 0;
  std::int32_t PartKinds = 0;
  double CommonedLength = 0.0;
  double TotalPlateArea = 0.0;
  double LastPlateArea = 0.0;
  double LastPlateNestedBoxHeight = 0.1;
  double LastNestedWidth = 0.0;
  TVHPolygon LastPlateRemnant;
  double PriorityUsageRate = 0.0;
  double AvgUsageRate = 0.0;
  std::int32_t NestMode = 0;
  std::int32_t MainHeauristics = 0;
  TDictionary<std::int64_t, double> PlatesRate;
  TDictionary<const TNestPlate*, TCopyInfo> PlateCopyInfo;

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  // The ranking ladder shared by CompareTo (Better false) and BetterThan (Better true): the
  // signed deciding rule; in the BetterThan walk only its sign counts.
  std::int32_t Rank(const TOneResult& O, bool Better) const;

  mutable std::atomic<double> FLastPlateRemnantArea{0.0};
};

}  // namespace quorvan
