/*
 * Turns a job report into a progress text and posts it to the line. The callback that HostProgress
 * returns asks its TBestSoFar for the best layout's figures, and ProgressText puts them in place
 * of the running count.
 */
#include "host/HostProgress.h"

#include <exception>
#include <utility>

#include "host/ResultFile.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/results/BestResult.h"

namespace quorvan {

std::string ProgressText(const std::string& Text, std::int32_t Max, std::int32_t Pos, const std::string& Best) {
  if (Best.empty()) return ReportText(Text, Max, Pos);
  std::string cycle = Text;
  const std::string running = HostPlacedText(Pos);
  const std::size_t at = cycle.size() >= running.size() ? cycle.size() - running.size() : std::string::npos;
  // The space test keeps "12 placed" from matching the end of "112 placed". The text "cycle 517,
  // 12 placed" is cut to "cycle 517".
  if (at != std::string::npos && cycle.compare(at, running.size(), running) == 0 &&
      (at == 0 || cycle[at - 1] == ' ')) {
    cycle.erase(at);
    while (!cycle.empty() && (cycle.back() == ' ' || cycle.back() == ',')) cycle.pop_back();
  }
  return cycle.empty() ? "best so far: " + Best : cycle + "; best so far: " + Best;
}

std::string TBestSoFar::Text() {
  const std::lock_guard<std::mutex> guard(FLock);
  if (BestResultInfo == nullptr) return FText;
  const std::uint64_t kept = BestResultInfo->KeptCount();
  if (kept == FKept) return FText;
  // Noted before the read, so a layout that throws is not read again on every report.
  FKept = kept;
  try {
    (void)BestResultInfo->ReadResult([this](const TNestResult& result) {
      FText = FiguresText(LayoutFigures(ResultToJson(result, FJob), FJob));
    });
  } catch (const std::exception&) {
    // A layout the result file cannot say (no job plate or part): the figures stay as they were.
  }
  return FText;
}

TAnProgressEvent HostProgress(const TJob& Job, std::shared_ptr<TProgressLine> Line) {
  auto best = std::make_shared<TBestSoFar>(Job);
  return [best, line = std::move(Line)](const std::string& text, std::int32_t max, std::int32_t pos) {
    line->Post(ProgressText(text, max, pos, best->Text()));
  };
}

}  // namespace quorvan
