#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# boardsim run --view over plain HTTP (urllib, http.client): the address it takes, the token
# on every route, requests that are malformed or too large, clicks that set inputs and only
# inputs, the limit on streams, a flood of changes coalesced with the final state delivered,
# --hold, the end of the view with the run, and no descriptor of the view in the program.
#   view_http.py TOGGLER BOARDSIM
import json
import signal
import socket
import subprocess
import sys
import tempfile
import time

from viewrun import READY, WAIT, Run, Stream, check, click, request, run_tests

toggler, *boardsim = sys.argv[1:]


def state_of(run):
    status, body = request(run.address("/state"))
    check(status == 200, f"GET /state gave {status}")
    return json.loads(body) if status == 200 else {}


def addresses():
    bad = [
        ("", "--view takes [HOST:]PORT"),
        ("port", "--view takes [HOST:]PORT"),
        ("70000", "a port is 0 to 65535, not 70000"),
        ("127.0.0.1:", "--view takes [HOST:]PORT"),
        (":8080", "--view takes [HOST:]PORT"),
        ("::1:8080", "--view takes [HOST:]PORT"),
        ("[::1:8080", "--view takes [HOST:]PORT"),
        ("127.0.0.1:-1", "--view takes [HOST:]PORT"),
        ("192.0.2.1:0", "cannot listen at 192.0.2.1:0"),
    ]
    for value, message in bad:
        r = subprocess.run([*boardsim, "run", "--board", "qzlib", "--view", value, "--", "true"],
                           capture_output=True, text=True, timeout=WAIT)
        check(r.returncode == 2 and message in r.stderr and "view at" not in r.stderr,
              f"--view {value!r}: status {r.returncode}, {r.stderr!r}")
    r = subprocess.run([*boardsim, "run", "--board", "qzlib", "--hold", "--", "true"],
                       capture_output=True, text=True, timeout=WAIT)
    check(r.returncode == 2 and "--hold" in r.stderr, f"--hold alone: {r.returncode} {r.stderr!r}")
    # A port in use.
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        r = subprocess.run([*boardsim, "run", "--board", "qzlib", "--view", str(port), "--", "true"],
                           capture_output=True, text=True, timeout=WAIT)
        check(r.returncode == 2 and f"cannot listen at 127.0.0.1:{port}" in r.stderr,
              f"a port in use: {r.returncode} {r.stderr!r}")
    # PORT alone is on 127.0.0.1; a host name is kept as given.
    for value, host in [("0", "127.0.0.1"), ("127.0.0.1:0", "127.0.0.1"), ("localhost:0", "localhost")]:
        run = Run(boardsim, "qzlib", ["true"], view=value)
        check(run.host == host and run.port > 0, f"--view {value}: ready line {run.stderr}")
        check(run.end() == 0, f"--view {value}: status")
        ready = [l for l in run.stderr if l.startswith("boardsim: view at")]
        check(len(ready) == 1 and READY.match(ready[0].rstrip("\n")), f"one ready line: {run.stderr}")


def token():
    run = Run(boardsim, "qzlib", ["sleep", "30"])
    try:
        wrong = [False, "0" * 32, run.token.upper() if run.token.upper() != run.token else "f" * 32,
                 run.token[:-1], run.token + "0", ""]
        for path, method in [("/", "GET"), ("/stream", "GET"), ("/state", "GET"), ("/set", "POST"),
                             ("/nowhere", "GET")]:
            for t in wrong:
                body = json.dumps({"key": "gpio.132", "value": "1"}) if method == "POST" else None
                status, _ = request(run.address(path, t), method, body)
                check(status == 403, f"{method} {path} with token {t!r}: {status}")
        status, page = request(run.address("/"))
        check(status == 200 and "<script>" in page and "<script src" not in page,
              f"the page with its script inside: {status}")
        state = state_of(run)
        check(state.get("board") == "qzlib" and "panel" in state and "events" in state,
              "GET /state in the --state form")
        check(state.get("signals", {}).get("di1_gpio132") == 0, "no refused click reached the board")
        s = Stream(run)
        check(s.status == 200, f"the stream: {s.status}")
        check(s.wait_for(lambda s: s.messages), "the stream's first message")
        if s.messages:
            kind, m = s.messages[0]
            check(kind == "snapshot" and m["panel"]["board"] == "qzlib", "a snapshot first")
        s.close()
    finally:
        run.end(signal.SIGTERM)


