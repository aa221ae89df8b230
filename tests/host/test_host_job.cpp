// Job file reading: fields, orientations, defaults, presets and the bad-input messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <fstream>
#include <unistd.h>

#include "engine/NestEngine.h"
#include "host/HostJob.h"
#include "host/JobChecks.h"
#include "host/RunNest.h"
#include "host/ResultFile.h"
#include "jobmodel/parts/CalcPartsThread.h"
#include "jobmodel/JobModelInit.h"
#include "jobmodel/NestDocument.h"
#include "jobmodel/parts/NestPart.h"
#include "jobmodel/results/NestedPart.h"
#include "platform/rectpack/RectNest.h"

namespace quorvan {
namespace {

// Plate 1 and part L40 are given clockwise, and plate 1 repeats its first point at the end, so
// reading has to turn and close rings. One id is text and the other a number. The preset uses up
// the only copy of part 7. The tests count on these details, so a change here moves their expected
// numbers.
const char* GoodJob = R"({
  "param": {"PartGapDist": 3.5, "AngleStep": 45},
  "plates": [
    {"shape": {"width": 1000, "height": 500}, "amount": 2,
     "PlateGap": {"DiffGapDist": true, "LGapDist": 10, "RGapDist": 5, "BGapDist": 8, "TGapDist": 4}},
    {"shape": {"outer": [[0, 0], [0, 300], [300, 300], [300, 0], [0, 0]],
               "holes": [[[100, 100], [200, 100], [200, 200], [100, 200]]]},
     "amount": 1, "GapDist": 2.5, "Continue": true, "AlterableSize": 3}
  ],
  "parts": [
    {"id": "L40", "name": "angle", "amount": 4,
     "outline": {"outer": [[0, 0], [0, 40], [10, 40], [10, 10], [40, 10], [40, 0]]},
     "MaxRotationCount": 1, "GapDist": 2.0, "Priority": -1, "NotFreeRotate": true, "MirrorNest": false,
     "NestPriority": 7},
    {"id": 7, "amount": 1,
     "outline": {"outer": [[0, 0], [50, 0], [50, 50], [0, 50]],
                 "holes": [[[10, 10], [40, 10], [40, 40], [10, 40]]]}}
  ],
  "preset": [{"part": 7, "plate": 1, "x": 5, "y": 6, "rotation": 90, "mirrored": true}]
})";

TEST(HostJob, ReadsFieldsOrientationsAndDefaults) {
  TJob job = ReadJob(GoodJob, ".");
  EXPECT_DOUBLE_EQ(job.Param.PartGapDist, 3.5);
  EXPECT_EQ(job.Param.AngleStep, 45);
  EXPECT_EQ(job.Param.RotStep, TNsParam().RotStep);  // absent members keep their defaults

  ASSERT_EQ(job.Plates.size(), 2u);
  const THostSpace& p0 = *job.Plates[0];
  EXPECT_EQ(p0.FAmount, 2);
  EXPECT_TRUE(p0.FParam.PlateGap.DiffGapDist);
  EXPECT_DOUBLE_EQ(p0.FParam.PlateGap.LGapDist, 10);
  EXPECT_DOUBLE_EQ(p0.FParam.PlateGap.TGapDist, 4);
  // A plate given by width and height becomes an outline like any other: 1000 x 500 = 500000.
  EXPECT_DOUBLE_EQ(p0.FOutline.Area(), 500000);
  THostSpace& p1 = *job.Plates[1];
  EXPECT_DOUBLE_EQ(p1.FParam.PlateGap.GapDist, 2.5);
  EXPECT_EQ(p1.FParam.AlterableSize, 3);
  EXPECT_TRUE(p1.GetIsContinue());
  // The hole of 100 x 100 is taken off the 300 x 300 sheet, which leaves 80000.
  EXPECT_DOUBLE_EQ(p1.FOutline.Area(), 90000 - 10000);
  EXPECT_GT(p1.FOutline.Outer().Area(), 0);  // given clockwise, stored counter-clockwise
  // The hole was given counter-clockwise and is stored clockwise. A ring's signed area tells its
  // role: positive for the outer ring, negative for a hole.
  EXPECT_LT(p1.FOutline[1].Area(), 0);
  EXPECT_TRUE(p1.FOutline.Outer().IsClosed());

  ASSERT_EQ(job.Parts.size(), 2u);
  THostPart& a = *job.Parts[0];
  EXPECT_EQ(a.FId, "L40");
  EXPECT_EQ(a.FName, "angle");
  EXPECT_EQ(a.GetAmount(), 4);
  TNsPartParam pp = a.GetPartParam();
  EXPECT_EQ(pp.MaxRotationCount, 1);
  EXPECT_DOUBLE_EQ(pp.GapDist, 2.0);
  EXPECT_EQ(pp.Priority, -1);
  EXPECT_TRUE(pp.NotFreeRotate);
  EXPECT_FALSE(pp.MirrorNest);
  EXPECT_EQ(pp.NestPriority, 7);
  // AmountAvail is absent from the job, so the part keeps the record's default, as the job's
  // parameters do.
  EXPECT_EQ(pp.AmountAvail, TNsPartParam().AmountAvail);
  auto shape = a.GetShape();
  ASSERT_EQ(shape->Count(), 1u);
  // The L is a foot of 40 x 10 and an upright of 10 x 30 above it, 700 in all.
  EXPECT_DOUBLE_EQ((*shape)[0].Area(), 40 * 10 + 30 * 10);
  EXPECT_GT((*shape)[0].Outer().Area(), 0);
  // A part read from the job is its own source. The cast brings both sides to the same interface
  // pointer, whose address may differ from that of the whole object.
  EXPECT_EQ(a.GetSource().get(), static_cast<INestPart*>(&a));
  EXPECT_EQ(p1.GetSource().get(), static_cast<INestSpace*>(job.Plates[1].get()));

  EXPECT_EQ(job.Parts[1]->FId, 7);
  // FAmount keeps the number the job asks for, while GetAmount gives what is left to nest: 1 - 1
  // preset = 0.
  EXPECT_EQ(job.Parts[1]->FAmount, 1);
  EXPECT_EQ(job.Parts[1]->GetAmount(), 0);  // the preset places the one copy
  EXPECT_DOUBLE_EQ(job.Parts[1]->FOutline.Area(), 2500 - 900);

  ASSERT_EQ(job.Presets.size(), 1u);
  // The job names the part by its id, 7, and the reader resolves that to its index in Parts, 1.
  // The plate is an index in the job already and is taken over as it is.
  EXPECT_EQ(job.Presets[0].PartIdx, 1);
  EXPECT_EQ(job.Presets[0].PlateIdx, 1);
  EXPECT_DOUBLE_EQ(job.Presets[0].RotationDeg, 90);
  EXPECT_TRUE(job.Presets[0].Mirrored);
  EXPECT_DOUBLE_EQ(job.Presets[0].Translation.y, 6);
}

