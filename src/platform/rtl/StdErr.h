// The process's one writer of whole lines to stderr.
//
// WriteStdErrLine writes the text and a line end to file descriptor 2 under one process-wide
// lock, so that lines from different threads (the error log, the host log sink) never mix.
// Failures of the write are ignored.
//
// WriteStdErrLineOnce is the same for log lines that may come many times: a text is written the
// first time only and its later arrivals are counted (TRepeatFilter); WriteStdErrRepeats writes,
// in first-seen order, one line "<text> (repeated N more times)" for each text that came again and
// starts the counts afresh (the host calls it at the end of a run). At most
// TRepeatFilter::MaxTexts distinct texts are remembered; later new texts are written every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvan {

void WriteStdErrLine(const std::string& text);
void WriteStdErrLineOnce(const std::string& text);
// The test of WriteStdErrLineOnce alone: true when the text is to be written (it is counted).
bool AdmitStdErrLine(const std::string& text);
void WriteStdErrRepeats();

// Which lines to write and how often the others came; thread-safe.
class TRepeatFilter {
 public:
  static constexpr std::size_t MaxTexts = 4096;
  // True when the text is to be written (its first arrival, or no room left to remember it).
  bool Admit(const std::string& Text);
  // The texts that came more than once with their later arrivals, in first-seen order; forgets all.
  std::vector<std::pair<std::string, std::int64_t>> TakeRepeats();

 private:
  std::mutex FLock;
  std::unordered_map<std::string, std::size_t> FIndex;           // text → position in FTexts
  std::vector<std::pair<std::string, std::int64_t>> FTexts;      // text and later arrivals
};

}  // namespace quorvan
