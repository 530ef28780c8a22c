#!/usr/bin/env python3
"""Driver of cdn_update_bench.sh: makes the synthetic game, packs it, and measures against the
nginx the shell script started, in rounds that alternate the variants:

- fresh installs: qxupdate.exe builds, curl with three connections on the same merged ranges
  piped into a zlib inflater (streamed), curl then inflate (every range downloaded first), and
  the machine's floor (zlib inflate of the package alone, from the page cache, on one and on two
  cores); wall time, CPU time, peak memory and the ratio to curl | zlib streamed;
- the progress cadence on a throttled server (nginx's limit_rate per connection);
- the comparison of a 100,000-entry configuration with an installed version.txt.
The launcher's own timing is launcher_timing.py's."""

import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

SEGMENT_BYTES = 0xA00000  # the dispatcher's merge limit: a segment grows while below 10 MiB
CONNECTIONS = 3           # the CDN downloader's workers
PROGRESS_STATE = b"17 "   # qxupdate's progress lines
HERE = os.path.dirname(os.path.abspath(__file__))
INFLATER = os.path.join(HERE, "inflate_ranges.py")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
sys.path.insert(0, os.path.join(HERE, "..", "tools", "wine-session"))
from wine_paths import winpath  # noqa: E402


def make_game(folder, total_bytes, count, seed=20261211):
    """About `count` files and `total_bytes` in all: mostly small files, some large ones; half
    of the bytes compress well (words), the rest do not (random)."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
    large = max(4, count // 200)
    small = count - large
    small_bytes = total_bytes // 4
    sizes = [rng.randint(1, 2 * small_bytes // small) for _ in range(small)]
    big_total = total_bytes - sum(sizes)
    weights = [rng.uniform(0.5, 1.5) for _ in range(large)]
    sizes += [int(big_total * w / sum(weights)) for w in weights]
    for index, size in enumerate(sizes):
        name = os.path.join(folder, "data%02d" % (index % 40), "file%05d.bin" % index)
        os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as out:
            if index % 2 == 0:
                chunk = b" ".join(rng.choice(words) for _ in range(20000))
                left = size
                while left > 0:
                    part = chunk[:left]
                    out.write(part)
                    left -= len(part)
            else:
                out.write(os.urandom(size))
    return len(sizes), sum(sizes)


def read_config(path):
    entries = []
    with open(path, "rb") as f:
        for line in f.read().decode("utf-8").split("\r\n"):
            if not line:
                continue
            # Fields after the sixth (digests newer releases carry) do not concern the benchmark.
            name, md5, folder, start, length = line.split("=")[:5]
            entries.append((name, md5, folder, int(start), int(length)))
    return entries


def merged_segments(entries):
    """The dispatcher's segments, in its order: per package file, ascending offsets, adjacent
    ranges merged while the segment is below 10 MiB."""
    by_folder = {}
    for entry in entries:
        by_folder.setdefault(entry[2], []).append(entry)
    segments = []
    for folder in sorted(by_folder):
        current = None
        for entry in sorted(by_folder[folder], key=lambda e: e[3]):
            if current and current["length"] < SEGMENT_BYTES and current["start"] + current["length"] == entry[3]:
                current["length"] += entry[4]
                current["files"].append(entry)
            else:
                current = {"folder": folder, "start": entry[3], "length": entry[4], "files": [entry]}
                segments.append(current)
    return segments


def check_tree(folder, entries):
    bad = 0
    for name, md5, _, _, _ in entries:
        path = os.path.join(folder, *name.split("\\"))
        digest = hashlib.md5()
        try:
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
        except OSError:
            bad += 1
            continue
        if digest.hexdigest().upper() != md5:
            bad += 1
    return bad


def process_cpu(pid):
    """CPU seconds a running process has used (user and system), 0 when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    except (OSError, TypeError):
        return 0.0


def wineserver_pid(prefix):
    """The wine server of this prefix: it works in a folder server-DEV-INODE named after the
    prefix folder (under a temporary folder). Other prefixes' servers on the machine are left
    out."""
    st = os.stat(prefix)
    folder = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if (os.path.basename(os.readlink("/proc/%s/cwd" % pid)) == folder and
                    "wineserver" in os.readlink("/proc/%s/exe" % pid)):
                return int(pid)
        except OSError:
            pass
    return None