// The host's default effort: 8 improvement cycles where "param" names none, the job's own value
// where it does; the record's default stays 1.
TEST(HostJob, OptimizeCountDefaultsToTheHostEffort) {
  EXPECT_EQ(TNsParam().OptimizeCount, 1);
  // The first two cases differ on purpose: a job without "param" and one whose "param" leaves the
  // member out must both get the host's value, while an explicit 1 must not be mistaken for a
  // missing one.
  const struct {
    const char* Root;
    std::int32_t Expected;
  } cases[] = {{R"({})", HostOptimizeCount},
               {R"({"param": {"AngleStep": 90}})", HostOptimizeCount},
               {R"({"param": {"OptimizeCount": 1}})", 1},
               {R"({"param": {"OptimizeCount": 3}})", 3}};
  // ReadParam takes the root of the job and not its "param" object, which is how it can handle a
  // job that has none.
  for (const auto& c : cases) EXPECT_EQ(ReadParam(nlohmann::json::parse(c.Root)).OptimizeCount, c.Expected) << c.Root;
}

// The engine's minute limit comes from the run's seconds where the job gives no "NestTime": the
// whole minutes that hold them.
TEST(HostJob, NestTimeFromTheRunsSeconds) {
  // The smallest job that reads without error: one plate and an empty list of parts. The missing
  // list itself would be refused.
  const std::string rest = R"("plates": [{"shape": {"width": 10, "height": 10}, "amount": 1}], "parts": [])";
  EXPECT_FALSE(ReadJob("{" + rest + "}", ".").NestTimeGiven);
  // A "param" object alone does not count as giving the time; the flag follows the member
  // "NestTime".
  EXPECT_FALSE(ReadJob(R"({"param": {"AngleStep": 90}, )" + rest + "}", ".").NestTimeGiven);
  const TJob given = ReadJob(R"({"param": {"NestTime": -1}, )" + rest + "}", ".");
  EXPECT_TRUE(given.NestTimeGiven);
  // The value -1 is kept as given and is not replaced by a limit worked out from the seconds.
  EXPECT_EQ(given.Param.NestTime, -1);
  // Seconds are rounded up to minutes: 60 gives 1 and 60.5 gives 2. The last pair holds the upper
  // bound: 1e12 seconds would be about 16.7 billion minutes, too many for the 32-bit result, and
  // 35791394 minutes are 2147483640 seconds, which still fit a signed 32-bit integer.
  const std::pair<double, std::int32_t> minutes[] = {{0.5, 1}, {10, 1}, {60, 1}, {60.5, 2}, {120, 2}, {1e12, 35791394}};
  for (const auto& [seconds, expected] : minutes) EXPECT_EQ(HostNestTime(seconds), expected) << seconds;
}

TEST(HostJob, EngineGeometryCarriesBothOutlines) {
  TJob job = ReadJob(GoodJob, ".");
  // Reading a job makes no engine geometry; the pack is null until BuildGeometry has run with an
  // engine.
  EXPECT_EQ(job.Parts[1]->GetGeometricPack(), nullptr);
  TNestEngine engine(false, "test");
  job.BuildGeometry(engine);
  TNestGeometricPack* pack = job.Parts[1]->GetGeometricPack();
  ASSERT_NE(pack, nullptr);
  ASSERT_EQ(pack->Count(), 1);
  const std::shared_ptr<IENestPart>& ep = pack->GetNestPart(0);
  ASSERT_EQ(ep->GetShape()->Count(), 1u);
  // The square of 50 x 50 less its hole of 30 x 30 is 1600, so the hole has reached the engine in
  // both shapes.
  EXPECT_DOUBLE_EQ(ep->GetShape()->Area(), 1600);
  EXPECT_DOUBLE_EQ(ep->GetOriShape()->Area(), 1600);
  // Part 7 has no name in the job and its id is a number; the engine part carries that id as text.
  EXPECT_EQ(ep->GetName(), "7");
}

// A chiral part: an L with a notch in its long arm.
const char* MirrorJob = R"({
  "param": {"MirrorNest": true, "AngleStep": 90},
  "plates": [{"shape": {"width": 200, "height": 100}, "amount": 1}],
  "parts": [{"id": "N", "amount": 4, "MirrorNest": true, "MaxRotationCount": 3,
             "outline": {"outer": [[0, 0], [60, 0], [60, 20], [20, 20], [20, 30], [12, 30], [12, 45], [20, 45],
                                   [20, 60], [0, 60]]}}]
})";

