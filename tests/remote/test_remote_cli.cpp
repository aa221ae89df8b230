// The remote path end to end: quorvan-nest with --remote-command and the loopback peer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "remote/RemoteTestUtil.h"
#include "remote/TaskWriter.h"

extern char** environ;

namespace quorvan {
namespace {

using test::TTempDir;
namespace fs = std::filesystem;

struct TRun {
  int Exit = -1;
  std::string Err;
};

void AppendQuoted(std::string& cmd, const std::string& a) {
  cmd += " '";
  cmd += a;
  cmd += '\'';
}

// Runs quorvan-nest with the environment assignments and arguments; stderr caught in dir.
TRun RunCli(const std::string& env, const std::vector<std::string>& args, const fs::path& dir) {
  std::string cmd = env;
  AppendQuoted(cmd, QV_NEST_EXE);
  for (const std::string& a : args) AppendQuoted(cmd, a);
  cmd += " </dev/null >/dev/null 2>";
  AppendQuoted(cmd, (dir / "stderr.txt").string());
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadText(dir / "stderr.txt")};
}

const char* const kJob = R"({
  "param": {"OptimizeCount": 1, "PartGapDist": 2},
  "plates": [{"shape": {"width": 600, "height": 300}, "amount": 1, "GapDist": 5}],
  "parts": [
    {"id": "A", "amount": 3, "outline": {"outer": [[0, 0], [100, 0], [100, 50], [0, 50]]}},
    {"id": "B", "amount": 2, "outline": {"outer": [[0, 0], [60, 0], [60, 60], [0, 60]]}}
  ]
})";

struct RemoteCli : ::testing::Test {
  TTempDir Dir;
  fs::path Job = Dir.Path() / "job.json";
  fs::path Out = Dir.Path() / "result.json";
  fs::path Work = Dir.Path() / "work";
  void SetUp() override { test::WriteText(Job, kJob); }

  TRun Run(const std::string& env) {
    return RunCli(env, {Job.string(), "-o", Out.string(), "--remote-dir", Work.string(), "--remote-command", QV_PEER_EXE},
                  Dir.Path());
  }
  std::vector<std::string> Check() const {
    const TJob job = ReadJobFile(Job.string());
    return CheckResult(job, nlohmann::json::parse(test::ReadText(Out)));
  }
};

