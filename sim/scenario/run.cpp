// SPDX-License-Identifier: MIT
#include "scenario/run.hpp"

#include <linux/can.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "drivers/net/can/can_bus.hpp"
#include "drivers/tty/serial_line.hpp"
#include "kernel/json.hpp"

namespace boardsim::scenario {
namespace {

// Plays a scenario's steps in order against the board and stops at the first that does not hold.
// prepare() does the leading set and fault steps on the caller's thread and moves first_ past
// them; start(), called after it, runs the rest on a thread, and finish() joins that thread and
// returns the result. Steps that act go to the board under its lock, while those that check the
// board give verdict() a predicate that the watch tests as events arrive. Progress is kept in
// records_ under its mutex, from which the board's "scenario" section is written.
Clock::time_point deadline(Duration d) { return Clock::now() + d; }

// The board's lock held and the events logged meanwhile the board's own (pid 0): the server
// may have taken a request's process as the caller before it takes the lock to serve it.
class AsBoard {
 public:
  // Members are initialised in the order they are declared, so hold_ must stay ahead of was_: the
  // caller is then read with the lock already held.
  explicit AsBoard(Board &b) : board_(b), hold_(b), was_(b.caller()) { b.set_caller(0); }
  // The body runs before hold_ is destroyed, so the caller is restored while the lock is still
  // held.
  ~AsBoard() { board_.set_caller(was_); }

 private:
  Board &board_;
  Board::Lock hold_;
  int was_;
};

std::string seconds(int64_t us) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", double(us) / 1e6);
  return buf;
}

// The largest unit that divides the duration evenly, so nothing is rounded: 2000000 gives "2 s",
// 1500000 gives "1500 ms", 250 gives "250 us".
std::string span(Duration d) {
  return d.count() % 1000000 == 0 ? std::to_string(d.count() / 1000000) + " s"
         : d.count() % 1000 == 0  ? std::to_string(d.count() / 1000) + " ms"
                                  : std::to_string(d.count()) + " us";
}

// Bytes as a developer reads them: text with C escapes for the rest, the last `limit` only.
std::string shown(std::string_view bytes, size_t limit = 64) {
  std::string out = bytes.size() > limit ? "..." : "";
  if (bytes.size() > limit) bytes = bytes.substr(bytes.size() - limit);
  out += '"';
  // Unsigned, so that a byte such as 0x80 prints as \x80 and is not sign-extended when it is
  // passed to snprintf.
  for (unsigned char c : bytes) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '"' || c == '\\')
      out += '\\', out += char(c);
    else if (c >= 0x20 && c < 0x7f)
      out += char(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + '"';
}

std::string hex_shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%s%02x", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out.empty() ? "no data" : out;
}

// A negative time marks a signal that has not changed since the watch began, so it has no time to
// show.
std::string value_since(const Watch::Signal &s) {
  return std::to_string(s.value) +
         (s.since_us < 0 ? " (since the start)" : " (since " + seconds(s.since_us) + ")");
}

// Strips the flag bits from an identifier word, keeping 29 bits when the extended flag is set and
// 11 otherwise: 0x80012345 gives 0x12345.
uint32_t can_id(uint32_t word) {
  return word & (word & CAN_EFF_FLAG ? CAN_EFF_MASK : CAN_SFF_MASK);
}

std::string frame_text(const Watch::Frame &f, bool can) {
  std::string out;
  if (can) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "id 0x%x ", can_id(f.id));
    out = buf;
  }
  return out + hex_shown(f.data) + " at " + seconds(f.time_us);
}

// The names are string literals because a Record keeps just the pointer.
const char *outcome_name(Outcome o) {
  switch (o) {
    case Outcome::held: return "held";
    case Outcome::failed: return "failed";
    case Outcome::timed_out: return "timed out";
    case Outcome::cancelled: return "cancelled";
  }
  return "?";
}

}  // namespace

Run::Run(Board &board, Scenario scenario)
    : board_(board),
      scenario_(std::move(scenario)),
      watch_(board),
      records_(std::make_shared<Records>()) {
  records_->file = scenario_.file;
  records_->name = scenario_.name;
  // Pointers into the scenario_ member, taken after the move; the steps must not be added to,
  // removed or reordered from here on.
  for (const Step &s : scenario_.steps) records_->steps.push_back(&s);
  records_->records.resize(scenario_.steps.size());
  // The board keeps the callback, so it holds a weak pointer: once the run has released its
  // records, the section adds nothing.
  std::weak_ptr<Records> weak = records_;
  board_.section("scenario", [weak](Json &j) {
    if (auto r = weak.lock()) write_state(*r, j);
  });
}