// The twin is the part mirrored in y with its own engine geometry; a copy of the mirror part built
// from it, placed by the engine, covers what the result file's mirrored placement says, and
// reports the job part.
TEST(HostJob, MirrorTwinIsThePartMirroredInY) {
  TJobModelScope scope;
  TJob job = ReadJob(MirrorJob, ".");
  const std::shared_ptr<THostPart>& host = job.Parts[0];
  EXPECT_EQ(host->GetMirrorPart(), nullptr);  // no geometry yet
  TNestEngine engine(false, "test");
  job.BuildGeometry(engine);
  // GetMirrorPart hands out the interface; the cast reaches the host's own fields and gives null
  // for any other kind of part, which the next line would catch.
  auto twin = std::dynamic_pointer_cast<THostPart>(host->GetMirrorPart());
  ASSERT_NE(twin, nullptr);
  // The twin has no mirror part of its own, so the pairing ends after one step and cannot go round
  // in a circle.
  EXPECT_EQ(twin->GetMirrorPart(), nullptr);
  // Both the part and its twin name the original as their source, so a placed copy of either is
  // credited to the one part the job knows.
  EXPECT_EQ(twin->GetSource(), host);
  EXPECT_EQ(host->GetSource(), host);
  EXPECT_EQ(twin->GetAmount(), 4);
  EXPECT_EQ(twin->FId, host->FId);
  ASSERT_NE(twin->GetGeometricPack(), nullptr);
  // The twin must have a pack of its own; sharing the original's would place mirrored copies with
  // the unmirrored shape.
  EXPECT_NE(twin->GetGeometricPack(), host->GetGeometricPack());
  const TVHPolygonList* shape = twin->GetGeometricPack()->GetNestPart(0)->GetShape();
  ASSERT_EQ(shape->Count(), 1u);
  // Mirroring in y turns the direction of a ring round and so flips the sign of its area. The
  // areas are compared without fabs, so this holds only if the twin's points were put back in
  // counter-clockwise order.
  EXPECT_NEAR((*shape)[0].Outer().Area(), host->FOutline.Outer().Area(), 1e-9);  // counter-clockwise
  EXPECT_GT(twin->FOutline.Outer().Area(), 0.0);
  EXPECT_GT(twin->FLabOutline.Area(), 0.0);
  // Two of the points lie outside and two inside: (16, 37) is in the notch and (30, 40) above the
  // foot, (5, 50) is in the long arm and (40, 10) in the foot. Each must have the same relation to
  // the twin at -y, which an equal area alone would not prove.
  for (const TPoint2D p : {TPoint2D(16, 37), TPoint2D(5, 50), TPoint2D(40, 10), TPoint2D(30, 40)})
    EXPECT_EQ(twin->FOutline.Outer().PointRelation(TPoint2D(p.x, -p.y), 1e-9),
              host->FOutline.Outer().PointRelation(p, 1e-9));

  // The job model builds the mirror part from the twin (the part allows mirroring, its fill is
  // below 0.9, it turns in quarters) and shares the amount.
  TNestDocument doc(&engine, nullptr, job.Param);
  TOwnedNestParts built;
  RectNestTerminated.store(false);  // as a pass starts (an earlier run in this process may have stopped)
  TCalcPartsThread::CalcParts(job.PartList(), &doc, job.Param, 0, 1, 0.0, false, 3, built);
  // The mirror part is no entry of its own in the list; it is reached through the part it belongs
  // to.
  ASSERT_EQ(built.size(), 1u);
  TNestPart& part = *built[0];
  ASSERT_NE(part.Mirror(), nullptr);
  TNestPartShape& mirror = *part.Mirror();
  EXPECT_TRUE(mirror.IsMirror());
  EXPECT_TRUE(part.GetMirrorNest());
  // The amount is lowered through the mirror, and both sides must then say 3: a mirrored copy uses
  // up one of the same 4 pieces and not one from a second stock.
  mirror.AddAmountWithMirror(-1);
  EXPECT_EQ(part.GetAmount(), 3);
  EXPECT_EQ(mirror.GetAmount(), 3);
  // The source is the job part itself, not the twin the mirror was built from. The cast to a
  // reference throws if the mirror is no TNestPart.
  EXPECT_EQ(dynamic_cast<TNestPart&>(mirror).Source(), host);

  // A placed mirror copy is the result file's mirrored placement.
  for (const double degrees : {0.0, 90.0, 270.0}) {
    SCOPED_TRACE(degrees);
    // The engine's placement takes radians, the result file's PlacedOutline below takes degrees;
    // both describe the same turn and the same shift to (100, 50).
    TNestedPart placed(nullptr, &mirror, TPoint2D(100, 50), degrees * std::numbers::pi / 180.0);
    // A placed mirror copy leads back to the unmirrored part.
    EXPECT_EQ(placed.GetOriginPart(), &part);
    const TVPolyline2D engineOutline = placed.Outline();
    const TVHPolygon written = PlacedOutline(host->FOutline, 100, 50, degrees, true);
    // The sizes of the areas are compared, so the two outlines may run in opposite directions.
    EXPECT_NEAR(std::fabs(engineOutline.Area()), std::fabs(written.Outer().Area()), 1e-6);
    EXPECT_TRUE(engineOutline.BoundBox().IsEqualRel(written.BoundBox(), 1e-9));
    for (const TPoint2D p : {TPoint2D(16, 37), TPoint2D(5, 50), TPoint2D(40, 10), TPoint2D(30, 40)}) {
      // The order is fixed: mirror in y, then turn, then shift. Without a turn the notch point
      // (16, 37) goes to (16, -37) and then to (116, 13). Turning before mirroring would give
      // another place at 90 and 270 degrees.
      const TPoint2D at = TPoint2D(p.x, -p.y).Rotated(degrees * std::numbers::pi / 180.0) + TPoint2D(100, 50);
      EXPECT_EQ(engineOutline.PointRelation(at, 1e-9), written.Outer().PointRelation(at, 1e-9));
    }
  }
}

// Only EJobError is turned into text. Another exception leaves the helper and fails the test, so a
// bad job that escapes as, say, a parser's own error does not pass unnoticed.
std::string ErrorOf(const std::string& text, const std::string& dir = ".") {
  try {
    ReadJob(text, dir);
  } catch (const EJobError& e) {
    return e.what();
  }
  // This fixed text lets accepted jobs stand in the same tables as refused ones.
  return "(no error)";
}

// These three pieces are spliced into the job texts below. Variables like these are initialised in
// the order they are written, so Sq must stay above TwoGood, which is built from it.
const std::string Plates = R"("plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}])";
const std::string Sq = R"("outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]})";
// The text ends in a comma and a space so that a third part can follow, which then has index 2.
// Cases that want just these two parts cut the last two characters off.
const std::string TwoGood = R"({"id": 1, "amount": 1, )" + Sq + R"(}, {"id": "B", "amount": 1, )" + Sq + "}, ";

