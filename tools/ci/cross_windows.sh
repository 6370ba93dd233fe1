#!/usr/bin/env bash
# Builds zub3, ostrand and velmora_console for 64-bit Windows with MinGW-w64,
# so that every Windows branch at least compiles. Installs nothing: the
# machine needs cmake and g++-mingw-w64-x86-64. Warnings fail the build.
#
# usage: tools/ci/cross_windows.sh BUILD_DIR [CMAKE_OPTION...]
# (options such as -DTALLIX_BUILD_TESTS=ON add to what is built)
set -euo pipefail

if [ "$#" -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [CMAKE_OPTION...]" >&2
  exit 2
fi
build_dir=$1
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

cmake -S "$source_dir" -B "$build_dir" \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DTALLIX_BUILD_VIEWER=OFF \
  -DTALLIX_BUILD_TESTS=OFF \
  "$@"
cmake --build "$build_dir" -j 2
