#!/bin/sh
# Whole-program benchmarks of TOSS (figures and analysis in bench/README.md).
#
#   bench/toss_bench.sh [build directory] [which: small|scale|big|all]
#
# small: 10,000 TICs with 4 KB files over 100 areas, three receiving systems each, against
#        toss_baseline on an identical work directory (target: at most 3x).
# scale: 20,000 TICs over 200 areas against the small run (target: at most 2.3x).
# big:   100 TICs with 10 MB files against reading those files once (target: at most 2x).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
which=${2:-all}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/toss-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

seconds() {  # runs the command, prints the wall-clock seconds
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

toss_time() {  # tics areas bytes
  rm -rf "$tmp/t" && mkdir "$tmp/t"
  "$build/bin/toss_netmaker" bench "$tmp/t" "$1" "$2" "$3" >/dev/null 2>&1
  sync
  t=$(TAMBRL="$tmp/t" seconds "$build/bin/tambrl" toss)
  left=$(ls "$tmp/t/inbound" | wc -l)
  [ "$left" -eq 0 ] || { echo "toss left $left files in the inbound" >&2; exit 1; }
  echo "$t"
}

baseline_time() {
  rm -rf "$tmp/b" && mkdir "$tmp/b"
  "$build/bin/toss_netmaker" bench "$tmp/b" "$1" "$2" "$3" >/dev/null 2>&1
  sync
  seconds "$build/bin/toss_baseline" "$tmp/b"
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
  rm -rf "$tmp/t" && mkdir "$tmp/t"
  "$build/bin/toss_netmaker" bench "$tmp/t" 100 10 10485760 >/dev/null 2>&1
  read_once=$(seconds sh -c "cat '$tmp'/t/inbound/*.bin > /dev/null")
  big=$(TAMBRL="$tmp/t" seconds "$build/bin/tambrl" toss)
  echo "toss 100 TICs of 10 MB:          ${big}s   reading them once ${read_once}s   ratio $(ratio "$big" "$read_once") (target <= 2)"
fi
