#!/usr/bin/env bash
# Builds the command-line host with all cores and runs it on the sample job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quorvan-nest
# Nests the sample job: the result file and one SVG picture per plate layout go to build/sample.
mkdir -p build/sample
build/quorvan-nest examples/sample-job.json -o build/sample/result.json --svg build/sample/svg --seconds 30 "$@"
echo "result: build/sample/result.json, pictures: build/sample/svg"
