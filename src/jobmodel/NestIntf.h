// The value types the host and every nester share: the process-wide nesting limits, the nesting
// parameter record TNsParam with its defaults and its JSON form, the per-part parameters
// TNsPartParam, the per-plate parameters TNsPlateParam with the margin record TPlateGapRec, and the
// named parameter set TNsMaterial. All records are plain values, copied by assignment; texts are
// UTF-8.
//
// Contract of this layer where the host leaves it open:
// - A new TNsParam starts with AutoRefresh, ContinueNest and CoedgeAll false and NestPriority -1
//   (priorities off); every other field holds its Default value. Default itself leaves those four
//   alone.
// - The JSON form holds 40 members under the field names, always all 40 when written. When read,
//   Default runs first and then every member that is present is taken through the JSON model's
//   typed getters (see platform/json/SuperObject.h: numbers convert among themselves, other
//   mismatches give false, 0, 0.0 or ""); a member that is absent keeps its Default value (the four
//   fields Default leaves alone keep the value the record held). Integer members beyond the 32-bit
//   range are saturated to it; the three Byte members keep the low byte of the integer read.
//   TestLog, PlateGapDist and the five progress texts are never written or read: reading leaves
//   them at their defaults, so a PlateGapDist other than 1.0 does not survive a round trip.
// - ReadFromSuperObject raises ENestError on a missing reference or a value that is not an object;
//   ToSuperObject raises ENestError when a Double field is not finite (JSON cannot hold it).
// - The seven limits are atomics, so threads may read them while the host sets them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json/SuperObject.h"
#include "platform/log/TestLog.h"

namespace quorvan {

// Smallest plate margin, for the host.
inline constexpr double MinPlateGapDist = 0.1;

// Process-wide limits (20, 2000, 99999, 999, 9999, 9999, 9999 at start).
int32_t MAX_NestPriority();
int32_t MaxNestPartCount();
int32_t MaxNestPartAmount();
int32_t MaxNestPlateCount();
int32_t MaxNestPlateAmount();
int32_t MaxNestResultCount();
int32_t MaxNestResultAmount();
// Stores Min(100, value); no lower bound.
void SetMax_NestPriority(int32_t value);
// The others store the value unchanged.
void SetMaxNestPartCount(int32_t value);
void SetMaxNestPartAmount(int32_t value);
void SetMaxNestPlateCount(int32_t value);
void SetMaxNestPlateAmount(int32_t value);
void SetMaxNestResultCount(int32_t value);
void SetMaxNestResultAmountValue(int32_t value);

// The nesting parameter record: 47 fields in their declared order.
struct TNsParam {
  bool AutoRefresh;                 // host option, carried
  bool ContinueNest;                // continue an earlier nesting on plates that hold parts
  std::string StrategyName;         // name of the chosen strategy
  int32_t StrategyLevel;            // 0 is the reduced level
  int32_t AngleStep;                // rotation step of parts, degrees
  int32_t RotStep;                  // rotation step, degrees
  bool IsViewCw90;                  // host option, carried
  bool IsUdfRatio;                  // host option, carried
  bool AutoGroup;                   // form part groups automatically
  bool UseOptimizer;                // use the optimiser
  int32_t OptimizeCount;            // optimisation effort
  int32_t MaxNestResultCount;       // most plate kinds in a result
  bool CanCoedge;                   // common-edge cutting allowed
  bool CoedgeAll;                   // common edges for all parts
  double CoedgeMinLength;           // shortest common edge
  int32_t CoedgeType;               // common-edge kind
  double CoedgeGap;                 // common-edge gap
  int32_t MaxCommonCount;           // 2 selects the standard common-edge mode
  bool IsAutoTest;                  // test mode: test-log lines, final collision check
  bool CheckCollision;              // check the result for collisions
  TTestLogger* TestLog;             // logger of the test mode; borrowed, never freed
  bool AutoRecommendation;          // recommend plates
  int32_t AlterableSize;            // negative: plate sizes fixed; 0 or more: length may vary
  double MinSize;                   // smallest alterable plate size
  double MaxSize;                   // largest alterable plate size
  double SizeStep;                  // step of alterable plate sizes
  int32_t RecommendLevel;           // level of plate recommendation
  bool CheckSafeGap;                // check the safety gap of common-edge layouts
  bool MinimizeSuite;               // minimise the number of plate suites
  bool UdfGroupFirst;               // place user-defined groups first
  bool ScrapFirst;                  // scrap-first mode
  int32_t IterationLimit;           // most optimisation iterations
  int32_t NestTime;                 // time limit in minutes; below 1 means none
  int32_t NestPriority;             // negative: priorities off; 0 or more: by priority classes
  int32_t NestDemand;               // demand setting of the plate recommendation
  uint8_t NestDirection;            // nesting direction code
  uint8_t AnotherDirection;         // orientation code of the second pass (8 and above: none)
  bool SmartDirection;              // allow the automatic second pass
  uint8_t UserChosenDirection;      // direction code chosen by the user
  bool MirrorNest;                  // mirror parts
  double PartGapDist;               // spacing between parts
  double PlateGapDist;              // margin to the plate's edge
  std::string SInitHint;            // progress text at start
  std::string SRecommendationSuccess;  // progress text after a plate recommendation
  std::string SOptimize;            // progress template: iteration number
  std::string SPlaced;              // progress template: placed count
  std::string SProgressNestInfo;    // progress template: plate count and mean usage in percent

