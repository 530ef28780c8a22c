#!/usr/bin/env python3
"""Runs src/res/make_artwork.py into a fresh folder and compares every picture it draws, at
every scale, byte for byte with the pictures in src/res/png: the script draws the same bytes on
every run, and the committed pictures are the ones it draws."""
import filecmp
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.join(HERE, "..", "..", "src", "res")


def main():
    # Options (such as --jobs N) go to the script.
    committed = os.path.join(RES, "png")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(RES, "make_artwork.py"), "--out", out]
                       + sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
        drawn = sorted(os.listdir(out))
        expected = sorted(name for name in os.listdir(committed) if name.endswith(".png"))
        problems = []
        if drawn != expected:
            problems.append("drawn %s, committed %s" % (drawn, expected))
        for name in drawn:
            if name in expected and not filecmp.cmp(os.path.join(out, name),
                                                    os.path.join(committed, name), shallow=False):
                problems.append("%s differs from the committed picture" % name)
    for problem in problems:
        print("FAILED: " + problem)
    if not problems:
        print("passed: %d pictures drawn the same" % len(drawn))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
