#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The captures of a known run, read back by the tools that read them: the libmorvek demo on a
# pelk board (its buzzer chirps 90 times in three tones, it sends one CAN frame) with a
# scenario that injects two frames from the bus's other node once the demo has ended.
#   captures_test.py SCHEMA WORKDIR BOARDSIM DEMO [EMULATOR...]
# The VCD is read with sigrok-cli, the pcap with tshark, the candump log with log2asc and
# canplayer (on a simulated board: it never reaches a real CAN interface); the run's state,
# with its scenario and the serial bytes with their times, holds to the state's schema.
import json
import re
import subprocess
import sys

import jsonschema

schema_path, work, boardsim, demo, *emulator = sys.argv[1:]
passed = failed = 0


def check(name, errors):
    global passed, failed
    if errors:
        failed += 1
        print(f"{name}: FAILED")
        for e in errors[:20]:
            print(f"  {e}")
    else:
        passed += 1
        print(f"{name}: ok")


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


scenario = f"{work}/captures.yaml"
with open(scenario, "w") as f:
    f.write("steps:\n"
            "  - expect-exit: {status: 0, timeout: 60s}\n"
            "  - send-frame: {bus: can0, id: 0x18ff0102, data: \"01 02 03\"}\n"
            "  - send-frame: {bus: can0, id: 0x7ff}\n")
files = {k: f"{work}/captures.{k}" for k in ("vcd", "pcap", "log", "json")}
demo_run = run(boardsim, "run", "--board", "pelk", "--set", "ttyS1.echo=1",
               "--scenario", scenario, "--vcd", files["vcd"], "--pcap", files["pcap"],
               "--can-log", files["log"], "--state", files["json"], "--", *emulator, demo)
if demo_run.returncode != 0:
    print(f"boardsim run exited {demo_run.returncode}: {demo_run.stdout}{demo_run.stderr}")
    print("0 passed, 1 failed")
    sys.exit(1)
with open(files["json"]) as f:
    state = json.load(f)
events = state["events"]
frames = [e for e in events if e["op"] == "frame"]
widths = {s["name"]: s["width"] for s in state["panel"]["signals"]}

# --- the state: its schema, the scenario's steps, the serial bytes each way with their times.
with open(schema_path) as f:
    validator = jsonschema.Draft7Validator(json.load(f))
errors = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
          for e in validator.iter_errors(state)]
if [s["outcome"] for s in state["scenario"]["steps"]] != ["held"] * 3:
    errors.append(f"the scenario's steps: {state['scenario']}")
traffic = state["serial"]["/dev/ttyS1"]["traffic"]
if ([t["from"] for t in traffic] != ["program", "peer"] or
        [bytes.fromhex(t["data"]) for t in traffic] != [b"hello"] * 2 or
        not 0 < traffic[0]["time_us"] <= traffic[1]["time_us"]):
    errors.append(f"ttyS1's traffic: {traffic}")
check("state with a scenario and serial bytes", errors)

# --- VCD: a header GTKWave reads, every signal by the board's name, the buzzer's edges.
errors = []
with open(files["vcd"]) as f:
    vcd = f.read()
head, _, body = vcd.partition("$enddefinitions $end\n")
for part in ("$timescale 1 us $end", "$scope module pelk $end", "$upscope $end"):
    if part not in head:
        errors.append(f"no {part} in the header")
declared = re.findall(r"^\$var wire 1 (\S+) (\S+) \$end$", head, re.M)
names = [n for _, n in declared]
expected = []
for name, width in widths.items():
    expected += [name] if width == 1 else [f"{name}[{b}]" for b in range(width)]
if names != expected:
    errors.append(f"wires {names[:8]}... are not the board's signals {expected[:8]}...")
if len({i for i, _ in declared}) != len(declared):
    errors.append("two wires share an identifier")
if not body.startswith("#0\n$dumpvars\n") or body.count("$end") != 1:
    errors.append("the values do not start with #0 $dumpvars ... $end")
times = [int(t) for t in re.findall(r"^#(\d+)$", body, re.M)]
if times != sorted(set(times)):
    errors.append("the times do not rise")
check("vcd header", errors)

show = run("sigrok-cli", "-I", "vcd", "-i", files["vcd"], "--show")
errors = [] if show.returncode == 0 else [show.stderr]
channels = re.findall(r"^- (\S+): logic$", show.stdout, re.M)
if channels != expected:
    errors.append(f"sigrok-cli sees channels {channels[:6]}..., not the board's")
check("vcd read by sigrok-cli", errors)


# The level of one channel sample by sample (1 MHz: one sample a microsecond), as sigrok-cli
# reads it, and the times at which it changes.
def edges(channel):
    csv = run("sigrok-cli", "-I", "vcd", "-i", files["vcd"], "-C", channel, "-O", "csv")
    rows = [r for r in csv.stdout.splitlines() if r in ("0", "1")]
    return [(t, int(r)) for t, r in enumerate(rows) if t > 0 and r != rows[t - 1]]


errors = []
buzzer = edges("buzzer_gpio21")
logged = [(e["time_us"], e["value"]) for e in events
          if e["op"] == "signal" and e["path"] == "buzzer_gpio21"]