  TNsParam();

  // Fills every field but AutoRefresh, ContinueNest, CoedgeAll and NestPriority with its default.
  void Default();
  // A new JSON object with the 40 members of the JSON form, in their order.
  ISuperObject ToSuperObject() const;
  // Default, then the members present in json (see the contract above).
  void ReadFromSuperObject(const ISuperObject& json);

  // Orientation codes: odd codes mirror; 0..7 add 0, π/2, 3π/2, π, π, 3π/2, π/2, 0; 8 and above 0.
  static bool GetAdditionalMirror(uint8_t code);
  static double GetAdditionalRadian(uint8_t code);
  // The gap of the final collision test of a layout: min(0.06, max(0.03, PartGapDist / 2)).
  static double CollisionGap(double PartGapDist);

  // Common edges for some parts only: CanCoedge without CoedgeAll.
  bool CoedgePartly() const;

  bool operator==(const TNsParam&) const = default;
};

// The parameters of one input part.
struct TNsPartParam {
  int32_t MaxRotationCount = 3;  // rotation count limit of the part
  double GapDist = 1.0;          // spacing of this part
  bool Locked = false;           // the part is locked
  int32_t Priority = 5;          // -1 keeps the part out of the job
  bool DisableCoedge = false;    // no common edges for this part
  bool NotFreeRotate = false;    // no free-angle rotation
  int32_t AmountAvail = 0;       // amount available
  bool NoInnerNest = false;      // nothing may be nested in its holes
  bool MirrorNest = true;        // mirror nesting allowed for the part
  int32_t NestPriority = 1;      // nest priority class of the part

  void Default();
  bool operator==(const TNsPartParam&) const = default;
};

// The margins of one plate. A bare record starts all zero (no margins).
struct TPlateGapRec {
  bool DiffGapDist = false;  // the four sides have their own margins
  double GapDist = 0.0;      // the one margin used when DiffGapDist is false
  double LGapDist = 0.0;     // left, right, bottom and top margins used when DiffGapDist is true
  double RGapDist = 0.0;
  double BGapDist = 0.0;
  double TGapDist = 0.0;

  // The margin that applies on each side: its own with DiffGapDist, else the one margin.
  double Left() const { return DiffGapDist ? LGapDist : GapDist; }
  double Right() const { return DiffGapDist ? RGapDist : GapDist; }
  double Bottom() const { return DiffGapDist ? BGapDist : GapDist; }
  double Top() const { return DiffGapDist ? TGapDist : GapDist; }

  bool operator==(const TPlateGapRec&) const = default;
};

// The parameters of one plate; a new record holds the Default values.
struct TNsPlateParam {
  TPlateGapRec PlateGap;
  int32_t AlterableSize;  // negative: the plate's size is fixed

  TNsPlateParam();
  // Uniform margins of 1.0 (the four sides 1.0 too), AlterableSize -1.
  void Default();
  // Uniform margin 0.0; nothing else changes.
  void SetZero();
  // Whether this plate's margins equal other's, each pair within tolerance.
  bool IsSameGap(const TPlateGapRec& other, double tolerance) const;

  bool operator==(const TNsPlateParam&) const = default;
};

struct TNsCADParam {
  double CompensationSize = 0.0;

  bool operator==(const TNsCADParam&) const = default;
};

// A named parameter set; a new one holds the Default values and a zero CADParam.
struct TNsMaterial {
  int32_t ID;
  std::string Name;
  TNsParam NestParam;
  TNsCADParam CADParam;

  TNsMaterial();
  // ID -1, Name "_Default", NestParam by its Default; CADParam stays as it was.
  void Default();

  bool operator==(const TNsMaterial&) const = default;
};

}  // namespace quorvan
