/*
 * Checks the record texts that TNELogRecord builds and the way TNELogger puts them into a file.
 * The record tests compare returned strings only, while the logger tests work in a temporary
 * folder and read back the files, modes and warnings left on disk and on the error stream. A
 * logger opens its file at the first record, so the tests set up clashing names, links or folders
 * before they log anything. Clock, environment, setting and locale are shared by the process or
 * thread, so each test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/NELogger.h"
#include "platform/PlatformTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/Clock.h"

using namespace quorvan;
using quorvan_test::ReadWholeFile;
using quorvan_test::TTempDir;
using quorvan_test::WriteWholeFile;

namespace {

// Unix seconds of a local calendar time.
std::int64_t LocalUnix(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value lets mktime work out whether daylight saving time applies on that date; a
  // fixed 0 or 1 could shift the result by an hour.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the
// file-type bits, so a plain private file compares equal to 0600.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// True for a dangling link as well, because lstat does not follow it.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Splits at CR LF pairs only, so a lone CR or LF stays inside its line. A final CR LF adds no
// empty entry: "a\r\nb\r\n" gives two lines, and so does "a\r\nb".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Gives four corners without repeating the first, so a record of it shows four points.
TVHPolygon Square(double x, double y, double s) {
  return TVHPolygon(TVPolyline2D{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
}

// Restores an environment variable at the end of a scope.
class TEnvGuard {
 public:
  // The value is copied because the pointer from getenv may not survive a later setenv. FOld stays
  // empty for an unset variable, which lets the destructor tell unset from set to "". The name is
  // kept as a pointer and must outlive the guard.
  explicit TEnvGuard(const char* name) : FName(name) {
    if (const char* v = std::getenv(name)) FOld = v;
  }
  ~TEnvGuard() {
    if (FOld) ::setenv(FName, FOld->c_str(), 1);
    else ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// Restores the log-folder setting at the end of a scope.
class TSettingGuard {
 public:
  TSettingGuard() : FOld(AppSys().GetSetting(TNELogger::FolderSettingKey)) {}
  ~TSettingGuard() { AppSys().SetSetting(TNELogger::FolderSettingKey, FOld); }

 private:
  std::string FOld;
};

}  // namespace

TEST(NELogRecord, RecordTexts) {
  const TVHPolygon ring3(TVPolyline2D{{0, 0}, {10, 0}, {10, 5}});
  TVHPolygon holed = Square(0, 0, 4);
  holed.Add(TVPolyline2D{{1, 1}, {2, 1}, {2, 2}});
  const TVHPolygonList two(std::vector<TVHPolygon>{Square(0, 0, 1), Square(-2.5, 3.125, 1)});
  const std::int64_t big = 5000000000LL;  // beyond 32 bits

  // The expected texts fix the separators: a comma between points, L between the rings of one
  // polygon, H between polygons. CR and LF each turn into one space, so "job\r\nNT" becomes "job
  // NT" and a name cannot start a new line in the log; a semicolon inside a text passes through
  // unchanged.
  struct TCase {
    std::string got, want;
  } cases[] = {
      {TNELogRecord::Float(2.0), "2.00"},
      {TNELogRecord::Float(1.5707963), "1.57"},
      {TNELogRecord::Float(-0.125), "-0.12"},  // halves follow printf (to even)
      {TNELogRecord::Shape(ring3), "0.00 0.00,10.00 0.00,10.00 5.00"},
      {TNELogRecord::Shape(holed), "0.00 0.00,4.00 0.00,4.00 4.00,0.00 4.00L1.00 1.00,2.00 1.00,2.00 2.00"},
      {TNELogRecord::Shape(two), "0.00 0.00,1.00 0.00,1.00 1.00,0.00 1.00H-2.50 3.12,-1.50 3.12,-1.50 4.12,-2.50 4.12"},
      {TNELogRecord::Shape(TVHPolygonList()), ""},
      {TNELogRecord::OF(2.000004), "OF|2.00;"},
      {TNELogRecord::AN(1234, "job\r\nNT|0;forged"), "AN|1234;job  NT|0;forged;"},
      {TNELogRecord::ON(99), "ON|99;"},
      {TNELogRecord::NTHead(big), "NT|5000000000;"},
      {TNELogRecord::NLHead(3, 1.5), "NL|3;1.50;"},
      {TNELogRecord::PT(0, 1, big, 1.5707963, TPoint2D(10, -2.5)), "PT|0;1;5000000000;1.57;10.00 -2.50;"},
      {TNELogRecord::PPHead(2) + TNELogRecord::PPItem(0, 7, 3.14159, TPoint2D(1, 2)) +
           TNELogRecord::PPItem(1, 8, 0, TPoint2D(0, 0)),
       "PP|2;0 7 3.14 1.00 2.00,1 8 0.00 0.00 0.00,"},
      {TNELogRecord::RT(-1, 4), "RT|-1;4;"},
      {TNELogRecord::CL(6), "CL|6;"},
      {TNELogRecord::DuplicateNestedPart(), "#ER|DoPlacePart: 重复的已排零件id"},
      {TNELogRecord::Command("Move\n", "a\rb"), "@Move |a b;"},
      {TNELogRecord::Error("bad\r\n"), "#ER|bad  ;"},
      {TNELogRecord::Msg("零件\n"), "#MS|零件 ;"},
      {TNELogRecord::Undo(), "#UN|"},
      {TNELogRecord::Redo(), "#RE|"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(NELogRecord, NumbersKeepThePointUnderACommaLocale) {
  locale_t comma = static_cast<locale_t>(0);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
    comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (comma) break;
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  locale_t old = uselocale(comma);
  // Shows that the locale really prints a comma. Without this check the test would also pass when
  // the switch had no effect.
  char probe[32];
  snprintf(probe, sizeof probe, "%.2f", 1.5);
  const std::string shape = TNELogRecord::Shape(TVHPolygon(TVPolyline2D{{0, 0}, {10, 0}, {10, 5}}));
  const std::string of = TNELogRecord::OF(2.5);
  // The old locale returns before the new one is freed, since a locale in use must not be freed.
  // The assertions wait until after this, as a failing ASSERT leaves the test at once and would
  // skip the restore.
  uselocale(old);
  freelocale(comma);
  ASSERT_STREQ(probe, "1,50") << "the locale did not switch the separator";
  EXPECT_EQ(shape, "0.00 0.00,10.00 0.00,10.00 5.00");
  EXPECT_EQ(of, "OF|2.50;");
}

TEST(NELogger, FileNameFromTheClockAndTheEngineId) {
  TFakeClock clock;
  // File names carry local time, so the instant is built from local calendar fields and the
  // expected text does not depend on the machine's time zone.
  clock.SetUnixSeconds(LocalUnix(2026, 12, 19, 13, 26, 35));
  TClockGuard guard(&clock);
  EXPECT_EQ(TNELogger::LogFileName("/logs", 8412), "/logs/2026-12-19 13-26-35 8412.nel");
  EXPECT_EQ(TNELogger::LogFileName("/logs/", 5000000000LL), "/logs/2026-12-19 13-26-35 5000000000.nel");
  // No folder gives an empty name, which a logger answers by turning itself off, as a later test
  // shows.
  EXPECT_EQ(TNELogger::LogFileName("", 1), "");
}

TEST(NELogger, FolderFromCallerSettingOrUserData) {
  TSettingGuard setting;
  TEnvGuard xdg("XDG_DATA_HOME");
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  // An empty setting counts as not set, so the user data folder is used. The next steps climb the
  // order of precedence: the setting beats user data, and the caller's argument beats the setting.
  AppSys().SetSetting(TNELogger::FolderSettingKey, "");
  EXPECT_EQ(TNELogger::LogFolder(), "/data/home/Plumara/TestLog/NestEngineLog");
  AppSys().SetSetting(TNELogger::FolderSettingKey, "/set/logs");
  EXPECT_EQ(TNELogger::LogFolder(), "/set/logs");
  EXPECT_EQ(TNELogger::LogFolder("/mine"), "/mine");
}

TEST(NELogger, WritesHeaderAndRecordsInPrivateFolders) {
  TTempDir dir;
  const std::string folder = dir / "a/b/NestEngineLog";
  const std::string name = folder + "/2026-12-19 13-26-35 8412.nel";
  TNELogger logger(true, "7.1\r\nNT|0;", name);
  // The state is 0 until the first record, 1 once the file is open and 2 when logging is off.
  EXPECT_EQ(logger.State(), 0);
  EXPECT_FALSE(Exists(folder)) << "nothing is made before the first record";
  EXPECT_EQ(logger.NextLineCount(), 0);

  {
    // Holds the logger for the whole scope, so the pieces and the closing Logln form one line.
    TNELogGuard unit(logger);
    logger.Log(TNELogRecord::NTHead(0));
    logger.Log(TNELogRecord::Shape(TVHPolygonList(std::vector<TVHPolygon>{Square(0, 0, 1)})));
    logger.Logln();
  }
  EXPECT_EQ(logger.State(), 1);
  EXPECT_EQ(logger.FileName(), name);
  EXPECT_EQ(logger.NextLineCount(), 3);
  logger.Logln(TNELogRecord::Msg("two\r\nlines"));
  logger.Flush();
  EXPECT_EQ(logger.NextLineCount(), 4);

  EXPECT_EQ(ReadWholeFile(name),
            "Ver=2.0 7.1  NT|0;\r\n"
            "NT|0;0.00 0.00,1.00 0.00,1.00 1.00,0.00 1.00\r\n"
            "#MS|two  lines;\r\n");
  EXPECT_EQ(ModeOf(name), 0600u);
  // The outermost new folder is checked too, so parents made on the way must also be closed to
  // group and others.
  EXPECT_EQ(ModeOf(dir / "a") & 077, 0u);
  EXPECT_EQ(ModeOf(folder) & 077, 0u);
}

TEST(NELogger, LinesOfManyThreadsStayWhole) {
  TTempDir dir;
  const std::string name = dir / "log.nel";
  constexpr int kThreads = 6, kRecords = 150;
  {
    // The inner scope ends the logger before the file is read, so the check also relies on
    // destruction writing out what is left.
    TNELogger logger(true, "v", name);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kRecords; ++i) {
          TNELogGuard unit(logger);
          logger.Log(TNELogRecord::NTHead(t));
          logger.Log("1.00 2.00");
          logger.Log(",3.00 4.00");
          logger.Logln();
          if (i % 10 == 0) logger.Logln(TNELogRecord::Msg("m"));
        }
      });
    }
    for (auto& th : threads) th.join();
    // Each thread writes 150 composed lines and 15 messages, so 6 × 165 = 990 records. With the
    // header the file has 991 lines, and the next one is 992.
    EXPECT_EQ(logger.NextLineCount(), 2 + kThreads * (kRecords + kRecords / 10));
  }
  std::vector<std::string> lines = Lines(ReadWholeFile(name));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + kThreads * (kRecords + kRecords / 10)));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == "#MS|m;") continue;
    ASSERT_EQ(lines[i].substr(0, 3), "NT|") << lines[i];
    // Compared from the first semicolon on, because the thread number before it varies.
    ASSERT_EQ(lines[i].substr(lines[i].find(';')), ";1.00 2.00,3.00 4.00") << lines[i];
  }
}

TEST(NELogger, TakenNamesMoveOnAndAllTakenTurnsLoggingOff) {
  TTempDir dir;
  const std::string name = dir / "2026-12-19 13-26-35 8412.nel";
  const std::string stem = dir / "2026-12-19 13-26-35 8412";
  WriteWholeFile(name, "old");
  // Together with the plain name this takes 1000 names and leaves (999) as the last one to try.
  for (int k = 0; k <= 998; ++k) WriteWholeFile(stem + "(" + std::to_string(k) + ").nel", "old");
  {
    TNELogger logger(true, "v", name);
    logger.Logln("x");
    EXPECT_EQ(logger.FileName(), stem + "(999).nel");
    EXPECT_EQ(ReadWholeFile(stem + "(999).nel"), "Ver=2.0 v\r\nx\r\n");
  }
  EXPECT_EQ(ReadWholeFile(name), "old");
  EXPECT_EQ(ReadWholeFile(stem + "(998).nel"), "old");

  // Now all 1001 names are taken.
  TCerrCapture cerr;
  TNELogger logger(true, "v", name);
  logger.Logln("x");
  logger.Log("y");
  logger.Flush();
  EXPECT_EQ(logger.State(), 2);
  EXPECT_EQ(logger.FileName(), "");
  EXPECT_EQ(logger.NextLineCount(), 0);
  // Three calls on a logger that cannot open give a single warning, so the failed open is not
  // reported again.
  EXPECT_EQ(cerr.Lines(), std::vector<std::string>{TNELogger::OpenWarning});
  EXPECT_EQ(std::string(TNELogger::OpenWarning), "[Warning] TNELogger.TryOpenFile: 无法创建文件");
  EXPECT_EQ(ReadWholeFile(stem + "(999).nel"), "Ver=2.0 v\r\nx\r\n");
}

TEST(NELogger, NeverWritesThroughAPlantedLink) {
  TTempDir dir;
  const std::string target = dir / "victim.txt";
  WriteWholeFile(target, "keep");
  const std::string name = dir / "log.nel";
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
  const std::string dangling = dir / "log(0).nel";
  // A test for a free name that follows links would take this one for free, and creating the file
  // would then make absent.txt. Both links must count as taken, which leads to log(1).
  ASSERT_EQ(::symlink((dir / "absent.txt").c_str(), dangling.c_str()), 0);

  TNELogger logger(true, "v", name);
  logger.Logln("x");
  EXPECT_EQ(logger.FileName(), dir / "log(1).nel");
  EXPECT_EQ(ReadWholeFile(target), "keep");
  EXPECT_FALSE(Exists(dir / "absent.txt"));
}

TEST(NELogger, UnsafeOrMissingFolderTurnsLoggingOffWithOneWarning) {
  TTempDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  WriteWholeFile(dir / "file", "");
  // The three names stand for a folder that is a link, a path that runs through a plain file, and
  // no name at all.
  for (const std::string& name : {dir / "link/x.nel", dir / "file/sub/x.nel", std::string()}) {
    TCerrCapture cerr;
    TNELogger logger(true, "v", name);
    logger.Logln("x");
    logger.Logln("y");
    EXPECT_EQ(logger.State(), 2) << name;
    EXPECT_EQ(cerr.Lines().size(), 1u) << name;
  }
  std::vector<std::string> names;
  ASSERT_TRUE(ListDirectory(dir / "real", names));
  // Nothing may have been created through the link either.
  EXPECT_TRUE(names.empty());
}

TEST(NELogger, LoggingOffMakesNoFolderNoFileNoWarning) {
  TTempDir dir;
  const std::string folder = dir / "NestEngineLog";
  TCerrCapture cerr;
  TNELogger logger(false, "v", folder + "/x.nel");
  logger.Logln("x");
  logger.Log("y");
  logger.Flush();
  // The same state as after a failed open, but here without a warning.
  EXPECT_EQ(logger.State(), 2);
  EXPECT_FALSE(Exists(folder));
  EXPECT_TRUE(cerr.Lines().empty());
}

TEST(NELogger, CleanUpDeletesOnlyOwnOldDatedLogs) {
  TTempDir dir;
  const std::string folder = dir / "NestEngineLog";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  TFakeClock clock;
  clock.SetUnixSeconds(LocalUnix(2026, 12, 19, 13, 26, 35));
  TClockGuard guard(&clock);

  const std::string outside = dir / "outside.nel";
  WriteWholeFile(outside, "keep");
  // Age counts from midnight of the day in the name, and the time part is ignored. That is why
  // 23-59-59 on the 17th is 2.56 days back from 13:26:35 on the 19th and goes, while the 18th at
  // 1.56 days stays. Dates ahead of the clock are treated alike. An impossible date, a one-digit
  // month or another ending keeps the file.
  struct TEntry {
    std::string name;
    bool goes;
  } files[] = {
      {"2020-01-01 10-00-00 5.nel", true},
      {"2026-12-17 23-59-59 1.nel", true},   // 2.56 days back
      {"2026-12-18 00-00-00 2.nel", false},  // 1.56 days back
      {"2026-12-21 00-00-00 3.nel", false},  // 1.44 days ahead
      {"2026-12-22 00-00-00 4.nel", true},   // 2.44 days ahead
      {"2020-01-01.nel", true},
      {"notadate.nel", false},
      {"2020-01-01 10-00-00 5.NEL", false},
      {"2020-01-01 10-00-00 5.nel.bak", false},
      {"2020-02-30 10-00-00 5.nel", false},
      {"2020-1-01 10-00-00 55.nel", false},
  };
  for (const TEntry& f : files) WriteWholeFile(folder + "/" + f.name, "x");
  // A link named like an old log, and a folder named like one.
  const std::string link = folder + "/2020-01-02 10-00-00 6.nel";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkdir((folder + "/2020-01-03 10-00-00 7.nel").c_str(), 0700), 0);

  TNELogger::InitializeLogDirectory(folder);
  for (const TEntry& f : files) EXPECT_EQ(Exists(folder + "/" + f.name), !f.goes) << f.name;
  EXPECT_TRUE(Exists(link));
  EXPECT_EQ(ReadWholeFile(outside), "keep");
  EXPECT_TRUE(Exists(folder + "/2020-01-03 10-00-00 7.nel"));

  // A folder reached through a link is not ours; a missing one is no error.
  ASSERT_EQ(::symlink(folder.c_str(), (dir / "alias").c_str()), 0);
  // A fresh old log, since the first run removed the others; it would vanish if the run through
  // the alias reached the folder.
  WriteWholeFile(folder + "/2020-01-01 10-00-00 9.nel", "x");
  TNELogger::InitializeLogDirectory(dir / "alias");
  EXPECT_TRUE(Exists(folder + "/2020-01-01 10-00-00 9.nel"));
  TNELogger::InitializeLogDirectory(dir / "missing");
  TNELogger::InitializeLogDirectory("");
  EXPECT_FALSE(Exists(dir / "missing"));
}
