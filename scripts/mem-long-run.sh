#!/usr/bin/env bash
# Peak resident memory of long quorvan-nest runs.
#
#   scripts/mem-long-run.sh [-b BINARY] [-j N] [-m "MARK..."] [-k DIR] JOB.json SECONDS...
#
# Runs BINARY (default build/quorvan-nest) on JOB.json once for each SECONDS value (--seconds S),
# N runs at a time (default 1), and prints one line per run: the seconds asked for, the peak
# resident memory in MiB (VmHWM of the process, read from /proc just before it ends, and the
# maximum resident set size /usr/bin/time reports), the wall time, the exit code and the
# program's closing line on stderr. Each run also samples its resident memory once a second;
# the line lists, at each mark (seconds; default 10 40 120 300 600 900 1200 1800 2400, or the
# list -m gives), the peak reached by then (by:), the resident memory then (rss:, VmRSS) and the
# last improvement cycle the progress lines on stderr had named by then (cycles:, "cycle N"),
# where the run lasted that long (the seconds are counted on the clock from the start; a mark
# within 5 s of the run's last sample counts as reached, so a run of --seconds 600 gives its
# 600 s row from its last sample). One run of 2400 s thus gives the rows of a long run, e.g.
# scripts/mem-long-run.sh ../shared/repro/rects-3000-distinct.json 2400.
# Everything is written inside one temporary folder of the script's own, removed at the end; cut
# short, the script ends only the processes it started (by their ids). With -k each run's result
# file, stderr and samples are copied first into DIR/run-SECONDS-N/ (DIR must exist).
set -euo pipefail

bin="build/quorvan-nest"
par=1
marks="10 40 120 300 600 900 1200 1800 2400"
keep=""
usage="usage: $0 [-b BINARY] [-j N] [-m \"MARK...\"] [-k DIR] JOB.json SECONDS..."
while getopts "b:j:m:k:" opt; do
    case "$opt" in
        b) bin="$OPTARG" ;;
        j) par="$OPTARG" ;;
        m) marks="$OPTARG" ;;
        k) keep="$OPTARG" ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ "$#" -lt 2 ]; then
    echo "$usage" >&2
    exit 2
fi
for c in $marks; do
    [[ "$c" =~ ^[0-9]+$ ]] || { echo "mark '$c' is not a whole number of seconds" >&2; exit 2; }
done
job="$1"; shift
[ -x "$bin" ] || { echo "no program $bin" >&2; exit 2; }
[ -f "$job" ] || { echo "no job $job" >&2; exit 2; }
[ -z "$keep" ] || [ -d "$keep" ] || { echo "no folder $keep" >&2; exit 2; }
bin="$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")"
job="$(cd "$(dirname "$job")" && pwd)/$(basename "$job")"

work="$(mktemp -d "${TMPDIR:-/tmp}/mem-long-run.XXXXXX")"
pids=()
cleanup() {
    # The runs' own processes (recorded by id in their folders), then the runs.
    for f in "$work"/run-*/pids; do
        [ -f "$f" ] || continue
        while read -r p; do kill "$p" 2>/dev/null || true; done <"$f"
    done
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# One run: samples VmHWM and VmRSS of the nesting process and the last cycle named on its stderr
# once a second into $dir/hwm (seconds, KiB, KiB, cycle).
one_run() {
    local s="$1" dir="$work/run-$1-$2"
    mkdir -p "$dir"
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$dir/time" "$bin" "$job" -o "$dir/result.json" --seconds "$s" \
        >"$dir/stdout" 2>"$dir/stderr" &
    local tpid=$!
    echo "$tpid" >"$dir/pids"
    local npid=""
    for _ in $(seq 1 50); do
        npid="$(pgrep -P "$tpid" 2>/dev/null | head -n 1 || true)"
        [ -n "$npid" ] && break
        sleep 0.1
    done
    [ -n "$npid" ] && echo "$npid" >>"$dir/pids"
    local t=0 last=0 t0
    t0=$(date +%s)
    if [ -n "$npid" ]; then
        while kill -0 "$npid" 2>/dev/null; do
            t=$(($(date +%s) - t0))
            local h r
            h="$(awk '/^VmHWM:/ {print $2}' "/proc/$npid/status" 2>/dev/null || true)"
            r="$(awk '/^VmRSS:/ {print $2}' "/proc/$npid/status" 2>/dev/null || true)"
            local y
            y="$(grep -o 'cycle [0-9]*' "$dir/stderr" 2>/dev/null | tail -n 1 | cut -d' ' -f2 || true)"
            if [ -n "$h" ]; then last="$h"; echo "$t $h ${r:-0} ${y:-0}" >>"$dir/hwm"; fi
            sleep 1
        done
    fi
    local rc=0
    wait "$tpid" || rc=$?
    rm -f "$dir/pids"  # ended: no id of this run is killed any more
    end=$(date +%s.%N)
    local maxrss
    maxrss="$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$dir/time")"
    local at="" rss="" cyc=""
    for c in $marks; do
        if [ "$c" -le "$((t + 5))" ] && [ -f "$dir/hwm" ]; then
            local v w y
            v="$(awk -v c="$c" '$1 <= c {v = $2} END {print v}' "$dir/hwm")"
            w="$(awk -v c="$c" '$1 <= c {v = $3} END {print v}' "$dir/hwm")"
            y="$(awk -v c="$c" '$1 <= c {v = $4} END {print v}' "$dir/hwm")"
            at="$at ${c}s=$((v / 1024))"
            rss="$rss ${c}s=$((w / 1024))"
            cyc="$cyc ${c}s=${y:-0}"
        fi
    done
    if [ -n "$keep" ]; then
        mkdir -p "$keep/run-$1-$2"
        cp "$dir/stderr" "$keep/run-$1-$2/"
        for f in result.json hwm; do if [ -f "$dir/$f" ]; then cp "$dir/$f" "$keep/run-$1-$2/"; fi; done
    fi
    local closing
    closing="$(grep -v '^\s*$' "$dir/stderr" | tail -n 1 | cut -c1-160 || true)"
    printf 'seconds=%s peak_MiB=%s time_max_rss_MiB=%s wall=%.1f rc=%s by:%s rss:%s cycles:%s | %s\n' \
        "$s" "$((last / 1024))" "$((maxrss / 1024))" "$(echo "$end - $start" | bc)" "$rc" \
        "${at:- -}" "${rss:- -}" "${cyc:- -}" "$closing"
}

i=0
for s in "$@"; do
    one_run "$s" "$i" &
    pids+=("$!")
    i=$((i + 1))
    if [ "${#pids[@]}" -ge "$par" ]; then
        wait "${pids[0]}" || true
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p" || true; done
pids=()
