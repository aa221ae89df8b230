/*
 * Writes whole lines to descriptor 2 and holds back repeated ones. A text first passes the shared
 * filter, which has its own lock, and then the writer, which has another; neither lock is held
 * while the other is taken, so a slow stderr does not block the counting.
 */
#include "platform/rtl/StdErr.h"

#include <unistd.h>

#include <cerrno>

namespace quorvan {

namespace {

TRepeatFilter& ProcessFilter() {
  static TRepeatFilter* const filter = new TRepeatFilter();  // never destroyed: logging at exit stays safe
  return *filter;
}

}  // namespace

void WriteStdErrLine(const std::string& text) {
  static std::mutex stderrMutex;
  // Text and line end go into one buffer, so that normally a single write carries both.
  std::string line = text;
  line += '\n';
  std::lock_guard<std::mutex> lock(stderrMutex);
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A write may take only part of the buffer; the loop goes on with the rest, still under the
    // lock.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

bool AdmitStdErrLine(const std::string& text) { return ProcessFilter().Admit(text); }

void WriteStdErrLineOnce(const std::string& text) {
  if (AdmitStdErrLine(text)) WriteStdErrLine(text);
}

void WriteStdErrRepeats() {
  for (const auto& [text, more] : ProcessFilter().TakeRepeats())
    WriteStdErrLine(text + " (repeated " + std::to_string(more) + " more times)");
}

bool TRepeatFilter::Admit(const std::string& Text) {
  const std::lock_guard<std::mutex> guard(FLock);
  if (const auto it = FIndex.find(Text); it != FIndex.end()) {
    ++FTexts[it->second].second;
    return false;
  }
  // Tested after the lookup, so that texts already remembered are still counted when the table is
  // full.
  if (FTexts.size() >= MaxTexts) return true;
  // The size before the append is the position the new entry gets, so these two lines must keep
  // their order.
  FIndex.emplace(Text, FTexts.size());
  FTexts.emplace_back(Text, 0);
  return true;
}

std::vector<std::pair<std::string, std::int64_t>> TRepeatFilter::TakeRepeats() {
  std::vector<std::pair<std::string, std::int64_t>> repeats;
  const std::lock_guard<std::mutex> guard(FLock);
  // FTexts is in arrival order, which gives the first-seen order; the moved-from texts are dropped
  // by the clear below.
  for (auto& entry : FTexts)
    if (entry.second > 0) repeats.push_back(std::move(entry));
  FTexts.clear();
  FIndex.clear();
  return repeats;
}

}  // namespace quorvan
