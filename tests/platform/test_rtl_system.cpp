#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <locale.h>

#include <gtest/gtest.h>

#include "PlatformTestUtil.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SystemInfo.h"

using namespace quorvan;
using quorvan_test::ReadWholeFile;
using quorvan_test::TTempDir;
using quorvan_test::WriteWholeFile;

TEST(Stopwatch, FollowsTheFakeClockThroughStopRestartAndReset) {
  TFakeClock fake(5000);
  TClockGuard guard(&fake);
  TStopwatch sw = TStopwatch::StartNew();
  fake.Advance(120);
  sw.Stop();
  fake.Advance(80);
  EXPECT_EQ(sw.ElapsedMilliseconds(), 120);
  EXPECT_FALSE(sw.IsRunning());
  sw.Restart();
  Clock().SleepMs(40);
  EXPECT_EQ(sw.ElapsedMilliseconds(), 40);
  sw.Reset();
  fake.Advance(10);
  EXPECT_EQ(sw.ElapsedMilliseconds(), 0);
}

TEST(SystemInfo, ReadsTheSystemAndTakesOverrides) {
  const int cpus = ProcessorCount();
  EXPECT_GE(cpus, 1);
  OverrideProcessorCount(1);
  EXPECT_EQ(ProcessorCount(), 1);
  OverrideProcessorCount(8);
  EXPECT_EQ(ProcessorCount(), 8);
  OverrideProcessorCount(0);
  EXPECT_EQ(ProcessorCount(), 1);
  ClearProcessorCountOverride();
  EXPECT_EQ(ProcessorCount(), cpus);

  auto mem = MemoryStatus();
  ASSERT_TRUE(mem.has_value());
  EXPECT_GT(mem->TotalPhys, 0u);
  EXPECT_LE(mem->AvailPhys, mem->TotalPhys);
  auto ws = ProcessWorkingSetSize();
  ASSERT_TRUE(ws.has_value());
  EXPECT_GT(*ws, 0u);

  OverrideWorkingSetSize(std::uint64_t{3221225472u});
  EXPECT_EQ(ProcessWorkingSetSize(), std::optional<std::uint64_t>(3221225472u));
  OverrideWorkingSetSize(std::nullopt);
  EXPECT_FALSE(ProcessWorkingSetSize().has_value());
  ClearWorkingSetSizeOverride();
  EXPECT_TRUE(ProcessWorkingSetSize().has_value());

  OverrideMemoryStatus(TMemoryStatus{16ull << 30, 4ull << 30});
  EXPECT_EQ(MemoryStatus()->AvailPhys, 4ull << 30);
  OverrideMemoryStatus(std::nullopt);
  EXPECT_FALSE(MemoryStatus().has_value());
  ClearMemoryStatusOverride();
  EXPECT_TRUE(MemoryStatus().has_value());
}