def requests():
    run = Run(boardsim, "qzlib", ["sleep", "30"])
    try:
        before = state_of(run)
        j = {"Content-Type": "application/json"}
        cases = [
            ("not JSON", "POST", "/set", "{key", j, 400),
            ("no value", "POST", "/set", json.dumps({"key": "gpio.132"}), j, 400),
            ("a value that is an object", "POST", "/set", json.dumps({"key": "gpio.132", "value": {}}), j, 400),
            ("a setting that is no input", "POST", "/set",
             json.dumps({"key": "watchdog.timeout", "value": "5"}), j, 403),
            ("an output line", "POST", "/set", json.dumps({"key": "gpio.203", "value": "1"}), j, 403),
            ("a fault", "POST", "/set",
             json.dumps({"key": "/dev/watchdog:open:EBUSY", "value": "1"}), j, 403),
            ("a line feed in the value", "POST", "/set", json.dumps({"key": "gpio.132", "value": "1\n"}), j, 400),
            ("a value too long", "POST", "/set", json.dumps({"key": "gpio.132", "value": "1" * 300}), j, 400),
            ("a level the line refuses", "POST", "/set", json.dumps({"key": "gpio.132", "value": "7"}), j, 400),
            ("a body too large", "POST", "/set", json.dumps({"key": "gpio.132", "value": "1", "x": "y" * 5000}), j, 413),
            ("no such page", "GET", "/nowhere", None, {}, 404),
            ("headers too large", "GET", "/state", None, {f"X-{i}": "v" * 400 for i in range(60)}, 431),
            ("too many headers", "GET", "/state", None, {f"X-{i}": "v" for i in range(80)}, 431),
        ]
        for what, method, path, body, headers, expected in cases:
            status, text = request(run.address(path), method, body, headers)
            check(status == expected, f"{what}: {status} (not {expected}) {text!r}")
        # A request line far too long: the server refuses it one way or another.
        status, _ = request(run.address("/state?x=" + "a" * 10000))
        check(400 <= status < 500, f"a request line too long: {status}")
        # Bytes that are no HTTP at all, with the token in them.
        with socket.create_connection((run.host, run.port), timeout=WAIT) as c:
            c.sendall(f"NOT HTTP /set?token={run.token}\r\n\r\n".encode())
            answer = c.recv(100).decode(errors="replace")
        check(answer.startswith("HTTP/1.1 400"), f"bytes that are no request: {answer!r}")
        after = state_of(run)
        check(after.get("signals") == before.get("signals"), "the refused requests changed no signal")
        check(not any(e["path"] == "view" for e in after.get("events", [])),
              "a refused click is no event")
    finally:
        run.end(signal.SIGTERM)


def clicks():
    run = Run(boardsim, "qzlib", ["sleep", "30"])
    try:
        s = Stream(run)
        s.wait_for(lambda s: s.messages)
        status, body = click(run, "gpio.132", "1")
        check(status == 200 and json.loads(body) == {"ok": True}, f"a click: {status} {body}")
        check(s.wait_for(lambda s: s.signals.get("di1_gpio132") == 1), "the stream shows the input")
        events = [e for e in state_of(run)["events"] if e["path"] == "view"]
        check(events and events[-1]["op"] == "set" and events[-1]["text"] == "gpio.132=1"
              and events[-1]["pid"] == 0, f"the click is the board's event: {events}")
        # A number for the value is taken as its text.
        status, _ = click(run, "gpio.132", 0)
        check(status == 200 and state_of(run)["signals"]["di1_gpio132"] == 0, "a click with a number")
        s.close()
    finally:
        run.end(signal.SIGTERM)
    # A controller's input word on a mirt board, and an input of the dido driver.
    for kind, key, value, sig in [("mirt", "ttyS0.inputs", "0x1234", "ttyS0.inputs"),
                                  ("dido", "di.3", "1", "di3"), ("tollen", "gpio_node.2", "1", "GPIO2")]:
        run = Run(boardsim, kind, ["sleep", "30"])
        try:
            status, body = click(run, key, value)
            check(status == 200 and state_of(run)["signals"][sig] == int(value, 0),
                  f"{kind}: {key}={value}: {status} {body}")
        finally:
            run.end(signal.SIGTERM)


def devices():
    # A watchdog that bites: its reset counted, its state at the end.
    run = Run(boardsim, "qzlib", ["sh", "-c", "exec 3>/dev/watchdog; sleep 3"],
              extra=["--set", "watchdog.timeout=1"])
    s = Stream(run)
    check(s.wait_for(lambda s: s.ended.is_set()), "the watchdog run's end")
    resets = [m["resets"] for _, m in s.messages if m["resets"]]
    check(resets and resets[-1] == {"/dev/watchdog": 1}, f"one reset: {resets}")
    check(s.signals.get("watchdog.expired") == 1 and s.signals.get("watchdog.armed") == 0,
          f"the watchdog expired: {s.signals}")
    check(run.end() == 0, "the watchdog run's status")
    s.close()
    # A serial line set up and written to, its peer echoing.
    run = Run(boardsim, "pelk", ["sh", "-c", "exec 3<>/dev/ttyS1; stty -F /dev/ttyS1 raw -echo 9600;"
                                 " printf hello >&3; sleep 1"], extra=["--set", "ttyS1.echo=1"])
    s = Stream(run)
    check(s.wait_for(lambda s: s.ended.is_set()), "the serial run's end")
    lines = [m["serial"]["/dev/ttyS1"] for _, m in s.messages if "/dev/ttyS1" in m["serial"]]
    last = lines[-1] if lines else {}
    check(last.get("written") == "68656c6c6f" and last.get("answered") == "68656c6c6f"
          and last.get("written_total") == 5, f"the bytes each way: {last}")
    settings = last.get("settings", {})
    check(settings.get("speed") == 9600 and settings.get("canonical") is False
          and settings.get("echo") is False, f"the line's settings: {settings}")
    check(run.end() == 0, "the serial run's status")
    s.close()


