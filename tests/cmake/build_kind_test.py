#!/usr/bin/env python3
"""Which builds may call themselves release builds: the build-kind check (cmake/TrovanBuildKind.cmake)
run with each setting, and once the real configuration of the project with TROVAN_RELEASE=ON
and the default notice host, which must stop before anything is generated.
Usage: build_kind_test.py SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
CHECK = os.path.join(SOURCE, "tests", "cmake", "build_kind_check.cmake")

# (settings, configures, what it says)
CASES = [
    ({}, True, "Development build: its launchers ask the notice service at '127.0.0.1'"),
    ({"TROVAN_NOTICE_HOST": "localhost"}, True, "Development build: its launchers ask"),
    ({"TROVAN_NOTICE_HOST": "notice.example.com"}, True, "Development build (TROVAN_RELEASE is OFF)"),
    ({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": "notice.example.com"}, True,
     "Release build: notice service at notice.example.com"),
    ({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": "203.0.113.7"}, True, "Release build"),
    ({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": "notice.example.com", "TROVAN_PUBLISHER_KEY": "/k/pub.key"},
     True, "Release build"),
    ({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": "notice.example.com", "TROVAN_PUBLISHER_KEY": ""},
     False, "needs the publisher's public key"),
]
for host in ["", "127.0.0.1", "127.9.8.7", "127.1", "localhost", "LocalHost.", "game.localhost", "::1", "[::1]",
             "0:0:0:0:0:0:0:1", "0.0.0.0", "::ffff:127.0.0.1"]:
    CASES.append(({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": host}, False, "needs the notice service's host"))
# The home page: an example page in a development build, none in a release build unless named,
# and never anything but an http(s) address.
CASES += [
    ({}, True, "Development build: the home page button opens https://example.com/"),
    ({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": "notice.example.com"}, True,
     "Release build without TROVAN_HOME_PAGE: the launcher's home page button does nothing"),
    ({"TROVAN_RELEASE": "ON", "TROVAN_NOTICE_HOST": "notice.example.com", "TROVAN_HOME_PAGE": "https://zorn.example.com/"},
     True, "The home page button opens https://zorn.example.com/"),
    ({"TROVAN_HOME_PAGE": "HTTP://zorn.example.com:8080/news?id=1"}, True, "The home page button opens"),
]
for page in ["iexplore.exe", "file:///C:/Windows/notepad.exe", "javascript:alert(1)", "ftp://zorn.example.com/",
             "https://", "https://user@evil.example/", "C:\\Games\\page.html", "https://a.example/ b"]:
    CASES.append(({"TROVAN_HOME_PAGE": page}, False, "TROVAN_HOME_PAGE must be an http or https address"))


def run_check(settings):
    command = ["cmake"] + ["-D%s=%s" % item for item in settings.items()] + ["-P", CHECK]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return done.returncode, " ".join(done.stdout.decode("utf-8", "replace").split())


failures = []
for settings, configures, says in CASES:
    code, output = run_check(settings)
    if (code == 0) != configures or says not in output:
        failures.append("%r: exit %d, said %r" % (settings, code, output))

# The project itself: a release build with the default host stops at configure time.
build = tempfile.mkdtemp(prefix="trovan-release-")
try:
    done = subprocess.run(["cmake", "--preset", "default", "-B", build, "-DTROVAN_RELEASE=ON"], cwd=SOURCE,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = " ".join(done.stdout.decode("utf-8", "replace").split())
    if done.returncode == 0 or "needs the notice service's host" not in output:
        failures.append("the project configured a release build asking 127.0.0.1: %r" % output[-600:])
    if os.path.exists(os.path.join(build, "build.ninja")) or os.path.exists(os.path.join(build, "Makefile")):
        failures.append("a refused release build was generated all the same")
finally:
    shutil.rmtree(build, ignore_errors=True)

for failure in failures:
    print("FAILED:", failure)
total = len(CASES) + 1
print("%d passed, %d failed" % (total - len(failures), len(failures)))
sys.exit(1 if failures else 0)
