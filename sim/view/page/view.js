// SPDX-License-Identifier: MIT
// The live view: draws the board's front panel from its description (the first message of the
// event stream), then keeps it up to date from the messages that follow. Each message holds
// what changed since the one before: signals with the time of their last change, serial
// lines, devices' recent data events, watchdog resets, new events of the log. A click on an
// input is a setting, posted as boardsim set would apply it.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const svgNS = "http://www.w3.org/2000/svg";
const maxLogRows = 500;

// Where a kind of item goes, and in what order the groups come.
const groups = [
  { title: "Inputs", kinds: ["input", "line"] },
  { title: "Outputs and lights", kinds: ["output", "led", "lamp", "run", "buzzer"] },
  { title: "Watchdogs", kinds: ["watchdog"] },
  { title: "Controllers", kinds: ["controller"] },
  { title: "Serial lines", kinds: ["serial"] },
  { title: "CAN", kinds: ["can"] },
  { title: "Other devices", kinds: [] },
];
// A light's colour when the board gives none.
const defaultColour = { output: "#ff6a3d", led: "#36d35a", lamp: "#ffb000", run: "#36d35a", buzzer: "#ffd23f", line: "#ff6a3d" };

const state = {
  panel: null,
  widths: {},      // signal name: bits
  signals: {},     // signal name: [value, time_us]
  serial: {},      // path: bytes and settings
  recent: {},      // path: data events
  resets: {},      // path: count
  nowUs: 0,        // the board's time in the last message
  at: 0,           // when that message came (performance.now())
  ended: null,     // {status} once the program has ended
  closed: false,   // the view is gone: the board's time stands still
  items: [],       // {item, el, render}
};

// --- small helpers

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === "class") e.className = v;
    else if (k === "text") e.textContent = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

function svg(tag, attrs = {}, ...children) {
  const e = document.createElementNS(svgNS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  for (const c of children) e.append(c);
  return e;
}

function value(name) {
  const s = state.signals[name];
  return s ? s[0] : undefined;
}

function changedAt(name) {
  const s = state.signals[name];
  return s && s[1] >= 0 ? s[1] : 0;
}

function hexOf(n, bits) {
  const digits = Math.max(1, Math.ceil((bits || 32) / 4));
  return "0x" + (n >>> 0).toString(16).padStart(Math.min(digits, 8), "0");
}

function bytesOfHex(hex) {
  const out = [];
  for (let i = 0; i + 1 < hex.length; i += 2) out.push(parseInt(hex.substr(i, 2), 16));
  return out;
}

function spacedHex(hex) {
  return (hex.match(/../g) || []).join(" ");
}

function printable(bytes) {
  return bytes.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : "·")).join("");
}

function boardNow() {
  if (state.closed) return state.nowUs / 1e6;
  return state.nowUs / 1e6 + (performance.now() - state.at) / 1000;
}

// The level signal of an item and whether the line is driven (an output now), where the item
// shows its direction too.
function level(item) {
  const name = item.signals[0];
  const direction = item.signals.find((s) => s.endsWith(".direction"));
  return {
    value: value(name),
    width: state.widths[name] || 1,
    driven: direction === undefined ? true : value(direction) === 1,
  };
}

function isLit(item) {
  const l = level(item);
  if (!l.driven || l.value === undefined) return false;
  return item.active_low ? l.value === 0 : l.value !== 0;
}

// --- drawing

function light(item) {
  const s = svg("svg", { class: "light", width: 24, height: 24, viewBox: "0 0 24 24", "data-lit": "0" },
    svg("circle", { class: "lens", cx: 12, cy: 12, r: 9 }));
  return s;
}

function lightRow(bits) {
  const row = el("div", { class: "bits" });
  for (let i = bits - 1; i >= 0; --i) {
    const b = el("div", { class: "bit" });
    const s = svg("svg", { class: "light", width: 14, height: 14, viewBox: "0 0 24 24", "data-lit": "0", "data-bit": i },
      svg("circle", { class: "lens", cx: 12, cy: 12, r: 9 }));
    b.append(s, el("span", { text: String(i) }));
    row.append(b);
  }
  return row;
}

function switchButton(setting) {
  const b = el("button", { class: "switch", type: "button", "data-setting": setting, "data-on": "0", "aria-pressed": "false" });
  b.append(svg("svg", { width: 40, height: 22, viewBox: "0 0 40 22" },
    svg("rect", { class: "track", x: 1, y: 3, width: 38, height: 16, rx: 8 }),
    svg("circle", { class: "knob", cx: 11, cy: 11, r: 7 })));
  return b;
}