def streams():
    run = Run(boardsim, "qzlib", ["sleep", "30"])
    try:
        open_ = [Stream(run) for _ in range(8)]
        check(all(s.status == 200 for s in open_), "eight streams")
        extra = Stream(run)
        check(extra.status == 503, f"a ninth stream: {extra.status}")
        extra.close()
        status, _ = request(run.address("/state"))
        check(status == 200, f"other requests beside eight streams: {status}")
        open_.pop().close()
        deadline = time.monotonic() + WAIT
        while True:
            again = Stream(run)
            if again.status == 200 or time.monotonic() > deadline:
                break
            again.close()
            time.sleep(0.2)
        check(again.status == 200, "a stream once another has gone")
        for s in open_ + [again]:
            s.close()
    finally:
        run.end(signal.SIGTERM)


def flood():
    toggles = 3000
    run = Run(boardsim, "qzlib", [toggler, "203", str(toggles), "1"], extra=["--hold"])
    try:
        s = Stream(run)
        check(s.wait_for(lambda s: s.ended.is_set()), "the end of the run on the stream")
        check(s.signals.get("do1_gpio203") == 1, f"the final level: {s.signals.get('do1_gpio203')}")
        updates = [m for kind, m in s.messages if kind == "update"]
        # The line changed 3001 times: the page got far fewer messages, the log's tail in each.
        check(len(updates) < toggles / 10, f"{len(updates)} messages for {toggles} changes")
        sent = sum(len(m["events"]) + m["skipped"] for _, m in s.messages)
        logged = len(state_of(run)["events"])
        check(sent == logged, f"every event is sent or counted: {sent} of {logged}")
        # A page that comes after the end gets the final state at once.
        late = Stream(run)
        check(late.wait_for(lambda s: s.ended.is_set()) and late.signals.get("do1_gpio203") == 1,
              "a late page gets the final state")
        late.close()
        s.close()
        check(run.end(signal.SIGINT) == 0, "the program's status after --hold")
    finally:
        if run.proc.poll() is None:
            run.proc.kill()


def hold():
    with tempfile.TemporaryDirectory() as work:
        path = f"{work}/state.json"
        run = Run(boardsim, "qzlib", ["sh", "-c", "exit 3"], extra=["--hold", "--state", path])
        s = Stream(run)
        check(s.wait_for(lambda s: s.ended.is_set()), "--hold: the end on the stream")
        ended = [m["ended"] for _, m in s.messages if "ended" in m]
        check(ended and ended[0]["status"] == 3, f"the program's status on the stream: {ended}")
        time.sleep(0.5)
        check(run.proc.poll() is None, "--hold keeps serving after the program")
        status, body = request(run.address("/state"))
        with open(path) as f:
            check(status == 200 and body == f.read(), "GET /state is the state written with --state")
        status, _ = click(run, "gpio.133", "1")
        check(status == 200 and state_of(run)["signals"]["di2_gpio133"] == 1,
              "a click while the view holds")
        s.close()
        check(run.end(signal.SIGTERM) == 3, "SIGTERM ends the hold with the program's status")
        with socket.socket() as c:
            check(c.connect_ex(("127.0.0.1", run.port)) != 0, "the view stops with boardsim")


def ends_with_run():
    run = Run(boardsim, "qzlib", ["sleep", "1"])
    s = Stream(run)
    check(run.end() == 0, "boardsim ends with the program")
    check(s.wait_for(lambda s: s.ended.is_set()) and any("ended" in m for _, m in s.messages),
          "the page got the end before the view closed")
    s.close()
    with socket.socket() as c:
        check(c.connect_ex(("127.0.0.1", run.port)) != 0, "nothing listens after the run")


def not_inherited():
    run = Run(boardsim, "qzlib",
              ["sh", "-c", "for f in /proc/$$/fd/*; do readlink $f; done; sleep 30"])
    try:
        inodes = set()
        for table in ["/proc/net/tcp", "/proc/net/tcp6"]:
            try:
                with open(table) as f:
                    for line in f.readlines()[1:]:
                        fields = line.split()
                        if int(fields[1].rsplit(":", 1)[1], 16) == run.port and fields[3] == "0A":
                            inodes.add(fields[9])
            except FileNotFoundError:
                pass
        check(inodes, f"the view's listening socket in /proc/net/tcp (port {run.port})")
        deadline = time.monotonic() + WAIT
        while not run.stdout and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)
        held = {l.strip() for l in run.stdout}
        check(held and not any(f"socket:[{i}]" in held for i in inodes),
              f"the program holds no socket of the view: {sorted(held)}")
    finally:
        run.end(signal.SIGTERM)


sys.exit(run_tests([("addresses", addresses), ("token", token), ("requests", requests),
                    ("clicks", clicks), ("devices", devices), ("streams", streams),
                    ("flood", flood), ("hold", hold), ("ends_with_run", ends_with_run),
                    ("not_inherited", not_inherited)]))
