#!/usr/bin/env bash
# Tests scripts/check-layers.sh on small trees of its own (in a temporary folder, removed at the
# end): each include form that breaks the layers is named, the forms that keep them pass.
#
#   scripts/check-layers-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree: layers low, mid (with a subfolder mid/deep listed as a layer of its own below mid) and
# top; low has two unlisted subfolders, a and b. Each layer has a header and a unit.
make_tree() {
  local t=$1
  mkdir -p "$t"/src/{low/a,low/b,mid/deep,top}
  cat >"$t/README.md" <<'EOF'
# Tree

## Layout

- `src/low`: the bottom.
- `src/mid/deep`: below the rest of mid.
- `src/mid`: the middle.
- `src/top`: the top.
EOF
  : >"$t/outside.h"
  printf '#pragma once\n' | tee "$t/src/low/L.h" "$t/src/low/a/A.h" "$t/src/low/b/B.h" "$t/src/mid/M.h" \
    "$t/src/mid/deep/D.h" "$t/src/top/T.h" >/dev/null
  printf '#include "low/L.h"\n#include "A.h"\n#include "../b/B.h"\n#include <vector>\n' >"$t/src/low/a/A.cpp"
  printf '#include "low/a/A.h"\n' >"$t/src/low/b/B.cpp"
  printf '#include "low/L.h"\n#include "D.h"\n#include <low/L.h>\n' >"$t/src/mid/deep/D.cpp"
  printf '#include "mid/deep/D.h"\n#include "deep/D.h"\n#include "../low/L.h"\n' >"$t/src/mid/M.cpp"
  printf '#include "mid/M.h"\n#include <polyclipping/clipper.hpp>\n#include "T.h"\n' >"$t/src/top/T.cpp"
}

fails=0
n=0
# check NAME FILE LINE-TEXT EXPECTED: appends the line to FILE (relative to src/) in a fresh tree
# and runs the check; EXPECTED is "pass" or the text of the fault line it must print.
check() {
  local name=$1 file=$2 text=$3 expected=$4
  n=$((n + 1))
  local t="$work/t$n"
  make_tree "$t"
  if [[ -n $file ]]; then
    mkdir -p "$(dirname "$t/src/$file")"
    printf '%s\n' "$text" >>"$t/src/$file"
  fi
  local out rc=0
  out=$(bash "$here/check-layers.sh" "$t" 2>&1) || rc=$?
  if [[ $expected == pass ]]; then
    if [[ $rc -ne 0 ]]; then
      echo "FAIL: $name: expected to pass, got:"
      echo "$out"
      fails=$((fails + 1))
    fi
  elif [[ $rc -eq 0 ]] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL: $name: expected \"$expected\" and a failure, got (exit $rc):"
    echo "$out"
    fails=$((fails + 1))
  fi
}

check "the tree as made" "" "" pass
check "a folder up from the include folder" low/L.h '#include "mid/M.h"' \
  'src/low/L.h:2: src/low includes src/mid, which lies above it: #include "mid/M.h"'
check "a folder up by a relative path" low/a/A.cpp '#include "../../top/T.h"' \
  'src/low/a/A.cpp:5: src/low includes src/top, which lies above it: #include "../../top/T.h"'
check "a folder up in angle brackets" mid/M.cpp '#include <top/T.h>' \
  'src/mid/M.cpp:4: src/mid includes src/top, which lies above it: #include <top/T.h>'
check "a listed subfolder including its parent" mid/deep/D.cpp '#include "mid/M.h"' \
  'src/mid/deep/D.cpp:4: src/mid/deep includes src/mid, which lies above it: #include "mid/M.h"'
check "a listed subfolder including its parent by a relative path" mid/deep/D.h '#include "../M.h"' \
  'src/mid/deep/D.h:2: src/mid/deep includes src/mid, which lies above it: #include "../M.h"'
check "unlisted subfolders include each other" low/a/A.h '#include "low/b/B.h"' pass
check "out of src" top/T.cpp '#include "../../outside.h"' \
  'src/top/T.cpp:4: src/top includes outside.h, which lies outside src/: #include "../../outside.h"'
check "an unknown header is no folder of ours" low/L.h '#include "top/Nowhere.h"' pass
check "a folder the README does not list" extra/E.cpp '#include "low/L.h"' 'src/extra is not listed'

if [[ $fails -ne 0 ]]; then
  echo "check-layers-test: $fails of the cases failed" >&2
  exit 1
fi
echo "check-layers-test: all cases passed"
