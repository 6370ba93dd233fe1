#!/usr/bin/env bash
# Installs what is missing, builds, puts a few generated CDR files into
# ./cdr (where File / Open looks first) and starts the viewer from here.
set -euo pipefail
here=$(pwd)
src=$(cd "$(dirname "$0")/.." && pwd)

bash "$src/tools/install_deps.sh"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$src/build" -j"$(nproc)" --target tallix cdrgen

mkdir -p "$here/cdr"
gen="$src/build/tools/cdrgen/cdrgen"
[ -f "$here/cdr/day1.cdr" ] || "$gen" --format bin --count 2000 --seed 1 --versions 0,1,2,3,4,5 --out "$here/cdr/day1.cdr"
[ -f "$here/cdr/day2.cdr" ] || "$gen" --format bin --count 500 --seed 2 --out "$here/cdr/day2.cdr"
[ -f "$here/cdr/day3.csv" ] || "$gen" --format csv --count 1000 --seed 3 --out "$here/cdr/day3.csv"

exec "$src/build/tallix/tallix"
