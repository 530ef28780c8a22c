#!/usr/bin/env python3
"""A notice service for testing a launcher: answers its POST /notice_upgrade with a package address.

Start:
    notice_service.py --package-url URL [--code TEXT] [--port N] [--host ADDRESS]
                      [--status N] [--port-file FILE] [--requests-file FILE]
or, for production, write an nginx server block that gives every launcher the same answer:
    notice_service.py --package-url URL [--code TEXT] --nginx-server-block FILE [--listen ADDR]

The launcher asks http://<notice host>:8001/notice_upgrade?t=<seconds> (POST, a one-line JSON
body describing the launcher and the device) where the current game package lives. This service
answers every such request with 200 and the JSON object
    {"Code": TEXT, "PCPackageURL": URL}
("Code" only when --code is given: a list separated by "|"), or with --status N (for example
500) and an empty body, to try the launcher's error paths. Any other path gets 404.

It prints each request it receives to standard output as it arrives: the request line, the
headers, and the body (the JSON members one per line when the body is JSON, else the raw text),
then the answer it gave. --requests-file appends the same as one JSON object per line
({"method", "target", "headers": [...], "body"}), for programs that check what was sent.

--port defaults to 8001, the launcher's fixed port; --port 0 picks a free one. --host defaults to
127.0.0.1. --port-file receives the port number once the service listens (written atomically).
Stop it with Ctrl+C.

Example, after qxpack printed the package address of a CDN tree served on port 8080:
    tools/notice-service/notice_service.py \\
        --package-url http://127.0.0.1:8080/config/qx_config.txt

--nginx-server-block FILE ("-": standard output) writes, instead of serving, an nginx server
block that answers the launcher's POST /notice_upgrade with the same JSON (and 404 to anything
else), marked never to be cached, on --listen (default 8001, every address; "127.0.0.1:8001"
for loopback only). Include it in the http block of an nginx configuration and reload nginx
(nginx -s reload) to switch every launcher to a release at once; nginx, or any server or CDN
that can answer a fixed body, then carries the launchers' requests. The Python service stays for
tests and for answers that vary.
"""

import argparse
import http.server
import json
import os
import socketserver
import sys
import threading

NOTICE_PATH = "/notice_upgrade"
DEFAULT_PORT = 8001


class NoticeServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, options):
        super().__init__(address, NoticeHandler)
        self.options = options
        self.print_lock = threading.Lock()


class NoticeHandler(http.server.BaseHTTPRequestHandler):
    server_version = "NoticeService/1"

    def log_message(self, format, *args):  # the request is printed in full instead
        pass

    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        options = self.server.options
        path = self.path.split("?", 1)[0]
        if path != NOTICE_PATH:
            status, payload = 404, b""
        elif options.status != 200:
            status, payload = options.status, b""
        else:
            status, payload = 200, answer_json(options).encode("utf-8")
        self.report(body, status, payload)
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(payload)

    def report(self, body, status, payload):
        text = body.decode("utf-8", errors="replace")
        lines = ["%s %s %s" % (self.command, self.path, self.request_version)]
        lines += ["  %s: %s" % (name, value) for name, value in self.headers.items()]
        try:
            members = json.loads(text)
        except ValueError:
            members = None
        if isinstance(members, dict):
            lines.append("  body (JSON):")
            lines += ["    %s = %s" % (name, json.dumps(value, ensure_ascii=False)) for name, value in members.items()]
        else:
            lines.append("  body: %s" % text)
        lines.append("  answered %d %s" % (status, payload.decode("utf-8")))
        record = {"method": self.command, "target": self.path,
                  "headers": ["%s: %s" % item for item in self.headers.items()], "body": text}
        with self.server.print_lock:
            print("\n".join(lines), flush=True)
            if self.server.options.requests_file:
                with open(self.server.options.requests_file, "a", encoding="utf-8") as out:
                    out.write(json.dumps(record, ensure_ascii=False) + "\n")


def answer_json(options):
    """The answer every launcher gets: {"Code": ..., "PCPackageURL": ...} as UTF-8 text."""
    answer = {}
    if options.code is not None:
        answer["Code"] = options.code
    answer["PCPackageURL"] = options.package_url
    return json.dumps(answer, ensure_ascii=False)


def nginx_string(text):
    """Text as an nginx string in single quotes. nginx expands variables in return texts and
    has no escape for "$", so a "$" is refused."""
    if "$" in text:
        raise ValueError('a "$" cannot stand in an nginx answer')
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def nginx_server_block(options):
    """The server block that answers the launcher's notice request as this service does."""
    if options.status != 200:
        answer = "return %d;" % options.status
    else:
        answer = "return 200 %s;" % nginx_string(answer_json(options))
    return """# The launcher's notice request: POST %(path)s?t=<seconds> on port 8001, a JSON body that
# is not read. Every launcher gets the same answer: the configuration of the current release.
# Written by tools/notice-service/notice_service.py --nginx-server-block; include it in the
# http block and reload nginx to switch releases.
server {
    listen %(listen)s;
    server_name _;
    # The answer names the current release: no cache may keep it past a switch.
    add_header Cache-Control "no-store" always;
    location = %(path)s {
        default_type "application/json; charset=utf-8";
        client_max_body_size 64k;
        %(answer)s
    }
    location / {
        return 404;
    }
}
""" % {"path": NOTICE_PATH, "listen": options.listen, "answer": answer}


def write_atomically(path, text):
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--package-url", required=True, help="the package address to answer with")
    parser.add_argument("--code", help='the "Code" member to answer with, a list separated by "|"')
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="port to listen on (default 8001; 0: any free)")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--status", type=int, default=200, help="answer this status with an empty body instead")
    parser.add_argument("--port-file", help="file that receives the port number once listening")
    parser.add_argument("--requests-file", help="file that receives every request as a JSON line")
    parser.add_argument("--nginx-server-block", metavar="FILE",
                        help='write an nginx server block giving this answer to FILE ("-": standard output) and end')
    parser.add_argument("--listen", default=str(DEFAULT_PORT),
                        help="the nginx block's listen address (default 8001: every address, port 8001)")
    options = parser.parse_args()

    if options.nginx_server_block:
        try:
            block = nginx_server_block(options)
        except ValueError as error:
            print("notice_service: %s" % error, file=sys.stderr)
            return 1
        if options.nginx_server_block == "-":
            sys.stdout.write(block)
        else:
            write_atomically(options.nginx_server_block, block)
        return 0

    try:
        server = NoticeServer((options.host, options.port), options)
    except OSError as error:
        print("notice_service: cannot listen on %s:%d: %s" % (options.host, options.port, error), file=sys.stderr)
        return 1
    port = server.server_address[1]
    print("notice service on http://%s:%d%s answering %s" % (options.host, port, NOTICE_PATH, options.package_url),
          flush=True)
    if options.port_file:
        write_atomically(options.port_file, "%d\n" % port)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