TEST(HostJob, BadInputNamesFieldAndPlace) {
  struct TCase {
    std::string Job;
    std::string Message;
  };
  // A message is made of the place, the part's id where one is known, the field and the reason. A
  // text id stands in quotes and a number does not; a part without an id is named by its index
  // alone. Misspelt members such as "Priorty" are refused by name, since a member passed over in
  // silence would leave the user with a default.
  const TCase cases[] = {
      {"{" + Plates + "}", "parts: missing"},
      {R"({"parts": []})", "plates: missing"},
      {"[1]", "the job must be a JSON object"},
      {"{" + Plates + R"(, "parts": [)" + TwoGood + R"({"id": "L40", "amount": -1, )" + Sq + "}]}",
       R"(parts[2] (id "L40"): amount: expected an integer >= 0)"},
      {"{" + Plates + R"(, "parts": [{"id": "L40", "amount": 1.5, )" + Sq + "}]}",
       R"(parts[0] (id "L40"): amount: expected an integer >= 0)"},
      {"{" + Plates + R"(, "parts": [{"id": 3, "amount": 1, "outline": {"outer": [[0, 0], [10, 0]]}}]})",
       "parts[0] (id 3): outline.outer: expected at least 3 points"},
      {"{" + Plates + R"(, "parts": [{"id": 3, "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [20, 0]]}}]})",
       "parts[0] (id 3): outline.outer: the ring has no area"},
      {"{" + Plates + R"(, "parts": [{"id": 3, "amount": 1, "outline": {"outer": [[0, 0], [10, "a"], [2, 5]]}}]})",
       "parts[0] (id 3): outline.outer[1]: expected a number"},
      {"{" + Plates + R"(, "parts": [{"amount": 1, )" + Sq + "}]}", "parts[0]: id: missing"},
      {"{" + Plates + R"(, "parts": [)" + TwoGood + R"({"id": 1, "amount": 1, )" + Sq + "}]}",
       "parts[2] (id 1): id: the id is used by an earlier part"},
      {"{" + Plates + R"(, "parts": [{"id": 1, "amount": 1, "Priorty": 3, )" + Sq + "}]}",
       "parts[0] (id 1): Priorty: unknown member"},
      {"{" + Plates + R"(, "parts": [{"id": 1, "amount": 1, "MirrorNest": 1, )" + Sq + "}]}",
       "parts[0] (id 1): MirrorNest: expected true or false"},
      {"{" + Plates + R"(, "parts": [{"id": 1, "amount": 1}]})",
       R"(parts[0] (id 1): outline: expected either "outline" or "dxf")"},
      {R"({"param": {"PartGap": 2}, )" + Plates + R"(, "parts": []})", "param: PartGap: unknown parameter"},
      {R"({"param": {"MirrorNest": 2}, )" + Plates + R"(, "parts": []})", "param: MirrorNest: expected true or false"},
      {R"({"param": [], )" + Plates + R"(, "parts": []})", "param: expected an object"},
      {R"({"plates": [{"shape": {"width": 0, "height": 5}, "amount": 1}], "parts": []})",
       "plates[0]: shape.width: expected a number > 0"},
      {R"({"plates": [{"shape": {"width": 10, "height": 5}, "amount": -2}], "parts": []})",
       "plates[0]: amount: expected an integer >= 0"},
      {R"({"plates": [{"shape": {"width": 10, "height": 5}, "amount": 1, "GapDist": -1}], "parts": []})",
       "plates[0]: GapDist: expected a number from 0 to 500000000"},
      {"{" + Plates + R"(, "parts": [)" + TwoGood.substr(0, TwoGood.size() - 2) +
           R"(], "preset": [{"part": "X9", "plate": 0}]})",
       R"(preset[0]: part: no part with id "X9")"},
      {"{" + Plates + R"(, "parts": [)" + TwoGood.substr(0, TwoGood.size() - 2) +
           R"(], "preset": [{"part": 1, "plate": 1}]})",
       R"(preset[0]: plate: expected an index into "plates")"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Job), c.Message) << c.Job;
}

// n opening brackets, then n closing ones; with pairs, n "[]".
std::string Nested(int n, bool pairs = false) {
  // Nested(2) is "[[]]" and Nested(2, true) is "[][]". The first form is the job text, the second
  // is the path an error message prints for the same depth, one pair for each array level.
  std::string s;
  for (int i = 0; i < n; ++i) s += pairs ? "[]" : "[";
  for (int i = 0; !pairs && i < n; ++i) s += ']';
  return s;
}

