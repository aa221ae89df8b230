/*
 * Exercises the application registry, the line log behind CmdLogln, the warning and diagnostic
 * outputs of TCerr, and the file logger. The outputs are process-wide: a capture or redirection
 * takes over a sink or file descriptor 2 and hands the former one back when it ends, so nested
 * scopes must close in reverse order. Tests that redirect stderr give descriptor 2 back first and
 * then compare the text. Threaded tests compare counts or unordered sets of lines, because the
 * order between threads is free.
 */
#include <pthread.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PlatformTestUtil.h"
#include "platform/appsys/AppSys.h"
#include "platform/appsys/Guid.h"
#include "platform/log/ErrorLog.h"
#include "platform/log/TestLog.h"
#include "platform/rtl/Format.h"

using namespace quorvan;
using quorvan_test::ReadWholeFile;
using quorvan_test::TStderrToFile;
using quorvan_test::TTempDir;

namespace {

constexpr TGUID kResultInfoIID = TGUID::Parse("{BE84AC19-9358-4434-A63E-C78DB55F7CF0}");
// Checked at compile time, so Parse must stay usable in constant expressions: D1 comes from the
// first eight hex digits, the last byte from the final two.
static_assert(kResultInfoIID.D1 == 0xBE84AC19u && kResultInfoIID.D4[7] == 0xF0);

// The interface and its implementation are separate types so that a lookup by the registered type
// can be told from one by the object's own type.
struct IGreeter {
  virtual ~IGreeter() = default;
  virtual std::string Hello() const = 0;
};
struct TGreeter : IGreeter {
  std::string Hello() const override { return "hi"; }
};

// A closing newline adds no empty entry: "a\nb\n" gives two lines. An unterminated tail still
// counts as a line, so cut output shows up in comparisons.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(Guid, TextFormRoundTripsAndBadTextIsRefused) {
  EXPECT_EQ(kResultInfoIID.ToString(), "{BE84AC19-9358-4434-A63E-C78DB55F7CF0}");
  EXPECT_EQ(TGUID::Parse("{330b54d8-2664-4f18-bbc4-21452783b2e6}").ToString(),
            "{330B54D8-2664-4F18-BBC4-21452783B2E6}");
  // Each text breaks one rule: empty, no braces, a digit short, a dash shifted by one at the right
  // length, a G among the hex digits, a leading space.
  for (const char* bad : {"", "BE84AC19-9358-4434-A63E-C78DB55F7CF0", "{BE84AC19-9358-4434-A63E-C78DB55F7CF}",
                          "{BE84AC19-9358-4434-A63EC-78DB55F7CF0}", "{BE84AC19-9358-4434-A63E-C78DB55F7CG0}",
                          " {BE84AC19-9358-4434-A63E-C78DB55F7CF0}"}) {
    EXPECT_FALSE(TGUID::TryParse(bad).has_value()) << bad;
    EXPECT_THROW(TGUID::Parse(bad), ENestError) << bad;
  }
}