TEST_F(RemoteCli, ValidRemoteLayoutIsTakenOrRanked) {
  fs::create_directories(Work);
  test::WriteText(Work / "keep.txt", "keep");
  const TRun r = Run("QUORVAN_REMOTE_PASSWORD=Another1Secret");
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_TRUE(Check().empty());
  EXPECT_NE(r.Err.find("remote report:\n参数检测结果: 1\n"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("\"IsCloudSuccess\":true"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("Another1Secret"), std::string::npos);
  // Only the entry that was there before is left in the work folder.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Work)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

TEST_F(RemoteCli, OverlappingRemoteLayoutKeepsTheLocalOne) {
  const TRun r = Run("QUORVAN_LOOPBACK_MODE=overlap");
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_TRUE(Check().empty());
  EXPECT_NE(r.Err.find("\"IsCloudSuccess\":false"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("collides"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("\"IsCloudBetter\":false"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::is_empty(Work));
}

TEST_F(RemoteCli, WrongPasswordAndOptionRules) {
  // The peer cannot open the archive with another password: the local layout stays.
  const TRun r = RunCli("", {Job.string(), "-o", Out.string(), "--remote-dir", Work.string(), "--remote-command",
                             (Dir.Path() / "missing-program").string()},
                        Dir.Path());
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Err.find("cannot start"), std::string::npos) << r.Err;
  EXPECT_TRUE(Check().empty());
  // Both options or neither.
  EXPECT_EQ(RunCli("", {Job.string(), "-o", Out.string(), "--remote-dir", Work.string()}, Dir.Path()).Exit, 2);
  EXPECT_EQ(RunCli("", {Job.string(), "-o", Out.string(), "--remote-command", QV_PEER_EXE}, Dir.Path()).Exit, 2);
  // Without the options nothing remote happens.
  fs::remove_all(Work);
  const TRun local = RunCli("", {Job.string(), "-o", Out.string()}, Dir.Path());
  ASSERT_EQ(local.Exit, 0) << local.Err;
  EXPECT_FALSE(fs::exists(Work));
  EXPECT_EQ(local.Err.find("remote"), std::string::npos) << local.Err;
}

// A remote program of the test: a shell script in the test's folder.
std::string RemoteScript(const fs::path& dir, const std::string& body) {
  const fs::path p = dir / "remote.sh";
  test::WriteText(p, "#!/bin/sh\n" + body + "\n");
  ::chmod(p.c_str(), 0700);
  return p.string();
}

// A remote layout that ranks better than the local one but breaks the job's spacing, margins or
// rotation rules is refused: the local layout is written, and stderr says why.
TEST_F(RemoteCli, RemoteLayoutBreakingSpacingMarginsOrRotationsIsRefused) {
  struct TCase {
    const char* Job;
    const char* Parts;  // the remote "NestedParts"
    const char* Fault;
  } cases[] = {
      // Four copies fit only touching; the job asks spacing 2.
      {R"({"param": {"OptimizeCount": 1, "PartGapDist": 2},
           "plates": [{"shape": {"width": 210, "height": 110}, "amount": 1, "GapDist": 5}],
           "parts": [{"id": "A", "amount": 4, "outline": {"outer": [[0, 0], [100, 0], [100, 50], [0, 50]]}}]})",
       R"([{"PartId": 0, "XTrans": 0, "YTrans": 0, "Rotation": 0}, {"PartId": 0, "XTrans": 100, "YTrans": 0, "Rotation": 0},
           {"PartId": 0, "XTrans": 0, "YTrans": 50, "Rotation": 0}, {"PartId": 0, "XTrans": 100, "YTrans": 50, "Rotation": 0}])",
       "closer than"},
      // A is 3 units wider than the plate within its 5-unit margins: it ends 3 units into the right one.
      {R"({"param": {"OptimizeCount": 1, "PartGapDist": 2},
           "plates": [{"shape": {"width": 600, "height": 300}, "amount": 1, "GapDist": 5}],
           "parts": [{"id": "A", "amount": 1, "outline": {"outer": [[0, 0], [593, 0], [593, 100], [0, 100]]}},
                     {"id": "B", "amount": 1, "outline": {"outer": [[0, 0], [50, 0], [50, 50], [0, 50]]}}]})",
       R"([{"PartId": 0, "XTrans": 0, "YTrans": 100, "Rotation": 0}, {"PartId": 1, "XTrans": 0, "YTrans": 0, "Rotation": 0}])",
       "outside the usable area"},
      // At spacing 0 the box and the spiked part fit only with the spike's tip (0.004 wide at its
      // base, 45 long) 5 units inside the box: the needle is refused as a wide part would be.
      {R"({"param": {"OptimizeCount": 1, "PartGapDist": 0, "AngleStep": 90},
           "plates": [{"shape": {"width": 100, "height": 50}, "amount": 1, "GapDist": 0}],
           "parts": [{"id": "box", "amount": 1, "outline": {"outer": [[0, 0], [50, 0], [50, 50], [0, 50]]}},
                     {"id": "spike", "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 4.998], [55, 5],
                                                                       [10, 5.002], [10, 10], [0, 10]]}}]})",
       R"([{"PartId": 0, "XTrans": 0, "YTrans": 0, "Rotation": 0},
           {"PartId": 1, "XTrans": 100, "YTrans": 10, "Rotation": 3.141592653589793}])",
       R"(plates[0].parts[0] (id \"box\") and plates[0].parts[1] (id \"spike\"): closer than -0.005)"},
      // The bar fits only turned by 45 degrees, which AngleStep 90 does not allow: the local layout
      // places the square alone, the remote one both.
      {R"({"param": {"OptimizeCount": 1, "PartGapDist": 2, "AngleStep": 90},
           "plates": [{"shape": {"width": 110, "height": 110}, "amount": 1, "GapDist": 5}],
           "parts": [{"id": "T", "amount": 1, "outline": {"outer": [[0, 0], [125, 0], [125, 10], [0, 10]]}},
                     {"id": "S", "amount": 1, "outline": {"outer": [[0, 0], [10, 0], [10, 10], [0, 10]]}}]})",
       R"([{"PartId": 0, "XTrans": 0, "YTrans": 0, "Rotation": 0.7853981633974483},
           {"PartId": 1, "XTrans": 0, "YTrans": 70, "Rotation": 0}])",
       R"(plates[0].parts[0] (id \"T\"): rotation 45, the part turns by multiples of 90 degrees)"},
  };
  for (const TCase& c : cases) {
    test::WriteText(Job, c.Job);
    test::WriteText(Dir.Path() / "layout.json", std::string(R"({"Result": [{"PlateId": 0, "NestedParts": )") + c.Parts +
                                                    R"(}], "SolidEdgeStartTime": "20260101000000",
                                                    "SolidEdgeEndTime": "20260101000001"})");
    const std::string program = RemoteScript(Dir.Path(), "cp '" + (Dir.Path() / "layout.json").string() + "' \"$2\"");
    const TRun r = RunCli("", {Job.string(), "-o", Out.string(), "--remote-dir", Work.string(), "--remote-command", program},
                          Dir.Path());
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_TRUE(Check().empty()) << c.Job;
    EXPECT_NE(r.Err.find("Remote result refused:"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.Fault), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("\"IsCloudBetter\":false"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::is_empty(Work));
  }
}

