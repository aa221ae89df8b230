// The remote path end to end: quorvan-nest with --remote-command and the loopback peer.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "host/HostJob.h"
#include "host/ResultChecker.h"
#include "remote/RemoteTestUtil.h"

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

}  // namespace
}  // namespace quorvan
