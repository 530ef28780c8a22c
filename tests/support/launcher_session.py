"""Runs the real launcher.exe under Wine for window tests, the way a player's machine would: a
notice service on the launcher's fixed port 8001 (the fault server), a CDN (a private nginx), the
game stub as the game, and window-probe.exe to look at the launcher's windows from outside and to
record every text set on them, in order.

Port 8001 is fixed, so every session gets a network namespace of its own when the machine allows
it (root and unshare): run() starts the caller again inside `unshare -m -n`, with loopback up and
a private wine server for the test prefix, whose programs are killed outright at the end
(tools/wine-session/wine_session.py, which the demo uses too), and, when asked, an Xvfb of its
own, so that such tests run beside each other and beside the other window tests. Without
namespaces the session uses the shared server, display and port 8001 of the machine, which the
tests' CTest resource locks keep to one test at a time.

Everything waits by polling with generous time-outs; a slow machine makes tests slower, never
red.
"""
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
FAULT_SERVER = os.path.join(SOURCE, "tools", "fault-server", "fault_server.py")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tools", "wine-session"))
import wine_display_settings  # noqa: E402
from nginx_notice import NoticeNginx  # noqa: E402
from wine_session import (TIMEOUT, WINE_RUN, Failure, Probe, check, end_session,  # noqa: E402,F401
                          in_namespace, namespaces_available, private_wine_server, read_text_record,
                          rerun_in_namespace, start_nginx, wait_for, wine_prefix, winpath,
                          click_window_at)

NOTICE_PORT = 8001
# The network share a session can offer (Session(network_share=True)).
SHARE_SERVER = "fileserver"
SHARE_NAME = "share"
SHARE_UNC = "\\\\%s\\%s" % (SHARE_SERVER, SHARE_NAME)
SKIPPED = 77  # the CTest skip code of these tests
# The environment that makes the launcher's test build (install_launcher(test_hooks=True)) pause
# a tenth of a second between attempts instead of five seconds; the attempts are as many.
QUICK_ATTEMPTS = {"LAUNCHER_TEST_ATTEMPT_PAUSE_MS": "100"}

# Control ids of the launcher's windows and of the message boxes.
STATUS_LABEL = 1006
TIPS_LABEL = 1009
MINIMIZE_BUTTON = 1007
CLOSE_BUTTON = 1008
BOX_TEXT = 1010
BOX_FIRST = 1008
BOX_SECOND = 1009

# How each way of ending the launcher shows from outside. The launcher ends with exit code 0
# whatever the reason; what tells the reasons apart is what it showed last and what it started.
# Two end without a box: after the last status line (nothing asked afterwards) the entrance or
# the game was started.
READY_STATUS = "资源更新完成,准备启动游戏."
RESTARTED_STATUS = "重启Launcher成功"
# The others end right after a box: the reason is read off the last box the launcher showed.
NOTICE_FAILURES = ("无法完成游戏资源更新，未配置更新地址!", "无法完成游戏资源更新，解析失败!",
                   "无法完成游戏资源更新，请求失败!")
UPDATE_ERRORS = ("比对服务器资源失败!", "获取服务器资源失败!", "解压服务器资源失败!", "加载Launcher资源失败!",
                 "删除本地缓存资源后重试")
with open(os.path.join(HERE, "encouragements.txt"), encoding="utf-8") as _f:
    ENCOURAGEMENTS = [line.rstrip("\n") for line in _f if line.strip()]
BOX_ENDINGS = [
    ("NoticeQuit", lambda text: text in NOTICE_FAILURES),
    ("UpdateErrorQuit", lambda text: text in UPDATE_ERRORS or text.startswith("加载服务器资源失败_Code:")),
    ("DiskSpaceUnknown", lambda text: text == "无法完成下载，没有成功获取磁盘大小!"),
    ("DiskSpaceDeclined", lambda text: "磁盘空间不足，无法完成此次更新" in text),
    ("GameStartFailed", lambda text: text.startswith("启动失败，错误代码:")),
    ("RestartFailed", lambda text: text == "重启Launcher失败，参数错误"),
    ("PlayerClosed", lambda text: text in ENCOURAGEMENTS),
]


