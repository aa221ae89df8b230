// The scope guard of the pattern builders that lay a pattern on the plate turned a quarter.
// (A clean-up on every way out of a scope is TDriverFinish, blocknest/DriverCommon.h.)
//
// Contract of the unit:
// - TSwapGuard(A, B) exchanges the two values at once and again when it goes, exceptions
//   included; the values must outlive the guard.
#pragma once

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

}  // namespace quorvan
