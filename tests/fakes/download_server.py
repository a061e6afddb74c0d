#!/usr/bin/env python3
"""A loopback HTTPS server for published builds: serves the files of one folder under /NAME with
a certificate made at start for 127.0.0.1, which a client trusts by naming it (SSL_CERT_FILE).

  download_server.py FOLDER INFO   serves in the foreground; INFO receives
                                   {"port", "cert", "pid"} once it listens
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import urllib.parse


def make_certificate(folder):
    key = os.path.join(folder, "download.key")
    cert = os.path.join(folder, "download.crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


def main():
    folder, info_path = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    key, cert = make_certificate(os.path.dirname(info_path))

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            name = os.path.basename(urllib.parse.urlsplit(self.path).path)
            path = os.path.join(folder, name)
            if not name or not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = open(path, "rb").read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    partial = info_path + ".partial"
    with open(partial, "w") as out:
        json.dump({"port": server.server_address[1], "cert": cert, "pid": os.getpid()}, out)
    os.replace(partial, info_path)
    server.serve_forever()


if __name__ == "__main__":
    main()
