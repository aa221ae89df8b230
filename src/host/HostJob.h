// The job of the command-line host: the parts and plates of a job file as the host objects the
// package nests (THostPart implements INestPart, THostSpace implements INestSpace), the nesting
// parameters and the preset placements.
//
// Job file (JSON object):
// - "param" (optional object): members of the parameter record's JSON form, applied over its
//   defaults; a member that is no parameter, or of the wrong kind, is bad input. The progress
//   texts of the record (SInitHint, SOptimize, SPlaced, ...) are the host's own English ones.
//   The host's own default: a job whose "param" gives no "OptimizeCount" nests with
//   HostOptimizeCount (8) improvement cycles, so that a run spends its time budget (the record's
//   own default stays 1); a job lowers it with e.g. "param": {"OptimizeCount": 1}. Likewise a
//   job whose "param" gives no "NestTime" nests a run of S seconds with the engine's minute limit
//   HostNestTime(S) (see host/RunNest.h); a job that gives one keeps it ("NestTime": -1: no
//   minute limit, the cycles end once their budget is spent).
// - "plates" (array): {"shape": {"width", "height"} | {"outer", "holes"}, "amount": integer >= 0
//   (identical sheets that all take the one layout nested for this plate; 0: the plate is not
//   offered; no more sheets are offered than the largest part amount can fill),
//   margins as "PlateGap": {"DiffGapDist", "GapDist", "LGapDist", "RGapDist", "BGapDist",
//   "TGapDist"} or the same members directly on the plate, "AlterableSize", "Continue"}. Absent
//   fields keep the plate record's defaults (every margin 1, AlterableSize -1).
// - "parts" (array): {"id": integer or string (unique), "name", "outline": {"outer": [[x, y], ...],
//   "holes": [[[x, y], ...], ...]} or "dxf": file path relative to the job file, "amount": integer
//   >= 0, and the part record's fields (MaxRotationCount, GapDist, Locked, Priority, DisableCoedge,
//   NotFreeRotate, AmountAvail, NoInnerNest, MirrorNest, NestPriority)}.
// - "preset" (optional array): {"part": id, "plate": index into "plates", "x", "y", "rotation"
//   (degrees), "mirrored"}. A preset places one copy on each sheet of its plate, out of the part's
//   amount; the engine nests the copies left.
// Ranges, outline and preset rules: host/JobChecks.h (the engine's range is the limit).
// Rings may run either way and may repeat their first point at the end; they are stored closed,
// outer rings counter-clockwise and holes clockwise. Unknown members are bad input.
//
// Bad input raises EJobError whose text names the place and the field, e.g.
//   parts[2] (id "L40"): amount: expected an integer >= 0
// Host objects answer concurrently (their data is fixed once read). A part's engine geometry
// (GetGeometricPack) is none until BuildGeometry made it on the engine of the run: one engine part
// with the part's line-arc and polygon outlines at the origin; it must be built before nesting
// starts and outlives the run's use of it with the part.
// BuildGeometry also makes the part's mirrored twin (GetMirrorPart): a part of its own whose
// outlines are the part's mirrored in y (y -> -y, rings turned back to counter-clockwise outer and
// clockwise holes) with its own engine geometry, the same id, index, amount and parameters, no twin
// of its own, and the part as its source, so that results name the job part and mark the copy
// mirrored. The package shares the amount between part and twin. The twin holds its part weakly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/EngineIntf.h"
#include "engine/GeometricPack.h"
#include "jobmodel/HostIntf.h"
#include "jobmodel/NestIntf.h"
#include "platform/geometry/LABPolygon.h"
#include "platform/geometry/Polygon2D.h"
#include "platform/rtl/NestError.h"

namespace quorvan {

// The optimisation effort the host sets where a job's "param" gives no "OptimizeCount".
inline constexpr std::int32_t HostOptimizeCount = 8;

// Bad input in a job file.
class EJobError : public ENestError {
 public:
  using ENestError::ENestError;
};

class THostPart : public TInterfacedObject, public INestPart {
 public:
  std::unique_ptr<TVHPolygonList> GetShape() override;
  // The copies left to nest: the amount less the copies the presets place.
  std::int32_t GetAmount() override { return FAmount - FPresetCopies; }
  TNsPartParam GetPartParam() override { return FParam; }
  std::shared_ptr<INestPart> GetSource() override;
  std::shared_ptr<INestPart> GetMirrorPart() override { return FMirrorTwin; }
  TNestGeometricPack* GetGeometricPack() override { return FPack.get(); }
  // The engine part of BuildGeometry (none before), with the true arcs of the outline.
  std::shared_ptr<IENestPart> GetEnginePart() override {
    return FEnginePart ? NoRefShared<IENestPart>(FEnginePart.get()) : nullptr;
  }
  // Makes the engine geometry on the engine (replacing an earlier one), and the mirrored twin with
  // its own geometry.
  void BuildGeometry(TNestEngine& engine);

