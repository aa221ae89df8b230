// The template filler and the failure log of the one-closure thread.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/log/ErrorLog.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Thread.h"

namespace quorvan {
namespace {

TEST(FillFirstInt, FirstIntegerPlaceholderOnly) {
  struct TCase {
    const char* Template;
    std::int64_t Value;
    const char* Text;
  };
  // Only the first %d takes the value; %s, %n and a second %d are copied unchanged. A %% pair is
  // read as one percent sign, so the d after it in "%%d then %d" starts no placeholder.
  const TCase cases[] = {
      {"第%d次优化，", 3, "第3次优化，"},
      {"已排入%d 个", 7, "已排入7 个"},
      {"%s%n%d%d", 7, "%s%n7%d"},
      {"100%% done: %d", -2, "100% done: -2"},
      {"%%d then %d", 5, "%d then 5"},
      {"no number", 5, "no number"},
      {"trailing %", 5, "trailing %"},
      {"", 5, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(FillFirstInt(c.Template, c.Value), c.Text) << c.Template;
}

TEST(OneClosureThread, FailureIsLoggedAndKept) {
  // Set up before the thread exists, so the log line is caught however early the closure fails.
  TCerrCapture cerr;
  TDummyThread t([] { throw std::runtime_error("closure broke"); });
  // Returns normally although the closure threw; the checks below need the thread to have ended.
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
  EXPECT_TRUE(cerr.Contains("Error in TDummyThread: closure broke"));
  EXPECT_NE(t.FatalException(), nullptr);
  EXPECT_EQ(t.FatalMessage(), "closure broke");
}

}  // namespace
}  // namespace quorvan
