// The abstract base of every automatic nesting strategy the host can start (the dispatcher
// derives from it).
//
// Contract of the unit:
// - Nest runs a whole job on the caller's thread and returns a new result that the caller owns.
//   The engine, the spaces and the parts are the caller's; Presets (the preset placements) may be
//   null.
// - CustomStop may be called from another thread while Nest runs; it only asks the job to stop.
// - FOnProgress is set before Nest starts and not changed while it runs.
#pragma once

#include <memory>
#include <string>

#include "jobmodel/HostIntf.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/NestIntf.h"
#include "jobmodel/results/NestResult.h"

namespace quorvan {

class TNestEngine;
// The preset placements of a job (defined with the user-defined groups).
class TNestedPartParamList;

class TNestStrategy {
 public:
  TNestStrategy() = default;
  virtual ~TNestStrategy() = default;
  TNestStrategy(const TNestStrategy&) = delete;
  TNestStrategy& operator=(const TNestStrategy&) = delete;

  virtual std::unique_ptr<TNestResult> Nest(TNestEngine* Engine, const TINestSpaceList& Spaces,
                                            const TINestPartList& Parts, const TNestedPartParamList* Presets,
                                            const TNsParam& Params) = 0;
  // Asks the running job to stop; Sender is the object that asks (may be null).
  virtual void CustomStop(const void* Sender) = 0;
  virtual std::string GetStrategyDesc() = 0;

  // A progress callback is set.
  bool ProgressShow() const { return static_cast<bool>(FOnProgress); }

  TAnProgressEvent FOnProgress;
};

}  // namespace quorvan