TEST(Files, ExclusiveCreateRefusesAnExistingFileAndAnyLink) {
  TTempDir dir;
  const std::string existing = dir / "existing.nel";
  WriteWholeFile(existing, "keep");
  const std::string dangling = dir / "dangling.nel";
  const std::string target = dir / "target.txt";
  ASSERT_EQ(symlink(target.c_str(), dangling.c_str()), 0);
  const std::string toFile = dir / "tofile.nel";
  ASSERT_EQ(symlink(existing.c_str(), toFile.c_str()), 0);

  struct Case { std::string path; TCreateFileResult want; } cases[] = {
      {existing, TCreateFileResult::cfExists},
      {dangling, TCreateFileResult::cfExists},
      {toFile, TCreateFileResult::cfExists},
      {dir / "missing/sub/x.nel", TCreateFileResult::cfFailed},
  };
  for (const auto& c : cases) {
    TTextFileWriter w;
    EXPECT_EQ(w.CreateNew(c.path), c.want) << c.path;
    EXPECT_FALSE(w.IsOpen());
  }
  EXPECT_FALSE(FileExists(target)) << "a dangling link must not create its target";
  EXPECT_EQ(ReadWholeFile(existing), "keep");

  TTextFileWriter w;
  ASSERT_EQ(w.CreateNew(dir / "new.nel"), TCreateFileResult::cfCreated);
  EXPECT_TRUE(w.WriteLine("Ver=2.0 x"));
  EXPECT_TRUE(w.Write("OF|"));
  EXPECT_TRUE(w.WriteLine());
  EXPECT_EQ(ReadWholeFile(dir / "new.nel"), "Ver=2.0 x\r\nOF|\r\n") << "every write reaches the file at once";
  w.Close();
  struct stat st;
  ASSERT_EQ(stat((dir / "new.nel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(w.CreateOrTruncate(toFile)) << "overwriting never goes through a link";
  EXPECT_EQ(ReadWholeFile(existing), "keep");
  ASSERT_TRUE(w.CreateOrTruncate(existing));
  EXPECT_TRUE(w.Write("new"));
  EXPECT_EQ(ReadWholeFile(existing), "new");
}

// A stop signal at its default action removes the held entries before it ends the process: a
// folder with all it holds (more entries than one reading of the folder returns, folders inside
// folders, links that are removed and never followed) and a file; a released entry stays.
TEST(FilesDeathTest, StopSignalRemovesTheHeldEntriesFirst) {
  namespace fs = std::filesystem;
  TTempDir dir;
  const std::string run = dir / "run", temp = dir / "temp.txt", kept = dir / "kept.txt";
  const std::string outside = dir / "outside", outsideFile = dir / "outside/file.txt";
  for (const std::string& d : {run, run + "/sub", run + "/sub/deeper", outside}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  for (int i = 0; i < 300; ++i) WriteWholeFile(run + "/entry-with-a-longer-name-" + std::to_string(i), "x");
  WriteWholeFile(run + "/sub/deeper/c", "c");
  for (const std::string& f : {temp, kept, outsideFile, outside + "/held.txt"}) WriteWholeFile(f, "keep");
  ASSERT_EQ(symlink(outsideFile.c_str(), (run + "/file-link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (run + "/sub/folder-link").c_str()), 0);
  EXPECT_EXIT(
      {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGTERM, &dfl, nullptr);
        TStopSignalRemoval folder;
        TStopSignalRemoval file;
        TStopSignalRemoval released;
        TStopSignalRemoval inFolder;
        folder.Hold(run, true);
        file.Hold(temp, false);
        // A file named relative to an open folder (not the current one).
        const int outsideFd = ::open(outside.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        inFolder.HoldAt(outsideFd, "held.txt");
        released.Hold(kept, false);
        released.Release();
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(fs::exists(outside + "/held.txt"));
  EXPECT_EQ(ReadWholeFile(kept), "keep");
  EXPECT_EQ(ReadWholeFile(outsideFile), "keep");
}

std::atomic<int> gOwnHandlerCalls{0};
void OwnHandler(int) { gOwnHandlerCalls.fetch_add(1); }

// A handler of the program's own keeps its say (it is called, the entry stays, and it is back in
// place once the entry is released); an ignored stop signal stays ignored.
TEST(Files, StopSignalRemovalLeavesTheProgramsOwnHandlingAlone) {
  TTempDir dir;
  const std::string file = dir / "temp.txt";
  WriteWholeFile(file, "keep");
  struct sigaction own {}, ignore {}, savedHup {}, savedQuit {}, hup {}, quit {};
  own.sa_handler = &OwnHandler;
  sigemptyset(&own.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &own, &savedHup), 0);
  ASSERT_EQ(::sigaction(SIGQUIT, &ignore, &savedQuit), 0);
  {
    TStopSignalRemoval removal;
    ASSERT_TRUE(removal.Hold(file, false));
    ::sigaction(SIGHUP, nullptr, &hup);
    EXPECT_NE(hup.sa_handler, &OwnHandler);  // ours is in front
    ::raise(SIGHUP);
    ::raise(SIGQUIT);
    EXPECT_EQ(gOwnHandlerCalls.load(), 1);
    EXPECT_EQ(ReadWholeFile(file), "keep");
  }
  ::sigaction(SIGHUP, &savedHup, &hup);
  ::sigaction(SIGQUIT, &savedQuit, &quit);
  EXPECT_EQ(hup.sa_handler, &OwnHandler);
  EXPECT_EQ(quit.sa_handler, SIG_IGN);
}

// A replaced file is whole or as it was; a link at the target is replaced, not followed; no
// temporary file is left either way.
TEST(Files, ReplaceFileIsWholeOrAsItWas) {
  TTempDir dir;
  const std::string file = dir / "result.json";
  EXPECT_EQ(ReplaceFile(file, "first"), "");
  EXPECT_EQ(ReadWholeFile(file), "first");
  EXPECT_EQ(ReplaceFile(file, "second"), "");
  EXPECT_EQ(ReadWholeFile(file), "second");
  const std::string kept = dir / "kept.txt";
  WriteWholeFile(kept, "keep");
  const std::string link = dir / "link.json";
  ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReplaceFile(link, "new"), "");
  EXPECT_EQ(ReadWholeFile(kept), "keep");
  EXPECT_EQ(ReadWholeFile(link), "new");
  EXPECT_EQ(ReplaceFile(dir / "missing/x.json", "x"), "No such file or directory");
  const std::string sub = dir / "sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  EXPECT_NE(ReplaceFile(sub, "x"), "");  // a folder is never replaced
  std::vector<std::string> names;
  ASSERT_TRUE(ListDirectory(dir.Path(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "link.json", "result.json", "sub"}));
}

// Any name the folder takes can be replaced: the temporary file's longer name is cut short to fit
// (before a character of several bytes, never inside it), and none is left behind.
TEST(Files, ReplaceFileTakesTheLongestNames) {
  TTempDir dir;
  const std::string multi = std::string(240, 'n') + "\xc3\xa9\xc3\xa9" + std::string(11, 'n');
  for (const std::string& name : {std::string(255, 'n'), std::string(242, 'n'), std::string(241, 'n'), multi}) {
    const std::string file = dir / name;
    EXPECT_EQ(ReplaceFile(file, "first"), "") << name.size();
    EXPECT_EQ(ReplaceFile(file, "second"), "") << name.size();
    EXPECT_EQ(ReadWholeFile(file), "second") << name.size();
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(dir.Path(), names));
    EXPECT_EQ(names, std::vector<std::string>{name});
    ASSERT_EQ(::unlink(file.c_str()), 0);
  }
  // A name longer than the folder takes is the system's refusal, as before.
  EXPECT_EQ(ReplaceFile(dir / std::string(256, 'n'), "x"), "File name too long");
}

// A folder under base whose path is length bytes long, made with its parents (names of at most
// 201 bytes).
std::string DeepFolder(const std::string& base, std::size_t length) {
  std::string d = base;
  while (length - d.size() > 202) d += "/" + std::string(200, 'd');
  d += "/" + std::string(length - d.size() - 1, 'e');
  std::filesystem::create_directories(d);
  return d;
}

// Any path the system takes is replaced, however little its folder's path leaves for the longer
// temporary name (which is named in the folder, not by its path); a path of PATH_MAX bytes and
// more is the system's refusal, the earlier file left as it was.
TEST(Files, ReplaceFileTakesTheLongestPaths) {
  TTempDir dir;
  struct TCase {
    std::size_t Length;  // of the whole path
    std::string Name;
    std::string Answer;
  };
  const TCase cases[] = {
      {4088, "r.json", ""}, {4090, "r.json", ""}, {4094, "r.json", ""},
      {4095, "r.json", ""}, {4095, "r", ""},      {4095, std::string(200, 'n'), ""},
      {PATH_MAX, "r.json", "File name too long"}, {PATH_MAX + 40, std::string(200, 'n'), "File name too long"},
  };
  for (const TCase& c : cases) {
    const std::string folder = DeepFolder(dir.Path() + "/" + std::to_string(c.Length) + "-" +
                                              std::to_string(c.Name.size()),
                                          c.Length - c.Name.size() - 1);
    const std::string path = folder + "/" + c.Name;
    ASSERT_EQ(path.size(), c.Length);
    // The earlier file, made in the folder (its path may be longer than the system takes).
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0) << c.Length;
    const int fd = ::openat(folderFd, c.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << c.Length;
    ASSERT_EQ(::write(fd, "earlier", 7), 7);
    ::close(fd);
    EXPECT_EQ(ReplaceFile(path, "new"), c.Answer) << c.Length << " " << c.Name.size();
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(folder, names));
    EXPECT_EQ(names, std::vector<std::string>{c.Name}) << c.Length << ": no temporary file is left";
    char text[16] = {};
    const int in = ::openat(folderFd, c.Name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(in, text, sizeof text)))),
              c.Answer.empty() ? "new" : "earlier")
        << c.Length;
    ::close(in);
    ::close(folderFd);
  }
}

// The new file keeps the permissions of the regular file it replaces (never a set-id or sticky
// bit); a new file, and one in place of a link, gets 0666 less the umask.
TEST(Files, ReplaceFileKeepsTheModeOfTheFileItReplaces) {
  TTempDir dir;
  const std::string kept = dir / "kept.txt";
  WriteWholeFile(kept, "keep");
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  struct TCase {
    const char* Name;
    int Earlier;  // the earlier file's mode; -1: none, -2: a link to kept
    mode_t Umask;
    mode_t Mode;
  };
  const TCase cases[] = {
      {"private", 0600, 022, 0600},   {"group", 0640, 077, 0640}, {"all", 0666, 022, 0666},
      {"read-only", 0444, 022, 0444}, {"exec", 0755, 077, 0755},  {"set-id", 06755, 022, 0755},
      {"none", 0000, 022, 0000},      {"new", -1, 022, 0644},     {"new private", -1, 077, 0600},
      {"new open", -1, 000, 0666},    {"link", -2, 077, 0600},
  };
  for (const TCase& c : cases) {
    const std::string file = dir / c.Name;
    if (c.Earlier >= 0) {
      WriteWholeFile(file, "earlier");
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.Earlier)), 0) << c.Name;
    } else if (c.Earlier == -2) {
      ASSERT_EQ(::symlink(kept.c_str(), file.c_str()), 0);
    }
    const mode_t saved = ::umask(c.Umask);
    const std::string answer = ReplaceFile(file, "new");
    ::umask(saved);
    EXPECT_EQ(answer, "") << c.Name;
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << c.Name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.Name;
    EXPECT_EQ(st.st_mode & 07777, c.Mode) << c.Name;
  }
  struct stat st;
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadWholeFile(kept), "keep");
}

