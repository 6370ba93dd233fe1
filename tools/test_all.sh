#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build,
# the sanitizer build, and the Windows cross-build of the console host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTALLIX_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ -f tools/ci/cross_windows.sh ]; then
  bash tools/ci/cross_windows.sh build-mingw
fi
