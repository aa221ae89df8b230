// The remote result reader: corner alignment, figures, run time and the validation of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "remote/RemoteTestUtil.h"
#include "remote/ResultReader.h"

namespace quorvan {
namespace {

using test::RectPart;
using test::RectSpace;
using test::TTempDir;
namespace fs = std::filesystem;
using TJson = nlohmann::json;

// Builds one entry of a plate's "NestedParts" list. The rotation is in radians, as the tests below
// pass multiples of pi.
TJson Placed(int part, double x, double y, double r = 0.0) {
  return {{"PartId", part}, {"XTrans", x}, {"YTrans", y}, {"Rotation", r}};
}

// Wraps the plate entries in a whole result file. The default stamps lie 42 seconds apart, so a
// test that leaves them alone can expect a run time of 42.
TJson File(const TJson& result, const std::string& start = "20240131120000", const std::string& end = "20240131120042") {
  return {{"Result", result}, {"SolidEdgeStartTime", start}, {"SolidEdgeEndTime", end}};
}

// PartId and PlateId in a file are indices into Parts and Spaces, so with these lists only index 0
// exists for either. The part is 20 × 10 with an amount of 4, the plate 1000 × 500 with a gap of
// 5, which leaves a usable region of 990 × 490. Members are built in order: Part needs Engine, and
// the two lists need Part and A.
struct TReaderFixture : ::testing::Test {
  TTempDir Dir;
  TNestEngine Engine{false, "test"};
  std::shared_ptr<test::TRemotePart> Part = RectPart(Engine, 20, 10, 4);
  std::shared_ptr<test::THostSpace> A = RectSpace(1000, 500, test::OneGap(5));
  TINestPartList Parts{Part};
  TINestSpaceList Spaces{A};
  TNsParam Param;

  // Overwrites r.json and builds a new reader on each call, so a test may change Param or Spaces
  // between two calls and the second reader gets the new values.
  std::unique_ptr<TNestResult> Read(const TJson& file, std::int32_t& seconds) {
    const fs::path p = Dir.Path() / "r.json";
    test::WriteText(p, file.dump());
    TJsonToNestResultReader reader(p.string(), Parts, Spaces, Param);
    return reader.ReadNestResultFromJson(seconds);
  }
  std::unique_ptr<TNestResult> Read(const TJson& file) {
    std::int32_t s = 0;
    return Read(file, s);
  }
};

TEST_F(TReaderFixture, DirectionZeroAlignsTopLeft) {
  std::int32_t seconds = 0;
  // The two parts cover x 100 to 150 and y 100 to 110. The layout moves as one block to the top
  // left of the usable region: x goes from 100 to 5, and y to 500 - 5 - 10 = 485. The second part
  // keeps its distance of 30 and lands at 35.
  auto r = Read(File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 100, 100), Placed(0, 130, 100)}}}}), seconds);
  ASSERT_EQ(r->Count(), 1);
  const auto& parts = (*r)[0]->NestedParts;
  EXPECT_NEAR(parts[0]->FTranslation.x, 5, 1e-9);
  EXPECT_NEAR(parts[0]->FTranslation.y, 485, 1e-9);
  EXPECT_NEAR(parts[1]->FTranslation.x, 35, 1e-9);
  EXPECT_EQ(parts[0]->FContinueIdx, -1);
  EXPECT_EQ((*r)[0]->Amount, 1);
  EXPECT_EQ((*r)[0]->CoedgeInfo->GroupCount(), 0);
  EXPECT_EQ(seconds, 42);
  const TOneResult& info = *r->AbstractInfo();
  // Two of the four wanted copies are placed, so the job is not complete. The next test places all
  // four and expects the opposite.
  EXPECT_FALSE(info.Completed);
  EXPECT_EQ(info.PlateCount, 1);
  EXPECT_EQ(info.PartCount, 2);
  EXPECT_DOUBLE_EQ(info.NestedTotalArea, 400);
  // The rate is a percentage of the usable region, not of the whole plate: two parts of 200 over
  // 990 × 490.
  EXPECT_NEAR(info.LastPlateRate, 400.0 / (990.0 * 490.0) * 100.0, 1e-9);
  EXPECT_NEAR(info.LastNestedWidth, 50, 1e-9);
  EXPECT_NEAR(info.LastPlateNestedBoxHeight, 10, 1e-9);
}

