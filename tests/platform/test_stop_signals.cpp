// The stop-signal chains: handlers of their own in front of the stop signals, each passing a
// signal on to the course it had before, put back where they are still on top.
#include <signal.h>

#include <atomic>

#include <gtest/gtest.h>

#include "platform/rtl/StopSignals.h"

using namespace quorvan;

namespace {

std::atomic<int> gFirstCalls{0}, gSecondCalls{0}, gOwnCalls{0};

void FirstHandler(int sig, siginfo_t* info, void* context);
void SecondHandler(int sig, siginfo_t* info, void* context);
constinit TStopSignalChain gFirst(&FirstHandler);
constinit TStopSignalChain gSecond(&SecondHandler);

// Each chain counts its calls and passes the signal on; a default course is never taken here.
void FirstHandler(int sig, siginfo_t* info, void* context) {
  gFirstCalls.fetch_add(1);
  if (gFirst.Previous(sig) == TStopSignalChain::TPrevious::Handler) gFirst.CallPrevious(sig, info, context);
}

void SecondHandler(int sig, siginfo_t* info, void* context) {
  gSecondCalls.fetch_add(1);
  if (gSecond.Previous(sig) == TStopSignalChain::TPrevious::Handler) gSecond.CallPrevious(sig, info, context);
}

void OwnHandler(int) { gOwnCalls.fetch_add(1); }

// The handler in place for sig: ours by address (SA_SIGINFO), else the plain one.
void* HandlerOf(int sig) {
  struct sigaction cur {};
  ::sigaction(sig, nullptr, &cur);
  if ((cur.sa_flags & SA_SIGINFO) != 0) return reinterpret_cast<void*>(cur.sa_sigaction);
  return reinterpret_cast<void*>(cur.sa_handler);
}

void* Address(void (*handler)(int, siginfo_t*, void*)) { return reinterpret_cast<void*>(handler); }
void* Address(void (*handler)(int)) { return reinterpret_cast<void*>(handler); }

// Sets a plain disposition for sig; answers what was there, to be put back.
struct sigaction Set(int sig, void (*handler)(int)) {
  struct sigaction next {}, before {};
  next.sa_handler = handler;
  sigemptyset(&next.sa_mask);
  ::sigaction(sig, &next, &before);
  return before;
}

void ResetCalls() {
  gFirstCalls.store(0);
  gSecondCalls.store(0);
  gOwnCalls.store(0);
}

}  // namespace

// Dropping the first chain while the second one's handler is on top of it leaves the second in
// place and the first in its chain: a signal still runs both and reaches the program's own
// handler. Dropping the second then puts back the first, which the next hold keeps.
TEST(StopSignals, DroppingAChainUnderAnotherLeavesTheHandlerOnTop) {
  const struct sigaction saved = Set(SIGHUP, &OwnHandler);
  ResetCalls();
  gFirst.Hold();
  EXPECT_EQ(HandlerOf(SIGHUP), Address(&FirstHandler));
  gSecond.Hold();
  EXPECT_EQ(HandlerOf(SIGHUP), Address(&SecondHandler));
  gFirst.Drop();
  // (Asserted: a chain whose handler is lost or loops into itself must not see the signal.)
  ASSERT_EQ(HandlerOf(SIGHUP), Address(&SecondHandler));
  ::raise(SIGHUP);
  EXPECT_EQ(gSecondCalls.load(), 1);
  EXPECT_EQ(gFirstCalls.load(), 1);
  EXPECT_EQ(gOwnCalls.load(), 1);
  gSecond.Drop();
  ASSERT_EQ(HandlerOf(SIGHUP), Address(&FirstHandler));
  // The first chain is still in place: its next hold and drop put the program's own handler back.
  gFirst.Hold();
  gFirst.Drop();
  ASSERT_EQ(HandlerOf(SIGHUP), Address(&OwnHandler));
  ::raise(SIGHUP);
  EXPECT_EQ(gOwnCalls.load(), 2);
  ::sigaction(SIGHUP, &saved, nullptr);
}

// A signal the process ignores at one hold stays ignored and is left alone; once it is no longer
// ignored, a later hold puts the chain in front of it and passes it on to the handler now in
// place, and the drop puts that handler back.
TEST(StopSignals, SignalIgnoredAtOneHoldAndNotAtTheNext) {
  const struct sigaction saved = Set(SIGQUIT, SIG_IGN);
  ResetCalls();
  gFirst.Hold();
  ASSERT_EQ(HandlerOf(SIGQUIT), Address(SIG_IGN));
  ::raise(SIGQUIT);
  EXPECT_EQ(gFirstCalls.load(), 0);
  gFirst.Drop();
  EXPECT_EQ(HandlerOf(SIGQUIT), Address(SIG_IGN));

  Set(SIGQUIT, &OwnHandler);
  gFirst.Hold();
  ASSERT_EQ(HandlerOf(SIGQUIT), Address(&FirstHandler));
  ::raise(SIGQUIT);
  EXPECT_EQ(gFirstCalls.load(), 1);
  EXPECT_EQ(gOwnCalls.load(), 1);
  gFirst.Drop();
  EXPECT_EQ(HandlerOf(SIGQUIT), Address(&OwnHandler));

  // Ignored again: the next hold leaves it alone once more.
  Set(SIGQUIT, SIG_IGN);
  gFirst.Hold();
  EXPECT_EQ(HandlerOf(SIGQUIT), Address(SIG_IGN));
  gFirst.Drop();
  EXPECT_EQ(HandlerOf(SIGQUIT), Address(SIG_IGN));
  ::sigaction(SIGQUIT, &saved, nullptr);
}
