#!/usr/bin/env python3
"""The notice service for testers (tools/notice-service) against the launcher's own notice
request (notice-probe.exe, built with the launcher's transport).

    notice_service_test.py PROBE.exe [unittest options]

The service's default port is the launcher's fixed port 8001: that test binds it and runs in a
network namespace of its own (see CMakeLists.txt), so the port is free whatever else runs on
the machine. The probe cannot go there (Wine makes its sockets in the wine server, which lives
outside), so it talks to a service on a free port.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from nginx_notice import NoticeNginx  # noqa: E402
SERVICE = os.path.join(REPO, "tools", "notice-service", "notice_service.py")
WINE_RUN = os.path.join(REPO, "scripts", "wine-run")
PROBE = None
PACKAGE_URL = "http://127.0.0.1:8080/pc/105/config/qx_config.txt?a=1&b=两"


class Service:
    """The service started with the given options, stopped again on exit."""

    def __init__(self, *options):
        self.folder = tempfile.mkdtemp(prefix="notice-service-test.")
        self.port_file = os.path.join(self.folder, "port")
        self.requests_file = os.path.join(self.folder, "requests.jsonl")
        self.output_file = open(os.path.join(self.folder, "output.txt"), "w+")
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--port-file", self.port_file, "--requests-file", self.requests_file]
            + list(options), stdout=self.output_file, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the notice service did not start: " + self.output())
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.port = int(f.read())

    def output(self):
        self.output_file.flush()
        with open(self.output_file.name, encoding="utf-8") as f:
            return f.read()

    def requests(self):
        if not os.path.exists(self.requests_file):
            return []
        with open(self.requests_file, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.output_file.close()


class DefaultPortTest(unittest.TestCase):
    def test_listens_on_the_launchers_port_by_default(self):
        with Service("--package-url", PACKAGE_URL) as service:
            self.assertEqual(service.port, 8001)
            with urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:8001/notice_upgrade?t=1",
                                                               data=b"{}"), timeout=30) as answer:
                self.assertEqual(json.loads(answer.read().decode("utf-8")), {"PCPackageURL": PACKAGE_URL})


class NoticeServiceTest(unittest.TestCase):
    def test_answers_the_launchers_request_and_prints_it(self):
        with Service("--port", "0", "--package-url", PACKAGE_URL, "--code", "a||b") as service:
            probe = subprocess.run([WINE_RUN, PROBE, str(service.port)], capture_output=True, timeout=300)
            answer = probe.stdout.decode("utf-8").strip()
            self.assertEqual(probe.returncode, 0, answer + probe.stderr.decode("utf-8", "replace"))
            self.assertEqual(answer, "result=1 url=%s codes=a|b" % PACKAGE_URL, service.output())

            requests = service.requests()
            self.assertEqual(len(requests), 1)
            request = requests[0]
            self.assertEqual(request["method"], "POST")
            self.assertTrue(request["target"].startswith("/notice_upgrade?t="), request["target"])
            body = json.loads(request["body"])
            self.assertEqual(body["packagename"], "com.koltra.zorn.pc.flash")
            self.assertEqual(body["channel_id"], "100008")
            self.assertEqual(body["version"], "1.0.0.7")
            # What it received is printed for whoever runs it.
            output = service.output()
            self.assertIn("POST /notice_upgrade?t=", output)
            self.assertIn('packagename = "com.koltra.zorn.pc.flash"', output)
            self.assertIn("answered 200", output)

    def test_answers_a_chosen_status_and_refuses_other_paths(self):
        with Service("--port", "0", "--package-url", PACKAGE_URL, "--status", "503") as service:
            base = "http://127.0.0.1:%d" % service.port
            for path, status in (("/notice_upgrade?t=1", 503), ("/other", 404)):
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    urllib.request.urlopen(urllib.request.Request(base + path, data=b"{}"), timeout=30)
                self.assertEqual(caught.exception.code, status, path)


class NginxServerBlockTest(unittest.TestCase):
    """The block written for production, in a real nginx, answering the launcher's own request."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="notice-service-test.")

    def tearDown(self):
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_nginx_answers_the_launchers_request_as_the_service_does(self):
        cases = [
            (["--code", "a||b"], "result=1 url=%s codes=a|b" % PACKAGE_URL),
            ([], "result=1 url=%s codes=" % PACKAGE_URL),
        ]
        for index, (options, expected) in enumerate(cases):
            with self.subTest(options=options):
                nginx = NoticeNginx(os.path.join(self.folder, str(index)), ["--package-url", PACKAGE_URL] + options)
                try:
                    probe = subprocess.run([WINE_RUN, PROBE, str(nginx.port)], capture_output=True, timeout=300)
                    answer = probe.stdout.decode("utf-8").strip()
                    self.assertEqual(probe.returncode, 0, answer + probe.stderr.decode("utf-8", "replace"))
                    self.assertEqual(answer, expected, nginx.errors())
                    requests = nginx.requests()
                    self.assertEqual(len(requests), 1, requests)
                    self.assertTrue(requests[0][0].startswith("POST /notice_upgrade?t="), requests)
                    self.assertEqual(requests[0][1], "200")
                finally:
                    nginx.stop()

    def test_the_answer_is_never_cached_and_other_paths_are_refused(self):
        nginx = NoticeNginx(self.folder, ["--package-url", PACKAGE_URL])
        try:
            base = "http://127.0.0.1:%d" % nginx.port
            with urllib.request.urlopen(urllib.request.Request(base + "/notice_upgrade?t=5", data=b"{}"),
                                        timeout=30) as answer:
                self.assertEqual(json.loads(answer.read().decode("utf-8")), {"PCPackageURL": PACKAGE_URL})
                self.assertEqual(answer.headers["Cache-Control"], "no-store")
                self.assertEqual(answer.headers["Content-Type"], "application/json; charset=utf-8")
            for path, data in (("/other", b"{}"), ("/notice_upgrade/x", None), ("/", None)):
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    urllib.request.urlopen(urllib.request.Request(base + path, data=data), timeout=30)
                self.assertEqual(caught.exception.code, 404, path)
                self.assertEqual(caught.exception.headers["Cache-Control"], "no-store", path)
        finally:
            nginx.stop()

    def test_a_dollar_sign_is_refused(self):
        out = subprocess.run([sys.executable, SERVICE, "--package-url", "http://cdn/$x/qx_config.txt",
                              "--nginx-server-block", os.path.join(self.folder, "block.conf")],
                             capture_output=True)
        self.assertEqual(out.returncode, 1)
        self.assertIn(b"cannot stand", out.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "block.conf")))


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main(verbosity=2)
