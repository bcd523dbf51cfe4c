#!/bin/sh
# Runs every fuzz target of a build for a while on its seed corpus, in a copy so that the tree
# stays as it is. Stops with the target's exit status at the first crash or broken invariant
# (the input that did it is kept under the temporary directory named in the message).
#   tests/fuzz/run.sh <build directory> [seconds per target] [target names...]
set -eu
build=$1
seconds=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
here=$(cd "$(dirname "$0")" && pwd)
# The targets that go through files write them many thousand times: into memory where it can be.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrl-fuzz-XXXXXX")

targets="$*"
if [ -z "$targets" ]; then
  targets=$(cd "$here/corpus" && ls)
fi
for target in $targets; do
  program="$build/bin/fuzz_$target"
  [ -x "$program" ] || { echo "fuzz: $program is missing" >&2; exit 1; }
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$here/corpus/$target"/* "$work/$target/corpus/"
  echo "fuzz: $target for ${seconds}s"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" "$work/$target/corpus" >"$work/$target/log" 2>&1; then
    tail -n 60 "$work/$target/log" >&2
    echo "fuzz: $target failed; the input is in $work/$target/artifacts/" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target/log" || true
done
rm -rf "$work"
