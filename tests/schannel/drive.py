#!/usr/bin/env python3
"""https through Schannel: larkspire-https-probe.exe under Wine against a TLS server on
127.0.0.1 whose throw-away certificate, made here with openssl, names "localhost".

  drive.py PROBE_EXE [WINE]

Under Wine, Schannel checks neither the chain against a system store nor the host name (a
self-signed certificate for another name is accepted too), so this tests the TLS exchange and
the answer read through it, not the verification.
"""

import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

BODY = b'{"tls":"ok"}'


class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)

    def log_message(self, *args):
        pass


def certificate(folder, name):
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                    "/CN=" + name, "-addext", "subjectAltName=DNS:" + name, "-keyout", key,
                    "-out", cert], check=True, capture_output=True)
    return cert, key


def serve(cert, key):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def probe(wine, exe, url):
    run = subprocess.run([wine, exe, url], capture_output=True, text=True, timeout=120)
    return run.stdout.replace("\r\n", "\n").strip()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    exe = sys.argv[1]
    wine = sys.argv[2] if len(sys.argv) == 3 else "wine"
    with tempfile.TemporaryDirectory(prefix="larkspire-schannel-") as folder:
        server = serve(*certificate(folder, "localhost"))
        try:
            port = server.server_address[1]
            got = probe(wine, exe, f"https://localhost:{port}/probe")
            # The same port spoken to without TLS: the server only speaks TLS.
            plain = probe(wine, exe, f"http://localhost:{port}/probe")
        finally:
            server.shutdown()
    wanted = "status 200\n" + BODY.decode()
    ok = got == wanted and not plain.startswith("status 200")
    print(f"{'ok' if ok else 'FAILED'}: https {got!r}; plain http to the TLS port {plain!r}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