function setSwitch(b, on, enabled = true) {
  b.dataset.on = on ? "1" : "0";
  b.setAttribute("aria-pressed", on ? "true" : "false");
  b.querySelector("circle.knob").setAttribute("cx", on ? 29 : 11);
  b.disabled = !enabled;
}

function facts() {
  return el("dl", { class: "facts" });
}

function fact(dl, key, text) {
  dl.facts = dl.facts || new Map();
  let dd = dl.facts.get(key);
  if (!dd) {
    dl.append(el("dt", { text: key }), (dd = el("dd", { "data-key": key })));
    dl.facts.set(key, dd);
  }
  if (dd.textContent !== text) dd.textContent = text;
  return dd;
}

function itemShell(item) {
  const e = el("div", { class: `item kind-${item.kind}`, "data-item": item.name, "data-kind": item.kind });
  e.style.setProperty("--on", defaultColour[item.kind] || "#36d35a");
  if (item.colour) e.style.setProperty("--on", item.colour);
  return e;
}

// The item's first row: what shows its state (a light, a switch), its name and label; the
// box where a refused click says why comes after.
function heading(e, item, ...lead) {
  const title = el("div", { class: "title" }, el("span", { class: "name", text: item.name }));
  if (item.label) title.append(el("span", { class: "label", text: item.label }));
  if (item.detail && item.detail !== item.label) title.append(el("div", { class: "detail", text: item.detail }));
  e.append(el("div", { class: "lead" }, ...lead), title);
  const err = el("div", { class: "error" });
  e.append(err);
  return err;
}

async function post(key, val, errorBox) {
  errorBox.textContent = "";
  try {
    const r = await fetch("set?token=" + encodeURIComponent(token), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ key: key, value: String(val) }),
    });
    if (!r.ok) {
      const body = await r.json().catch(() => ({}));
      errorBox.textContent = body.error || `refused (${r.status})`;
    }
  } catch (e) {
    errorBox.textContent = "the view is not reachable";
  }
}

// One builder per kind: it makes the item's element and returns the function that shows the
// item's state on it.
const builders = {
  light(item) {
    const e = itemShell(item);
    const l = level(item);
    const multi = l.width > 1 && item.kind !== "led";
    const lamp = multi ? lightRow(Math.min(l.width, 32)) : light(item);
    if (multi) heading(e, item);
    else heading(e, item, lamp);
    const shown = el("div", { class: "state value" });
    e.append(shown);
    if (multi) e.append(el("div", { class: "body" }, lamp));
    return [e, () => {
      const now = level(item);
      if (multi) {
        for (const b of lamp.querySelectorAll("svg.light")) {
          const on = now.value !== undefined && ((now.value >>> Number(b.dataset.bit)) & 1) === 1;
          b.dataset.lit = (item.active_low ? !on : on) ? "1" : "0";
        }
        shown.textContent = now.value === undefined ? "" : hexOf(now.value, now.width);
      } else {
        lamp.dataset.lit = isLit(item) ? "1" : "0";
        lamp.dataset.driven = now.driven ? "1" : "0";
        let text = now.driven ? `level ${now.value}` : "not driven";
        if (item.kind === "led" && now.width > 1) text = `brightness ${now.value}`;
        if (item.active_low) text += ", lit low";
        shown.textContent = now.value === undefined ? "" : text;
      }
    }];
  },

  buzzer(item) {
    const e = itemShell(item);
    const icon = svg("svg", { class: "buzzer", width: 28, height: 24, viewBox: "0 0 28 24", "data-on": "0" },
      svg("path", { class: "cone", d: "M3 9h5l6-5v16l-6-5H3z" }),
      svg("path", { class: "wave", d: "M17 8q3 4 0 8M20 5q5 7 0 14" }));
    heading(e, item, icon);
    const shown = el("div", { class: "state value" });
    e.append(shown);
    return [e, () => {
      const on = isLit(item);
      icon.dataset.on = on ? "1" : "0";
      const t = changedAt(item.signals[0]);
      shown.textContent = (on ? "sounding" : "silent") + (t ? `, last change at ${(t / 1e6).toFixed(3)} s` : "");
    }];
  },

  input(item) {
    const e = itemShell(item);
    const l = level(item);
    const setting = (item.setting || "").split(" ")[0];
    if (l.width > 1) {
      // An input word: one switch per bit.
      const errBox = heading(e, item);
      const row = el("div", { class: "bits" });
      const bits = Math.min(l.width, 32);
      for (let i = bits - 1; i >= 0; --i) {
        const b = switchButton(setting);
        b.dataset.bit = i;
        b.addEventListener("click", () => post(setting, ((value(item.signals[0]) || 0) ^ (1 << i)) >>> 0, errBox));
        row.append(el("div", { class: "bit" }, b, el("span", { text: String(i) })));
      }
      const shown = el("div", { class: "state value" });
      e.append(shown, el("div", { class: "body" }, row));
      return [e, () => {
        const v = value(item.signals[0]);
        for (const b of row.querySelectorAll("button.switch"))
          setSwitch(b, v !== undefined && ((v >>> Number(b.dataset.bit)) & 1) === 1, !!setting);
        shown.textContent = v === undefined ? "" : `${hexOf(v, l.width)} (${setting})`;
      }];
    }
    const sw = switchButton(setting);
    const lamp = item.kind === "line" ? light(item) : null;
    const errBox = lamp ? heading(e, item, sw, lamp) : heading(e, item, sw);
    const shown = el("div", { class: "state value" });
    e.append(shown);
    sw.addEventListener("click", () => post(setting, value(item.signals[0]) ? 0 : 1, errBox));
    return [e, () => {
      const now = level(item);
      // A line that is an output now takes no input level.
      const takes = !!setting && (item.kind !== "line" || !now.driven);
      setSwitch(sw, now.value === 1, takes);
      if (lamp) {
        lamp.dataset.lit = now.value === 1 ? "1" : "0";
        lamp.dataset.driven = "1";
      }
      const dir = item.kind === "line" ? (now.driven ? "output, " : "input, ") : "";
      shown.textContent = now.value === undefined ? "" : `${dir}level ${now.value}${setting ? ` (${setting})` : ""}`;
    }];
  },

  watchdog(item) {
    const e = itemShell(item);
    const [armed, timeout, keepalives, expired] = item.signals;
    const lamp = light(item);
    heading(e, item, lamp);
    const gauge = svg("svg", { class: "gauge", width: 300, height: 10, viewBox: "0 0 300 10" },
      svg("rect", { class: "track", x: 0, y: 0, width: 300, height: 10, rx: 3 }),
      svg("rect", { class: "left", x: 0, y: 0, width: 0, height: 10, rx: 3 }));
    const dl = facts();
    e.append(el("div", { class: "body" }, gauge, dl));
    e.style.setProperty("--on", "#36d35a");
    return [e, () => {
      const on = value(armed) === 1;
      const secs = value(timeout) || 0;
      lamp.dataset.lit = on ? "1" : "0";
      fact(dl, "armed", on ? "yes" : "no");
      fact(dl, "timeout", `${secs} s`);
      let left = 0;
      if (on) {
        // Armed, fed, or given a new timeout: each starts the timeout again.
        const since = Math.max(changedAt(armed), changedAt(keepalives), changedAt(timeout)) / 1e6;
        left = Math.max(0, since + secs - boardNow());
      }
      fact(dl, "time left", on ? `${left.toFixed(1)} s` : "-");
      fact(dl, "keep-alives", String(value(keepalives) || 0));
      fact(dl, "resets", String(state.resets[item.path] || 0));
      const bit = fact(dl, "expired", value(expired) ? "yes: the board was reset" : "no");
      bit.classList.toggle("expired", !!value(expired));
      const frac = on && secs > 0 ? Math.min(1, left / secs) : 0;
      gauge.querySelector("rect.left").setAttribute("width", (300 * frac).toFixed(1));
      gauge.dataset.level = frac < 0.2 ? "bite" : frac < 0.5 ? "low" : "ok";
    }];
  },

  controller(item) {
    const e = itemShell(item);
    const errBox = heading(e, item);
    const dl = facts();
    const body = el("div", { class: "body" }, dl);
    const keys = (item.setting || "").split(" ").filter((k) => k);
    const fields = {};
    for (const key of keys) {
      const input = el("input", { name: key, autocomplete: "off", spellcheck: "false" });
      const form = el("form", { class: "setting", "data-setting": key },
        el("label", { text: key }), input, el("button", { type: "submit", text: "set" }));
      form.addEventListener("submit", (ev) => {
        ev.preventDefault();
        if (input.value.trim() !== "") post(key, input.value.trim(), errBox);
      });
      fields[key] = input;
      body.append(form);
    }
    const exchanges = el("table", { class: "frames" });
    body.append(exchanges);
    e.append(body);
    return [e, () => {
      for (const s of item.signals) {
        const v = value(s);
        if (v === undefined) continue;
        const bits = state.widths[s] || 32;
        fact(dl, s, bits > 1 ? `${v} (${hexOf(v, bits)})` : String(v));
        const input = fields[s];
        if (input && document.activeElement !== input) input.placeholder = String(v);
      }
      showEvents(exchanges, state.recent[item.path] || [], 6, (ev) => [ev.op, spacedHex(ev.data || "")]);
    }];
  },

  serial(item) {
    const e = itemShell(item);
    heading(e, item);
    const dl = facts();
    e.append(el("div", { class: "body" }, dl));
    return [e, () => {
      const s = state.serial[item.path];
      if (!s) return;
      const t = s.settings || {};
      if (t.speed !== undefined) {
        const frame = `${t.data_bits}${t.parity ? "E" : "N"}${t.two_stop_bits ? 2 : 1}`;
        const mode = t.canonical || t.echo ? "cooked (canonical, echo)" : "raw";
        fact(dl, "settings", `${t.speed} ${frame}, ${mode}, VMIN ${t.vmin} VTIME ${t.vtime}`);
      }
      fact(dl, "behind it", item.detail || "-");
      for (const [dir, key] of [["written", "to the far end"], ["answered", "from the far end"]]) {
        const bytes = bytesOfHex(s[dir]);
        const total = s[dir + "_total"];
        const more = total > bytes.length ? `last ${bytes.length} of ${total}: ` : `${total}: `;
        fact(dl, key, bytes.length ? `${more}${spacedHex(s[dir])}  |${printable(bytes)}|` : "nothing yet");
      }
    }];
  },

  can(item) {
    const e = itemShell(item);
    const lamp = light(item);
    heading(e, item, lamp);
    const dl = facts();
    const frames = el("table", { class: "frames" });
    e.append(el("div", { class: "body" }, dl, frames));
    const [up, bitrate] = item.signals;
    return [e, () => {
      lamp.dataset.lit = value(up) === 1 ? "1" : "0";
      fact(dl, "state", value(up) === 1 ? "up" : "down");
      fact(dl, "bitrate", `${value(bitrate) || 0} bit/s`);
      showEvents(frames, state.recent[item.path || item.name] || [], 8, (ev) => [
        ev.from === "peer" ? "peer →" : "→ peer",
        ev.id.toString(16).padStart(ev.flags && ev.flags.includes("EFF") ? 8 : 3, "0") + (ev.flags ? ` ${ev.flags}` : ""),
        `[${(ev.data || "").length / 2}] ${spacedHex(ev.data || "")}`,
      ]);
    }];
  },

  other(item) {
    const e = itemShell(item);
    const errBox = heading(e, item);
    const dl = facts();
    const body = el("div", { class: "body" }, dl);
    for (const key of (item.setting || "").split(" ").filter((k) => k)) {
      const input = el("input", { name: key, autocomplete: "off" });
      const form = el("form", { class: "setting", "data-setting": key },
        el("label", { text: key }), input, el("button", { type: "submit", text: "set" }));
      form.addEventListener("submit", (ev) => {
        ev.preventDefault();
        post(key, input.value, errBox);
      });
      body.append(form);
    }
    const recent = el("table", { class: "frames" });
    body.append(recent);
    e.append(body);
    return [e, () => {
      if (item.path) fact(dl, "path", item.path);
      for (const s of item.signals) {
        const v = value(s);
        if (v !== undefined) fact(dl, s, String(v));
      }
      showEvents(recent, state.recent[item.path] || [], 6, (ev) => [ev.op, spacedHex(ev.data || "")]);
    }];
  },
};

