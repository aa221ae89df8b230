#!/usr/bin/env bash
# Keeps the folders of src/ in layers: a folder includes only itself and the folders listed before
# it in the README's layout section (its "- `src/<folder>`" lines, lowest first). A line may name a
# subfolder ("- `src/strategy/results`"): that subfolder is then a layer of its own, and a
# subfolder that is not listed belongs to the layer of the nearest folder above it that is.
# Every include that breaks the order is named with its file and line, and the check fails; since
# every edge must run downwards, no two layers can include each other round a loop.
#
# An include is read as the compiler finds it: "path" first beside the including file, then in
# src/ (the include folder of the library); <path> in src/ (a header found nowhere in src/ is a
# system or third-party one and is left alone). So "engine/NFPCache.h", "../engine/NFPCache.h"
# and <engine/NFPCache.h> all name src/engine. An include that leads out of src/ fails too.
#
#   scripts/check-layers.sh [ROOT]    (ROOT: the checkout, default the one holding this script)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

mapfile -t order < <(grep -oE '^- `src/[a-z]+(/[a-z]+)*`' "$root/README.md" | sed -E 's/^- `src\/([a-z/]+)`/\1/')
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
for listed in "${order[@]}"; do
  if [[ ! -d $root/src/$listed ]]; then
    echo "check-layers: the README's layout lists src/$listed, which is no folder" >&2
    bad=1
  fi
done
[[ $bad -eq 0 ]] || exit 1

# The path with "." and ".." steps resolved (no links followed); empty when it climbs above the
# start of a relative path.
normalize() {
  local IFS=/ part
  local -a out=()
  for part in $1; do
    case $part in
      '' | .) ;;
      ..)
        if [[ ${#out[@]} -eq 0 ]]; then
          REPLY=""
          return
        fi
        unset 'out[${#out[@]}-1]'
        ;;
      *) out+=("$part") ;;
    esac
  done
  REPLY="${out[*]}"
}

# The layer of a folder under src/ (a path relative to src/): the longest listed folder that
# holds it.
layer_of() {
  local d=$1
  while [[ -n $d ]]; do
    if [[ -n ${rank[$d]+x} ]]; then
      REPLY=$d
      return
    fi
    [[ $d == */* ]] && d=${d%/*} || d=""
  done
  REPLY=""
}

inc_re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]+)[>"]'
while IFS= read -r hit; do
  [[ $hit =~ $inc_re ]] || continue
  file=${BASH_REMATCH[1]}
  line=${BASH_REMATCH[2]}
  form=${BASH_REMATCH[3]}
  name=${BASH_REMATCH[4]}
  rel=${file#"$root"/}
  from_dir=${rel%/*}           # the including file's folder, relative to src/
  from_dir=${from_dir#src}
  from_dir=${from_dir#/}
  # Where the compiler finds it, relative to the checkout.
  target=""
  if [[ $form == '"' && -e $root/src/$from_dir/$name ]]; then
    normalize "src/${from_dir:+$from_dir/}$name"
    target=$REPLY
    [[ -n $target ]] || target="(above the checkout)"
  elif [[ -e $root/src/$name ]]; then
    normalize "src/$name"
    target=$REPLY
    [[ -n $target ]] || target="(above the checkout)"
  fi
  [[ -n $target ]] || continue   # not one of ours (a system or third-party header)
  text=${hit#*:*:}
  text=${text#"${text%%[![:space:]]*}"}
  layer_of "$from_dir"
  from=$REPLY
  if [[ $target != src/* ]]; then
    echo "$rel:$line: src/$from includes $target, which lies outside src/: $text"
    bad=1
    continue
  fi
  to_dir=${target#src/}
  to_dir=${to_dir%/*}
  [[ $to_dir == "${target#src/}" ]] && to_dir=""
  layer_of "$to_dir"
  to=$REPLY
  if [[ -z $to ]]; then
    echo "$rel:$line: src/$from includes $target, which lies in no layer: $text"
    bad=1
  elif (( rank[$to] > rank[$from] )); then
    echo "$rel:$line: src/$from includes src/$to, which lies above it: $text"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$root/src" --include='*.h' --include='*.cpp')

if [[ $bad -ne 0 ]]; then
  echo "check-layers: the folders of src/ break their layers (order: ${order[*]})" >&2
  exit 1
fi
echo "check-layers: ${#order[@]} folders in layers (${order[*]})"
