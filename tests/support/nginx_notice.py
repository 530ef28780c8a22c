"""The notice service as a publisher runs it in production: a private nginx with the server block
that tools/notice-service/notice_service.py --nginx-server-block writes, for tests.

    nginx = NoticeNginx(folder, ["--package-url", URL, "--code", "a|b"], listen="127.0.0.1:8001")
    ... nginx.port, nginx.requests() ...
    nginx.stop()

Its access log records every request as "method uri|status|body bytes".
"""
import grp
import os
import pwd
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "..", "tools", "notice-service", "notice_service.py")

MAIN_CONFIG = """%(user)s
worker_processes 1;
daemon off;
pid %(dir)s/nginx.pid;
error_log %(dir)s/error.log warn;
events { worker_connections 64; }
http {
    client_body_temp_path %(dir)s/client_body;
    proxy_temp_path %(dir)s/proxy;
    fastcgi_temp_path %(dir)s/fastcgi;
    uwsgi_temp_path %(dir)s/uwsgi;
    scgi_temp_path %(dir)s/scgi;
    log_format notice '$request_method $request_uri|$status|$body_bytes_sent';
    access_log %(dir)s/access.log notice;
    include %(dir)s/notice.conf;
}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NoticeNginx:
    def __init__(self, folder, service_options, listen=None):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o755)
        self.port = int(listen.rsplit(":", 1)[1]) if listen else free_port()
        listen = listen or "127.0.0.1:%d" % self.port
        subprocess.run([sys.executable, SERVICE, "--nginx-server-block", os.path.join(folder, "notice.conf"),
                        "--listen", listen] + list(service_options), check=True)
        # As root the workers would otherwise become nobody.
        user = "user %s %s;" % (pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name) \
            if os.getuid() == 0 else ""
        with open(os.path.join(folder, "nginx.conf"), "w") as out:
            out.write(MAIN_CONFIG % {"dir": folder, "user": user})
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        self.process = subprocess.Popen([nginx, "-p", folder, "-e", os.path.join(folder, "error.log"),
                                         "-c", os.path.join(folder, "nginx.conf")])
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("nginx with the notice block did not start: " + self.errors())
                time.sleep(0.05)

    def errors(self):
        path = os.path.join(self.folder, "error.log")
        return open(path, errors="replace").read() if os.path.exists(path) else ""

    def requests(self):
        """(method and address, status) of every request so far."""
        path = os.path.join(self.folder, "access.log")
        if not os.path.exists(path):
            return []
        with open(path, errors="replace") as f:
            return [tuple(line.split("|")[:2]) for line in f.read().splitlines()]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)
