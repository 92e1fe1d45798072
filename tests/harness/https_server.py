#!/usr/bin/python3
"""Stands in for the platform's web servers in tests: HTTPS for any host, on loopback.

  https_server.py --port 443 --cert C --key K --routes ROUTES.json --log LOG.jsonl
                  [--docroot DIR] [--ready-file F]

Every request is appended to LOG as one JSON line. ROUTES is read again for every request, so a
test can change the replies while the server runs. It maps a path (no query), optionally behind a
host ("app.example/api/x"), to a reply:
  {"status": 200, "headers": {...}, "body": "...", "body_file": "...",
   "delay_head_ms": 0, "delay_body_ms": 0}
Other paths come from DOCROOT, else 404. POST /__report records its body as a result line
("report": true) and answers 204, for pages of any origin.
"""
import argparse
import base64
import http.server
import json
import mimetypes
import os
import posixpath
import socket
import ssl
import sys
import threading
import time
import urllib.parse

REPORT_PATH = "/__report"
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".wasm": "application/wasm",
}
NO_BODY_STATUSES = {204, 304}


def content_type_for(path):
    ext = posixpath.splitext(path)[1].lower()
    return CONTENT_TYPES.get(ext) or mimetypes.guess_type(path)[0]


def body_as_json(data):
    try:
        return {"body": data.decode("utf-8")}
    except UnicodeDecodeError:
        return {"body": base64.b64encode(data).decode("ascii"), "body_base64": True}


class RequestLog:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def append(self, entry):
        line = json.dumps(entry, ensure_ascii=True) + "\n"
        with self.lock, open(self.path, "a", encoding="ascii") as log:
            log.write(line)
            log.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "qovra-test-server"

    # --- the parts of a request

    def host(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host.startswith("["):
            return host.split("]")[0] + "]"
        return host.rsplit(":", 1)[0] if ":" in host else host

    def route_path(self):
        return urllib.parse.urlsplit(self.path).path

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            return self.rfile.read(int(length)) if int(length) > 0 else b""
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        return b""

    def record(self, body, **extra):
        entry = {
            "time": time.time(),
            "method": self.command,
            "path": self.path,
            "host": self.headers.get("Host") or "",
            "headers": [[name, value] for name, value in self.headers.items()],
        }
        entry.update(body_as_json(body))
        entry.update(extra)
        self.server.request_log.append(entry)

    # --- replies

    def send_reply(self, status, headers, body, delay_head_ms=0, delay_body_ms=0):
        if delay_head_ms > 0:
            time.sleep(delay_head_ms / 1000)
        self.send_response(status)
        names = {name.lower() for name in headers}
        for name, value in headers.items():
            self.send_header(name, value)
        no_body = status in NO_BODY_STATUSES or self.command == "HEAD"
        if "content-length" not in names and status not in NO_BODY_STATUSES:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        if delay_body_ms > 0:
            time.sleep(delay_body_ms / 1000)
        if not no_body:
            self.wfile.write(body)
            self.wfile.flush()

    def load_routes(self):
        try:
            with open(self.server.routes_path, encoding="utf-8") as routes:
                loaded = json.load(routes)
            return loaded if isinstance(loaded, dict) else {}
        except (OSError, ValueError):
            return {}

    def routed_reply(self):
        routes = self.load_routes()
        path = self.route_path()
        return routes.get(self.host() + path) or routes.get(path)

    def reply_from_route(self, route):
        headers = {str(k): str(v) for k, v in (route.get("headers") or {}).items()}
        if route.get("body_file"):
            file_path = route["body_file"]
            if not os.path.isabs(file_path) and self.server.docroot:
                file_path = os.path.join(self.server.docroot, file_path)
            with open(file_path, "rb") as source:
                body = source.read()
            guess_from = file_path
        else:
            body = str(route.get("body") or "").encode("utf-8")
            guess_from = self.route_path()
        if "content-type" not in {name.lower() for name in headers}:
            content_type = content_type_for(guess_from)
            if content_type and body:
                headers["Content-Type"] = content_type
        self.send_reply(int(route.get("status", 200)), headers, body,
                        int(route.get("delay_head_ms", 0)), int(route.get("delay_body_ms", 0)))

    def docroot_file(self):
        """The file under DOCROOT for the request path, never outside it."""
        if not self.server.docroot:
            return None
        parts = [p for p in urllib.parse.unquote(self.route_path()).split("/") if p]
        if any(p in (".", "..") or "\0" in p for p in parts):
            return None
        candidate = os.path.join(self.server.docroot, *parts)
        if os.path.isdir(candidate):
            candidate = os.path.join(candidate, "index.html")
        real_root = os.path.realpath(self.server.docroot)
        if os.path.commonpath([os.path.realpath(candidate), real_root]) != real_root:
            return None
        return candidate if os.path.isfile(candidate) else None

    def handle_any(self):
        body = self.read_body()
        path = self.route_path()
        if path == REPORT_PATH and self.command in ("POST", "OPTIONS"):
            self.record(body, report=(self.command == "POST"))
            self.send_reply(204, {
                "Access-Control-Allow-Origin": "*",
                "Access-Control-Allow-Methods": "POST, OPTIONS",
                "Access-Control-Allow-Headers": "*",
            }, b"")
            return
        self.record(body)
        route = self.routed_reply()
        if isinstance(route, dict):
            self.reply_from_route(route)
            return
        file_path = self.docroot_file() if self.command in ("GET", "HEAD") else None
        if file_path:
            with open(file_path, "rb") as source:
                data = source.read()
            headers = {}
            content_type = content_type_for(file_path)
            if content_type:
                headers["Content-Type"] = content_type
            self.send_reply(200, headers, data)
            return
        self.send_reply(404, {"Content-Type": "text/plain; charset=utf-8"}, b"not found\n")

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = handle_any

    def log_message(self, format, *args):
        pass  # the JSON log is the record


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, tls, routes_path, request_log, docroot):
        self.tls = tls
        self.routes_path = routes_path
        self.request_log = request_log
        self.docroot = docroot
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a slow or failing client
        # (one that refuses our certificate, say) never holds up the others.
        request.settimeout(30)
        try:
            tls_socket = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            tls_socket.settimeout(120)
            super().finish_request(tls_socket, client_address)
        finally:
            try:
                tls_socket.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, ssl.SSLError, socket.timeout, BrokenPipeError)):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--docroot")
    parser.add_argument("--ready-file")
    parser.add_argument("--address", action="append",
                        help="address to listen on (default 127.0.0.1 and 127.0.0.2)")
    args = parser.parse_args()

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    tls.set_alpn_protocols(["http/1.1"])
    request_log = RequestLog(args.log)
    open(args.log, "a").close()
    docroot = os.path.abspath(args.docroot) if args.docroot else None

    servers = []
    for address in args.address or ["127.0.0.1", "127.0.0.2"]:
        try:
            servers.append(Server((address, args.port), tls, args.routes, request_log, docroot))
        except OSError as error:
            if args.address:  # an address asked for by name must work
                raise
            print(f"https_server: not listening on {address}: {error}", file=sys.stderr)
    if not servers:
        sys.exit("https_server: no address to listen on")

    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for thread in threads:
        thread.start()
    if args.ready_file:
        partial = args.ready_file + ".partial"
        with open(partial, "w") as ready:
            ready.write(json.dumps({"pid": os.getpid(), "port": args.port}) + "\n")
        os.replace(partial, args.ready_file)
    try:
        for thread in threads:
            thread.join()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
