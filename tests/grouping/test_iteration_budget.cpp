// Iteration budgets, the runs of array translations and the debug test rectangles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grouping/IterationBudget.h"
#include "platform/geometry/GeometryLog.h"

namespace quorvan {
namespace {

// Pins the iteration budgets at sampled inputs, the splitting of array translations into runs of
// equal x, and the rectangles written while the debug switch is set. The first two parts compare
// plain function results; the last works through an environment variable and a temporary folder,
// so it has to restore both.
TEST(IterationBudget, Tables) {
  // The samples sit on both sides of the steps, such as 66 and 67 or 549 and 550, so a shifted
  // bound shows up. The budget does not simply fall: it rises from 8 at 100 to 12 at 101.
  const std::vector<std::pair<std::int32_t, std::int32_t>> evaluate{
      {0, 16}, {12, 16}, {13, 15}, {22, 14}, {25, 13}, {30, 12}, {66, 11}, {67, 8},
      {100, 8}, {101, 12}, {120, 12}, {121, 11}, {220, 11}, {349, 10}, {549, 9}, {550, 7}};
  for (const auto& [n, expected] : evaluate) EXPECT_EQ(EvaluateIterTimes(n), expected) << n;
  // Here too the value can rise with the input, from 21 at 49 to 24 at 50.
  const std::vector<std::pair<std::int64_t, std::int32_t>> single{
      {1, 155},  {19, 65}, {20, 60}, {29, 42}, {30, 40}, {39, 31}, {40, 26}, {49, 21}, {50, 24},
      {59, 20},  {62, 20}, {66, 18}, {79, 15}, {80, 12}, {99, 12}, {100, 11}, {149, 11}, {150, 10},
      {250, 9},  {400, 8}, {600, 7}, {849, 7}, {850, 6}, {1000, 6}};
  for (const auto& [a, expected] : single) EXPECT_EQ(SinglePartIterTimes(a), expected) << a;
}

// Columns of 4, 4 and 3 points at x = 0, 1 and 2, which take the indexes 0–3, 4–7 and 8–10.
TVPoint2DList ElevenTranslations() {
  return {TPoint2D(0, 0),   TPoint2D(0, 1),   TPoint2D(0, 2),   TPoint2D(0, 3), TPoint2D(1, 0.5), TPoint2D(1, 1.5),
          TPoint2D(1, 2.5), TPoint2D(1, 3.5), TPoint2D(2, 0),   TPoint2D(2, 1), TPoint2D(2, 2)};
}

TEST(IterationBudget, RunsAndLayout) {
  const TVPoint2DList eleven = ElevenTranslations();
  EXPECT_EQ(ArrayRowCount(eleven), 4);
  // The result is the index of the run's last point, not one past it; a start beyond the list
  // gives −1.
  EXPECT_EQ(ArrayRunEnd(eleven, 4), 7);
  EXPECT_EQ(ArrayRunEnd(eleven, 10), 10);
  EXPECT_EQ(ArrayRunEnd(eleven, 11), -1);
  EXPECT_EQ(ArrayNestLayout0(eleven), 3);

  TVPoint2DList fifthInSecond = eleven;
  // Index 8 is the start of the third column, so the new point extends the second one and the runs
  // become 4, 5 and 3.
  fifthInSecond.insert(fifthInSecond.begin() + 8, TPoint2D(1, 4.5));
  EXPECT_EQ(ArrayNestLayout0(fifthInSecond), -1);
  TVPoint2DList fourthInThird = eleven;
  fourthInThird.push_back(TPoint2D(2, 3));
  EXPECT_EQ(ArrayNestLayout0(fourthInThird), -1);
  const TVPoint2DList runsOfThree{TPoint2D(0, 0), TPoint2D(0, 1), TPoint2D(0, 2), TPoint2D(1, 0),
                                  TPoint2D(1, 1), TPoint2D(1, 2), TPoint2D(2, 0), TPoint2D(2, 1)};
  EXPECT_EQ(ArrayNestLayout0(runsOfThree), -1);
  // Two columns without a third pass.
  const TVPoint2DList twoColumns(eleven.begin(), eleven.begin() + 8);
  EXPECT_EQ(ArrayNestLayout0(twoColumns), -1);  // k = 3 is not below 8 div 3 + 1

  EXPECT_EQ(ArrayRowCount(TVPoint2DList()), -1);
  EXPECT_EQ(ArrayRowCount({TPoint2D(0, 0), TPoint2D(1, 0), TPoint2D(1, 1)}), 1);  // first step keeps y
  EXPECT_EQ(ArrayRowCount({TPoint2D(0, 0)}), 1);
  // The third point changes x and ends the first run after two points.
  EXPECT_EQ(ArrayRowCount({TPoint2D(0, 0), TPoint2D(0, 1), TPoint2D(0.5, 2)}), 2);
}

TEST(IterationBudget, TestRectanglesOnlyUnderTheDebugSwitch) {
  ::unsetenv(TGeometryLog::SwitchVariable);
  EXPECT_EQ(GenerateRectangle(10.0, 1), 0);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_iteration_rectangles";
  // Leftovers of an aborted run would spoil the file count below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::setenv(TGeometryLog::SwitchVariable, dir.c_str(), 1);
  EXPECT_EQ(GenerateRectangle(10.0, 1), 85);
  ::unsetenv(TGeometryLog::SwitchVariable);
  std::int32_t files = 0, closed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    ++files;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The substr below needs at least four characters; the find before it guarantees them, since
    // its pattern alone has seven.
    const std::string body = text.str();
    // Five points, the last the first again (the corner at the origin).
    if (body.find("polyline ") != std::string::npos && body.find(" 5\n0 0\n") != std::string::npos &&
        body.substr(body.size() - 4) == "0 0\n")
      ++closed;
  }
  // One file for each rectangle that the call counted.
  EXPECT_EQ(files, 85);
  EXPECT_EQ(closed, 85);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvan
