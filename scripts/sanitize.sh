#!/usr/bin/env bash
# Builds the sources and tests with a sanitizer and runs the test suite under it.
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer (clang, in
#                                 build-address; instrumented for libFuzzer too, so the fuzz
#                                 targets of scripts/fuzz.sh come from the same build)
#   scripts/sanitize.sh thread    ThreadSanitizer (g++, in build-thread)
#   scripts/sanitize.sh KIND --build-only       builds and runs nothing (CI builds ahead)
#   scripts/sanitize.sh KIND --configure-only   configures the build folder only
# Exits non-zero on any failing test or sanitizer report. An optional CTest label regex
# (QUORVAN_SANITIZE_LABELS) limits the run to some test folders.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
mode=${2:-}
usage="usage: scripts/sanitize.sh address|thread [--build-only|--configure-only]"
case "$kind" in
  address|thread) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
case "$mode" in
  ""|--build-only|--configure-only) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
scripts/install-deps.sh
jobs=$(nproc)
dir="build-$kind"
generator=()
[[ -f "$dir/CMakeCache.txt" ]] || generator=(-G Ninja)
if [[ "$kind" == address ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DQUORVAN_FUZZ=ON >/dev/null
else
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DQUORVAN_SANITIZE="$kind" >/dev/null
fi
[[ "$mode" == --configure-only ]] && exit 0
cmake --build "$dir" -j"$jobs"
[[ "$mode" == --build-only ]] && exit 0

supp="$PWD/scripts/sanitizer-suppressions"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

label_args=()
if [[ -n "${QUORVAN_SANITIZE_LABELS:-}" ]]; then
  label_args=(-L "$QUORVAN_SANITIZE_LABELS")
fi
ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 1800 "${label_args[@]}"
