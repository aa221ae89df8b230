// What the command-line host's progress line says of the job's reports.
//
// Contract of the unit:
// - The job reports the running cycle: its text (HostJob.h: "cycle <n>, <k> placed", or in the
//   first pass "<k> placed") with the cycle's running count k of placed copies as position. That
//   count rises and falls from cycle to cycle; what a user follows is the best layout so far.
// - ProgressText composes one report. Without a best layout (Best empty) it is the report as it
//   comes, "<text> (<pos>/<max>)" (ProgressLine.h, ReportText: the text alone at maximum 0).
//   With one, the running count is left out (the report's HostPlacedText(pos) at its end) and
//   the best layout's figures stand for it:
//   "cycle 517; best so far: 48 of 52 copies placed, 1 sheet, usage 71.2%" (a report without a
//   cycle text: "best so far: ..."; any other text is kept whole before "; best so far: ").
// - TBestSoFar says the figures (ResultFile.h, FiguresText) of the best layout the job has handed
//   to the best-result mailbox (BestResultInfo, KeepResult; the host turns the keeping on,
//   RunNest.h), empty before the first. It reads the layout again only when a new one was kept,
//   and keeps the figures it had when none is kept any more (the host took it at the stop).
//   Thread-safe; the job must outlive it.
// - HostProgress is the run's progress callback: each report composed with the best so far and
//   posted to the line (ProgressLine.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/HostJob.h"
#include "host/ProgressLine.h"
#include "jobmodel/NestDocument.h"

namespace quorvan {

std::string ProgressText(const std::string& Text, std::int32_t Max, std::int32_t Pos, const std::string& Best);

class TBestSoFar {
 public:
  explicit TBestSoFar(const TJob& Job) : FJob(Job) {}
  std::string Text();

 private:
  const TJob& FJob;
  std::mutex FLock;
  std::uint64_t FKept = 0;  // the mailbox's count of kept layouts when last read
  std::string FText;
};

TAnProgressEvent HostProgress(const TJob& Job, std::shared_ptr<TProgressLine> Line);

}  // namespace quorvan
