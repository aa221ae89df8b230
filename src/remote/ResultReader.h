// The remote result reader: the result file the remote client leaves becomes the package's own
// result, measured with the same summary figures as a local one.
//
// Result file: {"Result": [{"PlateId": i, "NestedParts": [{"PartId": j, "XTrans": x, "YTrans": y,
// "Rotation": radians}, ...]}, ...], "SolidEdgeStartTime": "yyyymmddhhnnss", "SolidEdgeEndTime":
// ...}. A placement is the part outline turned about the origin, then moved, in the coordinates of
// the turned plate region of the task.
//
// Contract of the unit:
// - The file is outside input. It is opened without following a link, must be a regular file of at
//   most MaxRemoteResultBytes and is parsed strictly. ReadNestResultFromJson raises ENestError
//   naming the fault when: a key is missing or of the wrong kind, an index is out of range, a
//   number is not finite, "Result" is empty, a part is placed more often than its amount, a space
//   is used by more plate results than the amounts of its entries in the space list allow, a
//   plate's layout collides or leaves the plate (TNestedPlateResult::CheckCollision with
//   TNsParam::CollisionGap(PartGapDist)), a time stamp is shorter than 14 characters or
//   has non-digits, or the last plate has no usable region.
// - CornerAlign turns every placement back by −CalcPlateRotation(NestDirection) about the origin
//   (TGeometryUtils::CalcEqualRotateAndTrans); on a space whose output outline is one axis-parallel
//   rectangle it then moves the layout's box into the corner of the plate shrunk by its gaps that
//   the direction names (0, 1: top-left; 2, 3: bottom-left; 4, 5: bottom-right; 6, 7: top-right);
//   any other direction gets no shift.
// - Remote run time: the difference of the two stamps in seconds; when either date is no calendar
//   date, the time-of-day difference modulo 86400.
// - Each plate result has amount 1 and, with CoedgeAll and no CheckSafeGap, one common-edge group
//   of all its parts. The summary (CalcOneResult): Completed, NestedTotalArea, LastPlateRate (a
//   percentage of the last plate's usable region), PlateCount, PartCount, and the last plate's
//   layout width and height (swapped when the plate was turned by a quarter).
// - Bounding boxes of turned outlines are cached per part and local angle. The reader runs on one
//   thread; the result it returns belongs to the caller. A part listed twice raises in the
//   constructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestResult.h"
#include "jobmodel/results/OneResult.h"
#include "platform/geometry/Rect2D.h"

namespace quorvan {

inline constexpr std::uint64_t MaxRemoteResultBytes = 64ull << 20;

// Seconds from the start to the end stamp (see the contract).
std::int64_t RemoteRunSeconds(const std::string& Start, const std::string& End);

class TJsonToNestResultReader {
 public:
  using TJson = nlohmann::json;

  TJsonToNestResultReader(std::string Path, const TINestPartList& Parts, const TINestSpaceList& Spaces,
                          const TNsParam& Param);

  std::unique_ptr<TNestResult> ReadNestResultFromJson(std::int32_t& RemoteSeconds);

  TNestedPartResultList SOToNestedParts(const TJson& Array);
  TNestedPartResultPtr SOToNestedPart(const TJson& Object);
  void CornerAlign(TNestedPartResultList& Parts, INestSpace& Space);
  TRect2D PartBoundBoxOfRad(INestPart& Part, double Rad);
  TRect2D NestedPartBoundBox(const TNestedPartResult& Part);
  TRect2D NestedPartsBoundBox(const TNestedPartResultList& Parts);
  std::int32_t CalcAllPartAmount() const;
  double CalcPlateNestedArea(const TNestedPlateResult& Plate) const;
  double CalcAllNestedArea(const TNestResult& Result) const;
  std::unique_ptr<TOneResult> CalcOneResult(const TNestResult& Result);

 private:
  std::int32_t PartIndex(const INestPart* Part) const;

  std::string FPath;
  TINestPartList FParts;
  TINestSpaceList FSpaces;
  TNsParam FParam;
  std::unordered_map<const INestPart*, std::int32_t> FPartToIdDict;
  std::vector<std::unordered_map<std::int32_t, TRect2D>> FRadBoundBoxDicts;
  std::unordered_map<const INestPart*, double> FPartToAreaDict;
};

}  // namespace quorvan
