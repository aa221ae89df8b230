// The result check's rules hold by distance: thin and sharp features (needles, spike tips, slivers
// along a shared cut, a frame around a plate hole, a corner just beyond both edges of the usable
// area's corner) are judged alike for presets, for a layout from elsewhere (the result check a
// remote layout passes) and for the engine's own layout (held to the rules before it is written).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "host/ResultFile.h"

namespace quorvan {
namespace {

using json = nlohmann::json;

// A 1000 x 500 plate with margins of 5; the same with a 10-wide hole at x 400..410; a 304 x 304
// plate without margins whose hole is the square 142..162.
const char* const Plain = R"({"shape": {"width": 1000, "height": 500}, "amount": 1, "GapDist": 5})";
const char* const Holed = R"({"shape": {"outer": [[0, 0], [1000, 0], [1000, 500], [0, 500]],
    "holes": [[[400, 50], [410, 50], [410, 450], [400, 450]]]}, "amount": 1, "GapDist": 5})";
const char* const Framed = R"({"shape": {"outer": [[0, 0], [304, 0], [304, 304], [0, 304]],
    "holes": [[[142, 142], [162, 142], [162, 162], [142, 162]]]}, "amount": 1, "GapDist": 0})";

// "k": a 20 x 20 body with a needle 100 long, 0.004 wide at its base, its tip at (120, 10);
// "b": a 100 x 50 box; "f": a 100 x 100 frame 10 wide; "s": a 10 x 10 square.
const char* const Parts = R"([
    {"id": "k", "amount": 2, "outline": {"outer": [[0, 0], [20, 0], [20, 9.998], [120, 10], [20, 10.002],
                                                   [20, 20], [0, 20]]}},
    {"id": "b", "amount": 2, "outline": {"outer": [[0, 0], [100, 0], [100, 50], [0, 50]]}},
    {"id": "f", "amount": 1, "outline": {"outer": [[0, 0], [100, 0], [100, 100], [0, 100]],
                                         "holes": [[[10, 10], [90, 10], [90, 90], [10, 90]]]}},
    {"id": "s", "amount": 2, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}])";

struct TPlace {
  const char* Part;
  double X, Y, Rotation = 0.0;
};

// What a case breaks: nothing, the pair rule by depth, the pair rule by distance, the plate.
enum TBreak { Taken, Overlap, Closer, Outside };

struct TCase {
  const char* Name;
  std::string Param;
  const char* Plate;
  std::vector<TPlace> Places;
  TBreak Break;
};

const std::string Spacing0 = R"("PartGapDist": 0)";
const std::string Spacing2 = R"("PartGapDist": 2)";
const std::string Common = R"("PartGapDist": 2, "CanCoedge": true, "CheckSafeGap": true)";

// The needle's tip lies at x 220 with the body at (100, 100); the box's left edge at bx.
std::vector<TPlace> NeedleAt(double bx) { return {{"k", 100, 100}, {"b", bx, 80}}; }

