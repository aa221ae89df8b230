// The repeat filter of the stderr log lines (platform/rtl/StdErr.h).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/StdErr.h"

using namespace quorvan;

TEST(RepeatFilter, EachTextOnceAndItsRepeatsCountedInFirstSeenOrder) {
  TRepeatFilter f;
  std::vector<std::string> written;
  // "Warning: b" comes three times and "Warning: a" twice, so after the first of each is admitted,
  // 2 and 1 repeats remain; "once" has none and gets no entry below.
  for (const char* t : {"Warning: b", "Warning: a", "Warning: b", "Warning: b", "once", "Warning: a"})
    if (f.Admit(t)) written.push_back(t);
  EXPECT_EQ(written, (std::vector<std::string>{"Warning: b", "Warning: a", "once"}));
  using TRepeats = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(f.TakeRepeats(), (TRepeats{{"Warning: b", 2}, {"Warning: a", 1}}));
  // Taken: the counts start afresh.
  EXPECT_TRUE(f.TakeRepeats().empty());
  // Taking the repeats also forgets the texts, so one already written is admitted again.
  EXPECT_TRUE(f.Admit("Warning: b"));
}

TEST(RepeatFilter, NewTextsBeyondTheLimitAreWrittenEveryTime) {
  TRepeatFilter f;
  for (std::size_t i = 0; i < TRepeatFilter::MaxTexts; ++i) ASSERT_TRUE(f.Admit(std::to_string(i)));
  EXPECT_TRUE(f.Admit("late"));
  EXPECT_TRUE(f.Admit("late"));
  EXPECT_FALSE(f.Admit("0"));  // the ones remembered still count
  // Only "0" is counted: "late" was admitted twice but never remembered, so it leaves no repeat.
  EXPECT_EQ(f.TakeRepeats().size(), 1u);
}
