#!/usr/bin/env bash
# Release day through a caching edge (bench/release_day_sim.py): builds qxpack and qxupdate, keeps
# one wine server for the whole run, and passes its arguments on:
#   bench/release_day_sim.sh [--players 8] [--spread 4] [--mib 128] [--files 500] [--timeout 900]
#                            [--work /tmp/trovan-release-day]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target qxpack qxsign qxupdate >/dev/null
. "$repo/bench/wine_server.sh"
bench_wine_server_start
cleanup() { bench_wine_server_stop; }
trap cleanup EXIT
"$repo/scripts/wine-run" "$repo/build/bin/qxupdate.exe" >/dev/null 2>&1 || true
python3 "$repo/bench/release_day_sim.py" --bin "$repo/build/bin" --wine-run "$repo/scripts/wine-run" "$@"