def run_child(cmd, output=None, peak=None):
    """Runs a command to its end: exit code, wall seconds, and CPU seconds of it and everything
    it waited for. With a list `peak`, peak[0] becomes the largest VmHWM of the child process
    itself (KiB): Wine's loader runs the program in the process it was started as."""
    began = time.monotonic()
    with open(output or os.devnull, "wb") as out:
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT)
        stop = threading.Event()
        watcher = None
        if peak is not None:
            watcher = threading.Thread(target=watch_peak, args=(proc.pid, stop, peak))
            watcher.start()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        stop.set()
        if watcher:
            watcher.join()
    wall = time.monotonic() - began
    return proc.returncode, wall, usage.ru_utime + usage.ru_stime


def watch_peak(pid, stop, result):
    """Polls the peak resident size (VmHWM) of one process until stop; the last reading before
    it ends is the one that counts."""
    while not stop.is_set():
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        result[0] = max(result[0], int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.02)


def descendants_rss_kib(root_pid):
    """The resident sizes of every process below root_pid, summed (KiB)."""
    parents = {}
    sizes = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/status" % pid) as f:
                for line in f:
                    if line.startswith("PPid:"):
                        parents[int(pid)] = int(line.split()[1])
                    elif line.startswith("VmRSS:"):
                        sizes[int(pid)] = int(line.split()[1])
        except OSError:
            pass
    total = 0
    for pid, size in sizes.items():
        walk = parents.get(pid)
        while walk and walk != root_pid:
            walk = parents.get(walk)
        if walk == root_pid:
            total += size
    return total


