# SPDX-License-Identifier: MIT
# What the view's tests share: their checks and how they are run, boardsim run with --view
# started and its ready line read, plain HTTP requests, and a reader of the view's event stream.
import http.client
import json
import re
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

READY = re.compile(r"^boardsim: view at (http://([^/]+):(\d+)/\?token=([0-9a-f]{32}))$")
# Generous: a loaded 2-core machine, a sanitizer build.
WAIT = 60
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run_tests(tests, *args):
    """Runs each (name, test) with args, says how each went, and exits 1 if one failed."""
    for name, test in tests:
        before = len(failures)
        try:
            test(*args)
        except Exception as e:  # a test that breaks is a failure, and the others still run
            failures.append(f"{name}: {type(e).__name__}: {e}")
        print(f"{name}: {'ok' if len(failures) == before else 'FAILED'}")
        for f in failures[before:]:
            print(f"  {f}")
    return 1 if failures else 0


class Run:
    """boardsim run --view ... -- PROGRAM, with the URL of its ready line."""

    def __init__(self, boardsim, kind, program, view="127.0.0.1:0", extra=()):
        self.proc = subprocess.Popen(
            [*boardsim, "run", "--board", kind, "--view", view, *extra, "--", *program],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.stderr = []
        self.ready = threading.Event()
        self.url = self.host = self.port = self.token = None
        threading.Thread(target=self._read_stderr, daemon=True).start()
        self.stdout = []
        threading.Thread(target=self._read_stdout, daemon=True).start()
        if not self.ready.wait(WAIT):
            self.proc.kill()
            raise RuntimeError("no ready line; standard error: " + "".join(self.stderr))

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr.append(line)
            m = READY.match(line.rstrip("\n"))
            if m and not self.ready.is_set():
                self.url, self.host, port, self.token = m.groups()
                self.port = int(port)
                self.ready.set()
        self.ready.set()

    def _read_stdout(self):
        for line in self.proc.stdout:
            self.stdout.append(line)

    def address(self, path, token=True):
        """The URL of a path of the view, with the token (or another one)."""
        sep = "&" if "?" in path else "?"
        if token is True:
            return f"http://{self.host}:{self.port}{path}{sep}token={self.token}"
        if token:
            return f"http://{self.host}:{self.port}{path}{sep}token={token}"
        return f"http://{self.host}:{self.port}{path}"

    def end(self, signal=None, timeout=WAIT):
        if signal is not None and self.proc.poll() is None:
            self.proc.send_signal(signal)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise


def request(url, method="GET", body=None, headers=None):
    """(status, body) of a request, errors included."""
    data = body.encode() if isinstance(body, str) else body
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=WAIT) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def click(run, key, value, token=True):
    return request(run.address("/set", token), "POST", json.dumps({"key": key, "value": value}),
                   {"Content-Type": "application/json"})


class Stream:
    """Reads the view's event stream in a thread: every message, and the signals as the
    messages leave them."""

    def __init__(self, run):
        self.conn = http.client.HTTPConnection(run.host, run.port, timeout=WAIT)
        self.conn.request("GET", f"/stream?token={run.token}")
        self.response = self.conn.getresponse()
        self.status = self.response.status
        self.messages = []
        self.signals = {}
        self.ended = threading.Event()  # a message said that the program ended
        self.gone = threading.Event()   # the stream has closed
        self.changed = threading.Condition()
        if self.status == 200:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        kind, data = None, []
        try:
            while True:
                line = self.response.readline()
                if not line:
                    break
                line = line.decode().rstrip("\n")
                if line.startswith("event: "):
                    kind = line[7:]
                elif line.startswith("data: "):
                    data.append(line[6:])
                elif line == "" and data:
                    m = json.loads("\n".join(data))
                    with self.changed:
                        self.messages.append((kind, m))
                        self.signals.update({k: v[0] for k, v in m["signals"].items()})
                        self.changed.notify_all()
                        if "ended" in m:
                            self.ended.set()
                    kind, data = None, []
        except (OSError, ValueError, AttributeError):
            pass  # closed, here or by the view
        with self.changed:
            self.gone.set()
            self.changed.notify_all()

    def wait_for(self, test, timeout=WAIT):
        deadline = time.monotonic() + timeout
        with self.changed:
            while not test(self) and not self.gone.is_set():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.changed.wait(left)
        return test(self)

    def close(self):
        self.conn.close()
