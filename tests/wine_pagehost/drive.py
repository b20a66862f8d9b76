#!/usr/bin/env python3
"""The Windows page host under Wine against the Linux fake account server over 127.0.0.1:
register, sign in, create a vault, save an item and list it, as the page would; then a secret
copy through the system's clipboard (the page host's Win32 one), emptied 30 s later. Before
that, two server addresses that a listener of its own records: a blank in the path arrives
encoded, and a domain with non-ASCII letters is resolved and named in ASCII (curl takes every
name under "localhost" for the loopback address).

  drive.py DEVSERVER PAGEHOST_EXE [WINE]

DEVSERVER is the Linux larkspire-devserver, PAGEHOST_EXE the Windows larkspire-pagehost.exe.
Exits 0 when every answer is the expected one; a missing DEVSERVER skips the test (exit 77).
"""

import http.server
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
ANSWER_SECONDS = 120  # a registration derives keys with the real parameters


class Lines:
    """The lines a process writes, read on a thread of their own."""

    def __init__(self, stream):
        self._queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self._queue.put(line)
        self._queue.put(None)

    def next(self, seconds):
        try:
            return self._queue.get(timeout=seconds)
        except queue.Empty:
            return None


class Recorder(http.server.ThreadingHTTPServer):
    """Answers every request with 404 and records its request line's target and its Host."""

    def __init__(self):
        self.seen = queue.Queue()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                recorder.seen.put((self.path, self.headers.get("Host")))
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def next_seen(self):
        try:
            return self.seen.get(timeout=ANSWER_SECONDS)
        except queue.Empty:
            return None


class PageHost:
    def __init__(self, wine, exe, data_dir):
        windows_dir = subprocess.run(["winepath", "-w", data_dir], check=True,
                                     capture_output=True, text=True).stdout.strip()
        # Its output read as bytes, so that a CR before a line break would show.
        self.process = subprocess.Popen([wine, exe, "--data-dir", windows_dir],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = Lines(self.process.stdout)
        self.next_id = 0

    def reply(self, name, args=None, kind="cmd"):
        self.next_id += 1
        request = {"id": self.next_id, kind: name}
        if args is not None:
            request["args"] = args
        self.process.stdin.write((json.dumps(request) + "\n").encode())
        self.process.stdin.flush()
        line = self.lines.next(ANSWER_SECONDS)
        if line is None:
            raise AssertionError(f"{name}: no answer")
        if line.endswith(b"\r\n"):
            raise AssertionError(f"{name}: the answer ends with CR LF: {line!r}")
        reply = json.loads(line.decode())
        if reply.get("id") != self.next_id:
            raise AssertionError(f"{name}: {line.decode().strip()}")
        return reply

    def call(self, name, args=None, kind="cmd"):
        reply = self.reply(name, args, kind)
        if not reply.get("ok"):
            raise AssertionError(f"{name}: {json.dumps(reply)}")
        return reply.get("value")

    def error(self, name, args):
        reply = self.reply(name, args)
        if reply.get("ok"):
            raise AssertionError(f"{name}: succeeded: {json.dumps(reply)}")
        return reply.get("error")

    def control(self, name, args=None):
        return self.call(name, args if args is not None else {}, kind="control")

    def finish(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=ANSWER_SECONDS)
        if status != 0:
            raise AssertionError(f"the page host exited with {status}")


SECRET_FORMATS = {"CF_UNICODETEXT", "ExcludeClipboardContentFromMonitorProcessing",
                  "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}


def wait_for_empty_clipboard(host):
    """The clipboard's text once the clearing thread has emptied it, or what stays: the fake
    clock moves a second at a time (the clearing thread may not sleep on it yet), up to 60 s."""
    for _ in range(60):
        host.control("clock", {"advance_ms": 1000})
        text = host.control("clipboard")["text"]
        if text is None:
            return text
        time.sleep(0.05)
    return text


def expect(what, got, wanted):
    if got != wanted:
        raise AssertionError(f"{what}: {got!r}, expected {wanted!r}")
    print(f"ok: {what}")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    devserver, exe = sys.argv[1], sys.argv[2]
    wine = sys.argv[3] if len(sys.argv) == 4 else "wine"
    if not os.access(devserver, os.X_OK):
        print(f"skipped: no Linux fake server at {devserver} (build the default preset)")
        return SKIP

    server = subprocess.Popen([devserver, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        first = Lines(server.stdout).next(30) or ""
        if not first.startswith("listening on "):
            raise AssertionError(f"the fake server said {first!r}")
        url = first[len("listening on "):].strip()
        recorder = Recorder()
        with tempfile.TemporaryDirectory(prefix="larkspire-wine-pagehost-") as data:
            host = PageHost(wine, exe, os.path.join(data, "data"))
            expect("platform", host.call("platform"), "windows")
            port = recorder.server_address[1]
            for server_address, seen in [
                    (recorder.url() + "/a b", ("/a%20b/v1/prelogin", f"127.0.0.1:{port}")),
                    (f"http://B\u00dcCHER.localhost:{port}",
                     ("/v1/prelogin", f"xn--bcher-kva.localhost:{port}"))]:
                attempt = {"server": server_address, "email": "ann@example.com", "password": "pw"}
                expect(f"login at {server_address!r}", host.error("login", attempt), "not found")
                expect(f"request for {server_address!r}", recorder.next_seen(), seen)
            recorder.shutdown()
            account = {"server": url, "email": "ann@example.com", "password": "correct horse"}
            expect("register", host.call("register", dict(account, name="Ann")), None)
            expect("login is online", host.call("login", account)["online"], True)
            vault = host.call("create_vault", {"name": "Team"})
            item = {"name": "Mail", "type": "login", "username": "ann", "password": "pw of Mail",
                    "urls": ["https://example.com"], "tags": ["work"]}
            item_id = host.call("save_item", {"vaultId": vault, "item": item})
            listed = host.call("list_items")
            expect("listed items", [(i["id"], i["name"]) for i in listed], [(item_id, "Mail")])
            detail = host.call("get_item", {"vaultId": vault, "itemId": item_id})
            expect("stored password", detail["item"]["password"], "pw of Mail")
            expect("vaults", [v["id"] for v in host.call("list_vaults")], [vault])

            expect("copy", host.call("copy_text", {"text": "hunter2", "secret": True}), None)
            board = host.control("clipboard")
            expect("clipboard text", board["text"], "hunter2")
            names = {f["name"] for f in board["formats"]}
            expect("clipboard formats", names >= SECRET_FORMATS, True)
            expect("clipboard after 30 s", wait_for_empty_clipboard(host), None)
            host.finish()
    except AssertionError as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        server.terminate()
        server.wait(timeout=30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
