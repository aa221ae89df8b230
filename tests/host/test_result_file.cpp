// The result file from a hand-made result, read back through the independent checker; the checker
// catching overlaps, parts too close, parts in the margins and over-used amounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"

namespace quorvan {
namespace {

using json = nlohmann::json;
// Angles in a TNestedPartResult are in radians, while the JSON result and PlacedOutline use
// degrees, so the placements below are written as fractions of this constant.
constexpr double Pi = std::numbers::pi;

// The sizes are picked so that the layouts below can be checked by hand. Plate 0 with its margin
// of 5 leaves [5, 195] x [5, 95] usable. Plate 1 keeps 20 free on the left only. The last part has
// a number as its id, the others have strings, so both kinds pass through the result file.
const char* Job = R"({
  "param": {"PartGapDist": 2.0},
  "plates": [
    {"shape": {"width": 200, "height": 100}, "amount": 2, "GapDist": 5},
    {"shape": {"width": 100, "height": 100}, "amount": 1,
     "PlateGap": {"DiffGapDist": true, "LGapDist": 20, "RGapDist": 0, "BGapDist": 0, "TGapDist": 0}}
  ],
  "parts": [
    {"id": "R", "amount": 3, "outline": {"outer": [[0, 0], [40, 0], [40, 20], [0, 20]]}},
    {"id": "L", "amount": 2, "outline": {"outer": [[0, 0], [30, 0], [30, 10], [10, 10], [10, 30], [0, 30]]}},
    {"id": "H", "amount": 1, "outline": {"outer": [[0, 0], [60, 0], [60, 60], [0, 60]],
                                         "holes": [[[10, 10], [50, 10], [50, 50], [10, 50]]]}},
    {"id": 4, "amount": 2, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}
  ]
})";

// The part is chosen by its place in the job's list, not by its id: 0 is R, 1 is L, 2 is H and 3
// is the square with id 4. Reordering the parts in Job changes what every call places.
std::shared_ptr<TNestedPartResult> Placed(const TJob& job, int part, double x, double y, double rad,
                                          bool mirrored = false) {
  auto p = std::make_shared<TNestedPartResult>();
  p->FPart = job.Parts[part];
  // The translation is where the outline's own origin lands after mirroring and turning, not the
  // corner of the placed box. A quarter-turned R at (62, 32) therefore covers [42, 62] x [32, 72].
  p->FTranslation = TPoint2D(x, y);
  p->FRotation = rad;
  p->FMirrored = mirrored;
  return p;
}

// Plate 0: three R (one turned a quarter, one a full turn) and a mirrored, turned L fitted
// against them; plate 0 again: the frame H with the square 4 in its hole.
std::unique_ptr<TNestResult> HandMade(const TJob& job) {
  // Two separate records name the same plate, which uses up its amount of 2. The fault cases
  // further down rely on that: one more sheet of plate 0 is already too many.
  auto result = std::make_unique<TNestResult>(nullptr);
  // The only flag set here; the status test expects exactly this name in the flags list, with
  // IsNoResult false.
  result->FResultStatus.AddStatus(rsCustomStop);
  // The first R covers [10, 50] x [10, 30] and the turned one starts at y = 32, so they are
  // exactly the part gap of 2 apart. The L fills [100, 110] x [10, 40] and [100, 130] x [10, 20];
  // the last R starts at (113, 23) in its notch, 3 away from both arms.
  TNestedPartResultList first{Placed(job, 0, 10, 10, 0), Placed(job, 0, 62, 32, Pi / 2),
                              Placed(job, 1, 100, 10, Pi / 2, true), Placed(job, 0, 113, 23, 2 * Pi)};
  result->Add(std::make_unique<TNestedPlateResult>(job.Plates[0], first, nullptr));
  // The frame covers [10, 70] x [10, 70] with its hole at [20, 60] x [20, 60]. Turned by minus a
  // quarter, the square at (30, 40) covers [30, 40] x [30, 40], inside the hole and 10 from its
  // nearest edges. The checker has to respect holes for this layout to pass.
  TNestedPartResultList second{Placed(job, 2, 10, 10, 0), Placed(job, 3, 30, 40, -Pi / 2)};
  result->Add(std::make_unique<TNestedPlateResult>(job.Plates[0], second, nullptr));
  return result;
}

