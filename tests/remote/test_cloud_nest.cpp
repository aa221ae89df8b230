// The remote run: the parameter check, the wait, taking the better result, the report and log,
// the folders and the failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "jobmodel/groups/UdfGroup.h"
#include "platform/zip/Zip.h"
#include "remote/RemoteTestUtil.h"
#include "remote/ResultReader.h"

namespace quorvan {
namespace {

// The job's stop, never raised here: the runs end by their own state or time.
const std::atomic<bool> NoStop{false};

using test::RectPart;
using test::RectSpace;
using test::TFakeClient;
using test::TRemoteSetup;
using test::TTempDir;
namespace fs = std::filesystem;
using TJson = nlohmann::json;

// A remote layout of the fixture's part: all four copies on plate 0.
std::string FullLayout() {
  TJson parts = TJson::array();
  // The copies are 20 wide and stand 30 apart, at x = 0, 30, 60 and 90, so 10 stays free between
  // neighbours. Their total area is 4 × 20 × 10 = 800, the figure the report tests look for.
  for (int i = 0; i < 4; ++i) parts.push_back({{"PartId", 0}, {"XTrans", 30.0 * i}, {"YTrans", 0}, {"Rotation", 0}});
  // "Result" is an array with one object for each plate, here a single one. The two times lie on
  // either side of midnight: 10 s before it and 32 s after it make a run of 42 s, which comes out
  // right only if the day is counted too.
  return TJson{{"Result", {{{"PlateId", 0}, {"NestedParts", parts}}}},
               {"SolidEdgeStartTime", "20240131235950"},
               {"SolidEdgeEndTime", "20240201000032"}}
      .dump();
}

// A local result with the given summary.
std::unique_ptr<TNestResult> Local(bool completed, double area) {
  auto info = std::make_unique<TOneResult>();
  info->Completed = completed;
  info->NestedTotalArea = area;
  info->PlateCount = 1;
  info->PartCount = 3;
  info->LastPlateRate = 10;
  // The sign is dropped on the way to the log and the report: they show a width of 80 and, with
  // the height of 10 below, a box area of 80 × 10 = 800.
  info->LastNestedWidth = -80;
  info->LastPlateNestedBoxHeight = 10;
  return std::make_unique<TNestResult>(std::move(info));
}

void WaitSubmitted(const TCloudEngineNest& run) {
  // This sleeps in real time, since the sending thread does its work there and the fixture's fake
  // clock does not move by itself. The bound of 20000 rounds of at least 1 ms keeps a stuck thread
  // from hanging the test.
  for (int i = 0; i < 20000 && !run.SubmitFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
  ASSERT_TRUE(run.SubmitFinished());
}

// The order of the members matters. Setup needs the path of Work, Part needs Engine, and the two
// lists copy pointers made above them. Destruction runs backwards, so the settings and the client
// are taken back before the temporary folder and the fake clock go.
struct TRunFixture : ::testing::Test {
  TTempDir Work;
  TFakeClock FakeClock{1000};
  TClockGuard ClockGuard{&FakeClock};
  TRemoteSetup Setup{Work.Str()};
  // This second owner keeps the first client alive after NewClient() has put another into Setup,
  // so the reference Client below stays valid. From then on it still means the first client, not
  // the registered one.
  std::shared_ptr<TFakeClient> FirstClient = Setup.Client;
  TFakeClient& Client = *FirstClient;
  TNestEngine Engine{false, "test"};
  std::shared_ptr<test::TRemotePart> Part = RectPart(Engine, 20, 10, 4);
  std::shared_ptr<test::THostSpace> A = RectSpace(1000, 500, test::OneGap(5));
  TINestPartList Parts{Part};
  TINestSpaceList Spaces{A};
  TNsParam Param;
  std::vector<std::int32_t> Positions;

  // A fresh client in place of the fixture's.
  TFakeClient& NewClient() {
    // Call this before Started(), so that the run is made with the new client already registered
    // under the name. Set the new client's answers through the returned reference.
    Setup.Client = std::make_shared<TFakeClient>();
    AppSys().RegisterObject<IInterface>(CloudClientObjectName, std::static_pointer_cast<IInterface>(Setup.Client));
    return *Setup.Client;
  }

  // Brings a run to the point where the archive is being sent on another thread; UpdateResult()
  // then does the waiting. Set up the client, the settings and Param before this call. The checks
  // are EXPECTs because an ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<TCloudEngineNest> Started() {
    // The progress callback holds the fixture's this pointer and fills Positions, so the run must
    // not outlive the test.
    auto run = std::make_unique<TCloudEngineNest>(Parts, Spaces, Param, nullptr,
                                                  [this](const std::string& text, std::int32_t max, std::int32_t pos) {
                                                    EXPECT_EQ(text, "正在进行超算优化");
                                                    EXPECT_EQ(max, 50);
                                                    Positions.push_back(pos);
                                                  },
                                                  NoStop);
    EXPECT_TRUE(run->HasClient());
    EXPECT_TRUE(run->CanUseCloudEngine());
    run->Execute();
    return run;
  }
};

// Each case changes the defaults, parts, spaces or presets just enough to show one rule. There is
// no fixture and no client here, which shows that CheckParam() gives its answer without either.
TEST(CloudCheckParam, Rules) {
  TNestEngine engine{false, "test"};
  auto plain = RectPart(engine, 10, 10, 1);
  TNsPartParam lockedParam;
  lockedParam.NotFreeRotate = true;
  auto locked = RectPart(engine, 10, 10, 1, lockedParam);
  TNsPartParam innerParam;
  // One such part in the list is enough to refuse the run, even beside a plain part.
  innerParam.NoInnerNest = true;
  auto noInner = RectPart(engine, 10, 10, 1, innerParam);
  auto one = RectSpace(100, 100, test::OneGap(1));
  // The rule looks at the amount of a single space and not at the number of plates: this one is
  // refused, while the list that names the amount-1 space twice passes.
  auto two = RectSpace(100, 100, test::OneGap(1), 2);
  TNestedPartParamList presets;
  // A single entry with default values is enough: a list that is not empty refuses the run.
  presets.emplace_back();
  struct TCase {
    const char* Name;
    std::function<void(TNsParam&)> Set;
    TINestPartList Parts;
    TINestSpaceList Spaces;
    const TNestedPartParamList* Presets;
    bool Pass;
  };
  auto none = [](TNsParam&) {};
  // Some settings count only together. AngleStep 180 is refused with NestDirection 1 but passes
  // with the default direction; a locked part is refused with direction 2 but not with 3;
  // CoedgeAll passes only once CheckSafeGap is off.
  const std::vector<TCase> cases = {
      {"defaults", none, {plain}, {one}, nullptr, true},
      {"AngleStep 360", [](TNsParam& p) { p.AngleStep = 360; }, {plain}, {one}, nullptr, false},
      {"direction 1 at 180", [](TNsParam& p) { p.NestDirection = 1; p.AngleStep = 180; }, {plain}, {one}, nullptr, false},
      {"direction 0 at 180", [](TNsParam& p) { p.AngleStep = 180; }, {plain}, {one}, nullptr, true},
      {"direction 2, locked part", [](TNsParam& p) { p.NestDirection = 2; }, {plain, locked}, {one}, nullptr, false},
      {"direction 3, locked part", [](TNsParam& p) { p.NestDirection = 3; }, {plain, locked}, {one}, nullptr, true},
      {"amount 2", none, {plain}, {two}, nullptr, false},
      {"one space twice at 1", none, {plain}, {one, one}, nullptr, true},
      {"mode 0", [](TNsParam& p) { p.CoedgeAll = true; p.CheckSafeGap = true; }, {plain}, {one}, nullptr, false},
      {"mode 2", [](TNsParam& p) { p.CoedgeAll = true; p.CheckSafeGap = false; }, {plain}, {one}, nullptr, true},
      {"mode 1", [](TNsParam& p) { p.CanCoedge = true; }, {plain}, {one}, nullptr, false},
      {"recommendation", [](TNsParam& p) { p.AutoRecommendation = true; }, {plain}, {one}, nullptr, false},
      {"priorities", [](TNsParam& p) { p.NestPriority = 0; }, {plain}, {one}, nullptr, false},
      {"continue", [](TNsParam& p) { p.ContinueNest = true; }, {plain}, {one}, nullptr, false},
      {"presets", none, {plain}, {one}, &presets, false},
      {"udf ratio", [](TNsParam& p) { p.IsUdfRatio = true; }, {plain}, {one}, nullptr, false},
      {"alterable", [](TNsParam& p) { p.AlterableSize = 0; }, {plain}, {one}, nullptr, false},
      {"minimize suite", [](TNsParam& p) { p.MinimizeSuite = true; }, {plain}, {one}, nullptr, false},
      {"no inner nest", none, {plain, noInner}, {one}, nullptr, false},
  };
  for (const TCase& c : cases) {
    TNsParam p;
    c.Set(p);
    TCloudEngineNest run(c.Parts, c.Spaces, p, c.Presets, nullptr, NoStop);
    EXPECT_EQ(run.CheckParam(), c.Pass) << c.Name;
    EXPECT_FALSE(run.HasClient());
    EXPECT_TRUE(run.RunFolder().empty());
  }
  // Making a run and checking its parameters must leave this shared flag down, as no wait has
  // begun.
  EXPECT_FALSE(TCloudEngineNest::IsWaiting.load());
}

TEST_F(TRunFixture, FailedCheckSendsTheShortReport) {
  Param.AngleStep = 360;
  {
    // The inner scope is needed: the run's folder exists as long as the run does, so the work
    // folder can be tested for emptiness only after the run is destroyed.
    TCloudEngineNest run(Parts, Spaces, Param, nullptr, nullptr, NoStop);
    EXPECT_FALSE(run.CanUseCloudEngine());
    EXPECT_TRUE(fs::is_directory(run.RunFolder()));
  }
  ASSERT_EQ(Client.DebugStrings.size(), 1u);
  EXPECT_EQ(Client.DebugStrings[0], "\n参数检测结果: 0\n");
  ASSERT_EQ(Client.DebugJsons.size(), 1u);
  EXPECT_EQ(Client.DebugJsons[0], R"({"IsParamPermitted":false})");
  EXPECT_EQ(Client.Sends, 0);
  EXPECT_TRUE(fs::is_empty(Work.Path()));  // the run's folder went, the work folder stays
}

TEST_F(TRunFixture, BetterRemoteReplacesTheLocalResult) {
  AppSys().SetSetting("ZLQPassword", "S3cretPassw0rd");
  Client.ResultText = FullLayout();
  // More zero answers than the progress maximum of 50, so that the wrap back to 0 is seen as well.
  Client.ZeroPolls = 55;
  // The copy lies in the work folder, beside the run's own folder, because it has to be opened
  // after that folder is removed.
  Client.CopyTo = (Work.Path() / "copy.zip").string();
  TCmdLogCapture log;
  std::string folder;
  std::unique_ptr<TNestResult> result = Local(false, 300);
  {
    auto run = Started();
    folder = run->RunFolder();
    EXPECT_EQ(ParentFolder(folder), Work.Str());
    EXPECT_EQ(run->NestTimeLimit(), 2 + 30);  // Ceil(15 × 1 / 9) + 30
    // Kept for comparing addresses only. Once UpdateResult() has replaced the result, the old
    // object may be gone and this pointer must not be followed.
    const TNestResult* local = result.get();
    run->UpdateResult(result);
    EXPECT_NE(result.get(), local);
    EXPECT_TRUE(result->AbstractInfo()->Completed);
    EXPECT_EQ(result->Count(), 1);
    // This name hides the log capture of the outer scope, which is used again for the password
    // check at the end.
    const auto& log = run->LogJson();
    EXPECT_EQ(log["IsParamPermitted"], true);
    EXPECT_EQ(log["EvaluateNestTime"], 32);
    EXPECT_EQ(log["CloudNestTime"], 42);  // over midnight
    EXPECT_EQ(log["IsCloudSuccess"], true);
    EXPECT_EQ(log["IsCloudBetter"], true);
    EXPECT_FALSE(log.contains("ErrMsg"));
    EXPECT_EQ(log["LocalNestResultInfo"]["LastNestedWidth"], 80.0);
    EXPECT_EQ(log["LocalNestResultInfo"]["LastNestedBoundBoxArea"], 800.0);
    EXPECT_EQ(log["CloudNestResultInfo"]["PartCount"], 4);
  }
  // The progress of the wait: 1 … 50, 0, 1, … with maximum 50, one report per poll.
  std::vector<std::int32_t> expect;
  // Poll 50 reports 50, poll 51 reports 51 % 51 = 0, and the last one, poll 55, reports 4.
  for (int i = 1; i <= 55; ++i) expect.push_back(i % 51);
  EXPECT_EQ(Positions, expect);
  EXPECT_EQ(Client.SentSeconds, 32);
  EXPECT_FALSE(fs::exists(folder));
  // A run that ended well still gets one cancel by the time it is destroyed.
  EXPECT_EQ(Client.Cancels, 1);
  // The archive held the task, under the password of the setting.
  TZipReader zip(Client.CopyTo, "S3cretPassw0rd");
  EXPECT_EQ(zip.Names().size(), 3u);
  // The report: every line, and no password anywhere.
  ASSERT_EQ(Client.DebugStrings.size(), 1u);
  const std::string& report = Client.DebugStrings[0];
  // rfind() with start position 0 can match only at the beginning, so a result of 0 means that the
  // report starts with this text.
  EXPECT_EQ(report.rfind("\n参数检测结果: 1\n预估排样时间: 32\n本地排样用时: 0\n超算排样用时: 42\n本地排样结果: 是否排完: 0, 排入总面积: "
                         "300.00, 最后一张板利用率: 10.00, 板材数: 1,排入零件数: 3, 最后一张板长度: 80.00, 最后一张板包围盒面积: "
                         "800.00\n超算排样结果: 是否排完: 1, 排入总面积: 800.00, ",
                         0),
            0u)
      << report;
  EXPECT_EQ(report.substr(report.size() - std::string("选择超算结果").size()), "选择超算结果");
  for (const std::string& text : {report, Client.DebugJsons[0], Client.Archive, Client.Result})
    EXPECT_EQ(text.find("S3cretPassw0rd"), std::string::npos) << text;
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("S3cretPassw0rd"), std::string::npos);
}

TEST_F(TRunFixture, EqualRankKeepsTheLocalResult) {
  Client.ResultText = FullLayout();
  // Reading the local result from the same layout makes its rank equal to the remote one. The file
  // is removed again once it is read.
  test::WriteText(Work.Path() / "same.json", FullLayout());
  TJsonToNestResultReader reader((Work.Path() / "same.json").string(), Parts, Spaces, Param);
  std::int32_t s = 0;
  std::unique_ptr<TNestResult> result = reader.ReadNestResultFromJson(s);
  fs::remove(Work.Path() / "same.json");
  const TNestResult* local = result.get();
  auto run = Started();
  run->UpdateResult(result);
  EXPECT_EQ(result.get(), local);
  EXPECT_EQ(run->LogJson()["IsCloudSuccess"], true);
  EXPECT_EQ(run->LogJson()["IsCloudBetter"], false);
}

TEST_F(TRunFixture, LimitAlreadyPastTakesAFinishedRunWithoutSleeping) {
  Client.ResultText = FullLayout();
  std::unique_ptr<TNestResult> result = Local(false, 300);
  auto run = Started();
  // 40 s have gone by against a limit of 32 s. UpdateResult() still asks for the state, and the
  // fake client holds that first poll in real time until the send is done, so the finished layout
  // is found without a step of the fake clock.
  FakeClock.Advance(40000);
  const std::int64_t before = FakeClock.NowMs();
  run->UpdateResult(result);
  EXPECT_EQ(FakeClock.NowMs(), before);
  EXPECT_TRUE(Positions.empty());
  EXPECT_EQ(run->LogJson()["LocalNestTime"], 40);
  EXPECT_EQ(run->LogJson()["IsCloudBetter"], true);
}

TEST_F(TRunFixture, ResultFileOutsideStateOneIsNotRead) {
  for (int state : {0, 2}) {
    TFakeClient& c = NewClient();
    c.ResultText = FullLayout();
    // The limit is 32 s and state 0 gives 320 progress reports, so a poll comes every 100 ms of
    // the fake clock. In both states the error text comes from the client's GetErrMsg().
    c.FinalState = state;
    std::unique_ptr<TNestResult> result = Local(false, 300);
    const TNestResult* local = result.get();
    auto run = Started();
    run->UpdateResult(result);
    EXPECT_EQ(result.get(), local) << state;
    EXPECT_EQ(run->LogJson()["IsCloudSuccess"], false);
    EXPECT_EQ(run->LogJson()["ErrMsg"], "remote failed");
    EXPECT_FALSE(run->LogJson().contains("CloudNestTime"));
    // State 0 waits out the limit on the fake clock, state 2 ends the wait at once.
    EXPECT_EQ(Positions.size(), state == 0 ? 320u : 0u) << state;
    // Both rounds share this vector; left full, the 320 entries of state 0 would spoil the count
    // of 0 expected for state 2.
    Positions.clear();
  }
}

TEST_F(TRunFixture, FailedArchiveEndsTheWaitAtOnce) {
  // Without the writer the archive cannot be made, so SendRequest() is never reached. The
  // destructor of Setup registers the writer again for later tests.
  AppSys().UnregisterService(IID_IDxfWriter);
  // Otherwise a poll would block for up to 20 s of real time, waiting for a send that does not
  // come.
  Client.WaitForSend = false;
  std::unique_ptr<TNestResult> result = Local(false, 300);
  const TNestResult* local = result.get();
  auto run = Started();
  // The failure must be known before UpdateResult() starts. Until then the client answers 0, and
  // the run would wait on the fake clock, which the check below forbids.
  WaitSubmitted(*run);
  const std::int64_t before = FakeClock.NowMs();
  run->UpdateResult(result);
  EXPECT_EQ(FakeClock.NowMs(), before);
  EXPECT_EQ(result.get(), local);
  EXPECT_EQ(run->LogJson()["ErrMsg"], "DxfWriter not exist!");
  EXPECT_EQ(Client.Sends, 0);
}

TEST_F(TRunFixture, BadRemoteLayoutKeepsTheLocalResult) {
  TJson bad = TJson::parse(FullLayout());
  // The first copy covers x from 0 to 20 and this one now 5 to 25 at the same height, so they
  // overlap.
  bad["Result"][0]["NestedParts"][1]["XTrans"] = 5.0;  // onto the first copy
  Client.ResultText = bad.dump();
  std::unique_ptr<TNestResult> result = Local(false, 300);
  const TNestResult* local = result.get();
  auto run = Started();
  run->UpdateResult(result);
  EXPECT_EQ(result.get(), local);
  EXPECT_EQ(run->LogJson()["IsCloudSuccess"], false);
  EXPECT_NE(run->LogJson()["ErrMsg"].get<std::string>().find("collides"), std::string::npos);
}

// The host's check sees the remote layout before it may rank; a fault or an error of the check
// refuses it, and the local result stays.
TEST_F(TRunFixture, HostCheckRefusesARemoteLayout) {
  struct TCase {
    std::function<std::vector<std::string>(const TNestResult&)> Check;
    std::string ErrMsg;
    bool Warned;  // the refusal is a warning line on the host log
  } cases[] = {
      {[](const TNestResult& r) { return std::vector<std::string>{"parts " + std::to_string(r[0]->NestedParts.size()) + " too close", "b"}; },
       "Remote result refused: parts 4 too close; b", true},
      {[](const TNestResult&) -> std::vector<std::string> { throw ENestError("check broke"); }, "check broke", false},
  };
  for (const TCase& c : cases) {
    NewClient().ResultText = FullLayout();
    // The check must be registered before Started(). It is taken away again before UpdateResult()
    // and still refuses the layout, so the run has got hold of it by then.
    AppSys().RegisterObject<TRemoteResultCheck>(RemoteResultCheckName, std::make_shared<TRemoteResultCheck>(c.Check));
    std::unique_ptr<TNestResult> result = Local(false, 300);
    const TNestResult* local = result.get();
    TCmdLogCapture log;
    auto run = Started();
    AppSys().UnregisterObject(RemoteResultCheckName);
    run->UpdateResult(result);
    EXPECT_EQ(result.get(), local);
    EXPECT_EQ(run->LogJson()["IsCloudSuccess"], false);
    EXPECT_EQ(run->LogJson()["IsCloudBetter"], false);
    EXPECT_EQ(run->LogJson()["ErrMsg"], c.ErrMsg);
    const std::vector<std::string> lines = log.Lines();
    // Faults the check returns are joined with "; " and logged as one warning line; an exception
    // reaches only ErrMsg.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 2 TCloudEngineNest.GetResult:" + c.ErrMsg), c.Warned ? 1 : 0);
  }
}

TEST_F(TRunFixture, FailingClientKeepsTheLocalResult) {
  Client.ThrowOnState = true;
  std::unique_ptr<TNestResult> result = Local(false, 300);
  const TNestResult* local = result.get();
  auto run = Started();
  // The exception from GetState() must not get out to the caller: its text ends up in the log's
  // ErrMsg and the local result stays.
  EXPECT_NO_THROW(run->UpdateResult(result));
  EXPECT_EQ(result.get(), local);
  EXPECT_EQ(run->LogJson()["ErrMsg"], "client broke");
}

TEST_F(TRunFixture, VoidLocalResultNeitherWaitsNorReports) {
  Client.ResultText = FullLayout();
  std::unique_ptr<TNestResult> result = Local(false, 0);
  // With no area and this status there is no local result to compare, so the finished remote
  // layout is not taken up either. The cancel and the removal of the folder still happen.
  result->FResultStatus.AddStatus(rsNoPlates);
  {
    auto run = Started();
    run->UpdateResult(result);
    EXPECT_EQ(run->LogJson().size(), 1u);  // "IsParamPermitted" only
  }
  EXPECT_TRUE(Client.DebugStrings.empty());
  EXPECT_TRUE(Client.DebugJsons.empty());
  EXPECT_EQ(Client.Cancels, 1);
  EXPECT_TRUE(fs::is_empty(Work.Path()));
}

TEST_F(TRunFixture, UnusableWorkFolderTurnsTheRemotePathOff) {
  TCmdLogCapture log;
  for (const std::string& work : {std::string(), (Work.Path() / "file").string()}) {
    // The second value of the loop names this plain file, in which no run folder can be made.
    test::WriteText(Work.Path() / "file", "x");
    AppSys().SetSetting("ZLQ", work);
    TCloudEngineNest run(Parts, Spaces, Param, nullptr, nullptr, NoStop);
    EXPECT_FALSE(run.HasClient()) << work;
    EXPECT_TRUE(run.RunFolder().empty());
    std::unique_ptr<TNestResult> result = Local(false, 300);
    const TNestResult* local = result.get();
    // Execute() is called only after CanUseCloudEngine() has agreed. UpdateResult() may be called
    // regardless and then leaves the result alone.
    if (run.CanUseCloudEngine()) run.Execute();
    run.UpdateResult(result);
    EXPECT_EQ(result.get(), local);
  }
  // One warning for each of the two rounds.
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_NE(log.Lines()[0].find("0 2 TCloudEngineNest.Create:remote nesting is off"), std::string::npos) << log.Lines()[0];
  EXPECT_EQ(Client.Sends, 0);
  EXPECT_TRUE(Client.DebugStrings.empty());
  // A missing folder is made.
  AppSys().SetSetting("ZLQ", (Work.Path() / "new" / "deeper").string());
  TCloudEngineNest run(Parts, Spaces, Param, nullptr, nullptr, NoStop);
  EXPECT_TRUE(run.HasClient());
  EXPECT_EQ(ParentFolder(run.RunFolder()), (Work.Path() / "new" / "deeper").string());
}

TEST_F(TRunFixture, WorkFolderEntriesStayAndRunsDoNotClash) {
  test::WriteText(Work.Path() / "keep.txt", "keep");
  TTempDir other;
  test::WriteText(other.Path() / "target.txt", "target");
  // The link leads out of the work folder. Clearing up after the runs must neither remove the link
  // nor touch its target.
  fs::create_symlink(other.Path() / "target.txt", Work.Path() / "link");
  Client.ResultText = FullLayout();
  std::string f1, f2;
  {
    // Two runs with the same arguments are alive at once, so their folder names cannot come from
    // the arguments alone.
    TCloudEngineNest one(Parts, Spaces, Param, nullptr, nullptr, NoStop);
    TCloudEngineNest two(Parts, Spaces, Param, nullptr, nullptr, NoStop);
    f1 = one.RunFolder();
    f2 = two.RunFolder();
    EXPECT_NE(f1, f2);
    EXPECT_NE(one.InputZipPath(), two.InputZipPath());
    EXPECT_EQ(ParentFolder(one.InputZipPath()), f1);
    EXPECT_EQ(ParentFolder(one.OutputJsonPath()), f1);
  }
  EXPECT_FALSE(fs::exists(f1));
  EXPECT_FALSE(fs::exists(f2));
  EXPECT_EQ(test::ReadText(Work.Path() / "keep.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(Work.Path() / "link"));
  EXPECT_EQ(test::ReadText(other.Path() / "target.txt"), "target");
}

TEST(CloudReport, ResultInfoText) {
  const nlohmann::ordered_json info = {{"IsCompleted", true},  {"NestedTotalArea", 1234.5}, {"LastPlateRate", 12.25},
                                       {"PlateCount", 2},      {"PartCount", 7},           {"LastNestedWidth", 100.0},
                                       {"LastNestedBoundBoxArea", 2000.0}};
  // Booleans are printed as 1 or 0 and the areas, rates and lengths with two decimals, so 1234.5
  // becomes 1234.50.
  EXPECT_EQ(TCloudEngineNest::ResultInfoText(info),
            "是否排完: 1, 排入总面积: 1234.50, 最后一张板利用率: 12.25, 板材数: 2,排入零件数: 7, 最后一张板长度: 100.00, "
            "最后一张板包围盒面积: 2000.00\n");
  nlohmann::ordered_json j;
  // Without a result there is nothing to convert, and the function says so by returning false.
  EXPECT_FALSE(TCloudEngineNest::ResultInfoToJson(nullptr, j));
}

}  // namespace
}  // namespace quorvan
