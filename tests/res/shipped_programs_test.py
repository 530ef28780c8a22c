#!/usr/bin/env python3
"""The shipped launcher.exe and entrance.exe hold none of the variables their test builds read
(launcher-test-hooks.exe, entrance-test-hooks.exe): a player's environment cannot shorten their
waits, trace them or end them at a kill point. The names are looked for as the programs would
hold them, as ASCII and as UTF-16; the test builds must hold them, or the search finds nothing.
Usage: shipped_programs_test.py BUILD_BIN"""
import os
import sys

PREFIXES = ("LAUNCHER_TEST_", "ENTRANCE_TEST_")
PROGRAMS = [("launcher.exe", "launcher-test-hooks.exe"), ("entrance.exe", "entrance-test-hooks.exe")]


def test_names_in(path):
    with open(path, "rb") as f:
        image = f.read()
    return [prefix for prefix in PREFIXES
            if prefix.encode("ascii") in image or prefix.encode("utf-16-le") in image]


def main():
    bin_dir = sys.argv[1]
    failures = []
    for shipped, test_build in PROGRAMS:
        found = test_names_in(os.path.join(bin_dir, shipped))
        if found:
            failures.append("%s holds test variables: %r" % (shipped, found))
        if not test_names_in(os.path.join(bin_dir, test_build)):
            failures.append("%s holds no test variable: the search cannot be right" % test_build)
        print("%s: %r; %s: %r" % (shipped, found, test_build, test_names_in(os.path.join(bin_dir, test_build))))
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