TEST(AppSys, ServicesObjectsSettingsAndProcedures) {
  TAppSys app;
  auto greeter = std::make_shared<TGreeter>();
  app.RegisterService<IGreeter>(kResultInfoIID, greeter);
  ASSERT_NE(app.GetService<IGreeter>(kResultInfoIID), nullptr);
  EXPECT_EQ(app.GetService<IGreeter>(kResultInfoIID)->Hello(), "hi");
  // The type given at registration decides, not the dynamic type: the object is a TGreeter, yet
  // asking for one gives null.
  EXPECT_EQ(app.GetService<TGreeter>(kResultInfoIID), nullptr) << "registered as another type";
  EXPECT_EQ(app.GetService(kResultInfoIID).get(), static_cast<IGreeter*>(greeter.get()));
  app.UnregisterService(kResultInfoIID);
  EXPECT_EQ(app.GetService(kResultInfoIID), nullptr);

  app.RegisterObject<IGreeter>("CreateZelquistClient", greeter);
  EXPECT_NE(app.GetObject<IGreeter>("CreateZelquistClient"), nullptr);
  // Object names are case-sensitive.
  EXPECT_EQ(app.GetObject<IGreeter>("createzelquistclient"), nullptr);
  app.UnregisterObject("CreateZelquistClient");
  EXPECT_EQ(app.GetObject("CreateZelquistClient"), nullptr);

  EXPECT_EQ(app.GetSetting("ZLQ"), "");
  app.SetSetting("ZLQ", "/srv/remote");
  EXPECT_EQ(app.GetSetting("ZLQ"), "/srv/remote");

  int stops = 0;
  std::string got;
  EXPECT_FALSE(app.CallProc("TurvelNestStop"));
  // The TProc wrapper picks the form without an argument. The nested call needs Echo only when it
  // runs, so registering Echo afterwards is early enough. Holding a non-recursive lock while a
  // procedure runs would hang here.
  app.RegisterProc("TurvelNestStop", TAppSys::TProc([&] {
                     ++stops;
                     app.CallProc("Echo", "from inside");  // a procedure may use the registry
                   }));
  app.RegisterProc("Echo", [&](const std::string& t) { got = t; });
  EXPECT_TRUE(app.CallProc("TurvelNestStop"));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(got, "from inside");
  EXPECT_FALSE(app.CallProc("TurvelNestStop", "text")) << "no text form under that name";
  EXPECT_FALSE(app.CallProc("Echo"));
  app.UnregisterProc("TurvelNestStop");
  EXPECT_FALSE(app.CallProc("TurvelNestStop"));
  // A fresh registry already knows this text procedure, with no RegisterProc call before it.
  EXPECT_TRUE(app.CallProc("CmdLogln", "0 1 X.Y:registered from the start"));
}

TEST(AppSys, DefaultCmdLogSinkDropsInformationAndCaptureRestoresIt) {
  TStderrToFile err;
  // The second number acts as the level: with the default sink, level 1 is dropped while 2 and 3
  // reach stderr.
  CmdLogln("0 1 TNFPCache.ClearIfFull:ClearCache");
  CmdLogln("0 2 TNFPManager.CalcPartPackAllNFPGroup:长时间未计算出结果");
  {
    TCmdLogCapture outer;
    {
      TCmdLogCapture inner;
      CmdLogln("0 3 TNestPartBlock.CheckCollision");
      EXPECT_EQ(inner.Lines(), std::vector<std::string>{"0 3 TNestPartBlock.CheckCollision"});
    }
    CmdLogln("0 1 TBasePart.RenewShape:x");
    // Exact equality also shows that the line taken by the inner capture was not passed on to the
    // outer one.
    EXPECT_EQ(outer.Lines(), std::vector<std::string>{"0 1 TBasePart.RenewShape:x"});
  }
  CmdLogln("0 3 TNestEngine.DoSetPartOffset:零件间距太大");
  // The file stays readable after this, since err owns its folder until the test ends.
  err.Restore();
  EXPECT_EQ(err.Text(),
            "0 2 TNFPManager.CalcPartPackAllNFPGroup:长时间未计算出结果\n"
            "0 3 TNestEngine.DoSetPartOffset:零件间距太大\n");
}

TEST(AppSys, NameThreadKeepsFifteenBytes) {
  std::string seen;
  // A thread of its own takes the name, so the test runner's thread keeps its own.
  std::thread([&] {
    // Linux allows 16 bytes for a thread name including the terminator, and pthread_setname_np
    // refuses longer ones instead of cutting them. The 18 characters here must therefore be
    // shortened to 15 beforehand.
    AppSys().NameThread("TCalcNFPThread-123");
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  }).join();
  EXPECT_EQ(seen, "TCalcNFPThread-");
}