TEST(ResultFile, WritesTheResultAndPassesTheChecker) {
  const TJob job = ReadJob(Job, ".");
  auto result = HandMade(job);
  const json out = ResultToJson(*result, job);

  EXPECT_EQ(out["summary"], result->AbstractInfo()->ToString());
  EXPECT_EQ(out["status"], json::parse(R"({"IsNoResult": false, "flags": ["rsCustomStop"]})"));
  ASSERT_EQ(out["plates"].size(), 2u);
  const json& p0 = out["plates"][0];
  EXPECT_EQ(p0["plate"], 0);
  EXPECT_EQ(p0["amount"], 1);
  // Usage is a fraction of the whole plate, margins included: three R of 800 and one L of 500 make
  // 2900 of 200 x 100, or 0.145.
  EXPECT_NEAR(p0["usage"].get<double>(), (3 * 800 + 500) / 20000.0, 1e-12);
  ASSERT_EQ(p0["parts"].size(), 4u);
  EXPECT_EQ(p0["parts"][1]["part"], "R");
  // The comparison has a tolerance because the angle was converted from radians; the mirrored flag
  // and the coordinates need no conversion and are compared exactly.
  EXPECT_NEAR(p0["parts"][1]["rotation"].get<double>(), 90, 1e-9);
  EXPECT_EQ(p0["parts"][2]["mirrored"], true);
  EXPECT_EQ(p0["parts"][3]["rotation"], 0.0);  // a full turn is written as 0
  EXPECT_EQ(p0["parts"][3]["x"], 113.0);
  // Negative angles are brought into the range from 0 up to 360, so the -90 degrees of the square
  // come out as 270.
  EXPECT_NEAR(out["plates"][1]["parts"][1]["rotation"].get<double>(), 270, 1e-9);
  // The id keeps its JSON type: the number 4 must not turn into the string "4".
  EXPECT_EQ(out["plates"][1]["parts"][1]["part"], 4);
  // Only parts with copies left over are listed, in job order. L and 4 have one of two placed; R
  // (3 of 3) and H (1 of 1) do not appear.
  EXPECT_EQ(out["unplaced"], json::parse(R"([{"part": "L", "amount": 1}, {"part": 4, "amount": 1}])"));

  // The result file read back (as text) passes the checker.
  EXPECT_EQ(CheckResult(job, json::parse(out.dump())), std::vector<std::string>{});

  // One SVG per plate record.
  const auto dir = std::filesystem::temp_directory_path() / ("qv_host_svg_" + std::to_string(::getpid()));
  // The return value is the number of pictures written. Nothing here creates the folder or its
  // parent, so the writer has to. The process id in the name keeps test runs going on at the same
  // time apart.
  EXPECT_EQ(WriteResultSvgs(out, job, (dir / "pics").string()), 2);
  std::ifstream in(dir / "pics" / "plate-1.svg");
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  std::size_t paths = 0;
  for (std::size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) ++paths;
  // The frame's hole adds no path of its own: outline and hole share one, and the even-odd fill
  // rule checked next is what leaves the hole open.
  EXPECT_EQ(paths, 4u);  // plate, margin line, two parts
  EXPECT_NE(svg.find("fill-rule=\"evenodd\""), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The number after name=" in the text.
double Attribute(const std::string& text, const std::string& name) {
  // This takes the first match in the text, and a search for width also matches the end of
  // stroke-width, so it finds the picture's width only while that attribute comes first.
  const std::size_t at = text.find(name + "=\"");
  // A missing attribute gives -1, which fails the checks that ask for a positive value. The
  // conversion stops at the closing quote, or at a unit after the number.
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + name.size() + 2));
}

