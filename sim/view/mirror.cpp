// SPDX-License-Identifier: MIT
#include "view/mirror.hpp"

#include <algorithm>

#include "drivers/tty/serial_line.hpp"
#include "kernel/event_log.hpp"

namespace boardsim {
namespace {

// The data events a device's card shows: a controller's exchanges, frames, SPI transfers.
bool shown_recent(std::string_view op) {
  return op == "request" || op == "reply" || op == "frame" || op == "mosi" || op == "miso";
}

// Appends, then drops the oldest bytes: with a limit of 64, 60 kept and 10 more make 70, and the
// first 6 go.
void keep_last(std::string &kept, std::string_view more, size_t limit) {
  kept.append(more);
  if (kept.size() > limit) kept.erase(0, kept.size() - limit);
}

}  // namespace

Mirror::Mirror(Board &board) : board_(board) {
  // Held to the end of the constructor: no event can come between the replay of the log and the
  // observer's registration, to be lost or taken twice.
  Board::Lock hold(board);
  panel_ = board.describe_json();
  for (const Board::SignalValue &s : board.signals()) {
    signal_index_[s.name] = signals_.size();
    signals_.push_back({s.name, s.width, s.value});
  }
  // Creates an empty entry for each serial line, so that take() recognises its path and the first
  // message lists it even without traffic.
  for (const PanelItem &item : board.panel())
    if (item.kind == "serial" && !item.path.empty()) lines_[item.path];
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Event &e : board.events()) take(e);
  }
  observer_ = board.observe([this](const Event &e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      take(e);
    }
    changed_.notify_all();
  });
}

Mirror::~Mirror() {
  // The callback captures this, so it is removed before the members it uses are destroyed.
  board_.unobserve(observer_);
  close();
}

// The caller holds mutex_. Each event raises the version by one, whether or not it changes an
// item, and goes to the tail; changes() relies on this to count what was skipped.
void Mirror::take(const Event &e) {
  uint64_t v = ++version_;
  if (e.op == "signal") {
    auto it = signal_index_.find(e.path);
    if (it == signal_index_.end()) {
      // Signalled without a declaration: the board takes it as 32 bits wide.
      it = signal_index_.emplace(e.path, signals_.size()).first;
      signals_.push_back({e.path, 32, e.value});
    }
    Signal &s = signals_[it->second];
    s.value = e.value;
    s.time_us = e.time_us;
    s.version = v;
  } else if (auto line = lines_.find(e.path); line != lines_.end()) {
    // Bytes each way, and any call on the line (its open, its close): the line's settings
    // may have changed too.
    Line &l = line->second;
    if (e.op == "write") {
      keep_last(l.written, e.data, line_bytes);
      l.written_total += e.data.size();
    } else if (e.op == "answer") {
      keep_last(l.answered, e.data, line_bytes);
      l.answered_total += e.data.size();
    }
    l.version = v;
  }
  // Tested apart from the chain above, so one event can update both a serial line and its path's
  // recent events.
  if (shown_recent(e.op)) {
    Recent &r = recent_[e.path];
    r.events.push_back(e);
    if (r.events.size() > recent_events) r.events.pop_front();
    r.version = v;
  } else if (e.op == "reset") {
    Count &c = resets_[e.path];
    ++c.count;
    c.version = v;
  }
  tail_.emplace_back(v, e);
  if (tail_.size() > tail_events) tail_.pop_front();
}

void Mirror::finish(int status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    // The end takes a version of its own, which wakes waiting readers as an event would, but it
    // adds nothing to the tail.
    ended_version_ = ++version_;
  }
  changed_.notify_all();
}

void Mirror::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool Mirror::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

uint64_t Mirror::version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

bool Mirror::wait(uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return closed_ || version_ > seen; });
  // A close or timeout also ends the wait, so the answer comes from the version alone: a closed
  // mirror still reports news the reader has not seen.
  return version_ > seen;
}

// Items start at version 1, so a reader at 0 gets all of them and a later reader only those
// changed since. The observer takes the board's lock and then the mirror's; asking the board while
// holding mutex_ would reverse that order and could deadlock.
Json Mirror::changes(uint64_t seen, uint64_t &version) const {
  // Copied under the mirror's lock, which the board's observer waits for; made into JSON, and
  // the lines' settings asked of the board, after it is released.
  std::vector<Signal> signals;
  std::vector<std::pair<std::string, Line>> lines;
  std::vector<std::pair<std::string, std::deque<Event>>> recent;
  std::vector<std::pair<std::string, int64_t>> resets;
  std::vector<Event> events;
  uint64_t skipped = 0;
  std::optional<int> status;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read under the same lock as the copies, so an event arriving later has a higher version and
    // goes into the reader's next message.
    version = version_;
    for (const Signal &s : signals_)
      if (s.version > seen) signals.push_back(s);
    for (const auto &[path, l] : lines_)
      if (l.version > seen) lines.emplace_back(path, l);
    for (const auto &[path, r] : recent_)
      if (r.version > seen) recent.emplace_back(path, r.events);
    for (const auto &[path, c] : resets_)
      if (c.version > seen) resets.emplace_back(path, c.count);
    // Versions rise along the tail, so everything from the first match on is new to the reader.
    auto first = std::find_if(tail_.begin(), tail_.end(),
                              [seen](const auto &kept) { return kept.first > seen; });
    for (auto it = first; it != tail_.end(); ++it) events.push_back(it->second);
    if (ended_version_ > seen) status = status_;
    // Every version after the first is an event, but for the end: those the tail no longer
    // holds are left out, and the message says how many.
    uint64_t since = std::max<uint64_t>(seen, 1);
    // With seen 10, version 260 and no end since, 250 events came; the tail gives 200, so 50 are
    // skipped. For a new reader since is 1, the version before any event, so an empty log gives 0.
    skipped = version - since - (ended_version_ > since ? 1 : 0) - events.size();
  }

  Json m = {{"version", version}, {"now_us", board_.time_us()}};
  if (seen == 0) {
    m["board"] = board_.kind();
    m["panel"] = panel_;
  }
  Json &sj = m["signals"] = Json::object();
  for (const Signal &s : signals) sj[s.name] = {s.value, s.time_us};
  Json &lj = m["serial"] = Json::object();
  for (const auto &[path, l] : lines) {
    Json settings;
    // A path where the board has no SerialLine leaves the settings null.
    if (auto line = std::dynamic_pointer_cast<SerialLine>(board_.find(path)))
      settings = line->settings_json();
    lj[path] = {{"written", hex(l.written)},
                {"answered", hex(l.answered)},
                {"written_total", l.written_total},
                {"answered_total", l.answered_total},
                {"settings", std::move(settings)}};
  }
  Json &rj = m["recent"] = Json::object();
  for (const auto &[path, r] : recent) rj[path] = events_json({r.begin(), r.end()});
  Json &cj = m["resets"] = Json::object();
  for (const auto &[path, n] : resets) cj[path] = n;
  m["events"] = events_json(events);
  m["skipped"] = skipped;
  if (status) m["ended"] = {{"status", *status}};
  return m;
}

}  // namespace boardsim