// Values beyond the engine's range, outlines that break the outline rules and presets that break
// their job: each refused with the place and the field.
TEST(HostJob, RangesOutlinesAndPresetsAreChecked) {
  auto withParam = [](const std::string& param) {
    return R"({"param": {)" + param + "}, " + Plates + R"(, "parts": [{"id": 1, "amount": 1, )" + Sq + "}]}";
  };
  auto withOutline = [](const std::string& outline) {
    return "{" + Plates + R"(, "parts": [{"id": 1, "amount": 1, "outline": )" + outline + "}]}";
  };
  // The plate of 100 x 100 has a margin of 5, so its usable area runs from 5 to 95 on both axes.
  // The 10 x 10 part, unturned, may have its origin from 5 to 85.
  auto withPreset = [](const std::string& presets, int amount = 2, int plateAmount = 1) {
    return R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": )" + std::to_string(plateAmount) +
           R"(, "GapDist": 5}], "parts": [{"id": 1, "amount": )" + std::to_string(amount) + ", " + Sq +
           R"(}], "preset": [)" + presets + "]}";
  };
  // A sheet of 100 x 100 for the hole cases; it has no closing brace, so that each case can add
  // its own holes.
  const std::string outer = R"("outer": [[0, 0], [100, 0], [100, 100], [0, 100]])";
  struct TCase {
    std::string Job;
    std::string Message;
  };
  // Each limit is met from the place where it is read. The amounts pass one by one, but 2147483647
  // + 1 no longer fits a signed 32-bit total. A ring touches itself where it runs out and back
  // along one line, as to (-200, 50), or where a corner lies on another edge, as (5, 0) does on
  // the bottom one. In the nesting cases the names count as levels: "param" and "x" are two, so 62
  // array levels follow in the path before the limit of 64.
  const TCase cases[] = {
      {withParam(R"("PartGapDist": -1)"), "param: PartGapDist: expected a number from 0 to 20000"},
      {withParam(R"("PartGapDist": 1e12)"), "param: PartGapDist: expected a number from 0 to 20000"},
      {withParam(R"("RotStep": 0)"), "param: RotStep: expected a number from 1 to 360"},
      {R"({"plates": [{"shape": {"width": 2147483648, "height": 5}, "amount": 1}], "parts": []})",
       "plates[0]: shape.width: expected a number from 0 to 500000000"},
      {R"({"plates": [{"shape": {"width": 10, "height": 5}, "amount": 1, "PlateGap": {"TGapDist": 1e308}}],
          "parts": []})",
       "plates[0]: PlateGap.TGapDist: expected a number from 0 to 500000000"},
      {"{" + Plates + R"(, "parts": [{"id": 1, "amount": 1, "GapDist": 1e308, )" + Sq + "}]}",
       "parts[0] (id 1): GapDist: expected a number from 0 to 20000"},
      {withOutline(R"({"outer": [[0, 0], [3e9, 0], [0, 10]]})"),
       "parts[0] (id 1): outline.outer[1]: expected a number from -500000000 to 500000000"},
      {withOutline(R"({"outer": [[0, 0], [10, 10], [10, 0], [0, 5]]})"),
       "parts[0] (id 1): outline.outer: the ring crosses itself"},
      {withOutline("{" + outer + R"(, "holes": [[[90, 90], [120, 90], [120, 120], [90, 120]]]})"),
       "parts[0] (id 1): outline.holes[0]: the hole is not inside the outer ring"},
      {withOutline("{" + outer + R"(, "holes": [[[10, 10], [50, 10], [50, 50], [10, 50]],
                                                [[40, 40], [60, 40], [60, 60], [40, 60]]]})"),
       "parts[0] (id 1): outline.holes[1]: the hole overlaps outline.holes[0]"},
      {withOutline("{" + outer + R"(, "holes": [[[0, 0], [100, 0], [100, 100], [0, 100]]]})"),
       "parts[0] (id 1): outline: the holes leave no material"},
      {R"({"plates": [{"shape": {)" + outer + R"(, "holes": [[[0, 0], [100, 0], [100, 100], [0, 100]]]},
          "amount": 1}], "parts": []})",
       "plates[0]: shape: the holes leave no material"},
      {withPreset(R"({"part": 1, "plate": 0, "x": 95, "y": 50})"),
       "preset[0]: the part does not lie inside the usable area of plates[0]"},
      {withPreset(R"({"part": 1, "plate": 0, "x": 2, "y": 50})"),
       "preset[0]: the part does not lie inside the usable area of plates[0]"},
      {withPreset(R"({"part": 1, "plate": 0, "x": 20, "y": 20}, {"part": 1, "plate": 0, "x": 25, "y": 25})"),
       "preset[1]: the part overlaps preset[0]"},
      {withPreset(R"({"part": 1, "plate": 0, "x": 20, "y": 20}, {"part": 1, "plate": 0, "x": 40, "y": 40})", 1),
       "preset[1]: the presets of part 1 exceed its amount 1"},
      {withPreset(R"({"part": 1, "plate": 0, "x": 20, "y": 20, "rotation": 1e308})"),
       "preset[0]: rotation: expected a number from -3600 to 3600"},
      {withPreset(R"({"part": 1, "plate": 0, "x": 1e308})"),
       "preset[0]: x: expected a number from -500000000 to 500000000"},
      {withOutline(R"({"outer": [[0, 0], [100, 0], [100, 100], [0, 100], [0, 50], [-200, 50], [0, 50]]})"),
       "parts[0] (id 1): outline.outer: the ring touches itself"},
      {withOutline(R"({"outer": [[0, 0], [10, 0], [10, 10], [5, 0], [0, 10]]})"),
       "parts[0] (id 1): outline.outer: the ring touches itself"},
      {withParam(R"("OptimizeCount": 1.5)"), "param: OptimizeCount: expected an integer"},
      {withParam(R"("NestTime": 1e308)"), "param: NestTime: expected an integer"},
      {withParam(R"("OptimizeCount": 2147483648)"), "param: OptimizeCount: expected an integer"},
      {"{" + Plates + R"(, "parts": [{"id": 1, "amount": 2147483647, )" + Sq + R"(}, {"id": 2, "amount": 1, )" + Sq +
           "}]}",
       "parts: the amounts add up to 2147483648, more than 2147483647"},
      {"{" + Plates + R"(, "parts": [{"id": 1, "amount": 1, "dxf": "cad/sq.dxf\u0000.txt"}]})",
       "parts[0] (id 1): dxf: the path holds a NUL character"},
      {Nested(100000), Nested(64, true) + ": nested deeper than 64 levels"},
      {R"({"param": {"x": )" + Nested(60000) + "}}", "param.x" + Nested(62, true) + ": nested deeper than 64 levels"},
  };
  // Some of these jobs are 100000 brackets long or more, so a failure shows only the first 300
  // characters.
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Job), c.Message) << c.Job.substr(0, 300);
  // Touching holes and a preset on the margin's edge are fine.
  EXPECT_EQ(ErrorOf(withOutline("{" + outer + R"(, "holes": [[[10, 10], [50, 10], [50, 50], [10, 50]],
                                                             [[50, 10], [60, 10], [60, 50], [50, 50]]]})")),
            "(no error)");
  // The part spans 5 to 15 across and 85 to 95 upwards, so it touches the left and the top margin
  // without entering either.
  EXPECT_EQ(ErrorOf(withPreset(R"({"part": 1, "plate": 0, "x": 5, "y": 85})")), "(no error)");
  EXPECT_EQ(ErrorOf(withParam(R"("OptimizeCount": 3, "NestTime": -1)")), "(no error)");
  // The point limit counts the points given: a closing repetition of the first is none of them.
  auto star = [](int n, bool closed) {
    std::string pts;
    // An open star has n points. A closed one runs one step further, and k % n brings the angle
    // back to that of the first point.
    for (int k = 0; k <= n - (closed ? 0 : 1); ++k) {
      // The radius changes between 100 and 60 from point to point. The count must be even: then
      // neighbours differ all the way round, and the closing point at k = n gets radius 100 again
      // and repeats the first exactly.
      const double a = 2 * std::numbers::pi * (k % n) / n, r = k % 2 == 0 ? 100.0 : 60.0;
      pts += k == 0 ? "[" : ", [";
      pts += std::to_string(r * std::cos(a));
      pts += ", ";
      pts += std::to_string(r * std::sin(a));
      pts += "]";
    }
    return R"({"outer": [)" + pts + "]}";
  };
  // This ring has 100001 points in the text, but the last repeats the first, so 100000 are counted
  // and it just passes.
  EXPECT_EQ(ErrorOf(withOutline(star(100000, true))), "(no error)");
  EXPECT_EQ(ErrorOf(withOutline(star(100000, false))), "(no error)");
  EXPECT_EQ(ErrorOf(withOutline(star(100002, false))),
            "parts[0] (id 1): outline: 100002 points, more than the 100000 an outline may have");
}