Run::~Run() {
  // Cancel comes first, since a waiting step would otherwise hold up the join until its timeout.
  // The join must be done before the members the thread uses are destroyed.
  watch_.cancel();
  if (thread_.joinable()) thread_.join();
}

void Run::start(std::function<void(int)> signal_program, Duration grace) {
  // Both are set before the thread exists, so it can read them without a lock.
  signal_program_ = std::move(signal_program);
  grace_ = grace;
  thread_ = std::thread([this] {
    // Run without the records' mutex, which run_steps() takes itself for short spells and which
    // cannot be locked twice by one thread.
    Result r = run_steps();
    std::lock_guard hold(records_->mutex);
    records_->result = std::move(r);
    records_->done = true;
  });
}

void Run::program_ended(int status) { watch_.program_ended(status); }

void Run::cancel() { watch_.cancel(); }

Result Run::finish() {
  // No thread is there to join when prepare() failed or finish() was called before; the stored
  // result is returned all the same.
  if (thread_.joinable()) thread_.join();
  std::lock_guard hold(records_->mutex);
  return records_->result;
}

Result Run::failed(const Step &s, Outcome o, const std::string &text) const {
  return {o,
          scenario_.file + ":" + std::to_string(s.at.line) + ": " + keyword(s.kind) + ": " + text};
}

// Asks with SIGTERM, then sends SIGKILL if no exit status arrived within the grace period. It does
// nothing when the program has already ended, so a second call after an exit is harmless. A
// cancelled run cuts the wait short, and SIGKILL then follows at once.
void Run::end_program() {
  bool ended = false;
  watch_.look([&](const Watch::View &v) { ended = v.exit_status.has_value(); });
  if (ended || !signal_program_) return;
  signal_program_(SIGTERM);
  if (!watch_.wait_until(deadline(grace_),
                         [](const Watch::View &v) { return v.exit_status.has_value(); }))
    signal_program_(SIGKILL);
}

// A step as an event of the scenario's own (pid 0), where it begins in the board's stream.
void Run::log_step(const Step &s) {
  AsBoard self(board_);
  board_.log("scenario", "step",
             scenario_.file + ":" + std::to_string(s.at.line) + ": " + keyword(s.kind));
}

Result Run::prepare() {
  Result r;
  // Stops at the first step of another kind without counting it: for set, fault, delay, set,
  // first_ ends at 2 and the last set is left to the thread.
  for (; first_ < scenario_.steps.size() && r.outcome == Outcome::held; ++first_) {
    const Step &s = scenario_.steps[first_];
    if (s.kind != Kind::set && s.kind != Kind::fault) break;
    log_step(s);
    r = act(s);
    std::lock_guard hold(records_->mutex);
    records_->records[first_].start_us = records_->records[first_].end_us = board_.time_us();
    records_->records[first_].outcome = outcome_name(r.outcome);
  }
  // A refused setting ends the run here, so the state has to show it as done although no thread
  // was started.
  if (r.outcome != Outcome::held) {
    std::lock_guard hold(records_->mutex);
    records_->result = r;
    records_->done = true;
  }
  return r;
}

Result Run::run_steps() {
  Result r;
  for (size_t i = first_; i < scenario_.steps.size(); ++i) {
    const Step &s = scenario_.steps[i];
    {
      // Locked just while the record is written, so that the state can be read while the step
      // waits.
      std::lock_guard hold(records_->mutex);
      records_->records[i].start_us = board_.time_us();
      records_->records[i].outcome = "running";
    }
    log_step(s);
    r = step(s);
    {
      std::lock_guard hold(records_->mutex);
      records_->records[i].end_us = board_.time_us();
      records_->records[i].outcome = outcome_name(r.outcome);
    }
    if (r.outcome != Outcome::held) break;
  }
  // A cancelled run leaves the program alone and does not signal it.
  if (r.outcome == Outcome::cancelled) return r;
  // When the steps held and one was expect-exit, the program has already ended and its status was
  // checked there.
  if (r.outcome != Outcome::held || !scenario_.expects_exit()) {
    // Without expect-exit, a program that ended by itself ended well or not at all.
    std::optional<int> status;
    // Read before end_program(), so that a status caused by our own signal is not taken for the
    // program's failure.
    watch_.look([&](const Watch::View &v) { status = v.exit_status; });
    end_program();
    if (r.outcome == Outcome::held && status && *status != 0)
      r = {Outcome::failed, scenario_.file + ": the program ended with status " +
                                std::to_string(*status) +
                                " while the steps ran (expect-exit says which status to expect)"};
  }
  return r;
}