const TCase Cases[] = {
    {"a needle's tip 10 into a box, spacing 0", Spacing0, Plain, NeedleAt(210), Overlap},
    {"a needle's tip 0.01 into a box, spacing 0", Spacing0, Plain, NeedleAt(219.99), Overlap},
    {"a needle's tip 0.004 into a box, spacing 0: within the slack", Spacing0, Plain, NeedleAt(219.996), Taken},
    {"a needle's tip 1.9 from a box, spacing 2", Spacing2, Plain, NeedleAt(221.9), Closer},
    {"a needle's tip 2 from a box, spacing 2", Spacing2, Plain, NeedleAt(222), Taken},
    {"common cutting: a needle's tip 1 into a box", Common, Plain, NeedleAt(219), Overlap},
    {"common cutting: a needle's tip touching a box", Common, Plain, NeedleAt(220), Taken},
    {"common cutting: a needle's tip 0.1 from a box", Common, Plain, NeedleAt(220.1), Closer},
    {"a sliver 0.004 along a shared cut, spacing 0", Spacing0, Plain, {{"b", 100, 100}, {"b", 199.996, 100}}, Taken},
    {"a sliver 0.02 along a shared cut, spacing 0", Spacing0, Plain, {{"b", 100, 100}, {"b", 199.98, 100}}, Overlap},
    {"common cutting: a sliver 0.008 along the shared cut", Common, Plain, {{"b", 100, 100}, {"b", 199.992, 100}},
     Taken},
    {"common cutting: a sliver 0.02 along the shared cut", Common, Plain, {{"b", 100, 100}, {"b", 199.98, 100}},
     Overlap},
    {"a spike's tip 0.1 beyond the margin", Spacing2, Plain, {{"k", 875.1, 100}}, Outside},
    {"a spike's tip 0.005 beyond the margin", Spacing2, Plain, {{"k", 875.005, 100}}, Taken},
    {"a spike's tip 0.1 into a plate hole", Spacing2, Holed, {{"k", 280.1, 100}}, Outside},
    {"a spike's tip 0.005 into a plate hole", Spacing2, Holed, {{"k", 280.005, 100}}, Taken},
    {"a frame around a plate hole", Spacing2, Framed, {{"f", 102, 102}}, Taken},
    {"a frame whose side lies on a plate hole", Spacing2, Framed, {{"f", 140, 102}}, Outside},
    {"a corner 0.009 beyond both edges of the usable area's corner", Spacing2, Plain, {{"s", 4.991, 4.991}}, Taken},
    {"a corner 0.009 beyond both edges at the top right", Spacing2, Plain, {{"s", 985.009, 485.009}}, Taken},
    {"a corner 0.011 beyond both edges of the usable area's corner", Spacing2, Plain, {{"s", 4.989, 4.989}},
     Outside},
    {"a needle turned a half, its tip 0.1 beyond the left margin", Spacing2, Plain, {{"k", 124.9, 100, 180}},
     Outside},
};

std::string JobText(const TCase& c, bool presets) {
  std::string text = R"({"param": {)" + c.Param + R"(}, "plates": [)" + c.Plate + R"(], "parts": )" + Parts;
  if (presets) {
    json list = json::array();
    for (const TPlace& p : c.Places)
      list.push_back({{"part", p.Part}, {"plate", 0}, {"x", p.X}, {"y", p.Y}, {"rotation", p.Rotation}});
    text += R"(, "preset": )" + list.dump();
  }
  return text + "}";
}

std::string PresetError(const std::string& text) {
  try {
    ReadJob(text, ".");
  } catch (const EJobError& e) {
    return e.what();
  }
  return "(no error)";
}

// The layout as the engine hands it over: one plate record of the job's first plate.
std::unique_ptr<TNestResult> EngineLayout(const TJob& job, const std::vector<TPlace>& places) {
  auto result = std::make_unique<TNestResult>(nullptr);
  TNestedPartResultList parts;
  for (const TPlace& p : places) {
    auto placed = std::make_shared<TNestedPartResult>();
    placed->FPart = job.Parts[static_cast<std::size_t>(job.FindPart(p.Part)->FIndex)];
    placed->FTranslation = TPoint2D(p.X, p.Y);
    placed->FRotation = p.Rotation * std::numbers::pi / 180.0;
    parts.push_back(std::move(placed));
  }
  result->Add(std::make_unique<TNestedPlateResult>(job.Plates[0], std::move(parts), nullptr));
  return result;
}

