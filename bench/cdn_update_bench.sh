#!/usr/bin/env bash
# Benchmark of the resource update, on a synthetic game of about 2,000 files and 512 MiB served by
# nginx on loopback, in rounds that alternate the variants (see cdn_update_bench.py):
#   - a fresh install with qxupdate.exe as built (reads sized to each request's rate), with fixed
#     64 KiB reads, without the digest check, without the flushes of each file, and without both
#     (to show what those cost, and what the engine's receiving and unpacking alone take), against
#     curl with three connections piped into a zlib inflater, curl then inflate, and zlib inflate
#     alone on one and two cores;
#   - the progress cadence at 32 KiB/s and 256 KiB/s per connection;
#   - the comparison of configurations of 25,000 to 100,000 entries with a current installation;
#   - the launcher itself (launcher_timing.py): from its start to its window on screen, and the
#     longest gap between two ticks of its bar timer during a full-speed install of the package.
#   bench/cdn_update_bench.sh [--mib 512] [--files 2000] [--rounds 3] [--work /tmp/trovan-bench]
#                             [--manifest-entries 25000,50000,100000] [--cadence-seconds 8]
#                             [--launcher-starts 5] [--with-fixed-1k]
# An empty --manifest-entries, --cadence-seconds 0 or --launcher-starts 0 leaves that part out.
# --with-fixed-1k adds a build with fixed 1 KiB reads (the read size of the first engine).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
mib=512
files=2000
rounds=3
work=/tmp/trovan-bench
fixed1k=
manifest=25000,50000,100000
cadence_seconds=8
launcher_starts=5
while [ $# -gt 0 ]; do
  case $1 in
    --mib) mib=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --manifest-entries) manifest=$2; shift 2 ;;
    --cadence-seconds) cadence_seconds=$2; shift 2 ;;
    --launcher-starts) launcher_starts=$2; shift 2 ;;
    --with-fixed-1k) fixed1k=1; shift ;;
    *) echo "usage: $0 [--mib N] [--files N] [--rounds N] [--work DIR] [--manifest-entries N,N,..]" \
            "[--cadence-seconds N] [--launcher-starts N] [--with-fixed-1k]" >&2; exit 64 ;;
  esac
done

cd "$repo"
# The default build, and further folders with other build settings (only qxupdate).
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target qxpack qxsign qxupdate launcher window_probe >/dev/null
# Every build carries the default build's development key, with which the tree is signed.
dev_key_dir=$(sed -n 's/^TROVAN_DEV_KEY_DIR:PATH=//p' build/CMakeCache.txt)
bench_build() {
  local folder=$1; shift
  cmake --preset default -B "$folder" -DBUILD_TESTING=OFF -DTROVAN_DEV_KEY_DIR="$dev_key_dir" "$@" >/dev/null
  cmake --build "$folder" --target qxupdate >/dev/null
}
bench_build build-bench-fixed64k -DTROVAN_HTTP_READ_MIN=65536 -DTROVAN_HTTP_READ_MAX=65536
bench_build build-bench-nodigest -DTROVAN_UNPACK_DIGEST_CHECK=OFF
bench_build build-bench-noflush -DTROVAN_UNPACK_FLUSH=OFF
bench_build build-bench-nocheck -DTROVAN_UNPACK_DIGEST_CHECK=OFF -DTROVAN_UNPACK_FLUSH=OFF
[ -z "$fixed1k" ] || bench_build build-bench-fixed1k -DTROVAN_HTTP_READ_MIN=1024 -DTROVAN_HTTP_READ_MAX=1024

. "$repo/tools/cdn-nginx/nginx_cdn.sh"
rm -rf "$work"
mkdir -p "$work"
# The CDN's configuration plus the same tree throttled per connection, in steps of 2 KiB so that
# the bytes arrive smoothly rather than in bursts of a second's worth.
sed -e 's|^\( *\)# The same tree, slowly|\1location /rate32k/ { alias @ROOT@/; limit_rate 32k; sendfile_max_chunk 2k; }\
\1location /rate256k/ { alias @ROOT@/; limit_rate 256k; sendfile_max_chunk 2k; }\
&|' "$nginx_cdn_conf" > "$work/nginx.conf.in"
grep -q rate32k "$work/nginx.conf.in"
nginx_cdn_conf=$work/nginx.conf.in

. "$repo/bench/wine_server.sh"
bench_wine_server_start
cleanup() {
  nginx_stop
  bench_wine_server_stop
}
trap cleanup EXIT
nginx_start "$work"
# Wine's own start-up (the prefix, its services) before anything is timed.
"$repo/scripts/wine-run" "$repo/build/bin/qxupdate.exe" >/dev/null 2>&1 || true

# The programs as they ship, without their debug sections: Wine may load those into memory with
# the program (about 6 MiB, more or less of it from one build to the next), which would hide what
# the update itself takes.
shipped() {
  mkdir -p "$work/bin/$1"
  x86_64-w64-mingw32-strip --strip-debug -o "$work/bin/$1/qxupdate.exe" "$repo/$1/bin/qxupdate.exe"
  echo "$work/bin/$1/qxupdate.exe"
}
updaters=(--updater "as built=$(shipped build)"
          --updater "fixed 64 KiB reads=$(shipped build-bench-fixed64k)"
          --updater "as built, no digest check=$(shipped build-bench-nodigest)"
          --updater "as built, no flushes=$(shipped build-bench-noflush)"
          --updater "as built, no digest check and flushes=$(shipped build-bench-nocheck)")
cadence=(--cadence-updater "as built=$work/bin/build/qxupdate.exe"
         --cadence-updater "fixed 64 KiB reads=$work/bin/build-bench-fixed64k/qxupdate.exe")
if [ -n "$fixed1k" ]; then
  updaters+=(--updater "fixed 1 KiB reads=$(shipped build-bench-fixed1k)")
  cadence+=(--cadence-updater "fixed 1 KiB reads=$work/bin/build-bench-fixed1k/qxupdate.exe")
fi
python3 "$repo/bench/cdn_update_bench.py" --work "$work" --port "$NGINX_PORT" --prefix "$WINEPREFIX" \
  --mib "$mib" --files "$files" --rounds "$rounds" --manifest-entries "$manifest" \
  --cadence-seconds "$cadence_seconds" --qxpack "$repo/build/bin/qxpack.exe" \
  --qxsign "$repo/build/bin/qxsign.exe" --secret "$dev_key_dir/dev.key" \
  "${updaters[@]}" "${cadence[@]}" --wine-run "$repo/scripts/wine-run"
# The launcher in a session of its own (namespace, wine server, notice service, nginx), on the
# package packed above.
[ "$launcher_starts" = 0 ] ||
  python3 "$repo/bench/launcher_timing.py" --bin "$repo/build/bin" --package "$work/www/game" \
    --starts "$launcher_starts"
