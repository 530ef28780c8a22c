#!/usr/bin/env python3
"""Unpacks merged byte ranges of a package the way a user's own tools would: reads each range
(from standard input, a downloaded part file or the package data file itself), inflates every
file's gzip member as its bytes arrive and writes the file, or throws the unpacked bytes away
(--discard: the machine's floor, inflate alone).

    inflate_ranges.py PLAN.json [--out ROOT] [--discard]

PLAN.json: {"segments": [{"source": "-" or a path, "offset": where the range starts in the
source, "start": the range's offset in the package, "length": its bytes,
"files": [[name, start, length], ...]}]} with the files in ascending order of start."""

import json
import os
import sys
import zlib

READ_BYTES = 256 * 1024


class Output:
    """One file's inflater and destination."""

    def __init__(self, root, name, discard):
        self.inflater = zlib.decompressobj(31)
        self.out = None
        if not discard:
            path = os.path.join(root, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            self.out = open(path, "wb")

    def feed(self, data):
        unpacked = self.inflater.decompress(data)
        if self.out:
            self.out.write(unpacked)

    def close(self):
        rest = self.inflater.flush()
        if self.out:
            self.out.write(rest)
            self.out.close()
        if not self.inflater.eof:
            raise SystemExit("a gzip member ended early")


def unpack_segment(segment, root, discard):
    if segment["source"] == "-":
        source = sys.stdin.buffer
    else:
        source = open(segment["source"], "rb")
        source.seek(segment["offset"])
    files = segment["files"]
    index = 0
    position = segment["start"]
    end = segment["start"] + segment["length"]
    current = None
    while position < end:
        block = source.read(min(READ_BYTES, end - position))
        if not block:
            raise SystemExit("the range ended early")
        at = 0
        while at < len(block):
            name, start, length = files[index]
            if current is None:
                current = Output(root, name, discard)
            take = min(len(block) - at, start + length - (position + at))
            current.feed(block[at:at + take])
            at += take
            if position + at == start + length:
                current.close()
                current = None
                index += 1
        position += len(block)
    if source is not sys.stdin.buffer:
        source.close()


def main():
    args = sys.argv[1:]
    discard = "--discard" in args
    root = args[args.index("--out") + 1] if "--out" in args else None
    with open(args[0]) as f:
        plan = json.load(f)
    for segment in plan["segments"]:
        unpack_segment(segment, root, discard)


if __name__ == "__main__":
    main()
