#!/usr/bin/env python3
"""Static file server for tests: serves one folder over HTTP or HTTPS and can be told to misbehave.

    serve.py --dir DIR [--host 127.0.0.1] [--port 0] [--tls-cert PEM --tls-key KEY]
             [--status PATH=CODE ...] [--hang] [--request-log FILE]

--status PATH=CODE  answer requests for PATH (relative to the served folder, e.g. events.json or app/events.json)
                    with CODE instead of the file: a number sends that status with a short HTML body; "hang" reads
                    the request and never answers; "drop" closes the connection without an answer.
--hang              accept every connection and never answer (not even the TLS handshake).
--request-log FILE  append one line "METHOD PATH" per request received.

When listening, prints the bound port on one line on standard output. Logs nothing else. Ends on SIGTERM or SIGINT.
"""
import argparse
import http.server
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", required=True, help="folder to serve")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--tls-cert")
    p.add_argument("--tls-key")
    p.add_argument("--status", action="append", default=[], metavar="PATH=CODE")
    p.add_argument("--hang", action="store_true")
    p.add_argument("--request-log")
    args = p.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        p.error("--tls-cert and --tls-key go together")
    overrides = {}
    for item in args.status:
        path, sep, code = item.partition("=")
        if not sep or not path:
            p.error(f"bad --status {item!r}")
        if code not in ("hang", "drop"):
            try:
                code = int(code)
            except ValueError:
                p.error(f"bad --status code in {item!r}")
        overrides[path.strip("/")] = code
    args.overrides = overrides
    return args


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, handler, tls_context, hang_all):
        self.tls_context = tls_context
        self.hang_all = hang_all
        self.held = []  # connections kept open on purpose
        self.held_lock = threading.Lock()
        family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.address_family = family
        super().__init__(address, handler)

    def hold(self, sock):
        with self.held_lock:
            self.held.append(sock)

    def process_request_thread(self, request, client_address):
        # TLS handshake per connection thread, so one silent client cannot block the others.
        if self.hang_all:
            self.hold(request)
            return
        if self.tls_context is not None:
            try:
                request.settimeout(30)
                request = self.tls_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (OSError, ssl.SSLError):
                self.shutdown_request(request)
                return
        super().process_request_thread(request, client_address)

    def handle_error(self, request, client_address):
        pass  # quiet: clients that give up are normal in failure tests


def make_handler(root, overrides, request_log):
    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def __init__(self, *a, **kw):
            super().__init__(*a, directory=root, **kw)

        def log_message(self, *args):
            pass

        def _record(self):
            if request_log:
                with log_lock, open(request_log, "a", encoding="utf-8") as f:
                    f.write(f"{self.command} {urllib.parse.urlsplit(self.path).path}\n")

        def _override(self):
            rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).strip("/")
            for path, code in overrides.items():
                if rel == path or rel.endswith("/" + path):
                    return code
            return None

        def _answer(self, head_only):
            self._record()
            code = self._override()
            if code == "hang":
                self.server.hold(self.connection)
                # Keep this thread parked so the handler never finishes or closes the socket.
                while True:
                    time.sleep(3600)
            if code == "drop":
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            if isinstance(code, int):
                body = f"<html><body><h1>{code}</h1></body></html>\n".encode()
                self.send_response(code)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if not head_only:
                    self.wfile.write(body)
                return
            if head_only:
                super().do_HEAD()
            else:
                super().do_GET()

        def do_GET(self):
            self._answer(False)

        def do_HEAD(self):
            self._answer(True)

        def guess_type(self, path):
            kind = super().guess_type(path)
            if kind.startswith("text/") or path.endswith((".yaml", ".yml", ".json", ".txt")):
                base = {".yaml": "text/yaml", ".yml": "text/yaml", ".json": "application/json"}.get(
                    os.path.splitext(path)[1], kind)
                return base + "; charset=utf-8"
            return kind

    return Handler


def main(argv):
    args = parse_args(argv)
    root = os.path.abspath(args.dir)
    context = None
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
    server = Server((args.host, args.port), make_handler(root, args.overrides, args.request_log), context, args.hang)

    def stop(signum, frame):
        # shutdown() waits for serve_forever() to return, so call it from another thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