TEST_F(TReaderFixture, DirectionTwoTurnsBackAndSwapsTheFigures) {
  Param.NestDirection = 2;
  Param.CoedgeAll = true;
  Param.CheckSafeGap = false;
  const double q = 1.5 * std::numbers::pi;
  // The file holds the layout turned by 3π/2. Turning it back maps (x, y) to (-y, x), so (10,
  // -100) becomes (100, 10) and the other three follow at x 130, 160 and 190. Alignment to the
  // bottom left then shifts the row by (-95, -5), which puts the first part at (5, 5) and the
  // fourth at x 95.
  auto r = Read(File({{{"PlateId", 0},
                       {"NestedParts", {Placed(0, 10, -100, q), Placed(0, 10, -130, q), Placed(0, 10, -160, q),
                                        Placed(0, 10, -190, q)}}}}));
  const auto& parts = (*r)[0]->NestedParts;
  // The angle may come back as a full turn instead of zero; the remainder makes both count as
  // equal.
  EXPECT_NEAR(std::remainder(parts[0]->FRotation, 2 * std::numbers::pi), 0.0, 1e-9);
  EXPECT_NEAR(parts[0]->FTranslation.x, 5, 1e-6);
  EXPECT_NEAR(parts[0]->FTranslation.y, 5, 1e-6);
  EXPECT_NEAR(parts[3]->FTranslation.x, 95, 1e-6);
  const TOneResult& info = *r->AbstractInfo();
  EXPECT_TRUE(info.Completed);
  EXPECT_NEAR(info.LastNestedWidth, 10, 1e-6);  // the height of the layout
  // The row runs from x 100 to 190 + 20, hence 110. For this direction the width and height
  // figures change places.
  EXPECT_NEAR(info.LastPlateNestedBoxHeight, 110, 1e-6);
  ASSERT_EQ((*r)[0]->CoedgeInfo->GroupCount(), 1);  // common edges everywhere: one group of all
}

TEST_F(TReaderFixture, NonRectangularPlateIsNotShifted) {
  TVPolyline2D l;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {600.0, 0.0}, {600.0, 300.0}, {300.0, 300.0}, {300.0, 600.0}, {0.0, 600.0}, {0.0, 0.0}})
    l.Add(TPoint2D(x, y));
  // The L-shaped plate replaces the rectangle. On the rectangle, direction 0 would have moved this
  // part to (5, 485); here it stays where the file puts it.
  Spaces = {std::make_shared<test::THostSpace>(TVHPolygon(l), test::OneGap(5))};
  auto r = Read(File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 100, 100)}}}}));
  EXPECT_NEAR((*r)[0]->NestedParts[0]->FTranslation.x, 100, 1e-9);
  EXPECT_NEAR((*r)[0]->NestedParts[0]->FTranslation.y, 100, 1e-9);
  // A direction outside 0 to 7 turns back (by 3π/2) but shifts nothing.
  Spaces = {A};
  Param.NestDirection = 9;
  // Turning back maps (100, -100) to (100, 100), and the missing shift leaves it there.
  r = Read(File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 100, -100, 1.5 * std::numbers::pi)}}}}));
  EXPECT_NEAR((*r)[0]->NestedParts[0]->FTranslation.x, 100, 1e-6);
  EXPECT_NEAR((*r)[0]->NestedParts[0]->FTranslation.y, 100, 1e-6);
}

