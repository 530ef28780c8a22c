#!/usr/bin/env python3
"""The launcher's whole job on the screen, for people to watch (scripts/demo runs it after the
build): a sample game and launcher v1 installed; a new launcher version and new game files
published with qxpack.exe to nginx and signed with qxsign.exe; the notice service answering on
127.0.0.1:8001; the real launcher.exe verifying the release and updating itself; the entrance
checking the update against the signed release, installing it and starting the launcher again
with the same login; the CDN serving a changed game file, which the new launcher refuses with its
box; the real file back and the new launcher downloading the game files with its speed line; and
the sample game showing the login it received. A screenshot at every stage goes into the folder
given; at the end it prints each stage with what was checked.

Usage: launcher_demo.py --bin BUILD_BIN --dev-key DIR --shots DIR   (on an X display: DISPLAY set)
  --dev-key: the development build's key folder (dev.key, dev.pub), whose key the build carries

Port 8001 is the launcher's fixed notice port. As root with unshare the demo runs in a network
namespace of its own (its own loopback and wine server), so nothing else on the machine is in
the way; otherwise it uses the machine's loopback and stops with a clear message when 8001 is
taken. It stops everything it started.
"""
import argparse
import base64
import hashlib
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "wine-session"))
import wine_display_settings  # noqa: E402
from wine_session import (WINE_RUN, Failure, Probe, check, click_window_at, end_session,  # noqa: E402
                          in_namespace, private_wine_server, read_text_record, rerun_in_namespace,
                          save_crop, start_nginx, wait_for, winpath)

NOTICE_SERVICE = os.path.join(SOURCE, "tools", "notice-service", "notice_service.py")
NOTICE_PORT = 8001
KiB = 1024
MiB = 1024 * KiB

# The player's login as a web page hands it over.
LOGIN = {"token": "a3F9+kQ/x2Zm=", "source": "web", "sid": "7", "fcext": "demo"}

# Control ids of the launcher's windows and boxes.
STATUS_LABEL = 1006
BOX_TEXT = 1010
BOX_FIRST = 1008

LAUNCHER_LOADING = "加载Launcher资源中,请耐心等待..."
LAUNCHER_UPDATED = "Launcher更新完成,准备重启Launcher!"
RESTARTED = "重启Launcher成功"
GAME_UPDATE = "美女指挥官正在为您调配游戏资源..."
SPEED_PREFIX = "资源更新中,速度:"
READY = "资源更新完成,准备启动游戏."
GAME_FILE_FAILED_PREFIX = "加载服务器资源失败_Code:"
# The game file the CDN serves changed in the refused stage, and what it serves instead.
TAMPERED_FILE = "data\\maps\\map_2.pak"
TAMPERED_TEXT = b"PAK\x00 not the publisher's map: the attacker's bytes\r\n"
SAMPLE_GAME_TITLE = "Zorn 示例游戏"
WM_CLOSE = 0x0010
SETTLE_SECONDS = 1.0
# Between the two pictures of the game download: long enough for the bar to move on.
BAR_MOVES_SECONDS = 3.0


def md5_hex(data):
    return hashlib.md5(data).hexdigest().upper()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_manifest(path, files):
    """A manifest (version.txt, launcher_manifest.txt): name=md5 lines, names with backslashes."""
    write(path, "".join("%s=%s\r\n" % (name, md5_hex(files[name])) for name in sorted(files)).encode("utf-8"))


def read_manifest(path):
    with open(path, encoding="utf-8-sig") as f:
        return dict(line.split("=")[:2] for line in f.read().splitlines() if line.count("=") >= 1)


def config_line(config_path, name):
    """The fields of the configuration line of a file."""
    with open(config_path, encoding="utf-8-sig") as f:
        for line in f.read().splitlines():
            fields = [field for field in line.split("=") if field]
            if fields and fields[0] == name:
                return fields
    raise Failure("no line for %s in %s" % (name, config_path))


