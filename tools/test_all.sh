#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Windows build
# under Wine (the console host and the Qt-free tests, cross-built with
# MinGW-w64), a short run of every fuzz target on its corpus, the plain
# build's and the sanitizer build's test suites, then the Debian package
# built, installed, tried and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh
jobs=$(nproc)

bash tools/ci/wine_tests.sh build-wine
bash tools/ci/fuzz_smoke.sh build-fuzz 10

# The benchmarks are built too, so that none of them falls behind the code
# it measures; they are run by hand.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLIX_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTALLIX_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

bash tools/ci/package_smoke.sh build-deb