// On a long strip of small parts the strokes follow the parts, not the strip: each outline and
// the unit gaps between them stay open at the picture's natural size.
TEST(ResultFile, SvgStrokesFollowTheSmallestPart) {
  const TJob job = ReadJob(R"({"plates": [{"shape": {"width": 465, "height": 40}, "amount": 1}],
      "parts": [{"id": 1, "amount": 60, "outline": {"outer": [[0, 0], [5, 0], [5, 5], [0, 5]]}}]})", ".");
  json parts = json::array();
  // The squares of 5 stand at a pitch of 6, which leaves gaps of 1. Forty go in the first row, up
  // to x = 236, and twenty in the second at y = 8. Rotation and mirroring are left out of the
  // records, so the picture writer has to manage without them.
  for (int k = 0; k < 60; ++k) parts.push_back({{"part", 1}, {"x", 2 + 6 * (k % 40)}, {"y", 2 + 6 * (k / 40)}});
  const json result = {{"plates", json::array({{{"plate", 0}, {"amount", 1}, {"parts", parts}}})}};
  const auto dir = std::filesystem::temp_directory_path() / ("qv_host_strip_" + std::to_string(::getpid()));
  ASSERT_EQ(WriteResultSvgs(result, job, dir.string()), 1);
  std::ifstream in(dir / "plate-0.svg");
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  const double stroke = Attribute(svg, "stroke-width");
  EXPECT_GT(stroke, 0.0);
  // For parts of side 5 the limit is 0.25. A stroke scaled to the strip's length of 465 would
  // easily exceed that and close the gaps.
  EXPECT_LE(stroke, 5.0 / 20);  // a tenth of the unit gap on either side of it
  // At the natural size a part spans at least 10 pixels and its stroke is not lost.
  const double perUnit = Attribute(svg, "width") / (465 + 2 * 0.02 * 465);
  // The scale divides the pixel width by the drawn width, which is the plate plus 2 percent of its
  // length on each side: 465 + 18.6 = 483.6 units. Ten pixels for a part of 5 means at least 2
  // pixels per unit.
  EXPECT_GE(5 * perUnit, 10.0);
  EXPECT_GE(stroke * perUnit, 0.1);
}

TEST(ResultFile, PlacedOutlineMirrorsThenTurnsThenMoves) {
  const TJob job = ReadJob(Job, ".");
  // The order matters: mirroring and then turning a quarter sends (x, y) to (y, x), so the box
  // lands up and to the right of (100, 10). Turning first and mirroring afterwards would send it
  // to (-y, -x), on the other side of the point.
  const TVHPolygon l = PlacedOutline(job.Parts[1]->FOutline, 100, 10, 90, true);
  // The mirrored L (y -> -y) turned a quarter counter-clockwise stands in [0, 30] x [0, 30].
  const TRect2D box = l.BoundBox();
  EXPECT_NEAR(box.xmin, 100, 1e-9);
  EXPECT_NEAR(box.xmax, 130, 1e-9);
  EXPECT_NEAR(box.ymin, 10, 1e-9);
  EXPECT_NEAR(box.ymax, 40, 1e-9);
  // The box alone cannot tell which way the L faces. A point in the upright arm and one in the
  // open notch at the same height settle it.
  EXPECT_EQ(l.Outer().PointRelation(TPoint2D(105, 35), 1e-9), prInside);
  EXPECT_EQ(l.Outer().PointRelation(TPoint2D(125, 35), 1e-9), prOutside);
}