const builderOf = {
  output: builders.light, led: builders.light, lamp: builders.light, run: builders.light,
  buzzer: builders.buzzer, input: builders.input, line: builders.input, watchdog: builders.watchdog,
  controller: builders.controller, serial: builders.serial, can: builders.can,
};

function showEvents(table, events, count, cells) {
  const last = events.slice(-count).reverse();
  const key = JSON.stringify(last.map((ev) => [ev.time_us, ev.op]));
  if (table.dataset.key === key) return;
  table.dataset.key = key;
  table.replaceChildren(...last.map((ev) =>
    el("tr", {}, el("td", { text: (ev.time_us / 1e6).toFixed(3) }), ...cells(ev).map((c) => el("td", { text: c })))));
}

function draw(panel) {
  const main = document.getElementById("panel");
  main.replaceChildren();
  state.items = [];
  state.widths = {};
  for (const s of panel.signals) state.widths[s.name] = s.width;
  document.getElementById("board").textContent = panel.board;
  document.title = `${panel.board}: boardsim view`;
  const placed = new Set();
  for (const g of groups) {
    const members = panel.items.filter((item) =>
      g.kinds.length ? g.kinds.includes(item.kind) : !placed.has(item));
    if (!members.length) continue;
    const card = el("section", { class: "card", "data-group": g.title }, el("h2", { text: g.title }));
    for (const item of members) {
      placed.add(item);
      const [e, render] = (builderOf[item.kind] || builders.other)(item);
      card.append(e);
      state.items.push({ item, el: e, render });
    }
    main.append(card);
  }
}

