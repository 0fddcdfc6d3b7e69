#!/usr/bin/env python3
"""A local HTTP server for the updater's tests and benchmark.

Serves the files under --root on 127.0.0.1 (an ephemeral port, printed as the
first line on stdout) and logs one line per request to --log:
"<path> <Authorization header or ->". It stops by itself when its parent
process goes away or after --lifetime seconds.

With --tls-folder it speaks HTTPS instead: at start-up it makes a key and a
self-signed certificate for 127.0.0.1 (with openssl) in that folder and
serves with them. A client that refuses the certificate never gets as far as
a request, so nothing is logged for it.

Paths with a special first part change the answer:
  /cut/<file>              announces the whole file, sends half, closes
  /status/<code>/<file>    answers <code> with a short body
  /nolength/<file>         sends the file without Content-Length
  /redirect/<file>         302 to /<file>
  /redirect-to/<url>       302 to the (percent-encoded) url
  /slow/<file>             sends 16 KiB every 20 ms
  /flood/<n>/<file>        sends the file over and over, n bytes in all,
                           without Content-Length
  /floodlength/<n>/<file>  the same, announcing n bytes
  /auth/<user>:<pw>/<file> needs Basic credentials user:pw, else 401
"""
import argparse
import base64
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        auth = self.headers.get("Authorization", "-")
        with open(self.server.log_path, "a") as log:
            log.write("%s %s\n" % (self.path, auth))
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def file_path(self, rel):
        rel = urllib.parse.unquote(rel.lstrip("/"))
        full = os.path.realpath(os.path.join(self.server.root, rel))
        if not full.startswith(self.server.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    def simple(self, code, body=b"no\n", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self):
        path = self.path.split("?")[0]
        parts = path.split("/", 3)  # '', kind, arg, rest
        kind = parts[1] if len(parts) > 1 else ""
        if kind == "status" and len(parts) > 2:
            return self.simple(int(parts[2]))
        if kind == "redirect":
            return self.simple(302, headers=[("Location", "/" + path.split("/", 2)[2])])
        if kind == "redirect-to":
            return self.simple(302, headers=[("Location", urllib.parse.unquote(path.split("/", 2)[2]))])
        if kind == "auth" and len(parts) > 3:
            expected = "Basic " + base64.b64encode(urllib.parse.unquote(parts[2]).encode()).decode()
            if self.headers.get("Authorization") != expected:
                return self.simple(401, headers=[("WWW-Authenticate", 'Basic realm="test"')])
            return self.send_file(self.file_path(parts[3]))
        if kind in ("flood", "floodlength") and len(parts) > 3:
            return self.send_flood(self.file_path(parts[3]), int(parts[2]), kind == "floodlength")
        if kind in ("cut", "nolength", "slow"):
            return self.send_file(self.file_path(path.split("/", 2)[2]), kind)
        return self.send_file(self.file_path(path))

    def send_file(self, full, mode="plain"):
        if full is None:
            return self.simple(404)
        size = os.path.getsize(full)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode != "nolength":
            self.send_header("Content-Length", str(size))
        self.end_headers()
        self.wfile.flush()
        with open(full, "rb") as f:
            if mode == "cut":
                self.wfile.write(f.read(size // 2))
                self.wfile.flush()
                self.close_connection = True
            elif mode == "slow":
                while True:
                    block = f.read(16384)
                    if not block:
                        break
                    self.wfile.write(block)
                    self.wfile.flush()
                    time.sleep(0.02)
            elif size > 0:
                self.connection.sendfile(f)


    def send_flood(self, full, total, announce):
        if full is None or os.path.getsize(full) == 0:
            return self.simple(404)
        with open(full, "rb") as f:
            block = f.read()
        while len(block) < 65536:
            block += block
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if announce:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        sent = 0
        while sent < total:
            part = block[:total - sent]
            self.wfile.write(part)
            sent += len(part)
        self.wfile.flush()


def self_signed_context(folder):
    key = os.path.join(folder, "server.key")
    cert = os.path.join(folder, "server.crt")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", default=os.devnull)
    parser.add_argument("--lifetime", type=float, default=900)
    parser.add_argument("--tls-folder")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.tls_folder:
        # The handshake runs in accept(); a failed one is an OSError there,
        # which the server drops before it reaches a handler.
        server.socket = self_signed_context(args.tls_folder).wrap_socket(
            server.socket, server_side=True)
    server.daemon_threads = True
    server.root = os.path.realpath(args.root)
    server.log_path = args.log
    parent = os.getppid()

    def watch():
        deadline = time.time() + args.lifetime
        while os.getppid() == parent and time.time() < deadline:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