TEST(ResultChecker, CatchesFaults) {
  const TJob job = ReadJob(Job, ".");
  // The JSON does not depend on the hand-made result, which is gone at the end of this statement.
  const json good = ResultToJson(*HandMade(job), job);
  struct TCase {
    const char* Name;
    std::function<void(json&)> Change;
    std::string Fault;  // start of the first fault line, empty: passes
  };
  // Each case changes one thing in the good layout. The part limit is 1.995, the gap of 2 less a
  // slack of 0.005, so 1.99 fails and 1.996 passes. Margins have a slack of their own: x = 4.995
  // passes against a margin of 5 and x = 4 does not. Doubling the first record's amount doubles
  // its three R to 6 and also takes three sheets of plate 0, but the copy count is reported first.
  const TCase cases[] = {
      {"overlap", [](json& r) { r["plates"][0]["parts"][1]["x"] = 50.0; r["plates"][0]["parts"][1]["y"] = 15.0; },
       "plates[0].parts[0] (id \"R\") and plates[0].parts[1] (id \"R\"): closer than 1.995"},
      {"gap 1.5", [](json& r) { r["plates"][0]["parts"][1]["y"] = 31.5; },
       "plates[0].parts[0] (id \"R\") and plates[0].parts[1] (id \"R\"): closer than 1.995"},
      {"gap 1.99", [](json& r) { r["plates"][0]["parts"][1]["y"] = 31.99; },
       "plates[0].parts[0] (id \"R\") and plates[0].parts[1] (id \"R\"): closer than 1.995"},
      {"gap 1.996", [](json& r) { r["plates"][0]["parts"][1]["y"] = 31.996; }, ""},
      {"square on the frame's material", [](json& r) { r["plates"][1]["parts"][1]["x"] = 15.0; },
       "plates[1].parts[0] (id \"H\") and plates[1].parts[1] (id 4): closer than 1.995"},
      {"in the margin", [](json& r) { r["plates"][0]["parts"][0]["x"] = 4.0; },
       "plates[0].parts[0] (id \"R\"): outside the usable area"},
      {"margin within 0.01", [](json& r) { r["plates"][0]["parts"][0]["x"] = 4.995; }, ""},
      {"left side margin", [](json& r) { r["plates"][1]["plate"] = 1; r["plates"][1]["parts"][0]["x"] = 15.0; },
       "plates[1].parts[0] (id \"H\"): outside the usable area"},
      {"left side margin kept", [](json& r) { r["plates"][1]["plate"] = 1; r["plates"][1]["parts"][0]["x"] = 20.0;
                                   // The frame at x = 20 has its hole from x = 30, so the square
                                   // has to move along; left at 30 it would touch the frame and
                                   // fail on the part gap.
                                   r["plates"][1]["parts"][1]["x"] = 40.0; },
       ""},
      {"off the plate", [](json& r) { r["plates"][0]["parts"][2]["mirrored"] = false; r["plates"][0]["parts"][2]["rotation"] = 0.0; r["plates"][0]["parts"][2]["x"] = 180.0; },
       "plates[0].parts[2] (id \"L\"): outside the usable area"},
      {"too many copies", [](json& r) { r["plates"][0]["amount"] = 2; }, "part \"R\": 6 copies placed, 3 asked"},
      {"too many plates", [](json& r) { r["plates"][1]["amount"] = 2; }, "part \"H\": 2 copies placed, 1 asked"},
      {"unknown part", [](json& r) { r["plates"][0]["parts"][0]["part"] = "Q"; }, "plates[0].parts[0]: names no job part"},
      {"malformed", [](json& r) { r["plates"][0]["parts"][0]["x"] = "left"; }, "the result is malformed: "},
      {"unknown plate", [](json& r) { r["plates"][0]["plate"] = 5; }, "plates[0]: names no job plate"},
  };
  for (const TCase& c : cases) {
    // A fresh copy for each case, so no change carries over into the next one.
    json r = good;
    c.Change(r);
    const std::vector<std::string> faults = CheckResult(job, r);
    if (c.Fault.empty()) {
      EXPECT_EQ(faults, std::vector<std::string>{}) << c.Name;
    } else {
      ASSERT_FALSE(faults.empty()) << c.Name;
      // Only the start is compared, because the message may go on with details and further faults
      // may follow.
      EXPECT_EQ(faults[0].substr(0, c.Fault.size()), c.Fault) << c.Name << ": " << faults[0];
    }
  }
  // Plate use above the plate's amount is its own fault.
  json r = good;
  // Two sheets here and one in the second record make 3 of plate 0. With the parts list emptied no
  // copy count is exceeded, which leaves the plate fault alone.
  r["plates"][0]["amount"] = 2;
  r["plates"][0]["parts"] = json::array();
  const auto faults = CheckResult(job, r);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "plates[0]: 3 used, 2 available");
}

