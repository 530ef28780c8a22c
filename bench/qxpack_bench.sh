#!/usr/bin/env bash
# Benchmark of packing a release (bench/qxpack_bench.py): builds qxpack, keeps one wine server for
# the whole run, and passes its arguments on:
#   bench/qxpack_bench.sh [--mib 512] [--files 2000] [--rounds 3] [--work /tmp/trovan-pack-bench]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target qxpack >/dev/null
. "$repo/bench/wine_server.sh"
bench_wine_server_start
cleanup() { bench_wine_server_stop; }
trap cleanup EXIT
# Wine's own start-up before anything is timed.
"$repo/scripts/wine-run" "$repo/build/bin/qxpack.exe" >/dev/null 2>&1 || true
python3 "$repo/bench/qxpack_bench.py" --qxpack "$repo/build/bin/qxpack.exe" --wine-run "$repo/scripts/wine-run" "$@"
