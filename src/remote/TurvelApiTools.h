// The small computations the remote nesting exchange shares: the remote time budget, the usable
// region of a plate, the angle by which plates are turned for the remote service, and the run
// folders with their deletion.
//
// Contract of the unit:
// - EvaluateNestTimeOf is pure: K part kinds give ext = 30 + (K × 3) div 100. With NestTime > 0
//   (minutes) the budget is NestTime × 60 − ext. Otherwise A is the summed amount, V the summed
//   outer-ring vertex count (of each part's first outline) times the amount, v = V div A, and
//   t = Floor(K × log10(A) × log4(v)) with each logarithm in single precision and the product in
//   double; t − ext is clamped to [FMinNestTime, FMaxNestTime] (15, 150). A ≤ 0 or v < 1 (no
//   logarithm) gives the minimum, 15. The budget is Ceil(t × OptimizeCount / 9.0). The wait of a
//   remote run is budget + ext (exactly NestTime × 60 with a minute limit).
// - EvaluateNestTime does the same and publishes the figures in the atomics FMaxNestTime,
//   FMinNestTime and FExtTime (0 until the first call, as after load); callers that need their own
//   ext take it from EvaluateNestTimeOf, never from the shared atomics.
// - GetOneOffsetPolygon shrinks a polygon by distance (mitre join, kind 2, angle 2° in radians) and
//   answers a copy of the first piece, or none. GetAvailableSpace: a space whose output outline is
//   one axis-parallel rectangle with DiffGapDist has its four sides moved in by the side gaps
//   (side gaps that meet or cross leave none); every other space is shrunk by GapDist. None when nothing is left or
//   the space has no outline.
// - CalcPlateRotation: directions 0 and 3 give 0, 1 and 6 give π/2, 4 and 7 give π, every other
//   value 3π/2.
// - MakeRunFolder makes a new folder of a unique name inside the work folder (mode 0700, never an
//   existing entry) and answers its path; the work folder itself must be an existing directory and
//   is never deleted. ClearAndDeleteDir removes a folder and everything in it without following
//   any symbolic link (a link is removed as an entry, its target stays); a folder that does not
//   exist is left alone. Failures raise ENestError "Delete File Error!" or "Remove Dir Error!".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "platform/geometry/Polygon2D.h"

namespace quorvan {

struct TNestTimeEvaluation {
  std::int32_t Budget = 0;  // seconds for the remote service
  std::int32_t Ext = 0;     // seconds kept back and added to the wait
};

class TTurvelApiTools {
 public:
  static std::atomic<std::int32_t> FMaxNestTime;
  static std::atomic<std::int32_t> FMinNestTime;
  static std::atomic<std::int32_t> FExtTime;

  static constexpr std::int32_t MaxNestTime = 150;
  static constexpr std::int32_t MinNestTime = 15;
  static constexpr std::int32_t BaseExtTime = 30;

  static void InitializeNestTime();
  static TNestTimeEvaluation EvaluateNestTimeOf(const TINestPartList& Parts, const TNsParam& Param);
  static std::int32_t EvaluateNestTime(const TINestPartList& Parts, const TINestSpaceList& Spaces,
                                       const TNsParam& Param);
  // Stores the bounds and Evaluation's ext in the exported atomics.
  static void PublishNestTime(const TNestTimeEvaluation& Evaluation);

  static std::unique_ptr<TVHPolygon> GetOneOffsetPolygon(const TVHPolygon* Polygon, double Distance);
  static std::unique_ptr<TVHPolygon> GetAvailableSpace(INestSpace& Space);
  static double CalcPlateRotation(std::int32_t Direction);

  static std::string MakeRunFolder(const std::string& WorkFolder);
  static void ClearAndDeleteDir(const std::string& Folder);
};

}  // namespace quorvan
