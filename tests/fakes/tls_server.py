#!/usr/bin/env python3
"""A loopback web server for the HTTP client's tests: one TLS listener with a self-signed
certificate made at start (issued to a name that is not the loopback's) and one plain listener,
both answering the same routes.

  tls_server.py start INFO   starts it in the background; INFO receives
                             {"tlsPort", "httpPort", "sha256", "pid"} once both listen
  tls_server.py stop INFO    ends the server INFO names
  tls_server.py run INFO     serves in the foreground

Routes:
  /ok              200 {"ok": true}
  /echo            200 {"method", "path", "headers": [[name, value]...], "body"}
  /status/N        status N with the phrase "Quebrou" (never the standard one); 401 and 403
                   carry {"error": "..."}; any other status an empty body
  /bytes?n=N       200 with N bytes of "0123456789" repeated
  /slow            holds the connection for a minute, answering nothing
  /count?tag=T     200 {"count": how many requests arrived with tag=T in their query}
A request's "X-Versao" header is echoed in the reply.
"""

import hashlib
import http.server
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ERROR_TEXTS = {401: "sessão expirada", 403: "acesso negado"}


class Counter:
    def __init__(self):
        self.lock = threading.Lock()
        self.tags = {}

    def add(self, tag):
        with self.lock:
            self.tags[tag] = self.tags.get(tag, 0) + 1

    def get(self, tag):
        with self.lock:
            return self.tags.get(tag, 0)


COUNTER = Counter()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="application/json", phrase=None):
        self.send_response(status, phrase)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        versao = self.headers.get("X-Versao")
        if versao is not None:
            self.send_header("X-Versao", versao)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if url.path != "/count":
            for tag in query.get("tag", []):
                COUNTER.add(tag)

        if url.path == "/ok":
            self.reply(200, b'{"ok":true}')
        elif url.path == "/echo":
            echoed = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
            }
            self.reply(200, json.dumps(echoed).encode())
        elif url.path.startswith("/status/"):
            status = int(url.path[len("/status/"):])
            text = ERROR_TEXTS.get(status)
            payload = json.dumps({"error": text}).encode() if text else b""
            self.reply(status, payload, phrase="Quebrou")
        elif url.path == "/bytes":
            n = int(query.get("n", ["0"])[0])
            pattern = b"0123456789"
            self.reply(200, (pattern * (n // 10 + 1))[:n], "application/octet-stream")
        elif url.path == "/slow":
            time.sleep(60)
            self.close_connection = True
        elif url.path == "/count":
            tag = query.get("tag", [""])[0]
            self.reply(200, json.dumps({"count": COUNTER.get(tag)}).encode())
        else:
            self.reply(404, b'{"error":"rota desconhecida"}')

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = handle_any


class PlainServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsServer(PlainServer):
    """Accepts in the listening thread and shakes hands in the request's own thread, so a client
    that stalls holds up nobody else."""

    def __init__(self, address, context):
        super().__init__(address, Handler)
        self.context = context

    def get_request(self):
        sock, peer = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), peer

    def handle_error(self, request, client_address):
        pass  # a client that refused our certificate or hung up: nothing to report


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=registro.invalid", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    der = ssl.PEM_cert_to_DER_cert(open(cert).read())
    return key, cert, hashlib.sha256(der).hexdigest()


def run(info_path):
    folder = tempfile.mkdtemp(prefix="rivanto-tls-fake-")
    key, cert, digest = make_certificate(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    tls = TlsServer(("127.0.0.1", 0), context)
    plain = PlainServer(("127.0.0.1", 0), Handler)
    for server in (tls, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    info = {"tlsPort": tls.server_address[1], "httpPort": plain.server_address[1],
            "sha256": digest, "pid": os.getpid()}
    partial = info_path + ".partial"
    with open(partial, "w") as out:
        json.dump(info, out)
    os.replace(partial, info_path)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    while not stop.wait(1):
        pass
    for name in (key, cert):
        os.remove(name)
    os.rmdir(folder)
    try:
        os.remove(info_path)
    except FileNotFoundError:
        pass


def start(info_path):
    try:
        os.remove(info_path)
    except FileNotFoundError:
        pass
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "run", info_path],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.exists(info_path):
            print("servidor de teste pronto:", open(info_path).read())
            return 0
        if child.poll() is not None:
            print("o servidor de teste terminou ao iniciar", file=sys.stderr)
            return 1
        time.sleep(0.05)
    child.kill()
    print("o servidor de teste não ficou pronto em 30 s", file=sys.stderr)
    return 1


def stop(info_path):
    try:
        pid = json.load(open(info_path))["pid"]
    except (OSError, ValueError, KeyError):
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        os.remove(info_path)
        return 0
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and os.path.exists(info_path):
        time.sleep(0.05)
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "run"):
        print(__doc__, file=sys.stderr)
        return 2
    command, info_path = sys.argv[1], os.path.abspath(sys.argv[2])
    if command == "run":
        run(info_path)
        return 0
    return start(info_path) if command == "start" else stop(info_path)


if __name__ == "__main__":
    sys.exit(main())