Result Run::step(const Step &s) {
  switch (s.kind) {
    case Kind::delay:
      // The predicate is never true, so the wait lasts the full delay unless the run is cancelled.
      watch_.wait_until(deadline(s.delay), [](const Watch::View &) { return false; });
      break;
    case Kind::set:
    case Kind::fault:
    case Kind::write_serial:
    case Kind::send_frame: return act(s);
    case Kind::wait_pin:
    case Kind::expect_pin: return check_pin(s);
    case Kind::wait_serial:
    case Kind::expect_serial: return serial(s);
    case Kind::wait_frame:
    case Kind::expect_frame: return frame(s);
    case Kind::wait_watchdog:
    case Kind::expect_watchdog: return watchdog(s);
    case Kind::expect_exit: return expect_exit(s);
  }
  // The wait returns false for a cancel and for a delay that ran out alike, so the view is asked
  // which it was.
  bool cancelled = false;
  watch_.look([&](const Watch::View &v) { cancelled = v.cancelled; });
  return cancelled ? failed(s, Outcome::cancelled, "cancelled") : Result{};
}

// What the board does at a step, as the scenario's own process (pid 0 in the events).
Result Run::act(const Step &s) {
  AsBoard self(board_);
  switch (s.kind) {
    case Kind::set:
      // Applied in the order given; the first refusal ends the step, and the settings before it
      // stay in force.
      for (const auto &[key, value] : s.sets)
        if (std::string e = board_.set(key, value); !e.empty())
          return failed(s, Outcome::failed, "the board refused " + key + "=" + value + ": " + e);
      break;
    case Kind::fault:
      if (std::string e = board_.fault(s.fault); !e.empty())
        return failed(s, Outcome::failed, "the board refused the fault " + s.fault + ": " + e);
      break;
    case Kind::write_serial:
      std::static_pointer_cast<SerialLine>(board_.find(s.line.resolved))->send(s.bytes);
      break;
    case Kind::send_frame: {
      CanBus *bus = board_.component<CanBus>();
      // An identifier above 0x7ff does not fit 11 bits and needs the extended flag: 0x7ff goes out
      // as a standard frame, 0x800 as an extended one.
      uint32_t word = *s.id | (*s.id > CAN_SFF_MASK ? CAN_EFF_FLAG : 0);
      if (!bus || !bus->inject(s.bus.resolved, can_frame_of(word, s.bytes)))
        return failed(s, Outcome::failed,
                      s.bus.text + " is down: the frame was lost (the program brings it up)");
      break;
    }
    default: break;
  }
  return {};
}

Result Run::verdict(const Step &s, const std::function<bool(const Watch::View &)> &holds,
                    const std::string &what,
                    const std::function<std::string(const Watch::View &)> &saw) {
  const bool wait = waits(s.kind);
  // With the present as its deadline, an expect- step tests what has been seen so far and does not
  // wait for more.
  if (watch_.wait_until(wait ? deadline(s.timeout) : Clock::now(), holds)) return {};
  std::string seen;
  bool cancelled = false;
  // Both are read under one lock, so they belong to the same view. That view may be newer than the
  // one the wait last tested.
  watch_.look([&](const Watch::View &v) {
    cancelled = v.cancelled;
    seen = saw(v);
  });
  if (cancelled) return failed(s, Outcome::cancelled, "cancelled");
  return failed(s, wait ? Outcome::timed_out : Outcome::failed,
                (wait ? "waited " + span(s.timeout) + " for " : "expected ") + what + "; " + seen);
}

Result Run::check_pin(const Step &s) {
  const std::string &signal = s.pin.resolved;
  // Compares the present value and not a change, so a pin that already has the value holds at
  // once.
  auto holds = [&](const Watch::View &v) {
    auto it = v.signals.find(signal);
    return it != v.signals.end() && it->second.value == s.value;
  };
  return verdict(s, holds,
                 s.pin.text + (s.pin.text == signal ? "" : " (" + signal + ")") + " = " +
                     std::to_string(s.value),
                 [&](const Watch::View &v) {
                   auto it = v.signals.find(signal);
                   return "the board saw " +
                          (it == v.signals.end() ? "nothing" : value_since(it->second));
                 });
}