// Many presets on one plate are each compared with those they may overlap: the overlapped preset
// named is the earliest.
TEST(HostJob, ManyPresetsNameTheEarliestOverlap) {
  // The presets form a grid of 20 by 20 squares of side 1, two units from origin to origin. The
  // gap of 1 between neighbours just meets the default spacing, so the grid alone is accepted.
  std::string presets;
  for (int k = 0; k < 400; ++k)
    presets += (k == 0 ? R"({"part": 1, "plate": 0, "x": )" : R"(, {"part": 1, "plate": 0, "x": )") +
               std::to_string(10 + 2 * (k % 20)) + R"(, "y": )" + std::to_string(10 + 2 * (k / 20)) + "}";
  // The extra preset comes last and so has index 400. The square at (20, 20) is column 5 of row 5,
  // index 5 * 20 + 5 = 105, and its neighbour at (22, 20) is 106; naming 105 shows that the
  // earlier one is reported.
  auto job = [&](const std::string& extra) {
    return R"({"plates": [{"shape": {"width": 100, "height": 100}, "amount": 1}], "parts": [{"id": 1, "amount": 500,
             "outline": {"outer": [[0, 0], [1, 0], [1, 1], [0, 1]]}}], "preset": [)" + presets + extra + "]}";
  };
  EXPECT_EQ(ErrorOf(job("")), "(no error)");
  // A corner over each of the presets at (20, 20) and (22, 20): the first of them is named.
  EXPECT_EQ(ErrorOf(job(R"(, {"part": 1, "plate": 0, "x": 21.5, "y": 20, "rotation": 45})")),
            "preset[400]: the part overlaps preset[105]");
}

// Presets keep the spacing the result checker holds every layout to: PartGapDist (less the
// checker's slack), or with common cutting no overlap and, with CheckSafeGap, the safe gap between
// parts that do not touch. Their angles and mirroring are the user's own.
TEST(HostJob, PresetsKeepTheSpacing) {
  // The first part covers 20 to 30 in x, so the gap to the second is x2 - 30: 31.99 means 1.99
  // apart. The third lies well away from both, and the extra fields go to it, so its turn or
  // mirroring is tested without a spacing fault.
  auto job = [](const std::string& param, double x2, const std::string& extra = "") {
    return R"({"param": {)" + param + R"(}, "plates": [{"shape": {"width": 100, "height": 100}, "amount": 1,
             "GapDist": 5}], "parts": [{"id": 1, "amount": 3, )" + Sq + R"(}], "preset": [
             {"part": 1, "plate": 0, "x": 20, "y": 20}, {"part": 1, "plate": 0, "x": )" + std::to_string(x2) +
           R"(, "y": 20}, {"part": 1, "plate": 0, "x": 60, "y": 60)" + extra + "}]}";
  };
  const std::string gap2 = R"("PartGapDist": 2)";
  const std::string closer = "preset[1]: the part lies closer to preset[0] than the spacing 2 (PartGapDist)";
  // With common cutting PartGapDist stays at 2 but no longer decides: parts may share an edge, and
  // a gap is refused only when it is more than none and less than the safe gap.
  const std::string common = R"("PartGapDist": 2, "CanCoedge": true, "CheckSafeGap": true)";
  struct TCase {
    const char* Name;
    std::string Job;
    std::string Message;
  };
  // The spacing of 2 is probed from both sides: a gap of 1.99 is refused and one of 1.996
  // accepted. For common cutting, 0 and 0.3 pass while 0.1 falls between touching and the 0.24
  // named in the message; with CheckSafeGap off the same 0.1 passes.
  const TCase cases[] = {
      {"touching", job(gap2, 30), closer},
      {"1 apart", job(gap2, 31), closer},
      {"1.99 apart", job(gap2, 31.99), closer},
      {"2 apart", job(gap2, 32), "(no error)"},
      {"1.996 apart: within the checker's slack", job(gap2, 31.996), "(no error)"},
      {"the default spacing 1, 0.5 apart", job("", 30.5),
       "preset[1]: the part lies closer to preset[0] than the spacing 1 (PartGapDist)"},
      {"overlapping", job(gap2, 25), "preset[1]: the part overlaps preset[0]"},
      {"common cutting: touching", job(common, 30), "(no error)"},
      {"common cutting: 0.1 apart", job(common, 30.1),
       "preset[1]: the part lies closer to preset[0] than 0.24 without touching it (the safe gap of common cutting)"},
      {"common cutting: 0.3 apart", job(common, 30.3), "(no error)"},
      {"common cutting without the safe gap: 0.1 apart",
       job(R"("PartGapDist": 2, "CanCoedge": true, "CheckSafeGap": false)", 30.1), "(no error)"},
      {"common cutting: overlapping", job(common, 29.9), "preset[1]: the part overlaps preset[0]"},
      {"an angle and mirroring the part does not allow", job(R"("AngleStep": 90)", 40, R"(, "rotation": 30,
        "mirrored": true)"), "(no error)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Job), c.Message) << c.Name;
}