// --- the event log

function detail(ev) {
  if (ev.op === "signal") return `= ${ev.value}`;
  const parts = [];
  if (ev.flags) parts.push(ev.flags);
  if (ev.request !== undefined) parts.push(`request ${hexOf(ev.request, 32)}`);
  if (ev.id !== undefined) parts.push(`${ev.from} id ${ev.id.toString(16)}`);
  if (ev.data !== undefined) parts.push(`${spacedHex(ev.data)}  |${printable(bytesOfHex(ev.data))}|`);
  if (ev.text !== undefined) parts.push(ev.text);
  return parts.join("  ");
}

function logRow(ev) {
  const r = el("tr", { "data-op": ev.op, "data-path": ev.path },
    el("td", { text: (ev.time_us / 1e6).toFixed(6) }), el("td", { text: String(ev.pid) }),
    el("td", { text: ev.path }), el("td", { text: ev.op }), el("td", { class: "detail", text: detail(ev) }));
  return r;
}

function filterRow(r) {
  const hide = document.getElementById("hide-signals").checked && r.dataset.op === "signal";
  const f = document.getElementById("log-filter").value.trim();
  const miss = f && !((r.dataset.path || "").includes(f) || (r.dataset.op || "").includes(f));
  r.hidden = hide || !!miss;
}

function addToLog(events, skipped) {
  const body = document.querySelector("#log tbody");
  const rows = [];
  if (skipped > 0) {
    const r = el("tr", { class: "skipped" }, el("td", { colspan: 5, text: `… ${skipped} events not shown (the board was faster than the page)` }));
    rows.push(r);
  }
  for (const ev of events) rows.push(logRow(ev));
  // Newest first.
  for (const r of rows) {
    filterRow(r);
    body.prepend(r);
  }
  while (body.rows.length > maxLogRows) body.deleteRow(body.rows.length - 1);
}

// --- the stream

let pending = false;

function renderSoon() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    render();
  });
}

function render() {
  for (const { render } of state.items) render();
  document.getElementById("now").textContent = boardNow().toFixed(3);
}

function take(m, first) {
  if (first) {
    state.panel = m.panel;
    state.signals = {};
    state.serial = {};
    state.recent = {};
    state.resets = {};
    document.querySelector("#log tbody").replaceChildren();
  }
  Object.assign(state.signals, m.signals);
  Object.assign(state.serial, m.serial);
  Object.assign(state.recent, m.recent);
  Object.assign(state.resets, m.resets);
  state.nowUs = m.now_us;
  state.at = performance.now();
  if (first) draw(m.panel);
  addToLog(m.events, m.skipped);
  if (m.ended) state.ended = m.ended;
  showStatus();
  renderSoon();
}

function showStatus(problem) {
  const s = document.getElementById("status");
  if (state.ended) {
    s.dataset.state = state.closed ? "closed" : "ended";
    s.textContent = `program ended with exit status ${state.ended.status}: final state` +
      (state.closed ? " (the view has closed)" : ", the board is still served");
  } else if (problem) {
    s.dataset.state = "lost";
    s.textContent = problem;
  } else {
    s.dataset.state = "running";
    s.textContent = "program running";
  }
}

function connect() {
  const source = new EventSource("stream?token=" + encodeURIComponent(token));
  source.addEventListener("snapshot", (e) => take(JSON.parse(e.data), true));
  source.addEventListener("update", (e) => take(JSON.parse(e.data), false));
  source.onerror = () => {
    if (state.ended) {
      // The run is over and boardsim has stopped serving: keep what was shown.
      source.close();
      state.nowUs = boardNow() * 1e6;
      state.closed = true;
      showStatus();
      render();
    } else {
      showStatus("connection lost: trying again");
    }
  };
}

document.getElementById("hide-signals").addEventListener("change", () => {
  for (const r of document.querySelectorAll("#log tbody tr")) filterRow(r);
});
document.getElementById("log-filter").addEventListener("input", () => {
  for (const r of document.querySelectorAll("#log tbody tr")) filterRow(r);
});
// Watchdog countdowns and the board's clock move between messages.
setInterval(() => { if (!state.closed) render(); }, 100);
connect();
