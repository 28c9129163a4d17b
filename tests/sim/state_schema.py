#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The state of every board kind, written by boardsim run, holds to sim/state.schema.json.
#   state_schema.py SCHEMA WORKDIR BOARDSIM [EMULATOR...]
# Each run sets the board's first input from its panel and makes a few calls, so that the
# state has calls, signals and device sections to check.
import json
import subprocess
import sys

import jsonschema

schema_path, work, *boardsim = sys.argv[1:]
with open(schema_path) as f:
    schema = json.load(f)
jsonschema.Draft7Validator.check_schema(schema)
validator = jsonschema.Draft7Validator(schema)

kinds = [line.split()[0] for line in
         subprocess.run(boardsim + ["boards"], check=True, capture_output=True,
                        text=True).stdout.splitlines()]
program = ("cat /etc/hostname; echo 0 > /sys/class/gpio/export; ls /dev > /dev/null;"
           " printf x > /dev/ttyS1; exit 0")
passed = failed = 0
for kind in kinds:
    panel = json.loads(subprocess.run(boardsim + ["boards", "--describe", kind], check=True,
                                      capture_output=True, text=True).stdout)
    sets = []
    for item in panel["items"]:
        if item["kind"] == "input":
            sets = ["--set", item["setting"] + "=1"]
            break
    state = f"{work}/state-schema-{kind}.json"
    run = subprocess.run(boardsim + ["run", "--board", kind, *sets, "--state", state, "--",
                                     "sh", "-c", program], capture_output=True, text=True)
    errors = []
    if run.returncode != 0:
        errors.append(f"boardsim run exited {run.returncode}: {run.stderr}")
    else:
        with open(state) as f:
            document = json.load(f)
        errors = [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
                  for e in validator.iter_errors(document)]
        if sets and document["signals"].get(panel["items"][0]["signals"][0]) is None:
            errors.append("the first item's signal is missing from the state")
        if not any(e["op"] == "open" for e in document["events"]):
            errors.append("no call in the event log")
    if errors:
        failed += 1
        print(f"{kind}: FAILED")
        for e in errors[:20]:
            print(f"  {e}")
    else:
        passed += 1
        print(f"{kind}: ok")
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
