// The nesting call of the command-line host: nests the job's parts on its plates, stopping after
// the given seconds (0 or less: no limit of the host's own), and hands the result over. The
// progress callback, when given, receives the job's progress reports (text, maximum, position) on
// the thread that nests. The host's services (RegisterHostServices) are registered first, and for
// the run's time the check of remote layouts (remote/CloudEngineNest.h, TRemoteResultCheck): a
// remote layout may rank only when CheckResult and CheckRotationRules (host/ResultChecker.h) find
// no fault in it.
//
// The time-limit promise: with a limit of S seconds the host ends within max(1, S / 10) seconds
// after S. The stop at S ends the job between its steps (the NFP and region steps check it between
// their pieces); a single library call that cannot be cut may still run past the promise, so
// RunNestWaiting nests on a thread of its own and stops waiting at HostWaitSeconds(S), leaving
// time to write the result: then the best layout the job reached so far stands for it.
//
// The engine spends the time: where the job gives no "NestTime", a run of S > 0 seconds nests with
// the minute limit HostNestTime(S), so that the improvement cycles go on after their budget is
// spent until the host's stop at S (the engine's own timer at the whole minute comes later). A job
// that gives "NestTime" keeps it; without a limit of the host's own the record's stays.
#pragma once

#include <memory>

#include "dispatch/AutoNestDispatcher.h"
#include "host/HostJob.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/results/NestResult.h"

namespace quorvan {

// Figures, when given, receives the figures of the branch cycles (dispatch/AutoNestDispatcher.h).
std::unique_ptr<TNestResult> RunNest(const TJob& job, double seconds, TAnProgressEvent progress = nullptr,
                                     TBranchCycleFigures* figures = nullptr);

// The engine's minute limit for a run of seconds (> 0): the whole minutes that hold it, at least 1.
std::int32_t HostNestTime(double seconds);

// How long after its start the host waits for a run limited to seconds (> 0):
// seconds + max(1, seconds / 10) / 2, the other half of the margin kept for writing the result
// (flushed to the disk) and ending the process.
double HostWaitSeconds(double seconds);

// RunNest on a thread of its own, waited for no longer than waitSeconds (0 or less: as long as it
// takes). Answers the result as soon as the job hands it over (the job's result trees and the
// engine are freed afterwards).
// When the wait ends first, answers the best layout the job handed to the best-result mailbox
// (jobmodel/BestResult.h, KeepResult; turned on here, the progress line reads it too) marked rsCustomStop,
// or null when it handed none. StillRunning, when given, tells whether the nesting thread still
// runs (nesting, or freeing the trees and the engine); it uses the job, so the caller then ends
// the process without freeing the job (std::_Exit). The run's error is raised on the calling
// thread.
std::unique_ptr<TNestResult> RunNestWaiting(const TJob& job, double seconds, double waitSeconds,
                                            TAnProgressEvent progress = nullptr, bool* StillRunning = nullptr);

}  // namespace quorvan
