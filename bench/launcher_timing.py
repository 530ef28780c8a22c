#!/usr/bin/env python3
"""The launcher's own timing, for cdn_update_bench.sh: the real launcher.exe under Wine in the
session the launcher's window tests use (tests/support/launcher_session.py: a network namespace
of its own for the notice service on the fixed port 8001, a private wine server, nginx as the
CDN, window-probe looking from outside).

- start-up: from the start of the process to its first visible top-level window, over several
  starts, beside Wine's own notepad started the same way (what any program pays under Wine);
- the bar timer: full-speed installs of the benchmark's package (served from --package), with
  every tick of the foreground's 50 ms bar timer recorded as the user-interface thread takes it
  (window-probe's timer hook); the longest gap between two ticks while the install runs.

Needs root and unshare (the notice port is fixed) and an X display: DISPLAY, else an Xvfb of its
own, stopped at the end.
Usage: launcher_timing.py --bin BUILD_BIN --package PACKAGE_FOLDER [--starts 5] [--installs 3]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "launcher"))
from launcher_session import STATUS_LABEL, Session, in_namespace, namespaces_available, run, wait_for, winpath  # noqa: E402
from launcher_tests import GAME_UPDATE, READY, login_arguments  # noqa: E402

BAR_TIMER = 50000          # the foreground's progress bar timer
BAR_PERIOD_MS = 50
START_GOAL_S = 0.5         # the window on screen within this of the start
GAP_GOAL_MS = 100          # no longer gap between two bar ticks during an install
INSTALL_TIMEOUT_S = 900
NOTEPAD = "C:\\windows\\system32\\notepad.exe"


def namespace_programs(marker):
    """Linux process ids of this namespace's programs whose command line holds `marker` (case
    ignored): the programs this session started, and nothing outside it."""
    own = os.readlink("/proc/self/ns/mnt")
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            if os.readlink("/proc/%s/ns/mnt" % pid) != own:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
        except OSError:
            continue
        if marker.lower() in line.lower():
            found.append(int(pid))
    return found


def end_programs(marker):
    for pid in namespace_programs(marker):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def time_to_window(session, exe, cmdline, directory, env):
    """Seconds from asking for the start to the first visible top-level window of the process."""
    began = time.monotonic()
    pid = session.probe.ask(cmd="start", exe=exe, cmdline=cmdline, dir=directory, env=env)["pid"]
    wait_for(lambda: session.probe.ask(cmd="shown", pid=pid)["shown"], "a window of %s" % exe, pause=0.005)
    return time.monotonic() - began


def start_up(session, starts):
    """The launcher (ended as soon as its window shows) and notepad, alternating; the first
    start of each is a warm-up and not counted."""
    launcher_times, notepad_times = [], []
    for number in range(starts + 1):
        folder = session.folder("start-%d" % number)
        path = session.install_launcher(folder)
        exe = session.winpath(path)
        seconds = time_to_window(session, exe, '"%s" %s' % (exe, login_arguments()), session.winpath(folder),
                                 {"TROVAN_TEXT_RECORD": winpath(os.path.join(session.work, "start-%d.texts" % number))})
        end_programs("start-%d\\launcher.exe" % number)
        if number > 0:
            launcher_times.append(seconds)
        seconds = time_to_window(session, NOTEPAD, "notepad.exe", "", {})
        end_programs("notepad.exe")
        if number > 0:
            notepad_times.append(seconds)
    return launcher_times, notepad_times


def bar_ticks(session, number):
    """One install of the package (served under bench/) into a folder of its own: the bar timer's
    ticks (tick count in ms, performance counter in us), the texts set on the launcher's windows,
    and the install's first and last tick count. The launcher and the installed game are gone
    afterwards."""
    session.answer_notice({"PCPackageURL": session.cdn_url + "bench/config/qx_config.txt"})
    record = os.path.join(session.work, "timers-%d.jsonl" % number)
    folder = session.folder("install-%d" % number)
    launcher = session.launcher(session.install_launcher(folder), login_arguments(),
                                env={"TROVAN_TIMER_RECORD": winpath(record)})
    launcher.wait_status(lambda text: text == READY, "the install to end", INSTALL_TIMEOUT_S)
    end_programs("install-%d\\launcher.exe" % number)
    texts = launcher.texts()
    began = next(t["tick"] for t in texts if t["text"] == GAME_UPDATE)
    ended = next(t["tick"] for t in texts if t["text"] == READY)
    with open(record, encoding="utf-8") as f:
        ticks = [json.loads(line) for line in f.read().splitlines() if line.endswith("}")]
    shutil.rmtree(folder, ignore_errors=True)
    return [t for t in ticks if t["timer"] == BAR_TIMER], texts, began, ended


def report_ticks(number, ticks, texts, began, ended):
    """Prints one install's ticks; gives its longest gap (ms)."""
    # The ticks of the install, with the last one before it and the first one after it: a gap
    # that spans its start or end counts too.
    before = [t for t in ticks if t["tick"] < began][-1:]
    after = [t for t in ticks if t["tick"] > ended][:1]
    during = before + [t for t in ticks if began <= t["tick"] <= ended] + after
    gaps = []
    for first, second in zip(during, during[1:]):
        shown = [t["text"] for t in texts if t["id"] == STATUS_LABEL and t["tick"] <= first["tick"]]
        gaps.append(((second["us"] - first["us"]) / 1000.0, first["tick"] - began, shown[-1] if shown else ""))
    longest = max(gaps)[0] if gaps else float("inf")
    intervals = sorted(g[0] for g in gaps)
    print("  install %d: %.1f s from the first to the last status of the install, %d ticks" % (
        number, (ended - began) / 1000.0, len(during)))
    if intervals:
        print("    interval median %.1f ms, 99th percentile %.1f ms, longest %.1f ms; %d gaps over %d ms" % (
            statistics.median(intervals), intervals[int(0.99 * (len(intervals) - 1))], longest,
            sum(1 for g in intervals if g > GAP_GOAL_MS), GAP_GOAL_MS))
        print("    the longest gaps (ms into the install, the status shown before them):")
        for gap, at, text in sorted(gaps, reverse=True)[:3]:
            print("      %.1f ms at %d ms: %s" % (gap, at, text))
    return longest