def sign_release(bin_folder, config_winpath, serial=None, issued=None, valid_days=None, package=None,
                 channel=None, unknown_key=False):
    """sign-release.exe of `bin_folder` on a configuration (its Windows path); gives the serial."""
    command = [WINE_RUN, os.path.join(bin_folder, "sign-release.exe"), config_winpath]
    for flag, value in (("--serial", serial), ("--issued", issued), ("--valid-days", valid_days),
                        ("--package", package), ("--channel", channel)):
        if value is not None:
            command += [flag, str(value)]
    if unknown_key:
        command.append("--unknown-key")
    out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = out.stdout.decode("utf-8", "replace")
    if out.returncode != 0:
        raise Failure("signing %s failed: %s" % (config_winpath, text))
    return int(text.strip().splitlines()[-1])


def run(main, own_display=False):
    """Runs main() in a namespace of its own when possible (with an X server of its own too when
    own_display is true); its return value is the exit code."""
    rerun_in_namespace(own_display)
    try:
        sys.exit(main() or 0)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)


def format_size(value):
    """The launcher's size text of a byte count (as in its speed line and disk box)."""
    if value < 1024:
        return "1 KB"
    if value < 1048576:
        return "%dKB" % ((value >> 10) + 1)
    if value < 1073741824:
        return "%.2fMB" % (value / 1048576.0)
    return "%.2fG" % (value / 1073741824.0)


def md5_hex(data):
    return hashlib.md5(data).hexdigest().upper()


class Session:
    """One test's servers, wine server and probe. Use as a context manager."""

    def __init__(self, bin_dir, small_drive_bytes=0, network_share=False, notice="fault-server"):
        """notice: "fault-server" (answers as each test tells it) or "nginx" (the block a
        publisher runs in production, started by serve_notice_from_nginx)."""
        self.bin = bin_dir
        self.work = tempfile.mkdtemp(prefix="trovan-launcher-")
        os.chmod(self.work, 0o755)
        self.children = []
        self.launchers = 0
        self.nginx_pid = None
        self.probe = None
        self.drive = None
        self.notice_nginx = None
        self.notice_log_file = None
        self.devices_bound = False
        # With network_share, a folder of the session that Windows programs reach as the share
        # SHARE_UNC ("\\fileserver\share"), as they would a file server's share: Wine looks
        # up \\server\share\ in its dosdevices\unc\server\share.
        self.share = self.folder("share") if network_share else None
        if in_namespace():
            self._private_wine_server(small_drive_bytes)
        elif small_drive_bytes or network_share:
            raise Failure("a small drive or a network share needs a namespace of its own (run as root "
                          "with unshare)")
        if notice == "fault-server":
            self._start_notice_service()
        self._start_cdn()
        # The faces the skinned texts use, in the server this session talks to.
        wine_display_settings.apply()
        self.probe = Probe(bin_dir)
        self.probe.ask(cmd="hook")

    # --- set-up -------------------------------------------------------------------------------

    def _private_wine_server(self, small_drive_bytes):
        private_wine_server()
        if not small_drive_bytes and not self.share:
            return
        # The prefix's drive folder is replaced, in this namespace only, by a copy that adds the
        # small drive or the share.
        devices = os.path.join(wine_prefix(), "dosdevices")
        private = os.path.join(self.work, "dosdevices")
        os.makedirs(private)
        for name in os.listdir(devices):
            target = os.readlink(os.path.join(devices, name))
            if not os.path.isabs(target):
                target = os.path.normpath(os.path.join(devices, target))
            os.symlink(target, os.path.join(private, name))
        if small_drive_bytes:
            # A drive T: on a tmpfs of the given size.
            self.drive = os.path.join(self.work, "drive_t")
            os.makedirs(self.drive)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % small_drive_bytes, "tmpfs",
                            self.drive], check=True)
            os.symlink(self.drive, os.path.join(private, "t:"))
        if self.share:
            server = os.path.join(private, "unc", SHARE_SERVER)
            os.makedirs(server)
            os.symlink(self.share, os.path.join(server, SHARE_NAME))
        subprocess.run(["mount", "--bind", private, devices], check=True)
        self.devices_bound = True

    def _start_notice_service(self):
        root = os.path.join(self.work, "notice")
        port_file = os.path.join(self.work, "notice.port")
        self.notice_log_file = open(os.path.join(self.work, "notice.log"), "w")
        proc = subprocess.Popen([sys.executable, FAULT_SERVER, "--root", root, "--port",
                                 str(NOTICE_PORT), "--port-file", port_file,
                                 "--exit-with-parent"], stdout=subprocess.DEVNULL,
                                stderr=self.notice_log_file)
        self.children.append(proc)
        wait_for(lambda: os.path.exists(port_file) or proc.poll() is not None,
                 "the notice service to start")
        check(proc.poll() is None, "the notice service did not start (port %d taken?)" % NOTICE_PORT)

    def _start_cdn(self):
        self.cdn_dir = os.path.join(self.work, "cdn")
        os.makedirs(self.cdn_dir)
        self.cdn_port, self.nginx_pid = start_nginx(self.cdn_dir)
        self.cdn_url = "http://127.0.0.1:%d/" % self.cdn_port
        self.cdn_root = os.path.join(self.cdn_dir, "www")

    # --- tear-down ----------------------------------------------------------------------------

    def close(self):
        end_session(self.probe, self.children, [self.nginx_pid] if self.nginx_pid else [])
        if self.notice_nginx:
            self.notice_nginx.stop()
        if self.notice_log_file:
            self.notice_log_file.close()
        if self.devices_bound:
            subprocess.run(["umount", os.path.join(wine_prefix(), "dosdevices")])
        if self.drive:
            subprocess.run(["umount", self.drive])
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the notice service -------------------------------------------------------------------

    def _control(self, method, path, body=None):
        import urllib.request
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (NOTICE_PORT, path),
                                         data=body, method=method)
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def answer_notice(self, body, times=1, hold=False):
        """The next `times` notice requests get this body (a dict becomes JSON text)."""
        text = body if isinstance(body, str) else json.dumps(body)
        rule = {"path": "/notice_upgrade", "body": text, "times": times}
        if hold:
            rule["hold"] = True
        self._control("POST", "/_control/rules", json.dumps(rule).encode("utf-8"))

    def serve_notice_from_nginx(self, service_options):
        """nginx on the launcher's port 8001 with the server block notice_service.py writes from
        these options (tests/support/nginx_notice.py); gives it."""
        self.notice_nginx = NoticeNginx(os.path.join(self.work, "notice-nginx"), service_options,
                                        listen="127.0.0.1:%d" % NOTICE_PORT)
        return self.notice_nginx

    def release_notice(self):
        self._control("POST", "/_control/release", b"")

    def notice_requests(self):
        return [r for r in self._control("GET", "/_control/log") if r.get("path") == "/notice_upgrade"]

    # --- the CDN --------------------------------------------------------------------------------

    def pack(self, tree, game_folder, launcher_folder=None, slow=False, options=()):
        """Packs the folders with qxpack.exe (and its options) into the CDN under `tree`; gives
        the address the notice service hands out (served at 256 KiB/s per connection when
        slow)."""
        served = self.cdn_url + ("slow/" if slow else "") + tree
        out = subprocess.run([WINE_RUN, os.path.join(self.bin, "qxpack.exe"), winpath(game_folder),
                              winpath(launcher_folder) if launcher_folder else "-",
                              winpath(os.path.join(self.cdn_root, tree)), served] + list(options),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode(
                                 "utf-8", "replace")
        for line in out.splitlines():
            if line.startswith("package address: "):
                address = line[len("package address: "):].strip()
                # Signed as the publisher signs each release: the launcher refuses it otherwise.
                self.sign(os.path.join(self.cdn_root, tree, "config", address.rsplit("/", 1)[1]))
                return address
        raise Failure("qxpack failed: " + out)

    def move_to_notice_service(self, tree, address, rules=()):
        """Copies a packed tree of the CDN to the notice service (the fault server, which can be
        told to stall or hold a request) and gives it these rules (fault_server.py) for its
        requests; gives the tree's address there."""
        shutil.copytree(os.path.join(self.cdn_root, tree), os.path.join(self.work, "notice", tree))
        if rules:
            self._control("POST", "/_control/rules", json.dumps(list(rules)).encode("utf-8"))
        return address.replace(self.cdn_url, "http://127.0.0.1:%d/" % NOTICE_PORT)

    def lose_small_drive(self):
        """From now on the small drive T: names a folder that does not exist, as a drive that was
        unplugged does; what is open on it stays open."""
        link = os.path.join(wine_prefix(), "dosdevices", "t:")
        os.remove(link)
        os.symlink(os.path.join(self.work, "unplugged"), link)

    def sign(self, config_path, **options):
        """Signs a configuration of the CDN with the development key, as it stands now
        (tests/support/release_signing.h through sign-release.exe): CONFIG.minisig beside it, the
        next rising serial unless `serial` is given; `issued`, `valid_days`, `package`, `channel`
        and `unknown_key` make the statements an attacker would serve. Gives the serial."""
        return sign_release(self.bin, self.winpath(config_path), **options)

    def configuration(self, tree):
        """name -> (md5, folder, rangeStart, rangeLength, category) of a packed tree."""
        entries = {}
        with open(os.path.join(self.cdn_root, tree, "config", "qx_config.txt"), encoding="utf-8-sig") as f:
            for line in f.read().splitlines():
                fields = line.split("=")
                if len(fields) >= 6:
                    entries[fields[0]] = (fields[1], fields[2], int(fields[3]), int(fields[4]), fields[5])
        return entries

    def cdn_requests(self):
        path = os.path.join(self.cdn_dir, "access.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.split("|")[0] for line in f.read().splitlines()]

    # --- files and programs ----------------------------------------------------------------------

    def winpath(self, path):
        """How Windows programs of this session see a Linux path: on the small drive T: when it
        lies there, through Z: otherwise."""
        if self.drive and (path == self.drive or path.startswith(self.drive + "/")):
            return "T:" + (path[len(self.drive):] or "/").replace("/", "\\")
        return winpath(path)

    def folder(self, *parts):
        path = os.path.join(self.work, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def game_folder(self, name, files, with_game=True):
        """A game folder: the stub as zorn_game.exe (unless with_game is false) and the given files
        (manifest name, with backslashes, -> bytes)."""
        folder = self.folder(name)
        if with_game:
            shutil.copy(os.path.join(self.bin, "zorn_game_stub.exe"), os.path.join(folder, "zorn_game.exe"))
        for relative, data in files.items():
            path = os.path.join(folder, relative.replace("\\", "/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return folder

    def install_launcher(self, folder, test_hooks=False):
        """launcher.exe copied into the folder; gives its Linux path. With test_hooks, the
        launcher's test build is copied there as launcher.exe: started with QUICK_ATTEMPTS in its
        environment, it pauses briefly between the attempts of a failing request."""
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "launcher.exe")
        program = "launcher-test-hooks.exe" if test_hooks else "launcher.exe"
        shutil.copy(os.path.join(self.bin, program), path)
        return path

    def start_stub(self, path):
        """Starts the game stub at a Linux path (copied there first) as its own program."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path):
            shutil.copy(os.path.join(self.bin, "zorn_game_stub.exe"), path)
        started = self.probe.ask(cmd="start", exe=winpath(path), cmdline='"%s"' % winpath(path),
                                 dir="", env={})
        wait_for(lambda: stub_record(path), "the stub at %s to run" % path)
        return started["pid"]

    def launcher(self, path, arguments, env=None):
        return Launcher(self, path, arguments, env)


def stub_record(stub_path):
    """(command line, directory) the game stub at this Linux path recorded, or None."""
    record = os.path.join(os.path.dirname(stub_path), "stub_record.txt")
    if not os.path.exists(record):
        return None
    with open(record, encoding="utf-8") as f:
        lines = f.read().split("\n")
    return lines[0], lines[1]


def stop_stub(stub_path):
    open(os.path.join(os.path.dirname(stub_path), "stub_stop.txt"), "w").close()


class Launcher:
    """One launcher.exe started as a browser would: "<path>" and the arguments (with further
    environment variables for it in `env`)."""

    def __init__(self, session, path, arguments, env=None):
        self.session = session
        self.path = path
        session.launchers += 1
        name = "launcher-%d" % session.launchers
        self.record_file = os.path.join(session.work, name + ".texts")
        exe = session.winpath(path)
        environment = {"TROVAN_TEXT_RECORD": winpath(self.record_file)}
        environment.update(env or {})
        self.started = time.monotonic()
        # Under load, Wine's CreateProcess has been seen to fail once with ERROR_INTERNAL_ERROR
        # (1359) before the program ran at all: such a start is made again, any other failure
        # stands.
        for attempt in range(3):
            try:
                started = session.probe.ask(cmd="start", exe=exe, cmdline='"%s" %s' % (exe, arguments),
                                            dir=session.winpath(os.path.dirname(path)), env=environment)
                break
            except Failure as failure:
                if attempt == 2 or "'error': 1359" not in str(failure):
                    raise
                time.sleep(1)
        self.pid = started["pid"]
        self.code = None

    # --- what it shows --------------------------------------------------------------------------

    def texts(self):
        """Every text set on a window of the launcher so far, in order: dicts with hwnd,
        parent, id and text."""
        return read_text_record(self.record_file)

    def statuses(self):
        """The texts of the status label, in order."""
        return [t["text"] for t in self.texts() if t["id"] == STATUS_LABEL]

    def wait_status(self, predicate, what, timeout=TIMEOUT):
        def seen():
            return any(predicate(text) for text in self.statuses())
        wait_for(seen, lambda: "the status %s; seen: %r; %s" % (what, self.statuses()[-8:], self.state()), timeout)

    def state(self):
        """What a failed wait reports besides the texts: whether the launcher still runs, why it
        ended, how many texts were recorded, its windows."""
        if self.exited():
            return "ended with %r, reason %r, %d texts" % (self.code, self.end_reason(), len(self.texts()))
        windows = [(w["text"], w["visible"], w["rect"]) for w in self.windows()]
        return "running, %d texts, windows %r" % (len(self.texts()), windows)

    def windows(self):
        return self.session.probe.ask(cmd="windows", pid=self.pid)["windows"]

    def main_windows(self):
        """(host, background, foreground) as the probe lists them."""
        windows = self.windows()
        foreground = next((w for w in windows if any(c["id"] == STATUS_LABEL for c in w["children"])), None)
        background = next((w for w in windows if foreground and w["hwnd"] == foreground["owner"]), None)
        host = next((w for w in windows if background and w["hwnd"] == background["owner"]), None)
        return host, background, foreground

    def box(self, after=None, timeout=TIMEOUT):
        """The visible message box (its content window), other than the one `after`."""
        def find():
            if self.exited():
                raise Failure("the launcher ended while a box was expected; texts %r"
                              % [t["text"] for t in self.texts()][-8:])
            for window in self.windows():
                if not window["visible"] or (after and window["hwnd"] == after["hwnd"]):
                    continue
                controls = {c["id"]: c for c in window["children"]}
                if BOX_TEXT in controls and controls[BOX_FIRST]["visible"]:
                    return window
            return None
        window = wait_for(find, lambda: "a message box; texts %r" % [t["text"] for t in self.texts()][-8:], timeout)
        controls = {c["id"]: c for c in window["children"]}
        box = {"hwnd": window["hwnd"], "rect": window["rect"], "text": controls[BOX_TEXT]["text"],
               "first": controls[BOX_FIRST], "second": controls[BOX_SECOND]}
        box["buttons"] = [b["text"] for b in (box["first"], box["second"]) if b["visible"]]
        return box

    def click(self, control, window):
        """Clicks the middle of a control (a dict with "rect") of a window (a dict with "hwnd")
        with the real pointer, once that window is the one under the pointer there (a window
        just shown may still lie under another for a moment)."""
        x, y, w, h = control["rect"]
        click_window_at(self.session.probe, window["hwnd"], x + w // 2, y + h // 2)

    def answer_box(self, caption, expected_text=None, after=None):
        """Waits for a box, checks its text, clicks the button with the caption; gives the box."""
        box = self.box(after)
        if expected_text is not None:
            check(box["text"] == expected_text, "box text %r, expected %r" % (box["text"], expected_text))
        button = next((b for b in (box["first"], box["second"]) if b["visible"] and b["text"] == caption), None)
        check(button is not None, "no button %r in the box: %r" % (caption, box["buttons"]))
        self.click(button, box)
        return box

    # --- its end ------------------------------------------------------------------------------

    def exited(self):
        if self.code is None:
            answer = self.session.probe.ask(cmd="wait", pid=self.pid, ms=0)
            if answer["exited"]:
                self.code = answer["code"]
        return self.code is not None

    def wait_exit(self, timeout=TIMEOUT):
        wait_for(self.exited, "the launcher to end", timeout)
        return self.code

    def game_path(self):
        """Where this launcher starts the game: game\\zorn_game.exe beside it."""
        return os.path.join(os.path.dirname(self.path), "game", "zorn_game.exe")

    def end_reason(self):
        """Why the launcher ended, read from outside (see BOX_ENDINGS): None while it runs, or
        when what it showed and started matches no way of ending. The texts of a launcher
        started again through the entrance follow in the same record, so after a restart this
        tells how the restarted one ended."""
        if not self.exited():
            return None
        texts = self.texts()
        boxes = [(i, t["text"]) for i, t in enumerate(texts) if t["id"] == BOX_TEXT]
        statuses = [(i, t["text"]) for i, t in enumerate(texts) if t["id"] == STATUS_LABEL]
        box_at, box = boxes[-1] if boxes else (-1, None)
        status_at, status = statuses[-1] if statuses else (-1, None)
        if status_at > box_at and status == RESTARTED_STATUS:
            return "LauncherRestarted"
        if status_at > box_at and status == READY_STATUS and stub_record(self.game_path()):
            return "GameStarted"
        return next((reason for reason, shown in BOX_ENDINGS if box is not None and shown(box)), None)

    def expect_end(self, reason, timeout=TIMEOUT):
        code = self.wait_exit(timeout)
        check(code == 0, "exit code %r" % code)
        if reason == "GameStarted":
            # The game may write its record a moment after the launcher has gone.
            wait_for(lambda: stub_record(self.game_path()), "the game to record its start")
        check(self.end_reason() == reason, "ended by %r, expected %r" % (self.end_reason(), reason))

    def running_copies(self):
        """Processes of this launcher's program file, however they were started (a launcher
        started again through the entrance included)."""
        exe = self.session.winpath(self.path).lower()
        return [p["pid"] for p in self.session.probe.ask(cmd="processes")["processes"]
                if p["exe"].lower() == exe]


def login_data(pairs):
    return base64.b64encode(pairs.encode("ascii")).decode("ascii")
