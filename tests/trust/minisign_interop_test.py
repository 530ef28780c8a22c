#!/usr/bin/env python3
"""qxsign.exe and minisign, the independent tool whose file formats the release statement uses,
both ways: minisign accepts what qxsign.exe signs, with a key qxsign.exe made (encrypted and not),
and qxsign.exe accepts what minisign signs, with minisign's own key (encrypted and not) and the
release statement as its trusted comment.

    minisign_interop_test.py QXSIGN.exe MINISIGN [unittest options]

qxsign.exe runs under Wine (scripts/wine-run, in the prefix WINEPREFIX names), minisign on the host.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
WINE_RUN = os.path.join(REPO, "scripts", "wine-run")
QXSIGN = None
MINISIGN = None
PASSPHRASE = "interop passphrase"
CONFIGURATION = (b"zorn_game.exe=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\n"
                 b"launcher.exe=4A8A08F09D37B73795649038408B5F33=launcher=0=25=launcher\r\n")


def qxsign(*arguments):
    result = subprocess.run([WINE_RUN, QXSIGN] + list(arguments), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=300)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def minisign(arguments, password=None):
    # minisign reads the password from its standard input when that is not a terminal.
    result = subprocess.run([MINISIGN] + arguments, input=(password + "\n").encode() if password else b"",
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def statement(serial, length):
    now = int(time.time())
    return ("release=1 package=com.koltra.zorn.pc.flash channel=100008 serial=%d issued=%d expires=%d length=%d"
            % (serial, now, now + 7 * 86400, length))


class Interop(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="minisign-interop.")
        self.config = os.path.join(self.folder, "qx_config.txt")
        with open(self.config, "wb") as f:
            f.write(CONFIGURATION)
        with open(os.path.join(self.folder, "passphrase.txt"), "w") as f:
            f.write(PASSPHRASE + "\n")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_minisign_accepts_what_qxsign_signs(self):
        for encrypted in (False, True):
            with self.subTest(encrypted=encrypted):
                secret, public = self.path("qx%d.key" % encrypted), self.path("qx%d.pub" % encrypted)
                keygen = ["keygen", "--secret", secret, "--public", public]
                sign = ["sign", "--secret", secret, "--channel", "100008", "--serial", "7", "--any-serial"]
                if encrypted:
                    keygen += ["--passphrase-file", self.path("passphrase.txt")]
                    sign += ["--passphrase-file", self.path("passphrase.txt")]
                else:
                    keygen += ["--no-passphrase"]
                code, output = qxsign(*keygen)
                self.assertEqual(code, 0, output)
                code, output = qxsign(*(sign + [self.config]))
                self.assertEqual(code, 0, output)
                code, output = minisign(["-V", "-p", public, "-m", self.config])
                self.assertEqual(code, 0, output)
                self.assertIn("Trusted comment: release=1 package=com.koltra.zorn.pc.flash channel=100008 serial=7 ",
                              output)
                self.assertIn(" length=%d" % len(CONFIGURATION), output)
                # minisign also signs with the secret key qxsign.exe wrote, and reads its password.
                code, output = minisign(["-S", "-s", secret, "-m", self.config, "-x", self.path("by-minisign.sig"),
                                         "-t", statement(8, len(CONFIGURATION))],
                                        password=PASSPHRASE if encrypted else None)
                self.assertEqual(code, 0, output)
                # And a changed byte is refused by minisign as well.
                changed = self.path("changed.txt")
                with open(changed, "wb") as f:
                    f.write(CONFIGURATION.replace(b"0CC175B9", b"0CC175B8"))
                code, output = minisign(["-V", "-p", public, "-m", changed, "-x", self.config + ".minisig"])
                self.assertNotEqual(code, 0, output)

    def test_qxsign_accepts_what_minisign_signs(self):
        for encrypted in (False, True):
            with self.subTest(encrypted=encrypted):
                secret, public = self.path("m%d.key" % encrypted), self.path("m%d.pub" % encrypted)
                options = ["-G", "-p", public, "-s", secret] + ([] if encrypted else ["-W"])
                # -G asks for the password twice.
                code, output = minisign(options, password=(PASSPHRASE + "\n" + PASSPHRASE) if encrypted else None)
                self.assertEqual(code, 0, output)
                code, output = minisign(["-S", "-s", secret, "-m", self.config, "-t", statement(3, len(CONFIGURATION))],
                                        password=PASSPHRASE if encrypted else None)
                self.assertEqual(code, 0, output)
                code, output = qxsign("verify", "--public", public, self.config)
                self.assertEqual(code, 0, output)
                self.assertIn("serial 3", output)
                # minisign's own default comment is not a release statement: refused.
                code, output = minisign(["-S", "-s", secret, "-m", self.config],
                                        password=PASSPHRASE if encrypted else None)
                self.assertEqual(code, 0, output)
                code, output = qxsign("verify", "--public", public, self.config)
                self.assertEqual(code, 2, output)
                self.assertIn("trusted comment is not a release statement", output)
                # qxsign.exe signs with minisign's secret key, and minisign accepts the result.
                sign = ["sign", "--secret", secret, "--serial", "4", "--any-serial", self.config]
                if encrypted:
                    sign[1:1] = ["--passphrase-file", self.path("passphrase.txt")]
                code, output = qxsign(*sign)
                self.assertEqual(code, 0, output)
                code, output = minisign(["-V", "-p", public, "-m", self.config])
                self.assertEqual(code, 0, output)
                self.assertIn("serial=4", output)


if __name__ == "__main__":
    QXSIGN, MINISIGN = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
