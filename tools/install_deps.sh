#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5charts5-dev libqt5svg5-dev
  libsqlite3-dev sqlite3
  zlib1g-dev
  libgtest-dev googletest
  xvfb xauth
  g++-mingw-w64-x86-64 wine wine64
  tzdata
  # a spreadsheet program that opens and saves CSV from the command line:
  # the tests hold what we read and write against it
  gnumeric
  clang-14 libclang-rt-14-dev
  # the Debian package and its smoke test (tools/ci/package_smoke.sh):
  # dpkg-shlibdeps and file for cpack, the linters, man, the file types
  dpkg-dev file
  desktop-file-utils appstream mandoc man-db
  shared-mime-info libglib2.0-bin
  # dist/icons/render.sh, which draws the PNG icons from the SVG
  librsvg2-bin
  # tallix-report ship talks HTTP through libcurl; its tests start their own
  # ClickHouse servers (the package's system service is left alone)
  libcurl4-openssl-dev clickhouse-server clickhouse-client
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
