/*
 * Writes progress texts at a limited rate. Post builds the line and either shows it or holds it
 * until a newer text replaces it or Finish writes it out. One mutex guards the state; Show takes
 * no lock itself, so its callers must hold it.
 */
#include "host/ProgressLine.h"

#include <utility>

#include "platform/rtl/Clock.h"

namespace quorvan {

TProgressLine::TProgressLine(bool Terminal, std::function<void(const std::string&)> Write)
    : FTerminal(Terminal), FWrite(std::move(Write)) {}

void TProgressLine::Show(const std::string& Line) {
  if (FTerminal) {
    FWrite("\r" + Line + "\033[K");
    FOpen = true;
  } else {
    FWrite(Line + "\n");
  }
  // Copied before FHeld is cleared, because Finish passes FHeld itself as Line.
  FLast = Line;
  FHeld.clear();
  FShown = true;
  FLastMs = Clock().NowMs();
}

std::string ReportText(const std::string& Text, std::int32_t Max, std::int32_t Pos) {
  if (Max <= 0) return Text;
  return Text + " (" + std::to_string(Pos) + "/" + std::to_string(Max) + ")";
}

void TProgressLine::Report(const std::string& Text, std::int32_t Max, std::int32_t Pos) {
  Post(ReportText(Text, Max, Pos));
}

void TProgressLine::Post(const std::string& Text) {
  const std::lock_guard<std::mutex> guard(FLock);
  if (FFinished) return;
  const std::string line = std::string(Prefix) + "progress: " + Text;
  if (FShown && line == FLast) {  // shown already: nothing newer is held
    FHeld.clear();
    return;
  }
  const std::int64_t interval = FTerminal ? TerminalMs : LineMs;
  if (!FShown || Clock().NowMs() - FLastMs >= interval)
    Show(line);
  else
    FHeld = line;
}

void TProgressLine::Finish() {
  const std::lock_guard<std::mutex> guard(FLock);
  if (FFinished) return;
  FFinished = true;
  if (!FHeld.empty()) Show(FHeld);
  if (FOpen) FWrite("\n");
  FOpen = false;
}

void TProgressLine::Interject(const std::function<void()>& WriteLine) {
  const std::lock_guard<std::mutex> guard(FLock);
  // Without an open terminal line there is nothing to clear or to draw again.
  if (!FOpen) {
    WriteLine();
    return;
  }
  FWrite("\r\033[K");
  WriteLine();
  FWrite("\r" + FLast + "\033[K");
}

}  // namespace quorvan