// Identical listed plates are one stock: a layout repeated on several of them names the first;
// a plate of another size, other margins or the continue flag is a stock of its own.
TEST(ResultChecker, IdenticalListedPlatesAreOneStock) {
  const TJob job = ReadJob(R"({"param": {"PartGapDist": 0},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 0},
               {"shape": {"width": 100, "height": 50}, "amount": 2, "GapDist": 0},
               {"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 1},
               {"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 0, "Continue": true},
               {"shape": {"width": 90, "height": 50}, "amount": 1, "GapDist": 0}],
    "parts": [{"id": "S", "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}, "amount": 20}]})",
                           ".");
  const auto result = [](int plate, int amount) {
    // The depth of the braces matters: a list of name and value pairs becomes a JSON object, and
    // one more pair of braces around it makes the array of records.
    return json{{"plates", {{{"plate", plate}, {"amount", amount}, {"usage", 0.02},
                             {"parts", {{{"part", "S"}, {"x", 2.0}, {"y", 2.0}, {"rotation", 0.0}, {"mirrored", false}}}}}}}};
  };
  // Three sheets pass whichever twin is named, since 1 + 2 are available together; a fourth is a
  // fault on the record. The other plates each differ in one property and have a stock of 1, so 2
  // is too many.
  EXPECT_EQ(CheckResult(job, result(0, 3)), std::vector<std::string>{});
  EXPECT_EQ(CheckResult(job, result(1, 3)), std::vector<std::string>{});
  EXPECT_EQ(CheckResult(job, result(0, 4)), std::vector<std::string>{"plates[0]: 4 used, 3 available"});
  EXPECT_EQ(CheckResult(job, result(2, 2)), std::vector<std::string>{"plates[2]: 2 used, 1 available"});
  EXPECT_EQ(CheckResult(job, result(3, 2)), std::vector<std::string>{"plates[3]: 2 used, 1 available"});
  EXPECT_EQ(CheckResult(job, result(4, 2)), std::vector<std::string>{"plates[4]: 2 used, 1 available"});
}

// Four different side margins: each side keeps its own, within the slack of 0.01.
TEST(ResultChecker, EachSideKeepsItsOwnMargin) {
  const TJob job = ReadJob(R"({"param": {"PartGapDist": 0},
    "plates": [{"shape": {"width": 100, "height": 100}, "amount": 1,
                "PlateGap": {"DiffGapDist": true, "LGapDist": 3, "RGapDist": 5, "BGapDist": 8, "TGapDist": 2}}],
    "parts": [{"id": "S", "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}, "amount": 1}]})",
                           ".");
  struct TCase {
    const char* Name;
    double X, Y;
    bool Inside;
  };
  // The usable area is [3, 95] x [8, 98], so the square of 10 may have its corner at x from 3 to
  // 85 and y from 8 to 88. The outside cases miss one side by 0.1 and stay clear of the others, so
  // mixed-up sides would show.
  const TCase cases[] = {
      {"bottom-left corner", 3, 8, true},   {"top-right corner", 85, 88, true},
      {"into the left", 2.9, 50, false},    {"into the right", 85.1, 50, false},
      {"into the bottom", 50, 7.9, false},  {"into the top", 50, 88.1, false},
      {"bottom within 0.01", 50, 7.995, true}, {"top within 0.01", 50, 88.005, true},
  };
  for (const TCase& c : cases) {
    const json r{{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.01},
                              {"parts", {{{"part", "S"}, {"x", c.X}, {"y", c.Y}, {"rotation", 0.0}, {"mirrored", false}}}}}}}};
    const std::vector<std::string> faults = CheckResult(job, r);
    if (c.Inside) {
      EXPECT_EQ(faults, std::vector<std::string>{}) << c.Name;
    } else {
      const std::string fault = "plates[0].parts[0] (id \"S\"): outside the usable area";
      // One part over one side gives exactly one fault.
      ASSERT_EQ(faults.size(), 1u) << c.Name;
      EXPECT_EQ(faults[0].substr(0, fault.size()), fault) << c.Name;
    }
  }
}

// With no spacing the parts may touch, and overlap by the slack but no more.
TEST(ResultChecker, ZeroSpacingAllowsTheSlackOfOverlapOnly) {
  const TJob job = ReadJob(R"({"param": {"PartGapDist": 0},
    "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 0}],
    "parts": [{"id": "S", "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}, "amount": 2}]})",
                           ".");
  const auto result = [](double x) {
    return json{{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.04},
                             {"parts", {{{"part", "S"}, {"x", 0.0}, {"y", 0.0}, {"rotation", 0.0}, {"mirrored", false}},
                                        {{"part", "S"}, {"x", x}, {"y", 0.0}, {"rotation", 0.0}, {"mirrored", false}}}}}}}};
  };
  // The limit is the spacing less the slack, 0 - 0.005, and a negative distance is a depth of
  // overlap. At x = 9.997 the squares overlap by 0.003 and pass; at 9.99 they overlap by 0.01 and
  // fail.
  EXPECT_EQ(CheckResult(job, result(10.0)), std::vector<std::string>{});  // touching
  EXPECT_EQ(CheckResult(job, result(9.997)), std::vector<std::string>{});  // 0.003 deep: the engine's fit gap
  const std::vector<std::string> faults = CheckResult(job, result(9.99));  // 0.01 deep
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "plates[0].parts[0] (id \"S\") and plates[0].parts[1] (id \"S\"): closer than -0.005");
}

