#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 and runs each one briefly on its
# committed seed corpus (about a minute in all), so that an input that used
# to be handled and now crashes, hangs, leaks or blows up fails CI.
# The corpus under tests/fuzz/corpus is only read; what the runs find is
# kept in a scratch directory, and a failing input is copied next to the
# build directory (fuzz-failures/) for the log to point at.
#
# usage: tools/ci/fuzz_smoke.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS_PER_TARGET]" >&2
  exit 2
fi
build_dir=$1
seconds=${2:-10}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
targets="cdr_binary cdr_csv csv_line zub_text sql_console sql_runner cdr_follow report_options"

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLIX_BUILD_FUZZ=ON -DTALLIX_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" -j 2 --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

work=$(mktemp -d "${TMPDIR:-/tmp}/tallix-fuzz-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures="$build_dir/fuzz-failures"
rm -rf "$failures"

failed=""
for t in $targets; do
  mkdir -p "$work/$t/new" "$work/$t/tmp"
  echo "== fuzz_$t: ${seconds}s on tests/fuzz/corpus/$t"
  extra=""
  # Each console input ends with more blocks allocated than freed, all still
  # reachable (caches), so libFuzzer would look for leaks at length after
  # every one; they are still looked for when the run ends.
  if [ "$t" = sql_console ] || [ "$t" = sql_runner ]; then extra="-detect_leaks=0"; fi
  # New inputs go to the first directory; the committed seeds stay as they are.
  if TMPDIR="$work/$t/tmp" "$build_dir/tests/fuzz/fuzz_$t" $extra \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/$t/" \
      "$work/$t/new" "$source_dir/tests/fuzz/corpus/$t" \
      </dev/null >"$work/$t/log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done)' "$work/$t/log" || true
  else
    failed="$failed $t"
    tail -n 60 "$work/$t/log"
    mkdir -p "$failures"
    for a in "$work/$t"/crash-* "$work/$t"/leak-* "$work/$t"/timeout-* "$work/$t"/oom-*; do
      if [ -e "$a" ]; then cp "$a" "$failures/fuzz_${t}-$(basename "$a")"; fi
    done
  fi
done

if [ -n "$failed" ]; then
  echo "fuzz smoke FAILED:$failed (inputs in $failures)" >&2
  exit 1
fi
echo "fuzz smoke passed: $targets"