Result Run::serial(const Step &s) {
  const std::string &path = s.line.resolved;
  // Bytes the program wrote that are still on their way are taken in first.
  auto line = std::static_pointer_cast<SerialLine>(board_.find(path));
  if (!s.from_peer && line) line->written();
  // One position per direction and path, starting at 0 and shared by wait-serial and
  // expect-serial. A reference into a std::map stays valid when other keys are added.
  size_t &cursor = cursors_[(s.from_peer ? "peer " : "program ") + path];
  auto bytes = [&](const Watch::View &v) {
    const auto &all = s.from_peer ? v.from_peer : v.from_program;
    auto it = all.find(path);
    return it == all.end() ? std::string_view() : std::string_view(it->second);
  };
  auto holds = [&](const Watch::View &v) {
    size_t at = bytes(v).find(s.bytes, cursor);
    if (at == std::string::npos) return false;
    // Moves past the match and whatever came before it. With "ok\nok\n" received, a first "ok" is
    // found at 0 and leaves the cursor at 2; the next is found at 3 and leaves it at 5. A failed
    // search does not move it.
    cursor = at + s.bytes.size();
    return true;
  };
  return verdict(s, holds, shown(s.bytes) + " on " + s.line.text, [&](const Watch::View &v) {
    // substr throws for a position past the end, hence the min.
    std::string_view rest = bytes(v).substr(std::min(cursor, bytes(v).size()));
    return std::string(s.from_peer ? "the far end sent " : "the program wrote ") +
           (rest.empty() ? "nothing" : shown(rest)) +
           (cursor ? " after what earlier steps matched" : "");
  });
}

Result Run::frame(const Step &s) {
  const bool can = !s.bus.resolved.empty();
  const std::string &key = can ? s.bus.resolved : s.line.resolved;
  // Counts frames, not bytes, with separate positions for the two directions on the same bus or
  // line.
  size_t &cursor = cursors_["frame " + key + (s.from_peer ? " peer" : "")];
  auto matches = [&](const Watch::Frame &f) {
    if (f.from_peer != s.from_peer) return false;
    // The step's identifier has no flags, so they are stripped from the frame's word before
    // comparing.
    if (s.id && can_id(f.id) != *s.id) return false;
    if (s.any_data) return true;
    // A frame shorter than the prefix compares unequal, so it does not match.
    return s.prefix ? f.data.compare(0, s.bytes.size(), s.bytes) == 0 : f.data == s.bytes;
  };
  auto holds = [&](const Watch::View &v) {
    auto it = v.frames.find(key);
    if (it == v.frames.end()) return false;
    // The cursor ends just after the match, so frames passed over are not looked at again: if the
    // third frame matches, the next step starts at the fourth.
    for (size_t i = cursor; i < it->second.size(); ++i)
      if (matches(it->second[i])) return cursor = i + 1, true;
    return false;
  };
  std::string what = can ? "a frame" : "a controller's frame";
  if (s.id) {
    char buf[24];
    std::snprintf(buf, sizeof buf, " id 0x%x", *s.id);
    what += buf;
  }
  if (!s.any_data) what += (s.prefix ? " starting " : " data ") + hex_shown(s.bytes);
  what += std::string(" from the ") + (s.from_peer ? (can ? "peer" : "controller") : "program") +
          " on " + (can ? s.bus.text : s.line.text);
  return verdict(s, holds, what, [&](const Watch::View &v) {
    // For the message, searches backwards for the newest frame in the step's direction that
    // earlier steps have not passed.
    std::string saw = "no frame";
    if (auto it = v.frames.find(key); it != v.frames.end())
      for (size_t i = it->second.size(); i > cursor; --i)
        if (it->second[i - 1].from_peer == s.from_peer) {
          saw = "last " + frame_text(it->second[i - 1], can);
          break;
        }
    return "the board saw " + saw + (cursor ? " after earlier steps' frames" : "");
  });
}