  std::int32_t FIndex = 0;       // position in the job's "parts"
  nlohmann::json FId;            // the job's id (integer or string)
  std::string FName;
  TVHPolygon FOutline;           // polygon form (arcs chorded)
  TLABHPolygon FLabOutline;      // line-arc form (true arcs)
  std::string FDxfFile;          // the DXF file the outline was read from (the job's folder joined), or empty
  std::int32_t FAmount = 0;       // copies in all, the presets' included
  std::int32_t FPresetCopies = 0;
  TNsPartParam FParam;

 protected:
  bool Implements(const TGUID& iid) const override;

 private:
  void BuildOwnGeometry(TNestEngine& engine);

  std::unique_ptr<TNeNestPart> FEnginePart;  // declared before the pack that refers to it
  std::unique_ptr<TNestGeometricPack> FPack;
  std::shared_ptr<THostPart> FMirrorTwin;    // none on a twin and before BuildGeometry
  std::weak_ptr<THostPart> FTwinOf;          // on a twin: the part it mirrors
};

class THostSpace : public TInterfacedObject, public INestSpace {
 public:
  std::unique_ptr<TVHPolygon> GetShape() override { return std::make_unique<TVHPolygon>(FOutline); }
  TNsPlateParam GetPlateParam() override { return FParam; }
  std::shared_ptr<INestSpace> GetSource() override;
  // The repeat count offered: the amount, but no more sheets than the largest part amount fills.
  std::int32_t GetAmount() override { return std::min(FAmount, FRepeatCap); }
  bool GetIsContinue() override { return FContinue; }
  const TVHPolygon* GetOutputShape() override { return &FOutline; }

  std::int32_t FIndex = 0;  // position in the job's "plates"
  TVHPolygon FOutline;
  std::int32_t FAmount = 1;
  std::int32_t FRepeatCap = 2147483647;  // the largest part amount of the job (at least 1)
  TNsPlateParam FParam;
  bool FContinue = false;

 protected:
  bool Implements(const TGUID& iid) const override;
};

struct THostPreset {
  std::int32_t PartIdx = 0;   // into TJob::Parts
  std::int32_t PlateIdx = 0;  // into TJob::Plates
  TPoint2D Translation;
  double RotationDeg = 0.0;
  bool Mirrored = false;
};

struct TJob {
  TNsParam Param;
  // The job's "param" gives "NestTime" (else the host derives it from the run's seconds).
  bool NestTimeGiven = false;
  std::vector<std::shared_ptr<THostPart>> Parts;
  std::vector<std::shared_ptr<THostSpace>> Plates;
  std::vector<THostPreset> Presets;

  // The part with the job id, or null.
  const THostPart* FindPart(const nlohmann::json& id) const;
  TINestPartList PartList() const;
  // The plates offered to the engine: those of an amount above 0, in job order.
  TINestSpaceList SpaceList() const;
  // The position of a plate in SpaceList (-1: not offered).
  std::int32_t OfferedIndex(std::int32_t plateIdx) const;
  // BuildGeometry of every part.
  void BuildGeometry(TNestEngine& engine) const;
};

// Reads a job from its JSON text; DXF paths are taken relative to baseDir.
TJob ReadJob(const std::string& text, const std::string& baseDir);
// The parameter record of a job file's root object ("param" over the defaults, with the host's
// default effort); EJobError as ReadJob.
TNsParam ReadParam(const nlohmann::json& root);
// Reads the job file at path, a regular file (EJobError with the system's reason when it cannot be
// read).
TJob ReadJobFile(const std::string& path);
// The id as it is written in messages: "L40" with quotes for a string, 7 for an integer.
std::string IdText(const nlohmann::json& id);

// The host's progress texts (the record's SOptimize and SPlaced): a report of an improvement
// cycle reads "cycle <n>, <k> placed", one of the first pass "<k> placed", k being the cycle's
// running count of placed copies. HostPlacedText(k) is that last part.
inline constexpr const char* HostCycleTemplate = "cycle %d, ";
inline constexpr const char* HostPlacedTemplate = "%d placed";
std::string HostPlacedText(std::int64_t placed);

}  // namespace quorvan
