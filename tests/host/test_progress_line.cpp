// The host's progress output at a readable rate (host/ProgressLine.h).
#include <gtest/gtest.h>

#include <string>

#include "host/ProgressLine.h"
#include "platform/rtl/Clock.h"

namespace quorvan {
namespace {

TEST(ProgressLine, LinesAtMostOncePerIntervalAndTheLastOneAtTheEnd) {
  struct TCase {
    bool Terminal;
    std::int64_t Interval;
    const char* First;  // bytes of the first report
    const char* Later;  // bytes of the report after the interval
    const char* End;    // bytes Finish adds for the held last report
  };
  const TCase cases[] = {
      {false, TProgressLine::LineMs, "quorvan-nest: progress: a (0/9)\n", "quorvan-nest: progress: c (2/9)\n",
       "quorvan-nest: progress: d (3/9)\n"},
      {true, TProgressLine::TerminalMs, "\rquorvan-nest: progress: a (0/9)\033[K",
       "\rquorvan-nest: progress: c (2/9)\033[K", "\rquorvan-nest: progress: d (3/9)\033[K\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Terminal ? "terminal" : "file");
    TFakeClock clock(1000);
    const TClockGuard guard(&clock);
    std::string out;
    TProgressLine line(c.Terminal, [&](const std::string& bytes) { out += bytes; });
    line.Report("a", 9, 0);
    EXPECT_EQ(out, c.First);
    out.clear();
    clock.Advance(c.Interval - 1);
    line.Report("b", 9, 1);  // within the interval: held
    EXPECT_EQ(out, "");
    clock.Advance(1);
    line.Report("c", 9, 2);
    EXPECT_EQ(out, c.Later);
    out.clear();
    line.Report("d", 9, 3);
    line.Finish();
    EXPECT_EQ(out, c.End);
    out.clear();
    line.Report("e", 9, 4);  // after the end: dropped
    line.Finish();
    EXPECT_EQ(out, "");
  }
}

// A text that reads as the line written is not written again, on a terminal or not; a held text
// that the next one shows to be stale is dropped.
TEST(ProgressLine, TheLineIsWrittenOnlyWhenItsTextChanges) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    TFakeClock clock(1000);
    const TClockGuard guard(&clock);
    const std::int64_t interval = terminal ? TProgressLine::TerminalMs : TProgressLine::LineMs;
    auto bytes = [terminal](const std::string& text) {
      const std::string line = std::string("quorvan-nest: progress: ") + text;
      return terminal ? "\r" + line + "\033[K" : line + "\n";
    };
    std::string out;
    TProgressLine line(terminal, [&](const std::string& b) { out += b; });
    line.Post("cycle 1; best so far: x");
    clock.Advance(interval);
    line.Post("cycle 1; best so far: x");  // the same text: not redrawn
    EXPECT_EQ(out, bytes("cycle 1; best so far: x"));
    out.clear();
    line.Post("cycle 2; best so far: x");
    EXPECT_EQ(out, bytes("cycle 2; best so far: x"));
    out.clear();
    line.Post("cycle 3; best so far: x");  // within the interval: held ...
    line.Post("cycle 2; best so far: x");  // ... and stale once the shown text comes back
    line.Finish();
    EXPECT_EQ(out, terminal ? "\n" : "");
  }
}

TEST(ProgressLine, ALogLineNeverSharesTheTerminalLine) {
  TFakeClock clock(1000);
  const TClockGuard guard(&clock);
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    std::string out;
    TProgressLine line(terminal, [&](const std::string& bytes) { out += bytes; });
    line.Report("a", 9, 0);
    out.clear();
    line.Interject([&] { out += "Warning: w\n"; });
    EXPECT_EQ(out, terminal ? "\r\033[KWarning: w\n\rquorvan-nest: progress: a (0/9)\033[K" : "Warning: w\n");
  }
}

}  // namespace
}  // namespace quorvan