// The rotation rules a layout from elsewhere (a remote one) is held to: the angles each part
// allows and its mirroring. CheckResult does not hold them (presets are placed at any angle).
TEST(ResultChecker, RotationRules) {
  struct TCase {
    const char* Name;
    std::string Param, PartFields;
    double Rotation;
    bool Mirrored;
    std::string Fault;  // empty: passes
  };
  const std::string quarters = "plates[0].parts[0] (id \"T\"): rotation 45, the part turns by multiples of 90 degrees";
  // With no parameters the part turns by 90 degrees, and a deviation of 0.0005 passes where 0.01
  // does not. An AngleStep of 45 frees the angle altogether, so 37.5 passes, while RotStep sets
  // fixed steps. Quarter turns combine with those steps: 210 is 120 + 90. NotFreeRotate overrides
  // the free angle and leaves two directions, 0 and 180, or 90 and 270 when IsViewCw90 is set.
  // Mirroring needs both the job and the part to allow it.
  const TCase cases[] = {
      {"45 with AngleStep 90", R"("AngleStep": 90)", "", 45.0, false, quarters},
      {"270 with AngleStep 90", R"("AngleStep": 90)", "", 270.0, false, ""},
      {"90 within the tolerance", "", "", 90.0005, false, ""},
      {"90 beyond the tolerance", "", "", 90.01, false,
       "plates[0].parts[0] (id \"T\"): rotation 90.01, the part turns by multiples of 90 degrees"},
      {"free turns below AngleStep 90", R"("AngleStep": 45)", "", 37.5, false, ""},
      {"RotStep 45 steps", R"("RotStep": 45)", "", 135.0, false, ""},
      {"between RotStep 45 steps", R"("RotStep": 45)", "", 30.0, false,
       "plates[0].parts[0] (id \"T\"): rotation 30, the part turns by multiples of 45 degrees"},
      {"RotStep 120 with quarter turns", R"("RotStep": 120)", "", 210.0, false, ""},
      {"NotFreeRotate turned a quarter", R"("AngleStep": 45)", R"(, "NotFreeRotate": true)", 90.0, false,
       "plates[0].parts[0] (id \"T\"): rotation 90, the part turns by 0 or 180 degrees (NotFreeRotate)"},
      {"NotFreeRotate turned a half", R"("AngleStep": 45)", R"(, "NotFreeRotate": true)", 180.0, false, ""},
      {"NotFreeRotate on a turned view", R"("IsViewCw90": true)", R"(, "NotFreeRotate": true)", 270.0, false, ""},
      {"NotFreeRotate unturned on a turned view", R"("IsViewCw90": true)", R"(, "NotFreeRotate": true)", 0.0, false,
       "plates[0].parts[0] (id \"T\"): rotation 0, the part turns by 90 or 270 degrees (NotFreeRotate)"},
      {"mirrored, the job does not mirror", "", "", 0.0, true,
       "plates[0].parts[0] (id \"T\"): mirrored, where the job or the part does not mirror (MirrorNest)"},
      {"mirrored, job and part mirror", R"("MirrorNest": true)", "", 0.0, true, ""},
      {"mirrored, the part does not mirror", R"("MirrorNest": true)", R"(, "MirrorNest": false)", 0.0, true,
       "plates[0].parts[0] (id \"T\"): mirrored, where the job or the part does not mirror (MirrorNest)"},
  };
  for (const TCase& c : cases) {
    // Param fills the braces of the job's param object and may be empty. PartFields is appended
    // after the outline, so a text that is not empty has to begin with a comma.
    const TJob job = ReadJob(R"({"param": {)" + c.Param + R"(}, "plates": [{"shape": {"width": 100, "height": 100},
      "amount": 1}], "parts": [{"id": "T", "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]})" +
                                 c.PartFields + "}]}",
                             ".");
    // The corner at (50, 50) leaves room for the square at every angle, as its diagonal is about
    // 14.2. CheckResult can then find nothing, and any fault comes from the rotation rules.
    const json r{{"plates", {{{"plate", 0}, {"amount", 1}, {"usage", 0.01},
                              {"parts", {{{"part", "T"}, {"x", 50.0}, {"y", 50.0}, {"rotation", c.Rotation},
                                          {"mirrored", c.Mirrored}}}}}}}};
    const std::vector<std::string> faults = CheckRotationRules(job, r);
    EXPECT_EQ(faults, c.Fault.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Fault}) << c.Name;
    EXPECT_EQ(CheckResult(job, r), std::vector<std::string>{}) << c.Name;
  }
}

}  // namespace
}  // namespace quorvan
