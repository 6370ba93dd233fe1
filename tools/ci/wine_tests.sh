#!/usr/bin/env bash
# The Windows code, run: cross-builds the console host, the Qt-free test
# programs (GoogleTest built with MinGW-w64 from Debian's sources) and a
# program that crashes on purpose, then runs them under Wine in a fresh
# prefix without a display, and ends with what ran, passed, was skipped
# (and why) and failed. Installs nothing: the machine needs what
# tools/install_deps.sh installs (MinGW-w64, wine, wine64).
#
# Under Wine: the GoogleTest programs, in the Windows zone Wine takes from
# the host's TZ (Europe/Berlin, then the round trips again in
# Australia/Sydney); velmora_console.exe printing CR LF lines, a second copy
# ending at once, Ctrl+C (Wine turns SIGINT into it) stopping it in order,
# a reader that goes away; a crash leaving a minidump in the log directory.
#
# usage: tools/ci/wine_tests.sh BUILD_DIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
started=$(date +%s)

# ---- build ---------------------------------------------------------------

gtest_dir="$build_dir/gtest"
if [ ! -f "$gtest_dir/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for MinGW-w64 from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$build_dir/gtest-build" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest_dir" >/dev/null
  cmake --build "$build_dir/gtest-build" -j 2 --target install >/dev/null
fi

echo "== cross-build"
bash "$source_dir/tools/ci/cross_windows.sh" "$build_dir/project" \
  -DTALLIX_BUILD_TESTS=ON -DGTest_DIR="$gtest_dir/lib/cmake/GTest" >/dev/null
built=$(date +%s)
bin="$build_dir/project"
console_exe="$bin/velmora_console/velmora_console.exe"
crash_exe="$bin/tests/windows/crash_with_dump.exe"

# ---- Wine ----------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/tallix-wine.XXXXXX")
export WINEPREFIX="$work/prefix"
# No display: no window may be asked for, and nothing may wait for one.
export DISPLAY= WAYLAND_DISPLAY=
export WINEDEBUG=-all
# No offers to install Mono or Gecko into the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
background=()
cleanup() {
  for pid in "${background[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== $(wine --version) in a fresh prefix"
# One server for the whole run. Left to itself it ends a few seconds after
# its last program, and a program started in that moment finds it going:
# "recvmsg: Connection reset by peer", a crash test with no dump, or a
# console host that prints nothing. cleanup ends it.
mkdir -p "$WINEPREFIX"
wineserver -p
boot_start=$(date +%s)
if ! timeout 300 wineboot --init >"$work/boot.log" 2>&1; then
  cat "$work/boot.log"
  echo "wineboot did not finish" >&2
  exit 1
fi
# A crash ends the process as on a Windows machine without a debugger
# (exit code: the exception's), not in winedbg.
timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
echo "prefix ready in $(($(date +%s) - boot_start)) s"
log_dir="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/velmora/log"

total_run=0 total_passed=0 total_skipped=0 total_failed=0
skips=()
failures=()

# Runs one GoogleTest program (host TZ first, then the program and its
# arguments) and adds its figures; the reasons of its skips are kept.
run_gtest() {
  local tz=$1 exe=$2 name
  shift 2
  name="$(basename "$exe" .exe) $*"
  name=${name% }
  local log="$work/$(basename "$exe" .exe)-$total_run.log"
  echo "== $name (TZ=$tz)"
  local rc=0
  TZ=$tz timeout 600 wine "$exe" --gtest_color=no "$@" >"$log" 2>&1 || rc=$?
  tr -d '\r' <"$log" >"$log.txt"
  local run passed skipped failed
  run=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log.txt")
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log.txt")
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log.txt")
  failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log.txt")
  run=${run:-0} passed=${passed:-0} skipped=${skipped:-0} failed=${failed:-0}
  if [ "$run" -eq 0 ] || { [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; }; then
    # It did not get to its summary: crashed, hung or never started.
    tail -n 40 "$log.txt"
    failures+=("$name: ended with status $rc before its summary")
    failed=$((failed + 1))
  fi
  echo "   $run run, $passed passed, $skipped skipped, $failed failed"
  if [ "$failed" -gt 0 ]; then
    grep -B2 -A12 -E '(Failure|error:)' "$log.txt" | head -n 80 || true
    while IFS= read -r t; do failures+=("$name: $t"); done < <(awk '
      /^\[  FAILED  \] [0-9]+ tests?, listed below:/ { listing = 1; next }
      listing && /^\[  FAILED  \] / { sub(/^\[  FAILED  \] /, ""); sub(/, where .*/, ""); print; next }
      listing { listing = 0 }
    ' "$log.txt")
  fi
  while IFS= read -r line; do skips+=("$line"); done < <(awk -v prog="$name" '
    /^\[ RUN      \] / { test = $4; reason = ""; grab = 0; next }
    /: Skipped$/ { grab = 1; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { print reason "\t" prog " " test; grab = 0; next }
    grab && $0 != "" { reason = reason (reason == "" ? "" : " ") $0 }
  ' "$log.txt")
  total_run=$((total_run + run))
  total_passed=$((total_passed + passed))
  total_skipped=$((total_skipped + skipped))
  total_failed=$((total_failed + failed))
}

# The program checks below count like tests: check_pass, check_fail REASON
# or check_skip REASON after each.
check_name=""
check() {
  check_name=$1
  echo "== program check: $check_name"
  total_run=$((total_run + 1))
}
check_pass() {
  total_passed=$((total_passed + 1))
  echo "   passed"
}
check_fail() {
  total_failed=$((total_failed + 1))
  failures+=("$check_name: $1")
  echo "   FAILED: $1"
}
check_skip() {
  total_skipped=$((total_skipped + 1))
  skips+=("$1"$'\t'"$check_name")
  echo "   skipped: $1"
}

# Waits up to $2 seconds until file $1 holds at least $3 CR LF lines.
wait_lines() {
  local deadline=$(($(date +%s) + $2))
  while [ "$(grep -c $'\r$' "$1" 2>/dev/null || true)" -lt "$3" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Waits up to $2 seconds for background process $1 to end; its status is
# left in $ended_with.
ended_with=""
wait_end() {
  local deadline=$(($(date +%s) + $2))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      ended_with="still running"
      return 1
    fi
    sleep 0.2
  done
  ended_with=0
  wait "$1" || ended_with=$?
}

# Every line "YYYY-MM-DD HH:MM:SS[+-hhmm]  |  text" and ending in CR LF
# (not CR CR LF); prints what is wrong.
bad_lines() {
  LC_ALL=C awk '
    { if (!/\r$/) { print "line " NR " does not end in CR LF"; exit }
      line = substr($0, 1, length($0) - 1)
      if (line ~ /\r/) { print "stray CR in line " NR; exit }
      if (line !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]([+-][0-9][0-9][0-9][0-9])?  \|  ./) {
        print "malformed line " NR ": " line; exit } }' "$1"
  if [ -s "$1" ] && [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    echo "the output does not end with a whole line"
  fi
}

run_gtest Europe/Berlin "$bin/tests/windows/zub3_tests.exe"
run_gtest Australia/Sydney "$bin/tests/windows/zub3_tests.exe" --gtest_filter='Zones/ZoneRoundTrip.*/Sydney'
run_gtest Europe/Berlin "$bin/tests/windows/tallix_core/tallix_formats_tests.exe"

# -- velmora_console.exe: lines, single instance, Ctrl+C -------------------
check "velmora_console.exe prints CR LF lines, a second copy ends at once and silently, Ctrl+C stops it in order"
wine "$console_exe" >"$work/first.out" 2>"$work/first.err" </dev/null &
first=$!
background+=("$first")
if ! wait_lines "$work/first.out" 60 3; then
  # What is needed to tell a slow start from a copy that found another
  # one running, or one that failed.
  if kill -0 "$first" 2>/dev/null; then first_state="still running"; else
    first_rc=0; wait "$first" || first_rc=$?; first_state="ended with status $first_rc"; fi
  check_fail "no three lines within 60 s ($first_state): $(head -c 300 "$work/first.out") / stderr: $(head -c 300 "$work/first.err") / processes: $(ps -eo args | grep -c '[v]elmora_console')"
else
  second_rc=0
  timeout 60 wine "$console_exe" >"$work/second.out" 2>/dev/null </dev/null || second_rc=$?
  kill -INT "$first"
  wait_end "$first" 60 || true
  bad=$(bad_lines "$work/first.out")
  stop_line=$(tr -d '\r' <"$work/first.out" | tail -n 2 | head -n 1)
  last_line=$(tr -d '\r' <"$work/first.out" | tail -n 1)
  if [ "$second_rc" -ne 0 ] || [ -s "$work/second.out" ]; then
    check_fail "second copy: status $second_rc, output: $(head -c 200 "$work/second.out")"
  elif [ "$ended_with" != 0 ]; then
    check_fail "after Ctrl+C: $ended_with"
  elif [ -n "$bad" ]; then
    check_fail "$bad"
  elif [[ "$stop_line" != *"  |  Stop requested (Ctrl+C), shutting down" ]] ||
       [[ "$last_line" != *"  |  Velmora call server stopped" ]]; then
    check_fail "no orderly stop at the end: $stop_line / $last_line"
  else
    check_pass
  fi
fi

# -- velmora_console.exe: the reader goes away -----------------------------
check "velmora_console.exe goes on when its reader goes away, Ctrl+C still ends it with 0"
mkfifo "$work/pipe"
VELMORA_SIM_WORKERS=2 wine "$console_exe" >"$work/pipe" 2>/dev/null </dev/null &
reader_gone=$!
background+=("$reader_gone")
first_line=$(timeout 60 head -n 1 "$work/pipe" || true)
# The pipe has no reader now: every line the workers raise fails to print.
sleep 3
if [ -z "$first_line" ]; then
  check_fail "no first line within 60 s"
elif ! kill -0 "$reader_gone" 2>/dev/null; then
  wait_end "$reader_gone" 1 || true
  check_fail "it ended when its reader went away: status $ended_with"
else
  kill -INT "$reader_gone"
  if wait_end "$reader_gone" 60 && [ "$ended_with" = 0 ]; then
    check_pass
  else
    check_fail "after Ctrl+C: $ended_with"
  fi
fi

# -- crashes: the dump handler of the console host writes a minidump -------
# Exit codes are the exception's low byte: 0xC0000005 gives 5, 0xC00000FD
# 253.
for crash in access-violation:5 thread-access-violation:5 stack-overflow:253; do
  how=${crash%%:*}
  want=${crash##*:}
  check "a crash ($how) leaves one minidump in the log directory"
  before=$(find "$log_dir" -name 'crash_with_dump-*.dmp' 2>/dev/null | wc -l)
  rc=0
  timeout 120 wine "$crash_exe" "$how" >"$work/crash.out" 2>"$work/crash.err" </dev/null || rc=$?
  count=$(($(find "$log_dir" -name 'crash_with_dump-*.dmp' 2>/dev/null | wc -l) - before))
  newest=$(ls -t "$log_dir"/crash_with_dump-*.dmp 2>/dev/null | head -n 1 || true)
  if [ "$rc" -eq "$want" ] && [ "$count" -eq 1 ] && [ "$(head -c 4 "$newest")" = MDMP ]; then
    check_pass
  elif [ "$how" = stack-overflow ] && [ "$count" -eq 0 ]; then
    check_skip "Wine cannot: after an overflow it finds no stack left for the exception filter, whatever SetThreadStackGuarantee asked for (status $rc, no dump)"
  else
    check_fail "status $rc (want $want), $count new dumps in $log_dir; $(head -c 300 "$work/crash.err")"
  fi
done

# ---- figures -------------------------------------------------------------

now=$(date +%s)
echo
echo "== Wine run ($(wine --version)): build $((built - started)) s, tests $((now - built)) s, wall $((now - started)) s"
if [ ${#skips[@]} -gt 0 ]; then
  # One entry per reason, with what it skipped.
  echo "skipped, by reason:"
  printf '%s\n' "${skips[@]}" | awk -F '\t' '
    !($1 in n) { order[++k] = $1 }
    { n[$1]++; what[$1] = what[$1] (n[$1] > 1 ? "; " : "") $2 }
    END { for (i = 1; i <= k; i++) print "  " n[order[i]] " x " order[i] "\n      (" what[order[i]] ")" }'
fi
if [ ${#failures[@]} -gt 0 ]; then
  echo "failed:"
  printf '  %s\n' "${failures[@]}"
fi
echo "wine: $total_run run, $total_passed passed, $total_skipped skipped, $total_failed failed"
[ "$total_failed" -eq 0 ]
