#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The view in a real browser: headless Chromium driven by Selenium (Debian's chromium,
# chromium-driver and python3-selenium).
#   view_browser.py OUTDIR SAMPLE PELK_DEMO BOARDSIM
# The sample application runs on a qzlib board with --view: its system lamp lights on the page
# when the program sets it and the event log shows the write; a click on input 0 reaches the
# program through the board, whose output 0 follows; requests without the token are refused;
# a screenshot is saved. The pelk demonstration's page shows its LEDs as the board has them,
# its controller's exchanges, the bytes on a serial line and a CAN frame. Then the page of
# every board kind shows every item of the kind's panel. Exit status 77 (skipped, with the reason) only when Chromium cannot start at all.
# RTU_CHROMIUM and RTU_CHROMEDRIVER name the programs when they are not chromium and
# chromedriver on PATH.
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from viewrun import WAIT, Run, check, failures, request, run_tests

SKIP = 77
outdir, sample, pelk_demo, *boardsim = sys.argv[1:]


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as e:
    skip(f"Selenium is not there for {sys.executable} ({e}): install python3-selenium")


def start_browser(profile):
    chromium = os.environ.get("RTU_CHROMIUM") or shutil.which("chromium")
    driver = os.environ.get("RTU_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not driver:
        skip("no chromium and chromedriver on PATH (Debian: chromium, chromium-driver)")
    o = webdriver.ChromeOptions()
    o.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,900",
                 f"--user-data-dir={profile}"]:
        o.add_argument(flag)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    try:
        d = webdriver.Chrome(service=Service(driver), options=o)
    except WebDriverException as e:
        skip(f"Chromium cannot start: {e.msg or e}")
    d.set_page_load_timeout(WAIT)
    return d


def wait(d, what, test):
    try:
        WebDriverWait(d, WAIT, poll_frequency=0.05).until(lambda d: test(d))
        return True
    except TimeoutException:
        failures.append(f"waited {WAIT} s for {what}")
        return False


def attr(d, selector, name):
    found = d.find_elements(By.CSS_SELECTOR, selector)
    return found[0].get_attribute(name) if found else None


def log_rows(d):
    """The event log's rows as (path, op, detail), newest first."""
    rows = d.execute_script(
        "return [...document.querySelectorAll('#log tbody tr')].map(r => "
        "[r.dataset.path, r.dataset.op, r.cells.length > 4 ? r.cells[4].textContent : '']);")
    return [tuple(r) for r in rows]


def console_errors(d):
    return [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]


def sample_application(d):
    # A minute of cycles, however slow the machine: the run is ended once the page is checked.
    run = Run(boardsim, "qzlib", [sample, "60"])
    try:
        # Without the token (or with another one) nothing is served.
        for path in ["/", "/state", "/stream"]:
            for token in [False, "0" * 32]:
                status, _ = request(run.address(path, token))
                check(status == 403, f"{path} with token {token!r}: {status}, not 403")
        d.get(run.url)
        wait(d, "the page to follow the run",
             lambda d: attr(d, "#status", "data-state") in ("running", "ended"))

        # The system lamp, lit by a low line, blinks once a second: dark, then lit again as
        # the program writes 0 to its line.
        lamp = '[data-item="sys_gpio141"] svg.light'
        wait(d, "the system lamp to go dark", lambda d: attr(d, lamp, "data-lit") == "0")
        if wait(d, "the system lamp to light", lambda d: attr(d, lamp, "data-lit") == "1"):
            check(any(path == "/sys/class/gpio/gpio141/value" and op == "write" and "|0|" in detail
                      for path, op, detail in log_rows(d)),
                  "the event log shows the write that lit the lamp")

        # Input 0 reads inverted: at level 0 the program sets output 0, at level 1 it clears it.
        output = '[data-item="do1_gpio203"] svg.light'
        switch = '[data-item="di1_gpio132"] button.switch'
        wait(d, "output 0 on", lambda d: attr(d, output, "data-lit") == "1")
        check(attr(d, switch, "data-on") == "0", "input 0 starts off")
        d.find_element(By.CSS_SELECTOR, switch).click()
        wait(d, "the switch to show the input set", lambda d: attr(d, switch, "data-on") == "1")
        wait(d, "output 0 to follow the input", lambda d: attr(d, output, "data-lit") == "0")
        check(any(path == "view" and op == "set" and "gpio.132=1" in detail
                  for path, op, detail in log_rows(d)), "the click in the event log")
        d.save_screenshot(os.path.join(outdir, "view-sample-qzlib.png"))

        # SIGTERM reaches the program: the page shows how it ended, and that the view closed.
        check(run.end(signal.SIGTERM) == 128 + signal.SIGTERM, "boardsim's status")
        wait(d, "the page to say that the program ended and the view closed",
             lambda d: attr(d, "#status", "data-state") == "closed")
        check(f"exit status {128 + signal.SIGTERM}" in d.find_element(By.ID, "status").text,
              "the program's status on the page")
        check(any("inputs 0 1 1 1" in l for l in run.stdout),
              f"the program saw the input: {''.join(run.stdout[-3:])}")
        errors = console_errors(d)
        check(not errors, f"errors in the page: {errors}")
    finally:
        if run.proc.poll() is None:
            run.proc.kill()


