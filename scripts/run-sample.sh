#!/usr/bin/env bash
# Builds the command-line host with all cores and runs it on the sample job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quorvan-nest
# Until automatic nesting is wired in, the sample prints its effective parameter record.
build/quorvan-nest examples/sample-job.json --print-param "$@"
