// Nested holds of the stop-signal chains: a second user that holds while the first still does,
// with a signal the process ignored at the first hold and handles itself by the second. The
// program's own handlers keep their say throughout and are in place again once the last user lets
// go; the chain stays in front of the signals it took until then.
#include <signal.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "PlatformTestUtil.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StopSignals.h"

using namespace quorvan;
using quorvan_test::ReadWholeFile;
using quorvan_test::TTempDir;
using quorvan_test::WriteWholeFile;

namespace {

std::atomic<int> gOwnHup{0}, gOwnQuit{0}, gChainCalls{0};

void OwnHup(int) { gOwnHup.fetch_add(1); }
void OwnQuit(int) { gOwnQuit.fetch_add(1); }

void ChainHandler(int sig, siginfo_t* info, void* context);
constinit TStopSignalChain gChain(&ChainHandler);

void ChainHandler(int sig, siginfo_t* info, void* context) {
  gChainCalls.fetch_add(1);
  if (gChain.Previous(sig) == TStopSignalChain::TPrevious::Handler) gChain.CallPrevious(sig, info, context);
}

// The plain handler in place for sig, or null when the one in place takes SA_SIGINFO.
void (*PlainHandler(int sig))(int) {
  struct sigaction cur {};
  ::sigaction(sig, nullptr, &cur);
  if ((cur.sa_flags & SA_SIGINFO) != 0) return nullptr;
  return cur.sa_handler;
}

bool ChainOnTop(int sig) {
  struct sigaction cur {};
  ::sigaction(sig, nullptr, &cur);
  return (cur.sa_flags & SA_SIGINFO) != 0 && cur.sa_sigaction == &ChainHandler;
}

// Sets a plain disposition; the one before is put back when the guard goes.
class TDisposition {
 public:
  TDisposition(int sig, void (*handler)(int)) : FSig(sig) {
    struct sigaction next = Plain(handler);
    ::sigaction(FSig, &next, &FSaved);
  }
  ~TDisposition() { ::sigaction(FSig, &FSaved, nullptr); }
  TDisposition(const TDisposition&) = delete;
  TDisposition& operator=(const TDisposition&) = delete;
  void Set(void (*handler)(int)) {
    struct sigaction next = Plain(handler);
    ::sigaction(FSig, &next, nullptr);
  }

 private:
  static struct sigaction Plain(void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    return a;
  }
  int FSig;
  struct sigaction FSaved {};
};

}  // namespace

TEST(StopSignalHolds, ANestedHoldKeepsTheProgramsOwnHandlers) {
  TDisposition hup(SIGHUP, &OwnHup);
  TDisposition quit(SIGQUIT, SIG_IGN);
  gOwnHup.store(0);
  gOwnQuit.store(0);
  gChainCalls.store(0);

  gChain.Hold();
  ASSERT_TRUE(ChainOnTop(SIGHUP));
  ASSERT_EQ(PlainHandler(SIGQUIT), SIG_IGN);
  quit.Set(&OwnQuit);  // no longer ignored
  gChain.Hold();       // a second user while the first holds
  ASSERT_TRUE(ChainOnTop(SIGHUP));
  ::raise(SIGQUIT);
  EXPECT_EQ(gOwnQuit.load(), 1);
  ::raise(SIGHUP);
  EXPECT_EQ(gOwnHup.load(), 1);
  EXPECT_EQ(gChainCalls.load(), 1);

  // The second user lets go: the first still holds, the chain stays in front.
  gChain.Drop();
  ASSERT_TRUE(ChainOnTop(SIGHUP));
  ::raise(SIGHUP);
  EXPECT_EQ(gChainCalls.load(), 2);
  EXPECT_EQ(gOwnHup.load(), 2);

  // The last one lets go: both of the program's own handlers are in place and called.
  gChain.Drop();
  ASSERT_EQ(PlainHandler(SIGHUP), &OwnHup);
  ASSERT_EQ(PlainHandler(SIGQUIT), &OwnQuit);
  ::raise(SIGHUP);
  ::raise(SIGQUIT);
  EXPECT_EQ(gOwnHup.load(), 3);
  EXPECT_EQ(gOwnQuit.load(), 2);
  EXPECT_EQ(gChainCalls.load(), 2);
}

// The same through the removal holds the host takes for its temporary files and run folders:
// with the program's own handlers in place no held entry is removed, and the handlers are back
// once both entries are released.
TEST(StopSignalHolds, NestedRemovalHoldsKeepTheProgramsOwnHandlers) {
  TTempDir dir;
  const std::string first = dir / "first.txt", second = dir / "second.txt";
  WriteWholeFile(first, "keep");
  WriteWholeFile(second, "keep");
  TDisposition hup(SIGHUP, &OwnHup);
  TDisposition quit(SIGQUIT, SIG_IGN);
  gOwnHup.store(0);
  gOwnQuit.store(0);
  {
    TStopSignalRemoval one;
    ASSERT_TRUE(one.Hold(first, false));
    ASSERT_NE(PlainHandler(SIGHUP), &OwnHup);  // the removal's handler is in front
    ASSERT_EQ(PlainHandler(SIGQUIT), SIG_IGN);
    quit.Set(&OwnQuit);
    {
      TStopSignalRemoval two;
      ASSERT_TRUE(two.Hold(second, false));
      ::raise(SIGQUIT);
      ::raise(SIGHUP);
      EXPECT_EQ(gOwnQuit.load(), 1);
      EXPECT_EQ(gOwnHup.load(), 1);
    }
    ASSERT_NE(PlainHandler(SIGHUP), &OwnHup);  // the first entry is still held
    ::raise(SIGHUP);
    EXPECT_EQ(gOwnHup.load(), 2);
  }
  ASSERT_EQ(PlainHandler(SIGHUP), &OwnHup);
  ASSERT_EQ(PlainHandler(SIGQUIT), &OwnQuit);
  ::raise(SIGHUP);
  ::raise(SIGQUIT);
  EXPECT_EQ(gOwnHup.load(), 3);
  EXPECT_EQ(gOwnQuit.load(), 2);
  EXPECT_EQ(ReadWholeFile(first), "keep");
  EXPECT_EQ(ReadWholeFile(second), "keep");
}