// The program gets the archive password in QUORVAN_REMOTE_PASSWORD, the built-in default too, and
// as SECONDS the whole seconds it has before the run ends it: with --seconds 3 no more than 3 (not
// the engine's minute), without a limit the remote wait; never 0: with --seconds 1 less than a
// second is left once the job is read and the archive written, and the program is not started.
TEST_F(RemoteCli, ProgramGetsThePasswordAndTheSecondsItHas) {
  const fs::path seen = Dir.Path() / "seen.txt";
  const std::string program = RemoteScript(
      Dir.Path(), "printf '%s\\n%s\\n' \"$QUORVAN_REMOTE_PASSWORD\" \"$3\" > '" + seen.string() + "'; exit 1");
  const struct {
    std::string Env;
    std::vector<std::string> Limit;
    std::string Password;
    int Least, Most;  // Most 0: not started
  } cases[] = {
      {"env -u QUORVAN_REMOTE_PASSWORD", {"--seconds", "3"}, DefaultRemotePassword, 1, 3},
      {"QUORVAN_REMOTE_PASSWORD=Another1Secret", {"--seconds", "3"}, "Another1Secret", 1, 3},
      {"env -u QUORVAN_REMOTE_PASSWORD", {}, DefaultRemotePassword, 3, 40},
      {"env -u QUORVAN_REMOTE_PASSWORD", {"--seconds", "1"}, DefaultRemotePassword, 0, 0},
      {"env -u QUORVAN_REMOTE_PASSWORD", {"--seconds", "0.5"}, DefaultRemotePassword, 0, 0},
  };
  for (const auto& c : cases) {
    fs::remove(seen);
    std::vector<std::string> args{Job.string(), "-o", Out.string(), "--remote-dir", Work.string(), "--remote-command",
                                  program};
    args.insert(args.end(), c.Limit.begin(), c.Limit.end());
    const TRun r = RunCli(c.Env, args, Dir.Path());
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err.find(c.Password), std::string::npos) << "the password is never said";
    EXPECT_TRUE(fs::is_empty(Work));
    if (c.Most == 0) {
      EXPECT_FALSE(fs::exists(seen)) << c.Limit[1];
      EXPECT_NE(r.Err.find("not started: less than a second left"), std::string::npos) << r.Err;
      continue;
    }
    EXPECT_NE(r.Err.find("exit status 1"), std::string::npos) << r.Err;
    std::istringstream lines(test::ReadText(seen));
    std::string password, seconds;
    std::getline(lines, password);
    std::getline(lines, seconds);
    EXPECT_EQ(password, c.Password) << c.Env;
    ASSERT_FALSE(seconds.empty()) << c.Env;
    EXPECT_GE(std::stoi(seconds), c.Least) << c.Env;
    EXPECT_LE(std::stoi(seconds), c.Most) << c.Env;
  }
}

