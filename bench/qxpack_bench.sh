#!/usr/bin/env bash
# Benchmark of packing a release (bench/qxpack_bench.py): builds qxpack, keeps one wine server for
# the whole run, and passes its arguments on:
#   bench/qxpack_bench.sh [--mib 512] [--files 2000] [--rounds 3] [--work /tmp/trovan-pack-bench]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target qxpack >/dev/null
export WINEPREFIX=$repo/build/wineprefix
mkdir -p "$WINEPREFIX"
own_server=
if ! python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from cdn_update_bench import wineserver_pid
sys.exit(0 if wineserver_pid(sys.argv[2]) else 1)' "$repo/bench" "$WINEPREFIX"
then
  wineserver -p
  own_server=1
fi
cleanup() { [ -z "$own_server" ] || wineserver -k || true; }
trap cleanup EXIT
# Wine's own start-up before anything is timed.
"$repo/scripts/wine-run" "$repo/build/bin/qxpack.exe" >/dev/null 2>&1 || true
python3 "$repo/bench/qxpack_bench.py" --qxpack "$repo/build/bin/qxpack.exe" --wine-run "$repo/scripts/wine-run" "$@"
