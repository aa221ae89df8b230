#!/usr/bin/env bash
# Builds the libFuzzer targets in the AddressSanitizer build (clang, build-address: see
# scripts/sanitize.sh) and runs each target for SECONDS seconds, all at once, from its seed corpus
# fuzz/corpus/<name>.
#   scripts/fuzz.sh SECONDS
#   scripts/fuzz.sh --build-only   builds the targets and runs nothing
# New inputs the fuzzer finds go to build-address/corpus/<name> (the seed corpus stays as it is).
# Exits non-zero on any finding (a crash, a sanitizer report, an input running longer than 10 s or
# taking more than 2 GB); the input is kept as build-address/findings/<name>/crash-... (or
# timeout-, oom-, leak-). A fixed finding goes into fuzz/corpus/<name>, replayed by CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
if [[ "$seconds" != --build-only ]] && { ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; }; then
  echo "usage: scripts/fuzz.sh SECONDS|--build-only" >&2
  exit 2
fi
scripts/sanitize.sh address --configure-only
dir=build-address
targets=()
for f in fuzz/*.cpp; do
  name=$(basename "$f" .cpp)
  [[ "$name" == replay_main ]] && continue
  targets+=("$name")
done
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
[[ "$seconds" == --build-only ]] && exit 0

supp="$PWD/scripts/sanitizer-suppressions"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"

pids=()
for name in "${targets[@]}"; do
  corpus=${name#fuzz_}
  mkdir -p "$dir/corpus/$corpus" "$dir/findings/$corpus"
  "$dir/$name" "$dir/corpus/$corpus" "fuzz/corpus/$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/findings/$corpus/" \
    >"$dir/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$name.log" | grep -o '[0-9]*$') runs in ${seconds} s, no finding"
  else
    status=1
    echo "fuzz: $name: FINDING (log $dir/$name.log, input in $dir/findings/${name#fuzz_}/)" >&2
    tail -n 40 "$dir/$name.log" >&2
  fi
done
exit $status
