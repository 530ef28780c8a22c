#!/usr/bin/env python3
"""Release day on this machine: an origin nginx serving a release, a caching edge nginx in front
of it (tools/cdn-nginx/edge.conf.in), and a crowd of headless updaters (qxupdate.exe under
Wine) that install the release through the edge, started over a few seconds. Shows how many
bytes of the package the origin served, against the package's size and against what the edge
served the players.

Traffic goes to loopback only; the crowd is bounded (--players, at most 32) and so is the time
(--timeout for each updater; an updater still running then is ended and counts as failed).

    bench/release_day_sim.sh [--players 8] [--spread 4] [--mib 128] [--files 500]
                             [--timeout 900] [--work /tmp/trovan-release-day]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from cdn_update_bench import check_tree, make_game, read_config, winpath  # noqa: E402

EDGE_TEMPLATE = os.path.join(REPO, "tools", "cdn-nginx", "edge.conf.in")
ORIGIN_SCRIPT = os.path.join(REPO, "tools", "cdn-nginx", "nginx_cdn.sh")
MAX_PLAYERS = 32


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, proc, what):
    import socket
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            break
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit("%s did not start" % what)


def log_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as f:
        return [line.split("|") for line in f.read().splitlines()]


def package_bytes(lines):
    return sum(int(f[3]) for f in lines if len(f) >= 4 and "qx_game.qxpkg" in f[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--players", type=int, default=8)
    parser.add_argument("--spread", type=float, default=4.0, help="seconds over which the players start")
    parser.add_argument("--mib", type=int, default=128)
    parser.add_argument("--files", type=int, default=500)
    parser.add_argument("--timeout", type=int, default=900, help="seconds each updater may take")
    parser.add_argument("--work", default="/tmp/trovan-release-day")
    parser.add_argument("--bin", required=True)
    parser.add_argument("--wine-run", required=True)
    args = parser.parse_args()
    players = max(1, min(args.players, MAX_PLAYERS))

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chmod(work, 0o755)
    source = os.path.join(work, "source")
    count, raw = make_game(source, args.mib * 1024 * 1024, args.files)
    origin_dir = os.path.join(work, "origin")
    os.makedirs(os.path.join(origin_dir, "www"))
    edge_dir = os.path.join(work, "edge")
    os.makedirs(edge_dir)
    os.chmod(edge_dir, 0o755)

    # The origin: the tests' CDN nginx (tools/cdn-nginx/nginx_cdn.sh).
    out = subprocess.run(["bash", "-c", '. "$0" && nginx_start "$1" >/dev/null && echo "$NGINX_PORT $NGINX_PID"',
                          ORIGIN_SCRIPT, origin_dir], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    origin_port, origin_pid = int(out[0]), int(out[1])
    edge = None
    try:
        edge_port = free_port()
        user = ""
        if os.getuid() == 0:
            import grp
            import pwd
            user = "user %s %s;" % (pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name)
        with open(EDGE_TEMPLATE) as f:
            config = f.read()
        for key, value in (("@DIR@", edge_dir), ("@PORT@", str(edge_port)), ("@USER@", user),
                           ("@ORIGIN@", "127.0.0.1:%d" % origin_port), ("@WORKERS@", "2")):
            config = config.replace(key, value)
        with open(os.path.join(edge_dir, "nginx.conf"), "w") as f:
            f.write(config)
        edge = subprocess.Popen([shutil.which("nginx") or "/usr/sbin/nginx", "-p", edge_dir, "-e",
                                 os.path.join(edge_dir, "error.log"), "-c", os.path.join(edge_dir, "nginx.conf")])
        wait_port(edge_port, edge, "the edge nginx")

        tree = os.path.join(origin_dir, "www", "game")
        pack = subprocess.run([args.wine_run, os.path.join(args.bin, "qxpack.exe"), winpath(source), "-",
                               winpath(tree), "http://127.0.0.1:%d/game" % edge_port, "--quiet"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if pack.returncode != 0:
            sys.exit("qxpack failed:\n" + pack.stdout.decode(errors="replace"))
        address = pack.stdout.decode().split("package address: ")[1].strip()
        # Signed with the build's development key, as a publisher signs each release.
        secret = os.path.join(args.bin, "..", "dev-key", "dev.key")
        with open(os.path.join(args.bin, "..", "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("TROVAN_DEV_KEY_DIR:PATH="):
                    secret = os.path.join(line.split("=", 1)[1].strip(), "dev.key")
        sign = subprocess.run([args.wine_run, os.path.join(args.bin, "qxsign.exe"), "sign", "--secret", winpath(secret),
                               winpath(os.path.join(tree, "config", "qx_config.txt"))],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if sign.returncode != 0:
            sys.exit("qxsign failed:\n" + sign.stdout.decode(errors="replace"))
        entries = read_config(os.path.join(tree, "config", "qx_config.txt"))
        package = sum(e[4] for e in entries)
        print("release: %d files, %.1f MiB; package %.1f MiB; %d players started over %.1f s through the edge" %
              (count, raw / 1048576, package / 1048576, players, args.spread), flush=True)

        # The crowd.
        began = time.monotonic()
        crowd = []
        for index in range(players):
            root = os.path.join(work, "player%02d" % index)
            os.makedirs(root)
            start_at = began + args.spread * index / max(1, players - 1)
            time.sleep(max(0.0, start_at - time.monotonic()))
            log = open(os.path.join(work, "player%02d.log" % index), "wb")
            proc = subprocess.Popen([args.wine_run, os.path.join(args.bin, "qxupdate.exe"), winpath(root) + "\\",
                                     winpath(root) + "\\", address], stdout=log, stderr=subprocess.STDOUT)
            crowd.append((root, proc, log, time.monotonic()))
        results = []
        for root, proc, log, started in crowd:
            try:
                code = proc.wait(max(1.0, started + args.timeout - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.kill()
                code = proc.wait()
                code = "timed out (%r)" % code
            log.close()
            results.append((root, code, time.monotonic() - started))
        wall = time.monotonic() - began

        whole = 0
        for root, code, _ in results:
            if code == 0 and check_tree(os.path.join(root, "game"), entries) == 0:
                whole += 1
        origin_lines = log_lines(os.path.join(origin_dir, "access.log"))
        edge_lines = log_lines(os.path.join(edge_dir, "access.log"))
        origin_bytes = package_bytes(origin_lines)
        edge_bytes = package_bytes(edge_lines)
        origin_requests = sum(1 for f in origin_lines if "qx_game.qxpkg" in f[0])
        statuses = {}
        for f in edge_lines:
            if len(f) >= 5 and "qx_game.qxpkg" in f[0]:
                statuses[f[4]] = statuses.get(f[4], 0) + 1
        seconds = sorted(r[2] for r in results)
        print("players whole: %d of %d (exit codes %s); all done in %.1f s, each %.1f-%.1f s (median %.1f)" %
              (whole, players, sorted(set(str(r[1]) for r in results)), wall, seconds[0], seconds[-1],
               seconds[len(seconds) // 2]))
        print("edge served the players %.1f MiB of package (%.2f x the package)" %
              (edge_bytes / 1048576, edge_bytes / package))
        print("origin served the edge %.1f MiB of package in %d requests: %.3f x the package" %
              (origin_bytes / 1048576, origin_requests, origin_bytes / package))
        print("edge cache status of the players' package requests: %s" %
              ", ".join("%s %d" % item for item in sorted(statuses.items())))
        configuration = [f for f in origin_lines if "/config/" in f[0]]
        print("origin served the configuration %d times to %d players" % (len(configuration), players))
        return 0 if whole == players else 1
    finally:
        if edge and edge.poll() is None:
            edge.terminate()
            edge.wait(30)
        try:
            os.kill(origin_pid, 15)
        except ProcessLookupError:
            pass
        # The installs are large; the logs stay for a look.
        for index in range(players):
            shutil.rmtree(os.path.join(work, "player%02d" % index), ignore_errors=True)
        shutil.rmtree(source, ignore_errors=True)
        shutil.rmtree(os.path.join(edge_dir, "cache"), ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
