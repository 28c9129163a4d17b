// SPDX-License-Identifier: MIT
#include "drivers/tty/controller.hpp"

#include <cctype>

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// Gives serial device models their shared request and reply handling. receive() collects incoming
// bytes, asks frame_length() where the next frame ends, hands each whole frame to request() and
// then refreshes the signals. reply() sends an answer shaped by a ReplyPlan, which can delay,
// damage, replace or suppress it; plans queued by next() are used up before the standing one,
// which plan() and setting() change. This table maps fault names both ways, for the setting and
// for the state output.
constexpr struct {
  Fault fault;
  const char *name;
} fault_names[] = {{Fault::none, "normal"},     {Fault::silent, "silent"},
                   {Fault::garbage, "garbage"}, {Fault::checksum, "checksum"},
                   {Fault::command, "command"}, {Fault::length, "length"}};

const char *name_of(Fault f) {
  for (const auto &n : fault_names)
    if (n.fault == f) return n.name;
  return "?";
}

}  // namespace

bool parse_hex(std::string_view text, std::string &out) {
  out.clear();
  // Holds the first digit of a pair, or -1 when none is waiting. Separators are skipped even
  // inside a pair, so "a b" gives 0xAB. "abc" fails on its odd digit with 0xAB already in out, so
  // out counts only on success.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (high < 0) {
      high = d;
    } else {
      out += char(high << 4 | d);
      high = -1;
    }
  }
  return high < 0;
}

void Controller::note(std::string_view op, std::string_view data) {
  board().log(line().path(), op, data);
}

void Controller::receive(SerialLine &, std::string_view bytes) {
  Clock::time_point now = board().now();
  // Tested before the new bytes are appended, so a stale partial frame is logged and discarded
  // instead of being joined to them.
  if (!pending_.empty() && now - last_byte_ > frame_timeout) {
    note("incomplete", pending_);
    pending_.clear();
  }
  last_byte_ = now;
  pending_.append(bytes);
  std::string dropped;
  while (!pending_.empty()) {
    size_t n = frame_length(pending_);
    if (n == 0) break;
    // A length beyond the bytes held drops one byte and tries again from the next, so
    // frame_length() has to return 0, not the expected length, to wait for the rest of a frame.
    if (n == skip || n > pending_.size()) {
      dropped += pending_[0];
      pending_.erase(0, 1);
      continue;
    }
    // Bytes dropped in a row are gathered into one log entry, written ahead of the request that
    // follows them.
    if (!dropped.empty()) note("dropped", dropped);
    dropped.clear();
    std::string frame = pending_.substr(0, n);
    pending_.erase(0, n);
    ++requests_;
    note("request", frame);
    request(frame);
    show_signals();
  }
  if (!dropped.empty()) note("dropped", dropped);
}

std::string Controller::number_setting(std::string_view key, std::string_view value, uint32_t max,
                                       uint32_t &out) {
  // A number over max has already been parsed into out, so the caller must check for an empty
  // result before using it.
  if (parse_u32(value, out) != 0 || out > max)
    return std::string(key) + " takes a number from 0 to " + std::to_string(max) + ", not \"" +
           std::string(value) + "\"";
  return {};
}

std::string Controller::signal_prefix() const {
  const std::string &path = line().path();
  // "/dev/ttyS1" gives "ttyS1."; a path without a slash is used whole, since npos + 1 is 0.
  return path.substr(path.rfind('/') + 1) + ".";
}

void Controller::attached() {
  for (const Shown &s : shown()) board().declare_signal(signal_prefix() + s.what, s.width, s.value);
}

void Controller::show_signals() {
  for (const Shown &s : shown()) board().signal(signal_prefix() + s.what, s.value);
}

void Controller::plan(const ReplyPlan &p) {
  Board::Lock hold(board());
  standing_ = p;
}

void Controller::next(const ReplyPlan &p) {
  Board::Lock hold(board());
  queued_.push_back(p);
}

std::string Controller::corrupt(Fault fault, std::string answer) const {
  // Taking the front or back of an empty string is undefined, so an empty answer passes unchanged.
  if (answer.empty()) return answer;
  if (fault == Fault::checksum) answer.back() = char(answer.back() ^ 0x5A);
  if (fault == Fault::command) answer.front() = char(answer.front() ^ 0x5A);
  if (fault == Fault::length) answer.pop_back();
  return answer;
}

void Controller::reply(std::string answer) {
  ReplyPlan p = standing_;
  // A queued plan serves one reply and is used up even when it is silent. A silent reply is
  // neither counted nor logged.
  if (!queued_.empty()) {
    p = queued_.front();
    queued_.pop_front();
  }
  switch (p.fault) {
    case Fault::silent: return;
    case Fault::none: break;
    case Fault::garbage: answer = p.garbage; break;
    default: answer = corrupt(p.fault, std::move(answer)); break;
  }
  ++answers_;
  note("reply", answer + p.trailing);
  line().send(answer + p.trailing, p.pacing);
}

std::string Controller::setting(std::string_view key, std::string_view value) {
  uint32_t ms = 0;
  std::string bytes;
  if (key == "reply") {
    for (const auto &n : fault_names)
      if (value == n.name) {
        // Settings change the standing plan alone; plans already queued keep their own values.
        standing_.fault = n.fault;
        return {};
      }
    return "reply is normal, silent, garbage, checksum, command or length, not \"" +
           std::string(value) + "\"";
  }
  if (key == "garbage" || key == "trailing") {
    // Decoded into a local string first, so bad hex leaves the plan as it was.
    if (!parse_hex(value, bytes)) return "\"" + std::string(value) + "\" is not hex bytes";
    (key == "garbage" ? standing_.garbage : standing_.trailing) = bytes;
    return {};
  }
  if (key == "delay_ms" || key == "gap_ms") {
    if (parse_u32(value, ms) != 0)
      return std::string(key) + " takes milliseconds, not \"" + std::string(value) + "\"";
    (key == "delay_ms" ? standing_.pacing.delay : standing_.pacing.gap) =
        std::chrono::milliseconds(ms);
    return {};
  }
  return LineModel::setting(key, value);
}

void Controller::state(Json &j) const {
  model_state(j);
  j["requests"] = requests_;
  j["answers"] = answers_;
  // Shows the standing fault, even while queued plans are waiting to override it.
  j["reply"] = name_of(standing_.fault);
}

}  // namespace boardsim