// Presets are held to their plate as the result checker holds every placed part: inside the
// usable area (margins and the plate's holes) within 0.01 on every side, whatever their shape,
// thin parts too.
TEST(HostJob, PresetsHeldToThePlateByDistance) {
  // A 1000 x 500 plate with margins of 5, and the same with a 10-wide hole.
  const std::string plain = R"({"shape": {"width": 1000, "height": 500}, "amount": 1, "GapDist": 5})";
  // The hole spans 400 to 410 in x and 200 to 300 in y. The margin of 5 is not added around it:
  // the cases below bring a part right up to x = 400.
  const std::string holed = R"({"shape": {"outer": [[0, 0], [1000, 0], [1000, 500], [0, 500]],
      "holes": [[[400, 200], [410, 200], [410, 300], [400, 300]]]}, "amount": 1, "GapDist": 5})";
  // The part is a rectangle of w by h with its origin at the lower left corner, so its right edge
  // is at x + w and its top at y + h when it is not turned. std::to_string keeps six decimals,
  // enough for the offsets of 0.005 used here.
  auto job = [](const std::string& plate, double w, double h, double x, double y, double rotation = 0) {
    return R"({"plates": [)" + plate + R"(], "parts": [{"id": 1, "amount": 1, "outline": {"outer": [[0, 0], [)" +
           std::to_string(w) + ", 0], [" + std::to_string(w) + ", " + std::to_string(h) + "], [0, " +
           std::to_string(h) + R"(]]}}], "preset": [{"part": 1, "plate": 0, "x": )" + std::to_string(x) +
           R"(, "y": )" + std::to_string(y) + R"(, "rotation": )" + std::to_string(rotation) + "}]}";
  };
  const std::string outside = "preset[0]: the part does not lie inside the usable area of plates[0]";
  // The usable area runs from 5 to 995 in x and from 5 to 495 in y, so a part 100 wide at 895.02
  // ends at 995.02, which is 0.02 too far, while 445.005 + 50 = 495.005 stays within 0.01. A
  // square of side 100 turned by 45 degrees reaches 100 / sqrt(2) = 70.710678 to the left of its
  // origin, so at x = 75.710678 its corner lies on the margin at 5. The thin part across the hole
  // covers only 10 x 0.5 of it and must still be refused.
  const struct {
    const char* Name;
    std::string Job;
    std::string Message;
  } cases[] = {
      {"a thin part 15 into the margin and off the sheet", job(plain, 900, 1, -10, 100), outside},
      {"a thin part across a hole", job(holed, 900, 0.5, 50, 250), outside},
      {"a thin part beside the hole", job(holed, 900, 0.5, 50, 150), "(no error)"},
      {"0.06 into the left margin", job(plain, 100, 50, 4.94, 100), outside},
      {"0.05 into the bottom margin", job(plain, 100, 50, 100, 4.95), outside},
      {"0.02 into the right margin", job(plain, 100, 50, 895.02, 100), outside},
      {"0.02 into the hole", job(holed, 100, 50, 300.02, 210), outside},
      {"on the margins' corner", job(plain, 100, 50, 5, 5), "(no error)"},
      {"0.005 into the left and bottom margins", job(plain, 100, 50, 4.995, 4.995), "(no error)"},
      {"0.005 into the top margin", job(plain, 100, 50, 100, 445.005), "(no error)"},
      {"0.005 into the hole", job(holed, 100, 50, 300.005, 210), "(no error)"},
      {"a turned corner 0.02 into the margin", job(plain, 100, 100, 75.710678 - 0.02, 100, 45), outside},
      {"a turned corner 0.005 into the margin", job(plain, 100, 100, 75.710678 - 0.005, 100, 45), "(no error)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Job), c.Message) << c.Name;
}

// Presets on several plates are held only against those on their own plate, and a refusal names
// both presets by their place in the job's "preset" list, not by their place among their plate's.
TEST(HostJob, PresetFaultsNameTheJobsPresetIndexesAcrossPlates) {
  // preset[0] and preset[2] lie on plate 1, preset[1] and preset[3] on plate 0, each pair at the
  // same places; preset[4] is the case's own.
  auto job = [](const std::string& param, const std::string& extra) {
    // The plates take turns in the list, so a preset's place among those of its plate differs from
    // its index in the job: preset[2] is the second on plate 1 and preset[3] the second on plate
    // 0.
    return R"({"param": {)" + param + R"(}, "plates": [{"shape": {"width": 100, "height": 100}, "amount": 1},
             {"shape": {"width": 100, "height": 100}, "amount": 1}], "parts": [{"id": 1, "amount": 5, )" + Sq +
           R"(}], "preset": [{"part": 1, "plate": 1, "x": 20, "y": 20}, {"part": 1, "plate": 0, "x": 20, "y": 20},
             {"part": 1, "plate": 1, "x": 60, "y": 60}, {"part": 1, "plate": 0, "x": 60, "y": 60}, )" + extra + "]}";
  };
  const std::string gap2 = R"("PartGapDist": 2)";
  const std::string common = R"("PartGapDist": 2, "CanCoedge": true, "CheckSafeGap": true)";
  struct TCase {
    const char* Name;
    std::string Job;
    std::string Message;
  };
  // Both plates are occupied at the same spots, so each fault also checks the plate: at (25, 20)
  // on plate 0 the part would overlap preset[0] as well if plates were mixed up, and that one
  // comes first. The part at x = 71 is 1 away from the one ending at 70, the part at 70.1 only
  // 0.1.
  const TCase cases[] = {
      {"apart from all", job(gap2, R"({"part": 1, "plate": 0, "x": 40, "y": 40})"), "(no error)"},
      {"over the first of plate 0", job(gap2, R"({"part": 1, "plate": 0, "x": 25, "y": 20})"),
       "preset[4]: the part overlaps preset[1]"},
      {"over the second of plate 1", job(gap2, R"({"part": 1, "plate": 1, "x": 65, "y": 60})"),
       "preset[4]: the part overlaps preset[2]"},
      {"closer to the second of plate 0", job(gap2, R"({"part": 1, "plate": 0, "x": 71, "y": 60})"),
       "preset[4]: the part lies closer to preset[3] than the spacing 2 (PartGapDist)"},
      {"common cutting: closer to the second of plate 1", job(common, R"({"part": 1, "plate": 1, "x": 70.1, "y": 60})"),
       "preset[4]: the part lies closer to preset[2] than 0.24 without touching it (the safe gap of common cutting)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Job), c.Message) << c.Name;
}

// Whether a part fits some offered plate at a turn it allows: the answer behind "fits no plate".
TEST(JobChecks, PartFitsAPlateAtTheTurnsItAllows) {
  struct TCase {
    const char* Name;
    // The texts are spliced into a job: Param goes inside the braces of "param", Plate may hold
    // several plates, and PartFields brings its own leading comma.
    std::string Param, Plate, Outline, PartFields;
    bool Fits;
  };
  // The bar is longer than the square plate is wide, so quarter turns cannot help. At 45 degrees
  // its box is (125 + 10) / sqrt(2) = 95.5 wide and high, which goes into 100 x 100.
  const std::string bar = R"({"outer": [[0, 0], [125, 0], [125, 10], [0, 10]]})";
  // Upright it is 80 high and too tall for the 50 of the wide plate; after a quarter turn it is 80
  // x 40 and fits.
  const std::string tall = R"({"outer": [[0, 0], [40, 0], [40, 80], [0, 80]]})";
  const std::string wide = R"({"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 0})";
  const std::string square = R"({"shape": {"width": 100, "height": 100}, "amount": 1, "GapDist": 0})";
  // A margin counts on both sides: 100 - 2 * 2.5 = 95 and 50 - 2 * 2.5 = 45. A plate of amount 0
  // is not on offer, however large it is. The hole in the last case leaves strips of only 5 below
  // and above it, too narrow for the bar of height 10, while the same plate without the hole takes
  // it.
  const TCase cases[] = {
      {"longer than the plate", "", wide, R"({"outer": [[0, 0], [150, 0], [150, 10], [0, 10]]})", "", false},
      {"a quarter turn", "", wide, tall, "", true},
      {"a quarter turn, NotFreeRotate", "", wide, tall, R"(, "NotFreeRotate": true)", false},
      {"a quarter turn, NotFreeRotate on a turned view", R"("IsViewCw90": true)", wide, tall,
       R"(, "NotFreeRotate": true)", true},
      {"exactly the plate", "", wide, R"({"outer": [[0, 0], [100, 0], [100, 50], [0, 50]]})", "", true},
      // The engine places nothing wider than its room by more than about 0.0001.
      {"0.001 wider than the plate", "", wide, R"({"outer": [[0, 0], [100.001, 0], [100.001, 10], [0, 10]]})", "",
       false},
      {"0.019 taller than the plate, half turns", "", wide, R"({"outer": [[0, 0], [10, 0], [10, 50.019], [0, 50.019]]})",
       R"(, "NotFreeRotate": true)", false},
      {"exactly the plate, margins of 2.5", "",
       R"({"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 2.5})",
       R"({"outer": [[0, 0], [95, 0], [95, 45], [0, 45]]})", "", true},
      {"the diagonal only, quarter turns", "", square, bar, "", false},
      {"the diagonal only, free turns", R"("AngleStep": 45)", square, bar, "", true},
      {"the diagonal only, steps of 45", R"("RotStep": 45)", square, bar, "", true},
      {"only on the plate of amount 0", "",
       R"({"shape": {"width": 200, "height": 200}, "amount": 0}, )" + wide, bar, "", false},
      {"in the second plate", "", wide + R"(, {"shape": {"width": 200, "height": 20}, "amount": 1})", bar, "", true},
      {"in the plate of the next case without its hole", "",
       R"({"shape": {"outer": [[0, 0], [130, 0], [130, 30], [0, 30]]}, "amount": 1, "GapDist": 0})", bar, "", true},
      {"in a plate with a hole in the way", "",
       R"({"shape": {"outer": [[0, 0], [130, 0], [130, 30], [0, 30]], "holes": [[[60, 5], [70, 5], [70, 25],
         [60, 25]]]}, "amount": 1, "GapDist": 0})",
       bar, "", false},
  };
  for (const TCase& c : cases) {
    const TJob job = ReadJob(R"({"param": {)" + c.Param + R"(}, "plates": [)" + c.Plate +
                                 R"(], "parts": [{"id": 1, "amount": 1, "outline": )" + c.Outline + c.PartFields + "}]}",
                             ".");
    // The function returns an optional. Without a deadline it must decide: an empty answer equals
    // neither true nor false and would fail every case.
    EXPECT_EQ(PartFitsAPlate(job, *job.Parts[0]), c.Fits) << c.Name;
    // Past its time the test gives no answer.
    EXPECT_EQ(PartFitsAPlate(job, *job.Parts[0], std::chrono::steady_clock::now()), std::nullopt) << c.Name;
  }
}

