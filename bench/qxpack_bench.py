#!/usr/bin/env python3
"""Benchmark of packing a release with qxpack.exe (under Wine), on the synthetic game of
cdn_update_bench.py (about 2,000 files, 512 MiB):

- a full pack on one thread and on every core, checked to give the same bytes;
- an incremental pack of the same game with one file of each hundred changed (--previous);
- qxpack --verify of the full tree;
- the yardstick: gzip -6 and pigz -6 (on every core) over the same files, as one stream.
Each in `--rounds` rounds that alternate them; medians of wall time, CPU time and peak memory
(qxpack: its own process, Wine's loader included; gzip and pigz: the largest of the pipeline).

    bench/qxpack_bench.sh [--mib 512] [--files 2000] [--rounds 3] [--work /tmp/trovan-pack-bench]
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cdn_update_bench import make_game, run_child, watch_peak, winpath  # noqa: E402


def tree_files(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def same_trees(a, b):
    files = tree_files(a)
    if files != tree_files(b):
        return False
    return all(filecmp.cmp(os.path.join(a, f), os.path.join(b, f), shallow=False) for f in files)


def size_of(root, names=None):
    return sum(os.path.getsize(os.path.join(root, f)) for f in (names or tree_files(root)))


class PackBench:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.source = os.path.join(self.work, "game")
        self.changed = os.path.join(self.work, "game-changed")
        self.results = {}

    def qxpack(self, label, arguments, output_name):
        peak = [0]
        log = os.path.join(self.work, output_name + ".log")
        code, wall, cpu = run_child([self.args.wine_run, self.args.qxpack] + arguments, output=log, peak=peak)
        if code != 0:
            sys.exit("%s failed (%d):\n%s" % (label, code, open(log, errors="replace").read()))
        self.results.setdefault(label, []).append((wall, cpu, peak[0]))

    def compressor(self, label, command):
        """The files in name order, as one stream, through `command` (its own process: its CPU
        time and its peak resident size, polled as for qxpack)."""
        began = time.monotonic()
        feeder = subprocess.Popen("xargs cat < %s/files.list" % self.work, shell=True, stdout=subprocess.PIPE)
        proc = subprocess.Popen(command, stdin=feeder.stdout, stdout=subprocess.DEVNULL)
        feeder.stdout.close()
        peak = [0]
        stop = threading.Event()
        watcher = threading.Thread(target=watch_peak, args=(proc.pid, stop, peak))
        watcher.start()
        _, status, usage = os.wait4(proc.pid, 0)
        stop.set()
        watcher.join()
        feeder.wait()
        if os.waitstatus_to_exitcode(status) != 0 or feeder.returncode != 0:
            sys.exit("%s failed" % label)
        self.results.setdefault(label, []).append((time.monotonic() - began, usage.ru_utime + usage.ru_stime, peak[0]))

    def prepare(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        count, raw = make_game(self.source, self.args.mib * 1024 * 1024, self.args.files)
        self.raw = raw
        # The next release: one file of each hundred changed (a few bytes appended), the rest
        # the same files (hard links: no second copy on disk).
        files = tree_files(self.source)
        changed = 0
        for index, name in enumerate(files):
            target = os.path.join(self.changed, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if index % 100 == 50:
                shutil.copyfile(os.path.join(self.source, name), target)
                with open(target, "ab") as out:
                    out.write(b"the next release\n")
                changed += 1
            else:
                os.link(os.path.join(self.source, name), target)
        self.changed_count = changed
        with open(os.path.join(self.work, "files.list"), "w") as out:
            out.write("\n".join(os.path.join(self.source, f) for f in files) + "\n")
        # Every file read once, so that every run finds them in the page cache.
        subprocess.run("xargs cat < %s/files.list > /dev/null" % self.work, shell=True, check=True)
        print("game: %d files, %.1f MiB; next release changes %d files" % (count, raw / 1048576, changed), flush=True)

    def round(self, number):
        cores = os.cpu_count() or 1
        one = os.path.join(self.work, "tree-1")
        every = os.path.join(self.work, "tree-%d" % cores)
        for tree in (one, every):
            shutil.rmtree(tree, ignore_errors=True)
        self.qxpack("qxpack full, 1 thread", [winpath(self.source), "-", winpath(one), "http://cdn/pc",
                                             "--threads", "1"], "full-1")
        self.qxpack("qxpack full, %d threads" % cores, [winpath(self.source), "-", winpath(every), "http://cdn/pc",
                                                        "--threads", str(cores)], "full-n")
        if not same_trees(one, every):
            sys.exit("the trees packed on 1 and on %d threads differ" % cores)
        self.package = size_of(every)
        self.compressor("gzip -6, one stream", ["gzip", "-6"])
        self.compressor("pigz -6 -p %d, one stream" % cores, ["pigz", "-6", "-p", str(cores)])
        name = "r%d.txt" % (number + 2)
        self.qxpack("qxpack incremental (1 in 100 changed), %d threads" % cores,
                    [winpath(self.changed), "-", winpath(every), "http://cdn/pc", "--previous", "config\\qx_config.txt",
                     "--config-file", name], "incremental")
        added = [f for f in tree_files(every) if f.startswith("r%d-" % (number + 2))]
        self.added = size_of(every, added)
        self.qxpack("qxpack --verify (both releases)", ["--verify", winpath(every)], "verify")

    def report(self):
        print("\n%-52s %9s %9s %11s %9s" % ("", "wall s", "CPU s", "peak MiB", "MiB/s"))
        for label, runs in self.results.items():
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            peak = statistics.median(r[2] for r in runs) / 1024
            print("%-52s %9.2f %9.2f %11.1f %9.1f" % (label, wall, cpu, peak, self.raw / 1048576 / wall))
        print("\nmedians of %d rounds; game %.1f MiB, package %.1f MiB; the incremental release added %.2f MiB "
              "of package files" % (len(next(iter(self.results.values()))), self.raw / 1048576,
                                    self.package / 1048576, self.added / 1048576))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", default="/tmp/trovan-pack-bench")
    parser.add_argument("--mib", type=int, default=512)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--qxpack", required=True)
    parser.add_argument("--wine-run", required=True)
    args = parser.parse_args()
    bench = PackBench(args)
    bench.prepare()
    for number in range(args.rounds):
        bench.round(number)
        print("round %d done" % (number + 1), flush=True)
    bench.report()
    shutil.rmtree(bench.work, ignore_errors=True)


if __name__ == "__main__":
    main()
