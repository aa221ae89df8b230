// The command client of the host: the program's arguments, its exit, a missing program and the
// cancel with SIGTERM and then SIGKILL, to the program's whole process group; the group killed
// once the program has ended; the stop signals' handler, also while a program is being started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "remote/CommandClient.h"
#include "remote/RemoteTestUtil.h"

namespace quorvan {
namespace {

using test::TTempDir;
namespace fs = std::filesystem;

std::string Script(const TTempDir& dir, const char* prefix, int index, const std::string& body) {
  std::string name = prefix;
  name += std::to_string(index);
  const fs::path p = dir.Path() / name;
  std::string text = "#!/bin/sh\n";
  text += body;
  text += '\n';
  test::WriteText(p, text);
  ::chmod(p.c_str(), 0700);
  return p.string();
}

TEST(CommandClient, ExitAndResultFile) {
  TTempDir dir;
  const std::string result = (dir.Path() / "r.json").string();
  struct TCase {
    std::string Body;
    std::int32_t State;
    std::string Err;
  } cases[] = {
      // The arguments in order, stdin from /dev/null (read meets its end at once).
      {"[ \"$1\" = in.zip ] && [ \"$3\" = 42 ] && ! read x && echo '{}' > \"$2\"", 1, ""},
      {"exit 0", 2, "no result file"},
      {"echo '{}' > \"$2\"; exit 3", 2, "exit status 3"},
  };
  int i = 0;
  for (const TCase& c : cases) {
    fs::remove(result);
    TCommandCloudClient client(Script(dir, "p", i++, c.Body));
    EXPECT_EQ(client.GetState(), 0);
    client.SendRequest("in.zip", result, 42);
    EXPECT_EQ(client.GetState(), c.State) << c.Body;
    std::string err;
    client.GetErrMsg(err);
    EXPECT_EQ(err, c.Err) << c.Body;
  }
  TCommandCloudClient missing((dir.Path() / "none").string());
  missing.SendRequest("in.zip", result, 1);
  EXPECT_EQ(missing.GetState(), 2);
  std::string err;
  missing.GetErrMsg(err);
  EXPECT_EQ(err.rfind("cannot start ", 0), 0u) << err;
}

// SECONDS is what the program has: the seconds handed over, no more than the whole seconds left
// before the deadline, never 0: with less than a whole second the program is not started.
TEST(CommandClient, SecondsAreTheWholeSecondsLeftAndNeverZero) {
  TTempDir dir;
  TFakeClock clock(100000);
  TClockGuard guard(&clock);
  const std::string result = (dir.Path() / "r.json").string();
  const std::string program = Script(dir, "s", 0, "printf '%s' \"$3\" > \"$2\"");
  const struct {
    std::int32_t Seconds;
    std::int64_t DeadlineMs;  // from now; -1: no deadline
    std::string Said;         // SECONDS as the program got it; empty: not started
  } cases[] = {
      {42, -1, "42"},      {42, 5999, "5"}, {42, 1000, "1"}, {3, 60000, "3"}, {42, 999, ""},
      {42, 0, ""},         {42, -5000, ""}, {0, -1, ""},     {0, 60000, ""},  {-3, -1, ""},
  };
  for (const auto& c : cases) {
    fs::remove(result);
    TCommandCloudClient client(program, c.DeadlineMs == -1 ? -1 : clock.NowMs() + c.DeadlineMs);
    client.SendRequest("in.zip", result, c.Seconds);
    std::string err;
    client.GetErrMsg(err);
    const std::string label = std::to_string(c.Seconds) + " s, deadline " + std::to_string(c.DeadlineMs) + " ms";
    if (c.Said.empty()) {
      EXPECT_EQ(client.GetState(), 2) << label;
      EXPECT_EQ(err, "not started: less than a second left") << label;
      EXPECT_FALSE(fs::exists(result)) << label;
    } else {
      EXPECT_EQ(client.GetState(), 1) << label << ": " << err;
      EXPECT_EQ(test::ReadText(result), c.Said) << label;
    }
    // A second request starts nothing either way.
    fs::remove(result);
    client.SendRequest("in.zip", result, 42);
    EXPECT_FALSE(fs::exists(result)) << label;
  }
}

// Starts the script on a thread, waits (in real time, briefly) until it runs, cancels and answers
// the error text.
std::string CancelRunning(const std::string& program, const std::string& result) {
  TCommandCloudClient client(program);
  std::thread t([&] { client.SendRequest("in.zip", result, 1); });
  for (int n = 0; n < 20000 && !fs::exists(result + ".started"); ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  client.CancelRequest();
  t.join();
  EXPECT_EQ(client.GetState(), 2);
  std::string err;
  client.GetErrMsg(err);
  return err;
}

TEST(CommandClient, CancelTerminatesThenKills) {
  TTempDir dir;
  const std::string result = (dir.Path() / "r.json").string();
  // SIGTERM ends a program that does not ignore it (the wait for its end is on the real clock,
  // and short).
  EXPECT_EQ(CancelRunning(Script(dir, "c", 0, "touch \"$2.started\"; exec sleep 30"), result), "killed by signal 15");
  // One that ignores it gets SIGKILL once the grace has passed on the clock.
  {
    TFakeClock clock;
    TClockGuard guard(&clock);
    EXPECT_EQ(CancelRunning(Script(dir, "c", 1, "trap '' TERM; touch \"$2.started\"; exec sleep 30"), result + "1"),
              "killed by signal 9");
  }
  // A cancel before the send: nothing is started.
  TCommandCloudClient early(Script(dir, "early", 0, "touch \"$2\""));
  early.CancelRequest();
  early.SendRequest("in.zip", result, 1);
  EXPECT_EQ(early.GetState(), 2);
  EXPECT_FALSE(fs::exists(result));
}

// Whether the process runs: it exists and is no zombie (an orphan's reaper may be slow).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Waits (in real time, at most 10 s) for the process to end; answers whether it did.
bool Ends(pid_t pid) {
  for (int n = 0; n < 1000 && Runs(pid); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !Runs(pid);
}

TEST(CommandClient, CancelReachesTheProgramsGroup) {
  TTempDir dir;
  struct TCase {
    std::string Body;
    bool FakeClock;
    std::string Err;
  } cases[] = {
      // Program and grandchild ignore SIGTERM: both get SIGKILL after the grace.
      {"trap '' TERM; sleep 30 & echo $! > \"$2.child\"; touch \"$2.started\"; wait", true, "killed by signal 9"},
      // The program ends on SIGTERM, its grandchild ignores it: the grandchild still goes.
      {"(trap '' TERM; exec sleep 30) & echo $! > \"$2.child\"; touch \"$2.started\"; wait", false,
       "killed by signal 15"},
  };
  int i = 0;
  for (const TCase& c : cases) {
    std::string result = (dir.Path() / "g").string();
    result += std::to_string(i);
    std::string err;
    {
      TFakeClock clock;
      std::unique_ptr<TClockGuard> guard(c.FakeClock ? new TClockGuard(&clock) : nullptr);
      err = CancelRunning(Script(dir, "g", i++, c.Body), result);
    }
    EXPECT_EQ(err, c.Err) << c.Body;
    const pid_t child = static_cast<pid_t>(std::stol(test::ReadText(result + ".child")));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Ends(child)) << c.Body;
  }
}

std::atomic<int> gHostHandlerCalls{0};
void HostHandler(int) { gHostHandlerCalls.fetch_add(1); }

// A stop signal while the program runs kills its group and then reaches the handler the host had
// in place (which keeps this process alive); once the program is reaped, that handler is back.
TEST(CommandClient, StopSignalKillsTheGroupAndChainsToTheHostsHandler) {
  TTempDir dir;
  struct sigaction host {}, before {}, after {};
  host.sa_handler = &HostHandler;
  sigemptyset(&host.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &host, &before), 0);
  const std::string result = (dir.Path() / "h").string();
  TCommandCloudClient client(Script(dir, "h", 0, "trap '' TERM; sleep 30 & echo $! > \"$2.child\"; touch \"$2.started\"; wait"));
  std::thread t([&] { client.SendRequest("in.zip", result, 1); });
  for (int n = 0; n < 20000 && !fs::exists(result + ".started"); ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::raise(SIGHUP);
  t.join();
  ::sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(gHostHandlerCalls.load(), 1);
  EXPECT_EQ(after.sa_handler, &HostHandler);
  EXPECT_EQ(after.sa_flags & SA_SIGINFO, 0);
  std::string err;
  client.GetErrMsg(err);
  EXPECT_EQ(err, "killed by signal 9");
  const pid_t child = static_cast<pid_t>(std::stol(test::ReadText(result + ".child")));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Ends(child));
}

// What a program leaves running in its group when it ends by itself goes with it: it would
// otherwise outlive the run (and hold the host's stderr open).
TEST(CommandClient, ProgramsGroupIsKilledOnceTheProgramEnds) {
  TTempDir dir;
  struct TCase {
    std::string Tail;
    std::int32_t State;
  } cases[] = {{"echo '{}' > \"$2\"", 1}, {"exit 3", 2}};
  int i = 0;
  for (const TCase& c : cases) {
    const std::string result = (dir.Path() / ("e" + std::to_string(i))).string();
    TCommandCloudClient client(Script(dir, "e", i++, "sleep 60 & echo $! > \"$2.child\"; " + c.Tail));
    client.SendRequest("in.zip", result, 1);
    EXPECT_EQ(client.GetState(), c.State) << c.Tail;
    const pid_t child = static_cast<pid_t>(std::stol(test::ReadText(result + ".child")));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Ends(child)) << c.Tail;
    if (Runs(child)) ::kill(child, SIGKILL);  // leave nothing behind when the test fails
  }
}

std::atomic<bool> gInHostHandler{false}, gLetHostHandlerGo{false}, gSpawnSeen{false};
void HoldingHostHandler(int) {
  gInHostHandler.store(true);
  while (!gLetHostHandlerGo.load()) ::sched_yield();
}
void SeeTheSpawn(pid_t) { gSpawnSeen.store(true); }

// No program starts while a stop signal's course runs (a course that ends the process would leave
// it behind): the start waits until the handler is done.
TEST(CommandClient, NoProgramStartsWhileAStopSignalIsHandled) {
  TTempDir dir;
  struct sigaction host {}, before {};
  host.sa_handler = &HoldingHostHandler;
  sigemptyset(&host.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &host, &before), 0);
  // A live program puts the stop handler in place.
  const std::string result = (dir.Path() / "n").string();
  TCommandCloudClient first(Script(dir, "n", 0, "touch \"$2.started\"; exec sleep 30"));
  std::thread running([&] { first.SendRequest("in.zip", result, 1); });
  for (int n = 0; n < 20000 && !fs::exists(result + ".started"); ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread signalled([] { ::raise(SIGHUP); });
  while (!gInHostHandler.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TCommandCloudClient::SetSpawnedHook(&SeeTheSpawn);
  TCommandCloudClient second(Script(dir, "n", 1, "exit 0"));
  std::thread starting([&] { second.SendRequest("in.zip", result + ".second", 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(gSpawnSeen.load());
  gLetHostHandlerGo.store(true);
  signalled.join();
  starting.join();
  running.join();
  TCommandCloudClient::SetSpawnedHook(nullptr);
  ::sigaction(SIGHUP, &before, nullptr);
  EXPECT_TRUE(gSpawnSeen.load());
  std::string err;
  first.GetErrMsg(err);
  EXPECT_EQ(err, "killed by signal 9");
  second.GetErrMsg(err);
  EXPECT_EQ(err, "no result file");
}

// The start of a program and a stop signal taken on another thread at the same moment: the
// handler runs while the program exists but before its group is recorded (the test holds the
// start there for a while). The default course of the signal ends the process only once the
// handler has killed the new group.
std::atomic<bool> gRaiseNow{false}, gRaising{false};
std::string gSpawnedPidFile;
// On the starting thread, between the start and the recording of the group: the receiver raises
// the signal (on its own thread, so that a sanitizer's runtime, too, hands it to the handler at
// once), and the start waits a while before it goes on.
void HoldTheStartForTheSignal(pid_t pid) {
  test::WriteText(gSpawnedPidFile, std::to_string(pid));
  gRaiseNow.store(true);
  for (int n = 0; n < 10000 && !gRaising.load(); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(CommandClientDeathTest, StopSignalWhileTheProgramStartsKillsItsGroup) {
  // The death test's process is a fresh run of this program (no copy of a process that has run
  // other tests), which runs this body again up to the statement: it works in the folder of the
  // test that started it, named in the environment.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kFolderVariable = "QUORVAN_TEST_DEATH_FOLDER";
  std::optional<TTempDir> own;
  std::string folder;
  if (const char* given = std::getenv(kFolderVariable)) {
    folder = given;
  } else {
    own.emplace();
    folder = own->Str();
    ::setenv(kFolderVariable, folder.c_str(), 1);
  }
  gSpawnedPidFile = folder + "/spawned";
  const std::string program = folder + "/s";
  test::WriteText(program, "#!/bin/sh\ntrap '' TERM; exec sleep 60\n");
  ::chmod(program.c_str(), 0700);
  const std::string result = folder + "/s.json";
  EXPECT_EXIT(
      {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGTERM, &dfl, nullptr);
        // The program keeps none of this process's descriptors (the death test's pipe among
        // them), so that a program that outlives this process cannot hold the test up.
        for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        std::thread receiver([] {
          while (!gRaiseNow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          gRaising.store(true);
          ::raise(SIGTERM);
        });
        receiver.detach();
        TCommandCloudClient::SetSpawnedHook(&HoldTheStartForTheSignal);
        TCommandCloudClient client(program);
        client.SendRequest("in.zip", result, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  ::unsetenv(kFolderVariable);
  GTEST_FLAG_SET(death_test_style, style);
  const pid_t pid = static_cast<pid_t>(std::stol(test::ReadText(gSpawnedPidFile)));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Ends(pid));
  if (Runs(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace quorvan
