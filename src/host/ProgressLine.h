// The command-line host's progress output: the job reports progress many times a second; the
// host shows it at a readable rate.
//
// Contract of the unit:
// - Post shows a text as "<Prefix>progress: <text>". On a terminal it is one line rewritten in
//   place ("\r", the text, the erase to the end of the line), at most once per TerminalMs;
//   otherwise one whole line at most once per LineMs. A text that reads as the line already
//   written is not written again (the terminal line is redrawn only when its text changes). The
//   first text is written at once; one held back by the rate is written by Finish, which on a
//   terminal also ends the line. After Finish, texts are dropped. Report posts a report of the job
//   as it comes (ReportText): "<text> (<pos>/<max>)", or the text alone for a report of maximum 0,
//   which counts nothing (the start of the job: "Starting the nesting engine...").
// - Interject writes another line (a log line) through its own writer: on a terminal the progress
//   line is cleared first and drawn again after it, so the two never share a line.
// - Times come from the replaceable clock (platform/rtl/Clock.h). The writer receives exact
//   bytes (line ends included) and runs under the object's lock: texts may come from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace quorvan {

// A report of the job (text, maximum, position) as the line says it: "<text> (<pos>/<max>)", the
// text alone when the maximum is 0 or less.
std::string ReportText(const std::string& Text, std::int32_t Max, std::int32_t Pos);

class TProgressLine {
 public:
  static constexpr std::int64_t TerminalMs = 250;
  static constexpr std::int64_t LineMs = 1000;

  TProgressLine(bool Terminal, std::function<void(const std::string&)> Write);
  void Post(const std::string& Text);
  // A report of the job (text, maximum, position), shown as "<Prefix>progress: " and its ReportText.
  void Report(const std::string& Text, std::int32_t Max, std::int32_t Pos);
  void Finish();
  void Interject(const std::function<void()>& WriteLine);

  static constexpr const char* Prefix = "quorvan-nest: ";

 private:
  void Show(const std::string& Line);

  const bool FTerminal;
  const std::function<void(const std::string&)> FWrite;
  std::mutex FLock;
  bool FShown = false;     // a text was written
  bool FOpen = false;      // the terminal line is not ended yet
  bool FFinished = false;
  std::int64_t FLastMs = 0;
  std::string FHeld;       // the newest line not written yet
  std::string FLast;       // the line written last
};

}  // namespace quorvan
