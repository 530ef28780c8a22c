# Sourced by the benchmark scripts: one wine server for the whole run of the prefix
# $repo/build/wineprefix, so that no run pays for starting it. bench_wine_server_start starts it
# unless one already runs for the prefix; bench_wine_server_stop stops it only when this script
# started it.
bench_wine_server_start() {
  export WINEPREFIX=$repo/build/wineprefix
  mkdir -p "$WINEPREFIX"
  bench_own_wine_server=
  if ! python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from cdn_update_bench import wineserver_pid
sys.exit(0 if wineserver_pid(sys.argv[2]) else 1)' "$repo/bench" "$WINEPREFIX"
  then
    wineserver -p
    bench_own_wine_server=1
  fi
}
bench_wine_server_stop() { [ -z "$bench_own_wine_server" ] || wineserver -k || true; }
