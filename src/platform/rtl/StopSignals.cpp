/*
 * Puts one handler in front of the stop signals and remembers what each signal did before. Hold
 * and Drop count users under a mutex and change dispositions; the handler itself takes no lock and
 * reads only the atomics that Hold filled. Per signal, FInChain tells whether our handler may
 * still be reached, directly or through a handler set later.
 */
#include "platform/rtl/StopSignals.h"

#include <pthread.h>

namespace quorvan {

std::size_t StopSignalIndex(int sig) {
  std::size_t i = 0;
  while (i < StopSignalCount && StopSignals[i] != sig) ++i;
  return i;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : StopSignals) sigaddset(&set, sig);
  return set;
}

void TStopSignalChain::Hold() {
  std::lock_guard<std::mutex> lock(FMutex);
  // Only the change from 0 to 1 user installs anything; later holders just raise the count.
  if (FUsers++ > 0) return;
  struct sigaction ours {};
  ours.sa_sigaction = FHandler;
  ours.sa_flags = SA_SIGINFO | SA_RESTART;
  ours.sa_mask = StopSignalSet();
  for (std::size_t i = 0; i < StopSignalCount; ++i) {
    if (FInChain[i]) continue;  // still called by a handler put on top of ours
    struct sigaction cur {};
    if (::sigaction(StopSignals[i], nullptr, &cur) != 0) continue;
    // sa_handler and sa_sigaction share their storage: SIG_IGN and SIG_DFL are what they are
    // whatever the flags say.
    if (cur.sa_handler == SIG_IGN) continue;
    // The whole old disposition is kept, mask and flags included, because Drop hands it back to
    // sigaction unchanged.
    FSaved[i] = cur;
    int kind = kDefault;
    std::uintptr_t action = 0;
    if (cur.sa_handler != SIG_DFL) {
      kind = (cur.sa_flags & SA_SIGINFO) != 0 ? kSigInfo : kPlain;
      action = kind == kSigInfo ? reinterpret_cast<std::uintptr_t>(cur.sa_sigaction)
                                : reinterpret_cast<std::uintptr_t>(cur.sa_handler);
    }
    // The address goes first and the kind last with release: a handler that loads the new kind
    // with acquire also sees the address belonging to it.
    FPrevAction[i].store(action, std::memory_order_relaxed);
    FPrevKind[i].store(kind, std::memory_order_release);
    if (::sigaction(StopSignals[i], &ours, nullptr) == 0) FInChain[i] = true;
  }
}

void TStopSignalChain::Drop() {
  std::lock_guard<std::mutex> lock(FMutex);
  // A Drop without a Hold does nothing, so the count never falls below zero.
  if (FUsers == 0 || --FUsers > 0) return;
  for (std::size_t i = 0; i < StopSignalCount; ++i) {
    struct sigaction cur {};
    // Restores only where our handler is still on top. Otherwise the flag stays true, and the next
    // Hold skips the signal instead of saving the other handler as previous, which would make the
    // two call each other without end.
    if (FInChain[i] && ::sigaction(StopSignals[i], nullptr, &cur) == 0 && (cur.sa_flags & SA_SIGINFO) != 0 &&
        cur.sa_sigaction == FHandler && ::sigaction(StopSignals[i], &FSaved[i], nullptr) == 0)
      FInChain[i] = false;
  }
}

TStopSignalChain::TPrevious TStopSignalChain::Previous(int sig) const {
  const std::size_t i = StopSignalIndex(sig);
  if (i == StopSignalCount) return TPrevious::Ignored;
  switch (FPrevKind[i].load(std::memory_order_acquire)) {
    case kPlain:
    case kSigInfo:
      return TPrevious::Handler;
    default:
      return TPrevious::Default;
  }
}

void TStopSignalChain::CallPrevious(int sig, siginfo_t* info, void* context) const {
  const std::size_t i = StopSignalIndex(sig);
  if (i == StopSignalCount) return;
  const int kind = FPrevKind[i].load(std::memory_order_acquire);
  const std::uintptr_t action = FPrevAction[i].load(std::memory_order_relaxed);
  // Zero stands for the default action, where there is no function to call.
  if (action == 0) return;
  if (kind == kSigInfo)
    reinterpret_cast<THandler>(action)(sig, info, context);
  else if (kind == kPlain)
    reinterpret_cast<void (*)(int)>(action)(sig);
}

void TStopSignalChain::EndByDefault(int sig) {
  // The reset must come before the raise, or the signal would enter the installed handler again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  // Unblocked before it is raised, so that it is taken here and now, not when the handler returns.
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
}

}  // namespace quorvan