class PeakOfDescendants:
    """Polls the summed resident size of this driver's child processes while a variant runs:
    the pipelines of curl and the inflaters run side by side, as the engine's connections do in
    its one process."""

    def __init__(self):
        self.peak = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.poll)

    def poll(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, descendants_rss_kib(os.getpid()))
            time.sleep(0.1)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.base = "http://127.0.0.1:%s/" % args.port
        self.server_pid = wineserver_pid(args.prefix)

    # Fresh installs ---------------------------------------------------------------------------

    def sign(self, config_path):
        """The publisher's signing step (qxsign.exe with the development key): every build here
        refuses an unsigned configuration."""
        out = subprocess.run([self.args.wine_run, self.args.qxsign, "sign", "--secret", winpath(self.args.secret),
                              winpath(config_path)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if out.returncode != 0:
            sys.exit("qxsign failed:\n" + out.stdout.decode(errors="replace"))

    def engine(self, exe, address=None):
        root = os.path.join(self.work, "updater_root")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        peak = [0]
        server_before = process_cpu(self.server_pid) if self.server_pid else 0.0
        log = os.path.join(self.work, "updater.log")
        code, wall, cpu = run_child([self.args.wine_run, exe, winpath(root), winpath(root), address or self.address],
                                    log, peak)
        server_cpu = (process_cpu(self.server_pid) - server_before) if self.server_pid else 0.0
        if code != 0:
            with open(log, "rb") as f:
                sys.stdout.write(f.read().decode(errors="replace")[-2000:])
        wrong = check_tree(os.path.join(root, "game"), self.entries)
        shutil.rmtree(root, ignore_errors=True)
        return {"wall": wall, "cpu": cpu + server_cpu, "server": server_cpu, "peak": peak[0], "code": code,
                "wrong": wrong}

    def range_plan(self, name, segments, source):
        """The inflater's description of some (index, segment) pairs; source(index, segment)
        gives where the segment's bytes are read: a path ("-" for standard input) and the
        offset of the range in it."""
        described = []
        for index, seg in segments:
            path, offset = source(index, seg)
            described.append({"source": path, "offset": offset, "start": seg["start"], "length": seg["length"],
                              "files": [[e[0], e[3], e[4]] for e in seg["files"]]})
        plan = os.path.join(self.work, "plans", name + ".json")
        os.makedirs(os.path.dirname(plan), exist_ok=True)
        with open(plan, "w") as f:
            json.dump({"segments": described}, f)
        return plan

    def url(self, seg):
        return "%sgame/%s/qx_game.qxpkg" % (self.base, seg["folder"])

    def curl_streamed(self):
        """curl with three connections on the dispatcher's segments, in its order, each range
        piped into a zlib inflater that writes the files as their bytes arrive."""
        out_root = os.path.join(self.work, "curl_streamed")
        shutil.rmtree(out_root, ignore_errors=True)
        os.makedirs(out_root)
        jobs = []
        for index, seg in enumerate(self.segments):
            plan = self.range_plan("stream%05d" % index, [(index, seg)], lambda i, s: ("-", 0))
            command = "set -o pipefail; curl -s -S --fail -r %d-%d '%s' | python3 '%s' '%s' --out '%s'" % (
                seg["start"], seg["start"] + seg["length"] - 1, self.url(seg), INFLATER, plan, out_root)
            jobs.append(command)
        results = []
        lock = threading.Lock()

        def worker():
            while True:
                with lock:
                    if not jobs:
                        return
                    command = jobs.pop(0)
                results.append(run_child(["bash", "-c", command]))

        began = time.monotonic()
        with PeakOfDescendants() as peak:
            threads = [threading.Thread(target=worker) for _ in range(CONNECTIONS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        wall = time.monotonic() - began
        failed = sum(1 for r in results if r[0] != 0)
        wrong = check_tree(out_root, self.entries)
        shutil.rmtree(out_root, ignore_errors=True)
        return {"wall": wall, "cpu": sum(r[2] for r in results), "peak": peak.peak, "code": failed, "wrong": wrong}

    def curl_then_inflate(self):
        """The older reference: every range downloaded to a file first (curl -Z, three at a
        time), then unpacked."""
        parts = os.path.join(self.work, "curl_parts")
        out_root = os.path.join(self.work, "curl_then")
        for folder in (parts, out_root):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        config = os.path.join(self.work, "curl.conf")
        with open(config, "w") as f:
            for index, seg in enumerate(self.segments):
                f.write('url = "%s"\n' % self.url(seg))
                f.write('range = "%d-%d"\n' % (seg["start"], seg["start"] + seg["length"] - 1))
                f.write('output = "%s/seg%05d"\n' % (parts, index))
                # Without "next" the last range would apply to every address.
                if index + 1 < len(self.segments):
                    f.write("next\n")
        plan = self.range_plan("then", list(enumerate(self.segments)), lambda i, s: ("%s/seg%05d" % (parts, i), 0))
        with PeakOfDescendants() as peak:
            fetch = run_child(["curl", "-s", "-S", "--fail", "-Z", "--parallel-max", str(CONNECTIONS), "-K", config])
            unpack = run_child(["python3", INFLATER, plan, "--out", out_root])
        wrong = check_tree(out_root, self.entries)
        shutil.rmtree(out_root, ignore_errors=True)
        shutil.rmtree(parts, ignore_errors=True)
        return {"wall": fetch[1] + unpack[1], "cpu": fetch[2] + unpack[2], "peak": peak.peak,
                "code": fetch[0] | unpack[0], "wrong": wrong}

    def floor(self, cores):
        """zlib inflate of every range, nothing else: the package data files are read from the
        page cache and the unpacked bytes thrown away; the ranges are shared out over `cores`
        processes, largest first."""
        groups = [[] for _ in range(cores)]
        loads = [0] * cores
        for index, seg in sorted(enumerate(self.segments), key=lambda item: -item[1]["length"]):
            least = loads.index(min(loads))
            groups[least].append((index, seg))
            loads[least] += seg["length"]
        plans = [self.range_plan("floor%d-%d" % (cores, n), group, lambda i, s: (self.package_file(s), s["start"]))
                 for n, group in enumerate(groups)]
        cpu = 0.0
        code = 0
        began = time.monotonic()
        with PeakOfDescendants() as peak:
            procs = [subprocess.Popen(["python3", INFLATER, plan, "--discard"]) for plan in plans]
            for proc in procs:
                _, status, usage = os.wait4(proc.pid, 0)
                proc.returncode = os.waitstatus_to_exitcode(status)
                cpu += usage.ru_utime + usage.ru_stime
                code |= proc.returncode
        return {"wall": time.monotonic() - began, "cpu": cpu, "peak": peak.peak, "code": code, "wrong": 0}

    def package_file(self, seg):
        return os.path.join(self.served, "game", seg["folder"], "qx_game.qxpkg")

    def installs(self, updaters, rounds):
        variants = [(label, (lambda exe=exe: self.engine(exe))) for label, exe in updaters]
        # The shipped build on the same tree whose lines carry only their MD5 (the configuration as
        # packed before the b2: and n: fields): what checking BLAKE2b-256 instead of MD5 changes.
        variants.insert(1, (updaters[0][0] + ", MD5 lines", lambda: self.engine(updaters[0][1], self.md5_address)))
        variants += [("curl | zlib streamed, 3 connections", self.curl_streamed),
                     ("curl, then inflate", self.curl_then_inflate),
                     ("floor: inflate alone, 1 core", lambda: self.floor(1)),
                     ("floor: inflate alone, 2 cores", lambda: self.floor(2))]
        # The package data files in the page cache, as the floor and nginx read them.
        for folder in sorted({seg["folder"] for seg in self.segments}):
            with open(self.package_file({"folder": folder}), "rb") as f:
                while f.read(1 << 24):
                    pass
        results = {label: [] for label, _ in variants}
        for round_number in range(rounds):
            # Alternate the order, so that no variant always runs after the same one.
            order = variants if round_number % 2 == 0 else list(reversed(variants))
            for label, run in order:
                result = run()
                results[label].append(result)
                print("  round %d: %-48s %6.2f s%s" % (round_number + 1, label, result["wall"],
                      "" if result["code"] == 0 and result["wrong"] == 0 else
                      "  (exit %d, %d files wrong)" % (result["code"], result["wrong"])), flush=True)
        reference_rows = results["curl | zlib streamed, 3 connections"]
        reference = statistics.median(r["wall"] for r in reference_rows)
        mb = self.package / 1e6
        print()
        print("fresh install, medians of %d alternating rounds (%.1f MiB of package in %d ranges, %d files):" %
              (rounds, self.package / 1048576, len(self.segments), len(self.entries)))
        print("| variant | wall time | MB/s of package | CPU time | peak memory | ratio to curl \\| zlib streamed "
              "| the same, round by round |")
        print("|---|---|---|---|---|---|---|")
        medians = {}
        for label, _ in variants:
            rows = results[label]
            wall = statistics.median(r["wall"] for r in rows)
            cpu = statistics.median(r["cpu"] for r in rows)
            peak = max(r["peak"] for r in rows) / 1024
            medians[label] = wall
            extra = ""
            if "server" in rows[0]:
                extra = " (wine server %.2f s)" % statistics.median(r["server"] for r in rows)
            bad = sum(r["wrong"] for r in rows) + sum(1 for r in rows if r["code"] != 0)
            # Against the reference of the same round: the machine's other load changes less within a
            # round than from one round to another.
            ratios = [r["wall"] / ref["wall"] for r, ref in zip(rows, reference_rows)]
            print("| %s | %.2f s (%.2f-%.2f) | %.1f | %.2f s%s | %.1f MiB | %.2f | %.2f (%.2f-%.2f) |%s" % (
                label, wall, min(r["wall"] for r in rows), max(r["wall"] for r in rows), mb / wall, cpu, extra,
                peak, wall / reference, statistics.median(ratios), min(ratios), max(ratios),
                "" if bad == 0 else " %d runs failed or wrong" % bad))
        print("(wall and CPU time: medians, with the fastest and slowest round; the last column: the median of "
              "each round's ratio; peak memory: the updater's own process (as shipped, without debug sections), for curl and the inflaters every "
              "process running at once, summed)")
        # A build "X, no Y" left out Y: the difference to build X is what Y costs.
        for label, wall in medians.items():
            base, _, left_out = label.partition(", no ")
            if left_out and base in medians:
                cost = medians[base] - wall
                print("cost of the %s: %.2f s of the %.2f s of %s, %.1f %%, %.2f ms per file" %
                      (left_out, cost, medians[base], base, 100.0 * cost / medians[base],
                       1000.0 * cost / len(self.entries)))

    # Progress cadence -------------------------------------------------------------------------

    def cadence_run(self, exe, rate_kib, seconds):
        root = os.path.join(self.work, "cadence_root")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        address = "%srate%dk/game/config/qx_config.txt" % (self.base, rate_kib)
        proc = subprocess.Popen([self.args.wine_run, exe, winpath(root), winpath(root), address, "--every-progress"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        times = []

        def read():
            for line in proc.stdout:
                if line.startswith(PROGRESS_STATE):
                    times.append(time.monotonic())

        reader = threading.Thread(target=read)
        reader.start()
        deadline = time.monotonic() + seconds + 30
        while time.monotonic() < deadline and proc.poll() is None and (not times or time.monotonic() < times[0] + seconds):
            time.sleep(0.05)
        # Only what this run started: the updater and whatever it started in its own session.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        reader.join()
        shutil.rmtree(root, ignore_errors=True)
        if not times:
            return 0.0, float("inf")
        end = times[0] + seconds
        window = [t for t in times if t <= end] + [end]
        gaps = [b - a for a, b in zip(window, window[1:])]
        return (len(window) - 2) / seconds, max(gaps)

    def cadence(self, updaters, seconds):
        print()
        print("progress cadence: nginx limit_rate per connection, %d connections, the first %d s of progress "
              "(qxupdate --every-progress):" % (CONNECTIONS, seconds))
        print("| variant | per connection | updates per second | longest gap between updates |")
        print("|---|---|---|---|")
        for rate in (32, 256):
            for label, exe in updaters:
                per_second, gap = self.cadence_run(exe, rate, seconds)
                print("| %s | %d KiB/s | %.1f | %.2f s |" % (label, rate, per_second, gap), flush=True)

    # Manifest comparison ----------------------------------------------------------------------

    def manifest(self, exe, sizes, rounds):
        """qxupdate on an installed game that is already current: it reads version.txt, fetches
        the configuration, checks it, finds every file present and compares them, and ends."""
        root = os.path.join(self.work, "manifest_root")
        shutil.rmtree(root, ignore_errors=True)
        largest = max(sizes)
        names = ["d%03d\\f%06d.bin" % (i % 1000, i) for i in range(largest)]
        for name in names:
            path = os.path.join(root, "game", *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
        digests = [hashlib.md5(name.encode()).hexdigest().upper() for name in names]

        def publish(count):
            chosen = sorted(range(count), key=lambda i: names[i])
            config = "".join("%s=%s=1=%d=10=game\r\n" % (names[i], digests[i], 10 * i) for i in chosen)
            version = "".join("%s=%s\r\n" % (names[i], digests[i]) for i in chosen)
            folder = os.path.join(self.served, "manifest%d" % count, "config")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "qx_config.txt"), "w", newline="") as f:
                f.write(config)
            self.sign(os.path.join(folder, "qx_config.txt"))
            return version

        versions = {count: publish(count) for count in [1] + list(sizes)}
        times = {count: [] for count in versions}
        for round_number in range(rounds):
            order = sorted(versions) if round_number % 2 == 0 else sorted(versions, reverse=True)
            for count in order:
                with open(os.path.join(root, "version.txt"), "w", newline="") as f:
                    f.write(versions[count])
                address = "%smanifest%d/config/qx_config.txt" % (self.base, count)
                code, wall, _ = run_child([self.args.wine_run, exe, winpath(root), winpath(root), address])
                if code != 0:
                    print("  qxupdate ended with %d on %d entries" % (code, count))
                times[count].append(wall)
        base = statistics.median(times[1])
        print()
        print("comparison of a configuration with an installed game that is current (qxupdate, median of %d "
              "alternating rounds, less its run on a 1-entry configuration, %.2f s):" % (rounds, base))
        print("| entries | qxupdate | comparison | per entry | Python dicts + os.path.exists (the same work) |")
        print("|---|---|---|---|---|")
        for count in sizes:
            wall = statistics.median(times[count])
            began = time.monotonic()
            self.compare_in_python(os.path.join(self.served, "manifest%d" % count, "config", "qx_config.txt"),
                                   versions[count], os.path.join(root, "game"))
            python = time.monotonic() - began
            print("| %d | %.2f s | %.2f s | %.1f us | %.2f s |" % (count, wall, wall - base,
                                                                   1e6 * (wall - base) / count, python))
        shutil.rmtree(root, ignore_errors=True)

    @staticmethod
    def compare_in_python(config_path, version_text, game):
        with open(config_path, "rb") as f:
            wanted = {}
            for line in f.read().decode("utf-8").split("\r\n"):
                if line:
                    fields = line.split("=")
                    wanted[fields[0]] = fields[1]
        installed = {}
        for line in version_text.split("\r\n"):
            if line:
                name, md5 = line.split("=")
                installed[name] = md5 if os.path.exists(os.path.join(game, *name.split("\\"))) else ""
        fetch = [n for n, md5 in wanted.items() if installed.get(n) != md5]
        remove = [n for n in installed if n not in wanted]
        return fetch, remove

    # Setup ------------------------------------------------------------------------------------

    def prepare(self):
        source = os.path.join(self.work, "source")
        count, raw = make_game(source, self.args.mib * 1024 * 1024, self.args.files)
        self.served = os.path.join(self.work, "www")
        pack = subprocess.run([self.args.wine_run, self.args.qxpack, winpath(source), "-",
                               winpath(os.path.join(self.served, "game")), self.base + "game"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if pack.returncode != 0:
            sys.exit("qxpack failed:\n" + pack.stdout.decode(errors="replace"))
        shutil.rmtree(source, ignore_errors=True)
        self.address = self.base + "game/config/qx_config.txt"
        config = os.path.join(self.served, "game", "config", "qx_config.txt")
        with open(config, encoding="utf-8", newline="") as f:
            lines = f.read().splitlines()
        with open(os.path.join(self.served, "game", "config", "md5_lines.txt"), "w", encoding="utf-8", newline="") as f:
            f.write("".join("=".join(line.split("=")[:6]) + "\r\n" for line in lines if line))
        self.md5_address = self.base + "game/config/md5_lines.txt"
        self.sign(config)
        self.sign(os.path.join(self.served, "game", "config", "md5_lines.txt"))
        self.entries = read_config(os.path.join(self.served, "game", "config", "qx_config.txt"))
        self.segments = merged_segments(self.entries)
        self.package = sum(e[4] for e in self.entries)
        print("game: %d files, %.1f MiB; package %.1f MiB in %d folders; %d merged ranges" %
              (count, raw / 1048576, self.package / 1048576, len({e[2] for e in self.entries}), len(self.segments)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", required=True)
    parser.add_argument("--prefix", required=True, help="the Wine prefix the updaters run in")
    parser.add_argument("--mib", type=int, default=512)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cadence-seconds", type=int, default=8)
    parser.add_argument("--manifest-entries", default="25000,50000,100000")
    parser.add_argument("--qxpack", required=True)
    parser.add_argument("--qxsign", required=True)
    parser.add_argument("--secret", required=True, help="the development key every build here carries")
    parser.add_argument("--updater", action="append", default=[], help="LABEL=EXE; the first is the shipped build")
    parser.add_argument("--cadence-updater", action="append", default=[], help="LABEL=EXE")
    parser.add_argument("--wine-run", required=True)
    args = parser.parse_args()

    bench = Bench(args)
    bench.prepare()
    updaters = [tuple(u.split("=", 1)) for u in args.updater]
    bench.installs(updaters, args.rounds)
    if args.cadence_seconds > 0:
        bench.cadence([tuple(u.split("=", 1)) for u in args.cadence_updater], args.cadence_seconds)
    sizes = [int(n) for n in args.manifest_entries.split(",") if n]
    if sizes:
        bench.manifest(updaters[0][1], sizes, args.rounds)


if __name__ == "__main__":
    main()