// Under a file-size limit below the text, the write fails with "File too large" instead of
// SIGXFSZ ending the process: the earlier file stays, no temporary file is left, and the thread's
// signal mask is as it was with no SIGXFSZ pending. Run in a child process, which takes the limit.
TEST(Files, ReplaceFileUnderAFileSizeLimitFailsWhole) {
  TTempDir dir;
  struct TCase {
    rlim_t Limit;
    std::size_t Size;
    std::string Answer;
  };
  const TCase cases[] = {
      {1024, 4096, "File too large"}, {1024, 1025, "File too large"}, {1, 2, "File too large"},
      {1024, 1024, ""},               {4096, 100, ""},
  };
  const std::string file = dir / "r.json";
  for (const TCase& c : cases) {
    const std::string label = std::to_string(c.Limit) + " / " + std::to_string(c.Size);
    WriteWholeFile(file, "earlier");
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(answer[0]);
      const rlimit limit{c.Limit, c.Limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
      sigset_t before, after, pending;
      ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
      const std::string said = ReplaceFile(file, std::string(c.Size, 'x'));
      ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
      ::sigpending(&pending);
      if (::sigismember(&after, SIGXFSZ) != ::sigismember(&before, SIGXFSZ)) ::_exit(4);
      if (::sigismember(&pending, SIGXFSZ)) ::_exit(5);
      if (::write(answer[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(6);
      ::_exit(0);
    }
    ::close(answer[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << label << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << label;
    EXPECT_EQ(said, c.Answer) << label;
    EXPECT_EQ(ReadWholeFile(file), c.Answer.empty() ? std::string(c.Size, 'x') : "earlier") << label;
    std::vector<std::string> names;
    ASSERT_TRUE(ListDirectory(dir.Path(), names));
    EXPECT_EQ(names, std::vector<std::string>{"r.json"}) << label << ": no temporary file is left";
  }
}

TEST(Files, DeleteTakesOnlyOwnRegularFiles) {
  TTempDir dir;
  const std::string file = dir / "2020-01-01 10-00-00 5.nel";
  WriteWholeFile(file, "x");
  const std::string link = dir / "link.nel";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const std::string sub = dir / "sub.nel";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);

  EXPECT_FALSE(DeleteOwnFile(link));
  EXPECT_TRUE(FileExists(link));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DeleteOwnFile(sub));
  EXPECT_TRUE(DirectoryExists(sub));
  EXPECT_FALSE(DeleteOwnFile(dir / "none.nel"));
  EXPECT_TRUE(DeleteOwnFile(file));
  EXPECT_FALSE(FileExists(file));
}

TEST(Files, FoldersAreCreatedPrivateAndListed) {
  TTempDir dir;
  const std::string deep = dir / "a/b/c";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(ForceDirectories(deep + "/"));  // existing is fine
  struct stat st;
  ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  WriteWholeFile(dir / "a/file", "");
  EXPECT_FALSE(ForceDirectories(dir / "a/file/x"));
  EXPECT_EQ(ParentFolder(dir / "a/file"), dir / "a");
  EXPECT_EQ(ParentFolder("/x"), "/");
  EXPECT_EQ(ParentFolder("x"), "");

  std::vector<std::string> names;
  ASSERT_TRUE(ListDirectory(dir / "a", names));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "file"}));
  EXPECT_FALSE(ListDirectory(dir / "none", names));
  EXPECT_TRUE(names.empty());
}