if len(buzzer) != 180:
    errors.append(f"sigrok-cli sees {len(buzzer)} edges of the buzzer, not 180")
if buzzer != logged:
    errors.append("the edges sigrok-cli sees are not those the board logged, at the same times")
# Each high and low time lasts at least the chirp's sleep (three tones), as the board saw it.
phases = [(21, 4761, 2040), (29, 3571, 1530), (40, 2517, 1079)]
at = 0
for cycles, high_us, low_us in phases:
    for _ in range(cycles):
        if at + 1 < len(buzzer) and buzzer[at + 1][0] - buzzer[at][0] < high_us:
            errors.append(f"edge {at}: high for {buzzer[at + 1][0] - buzzer[at][0]} us < {high_us}")
        if at + 2 < len(buzzer) and buzzer[at + 2][0] - buzzer[at + 1][0] < low_us:
            errors.append(f"edge {at + 1}: low for {buzzer[at + 2][0] - buzzer[at + 1][0]} us")
        at += 2
# A word bit by bit: the I/O controller's outputs 0x0f.
outputs = next(e["time_us"] for e in events if e["op"] == "signal" and e["path"] == "ttyS0.outputs")
for bit in range(8):
    seen = edges(f"ttyS0.outputs[{bit}]")
    want = [(outputs, 1)] if bit < 4 else []
    if seen != want:
        errors.append(f"ttyS0.outputs[{bit}]: {seen}, not {want}")
check("vcd edges read by sigrok-cli", errors)

# --- pcap: identifiers, flags and data as tshark decodes them, at the times of the candump log.
errors = []
if frames[0].get("from") != "host" or [f["from"] for f in frames[1:]] != ["peer", "peer"]:
    errors.append(f"the board's frames are not the demo's and the peer's two: {frames}")
pcap = run("tshark", "-r", files["pcap"], "-T", "fields", "-e", "frame.time_epoch", "-e",
           "can.id", "-e", "can.flags.xtd", "-e", "can.len", "-e", "data.data")
rows = [r.split("\t") for r in pcap.stdout.splitlines()]
want = [["291", "0", "2", "1122"], ["419365122", "1", "3", "010203"], ["2047", "0", "0", ""]]
if pcap.returncode != 0 or [r[1:] for r in rows] != want:
    errors.append(f"tshark read {rows} ({pcap.stderr.strip()}), not {want}")
with open(files["log"]) as f:
    log = f.read()
stamps = re.findall(r"^\((\d+\.\d{6})\) ", log, re.M)
# tshark's epoch time has a double's precision: a microsecond either way.
if len(rows) != len(stamps) or any(abs(float(r[0]) - float(s)) > 1.5e-6
                                   for r, s in zip(rows, stamps)):
    errors.append(f"the pcap's times {[r[0] for r in rows]} are not the log's {stamps}")
# The board's times apart, as the events have them.
if len(stamps) == 3:
    apart = round((float(stamps[1]) - float(stamps[0])) * 1e6)
    if abs(apart - (frames[1]["time_us"] - frames[0]["time_us"])) > 1:
        errors.append("the capture's times are not the board's")
check("pcap read by tshark", errors)

# --- candump log: its lines, log2asc's conversion, canplayer's replay on a board.
errors = []
lines = [re.sub(r"^\(\S+\) ", "", l) for l in log.splitlines()]
if lines != ["can0 123#1122", "can0 18FF0102#010203", "can0 7FF#"]:
    errors.append(f"the log holds {lines}")
asc = run("log2asc", "-I", files["log"], "can0")
rx = re.findall(r"^\s+[\d.]+ 1\s+(\S+)\s+Rx\s+d (\d)(.*)$", asc.stdout, re.M)
if asc.returncode != 0 or [(i, n, d.split()) for i, n, d in rx] != [
        ("123", "2", ["11", "22"]), ("18FF0102x", "3", ["01", "02", "03"]), ("7FF", "0", [])]:
    errors.append(f"log2asc wrote {asc.stdout!r} {asc.stderr!r}")
replayed = f"{work}/captures.replayed.json"
player = run(boardsim, "run", "--board", "pelk", "--state", replayed, "--", "sh", "-c",
             "ip link set can0 up type can bitrate 500000 && canplayer -v -I " + files["log"])
played = [l.split() for l in player.stdout.splitlines()]
if player.returncode != 0 or played != [["can0", "(can0)", "123", "[2]", "11", "22"],
                                        ["can0", "(can0)", "18FF0102", "[3]", "01", "02", "03"],
                                        ["can0", "(can0)", "7FF", "[0]"]]:
    errors.append(f"canplayer: {player.returncode} {player.stdout!r} {player.stderr!r}")
else:
    with open(replayed) as f:
        sent = [(e["id"], e["flags"], e["data"]) for e in json.load(f)["events"]
                if e["op"] == "frame"]
    if sent != [(0x123, "", "1122"), (0x18ff0102, "EFF", "010203"), (0x7ff, "", "")]:
        errors.append(f"the board saw canplayer send {sent}")
check("candump log read by log2asc and canplayer", errors)

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