TEST(HostJob, DxfOutlineRelativeToJobAndItsErrors) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const auto dir = std::filesystem::temp_directory_path() / ("qv_host_job_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "cad");
  {
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before the job is read. The drawing is a circle of radius 10 around the origin.
    std::ofstream(dir / "cad" / "sq.dxf") << "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n10\n"
                                             "0\nENDSEC\n0\nEOF\n";
    // Two lines, from (0, 0) to (5, 0) and on to (5, 5): they join each other but never come back
    // to the start.
    std::ofstream(dir / "cad" / "open.dxf") << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                                               "0\nLINE\n8\n0\n10\n5\n20\n0\n11\n5\n21\n5\n0\nENDSEC\n0\nEOF\n";
  }
  const std::string job = "{" + Plates + R"(, "parts": [{"id": "C", "amount": 2, "dxf": "cad/sq.dxf"}]})";
  // The path in the job is relative and is looked up from the folder handed to ReadJob, not from
  // the directory the test runs in.
  TJob j = ReadJob(job, dir.string());
  ASSERT_EQ(j.Parts.size(), 1u);
  // The part keeps two outlines: FLabOutline holds the true circle, FOutline the polygon made from
  // it. The polygon's area falls a little short of 100 * pi, hence the wide tolerance on the next
  // line.
  EXPECT_TRUE(j.Parts[0]->FLabOutline.FirstIsCircle());
  EXPECT_NEAR(j.Parts[0]->FOutline.Area(), 314.159265, 0.5);

  const std::string open = "{" + Plates + R"(, "parts": [{"id": "C", "amount": 2, "dxf": "cad/open.dxf"}]})";
  const std::string e = ErrorOf(open, dir.string());
  // The full path of the temporary folder stands in the middle of the message, so only the start
  // and the part from the file name on are compared. The reader's own error arrives wrapped in the
  // part's place and the field "dxf".
  EXPECT_EQ(e.rfind(R"(parts[0] (id "C"): dxf: DXF file ")", 0), 0u) << e;
  EXPECT_NE(e.find("open.dxf\": open chain of elements from (0, 0) to (5, 5)"), std::string::npos) << e;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvan
