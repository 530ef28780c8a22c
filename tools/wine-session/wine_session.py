"""Runs Windows programs of this project under Wine and watches them from outside, for the window
tests and the demo alike:

- a network namespace of its own where the machine allows it (root and unshare), so that a
  program can have loopback port 8001 (the launcher's fixed notice port) to itself: the caller
  starts again inside `unshare -m -n` (rerun_in_namespace), brings loopback up and gets a private
  wine server for the prefix (private_wine_server; Wine creates sockets in its server, so the
  server has to live in the namespace too), and at the end kills every program of the namespace
  outright (end_namespace_programs), so that server never writes the prefix's registry;
- window-probe.exe (Probe): starts programs, lists their windows and texts, posts messages;
- real input and pictures of the X display (xdotool and ImageMagick).

Everything waits by polling with generous time-outs; a slow machine makes it slower, never wrong.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from wine_paths import winpath  # noqa: F401 (the one spelling; callers import it from here too)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
NGINX_SCRIPT = os.path.join(SOURCE, "tools", "cdn-nginx", "nginx_cdn.sh")
IN_NAMESPACE = "TROVAN_LAUNCHER_NAMESPACE"
TIMEOUT = 90.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, what, timeout=TIMEOUT, pause=0.1):
    """Polls the condition until it gives a true value, which it returns. `what` (a text, or a
    function giving one when the time is up) says what was waited for."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(pause)


def wine_prefix():
    return os.environ.get("WINEPREFIX", os.path.join(SOURCE, "build", "wineprefix"))


# ---------------------------------------------------------------------------------------------
# A network namespace of its own

def namespaces_available():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    return subprocess.run(["unshare", "-m", "-n", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def in_namespace():
    return os.environ.get(IN_NAMESPACE) == "1"


def rerun_in_namespace(own_display=False):
    """Starts this Python program again inside a mount and network namespace of its own and exits
    with its exit code, when the machine allows it and this is not that run already; returns
    otherwise. With own_display that run also gets an X server of its own (start_display), so
    that its windows, input and screenshots meet no other program's."""
    if in_namespace() or not namespaces_available():
        return
    env = dict(os.environ)
    env[IN_NAMESPACE] = "1"
    display = start_display() if own_display else None
    try:
        if display:
            env["DISPLAY"] = display[1]
        code = subprocess.run(["unshare", "-m", "-n", sys.executable] + sys.argv, env=env).returncode
    finally:
        if display:
            display[0].terminate()
            display[0].wait()
    sys.exit(code)


def start_display():
    """An Xvfb of its own with the test display's screen (1920 x 1080, 24 bits); gives (process,
    DISPLAY value). It picks a free display number itself and writes it to a pipe, which is read
    until it does (or ends)."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        proc.wait()
        raise Failure("Xvfb did not start (exit code %r)" % proc.returncode)
    return proc, ":" + number


def private_wine_server():
    """Inside the namespace: loopback up, and the prefix's shared wine server hidden, so the first
    Wine program of this namespace starts a server of its own here."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    # Where clients look for the prefix's server: /tmp/.wine-UID, or the folder named in the
    # prefix's "wineserver" file (Debian's wine). An empty tmpfs over each hides the shared one.
    server_roots = ["/tmp/.wine-%d" % os.getuid()]
    named = os.path.join(wine_prefix(), "wineserver")
    if os.path.exists(named):
        with open(named) as f:
            server_roots.append(os.path.join("/tmp", f.read().strip()))
    for server_root in server_roots:
        os.makedirs(server_root, mode=0o700, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0700", "tmpfs", server_root], check=True)


def end_namespace_programs():
    """SIGKILL to the wine server of this namespace and to every program still running in it
    (nothing outside the namespace is touched), so that the server never saves its view of the
    prefix's registry over the shared one."""
    own = os.readlink("/proc/self/ns/mnt")
    me = os.getpid()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == me:
            continue
        try:
            if os.readlink("/proc/%s/ns/mnt" % pid) == own:
                os.kill(int(pid), signal.SIGKILL)
        except OSError:
            continue


# ---------------------------------------------------------------------------------------------
# The servers beside the programs, and the end of a session

def start_nginx(folder):
    """A private nginx serving folder/www on a free loopback port (tools/cdn-nginx); gives
    (port, process id)."""
    out = subprocess.run(["bash", "-c", '. "$0" && nginx_start "$1" >/dev/null && echo "$NGINX_PORT $NGINX_PID"',
                          NGINX_SCRIPT, folder], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    return int(out[0]), int(out[1])


def end_session(probe, children, pids=()):
    """Ends what a session started, and only that: the probe, every program of the namespace
    when it runs in one of its own, its child processes, and the processes with the given ids
    (servers that a script started for it)."""
    if probe:
        probe.close()
    if in_namespace():
        end_namespace_programs()
    for proc in children:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(20)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


# ---------------------------------------------------------------------------------------------
# window-probe.exe

class Probe:
    """window-probe.exe in the current wine server: one JSON request and answer per line (its
    own header lists the requests)."""

    def __init__(self, bin_dir):
        self.proc = subprocess.Popen([WINE_RUN, os.path.join(bin_dir, "window-probe.exe")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.lock = threading.Lock()

    def ask(self, **request):
        with self.lock:
            self.proc.stdin.write((json.dumps(request) + "\n").encode("utf-8"))
            self.proc.stdin.flush()
            line = self.proc.stdout.readline()
        if not line:
            raise Failure("window-probe ended")
        answer = json.loads(line.decode("utf-8"))
        check(answer.get("ok"), "window-probe: %r failed: %r" % (request, answer))
        return answer

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
                self.proc.wait(20)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()


def read_text_record(path):
    """Every text set on a window of a program started with TROVAN_TEXT_RECORD naming this file
    (window-probe's hook writes them), in order: dicts with tick, hwnd, parent, id and text."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    complete = data[:data.rfind(b"\n") + 1]
    return [json.loads(line) for line in complete.decode("utf-8").splitlines() if line]


# ---------------------------------------------------------------------------------------------
# Real input and the screen

def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def move_to(x, y):
    xdotool("mousemove", x, y)


def x_window_under_pointer():
    """The X window the X server would give a click at the pointer now (0 when unknown)."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("WINDOW="):
            return int(line[len("WINDOW="):])
    return 0


def click_window_at(probe, hwnd, x, y):
    """Clicks with the real pointer at a screen point, once the window (a top-level hwnd) is on
    top there for the system and for the X server alike: a window just shown may be on top for
    the one and not yet mapped for the other, and the click would then reach the window under
    it."""
    move_to(x - 2, y)
    time.sleep(0.1)
    move_to(x, y)

    def on_top():
        answer = probe.ask(cmd="at", x=x, y=y)
        return answer["hwnd"] == hwnd and answer.get("xwindow", 0) in (0, x_window_under_pointer())
    wait_for(on_top, "the window to be on top at (%d, %d)" % (x, y))
    time.sleep(0.2)
    press()
    time.sleep(0.15)
    release()
    time.sleep(0.1)
    move_to(5, 5)


def press():
    xdotool("mousedown", 1)


def release():
    xdotool("mouseup", 1)


def save_crop(path, rect, margin=24):
    """A picture of the screen around the rectangle (x, y, w, h), as a PNG file."""
    x, y, w, h = rect
    subprocess.run(["import", "-window", "root", "-crop",
                    "%dx%d+%d+%d" % (w + 2 * margin, h + 2 * margin, x - margin, y - margin),
                    "+repage", path], check=True)