TEST(RemoteRunTime, Stamps) {
  EXPECT_EQ(RemoteRunSeconds("20240131235950", "20240201000010"), 20);
  EXPECT_EQ(RemoteRunSeconds("20231231235950", "20240101000010"), 20);
  EXPECT_EQ(RemoteRunSeconds("20240131120000", "20240131120042"), 42);
  // No calendar dates: the time of day, modulo a day.
  EXPECT_EQ(RemoteRunSeconds("00000000235950", "00000000000010"), 20);
  // Month 13 and day 41 form no date, so only 23:59:50 and 00:00:10 count. Their difference is
  // -86380 seconds, and adding a day of 86400 gives 20.
  EXPECT_EQ(RemoteRunSeconds("20241341235950", "20241341000010"), 20);
  // One digit short. The next stamp has the full 14 characters but a letter among them, so length
  // and digits are both checked.
  EXPECT_THROW(RemoteRunSeconds("2024013123595", "20240201000010"), ENestError);
  EXPECT_THROW(RemoteRunSeconds("20240131x35950", "20240201000010"), ENestError);
}

// Runs of more than a day over a month's last day count the calendar's days: months of 31, 30
// and 28 or 29 days, the end of a year. A day past a month's last is no date: the time of day
// alone counts then.
TEST(RemoteRunTime, RunsOverAMonthsLastDay) {
  // The stamps are year, month, day, hour, minute and second without separators. From 31 January
  // to 31 March 2024 there are 29 + 31 = 60 days, which a February of 28 days would turn into 59.
  const struct {
    const char* Start;
    const char* End;
    std::int64_t Seconds;
  } cases[] = {
      {"20240131120000", "20240202120000", 2 * 86400},
      {"20240130120000", "20240201120010", 2 * 86400 + 10},
      {"20240430235950", "20240502000010", 86400 + 20},
      {"20240228120000", "20240301120000", 2 * 86400},  // a leap year: the 29th between
      {"20240229120000", "20240302120000", 2 * 86400},
      {"20230228120000", "20230302120000", 2 * 86400},
      {"21000228120000", "21000302120000", 2 * 86400},  // no leap year
      {"20001231120000", "20010102120000", 2 * 86400},
      {"20240131000000", "20240331000000", 60 * 86400},
      {"20240431120000", "20240502120010", 10},  // April has no 31st
      {"20230229120000", "20230302120010", 10},  // nor February 2023 a 29th
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteRunSeconds(c.Start, c.End), c.Seconds) << c.Start << " " << c.End;
}

TEST_F(TReaderFixture, PlateUsesAgainstTheAmounts) {
  const TJson twice = File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0)}}},
                            {{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0)}}}});
  // The same plate listed twice allows two uses of PlateId 0. This matches the task writer, which
  // merges equal neighbours into one entry with an amount and the index of the first.
  Spaces = {A, A};
  EXPECT_EQ(Read(twice)->AbstractInfo()->PlateCount, 2);
  Spaces = {A};
  EXPECT_THROW(Read(twice), ENestError);
}