def gzip_member_of_length(content, length):
    """A whole gzip member that inflates to `content` and is exactly `length` bytes long: the
    header's comment field takes up what the compressed data leaves, so it fits the byte range
    of the member it stands in for."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    deflated = compressor.compress(content) + compressor.flush()
    trailer = (zlib.crc32(content) & 0xFFFFFFFF).to_bytes(4, "little") + len(content).to_bytes(4, "little")
    # ID1 ID2, deflate, FCOMMENT, no time, no extra flags, unknown system; the comment ends in a zero.
    header = b"\x1f\x8b\x08\x10\x00\x00\x00\x00\x00\xff"
    padding = length - len(header) - len(deflated) - len(trailer) - 1
    check(padding >= 0, "the changed content does not fit the member's %d bytes" % length)
    return header + b"x" * padding + b"\x00" + deflated + trailer


def union(one, other):
    """The smallest rectangle (x, y, w, h) holding both."""
    left, top = min(one[0], other[0]), min(one[1], other[1])
    right, bottom = max(one[0] + one[2], other[0] + other[2]), max(one[1] + one[3], other[1] + other[3])
    return left, top, right - left, bottom - top


def shown_name(text):
    return "whose text starts " + GAME_FILE_FAILED_PREFIX if callable(text) else text


def port_taken(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return True
    return False



class Demo:
    def __init__(self, bin_dir, dev_key, shots):
        self.bin = bin_dir
        self.dev_key = dev_key
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="zorn-demo-")
        os.chmod(self.work, 0o755)
        self.report = []
        self.children = []
        self.nginx_pid = None
        self.probe = None
        self.shot_count = 0
        self.record = os.path.join(self.work, "launcher.texts")
        self.game_pid = None

    # --- what the demo prints ------------------------------------------------------------------

    def stage(self, title):
        print("== " + title, flush=True)
        self.report.append((title, []))

    def checked(self, text):
        print("   " + text, flush=True)
        self.report[-1][1].append(text)

    def shot(self, name, rect, margin=20):
        self.shot_count += 1
        path = os.path.join(self.shots, "%02d_%s.png" % (self.shot_count, name))
        save_crop(path, rect, margin)
        self.checked("screenshot " + os.path.basename(path))

    # --- servers ---------------------------------------------------------------------------------

    def start_cdn(self):
        cdn = os.path.join(self.work, "cdn")
        os.makedirs(cdn)
        port, self.nginx_pid = start_nginx(cdn)
        self.cdn_root = os.path.join(cdn, "www")
        return "http://127.0.0.1:%d/" % port

    def start_notice_service(self, package_url):
        port_file = os.path.join(self.work, "notice.port")
        self.notice_requests = os.path.join(self.work, "notice.requests")
        proc = subprocess.Popen([sys.executable, NOTICE_SERVICE, "--package-url", package_url,
                                 "--port", str(NOTICE_PORT), "--port-file", port_file,
                                 "--requests-file", self.notice_requests],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(proc)
        wait_for(lambda: os.path.exists(port_file) or proc.poll() is not None, "the notice service to start")
        check(proc.poll() is None, "the notice service did not start: port %d is taken" % NOTICE_PORT)

    def notice_request_count(self):
        if not os.path.exists(self.notice_requests):
            return 0
        with open(self.notice_requests, encoding="utf-8") as f:
            return sum(1 for line in f if line.strip())

    def stop(self):
        if self.probe:
            if self.game_pid and not in_namespace():
                for window in self.windows(self.game_pid):
                    self.probe.ask(cmd="post", hwnd=window["hwnd"], msg=WM_CLOSE, wparam=0, lparam=0)
        end_session(self.probe, self.children, [self.nginx_pid] if self.nginx_pid else [])
        shutil.rmtree(self.work, ignore_errors=True)

    # --- the launcher's windows, from outside -------------------------------------------------

    def windows(self, pid):
        return self.probe.ask(cmd="windows", pid=pid)["windows"]

    def statuses(self):
        return [t["text"] for t in read_text_record(self.record) if t["id"] == STATUS_LABEL]

    def wait_status(self, predicate, what, timeout=120, after=None):
        """The first status text (after the text `after`, when given) the predicate accepts."""
        def seen():
            texts = self.statuses()
            if after is not None:
                texts = texts[texts.index(after) + 1:] if after in texts else []
            return next((t for t in texts if predicate(t)), None)
        return wait_for(seen, lambda: "the status %s; seen %r" % (what, self.statuses()[-6:]), timeout)

    def launcher_picture(self, pid):
        """The background window's rectangle (the picture with everything on it), once shown."""
        def find():
            windows = self.windows(pid)
            foreground = next((w for w in windows if w["visible"] and
                               any(c["id"] == STATUS_LABEL for c in w["children"])), None)
            background = next((w for w in windows if foreground and w["hwnd"] == foreground["owner"]), None)
            return background["rect"] if background else None
        rect = wait_for(find, "the launcher's window")
        time.sleep(SETTLE_SECONDS)  # a layered window just shown is drawn a moment later
        return rect

    def launcher_pids(self, path):
        exe = winpath(path).lower()
        return {p["pid"] for p in self.probe.ask(cmd="processes")["processes"] if p["exe"].lower() == exe}

    def click_box_button(self, pid, text):
        """Waits for the launcher's box with this text (or whose text the function accepts) and
        gives the box and the point of its first button."""
        accepts = text if callable(text) else (lambda shown: shown == text)

        def find():
            for window in self.windows(pid):
                controls = {c["id"]: c for c in window["children"]}
                if window["visible"] and BOX_TEXT in controls and accepts(controls[BOX_TEXT]["text"]):
                    return window, controls[BOX_FIRST], controls[BOX_TEXT]["text"]
            return None
        window, button, shown = wait_for(find, "the box " + (shown_name(text)), timeout=180)
        self.box_text = shown
        x, y, w, h = button["rect"]
        return window, (x + w // 2, y + h // 2)

    def qxsign(self, *arguments):
        out = subprocess.run([WINE_RUN, os.path.join(self.bin, "qxsign.exe")] + list(arguments),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        return out.returncode, out.stdout.decode("utf-8", "replace").strip()

    # --- the stages ------------------------------------------------------------------------------

    def run(self):
        root = os.path.join(self.work, "Zorn")
        launcher = os.path.join(root, "launcher.exe")
        launcher_exe = read(os.path.join(self.bin, "launcher.exe"))
        entrance_exe = read(os.path.join(self.bin, "entrance.exe"))
        sample_game = read(os.path.join(self.bin, "sample-game.exe"))
        rng = random.Random(2026)

        self.stage("a sample game and launcher v1 installed")
        launcher_v1 = {"launcher.exe": launcher_exe, "entrance.exe": entrance_exe,
                       "launcher_skin.dat": b"launcher skin, version 1\r\n"}
        game_v1 = {"zorn_game.exe": sample_game, "data\\units.txt": "步兵 装甲 炮兵\r\n".encode("utf-8"),
                   "界面\\提示.txt": "欢迎回来，指挥官。\r\n".encode("utf-8")}
        for name, content in launcher_v1.items():
            write(os.path.join(root, name), content)
        for name, content in game_v1.items():
            write(os.path.join(root, "game", *name.split("\\")), content)
        write_manifest(os.path.join(root, "launcher_manifest.txt"), launcher_v1)
        write_manifest(os.path.join(root, "version.txt"), game_v1)
        self.checked("%s: launcher.exe, entrance.exe, launcher_skin.dat; launcher_manifest.txt lists %d files"
                     % (winpath(root), len(launcher_v1)))
        self.checked("game\\: %d files (the sample game as zorn_game.exe); version.txt lists them" % len(game_v1))

        self.stage("a new launcher version and new game files published with qxpack.exe to nginx")
        # v2 changes the launcher program itself (bytes after its image change its digest, not
        # how it runs) and its skin file; the game gets three big new files and a new tip.
        launcher_v2 = {"launcher.exe": launcher_exe + b"\r\nlauncher version 2\r\n", "entrance.exe": entrance_exe,
                       "launcher_skin.dat": b"launcher skin, version 2\r\n"}
        game_v2 = dict(game_v1)
        game_v2["界面\\提示.txt"] = "新版本：三张新地图。\r\n".encode("utf-8")
        for i in range(3):
            game_v2["data\\maps\\map_%d.pak" % (i + 1)] = rng.randbytes(2 * MiB + 512 * KiB)
        publish = os.path.join(self.work, "publish")
        for name, content in launcher_v2.items():
            write(os.path.join(publish, "launcher", name), content)
        for name, content in game_v2.items():
            write(os.path.join(publish, "game", *name.split("\\")), content)
        cdn = self.start_cdn()
        # One package data folder per 3 MiB, so the three maps come on three connections.
        out = subprocess.run([WINE_RUN, os.path.join(self.bin, "qxpack.exe"), winpath(os.path.join(publish, "game")),
                              winpath(os.path.join(publish, "launcher")), winpath(self.cdn_root), cdn + "paced",
                              "--folder-mib", "3"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
        address = next((line[len("package address: "):].strip() for line in out.splitlines()
                        if line.startswith("package address: ")), None)
        check(address, "qxpack failed: " + out)
        config_path = os.path.join(self.cdn_root, "config", "qx_config.txt")
        with open(config_path, encoding="utf-8-sig") as f:
            entries = [line.split("=") for line in f.read().splitlines() if line.count("=") >= 5]
        launcher_entries = [e for e in entries if e[5].lower() == "launcher"]
        self.checked("nginx at %s serves the tree; the game's package data at 256 KiB/s per connection" % cdn)
        self.checked("package configuration: %d game files, %d launcher files" %
                     (len(entries) - len(launcher_entries), len(launcher_entries)))
        self.checked("package address: " + address)

        self.stage("the release signed with qxsign.exe and checked before it is served")
        # The build's own development key, the one built into launcher.exe and entrance.exe. A
        # copy signs, so that the serial noted beside the key is the demo's own.
        keys = os.path.join(self.work, "keys")
        os.makedirs(keys)
        for name in ("dev.key", "dev.pub"):
            shutil.copy(os.path.join(self.dev_key, name), keys)
        code, out = self.qxsign("sign", "--secret", winpath(os.path.join(keys, "dev.key")), "--valid-days", "30",
                                winpath(config_path))
        check(code == 0, "qxsign sign: " + out)
        self.checked(out.splitlines()[0].replace(winpath(config_path), "config\\qx_config.txt"))
        with open(config_path, "rb") as f:
            self.config_digest = hashlib.blake2b(f.read(), digest_size=32).hexdigest()
        with open(config_path + ".minisig", encoding="utf-8") as f:
            comment = next(line for line in f.read().splitlines() if line.startswith("trusted comment: "))
        self.serial = next(word.split("=")[1] for word in comment.split() if word.startswith("serial="))
        self.checked("qx_config.txt.minisig beside it, signed: " + comment[len("trusted comment: "):])
        code, out = self.qxsign("verify", "--public", winpath(os.path.join(keys, "dev.pub")), winpath(config_path),
                                winpath(self.cdn_root))
        check(code == 0, "qxsign verify: " + out)
        self.checked("qxsign verify with the public key: the statement holds and every file of the tree "
                     "matches its signed line")

        self.stage("the notice service on 127.0.0.1:%d answers with the package address" % NOTICE_PORT)
        self.start_notice_service(address)
        self.checked("tools/notice-service/notice_service.py listening%s" %
                     (" (in a network namespace of the demo's own)" if in_namespace() else ""))

        # From here on the CDN serves a changed game file, until the stage that shows it refused.
        fields = config_line(config_path, TAMPERED_FILE)
        folder, start, length = (fields[2], int(fields[3]), int(fields[4])) if len(fields) > 5 else ("", 0, 0)
        self.tampered_package = os.path.join(self.cdn_root, *([folder] if folder else []), "qx_game.qxpkg")
        with open(self.tampered_package, "rb") as f:
            package = f.read()
        self.genuine_package = package
        changed = gzip_member_of_length(TAMPERED_TEXT, length)
        with open(self.tampered_package, "wb") as f:
            f.write(package[:start] + changed + package[start + length:])

        self.stage("launcher v1 starts and updates itself")
        wine_display_settings.apply()
        self.probe = Probe(self.bin)
        self.probe.ask(cmd="hook")
        entrance_argument = winpath(os.path.join(root, "entrance.exe")).replace("\\", "/")
        arguments = " ".join("%s=%s" % pair for pair in LOGIN.items()) + " ENTRANCE=" + entrance_argument
        first = self.probe.ask(cmd="start", exe=winpath(launcher), cmdline='"%s" %s' % (winpath(launcher), arguments),
                               dir=winpath(root), env={"TROVAN_TEXT_RECORD": winpath(self.record)})["pid"]
        self.checked("started as: launcher.exe " + arguments)
        picture = self.launcher_picture(first)
        self.wait_status(lambda t: t == LAUNCHER_LOADING or t == LAUNCHER_UPDATED, "of the launcher update")
        self.shot("launcher_v1_updates_itself", picture)
        box, button = self.click_box_button(first, LAUNCHER_UPDATED)
        with open(os.path.join(root, "launcher.tmp"), "rb") as f:
            flag = f.read(1)
        check(flag == b"\x01", "launcher.tmp is not complete")
        self.shot("launcher_update_done", picture)
        self.checked('"%s" shown; launcher.tmp complete (flag 0x01); the notice service was asked %d time(s)' %
                     (LAUNCHER_UPDATED, self.notice_request_count()))
        trust_file = os.path.join(root, "release_trust.txt")
        check(os.path.exists(trust_file), "the launcher kept no release_trust.txt: it did not verify the release")
        with open(trust_file, encoding="ascii") as f:
            trusted = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        check(trusted == {"serial": self.serial, "configuration": self.config_digest},
              "release_trust.txt holds %r, not the signed release (serial %s)" % (trusted, self.serial))
        self.checked("the launcher verified the release before using it: release_trust.txt records serial %s "
                     "and the configuration's BLAKE2b-256 %s...; the verified configuration and its statement "
                     "lie beside launcher.tmp for the entrance" % (self.serial, self.config_digest[:16]))
        for name in ("launcher.tmp.config", "launcher.tmp.config.minisig"):
            check(os.path.exists(os.path.join(root, name)), name + " is not beside launcher.tmp")
        click_window_at(self.probe, box["hwnd"], *button)
        wait_for(lambda: RESTARTED in self.statuses(), "the launcher to start the entrance")
        self.checked('"确定" clicked; status "%s": the entrance started with LAUNCHER_REBOOT=TRUE' % RESTARTED)

        self.stage("the entrance installs the update and starts the launcher again")
        second = wait_for(lambda: next(iter(self.launcher_pids(launcher) - {first}), None),
                          "the launcher to be started again", timeout=180)
        picture = self.launcher_picture(second)
        self.shot("launcher_v2_started_again", picture)
        wait_for(lambda: not os.path.exists(os.path.join(root, "launcher.tmp")), "launcher.tmp to be removed")
        for name, content in launcher_v2.items():
            check(read(os.path.join(root, name)) == content, name + " is not the new version")
        check(read_manifest(os.path.join(root, "launcher_manifest.txt")) ==
              {name: md5_hex(content) for name, content in launcher_v2.items()}, "launcher_manifest.txt")
        for name in ("launcher.tmp.config", "launcher.tmp.config.minisig"):
            check(not os.path.exists(os.path.join(root, name)), name + " left behind")
        self.checked("the entrance checked every file against the signed release with its own built-in key; "
                     "launcher.exe and launcher_skin.dat are version 2; launcher_manifest.txt lists them; "
                     "launcher.tmp and the release beside it removed")
        self.checked("the launcher runs again (process %d after %d), its login handed over through the "
                     "environment" % (second, first))

        self.stage("the CDN serves a changed game file: the launcher refuses it")
        box, button = self.click_box_button(second, lambda text: text.startswith(GAME_FILE_FAILED_PREFIX))
        self.shot("changed_game_file_refused", union(picture, box["rect"]))
        tampered = os.path.join(root, "game", *TAMPERED_FILE.split("\\"))
        check(not os.path.exists(tampered) or read(tampered) != TAMPERED_TEXT, "the changed file was installed")
        check(not os.path.exists(os.path.join(root, "game", "setup.exe")), "something else was installed")
        check(not self.launcher_pids(os.path.join(root, "game", "zorn_game.exe")), "the game was started")
        self.checked("the package data member of %s is a whole gzip member of the same length that inflates "
                     "to other bytes than its signed line's digests" % TAMPERED_FILE)
        self.checked('box "%s" with "重试" and "退出"; the changed file was not installed, nothing started' %
                     self.box_text)
        with open(self.tampered_package, "wb") as f:
            f.write(self.genuine_package)
        self.checked("the real package data put back on the CDN")
        click_window_at(self.probe, box["hwnd"], *button)
        self.checked('"重试" clicked: the launcher starts over from the notice request')

        self.stage("the new launcher downloads the game files")
        # The files the refused batch brought are recorded; the real map is fetched again.
        self.wait_status(lambda t: t.startswith(SPEED_PREFIX) and "/" in t.split("(")[-1], "a speed line with sizes",
                         after=self.box_text)
        self.shot("game_download", picture)
        time.sleep(BAR_MOVES_SECONDS)
        if READY not in self.statuses():
            self.shot("game_download_later", picture)
        speed_lines = [t for t in self.statuses()[self.statuses().index(RESTARTED):] if t.startswith(SPEED_PREFIX)]
        self.checked("%d speed lines so far, the last \"%s\"" % (len(speed_lines), speed_lines[-1]))
        wait_for(lambda: READY in self.statuses(), "the game files", timeout=180)
        installed = read_manifest(os.path.join(root, "version.txt"))
        for name, content in game_v2.items():
            check(read(os.path.join(root, "game", *name.split("\\"))) == content, name + " differs")
            check(installed.get(name) == md5_hex(content), "version.txt: " + name)
        check(self.notice_request_count() == 3, "%d notice requests" % self.notice_request_count())
        self.checked("%d game files as published, version.txt lists them; the notice service was asked "
                     "three times: by launcher v1, by v2, and by v2 again after \"重试\"" % len(game_v2))

        self.stage("the sample game starts with the player's login")
        game = os.path.join(root, "game", "zorn_game.exe")
        self.game_pid = wait_for(lambda: next(iter(self.launcher_pids(game)), None), "the game to start")
        window = wait_for(lambda: next((w for w in self.windows(self.game_pid)
                                        if w["visible"] and w["text"] == SAMPLE_GAME_TITLE), None),
                          "the sample game's window")
        time.sleep(SETTLE_SECONDS)
        self.shot("sample_game", window["rect"], 8)
        shown = "\n".join(c["text"] for c in window["children"])
        login_line = next(part for part in shown.split() if part.startswith("LOGIN_DATA="))
        decoded = base64.b64decode(login_line[len("LOGIN_DATA="):]).decode("ascii")
        expected = "token=%(token)s,sid=%(sid)s,source=%(source)s,fcext=%(fcext)s" % LOGIN
        check(decoded == expected, "LOGIN_DATA decodes to %r, expected %r" % (decoded, expected))
        for key in ("token", "source", "sid", "fcext"):
            check(LOGIN[key] in shown, "the game does not show " + key)
        self.checked("started in game\\ by the launcher v2; LOGIN_DATA decodes to \"%s\", the login "
                     "launcher v1 was given" % decoded)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--dev-key", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    rerun_in_namespace()
    if in_namespace():
        private_wine_server()
    elif port_taken(NOTICE_PORT):
        print("The demo needs loopback port %d (the launcher's notice port), and another program holds it.\n"
              "Stop that program, or run the demo as root (it then uses a network namespace of its own)."
              % NOTICE_PORT, file=sys.stderr)
        return 1
    os.makedirs(args.shots, exist_ok=True)
    demo = Demo(os.path.abspath(args.bin), os.path.abspath(args.dev_key), os.path.abspath(args.shots))
    started = time.monotonic()
    try:
        demo.run()
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        demo.stop()
    print()
    print("What happened (%.0f s):" % (time.monotonic() - started))
    for number, (title, lines) in enumerate(demo.report, 1):
        print("%d. %s" % (number, title))
        for line in lines:
            print("     - " + line)
    print()
    print("Screenshots: " + args.shots)
    for name in sorted(os.listdir(args.shots)):
        print("   " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
