"""The real qxupdate.exe against a private nginx serving a tree written by another packer
(foreign_packer_tree.py): every file it lists right installed, the lines no launcher can use
left out and named, nothing asked for that cannot be asked for, no installed file deleted on
the word of a configuration with lines left out, and a second run that fetches nothing.

    foreign_packer_test.py QXUPDATE_EXE [unittest arguments]
"""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "wine-session"))
from wine_session import WINE_RUN, start_nginx, winpath  # noqa: E402

import foreign_packer_tree  # noqa: E402

QXUPDATE = None


def md5(data):
    return hashlib.md5(data).hexdigest()


def game_path(root, name):
    return os.path.join(root, "game", *name.split("\\"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def version_entries(root):
    """name -> digest of version.txt."""
    entries = {}
    for line in read(os.path.join(root, "version.txt")).decode("utf-8").split("\r\n"):
        if line:
            name, digest = line.split("=", 1)
            entries[name] = digest
    return entries


class ForeignPackerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="foreign-packer-")
        cdn = os.path.join(self.folder, "cdn")
        os.makedirs(cdn)
        self.port, self.nginx_pid = start_nginx(cdn)
        self.access_log = os.path.join(cdn, "access.log")
        self.tree = foreign_packer_tree.write_tree(os.path.join(cdn, "www"))
        # Signed as its publisher signs it, beside each configuration: this build refuses an
        # unsigned one (sign-release.exe, the development key the build carries).
        for config in ("qx_config.txt", "damaged.txt"):
            path = os.path.join(cdn, "www", "foreign", "config", config)
            signed = subprocess.run([WINE_RUN, os.path.join(os.path.dirname(QXUPDATE), "sign-release.exe"),
                                     winpath(path)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(signed.returncode, 0, signed.stdout.decode("utf-8", "replace"))
        self.root = os.path.join(self.folder, "install") + "/"
        os.makedirs(os.path.join(self.root, "game"))

    def tearDown(self):
        try:
            os.kill(self.nginx_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)

    def update(self, config):
        url = "http://127.0.0.1:%d/%s" % (self.port, config)
        run = subprocess.run([WINE_RUN, QXUPDATE, winpath(self.root), winpath(self.root), url, "--every-progress"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        return run.returncode, run.stdout.decode("utf-8", "replace")

    def requests(self):
        """(path, Range header) of every request nginx answered so far."""
        if not os.path.exists(self.access_log):
            return []
        out = []
        for line in read(self.access_log).decode("utf-8", "replace").splitlines():
            fields = line.split("|")
            out.append((fields[0].split("?")[0], fields[1]))
        return out

    def test_installs_every_file_right_and_a_second_run_fetches_nothing(self):
        tree = self.tree
        # Installed before: a game file the new list does not name, and the launcher file the
        # list names in capitals, current.
        stale = b"a file of the release before"
        os.makedirs(os.path.join(self.root, "game", "old"))
        with open(os.path.join(self.root, "game", "old", "stale.txt"), "wb") as f:
            f.write(stale)
        with open(os.path.join(self.root, "version.txt"), "wb") as f:
            f.write(("old\\stale.txt=%s\r\n" % md5(stale)).encode())
        launcher = tree["launcher"]
        with open(os.path.join(self.root, "launcher_manifest.txt"), "wb") as f:
            f.write(("%s=%s\r\n" % (launcher["name"], md5(launcher["data"]))).encode())

        code, output = self.update(tree["config"])
        self.assertEqual(code, 0, output)
        # The lines left out are counted and the first few shown.
        self.assertIn("6 ProgressServerCompareEnd skippedLines=%d entries=14" % tree["skipped_lines"], output)
        for shown in ["  skipped line 1 (fewer than two fields): # written by another packer 3.2",
                      "  skipped line 6 (blank): ", "  skipped line 7 (blank):    "]:
            self.assertIn(shown + "\r\n", output)
        self.assertEqual(output.count("  skipped line "), 5, output)

        listed = version_entries(self.root)
        for name, data in tree["game"].items():
            with self.subTest(name=name):
                self.assertEqual(read(game_path(self.root, name)), data)
                self.assertEqual(listed.get(name), md5(data))
        # Lines were left out: the list may have named the stale file, which therefore stays,
        # on disk and in the record.
        self.assertEqual(read(os.path.join(self.root, "game", "old", "stale.txt")), stale)
        self.assertEqual(listed.get("old\\stale.txt"), md5(stale))
        self.assertEqual(set(listed), set(tree["game"]) | {"old\\stale.txt"})
        # The launcher file is no game file, and the unsafe name reached nothing.
        self.assertFalse(os.path.exists(os.path.join(self.root, "game", launcher["name"])))
        self.assertFalse(os.path.exists(os.path.join(self.root, "outside.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "outside.txt")))

        asked = self.requests()
        # The range that cannot be asked for never was; the whole package file went without a
        # Range header; the ranges past 2 and 4 GiB went as they stand.
        self.assertFalse([r for r in asked if tree["never_folder"] in r[0]], asked)
        whole = [r for r in asked if tree["whole_folder"] in r[0]]
        self.assertEqual(len(whole), 1, asked)
        self.assertIn(whole[0][1], ("", "-"))
        ranges = " ".join(r[1] for r in asked)
        self.assertIn("bytes=2147495", ranges)
        self.assertIn("bytes=4294968", ranges)

        # Started again: the list is read the same way and nothing is fetched.
        before = len(asked)
        code, output = self.update(tree["config"])
        self.assertEqual(code, 0, output)
        self.assertNotIn("7 ProgressDownloadSizeKnown", output)
        self.assertNotIn("11 ProgressGameUpdateBegin", output)
        self.assertIn("19 ProgressResourcesReady", output)
        again = self.requests()[before:]
        self.assertEqual([r for r in again if "/config/" not in r[0]], [], again)
        self.assertEqual(version_entries(self.root), listed)

    def test_a_damaged_gzip_member_is_never_installed(self):
        code, output = self.update(self.tree["damaged_config"])
        self.assertEqual(code, 6, output)
        self.assertIn("12 ProgressServerLoadFailed", output)
        self.assertFalse(os.path.exists(game_path(self.root, "damaged.bin")))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    QXUPDATE = sys.argv.pop(1)
    unittest.main()