TEST_F(TReaderFixture, OutsideInputIsValidated) {
  const TJson ok = {{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0)}}};
  // Each case breaks one rule, so that no other check hides a missing one. The five parts over the
  // amount stand 30 apart and would fit on the plate. The overlapping pair shares y 5 to 10. The
  // pair 2000 apart cannot fit in a height of 490 wherever alignment moves it.
  const TJson cases[] = {
      File({{{"PlateId", 1}, {"NestedParts", {Placed(0, 0, 0)}}}}),           // plate index
      File({{{"PlateId", 0}, {"NestedParts", {Placed(1, 0, 0)}}}}),           // part index
      File({{{"PlateId", 0}, {"NestedParts", {Placed(-1, 0, 0)}}}}),
      File({{{"PlateId", 0.5}, {"NestedParts", {Placed(0, 0, 0)}}}}),         // no integer
      File({{{"PlateId", 0}, {"NestedParts", {{{"PartId", 0}, {"XTrans", "1"}, {"YTrans", 0}, {"Rotation", 0}}}}}}),
      File({{{"PlateId", 0}, {"NestedParts", {{{"PartId", 0}, {"YTrans", 0}, {"Rotation", 0}}}}}}),
      File(TJson::array()),                                                   // empty
      File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0), Placed(0, 30, 0), Placed(0, 60, 0), Placed(0, 90, 0),
                                              Placed(0, 120, 0)}}}}),          // over the amount
      File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0), Placed(0, 5, 0)}}}}),       // overlap
      File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0), Placed(0, 2000, 0)}}}}),    // off the plate
      File({ok}, "2024", "20240131120042"),                                   // short stamp
      {{"Result", {ok}}, {"SolidEdgeStartTime", "20240131120000"}},           // no end stamp
      {{"Result", ok}, {"SolidEdgeStartTime", "20240131120000"}, {"SolidEdgeEndTime", "20240131120000"}},
      TJson::array(),
  };
  int i = 0;
  for (const TJson& c : cases) EXPECT_THROW(Read(c), ENestError) << "case " << i++ << ": " << c.dump();

  // Texts that are no strict JSON: NaN, an infinite number, trailing garbage, deep nesting.
  const std::string texts[] = {
      R"({"Result":[{"PlateId":0,"NestedParts":[{"PartId":0,"XTrans":NaN,"YTrans":0,"Rotation":0}]}],"SolidEdgeStartTime":"20240131120000","SolidEdgeEndTime":"20240131120000"})",
      R"({"Result":[{"PlateId":0,"NestedParts":[{"PartId":0,"XTrans":1e999,"YTrans":0,"Rotation":0}]}],"SolidEdgeStartTime":"20240131120000","SolidEdgeEndTime":"20240131120000"})",
      File({ok}).dump() + "x",
      std::string(100000, '[') + std::string(100000, ']'),
  };
  // These texts are written directly because Read goes through dump, which writes NaN as null and
  // cannot produce broken JSON.
  for (const std::string& t : texts) {
    test::WriteText(Dir.Path() / "r.json", t);
    TJsonToNestResultReader reader((Dir.Path() / "r.json").string(), Parts, Spaces, Param);
    std::int32_t s = 0;
    // Only the start of the text goes into the message, as the nested one is 200000 characters
    // long.
    EXPECT_THROW(reader.ReadNestResultFromJson(s), ENestError) << t.substr(0, 80);
  }
}

TEST_F(TReaderFixture, FileIsOpenedSafely) {
  const std::string good = File({{{"PlateId", 0}, {"NestedParts", {Placed(0, 0, 0)}}}}).dump();
  test::WriteText(Dir.Path() / "target.json", good);
  fs::create_symlink(Dir.Path() / "target.json", Dir.Path() / "link.json");
  std::int32_t s = 0;
  TJsonToNestResultReader link((Dir.Path() / "link.json").string(), Parts, Spaces, Param);
  EXPECT_THROW(link.ReadNestResultFromJson(s), ENestError);
  TJsonToNestResultReader target((Dir.Path() / "target.json").string(), Parts, Spaces, Param);
  // The same file read by its own path is accepted, so the refusal above comes from the link and
  // not from the content.
  EXPECT_NO_THROW(target.ReadNestResultFromJson(s));
  // 65 MiB: refused before it is parsed.
  {
    // The inner block closes the stream, which flushes the file to its full size before the reader
    // opens it.
    std::ofstream big(Dir.Path() / "big.json", std::ios::binary);
    big << good;
    // Trailing spaces are legal JSON, so the size is the only reason left to refuse this file.
    big << std::string((65u << 20) - good.size(), ' ');
  }
  TJsonToNestResultReader big((Dir.Path() / "big.json").string(), Parts, Spaces, Param);
  try {
    big.ReadNestResultFromJson(s);
    FAIL();
  } catch (const ENestError& e) {
    // The message is checked because a parse error would be an ENestError too.
    EXPECT_NE(std::string(e.what()).find("larger than"), std::string::npos) << e.what();
  }
  // The constructor itself throws here, since no read is called.
  EXPECT_THROW(TJsonToNestResultReader("x", {Part, Part}, Spaces, Param), ENestError);  // a part twice
}

}  // namespace
}  // namespace quorvan
