#!/usr/bin/env bash
# Benchmark of a fresh game install from a CDN: qxupdate.exe (under Wine) against curl with three
# parallel connections on the same merged byte ranges plus a zlib inflater, on a synthetic game
# of about 2,000 files and 512 MiB served by nginx on loopback. Runs the updater as built (1024-
# byte reads) and from further build folders with TROVAN_HTTP_READ_SIZE=65536: as shipped, then
# without the digest check of each file, then without its flushes, to show what those cost.
#   bench/cdn_update_bench.sh [--mib 512] [--files 2000] [--work /tmp/trovan-bench]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mib=512
files=2000
work=/tmp/trovan-bench
while [ $# -gt 0 ]; do
  case $1 in
    --mib) mib=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "usage: $0 [--mib N] [--files N] [--work DIR]" >&2; exit 64 ;;
  esac
done

cd "$repo"
# The default build, and a second folder for the 64 KiB read size (only the two tools).
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target qxpack qxupdate >/dev/null
bench_build() {
  local folder=$1; shift
  if [ ! -f "$folder/CMakeCache.txt" ]; then
    cmake --preset default -B "$folder" -DTROVAN_HTTP_READ_SIZE=65536 -DBUILD_TESTING=OFF "$@" >/dev/null
  fi
  cmake --build "$folder" --target qxupdate >/dev/null
}
bench_build build-read64k
bench_build build-read64k-nodigest -DTROVAN_UNPACK_DIGEST_CHECK=OFF
bench_build build-read64k-noflush -DTROVAN_UNPACK_FLUSH=OFF

. "$repo/tools/cdn-nginx/nginx_cdn.sh"
rm -rf "$work"
mkdir -p "$work"
trap 'nginx_stop' EXIT
nginx_start "$work"
export WINEPREFIX=$repo/build/wineprefix

python3 "$repo/bench/cdn_update_bench.py" --work "$work" --port "$NGINX_PORT" --mib "$mib" --files "$files" \
  --qxpack "$repo/build/bin/qxpack.exe" \
  --updater "read 1024=$repo/build/bin/qxupdate.exe" \
  --updater "read 65536=$repo/build-read64k/bin/qxupdate.exe" \
  --updater "read 65536, no digest check=$repo/build-read64k-nodigest/bin/qxupdate.exe" \
  --updater "read 65536, no flushes=$repo/build-read64k-noflush/bin/qxupdate.exe" \
  --wine-run "$repo/scripts/wine-run"
