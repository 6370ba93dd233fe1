#!/usr/bin/env bash
# Installs what is missing, builds, puts a generated working day and a few
# smaller CDR files into ./cdr (where File / Open looks first) and starts
# the viewer from here on the day.
set -euo pipefail
here=$(pwd)
src=$(cd "$(dirname "$0")/.." && pwd)

bash "$src/tools/install_deps.sh"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$src/build" -j"$(nproc)" --target tallix cdrgen

mkdir -p "$here/cdr"
gen="$src/build/tools/cdrgen/cdrgen"
# A working day of a busy server to look at first, and a few small files
# of every kind for File / Open.
day="$here/cdr/sample-day.cdr"
[ -f "$day" ] || "$gen" --format bin --count 300000 --profile business --seed 1 --out "$day"
[ -f "$here/cdr/day1.cdr" ] || "$gen" --format bin --count 2000 --seed 1 --versions 0,1,2,3,4,5 --out "$here/cdr/day1.cdr"
[ -f "$here/cdr/day2.cdr" ] || "$gen" --format bin --count 500 --seed 2 --out "$here/cdr/day2.cdr"
[ -f "$here/cdr/day3.csv" ] || "$gen" --format csv --count 1000 --seed 3 --out "$here/cdr/day3.csv"

exec "$src/build/tallix/tallix" "$day"