TEST(Logs, LinesFromManyThreadsArriveWhole) {
  constexpr int kThreads = 8, kLines = 300;
  const std::string pad(700, '#');  // longer than one atomic pipe write
  auto cerrLine = [&](int t, int i) { return Format("Error in FUNC[T%d] %d %s end", t, i, pad.c_str()); };
  auto hostLine = [&](int t, int i) { return Format("0 2 TWorker.Run:%d %d %s end", t, i, pad.c_str()); };

  TStderrToFile err;
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          TCerr::W(cerrLine(t, i));
          CmdLogln(hostLine(t, i));
          CmdLogln(Format("0 1 TWorker.Run:%d", i));  // information: dropped
        }
      });
    // Joining must come before Restore, or late lines would go to the real stderr and be missing
    // from the file.
    for (auto& th : threads) th.join();
  }
  err.Restore();
  std::vector<std::string> lines = SplitLines(err.Text());
  // A multiset ignores order but keeps duplicates: 8 threads × 300 rounds × 2 lines makes 4800
  // entries, and the dropped information lines are not among them.
  std::multiset<std::string> want;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) want.insert(cerrLine(t, i)), want.insert(hostLine(t, i));
  EXPECT_EQ(lines.size(), want.size());
  EXPECT_TRUE(std::multiset<std::string>(lines.begin(), lines.end()) == want) << "a line was cut or mixed";

  TCerrCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) TCerr::W(cerrLine(t, i));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.Lines().size(), static_cast<std::size_t>(kThreads * 50));
  EXPECT_TRUE(capture.Contains(cerrLine(3, 49)));
}

TEST(Logs, CerrCaptureRestoresThePreviousSink) {
  TCerrCapture outer;
  {
    TCerrCapture inner;
    TCerr::W("Wrong Amount!");
    EXPECT_TRUE(inner.Contains("Wrong Amount!"));
  }
  TCerr::W("Best: 0.500000, 3");
  EXPECT_EQ(outer.Lines(), std::vector<std::string>{"Best: 0.500000, 3"});
}

// Diagnostics reach no stream unless a host installs their sink; warnings keep going to stderr.
TEST(Logs, DiagnosticsAreDroppedUntilTheirSinkIsInstalled) {
  TStderrToFile err;
  TCerr::D("Warning: Input May Error!!!");
  TCerr::W("Wrong Amount! (beside a diagnostic)");
  std::vector<std::string> shown;
  // The sink refers to the local list, so the previous sink must be put back before that list goes
  // away.
  const TCerr::TSink previous = TCerr::SetDiagnosticSink([&](const std::string& t) { shown.push_back(t); });
  TCerr::D("Error in FUN[CalcArrayInfo]");
  (void)TCerr::SetDiagnosticSink(previous);
  TCerr::D("dropped again");
  err.Restore();
  EXPECT_EQ(err.Text(), "Wrong Amount! (beside a diagnostic)\n");
  EXPECT_EQ(shown, std::vector<std::string>{"Error in FUN[CalcArrayInfo]"});

  TCerrCapture capture;
  TCerr::W("w1");
  TCerr::D("d1");
  TCerr::W("w2");
  // A capture takes both kinds, in order of arrival, and can also list them apart.
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"w1", "d1", "w2"}));
  EXPECT_EQ(capture.Warnings(), (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(capture.Diagnostics(), std::vector<std::string>{"d1"});
}

TEST(TestLogger, DiscardsOrAppendsWholeLinesAndRefusesLinks) {
  ASSERT_NE(GlobalTestLogger(), nullptr);
  TTestLogger quiet;
  quiet.Send("nothing");
  EXPECT_FALSE(quiet.IsWriting());

  TTempDir dir;
  const std::string path = dir / "testlog.txt";
  // The existing line proves that the logger appends and does not truncate.
  quorvan_test::WriteWholeFile(path, "earlier\n");
  {
    TTestLogger log(path);
    ASSERT_TRUE(log.IsWriting());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 100; ++i) {
          if (i % 2) log.SendError(Format("t%d e%d", t, i));
          else log.Send(Format("t%d m%d", t, i));
        }
      });
    for (auto& th : threads) th.join();
  }
  auto lines = SplitLines(ReadWholeFile(path));
  // The earlier line plus 4 threads × 100 messages. Odd numbers went through SendError, so e99
  // carries the prefix and m0 does not.
  ASSERT_EQ(lines.size(), 401u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Error] t2 e99"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "t1 m0"), 1);

  const std::string link = dir / "link.txt";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  // The capture must exist before the logger is built, because the refusal of the link is reported
  // during construction.
  TCerrCapture warnings;
  TTestLogger viaLink(link);
  EXPECT_FALSE(viaLink.IsWriting());
  EXPECT_EQ(warnings.Lines().size(), 1u);
}