// Whether the process runs: it exists and is no zombie (an orphan's reaper may be slow).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A remote program that ignores SIGTERM, and its grandchild, are ended at the deadline: the local
// layout is written (so the cancel fits in the time the host keeps for it), the run folder is gone.
TEST_F(RemoteCli, RemoteProgramIgnoringTermIsEndedAtTheDeadline) {
  const fs::path prog = Dir.Path() / "prog.pid", child = Dir.Path() / "child.pid";
  const std::string program = RemoteScript(Dir.Path(), "trap '' TERM; echo $$ > '" + prog.string() +
                                                           "'; sleep 60 & echo $! > '" + child.string() + "'; wait");
  const TRun r = RunCli("", {Job.string(), "-o", Out.string(), "--seconds", "2", "--remote-dir", Work.string(),
                             "--remote-command", program},
                        Dir.Path());
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_TRUE(Check().empty());
  EXPECT_NE(r.Err.find("\"IsCloudSuccess\":false"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::is_empty(Work));
  for (const fs::path& p : {prog, child}) {
    const pid_t pid = static_cast<pid_t>(std::stol(test::ReadText(p)));
    ASSERT_GT(pid, 0);
    // SIGKILL is delivered by the time the program is reaped; the kernel may take a moment more.
    for (int n = 0; n < 1000 && Runs(pid); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Runs(pid)) << p;
  }
}

// A remote program that ends by itself takes what it left running in its group along: the child
// would hold quorvan-nest's stderr open long after the run (`quorvan-nest ... 2>&1 | cat`).
TEST_F(RemoteCli, RemoteProgramsLeftoverChildEndsWithIt) {
  const fs::path child = Dir.Path() / "child.pid";
  const std::string program =
      RemoteScript(Dir.Path(), "sleep 60 & echo $! > '" + child.string() + "'; '" + QV_PEER_EXE + "' \"$@\"");
  const TRun r = RunCli("", {Job.string(), "-o", Out.string(), "--remote-dir", Work.string(), "--remote-command", program},
                        Dir.Path());
  ASSERT_EQ(r.Exit, 0) << r.Err;
  EXPECT_NE(r.Err.find("\"IsCloudSuccess\":true"), std::string::npos) << r.Err;
  const pid_t pid = static_cast<pid_t>(std::stol(test::ReadText(child)));
  ASSERT_GT(pid, 0);
  for (int n = 0; n < 1000 && Runs(pid); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Runs(pid));
  if (Runs(pid)) ::kill(pid, SIGKILL);  // leave nothing behind when the test fails
}

// A stop signal to quorvan-nest while its remote program runs ends the program's group too (it
// leads a group of its own, which the terminal's Ctrl-C does not reach), removes the run folder
// and then ends quorvan-nest as the signal would have.
TEST_F(RemoteCli, StopSignalEndsTheRemoteProgramsGroup) {
  const fs::path prog = Dir.Path() / "prog.pid", child = Dir.Path() / "child.pid";
  const std::string program =
      RemoteScript(Dir.Path(), "trap '' TERM; echo $$ > '" + prog.string() + "'; sleep 60 & echo $! > '" +
                                   child.string() + ".tmp'; mv '" + child.string() + ".tmp' '" + child.string() + "'; wait");
  for (const int sig : {SIGINT, SIGTERM}) {
    fs::remove(prog);
    fs::remove(child);
    std::vector<std::string> args{QV_NEST_EXE,     Job.string(),  "-o", Out.string(), "--seconds", "60", "--remote-dir",
                                  Work.string(), "--remote-command", program};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (Dir.Path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Default dispositions, whatever this test inherited (a background shell ignores SIGINT).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t stops, none;
    sigemptyset(&stops);
    sigaddset(&stops, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &stops);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t nest = 0;
    ASSERT_EQ(::posix_spawn(&nest, QV_NEST_EXE, &actions, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int n = 0; n < 2000 && !fs::exists(child); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool started = fs::exists(child);
    ::kill(nest, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(nest, &status, 0), nest);
    ASSERT_TRUE(started) << test::ReadText(Dir.Path() / "stderr.txt");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    // The run folder with its task archive went before the process ended.
    EXPECT_TRUE(fs::is_empty(Work)) << sig;
    for (const fs::path& p : {prog, child}) {
      const pid_t pid = static_cast<pid_t>(std::stol(test::ReadText(p)));
      ASSERT_GT(pid, 0);
      for (int n = 0; n < 1000 && Runs(pid); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(Runs(pid)) << sig << " " << p;
      if (Runs(pid)) ::kill(pid, SIGKILL);  // leave nothing behind when the test fails
    }
  }
}

}  // namespace
}  // namespace quorvan
