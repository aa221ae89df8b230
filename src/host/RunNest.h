// The nesting call of the command-line host: nests the job's parts on its plates, stopping after
// the given seconds (0 or less: no limit of the host's own), and hands the result over. The
// progress callback, when given, receives the job's progress reports (text, maximum, position) on
// the thread that nests. The host's services (RegisterHostServices) are registered first, and for
// the run's time the check of remote layouts (remote/CloudEngineNest.h, TRemoteResultCheck): a
// remote layout may rank only when CheckResult and CheckRotationRules (host/ResultChecker.h) find
// no fault in it. Where the nesting places nothing beyond the presets (they take every copy, or
// too few are left for a plate's sheets), the presets' own layout is the answer: one plate record
// per plate they lie on, in job order, with the summary figures measured as a nested layout's.
//
// The time-limit promise: with a limit of S seconds the host ends within max(1, S / 10) seconds
// after S. The stop at S ends the job between its steps (the NFP and region steps check it between
// their pieces); a single library call that cannot be cut may still run past the promise, so
// RunNestWaiting nests on a thread of its own and stops waiting at HostWaitSeconds(S), leaving
// time to write the result: then the best layout the job reached so far stands for it. For the
// run's time the job knows when that stop is due (TAutoNestDispatcher::FStopDueMs, cleared on
// every way out), so that its set-up leaves itself time to place.
//
// The engine spends the time: where the job gives no "NestTime", a run of S > 0 seconds nests with
// the minute limit HostNestTime(S), so that the improvement cycles go on after their budget is
// spent until the host's stop at S (the engine's own timer at the whole minute comes later). A job
// that gives "NestTime" keeps it; without a limit of the host's own the record's stays.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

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

// What a run says when its time limit ended it before any copy was placed (no result is written
// then), the limit named as the user gave it (limit, e.g. "5" or ".5"): "the time limit of <limit>
// s ended the run before any copy was placed; no result written". RunNest raises it with the
// seconds it was given in SecondsText's form.
std::string TimeLimitBeforeAnyCopyText(const std::string& limit);

// Seconds in plain decimals, the fewest digits that read back as the same number ("4.98562",
// "2000000"; never an exponent).
std::string SecondsText(double seconds);

// RunNest on a thread of its own, waited for no longer than waitSeconds (0 or less: as long as it
// takes): WaitForNest over the nesting call. Answers the result once the job has handed it over
// and freed its result trees and the engine, whose free pages then go back to the system (within
// the wait: see WaitForNest). LimitText, when not empty, names the limit in the error of a stop
// before any copy (TimeLimitBeforeAnyCopyText) in place of the seconds: the host names the user's
// limit, not the part of it left once the job was read.
std::unique_ptr<TNestResult> RunNestWaiting(const TJob& job, double seconds, double waitSeconds,
                                            TAnProgressEvent progress = nullptr, bool* StillRunning = nullptr,
                                            const std::string& LimitText = std::string());

// A nesting call as WaitForNest runs it: on its thread it hands its result, or the error that
// ended it, over once through HandOver (a call that throws hands its error over; one that hands
// nothing over answers null), and may then go on freeing what it holds.
using TNestHandOver = std::function<void(std::unique_ptr<TNestResult> Result, std::exception_ptr Error)>;
using TNestCall = std::function<void(const TNestHandOver& HandOver)>;

// Runs Nest on a thread of its own and waits for its hand-over no longer than waitSeconds of the
// process clock (platform/rtl/Clock.h; 0 or less: as long as it takes), with the best-result
// mailbox keeping whole results (jobmodel/results/BestResult.h, KeepResult; turned on here, the
// progress line reads it too).
// - Handed over in time: the result, once the call has also freed what it held (its result trees
//   and the engine), so that the caller's work on the result does not add to that memory; the
//   wait for the freeing ends where waitSeconds would, and after ReleaseWaitSeconds at most. An
//   error is raised on the calling thread, unless the stop
//   (TAutoNestDispatcher::FStop) is set and the mailbox holds a layout: then that one, marked
//   rsCustomStop.
// - The wait ends first: the layout the job handed to the mailbox, marked rsCustomStop, or null
//   when it handed none.
// StillRunning, when given, tells whether the call still runs (nesting, or freeing what it held);
// it may use what it was given (the job), so the caller then ends the process without freeing
// that (std::_Exit).
std::unique_ptr<TNestResult> WaitForNest(TNestCall Nest, double waitSeconds, bool* StillRunning = nullptr);
constexpr double ReleaseWaitSeconds = 5.0;

}  // namespace quorvan
