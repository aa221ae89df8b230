/*
 * Draws integers from one process-wide Mersenne twister; drawing and reseeding take the same
 * mutex, since advancing the generator changes its state. Both statics are built at first use, so
 * a draw during static initialization works too.
 */
#include "platform/rtl/Random.h"

#include <mutex>
#include <random>

namespace quorvan {

namespace {

std::mutex& RandomLock() {
  static std::mutex Lock;
  return Lock;
}

std::mt19937& Generator() {
  static std::mt19937 Gen(5489u);
  return Gen;
}

}  // namespace

std::int32_t Random(std::int32_t Range) {
  if (Range <= 0) return 0;
  std::lock_guard<std::mutex> Guard(RandomLock());
  const std::uint32_t Limit = static_cast<std::uint32_t>(Range);
  // Rejection keeps every value equally likely.
  const std::uint32_t Bound = static_cast<std::uint32_t>(0xFFFFFFFFull - (0x100000000ull % Limit));
  // With Range 6, 2^32 % 6 is 4, so Bound is 4294967291: the accepted values 0..Bound number a
  // multiple of 6, and the four above are drawn again.
  std::uint32_t Value = 0;
  do {
    Value = static_cast<std::uint32_t>(Generator()());
  } while (Value > Bound);
  return static_cast<std::int32_t>(Value % Limit);
}

void RandSeed(std::uint32_t Seed) {
  std::lock_guard<std::mutex> Guard(RandomLock());
  Generator().seed(Seed);
}

}  // namespace quorvan
