#!/usr/bin/env bash
# Runs every fuzz target of a build for a while on its seed corpus, in a copy so that the tree
# stays as it is. Fails with the first crash or broken invariant and names the directory that
# holds the input that did it.
#   tests/fuzz/run.sh <build directory> [seconds per target] [target names...]
# FUZZ_JOBS=n runs n targets at a time (default 1).
set -euo pipefail
build=$1
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")" && pwd)
jobs=${FUZZ_JOBS:-1}

# The targets that go through files write them many thousand times: into memory where it can be.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrl-fuzz-XXXXXX")

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$here/corpus" && ls)
fi

run_one() {
  local target=$1 program="$build/bin/fuzz_$1"
  [ -x "$program" ] || { echo "fuzz: $program is missing" >&2; return 1; }
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$here/corpus/$target"/* "$work/$target/corpus/"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" "$work/$target/corpus" >"$work/$target/log" 2>&1; then
    tail -n 60 "$work/$target/log" >&2
    echo "fuzz: $target failed; the input is in $work/$target/artifacts/" >&2
    return 1
  fi
  echo "fuzz: $target ${seconds}s, $(grep -E '^stat::number_of_executed_units' "$work/$target/log" | awk '{print $2}') runs"
}

failed=0
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then exit 1; fi
rm -rf "$work"