TEST(DistanceRules, ThinAndSharpFeaturesForPresetsRemoteAndEngineLayouts) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Presets: refused naming the rule, or taken.
    const std::string last = "preset[" + std::to_string(c.Places.size() - 1) + "]: ";
    const std::string presetError = PresetError(JobText(c, true));
    switch (c.Break) {
      case Taken: EXPECT_EQ(presetError, "(no error)"); break;
      case Overlap: EXPECT_EQ(presetError, last + "the part overlaps preset[0]"); break;
      case Closer: EXPECT_EQ(presetError.rfind(last + "the part lies closer to preset[0] than ", 0), 0u) << presetError; break;
      case Outside: EXPECT_EQ(presetError, last + "the part does not lie inside the usable area of plates[0]"); break;
    }

    // A layout from elsewhere: the result check (which a remote layout passes) finds the fault.
    const TJob job = ReadJob(JobText(c, false), ".");
    const std::unique_ptr<TNestResult> engine = EngineLayout(job, c.Places);
    const json layout = ResultToJson(*engine, job);
    const std::vector<std::string> faults = CheckResult(job, layout);
    if (c.Break == Taken) {
      EXPECT_EQ(faults, std::vector<std::string>{});
    } else {
      EXPECT_EQ(faults.size(), 1u);
      if (faults.empty()) continue;
      const char* fault = c.Break == Outside                       ? "): outside the usable area"
                          : c.Break == Overlap && c.Param == Common ? "): overlap"
                                                                    : "): closer than ";
      EXPECT_NE(faults[0].find(fault), std::string::npos) << faults[0];
    }

    // The engine's own layout: the copy that breaks the rule (the last) is left out and listed
    // as unplaced; the rest stays.
    json written = layout;
    const std::vector<std::string> lines = HoldToRules(job, written);
    if (c.Break == Taken) {
      EXPECT_EQ(lines, std::vector<std::string>{});
      EXPECT_EQ(written, layout);
      continue;
    }
    EXPECT_EQ(lines.size(), 1u);
    if (lines.empty()) continue;
    const std::size_t copy = c.Places.size() - 1;
    const std::string name = "plates[0].parts[" + std::to_string(copy) + "] (id \"" + c.Places[copy].Part + "\")";
    EXPECT_EQ(lines[0].rfind(name + " on plates[0]: ", 0), 0u) << lines[0];
    const char* rule = c.Break == Overlap ? ": overlaps plates[0].parts[0]"
                       : c.Break == Closer ? ": lies closer than "
                                           : ": reaches more than 0.01 beyond the usable area";
    EXPECT_NE(lines[0].find(rule), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; left unplaced"), std::string::npos) << lines[0];
    const std::size_t keptCopies = written["plates"].empty() ? 0 : written["plates"][0]["parts"].size();
    EXPECT_EQ(keptCopies, copy);
    EXPECT_EQ(CheckResult(job, written), std::vector<std::string>{});
    bool listed = false;
    for (const json& u : written["unplaced"]) listed = listed || u["part"] == c.Places[copy].Part;
    EXPECT_TRUE(listed) << written["unplaced"].dump();
  }
}