Result Run::watchdog(const Step &s) {
  const std::string &name = s.device.resolved;
  // A signal the board has not shown reads as value 0 with no time of change.
  auto sig = [&](const Watch::View &v, const char *what) {
    auto it = v.signals.find(name + what);
    return it == v.signals.end() ? Watch::Signal{} : it->second;
  };
  // The last feed: a keepalive, or the start that arms it (the kernel counts it as one).
  auto last_fed = [&](const Watch::View &v) {
    Watch::Signal armed = sig(v, ".armed"), fed = sig(v, ".keepalives");
    // A keepalive count of 0 means no feed yet, whatever its time. Armed at 2 s and fed at 5 s
    // gives 5 s; armed again at 7 s gives 7 s.
    int64_t t = fed.value ? fed.since_us : -1;
    return armed.value && armed.since_us > t ? armed.since_us : t;
  };
  auto holds = [&](const Watch::View &v) {
    // Conditions the step leaves out are not checked; one given as false asks for the opposite,
    // such as "not armed".
    if (s.armed && bool(sig(v, ".armed").value) != *s.armed) return false;
    if (s.expired && bool(sig(v, ".expired").value) != *s.expired) return false;
    // The signal is in seconds and the step in microseconds: 30 matches a timeout of 30000000.
    if (s.with_timeout && sig(v, ".timeout").value * 1000000 != s.with_timeout->count())
      return false;
    if (s.fed_within) {
      int64_t t = last_fed(v);
      if (t < 0 || board_.time_us() - t > s.fed_within->count()) return false;
    }
    return true;
  };
  auto add = [](std::string &to, const std::string &part) {
    to += (to.empty() ? "" : ", ") + part;
  };
  std::string expected;
  if (s.armed) add(expected, *s.armed ? "armed" : "not armed");
  if (s.with_timeout) add(expected, "with a timeout of " + span(*s.with_timeout));
  if (s.fed_within) add(expected, "fed within " + span(*s.fed_within));
  if (s.expired) add(expected, *s.expired ? "expired" : "not expired");
  return verdict(s, holds, name + " " + expected, [&](const Watch::View &v) {
    std::string saw;
    add(saw, sig(v, ".armed").value ? "armed" : "not armed");
    add(saw, "timeout " + std::to_string(sig(v, ".timeout").value) + " s");
    int64_t t = last_fed(v);
    add(saw,
        t < 0 ? "never fed" : "last fed at " + seconds(t) + ", now " + seconds(board_.time_us()));
    add(saw, sig(v, ".expired").value ? "expired" : "not expired");
    return "the board saw " + saw;
  });
}

Result Run::expect_exit(const Step &s) {
  std::optional<int> status;
  bool cancelled = false;
  // Copies both out under the watch's lock at each test, so after the wait they show the view last
  // tested.
  auto ended = [&](const Watch::View &v) {
    status = v.exit_status;
    cancelled = v.cancelled;
    return status.has_value();
  };
  watch_.wait_until(deadline(s.timeout), ended);
  // A status that arrived together with a cancel still counts, and is compared below.
  if (cancelled && !status) return failed(s, Outcome::cancelled, "cancelled");
  if (!status) {
    // The message is made first, because "it still runs" describes the program before it is ended.
    Result r = failed(s, Outcome::timed_out,
                      "waited " + span(s.timeout) + " for the program to exit with " +
                          std::to_string(s.status) + "; it still runs");
    end_program();
    return r;
  }
  // A status above 128 gets the hint about signals: 143 is 128 + 15, SIGTERM.
  if (*status != s.status)
    return failed(s, Outcome::failed,
                  "expected the program to exit with " + std::to_string(s.status) +
                      "; it exited with " + std::to_string(*status) +
                      (*status > 128 ? " (128 + the signal that ended it)" : ""));
  return {};
}

void Run::write_state(Records &r, Json &j) {
  std::lock_guard hold(r.mutex);
  j["file"] = r.file;
  if (!r.name.empty()) j["name"] = r.name;
  // Until the run is done, result still has its default outcome, held, which must not be shown as
  // a verdict.
  j["outcome"] = r.done ? outcome_name(r.result.outcome) : "not finished";
  if (r.done && !r.result.message.empty()) j["message"] = r.result.message;
  Json steps = Json::array();
  for (size_t i = 0; i < r.steps.size(); ++i) {
    const Record &rec = r.records[i];
    Json step = {{"line", r.steps[i]->at.line},
                 {"step", keyword(r.steps[i]->kind)},
                 {"outcome", rec.outcome}};
    // Negative times mean the step has not begun or ended, and are left out.
    if (rec.start_us >= 0) step["start_us"] = rec.start_us;
    if (rec.end_us >= 0) step["end_us"] = rec.end_us;
    steps.push_back(std::move(step));
  }
  j["steps"] = std::move(steps);
}

}  // namespace boardsim::scenario
