// Scope guards of the pattern builders: values exchanged for the lifetime of a guard (a pattern
// laid on the plate turned a quarter) and a clean-up that runs on every way out of a scope.
//
// Contract of the unit:
// - TSwapGuard(A, B) exchanges the two values at once and again when it goes, exceptions
//   included; the values must outlive the guard.
// - TAtExit(Fn) runs Fn when it goes; Fn must not throw (an exception from it ends the program as
//   any exception from a destructor does).
#pragma once

#include <functional>
#include <utility>

namespace quorvan {

class TSwapGuard {
 public:
  TSwapGuard(double& A, double& B) : FA(A), FB(B) { std::swap(FA, FB); }
  ~TSwapGuard() { std::swap(FA, FB); }
  TSwapGuard(const TSwapGuard&) = delete;
  TSwapGuard& operator=(const TSwapGuard&) = delete;

 private:
  double& FA;
  double& FB;
};

class TAtExit {
 public:
  explicit TAtExit(std::function<void()> Fn) : FFn(std::move(Fn)) {}
  ~TAtExit() {
    if (FFn) FFn();
  }
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

 private:
  std::function<void()> FFn;
};

}  // namespace quorvan
