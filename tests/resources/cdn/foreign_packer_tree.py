"""Writes a CDN tree the way another packer writes one, not the way qxpack does: a byte order
mark, mixed line ends, blank lines and comments, extra fields, categories in any case or none, a
name listed twice, lower-case digests, a range that is stored plain rather than compressed, a
whole package file as one entry (range start -1), ranges past 2 GiB and past 4 GiB (in a sparse
package file), a Chinese name, and lines no launcher can use (no digest, no range to ask for, an
unsafe name). Used by foreign_packer_test.py; run on its own it writes a tree and prints what it
holds:

    python3 foreign_packer_tree.py OUTPUT_FOLDER
"""
import gzip
import hashlib
import json
import os
import sys

GIB = 1 << 30


def md5(data):
    return hashlib.md5(data).hexdigest()  # lower case, as this packer writes it


def content(seed, size):
    """Bytes that do not compress much, the same for the same seed."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(b"%d/%d" % (seed, counter)).digest()
        counter += 1
    return bytes(out[:size])


class PackageFile:
    """One folder's qx_game.qxpkg: ranges placed where the packer puts them."""

    def __init__(self, folder):
        self.folder = folder
        self.parts = []  # (offset, bytes)
        self.end = 0

    def add(self, data, at=None):
        offset = self.end if at is None else at
        self.parts.append((offset, data))
        self.end = max(self.end, offset + len(data))
        return offset, len(data)

    def write(self, root):
        path = os.path.join(root, self.folder, "qx_game.qxpkg")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            # Ranges far into the file leave a hole: the file stays sparse on disk.
            f.truncate(self.end)
            for offset, data in self.parts:
                f.seek(offset)
                f.write(data)


def gz(data):
    return gzip.compress(data, compresslevel=6, mtime=0)


def write_tree(root, tree="foreign"):
    """Writes ROOT/TREE; gives a description: the configuration's address path, the game files
    (name -> bytes) every launcher must install, the launcher file that is listed as current in
    launcher_manifest.txt, the lines left out, the folder no request may reach, and a second
    configuration of the same tree whose one entry is a damaged gzip member."""
    base = os.path.join(root, tree)
    packages = {name: PackageFile(name) for name in ("1", "big", "whole", "never")}
    game = {}
    lines = []

    def entry(name, data, folder, stored, fields_after=(), line_end="\r\n", digest=None):
        offset, length = packages[folder].add(stored)
        fields = [name, digest or md5(data), folder, str(offset), str(length)] + list(fields_after)
        lines.append("=".join(fields) + line_end)
        return offset, length

    # Line ends of every kind, comments and blank lines between the entries.
    lines.append("# written by another packer 3.2\r\n")
    for i, category in enumerate(["game", "GAME", "Game", None]):
        name = "data\\part%d.bin" % i
        game[name] = content(i, 30000 + i * 1000)
        entry(name, game[name], "1", gz(game[name]), [category] if category else [],
              line_end=["\r\n", "\n", "\r", "\r\n"][i])
    lines.append("\r\n")
    lines.append("   \r\n")
    # Further fields after the category, as newer packers write them.
    game["extra.txt"] = b"extra fields follow the category\r\n" * 40
    entry("extra.txt", game["extra.txt"], "1", gz(game["extra.txt"]),
          ["game", "b2:" + hashlib.blake2b(game["extra.txt"], digest_size=32).hexdigest(),
           "n:%d" % len(game["extra.txt"])])
    # A range stored as it stands, not compressed.
    game["plain.dat"] = content(20, 5000)
    entry("plain.dat", game["plain.dat"], "1", game["plain.dat"])
    # A Chinese name in a Chinese folder.
    chinese = "\u8bf4\u660e\\\u8bfb\u6211.txt"
    game[chinese] = "\u6b22\u8fce\u6765\u5230\u6e38\u620f\r\n".encode("utf-8") * 20
    entry(chinese, game[chinese], "1", gz(game[chinese]), ["game"])
    # One name twice: the first line is the one used; the second points at other bytes.
    game["dup.txt"] = b"the first line of this name wins\r\n" * 10
    entry("dup.txt", game["dup.txt"], "1", gz(game["dup.txt"]))
    other = b"the second line of a name is ignored\r\n" * 10
    entry("dup.txt", other, "1", gz(other))
    # A name alone, a line without a digest, and a line whose range cannot be asked for.
    lines.append("readme.txt\n")
    nodigest = content(30, 100)
    offset, length = packages["1"].add(gz(nodigest))
    lines.append("nodigest.bin=latest=1=%d=%d\r\n" % (offset, length))
    never = content(31, 100)
    packages["never"].add(gz(never))
    lines.append("never.bin=%s=never=0=0\r\n" % md5(never))
    # An unsafe name: never written anywhere.
    outside = b"outside the game folder"
    entry("..\\outside.txt", outside, "1", gz(outside))
    # Ranges past 2 GiB and past 4 GiB of one package file.
    game["big\\past2g.bin"] = content(40, 70000)
    offset, length = packages["big"].add(gz(game["big\\past2g.bin"]), at=2 * GIB + 12345)
    lines.append("big\\past2g.bin=%s=big=%d=%d=game\r\n" % (md5(game["big\\past2g.bin"]), offset, length))
    game["big\\past4g.bin"] = content(41, 90000)
    offset, length = packages["big"].add(gz(game["big\\past4g.bin"]), at=4 * GIB + 777)
    lines.append("big\\past4g.bin=%s=big=%d=%d\r\n" % (md5(game["big\\past4g.bin"]), offset, length))
    # The whole package file of a folder is one file: range start -1.
    game["whole.pak"] = content(50, 64000)
    packages["whole"].add(gz(game["whole.pak"]))
    lines.append("whole.pak=%s=whole=-1=%d=game\r\n" % (md5(game["whole.pak"]), packages["whole"].end))
    # A launcher file in capitals, current in launcher_manifest.txt: not a game file.
    launcher = {"name": "launcher_extra.dll", "data": b"launcher part"}
    entry(launcher["name"], launcher["data"], "1", gz(launcher["data"]), ["LAUNCHER"])
    lines.append("# end\r\n")

    for package in packages.values():
        package.write(base)
    config = os.path.join(base, "config", "qx_config.txt")
    os.makedirs(os.path.dirname(config), exist_ok=True)
    with open(config, "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(lines).encode("utf-8"))

    # A damaged gzip member: its bytes inflate to nothing that matches.
    damaged_data = content(60, 20000)
    member = bytearray(gz(damaged_data))
    member[len(member) // 2] ^= 0xFF
    offset, length = packages["1"].add(bytes(member))
    packages["1"].write(base)
    with open(os.path.join(base, "config", "damaged.txt"), "wb") as f:
        f.write(("damaged.bin=%s=1=%d=%d\r\n" % (md5(damaged_data), offset, length)).encode("utf-8"))

    skipped = sum(1 for line in lines if line.strip() == "" or line.startswith("#")) + 3
    return {
        "config": tree + "/config/qx_config.txt",
        "damaged_config": tree + "/config/damaged.txt",
        "game": game,
        "launcher": launcher,
        "skipped_lines": skipped,
        "never_folder": tree + "/never/",
        "whole_folder": tree + "/whole/",
    }


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    described = write_tree(sys.argv[1])
    described["game"] = {name: {"bytes": len(data), "md5": md5(data)} for name, data in described["game"].items()}
    described["launcher"] = {"name": described["launcher"]["name"], "md5": md5(described["launcher"]["data"])}
    print(json.dumps(described, indent=2, ensure_ascii=False))
