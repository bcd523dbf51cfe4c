#!/bin/sh
# Whole-program benchmarks of TOSS (figures and analysis in bench/README.md).
#
#   bench/toss_bench.sh [build directory] [which: small|scale|big|all]
#
# small: 10,000 TICs with 4 KB files over 100 areas, three receiving systems each, against
#        toss_baseline on an identical work directory (target: at most 3x).
# scale: 20,000 TICs over 200 areas against the small run (target: at most 2.3x).
# big:   100 TICs with 10 MB files against reading those files once (target: at most 2x).
#
# Each figure is the best of RUNS runs (default 3), each on a freshly made work directory: on a
# shared virtual machine single runs vary by up to half.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
which=${2:-all}
runs=${RUNS:-3}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/toss-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

seconds() {  # runs the command, prints the wall-clock seconds
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

least() {  # the smallest of the numbers on standard input
  sort -g | head -n 1
}

make_work() {  # dir tics areas bytes
  rm -rf "$1" && mkdir "$1"
  "$build/bin/toss_netmaker" bench "$1" "$2" "$3" "$4" >/dev/null 2>&1
  sync
}

toss_once() {  # tics areas bytes
  make_work "$tmp/t" "$1" "$2" "$3"
  t=$(TAMBRL="$tmp/t" seconds "$build/bin/tambrl" toss)
  left=$(ls "$tmp/t/inbound" | wc -l)
  [ "$left" -eq 0 ] || { echo "toss left $left files in the inbound" >&2; exit 1; }
  echo "$t"
}

toss_time() {  # tics areas bytes
  for i in $(seq "$runs"); do toss_once "$@"; done | least
}

baseline_time() {
  for i in $(seq "$runs"); do
    make_work "$tmp/b" "$1" "$2" "$3"
    seconds "$build/bin/toss_baseline" "$tmp/b"
  done | least
}

ratio() { echo "scale=2; $1 / $2" | bc; }

if [ "$which" = small ] || [ "$which" = all ] || [ "$which" = scale ]; then
  small=$(toss_time 10000 100 4096)
  echo "toss 10000 TICs / 100 areas:     ${small}s"
fi
if [ "$which" = small ] || [ "$which" = all ]; then
  base=$(baseline_time 10000 100 4096)
  echo "baseline 10000 TICs / 100 areas: ${base}s   ratio $(ratio "$small" "$base") (target <= 3)"
fi
if [ "$which" = scale ] || [ "$which" = all ]; then
  large=$(toss_time 20000 200 4096)
  echo "toss 20000 TICs / 200 areas:     ${large}s   ratio $(ratio "$large" "$small") (target <= 2.3)"
fi
if [ "$which" = big ] || [ "$which" = all ]; then
  : > "$tmp/read" && : > "$tmp/big"
  for i in $(seq "$runs"); do
    make_work "$tmp/t" 100 10 10485760
    seconds sh -c "cat '$tmp'/t/inbound/*.bin > /dev/null" >> "$tmp/read"
    TAMBRL="$tmp/t" seconds "$build/bin/tambrl" toss >> "$tmp/big"
  done
  read_once=$(least < "$tmp/read")
  big=$(least < "$tmp/big")
  echo "toss 100 TICs of 10 MB:          ${big}s   reading them once ${read_once}s   ratio $(ratio "$big" "$read_once") (target <= 2)"
fi