TEST(Files, UserDataFolderFollowsXdgThenHome) {
  const char* oldXdg = getenv("XDG_DATA_HOME");
  const char* oldHome = getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(UserDataFolder(), "/data/xdg");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserDataFolder(), "/home/someone/.local/share");
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST(Format, PrintfFormsIntoAString) {
  EXPECT_EQ(Format("%f", 2.0), "2.000000");
  EXPECT_EQ(Format("%.2f %.2f", 2.0, 1.5707963), "2.00 1.57");
  EXPECT_EQ(Format("PT|%d;%lld;%s;", -1, 8412LL, "文"), "PT|-1;8412;文;");
  std::string big(3000, 'x');
  EXPECT_EQ(Format("%s|%d", big.c_str(), 7), big + "|7");
}

TEST(Format, DecimalPointStaysUnderACommaLocale) {
  locale_t comma = static_cast<locale_t>(0);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
    comma = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (comma) break;
  }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  locale_t old = uselocale(comma);
  char probe[32];
  snprintf(probe, sizeof probe, "%.2f", 1.5);
  const std::string thread = Format("%.2f|%f", 1.5707963, 2.0);
  uselocale(old);
  freelocale(comma);
  ASSERT_STREQ(probe, "1,50") << "the locale did not switch the separator";
  EXPECT_EQ(thread, "1.57|2.000000");
}

TEST(Format, LocalDateTimePattern) {
  const char* oldTz = getenv("TZ");
  std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const std::int64_t t = 1797686795;  // 2026-12-19 13:26:35 UTC
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh-nn-ss", t), "2026-12-19 13-26-35");
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", t), "20261219132635");
  TFakeClock fake(0, t);
  TClockGuard guard(&fake);
  fake.Advance(25000);
  EXPECT_EQ(FormatDateTime("hh-nn-ss"), "13-27-00");
  TLocalDateTime d = DecodeLocalTime(t);
  EXPECT_EQ(d.Year * 10000 + d.Month * 100 + d.Day, 20261219);
  if (oldTz) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}