// The least distance between two parts' material, found among the edges near each other, is the
// least over every pair of edges (0 where they cross or one holds the other), below the cap.
TEST(DistanceRules, MaterialDistanceIsTheLeastOverAllEdgePairs) {
  const TPairRule rule(TNsParam{});
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // A star of n corners about (cx, cy), radii from r / 4 to r, some edges long and some short;
  // with a hole when asked.
  auto star = [&](double cx, double cy, double r, int n, bool hole) {
    TVPolyline2D ring;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      const double radius = r * (0.25 + 0.75 * unit(random));
      ring.Add(TPoint2D(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
    ring.Close();
    TVHPolygon poly(ring);
    if (hole) poly.Add(TVPolyline2D::FromRect(TRect2D(cx - r / 10, cy - r / 10, cx + r / 10, cy + r / 10)));
    return poly;
  };
  auto segment = [](const TPoint2D& p, const TPoint2D& a, const TPoint2D& b) {
    const TPoint2D d = b - a;
    const double t = std::clamp((p - a).DotMul(d) / d.DotMul(d), 0.0, 1.0);
    return p.DistanceTo(a + d * t);
  };
  auto brute = [&](const TVHPolygon& a, const TVHPolygon& b) {
    double best = 1e300;
    for (const TVPolyline2D& ra : a.Rings())
      for (const TVPolyline2D& rb : b.Rings())
        for (std::size_t i = 0; i + 1 < ra.Count(); ++i)
          for (std::size_t j = 0; j + 1 < rb.Count(); ++j) {
            const TPoint2D p = ra[i], q = ra[i + 1], u = rb[j], v = rb[j + 1];
            const double c1 = (q - p).CrossMul(u - p), c2 = (q - p).CrossMul(v - p);
            const double c3 = (v - u).CrossMul(p - u), c4 = (v - u).CrossMul(q - u);
            if (c1 * c2 < 0 && c3 * c4 < 0) return 0.0;
            best = std::min({best, segment(p, u, v), segment(q, u, v), segment(u, p, q), segment(v, p, q)});
          }
    // Boundaries apart: one holds the other where a corner of it lies in the other's material.
    auto holds = [](const TVHPolygon& x, const TPoint2D& p) {
      bool in = false;
      for (const TVPolyline2D& r : x.Rings()) in ^= r.PointRelation(p, 1e-12) == prInside;
      return in;
    };
    if (holds(a, b.Outer()[0]) || holds(b, a.Outer()[0])) return 0.0;
    for (std::size_t r = 1; r < a.Count(); ++r)
      if (holds(b, a[r][0])) return 0.0;
    for (std::size_t r = 1; r < b.Count(); ++r)
      if (holds(a, b[r][0])) return 0.0;
    return best;
  };
  int apart = 0, meeting = 0;
  for (int k = 0; k < 300; ++k) {
    const TVHPolygon a = star(0, 0, 10, 5 + k % 40, k % 3 == 0);
    const double angle = 2 * std::numbers::pi * unit(random), reach = 30 * unit(random);
    const TVHPolygon b = star(reach * std::cos(angle), reach * std::sin(angle), 2 + 10 * unit(random),
                              3 + k % 25, k % 5 == 0);
    const double cap = 4.0;
    const double expected = std::min(brute(a, b), cap);
    const double found = std::min(MaterialDistance(rule.Prepare(a), rule.Prepare(b), cap), cap);
    // The outlines are measured on the check's grid of 0.00001.
    EXPECT_NEAR(found, expected, 2e-5) << k;
    (expected == 0.0 ? meeting : apart) += expected < cap ? 1 : 0;
  }
  // The sets hold both kinds of pairs within the cap.
  EXPECT_GT(apart, 30);
  EXPECT_GT(meeting, 30);
}

// A layout holding many copies loses only those that break a rule: each left out in turn against
// the copies kept before it, the record's usage and the unplaced list following; a record whose
// every copy breaks a rule goes.
TEST(DistanceRules, HoldingALayoutLeavesOutOnlyTheCopiesThatBreakARule) {
  const TJob job = ReadJob(R"({"param": {"PartGapDist": 0},
      "plates": [{"shape": {"width": 100, "height": 50}, "amount": 2, "GapDist": 0},
                 {"shape": {"width": 30, "height": 30}, "amount": 1, "GapDist": 0}],
      "parts": [{"id": "S", "amount": 20, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
                           ".");
  // Plate 0: a row of ten squares at a pitch of 9.99 (each 0.01 into the one before), then two
  // apart from them; plate 1: one square half beyond the plate.
  auto result = std::make_unique<TNestResult>(nullptr);
  TNestedPartResultList row;
  auto square = [&](double x, double y) {
    auto p = std::make_shared<TNestedPartResult>();
    p->FPart = job.Parts[0];
    p->FTranslation = TPoint2D(x, y);
    return p;
  };
  for (int k = 0; k < 10; ++k) row.push_back(square(9.99 * k, 0));
  row.push_back(square(0, 20));
  row.push_back(square(10, 20));
  auto first = std::make_unique<TNestedPlateResult>(job.Plates[0], std::move(row), nullptr);
  first->Amount = 2;
  result->Add(std::move(first));
  result->Add(std::make_unique<TNestedPlateResult>(job.Plates[1], TNestedPartResultList{square(25, 0)}, nullptr));
  json out = ResultToJson(*result, job);
  const std::vector<std::string> lines = HoldToRules(job, out);
  // Copies 1, 3, 5, 7 and 9 overlap the copy kept before them; 2, 4, 6 and 8 lie apart from the
  // kept ones, as do the two touching squares above the row.
  std::vector<std::string> expected;
  for (int k = 1; k < 10; k += 2)
    expected.push_back("plates[0].parts[" + std::to_string(k) + "] (id \"S\") on plates[0]: overlaps plates[0].parts[" +
                       std::to_string(k - 1) + "] (id \"S\") deeper than 0.005; left unplaced");
  expected.push_back("plates[1].parts[0] (id \"S\") on plates[1]: reaches more than 0.01 beyond the usable area; "
                     "left unplaced");
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(out["plates"].size(), 1u);
  const json& rec = out["plates"][0];
  EXPECT_EQ(rec["amount"], 2);
  ASSERT_EQ(rec["parts"].size(), 7u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rec["parts"][i]["x"].get<double>(), 9.99 * static_cast<double>(2 * i));
  EXPECT_EQ(rec["parts"][5]["x"], 0.0);
  EXPECT_EQ(rec["parts"][6]["x"], 10.0);
  EXPECT_NEAR(rec["usage"].get<double>(), 7 * 100 / 5000.0, 1e-12);
  EXPECT_EQ(out["unplaced"], json::parse(R"([{"part": "S", "amount": 6}])"));
  EXPECT_EQ(CheckResult(job, out), std::vector<std::string>{});
}

// The rules that bind a copy among the others of its layout: the part's amount and, with common
// cutting, the size of a group linked by shared cuts.
TEST(DistanceRules, HoldingALayoutKeepsAmountsAndCommonCutGroups) {
  auto layout = [](const std::vector<double>& xs, int amount) {
    json parts = json::array();
    for (double x : xs) parts.push_back({{"part", "S"}, {"x", x}, {"y", 0.0}, {"rotation", 0.0}, {"mirrored", false}});
    return json{{"plates", {{{"plate", 0}, {"amount", amount}, {"usage", 0.0}, {"parts", parts}}}},
                {"unplaced", json::array()}};
  };
  auto job = [](const std::string& param) {
    return ReadJob(R"({"param": {)" + param + R"(}, "plates": [{"shape": {"width": 200, "height": 100},
        "amount": 3, "GapDist": 0}], "parts": [{"id": "S", "amount": 5,
        "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
                   ".");
  };
  // Three copies on two sheets: the third would be the part's sixth copy of five.
  json r = layout({0, 20, 40}, 2);
  EXPECT_EQ(HoldToRules(job(R"("PartGapDist": 2)"), r),
            std::vector<std::string>{"plates[0].parts[2] (id \"S\") on plates[0]: beyond the amount 5 of its part; "
                                     "left unplaced"});
  EXPECT_EQ(r["plates"][0]["parts"].size(), 2u);
  EXPECT_EQ(r["unplaced"], json::parse(R"([{"part": "S", "amount": 1}])"));
  // A row of four touching squares: the third would make a group of three linked by shared cuts,
  // more than MaxCommonCount 2; the fourth, apart from the two kept, stays.
  r = layout({0, 10, 20, 30}, 1);
  const TJob common = job(R"("PartGapDist": 10, "CanCoedge": true, "MaxCommonCount": 2)");
  EXPECT_EQ(HoldToRules(common, r),
            std::vector<std::string>{"plates[0].parts[2] (id \"S\") on plates[0]: would join a common-cut group of 3 "
                                     "parts, more than 2 (MaxCommonCount); left unplaced"});
  EXPECT_EQ(r["plates"][0]["parts"].size(), 3u);
  EXPECT_EQ(CheckResult(common, r), std::vector<std::string>{});
}

// A layout not of the result file's form is left as it is: the check names its faults.
TEST(DistanceRules, HoldingLeavesAMalformedLayoutAsItIs) {
  const TJob job = ReadJob(R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}],
      "parts": [{"id": "S", "amount": 2, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
                           ".");
  const json layouts[] = {
      json::parse(R"({"plates": [{"plate": 3, "amount": 1, "parts": []}], "unplaced": []})"),
      json::parse(R"({"plates": [{"plate": 0, "amount": 1, "parts": [{"part": "Q", "x": 0, "y": 0}]}],
                      "unplaced": []})"),
      json::parse(R"({"plates": [{"plate": 0, "amount": 1, "parts": [{"part": "S", "x": "left", "y": 0}]}],
                      "unplaced": []})"),
      json::parse(R"({"plates": 5})"),
  };
  for (const json& layout : layouts) {
    json r = layout;
    EXPECT_EQ(HoldToRules(job, r), std::vector<std::string>{}) << layout.dump();
    EXPECT_EQ(r, layout);
    EXPECT_FALSE(CheckResult(job, layout).empty()) << layout.dump();
  }
}

}  // namespace
}  // namespace quorvan
