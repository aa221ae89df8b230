#!/usr/bin/env bash
# Keeps the folders of src/ in layers: a folder includes only itself and the folders listed before
# it in the README's layout section (its "- `src/<folder>`" lines, lowest first). Every include that
# breaks the order is named with its file and line, and the check fails; since every edge must run
# downwards, no two folders can include each other round a loop.
#
#   scripts/check-layers.sh [ROOT]    (ROOT: the checkout, default the one holding this script)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

mapfile -t order < <(grep -oE '^- `src/[a-z]+`' "$root/README.md" | sed -E 's/^- `src\/([a-z]+)`/\1/')
if [[ ${#order[@]} -eq 0 ]]; then
  echo "check-layers: README.md lists no \`src/<folder>\` lines" >&2
  exit 2
fi
declare -A rank=()
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

bad=0
for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  if [[ -z ${rank[$folder]+x} ]]; then
    echo "check-layers: src/$folder is not listed in the README's layout" >&2
    bad=1
    continue
  fi
done
[[ $bad -eq 0 ]] || exit 1

inc_re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)/'
while IFS= read -r hit; do
  [[ $hit =~ $inc_re ]] || continue
  rel=${BASH_REMATCH[1]#"$root"/}
  line=${BASH_REMATCH[2]}
  to=${BASH_REMATCH[3]}
  from=${rel#src/}
  from=${from%%/*}
  [[ -n ${rank[$to]+x} ]] || continue   # not one of our folders (a system or third-party header)
  if (( rank[$to] > rank[$from] )); then
    text=${hit#*:*:}
    echo "$rel:$line: src/$from includes src/$to, which lies above it: ${text#"${text%%[![:space:]]*}"}"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$root/src" --include='*.h' --include='*.cpp')

if [[ $bad -ne 0 ]]; then
  echo "check-layers: the folders of src/ break their layers (order: ${order[*]})" >&2
  exit 1
fi
echo "check-layers: ${#order[@]} folders in layers (${order[*]})"