def measure(args):
    with Session(args.bin) as session:
        session.probe.ask(cmd="hook", timers=True)
        launcher_times, notepad_times = start_up(session, args.starts)
        print()
        print("launcher start-up: from the process start to its first visible window, %d starts after one "
              "not counted:" % args.starts)
        print("  launcher.exe: median %.3f s (%.3f-%.3f); Wine's notepad started the same way: median %.3f s "
              "(%.3f-%.3f)" % (statistics.median(launcher_times), min(launcher_times), max(launcher_times),
                               statistics.median(notepad_times), min(notepad_times), max(notepad_times)))
        os.symlink(os.path.abspath(args.package), os.path.join(session.cdn_root, "bench"))
        print("bar timer (every %d ms) during full-speed installs of the package:" % BAR_PERIOD_MS)
        longest = [report_ticks(number, *bar_ticks(session, number)) for number in range(1, args.installs + 1)]
        start = statistics.median(launcher_times)
        print()
        print("| launcher goal | figure | met |")
        print("|---|---|---|")
        print("| window on screen within %.1f s of the start | %.3f s (notepad %.3f s) | %s |" % (
            START_GOAL_S, start, statistics.median(notepad_times),
            "yes" if start <= START_GOAL_S else "no, by %.3f s" % (start - START_GOAL_S)))
        print("| no gap over %d ms between bar ticks during an install | longest of each install: %s ms | %s |" % (
            GAP_GOAL_MS, ", ".join("%.1f" % gap for gap in longest),
            "yes" if max(longest) <= GAP_GOAL_MS else "no, by %.1f ms" % (max(longest) - GAP_GOAL_MS)))
    return 0


def with_display(action):
    """Runs action() with an X display: DISPLAY when set, else an Xvfb of its own."""
    if os.environ.get("DISPLAY"):
        return action()
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten",
                             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        os.environ["DISPLAY"] = ":" + numbers.readline().strip()
    try:
        return action()
    finally:
        xvfb.terminate()
        xvfb.wait(20)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--package", required=True, help="a packed game's folder (its config/ and data)")
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--installs", type=int, default=3)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    if not in_namespace() and not namespaces_available():
        print("launcher: not measured: its notice service needs the fixed port 8001 in a network namespace "
              "of its own (root and unshare)")
        return 0
    return with_display(lambda: run(lambda: measure(args)))


if __name__ == "__main__":
    sys.exit(main())