def lights_as_the_board_has_them(d, panel, signals):
    """Every single light on the page is lit exactly when its line is driven to its lit
    level."""
    for item in panel["items"]:
        if item["kind"] not in ("output", "led", "lamp", "run") or not item["signals"]:
            continue
        widths = {s["name"]: s["width"] for s in panel["signals"]}
        level = signals[item["signals"][0]]
        if widths[item["signals"][0]] > 1 and item["kind"] != "led":
            continue  # a word: one light per bit
        direction = [s for s in item["signals"] if s.endswith(".direction")]
        driven = not direction or signals[direction[0]] == 1
        lit = driven and (level == 0 if item.get("active_low") else level != 0)
        shown = attr(d, f'[data-item="{item["name"]}"] svg.light', "data-lit")
        check(shown == ("1" if lit else "0"),
              f"{panel['board']}: {item['name']} shows lit={shown}, the board has level {level}")


def pelk_demonstration(d):
    run = Run(boardsim, "pelk", [pelk_demo],
              extra=["--hold", "--set", "gpio.98=1", "--set", "ttyS1.echo=1"])
    try:
        d.get(run.url)
        if not wait(d, "the demonstration to end",
                    lambda d: attr(d, "#status", "data-state") == "ended"):
            return
        state = json.loads(request(run.address("/state"))[1])
        wait(d, "the page to show the final state", lambda d: d.find_elements(
            By.CSS_SELECTOR, '[data-item="can0"] table.frames tr'))
        lights_as_the_board_has_them(d, state["panel"], state["signals"])
        exchanges = d.find_elements(By.CSS_SELECTOR, '[data-item="ttyS0.controller"] table.frames tr')
        check(exchanges, "the controller's exchanges")
        outputs = state["signals"]["ttyS0.outputs"]
        check(f"{outputs} (" in d.find_element(By.CSS_SELECTOR, '[data-item="ttyS0.controller"]').text,
              f"the controller's output image {outputs}")
        echoed = d.find_element(By.CSS_SELECTOR, '[data-item="ttyS1"]').text
        check(echoed.count("|hello|") == 2, f"hello each way on ttyS1: {echoed!r}")
        frames = [f for f in state["events"] if f["op"] == "frame"]
        shown = d.find_element(By.CSS_SELECTOR, '[data-item="can0"] table.frames').text
        check(frames and all(f["data"][:2] in shown.replace(" ", "") for f in frames[-8:]),
              f"the CAN frames {frames[-8:]} on the page: {shown!r}")
        d.save_screenshot(os.path.join(outdir, "view-pelk-demo.png"))
        errors = console_errors(d)
        check(not errors, f"errors in the page: {errors}")
        check(run.end(signal.SIGINT) == 0, "the demonstration's status")
    finally:
        if run.proc.poll() is None:
            run.proc.kill()


def every_kind(d):
    listing = subprocess.run([*boardsim, "boards"], check=True, capture_output=True, text=True)
    for kind in [line.split()[0] for line in listing.stdout.splitlines()]:
        panel = json.loads(subprocess.run([*boardsim, "boards", "--describe", kind], check=True,
                                          capture_output=True, text=True).stdout)
        run = Run(boardsim, kind, ["true"], extra=["--hold"])
        try:
            d.get(run.url)
            if not wait(d, f"{kind}: the end of the run on the page",
                        lambda d: attr(d, "#status", "data-state") == "ended"):
                continue
            drawn = d.execute_script(
                "return [...document.querySelectorAll('[data-item]')].map(e => "
                "[e.dataset.item, e.dataset.kind, e.offsetParent !== null]);")
            # Each item once, grouped by what it is.
            wanted = sorted((i["name"], i["kind"]) for i in panel["items"])
            check(sorted((n, k) for n, k, _ in drawn) == wanted,
                  f"{kind}: the page's items {drawn} are not the panel's {wanted}")
            check(all(shown for _, _, shown in drawn), f"{kind}: an item is hidden")
            for item in panel["items"]:
                key = item.get("setting", "").split(" ")[0]
                if item["kind"] in ("input", "line") and key:
                    found = attr(d, f'[data-item="{item["name"]}"] button.switch', "data-setting")
                    check(found == key, f"{kind}: {item['name']} has no switch for {key}")
                if item["kind"] == "controller":
                    for k in item.get("setting", "").split():
                        check(d.find_elements(By.CSS_SELECTOR,
                                              f'[data-item="{item["name"]}"] form[data-setting="{k}"]'),
                              f"{kind}: {item['name']} has no field for {k}")
            state = json.loads(request(run.address("/state"))[1])
            lights_as_the_board_has_them(d, panel, state["signals"])
            d.save_screenshot(os.path.join(outdir, f"view-{kind}.png"))
            errors = console_errors(d)
            check(not errors, f"{kind}: errors in the page: {errors}")
            check(run.end(signal.SIGINT) == 0, f"{kind}: boardsim's status")
        finally:
            if run.proc.poll() is None:
                run.proc.kill()


with tempfile.TemporaryDirectory() as profile:
    browser = start_browser(profile)
    try:
        status = run_tests([("sample_application", sample_application),
                            ("pelk_demonstration", pelk_demonstration),
                            ("every_kind", every_kind)], browser)
    finally:
        browser.quit()
sys.exit(status)
