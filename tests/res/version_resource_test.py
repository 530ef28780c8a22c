#!/usr/bin/env python3
"""The version resources of the built launcher.exe and entrance.exe, read from the files as a
support desk's tools would (tests/support/pe_version.py): file and product version are the
build's TROVAN_VERSION, with a product name and a description of each program's own. The
version the launcher sends with its notice request is checked by the launcher window tests
(launcher_tests.py), against this same resource.
Usage: version_resource_test.py BUILD_BIN EXPECTED_VERSION"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pe_version import read_version  # noqa: E402

PROGRAMS = [("launcher.exe", "Zorn launcher"),
            ("launcher-test-hooks.exe", "Zorn launcher"),
            ("entrance.exe", "Zorn launcher entrance (installs launcher updates)"),
            ("entrance-test-hooks.exe", "Zorn launcher entrance (installs launcher updates)")]


def main():
    bin_dir, expected = sys.argv[1], sys.argv[2]
    failures = []
    for name, description in PROGRAMS:
        version = read_version(os.path.join(bin_dir, name))
        if version is None:
            failures.append("%s has no version resource" % name)
            continue
        strings = version["strings"]
        wanted = {"file": expected, "product": expected}
        got = {"file": version["file"], "product": version["product"]}
        if got != wanted:
            failures.append("%s: versions %r, expected %r" % (name, got, wanted))
        for key, value in (("FileVersion", expected), ("ProductVersion", expected), ("ProductName", "Zorn"),
                           ("FileDescription", description), ("OriginalFilename", name.replace("-test-hooks", ""))):
            if strings.get(key) != value:
                failures.append("%s: %s is %r, expected %r" % (name, key, strings.get(key), value))
        print("%s: file version %s, product version %s, %r" % (name, version["file"], version["product"], strings))
    # The reader itself, on the fixture whose file version (1.2.3.4) and product version
    # (9.8.7.6) differ in every part.
    fixture = read_version(os.path.join(bin_dir, "resources_versioned_fixture.exe"))
    if fixture is None or (fixture["file"], fixture["product"]) != ("1.2.3.4", "9.8.7.6"):
        failures.append("the fixture reads as %r" % fixture)
    # A program without a version resource reads as none (the game stub has none).
    if read_version(os.path.join(bin_dir, "zorn_game_stub.exe")) is not None:
        failures.append("zorn_game_stub.exe read as having a version resource")
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
