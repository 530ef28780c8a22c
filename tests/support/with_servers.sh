#!/usr/bin/env bash
# Runs one Windows test program under Wine beside the servers it talks to, then stops them.
#   with_servers.sh [--fault-server] [--nginx] [--small-disk KIB] [--] PROGRAM.exe [ARGS...]
# A Windows program under Wine cannot reliably start and stop a Linux process, so the CTest entry
# of such a test is this Linux script (trovan_test ... SERVERS fault-server nginx): it starts the
# servers asked for on free loopback ports with fresh folders, hands their addresses to the
# program through the environment, runs it with scripts/wine-run and always stops the servers
# afterwards (also when the run is interrupted).
#   --fault-server  tools/fault-server/fault_server.py (ends by itself, too, once this script is
#                   gone); tests/support/fault_server.h reads:
#     TROVAN_TEST_SERVER       "127.0.0.1:PORT" of the server
#     TROVAN_TEST_SERVER_ROOT  Linux path of the served folder
#   --nginx         a private nginx (tools/cdn-nginx), the test CDN; tests/support/nginx.h reads:
#     TROVAN_CDN_URL         http://127.0.0.1:PORT/ (serves TROVAN_CDN_ROOT; /slow/ serves the
#                            same tree at 256 KiB/s per connection)
#     TROVAN_CDN_ROOT        Windows path of the served folder, which the program fills itself
#     TROVAN_CDN_ACCESS_LOG  Windows path of the access log: request|Range|status|bytes per line
#   --small-disk KIB  a fresh tmpfs of KIB KiB mounted as a Wine drive of the test prefix (a
#                   letter nothing else uses), for running out of disk space from outside the
#                   program; unmounted and removed again afterwards (needs root):
#     TROVAN_SMALL_DISK      the drive's root, "X:\"
# The program's exit status is this script's exit status.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: with_servers.sh [--fault-server] [--nginx] [--small-disk KIB] [--] PROGRAM.exe [ARGS...]"

fault_server=false
nginx=false
small_disk_kib=
while [ $# -gt 0 ]; do
  case $1 in
    --fault-server) fault_server=true; shift ;;
    --nginx) nginx=true; shift ;;
    --small-disk) [ $# -ge 2 ] || { echo "$usage" >&2; exit 64; }; small_disk_kib=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "$usage" >&2; exit 64 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "$usage" >&2; exit 64; }

. "$repo/tools/cdn-nginx/nginx_cdn.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/trovan-servers.XXXXXX")
server_pid=
disk_link=
stop_servers() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  nginx_stop
  [ -z "$disk_link" ] || rm -f "$disk_link"
  if mountpoint -q "$work/disk" 2>/dev/null; then
    umount "$work/disk" 2>/dev/null || umount -l "$work/disk" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

winpath() { echo "Z:${1//\//\\}"; }

if $fault_server; then
  mkdir -p "$work/fault"
  python3 "$repo/tools/fault-server/fault_server.py" --root "$work/fault/root" --port-file "$work/fault/port" \
    --exit-with-parent >/dev/null 2>"$work/fault/server.log" &
  server_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/fault/port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$work/fault/port" ]; then
    echo "with_servers: the fault server did not start" >&2
    cat "$work/fault/server.log" >&2
    exit 1
  fi
  export TROVAN_TEST_SERVER="127.0.0.1:$(head -n 1 "$work/fault/port")"
  export TROVAN_TEST_SERVER_ROOT="$work/fault/root"
fi

if $nginx; then
  mkdir -p "$work/nginx"
  nginx_start "$work/nginx" || exit 1
  export TROVAN_CDN_URL="http://127.0.0.1:$NGINX_PORT/"
  export TROVAN_CDN_ROOT=$(winpath "$work/nginx/www")
  export TROVAN_CDN_ACCESS_LOG=$(winpath "$work/nginx/access.log")
fi

if [ -n "$small_disk_kib" ]; then
  mkdir -p "$work/disk"
  if ! mount -t tmpfs -o "size=${small_disk_kib}k" tmpfs "$work/disk"; then
    echo "with_servers: cannot mount a small disk (tmpfs needs root)" >&2
    exit 1
  fi
  dosdevices=${WINEPREFIX:-$repo/build/wineprefix}/dosdevices
  mkdir -p "$dosdevices"
  # ln -s fails when the letter is taken, so two tests running at once never share one.
  for letter in l m n o p q r s t u v w x y; do
    if ln -s "$work/disk" "$dosdevices/$letter:" 2>/dev/null; then
      disk_link=$dosdevices/$letter:
      export TROVAN_SMALL_DISK="${letter^^}:\\"
      break
    fi
  done
  if [ -z "$disk_link" ]; then
    echo "with_servers: no free drive letter for the small disk" >&2
    exit 1
  fi
fi

"$repo/scripts/wine-run" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  if [ -s "$work/fault/server.log" ]; then
    echo "with_servers: fault server messages:" >&2
    tail -n 50 "$work/fault/server.log" >&2
  fi
  if [ -s "$work/nginx/error.log" ]; then
    echo "with_servers: nginx error log:" >&2
    tail -n 20 "$work/nginx/error.log" >&2
  fi
fi
exit "$status"
