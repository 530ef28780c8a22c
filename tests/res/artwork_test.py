#!/usr/bin/env python3
"""Runs src/res/make_artwork.py into a fresh folder and compares every picture it draws, at
every scale, byte for byte with the pictures in src/res/png: the script draws the same bytes on
every run, and the committed pictures are the ones it draws.

Usage: artwork_test.py [--checked FILE] [SCRIPT OPTIONS...]
With --checked, a pass writes to FILE a digest of everything the outcome depends on: the Python
files of src/res (the drawing script), this test, the names and bytes of the committed pictures,
the options given to the script, and the versions of Python and zlib (the compressed bytes come
from zlib). A later run that finds the same digest there passes without drawing again; any
change to one of them draws and compares everything again. Other options (such as --jobs N) go
to the script."""
import filecmp
import hashlib
import os
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "..", "src", "res")
COMMITTED = os.path.join(RES, "png")


def inputs_digest(script_options):
    """A digest of everything the drawing and the comparison depend on."""
    digest = hashlib.sha256()

    def add(label, data):
        digest.update(b"%s %d\n" % (label.encode("utf-8"), len(data)))
        digest.update(data)

    def add_file(label, path):
        with open(path, "rb") as f:
            add(label, f.read())

    add("python", sys.version.encode("utf-8"))
    add("zlib", zlib.ZLIB_RUNTIME_VERSION.encode("utf-8"))
    add("options", "\0".join(script_options).encode("utf-8"))
    add_file("test", os.path.abspath(__file__))
    for name in sorted(os.listdir(RES)):
        if name.endswith(".py"):
            add_file("script " + name, os.path.join(RES, name))
    for name in sorted(os.listdir(COMMITTED)):
        add_file("picture " + name, os.path.join(COMMITTED, name))
    return digest.hexdigest()


def read_record(path):
    try:
        with open(path, encoding="ascii") as f:
            return f.read().strip()
    except (OSError, ValueError):
        return None


def write_record(path, digest):
    """Replaces the record in one step, so that an interrupted run leaves the old one or none."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".artwork-checked-")
    try:
        with os.fdopen(fd, "w", encoding="ascii") as f:
            f.write(digest + "\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def draw_and_compare(script_options):
    """Draws every picture into a fresh folder and compares it with the committed one; gives
    the problems found and the number of pictures drawn."""
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(RES, "make_artwork.py"), "--out", out]
                       + script_options, check=True, stdout=subprocess.DEVNULL)
        drawn = sorted(os.listdir(out))
        expected = sorted(name for name in os.listdir(COMMITTED) if name.endswith(".png"))
        problems = []
        if drawn != expected:
            problems.append("drawn %s, committed %s" % (drawn, expected))
        for name in drawn:
            if name in expected and not filecmp.cmp(os.path.join(out, name),
                                                    os.path.join(COMMITTED, name), shallow=False):
                problems.append("%s differs from the committed picture" % name)
    return problems, len(drawn)


def main():
    args = sys.argv[1:]
    record = None
    if len(args) >= 2 and args[0] == "--checked":
        record, args = args[1], args[2:]
    digest = inputs_digest(args) if record else None
    if record and read_record(record) == digest:
        print("passed: the script, the pictures, Python and zlib are those of the pass recorded "
              "in %s (%s); delete it to draw again" % (record, digest))
        return 0
    problems, count = draw_and_compare(args)
    for problem in problems:
        print("FAILED: " + problem)
    if problems:
        return 1
    print("passed: %d pictures drawn the same" % count)
    # Recorded only if nothing changed while the pictures were drawn.
    if record and inputs_digest(args) == digest:
        write_record(record, digest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
