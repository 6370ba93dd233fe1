#!/usr/bin/env bash
# Builds the Debian package (Release build, cpack -G DEB), installs it with
# apt-get as a user would, checks the installed programs and files, and
# removes the package again, also when a check fails.
#
# Checked from the installed paths: --version and --help of tallix without
# a display, a bad option; tallix-report --version and its bash completion;
# man -w for every page; the desktop entry, the
# AppStream metadata and the manual pages lint-clean (any warning fails);
# the icons in the hicolor theme; a generated .cdr file known as the
# package's file type, with the viewer among its applications; tallix
# started offscreen on that file, still running without a word on standard
# error when stopped after a few seconds; velmora_console started, refusing
# a second instance, stopped with SIGINT, exit status 0, its lock and log
# directory where its manual page says.
#
# Needs root or sudo, and the packages of tools/install_deps.sh. When a
# tallix package was installed before, it is replaced and left installed.
#
# usage: tools/ci/package_smoke.sh BUILD_DIR
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build_dir=$(realpath -m "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
app_id=org.velmora.tallix
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

fail() {
  echo "package smoke: FAILED: $*" >&2
  exit 1
}
ok() {
  echo "package smoke: ok: $*"
}

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTALLIX_BUILD_TESTS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build_dir" -j 2
rm -f "$build_dir"/tallix_*.deb
(cd "$build_dir" && cpack -G DEB)
debs=("$build_dir"/tallix_*.deb)
{ [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "expected one tallix_*.deb in $build_dir"
deb=${debs[0]} # absolute: apt-get takes a path beginning with / or ./ as a file
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
version=$(dpkg-deb --field "$deb" Version)
depends=$(dpkg-deb --field "$deb" Depends)
case "$depends" in
  *libqt5widgets5*libsqlite3*|*libsqlite3*libqt5widgets5*) ok "Depends found by dpkg-shlibdeps: $depends" ;;
  *) fail "Depends lacks the Qt or SQLite library: '$depends'" ;;
esac

is_installed() {
  [ "$(dpkg-query -W -f='${Status}' tallix 2>/dev/null)" = "install ok installed" ]
}
installed_before=false
is_installed && installed_before=true
work=$(mktemp -d "${TMPDIR:-/tmp}/tallix-package-smoke.XXXXXX")
console_pid=""
cleanup() {
  [ -z "$console_pid" ] || kill -TERM "$console_pid" 2>/dev/null || true
  rm -rf "$work"
  if ! $installed_before && is_installed; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y tallix >/dev/null || true
  fi
}
trap cleanup EXIT

# Images that leave manual pages out (dpkg path-exclude) must keep ours.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --reinstall --no-install-recommends \
  -o "Dpkg::Options::=--path-include=/usr/share/man/man1/tallix.1.gz" \
  -o "Dpkg::Options::=--path-include=/usr/share/man/man1/velmora_console.1.gz" \
  -o "Dpkg::Options::=--path-include=/usr/share/man/man1/cdrgen.1.gz" \
  -o "Dpkg::Options::=--path-include=/usr/share/man/man1/tallix-report.1.gz" \
  "$deb"
ok "installed $(basename "$deb")"

for program in tallix velmora_console cdrgen tallix-report; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
done

# Qt warns on standard error when a session has no runtime directory.
runtime="$work/runtime"
mkdir -m 0700 "$runtime"
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime")

out=$("${headless[@]}" tallix --version 2>"$work/err") || fail "tallix --version exited with $?"
[ "$out" = "tallix $version" ] || fail "tallix --version printed '$out', the package is $version"
[ ! -s "$work/err" ] || fail "tallix --version wrote to standard error: $(cat "$work/err")"
ok "tallix --version: $out"
out=$("${headless[@]}" tallix --help 2>"$work/err") || fail "tallix --help exited with $?"
[ "${out%%$'\n'*}" = "Usage: tallix [OPTION]... [FILE]..." ] || fail "tallix --help printed: $out"
[ ! -s "$work/err" ] || fail "tallix --help wrote to standard error: $(cat "$work/err")"
ok "tallix --help"
# Only --help and --version do without a display; a bad option is found
# once Qt has taken its own, so this one runs offscreen.
status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" tallix --no-such-option >"$work/out" 2>"$work/err" || status=$?
{ [ "$status" -eq 2 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ]; } ||
  fail "tallix --no-such-option: status $status, stderr: $(cat "$work/err")"
ok "tallix --no-such-option: status 2, $(cat "$work/err")"

out=$(tallix-report --version 2>"$work/err") || fail "tallix-report --version exited with $?"
[ "$out" = "tallix-report $version" ] || fail "tallix-report --version printed '$out', the package is $version"
[ ! -s "$work/err" ] || fail "tallix-report --version wrote to standard error: $(cat "$work/err")"
ok "tallix-report --version: $out"
completion=/usr/share/bash-completion/completions/tallix-report
{ [ -s "$completion" ] && bash -n "$completion"; } || fail "no bash completion $completion, or it does not parse"
ok "bash completion $completion"

for page in tallix velmora_console cdrgen tallix-report; do
  path=$(man -w "$page") || fail "man -w $page found nothing"
  [ "$path" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page gave $path"
  lint=$(mandoc -T lint -W style "$path" 2>&1) || fail "mandoc -T lint $path: $lint"
  [ -z "$lint" ] || fail "mandoc -T lint $path: $lint"
  lint=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null) || fail "man --warnings $path: $lint"
  [ -z "$lint" ] || fail "man --warnings $path: $lint"
  ok "man -w $page: $path, no lint"
done

desktop=/usr/share/applications/$app_id.desktop
lint=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $lint"
[ -z "$lint" ] || fail "desktop-file-validate: $lint"
ok "desktop-file-validate $desktop"
metainfo=/usr/share/metainfo/$app_id.metainfo.xml
lint=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $lint"
! grep -qE '^[EWI]: ' <<<"$lint" || fail "appstreamcli validate: $lint"
ok "appstreamcli validate --no-net $metainfo"

for icon in 64x64/apps/$app_id.png 128x128/apps/$app_id.png 256x256/apps/$app_id.png scalable/apps/$app_id.svg; do
  [ -s "/usr/share/icons/hicolor/$icon" ] || fail "no icon /usr/share/icons/hicolor/$icon"
done
ok "icons in the hicolor theme"

cdrgen --format bin --count 2000 --seed 1 --versions 0,1,2,3,4,5 --profile flat --out "$work/day.cdr"
type=$(gio info -a standard::content-type "$work/day.cdr" | sed -n 's/^ *standard::content-type: //p')
[ "$type" = "application/x-velmora-cdr" ] || fail "a generated .cdr file is of type '$type'"
# Read whole before grep: an early grep -q would leave gio writing into a
# closed pipe, which pipefail counts against the check.
handlers=$(gio mime application/x-velmora-cdr)
grep -qF "$app_id.desktop" <<<"$handlers" ||
  fail "the viewer is not among the applications for its file type: $handlers"
ok "day.cdr is $type, opened by $app_id.desktop"

# Still running when stopped (timeout's status 124) is a start that
# loaded its file and went on showing it.
status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" timeout -s TERM 5 tallix "$work/day.cdr" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 124 ] || fail "tallix day.cdr ended by itself with status $status: $(cat "$work/err")"
# The offscreen plugin itself says this as the window gets its size limits;
# a display's plugin would not. Anything else counts.
grep -vFx "This plugin does not support propagateSizeHints()" "$work/err" >"$work/err-rest" || true
[ ! -s "$work/err-rest" ] || fail "tallix day.cdr wrote to standard error: $(cat "$work/err-rest")"
ok "tallix day.cdr ran offscreen until stopped, nothing on standard error"

# Its own state directory, so that a server of this user elsewhere does
# not hold the lock.
state="$work/state"
XDG_STATE_HOME="$state" velmora_console >"$work/console" 2>"$work/console-err" &
console_pid=$!
for _ in $(seq 300); do
  grep -q "Velmora call server started" "$work/console" && break
  kill -0 "$console_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "Velmora call server started" "$work/console" || fail "velmora_console did not start: $(cat "$work/console-err")"
{ [ -f "$state/velmora/velmora.lock" ] && [ -d "$state/velmora/log" ]; } ||
  fail "velmora_console has no lock or log directory under $state/velmora"
status=0
XDG_STATE_HOME="$state" velmora_console >"$work/second" 2>&1 || status=$?
{ [ "$status" -eq 0 ] && [ ! -s "$work/second" ]; } || fail "a second velmora_console: status $status, $(cat "$work/second")"
kill -INT "$console_pid"
status=0
wait "$console_pid" || status=$?
console_pid=""
[ "$status" -eq 0 ] || fail "velmora_console ended with status $status after SIGINT"
last=$(tail -n 1 "$work/console")
[[ "$last" == *"Velmora call server stopped"* ]] || fail "velmora_console's last line: $last"
grep -q "Stop requested (SIGINT)" "$work/console" || fail "velmora_console did not tell SIGINT"
[ ! -s "$work/console-err" ] || fail "velmora_console wrote to standard error: $(cat "$work/console-err")"
ok "velmora_console: started, second instance refused, stopped by SIGINT with status 0"

if $installed_before; then
  echo "package smoke: tallix was installed before; the new build stays installed"
else
  DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y tallix
  [ ! -e /usr/bin/tallix ] || fail "/usr/bin/tallix is still there after removing the package"
  ok "removed the package"
fi
echo "package smoke: all checks passed for $(basename "$deb")"
