/*
 * Runs a complete nesting engine through its public calls and checks two results side by side: the
 * state left in its models, pool and caches, and the records written to its log file. Tests that
 * read the log give the engine a private temporary folder, then split the file at CRLF and drop
 * the header. The expected records quote log ids, small numbers handed out from 0 in order of
 * first use, so the order of calls in a test is part of what it asserts. Refused calls are checked
 * for their exact message and for leaving earlier state alone. The last test shares one engine
 * among several threads and compares plates with pool after they have joined.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestUtil.h"
#include "engine/NestEngine.h"
#include "platform/PlatformTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;
using namespace quorvan::test;
using quorvan_test::ReadWholeFile;
using quorvan_test::TTempDir;
using quorvan_test::WriteWholeFile;

namespace {

// Turns an ENestError into its text so that a test can compare the whole message, prefix included.
// An empty result means that nothing was raised; an exception of another type passes through and
// fails the test.
std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ENestError& e) {
    return e.what();
  }
  return "";
}

// Converts a local wall-clock time to Unix seconds, so a log name formatted in local time shows
// the same digits in whatever time zone the test runs. The fields of std::tm are offset: December
// 2026 is stored as year 126, month 11.
std::int64_t LocalUnix(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value lets mktime find out whether daylight saving applies. Left at 0 it would
  // claim standard time, and a summer date could come out an hour off.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// lstat looks at the entry itself and does not follow it, so a symbolic link counts as existing
// whatever has become of its target.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Splits at CRLF without inventing an empty last line: "a\r\nb\r\n" gives "a" and "b". Text after
// the last CRLF is kept as a line of its own, so a half-written record would show up in the
// result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

TVHPolygon PlateShape(double w, double h) { return TVHPolygon(RectRing(0, 0, w, h)); }

// An engine that logs into a private folder, with the record lines after the header.
struct TLoggedEngine {
  // Declared before Engine because members are destroyed in reverse order: the engine, which
  // writes into this folder, goes first.
  TTempDir Dir;
  std::unique_ptr<TNestEngine> Engine;

  TLoggedEngine() { Engine = std::make_unique<TNestEngine>(true, "test", Dir / "logs"); }
  TNestEngine& operator*() { return *Engine; }
  TNestEngine* operator->() { return Engine.get(); }

  // Reads the file afresh on each call, so the result is a snapshot taken while the engine is
  // still running. A record must therefore have reached the file by the time the call that made it
  // returns.
  std::vector<std::string> Records() {
    const std::string name = Engine->Logger().FileName();
    if (name.empty()) return {};
    std::vector<std::string> lines = Lines(ReadWholeFile(name));
    if (!lines.empty()) lines.erase(lines.begin());  // the header
    return lines;
  }
};

// Searching backwards from position 0 leaves index 0 as the sole possible match, so the rest of
// the string is not scanned.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and the command log

TEST(NestEngine, EveryConstructionCleansTheLogFolderAndLoggingOffMakesNoFile) {
  TTempDir dir;
  const std::string folder = dir / "logs";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  TFakeClock clock;
  // The clock stands in 2026 while the planted log names carry 2020 dates, which makes them years
  // old when the engine is constructed.
  clock.SetUnixSeconds(LocalUnix(2026, 12, 19, 13, 26, 35));
  TClockGuard guard(&clock);
  const std::string outside = dir / "outside.nel";
  WriteWholeFile(outside, "keep");
  WriteWholeFile(folder + "/2020-01-01 10-00-00 5.nel", "x");
  WriteWholeFile(folder + "/notadate.nel", "x");
  // The name is as well formed and as old as that of the file that gets deleted; the difference is
  // that this entry is a link. The target outside the folder shows whether the cleaning reached
  // through it.
  const std::string link = folder + "/2020-01-02 10-00-00 6.nel";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);

  TNestEngine engine(false, "v", folder);
  EXPECT_FALSE(Exists(folder + "/2020-01-01 10-00-00 5.nel"));
  EXPECT_TRUE(Exists(folder + "/notadate.nel"));
  EXPECT_TRUE(Exists(link));
  EXPECT_EQ(ReadWholeFile(outside), "keep");

  // With logging off the calls must still do their work: the part ends up placed although no
  // record is written.
  TTestPart part(1, RectShape(0, 0, 10, 10));
  TTestPlate plate(2, PlateShape(100, 100));
  engine.PlacePart(3, part, plate, 0.0, {5, 5});
  engine.SetPartOffset(1.0);
  engine.RecordMsg("m");
  EXPECT_EQ(engine.Logger().State(), 2);
  EXPECT_TRUE(engine.Logger().FileName().empty());
  EXPECT_TRUE(engine.IsPlaced(3));
  // Nothing new in the folder: the two survivors only.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 2);

  // Without a folder of its own the engine still runs.
  TTempDir other;
  TNestEngine quiet(false, "v", other / "missing");
  EXPECT_FALSE(Exists(other / "missing"));
}

TEST(NestEngine, LogFileIsNamedByTheTimeAndTheEngineId) {
  TFakeClock clock;
  // The time is fixed before the engine is built, so the file name carries it whether the name is
  // made in the constructor or at the first record.
  clock.SetUnixSeconds(LocalUnix(2026, 12, 19, 13, 26, 35));
  TClockGuard guard(&clock);
  TLoggedEngine engine;
  // CR and LF are each replaced by a space, hence the two spaces in the expected "two  lines".
  // This keeps one record on one line, which splitting the file relies on.
  engine->RecordMsg("two\r\nlines");
  engine->RecordCommand("Cmd", "msg");
  engine->RecordError("bad");
  engine->RecordUndo();
  engine->RecordRedo();
  EXPECT_EQ(engine->Logger().FileName(),
            engine.Dir / "logs" + "/2026-12-19 13-26-35 " + std::to_string(engine->ID()) + ".nel");
  EXPECT_EQ(Lines(ReadWholeFile(engine->Logger().FileName())).front(), "Ver=2.0 test");
  EXPECT_EQ(engine.Records(), (std::vector<std::string>{"#MS|two  lines;", "@Cmd|msg;", "#ER|bad;", "#UN|", "#RE|"}));
  TNestEngine second(false, "v");
  // The id ends the log file's name, so engines started within the same second still get different
  // names.
  EXPECT_NE(second.ID(), engine->ID());
}

// Two different texts belong to one duplicate id: the exception carries one message and the #ER
// record another, so both are compared separately.
TEST(NestEngine, PlaceWritesNTNLPTAndADuplicateIdLeavesTheFirstPlacement) {
  TLoggedEngine engine;
  TTestPart part(11, RectShape(0, 0, 10, 5));
  TTestPlate plate(22, PlateShape(100, 50), 1.5);
  engine->PlacePart(77, part, plate, 0.5, {10, 20});
  EXPECT_EQ(RaisedText([&] { engine->PlacePart(77, part, plate, 1.0, {40, 20}); }),
            "[Error] TNestEngine.DoPlacePart: 多次排入相同的零件");

  // The first placement registers part and plate, giving NT and NL. The second finds both known
  // and adds just its PT, written before the duplicate is detected, followed by #ER.
  const std::vector<std::string> records = engine.Records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0], "NT|0;0.00 0.00,10.00 0.00,10.00 5.00,0.00 5.00,0.00 0.00");
  EXPECT_EQ(records[1], "NL|0;1.50;0.00 0.00,100.00 0.00,100.00 50.00,0.00 50.00,0.00 0.00");
  EXPECT_EQ(records[2], "PT|0;0;0;0.50;10.00 20.00;");
  EXPECT_EQ(records[3], "PT|0;0;0;1.00;40.00 20.00;");
  EXPECT_EQ(records[4], "#ER|DoPlacePart: 重复的已排零件id");

  EXPECT_TRUE(engine->IsPlaced(77));
  TBasePlatePtr model;
  ASSERT_TRUE(engine->PPModelManager().TryGetPlate(22, model));
  ASSERT_EQ(model->GetNestedPartCount(), 1);
  // Positions are held as integers, 100000 to the unit: the translation 10, 20 becomes 1000000,
  // 2000000. The refused second position, 40, 20, has left no trace.
  EXPECT_EQ(model->GetAllNestedParts().front()->Trans(), TPointL2D(1000000, 2000000));
  // The counter counts calls, not successes: one placement and one refusal give 2.
  EXPECT_EQ(engine->GetStatistics().PlacePartCount, 2);
  engine->InitStatistics();
  EXPECT_EQ(engine->GetStatistics().PlacePartCount, 0);
}

// A translation is checked before it becomes a stored integer position, since neither NaN nor
// 1e300 could be represented there. The PT record is already written by then, so a refused call
// remains visible in the log.
TEST(NestEngine, BadTranslationOrRadianRaisesAfterPTAndPlacesNothing) {
  TLoggedEngine engine;
  TTestPart part(1, RectShape(0, 0, 10, 5));
  TTestPlate plate(2, PlateShape(100, 50));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(RaisedText([&] { engine->PlacePart(5, part, plate, 0.0, {nan, 0}); }),
            "[Error] TNestEngine.DoPlacePart: translation is not finite or out of range");
  EXPECT_EQ(RaisedText([&] { engine->PlacePart(5, part, plate, 0.0, {0, 1e300}); }),
            "[Error] TNestEngine.DoPlacePart: translation is not finite or out of range");
  EXPECT_NE(RaisedText([&] { engine->PlacePart(5, part, plate, nan, {0, 0}); }), "");
  EXPECT_FALSE(engine->IsPlaced(5));
  engine->PlacePart(5, part, plate, 0.0, {1, 1});
  const std::vector<std::string> records = engine.Records();
  // One NT, one NL, three PT records from the refused calls and one from the good call. Unlike a
  // duplicate id, these refusals add no #ER record.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_TRUE(StartsWith(records[2], "PT|0;0;0;"));
  // The nested part still has log id 0: the refused calls used the same id 5 and it was not given
  // back in between.
  EXPECT_EQ(records[5], "PT|0;0;0;0.00;1.00 1.00;");
}

// ---------------------------------------------------------------------------------------------
// Spacing

TEST(NestEngine, SetPartOffsetRecordsOnlyChangesAndRefusesBadValues) {
  TLoggedEngine engine;
  TCmdLogCapture host;
  engine->SetPartOffset(2.0);
  // 2.000004 × 100000 is 200000.4, which rounds to the stored 200000. The comparison is made on
  // the integer, so no record is written.
  engine->SetPartOffset(2.000004);  // rounds to the same 200000
  EXPECT_EQ(engine->PartOffsetInt(), 200000);
  EXPECT_DOUBLE_EQ(engine->GetPartOffset(), 2.0);
  // A negative value is turned away before anything is recorded: it adds neither an OF record nor
  // a line to the host capture, as the counts below confirm.
  EXPECT_EQ(RaisedText([&] { engine->SetPartOffset(-0.5); }),
            "[ERROR] TNestEngine.SetPartOffset: 板材间距不能为负数");

  const std::string tooLarge = "[Error] TNestEngine.DoSetPartOffset: 零件间距太大";
  for (double v : {20000.01, 1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(RaisedText([&] { engine->SetPartOffset(v); }), tooLarge) << v;
  // Four refusals later the last good spacing is still in force. Each of them did write an OF
  // record first, unlike the negative value.
  EXPECT_EQ(engine->PartOffsetInt(), 200000);
  EXPECT_EQ(host.Lines().size(), 4u);
  EXPECT_TRUE(host.Contains("0 3 TNestEngine.DoSetPartOffset:零件间距太大"));

  // The limit itself is accepted: 20000 × 100000 is 2000000000, which still fits a signed 32-bit
  // integer (2147483647). The step to 20000.01 is already refused.
  engine->SetPartOffset(20000.0);
  EXPECT_EQ(engine->PartOffsetInt(), 2000000000);
  const std::vector<std::string> records = engine.Records();
  // One OF for 2.0, four for the values that were too large and one for 20000.0. The repeated
  // 2.000004 and the negative value are missing.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0], "OF|2.00;");
  EXPECT_EQ(records[1], "OF|20000.01;");
  EXPECT_EQ(records[5], "OF|20000.00;");
}

// The two entries differ just in the third argument of their key. A spacing change drops the one
// stored with false and keeps the one stored with true.
TEST(NestEngine, ASpacingChangeEmptiesTheSpacedArrayEntries) {
  TNestEngine engine(false, "v");
  TArrayTransCache& cache = engine.ArrayInfoManager().ArrayTransCache();
  cache.AddOrRenew(7, 0, false, 0, TPoint2D(1, 0));
  cache.AddOrRenew(7, 0, true, 0, TPoint2D(2, 0));
  TPoint2D v;
  // A new engine starts with spacing 0, so this call changes nothing and must not empty the cache.
  engine.SetPartOffset(0.0);  // no change
  EXPECT_TRUE(cache.TryGetValue(7, 0, false, 0, v));
  engine.SetPartOffset(1.0);
  EXPECT_FALSE(cache.TryGetValue(7, 0, false, 0, v));
  EXPECT_TRUE(cache.TryGetValue(7, 0, true, 0, v));
}

// ---------------------------------------------------------------------------------------------
// Remove and clear

TEST(NestEngine, RemovePartChecksThePlateThatHoldsThePart) {
  TLoggedEngine engine;
  TTestPart part(1, RectShape(0, 0, 10, 10));
  TTestPlate plateA(100, PlateShape(100, 100)), plateB(200, PlateShape(100, 100)), unknown(300, PlateShape(10, 10));
  engine->PlacePart(5, part, plateA, 0.0, {10, 10});
  // Registers the plate without placing anything on it. It takes log id 1 and can then serve as a
  // known plate that does not hold the part.
  engine->GetBasePlate(plateB);
  TBasePlatePtr a, b;
  ASSERT_TRUE(engine->PPModelManager().TryGetPlate(100, a));
  ASSERT_TRUE(engine->PPModelManager().TryGetPlate(200, b));

  EXPECT_EQ(RaisedText([&] { engine->RemovePart(5, unknown); }),
            "[Error] TNestEngine.DoRemovePart: 没有相应板材，该板材可能已被移除");
  const std::string notHeld = "[Error] TNestEngine.DoRemovePart: 没有相应已排零件，可能多次移除了相同的已排零件";
  // The part is placed, but on the other plate. Removal must look at the plate it is given, not
  // just at the pool, and must leave both plates and the pool untouched when it refuses.
  EXPECT_EQ(RaisedText([&] { engine->RemovePart(5, plateB); }), notHeld);
  EXPECT_TRUE(engine->IsPlaced(5));
  EXPECT_EQ(a->GetNestedPartCount(), 1);
  EXPECT_EQ(b->GetNestedPartCount(), 0);

  engine->RemovePart(5, plateA);
  EXPECT_FALSE(engine->IsPlaced(5));
  EXPECT_TRUE(engine->GetPartIdByNestedPartId(5).GetIsNull());
  EXPECT_EQ(a->GetNestedPartCount(), 0);
  EXPECT_EQ(RaisedText([&] { engine->RemovePart(5, plateA); }), notHeld);
  // The failed removal registered the given-back id anew (log id 1); the placement takes that one.
  engine->PlacePart(5, part, plateA, 0.0, {10, 10});

  const std::vector<std::string> records = engine.Records();
  // NT, NL, PT, the second NL, four RT and the last PT. In RT the plate's log id comes first, and
  // -1 stands for a plate the engine does not know. Refused removals are recorded as well, without
  // an #ER line.
  ASSERT_EQ(records.size(), 9u);
  EXPECT_EQ(records[3], "NL|1;0.00;0.00 0.00,100.00 0.00,100.00 100.00,0.00 100.00,0.00 0.00");
  EXPECT_EQ(records[4], "RT|-1;0;");
  EXPECT_EQ(records[5], "RT|1;0;");
  EXPECT_EQ(records[6], "RT|0;0;");
  EXPECT_EQ(records[7], "RT|0;1;");  // the id was given back: a new log id
  EXPECT_EQ(records[8], "PT|0;0;1;0.00;10.00 10.00;");
  // Three refusals and one success: this counter, too, counts calls.
  EXPECT_EQ(engine->GetStatistics().RemovePartCount, 4);
}

TEST(NestEngine, ClearPlateEmptiesPlateAndPoolAndIgnoresUnknownPlates) {
  TLoggedEngine engine;
  TTestPart part(1, RectShape(0, 0, 10, 10));
  TTestPlate plate(100, PlateShape(100, 100)), other(200, PlateShape(100, 100)), unknown(300, PlateShape(10, 10));
  engine->PlacePart(1, part, plate, 0.0, {10, 10});
  engine->PlacePart(2, part, plate, 0.0, {30, 10});
  engine->PlacePart(3, part, other, 0.0, {30, 10});
  engine->ClearPlate(unknown);
  // Taken after the call with the unknown plate, so the comparison below covers the one real
  // clearing.
  const std::size_t before = engine.Records().size();
  engine->ClearPlate(plate);
  const std::vector<std::string> records = engine.Records();
  // Clearing a plate writes a single CL record however many parts it held; no RT follows for the
  // two removed parts.
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back(), "CL|0;");
  EXPECT_FALSE(engine->IsPlaced(1));
  EXPECT_FALSE(engine->IsPlaced(2));
  EXPECT_TRUE(engine->IsPlaced(3));
  TBasePlatePtr model;
  ASSERT_TRUE(engine->PPModelManager().TryGetPlate(100, model));
  EXPECT_EQ(model->GetNestedPartCount(), 0);
  engine->PlacePart(1, part, plate, 0.0, {10, 10});
  // Log ids 0, 1 and 2 went to the three placements. Clearing gave nested part 1's id back, so
  // placing it again yields the next free number, 3, not its former 0.
  EXPECT_EQ(engine.Records().back(), "PT|0;0;3;0.00;10.00 10.00;");
  // The call with the unknown plate is counted although it did nothing.
  EXPECT_EQ(engine->GetStatistics().ClearPlateCount, 2);
}

// ---------------------------------------------------------------------------------------------
// Smallest part box, queries, memory

TEST(NestEngine, SmallestPartBoxClearsCacheEWhenTheOldBoxNoLongerFits) {
  // The old box's larger side is set against the new box's smaller side: 40 exceeds 10, so the
  // cache goes; 8 does not, so it stays. Withdrawing a box with an invalid one also clears, but
  // without an earlier box there is nothing to compare and the cache is kept.
  struct TCase {
    bool hasOld;
    TRect2D old;
    TRect2D next;
    bool cleared;
  } cases[] = {
      {true, TRect2D(0, 0, 30, 40), TRect2D(0, 0, 10, 50), true},  // 40 > 10
      {true, TRect2D(0, 0, 5, 8), TRect2D(0, 0, 10, 50), false},   // 8 <= 10
      {false, TRect2D(), TRect2D(0, 0, 1, 1), false},
      {true, TRect2D(0, 0, 5, 8), TRect2D::Invalid(), true},
      {false, TRect2D(), TRect2D::Invalid(), false},
  };
  for (const TCase& c : cases) {
    TNestEngine engine(false, "v");
    TTestPart part(1, RectShape(0, 0, 10, 10));
    TTestPlate plate(2, PlateShape(100, 100));
    engine.PlacePart(1, part, plate, 0.0, {20, 20});
    if (c.hasOld) engine.SetSmallestPartAABB(c.old);
    // The cache has to be filled after the old box is set and before the new one, so that a change
    // seen below comes from the second call.
    engine.GetPlateRemainShape(plate);  // fills cache E at spacing 0
    TBasePlatePtr model;
    ASSERT_TRUE(engine.PPModelManager().TryGetPlate(2, model));
    // Proves that the cache was filled. Without this check a cache that had never been filled
    // would look the same as a cleared one.
    ASSERT_EQ(model->GetRemainPathOffset(), 0);
    engine.SetSmallestPartAABB(c.next);
    EXPECT_EQ(model->GetRemainPathOffset() == DEFAULT_CACHE_E_PART_OFFSET_VAL, c.cleared)
        << c.old.Width() << "x" << c.old.Height() << " -> " << c.next.Width();
    EXPECT_EQ(engine.GetSmallestPartAABB(), c.next.IsValid() ? c.next : TRect2D::Invalid());
  }
}

// All three nested ids have 7 in their low 32 bits. If any step cut ids to 32 bits, the second
// placement would be refused as a duplicate or a query would return the wrong part.
TEST(NestEngine, QueriesKeepSixtyFourBitIds) {
  TNestEngine engine(false, "v");
  const std::int64_t partId = (std::int64_t{1} << 35) + 3;
  const std::int64_t nestedA = (std::int64_t{1} << 40) + 7;
  const std::int64_t nestedB = (std::int64_t{1} << 32) + 7;  // the same low 32 bits as 7
  TTestPart part(partId, RectShape(0, 0, 10, 10));
  TTestPlate plate(2, PlateShape(100, 100));
  engine.PlacePart(nestedA, part, plate, 0.0, {10, 10});
  engine.PlacePart(nestedB, part, plate, 0.0, {50, 50});
  engine.PlacePart(7, part, plate, 0.0, {80, 10});

  EXPECT_EQ(engine.GetNestedPartByBoundbox(plate, TRect2D(0, 0, 25, 25)), std::vector<std::int64_t>{nestedA});
  EXPECT_EQ(engine.GetNestedPartByBoundbox(plate, TRect2D(45, 45, 70, 70)), std::vector<std::int64_t>{nestedB});
  EXPECT_TRUE(engine.GetNestedPartByBoundbox(plate, TRect2D(30, 80, 40, 90)).empty());
  const TNullable<std::int64_t> id = engine.GetPartIdByNestedPartId(nestedB);
  ASSERT_FALSE(id.GetIsNull());
  EXPECT_EQ(id.Value, partId);

  const auto shapes = engine.GetNestedPartIDOriShapes(plate, TRect2D(0, 0, 25, 25));
  ASSERT_EQ(shapes.Count(), 1u);
  ASSERT_NE(shapes.Find(nestedA), nullptr);
  // The returned shape is in plate coordinates: the part's outline starts at x = 0 and its
  // placement moves it to 10.
  EXPECT_DOUBLE_EQ((*shapes.Find(nestedA))->BoundBox().xmin, 10.0);
  // An invalid rectangle means no filter, so all three placed parts come back.
  EXPECT_EQ(engine.GetNestedPartIDOriShapes(plate, TRect2D::Invalid()).Count(), 3u);

  // The free area: the plate less three 10 × 10 parts (within the fit gaps).
  const TVHPolygonList remain = engine.GetPlateRemainShape(plate);
  EXPECT_NEAR(remain.Area(), 100.0 * 100.0 - 300.0, 1.0);
  engine.SetPlateCacheTendency(plate, 1);
  TBasePlatePtr model;
  ASSERT_TRUE(engine.PPModelManager().TryGetPlate(2, model));
  EXPECT_EQ(model->GetCacheTendency(), 1);
}

// A model is in use while something is placed: a part on a plate, or a plate with parts on it. The
// unused part and the empty plate are merely registered, so both must go, together with the cache
// entries that mention them.
TEST(NestEngine, ReduceMemoryDropsUnusedModelsAndTheirCaches) {
  TLoggedEngine engine;
  TTestPart used(1, RectShape(0, 0, 10, 10)), unused(2, RectShape(0, 0, 20, 5));
  TTestPlate busy(10, PlateShape(100, 100)), empty(20, PlateShape(50, 50));
  engine->PlacePart(1, used, busy, 0.0, {10, 10});
  engine->PlacePart(2, used, busy, 0.0, {30, 10});
  const TBasePartPtr unusedModel = engine->GetBasePart(unused);
  engine->GetBasePlate(empty);
  TNFPManager& nfp = engine->NFPManager();
  // Rectangles, whose NFPs would be made directly: here they go by the caches.
  nfp.SetDirectRectNFPs(false);
  const TBasePartPtr usedModel = engine->GetBasePart(used);
  // The pair joins the used part with the unused one. Its entry has to disappear when either
  // partner is dropped, which brings the count down to 0 below.
  nfp.CalcNFP(*usedModel->GetAnglePart(0), *unusedModel->GetAnglePart(0), 0, ntExact, false);
  ASSERT_EQ(nfp.NFPCache().SaveCount(), 1);
  TArrayTransCache& arrays = engine->ArrayInfoManager().ArrayTransCache();
  arrays.AddOrRenew(1, 0, true, 0, TPoint2D(1, 0));
  arrays.AddOrRenew(2, 0, true, 0, TPoint2D(1, 0));

  engine->ReduceMemory();
  TBasePartPtr part;
  TBasePlatePtr plate;
  EXPECT_TRUE(engine->PPModelManager().TryGetPart(1, part));
  EXPECT_FALSE(engine->PPModelManager().TryGetPart(2, part));
  EXPECT_TRUE(engine->PPModelManager().TryGetPlate(10, plate));
  EXPECT_FALSE(engine->PPModelManager().TryGetPlate(20, plate));
  EXPECT_EQ(nfp.NFPCache().SaveCount(), 0);
  TPoint2D v;
  EXPECT_TRUE(arrays.TryGetValue(1, 0, true, 0, v));
  EXPECT_FALSE(arrays.TryGetValue(2, 0, true, 0, v));
  EXPECT_TRUE(engine->IsPlaced(1));

  engine->GetBasePart(unused);
  // Dropping the model does not release its log id. Registering the part again writes its outline
  // once more under 1.
  EXPECT_TRUE(StartsWith(engine.Records().back(), "NT|1;"));  // the old log id again
}

TEST(NestEngine, ARenewedPartLosesItsNFPsAndArrayEntries) {
  TNestEngine engine(false, "v");
  TTestPart a(1, RectShape(0, 0, 10, 10)), b(2, RectShape(0, 0, 20, 5));
  TNFPManager& nfp = engine.NFPManager();
  // Rectangles, whose NFPs would be made directly: here they go by the caches.
  nfp.SetDirectRectNFPs(false);
  auto compute = [&] {
    const TBasePartPtr ma = engine.GetBasePart(a);
    const TBasePartPtr mb = engine.GetBasePart(b);
    // Angles count 3600000 to the full turn and the cache stores the pair by relative angle: 0 -
    // 900000 wraps to 2700000, the value looked up below.
    nfp.CalcNFP(*ma->GetAnglePart(0), *mb->GetAnglePart(900000), 0, ntExact, false);
    // The last argument selects the cache: true stores in the one with fit gap. Pairing b with
    // itself gives an entry that a's renewal must not touch.
    nfp.CalcNFP(*mb->GetAnglePart(0), *mb->GetAnglePart(0), 0, ntExact, true);
    return std::pair{ma->GetShapeId(), mb->GetShapeId()};
  };
  const auto [idA, idB] = compute();
  ASSERT_EQ(nfp.NFPCache().SaveCount(), 1);
  TArrayInfoCache& infos = engine.ArrayInfoManager().ArrayInfoCache();
  infos.AddOrRenew(1, 0, true, 0, TArrayInfo{});
  infos.AddOrRenew(2, 0, true, 0, TArrayInfo{});

  engine.GetBasePart(a);  // unchanged: keeps everything
  engine.GetBasePart(b);
  TNFPType type;
  EXPECT_TRUE(nfp.NFPCache().ContainsType(idA, idB, 2700000, type));
  EXPECT_EQ(nfp.NFPCacheWithFitGap().SaveCount(), 1);

  a.SetShape(RectShape(0, 0, 12, 10));  // renewed with a new outline
  // Fetching the model is what brings the changed part to the engine, so the caches are examined
  // after this call.
  const TBasePartPtr ma = engine.GetBasePart(a);
  EXPECT_NE(ma->GetShapeId(), idA);
  EXPECT_FALSE(nfp.NFPCache().ContainsType(idA, idB, 2700000, type));
  EXPECT_EQ(nfp.NFPCache().SaveCount(), 0);
  EXPECT_EQ(nfp.NFPCacheWithFitGap().SaveCount(), 1);  // b's own entry stays
  TArrayInfo info;
  EXPECT_FALSE(infos.TryGetValue(1, 0, true, 0, info));
  EXPECT_TRUE(infos.TryGetValue(2, 0, true, 0, info));

  b.SetShape(RectShape(0, 0, 20, 5));  // renewed, same outline: same shape id, its NFPs go
  // The shape id follows the outline and stays the same here, so it cannot reveal the renewal; the
  // cached NFPs have to go even so.
  EXPECT_EQ(engine.GetBasePart(b)->GetShapeId(), idB);
  EXPECT_EQ(nfp.NFPCacheWithFitGap().SaveCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Many threads at once

TEST(NestEngine, ConcurrentCallersKeepPoolAndPlatesConsistent) {
  TLoggedEngine engine;
  constexpr int Threads = 6;
  constexpr int Rounds = 40;
  std::vector<std::unique_ptr<TTestPart>> parts;
  std::vector<std::unique_ptr<TTestPlate>> plates;
  for (int i = 0; i < 3; ++i) parts.push_back(std::make_unique<TTestPart>(i + 1, RectShape(0, 0, 4 + i, 3)));
  for (int i = 0; i < 2; ++i) plates.push_back(std::make_unique<TTestPlate>(100 + i, PlateShape(400, 400)));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      try {
        for (int r = 0; r < Rounds; ++r) {
          // Unique across threads because a thread has fewer than 1000 rounds. No other thread
          // removes this id, so the IsPlaced check right after placing is not a race.
          const std::int64_t id = t * 1000 + r;
          TTestPart& part = *parts[(t + r) % parts.size()];
          // The plate depends on the thread alone, so the removal below names the plate that the
          // part was placed on. Threads with the same remainder share one plate and compete for
          // it.
          TTestPlate& plate = *plates[t % plates.size()];
          // A step of 8 exceeds the largest part, 6 × 3, and each thread has its own row, so the
          // parts do not overlap.
          engine->PlacePart(id, part, plate, 0.0, {10.0 + 8 * (r % 40), 10.0 + 8 * t});
          if (!engine->IsPlaced(id)) ++failures;
          if (r % 3 == 0) engine->RemovePart(id, plate);
          switch (r % 8) {
            case 1: engine->SetPartOffset(0.5 * (r % 2)); break;
            case 2: engine->SetSmallestPartAABB(TRect2D(0, 0, 3, 3 + t)); break;
            case 3: engine->GetPlateRemainShape(plate); break;
            case 4: engine->GetNestedPartByBoundbox(plate, TRect2D(0, 0, 100, 100)); break;
            // Competes with placements on other threads: a model must not be dropped between being
            // looked up and receiving its part.
            case 5: engine->ReduceMemory(); break;
            case 6: engine->GetPartIdByNestedPartId(id); break;
            case 7: engine->RecordMsg("t"); break;
            default: break;
          }
        }
      } catch (...) {
        // An exception leaving a thread function would end the whole process, so it is counted
        // here and reported after the join.
        ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  int placed = 0;
  for (const auto& plate : plates) {
    TBasePlatePtr model;
    ASSERT_TRUE(engine->PPModelManager().TryGetPlate(plate->GetID(), model));
    // Checks the plates against the pool. Together with the total below this works both ways: a
    // part missing from a plate or left behind on one makes the numbers differ.
    for (const TBaseNestedPartPtr& p : model->GetAllNestedParts()) {
      EXPECT_TRUE(engine->IsPlaced(p->Id()));
      ++placed;
    }
  }
  int expected = 0;
  for (int t = 0; t < Threads; ++t)
    for (int r = 0; r < Rounds; ++r) {
      // Of the rounds 0 to 39, 14 are divisible by 3 and had their part removed; 26 remain, which
      // makes 156 over six threads.
      const bool kept = r % 3 != 0;
      EXPECT_EQ(engine->IsPlaced(t * 1000 + r), kept);
      expected += kept;
    }
  EXPECT_EQ(placed, expected);
  // Every record is a whole line.
  for (const std::string& line : engine.Records())
    EXPECT_TRUE(StartsWith(line, "NT|") || StartsWith(line, "NL|") || StartsWith(line, "PT|") ||
                StartsWith(line, "RT|") || StartsWith(line, "OF|") || line == "#MS|t;")
        << line;
}
