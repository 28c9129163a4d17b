// SPDX-License-Identifier: MIT
// Loading a scenario: yaml-cpp parses the text, and every key of every step is checked here,
// so that a misspelt key or step is refused with its place before any program starts.
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "drivers/tty/controller.hpp"
#include "scenario/scenario.hpp"

namespace boardsim::scenario {
namespace {

// Turns scenario text into a Scenario, or into a LoadError with a line and column. load has
// yaml-cpp parse the text and passes the root to load_document, which checks the top-level keys
// and builds each step with load_step: the keyword picks the kind, check_keys vets the map, and
// small readers convert the scalars. A failed check throws Refusal, which load catches beside
// yaml-cpp's own exceptions. This table serves both directions, word to kind while loading and
// kind to word in messages. Names are stored with their place but not looked up here.
constexpr struct {
  Kind kind;
  const char *keyword;
} keywords[] = {
    {Kind::delay, "delay"},
    {Kind::set, "set"},
    {Kind::fault, "fault"},
    {Kind::wait_pin, "wait-pin"},
    {Kind::expect_pin, "expect-pin"},
    {Kind::write_serial, "write-serial"},
    {Kind::wait_serial, "wait-serial"},
    {Kind::expect_serial, "expect-serial"},
    {Kind::send_frame, "send-frame"},
    {Kind::wait_frame, "wait-frame"},
    {Kind::expect_frame, "expect-frame"},
    {Kind::wait_watchdog, "wait-watchdog"},
    {Kind::expect_watchdog, "expect-watchdog"},
    {Kind::expect_exit, "expect-exit"},
};

// What a step's map may hold; "timeout" only where the step waits.
const std::set<std::string> &allowed_keys(Kind kind) {
  // Static, because the function returns a reference to one of them.
  static const std::set<std::string> pin{"pin", "value"}, pin_wait{"pin", "value", "timeout"},
      write_serial{"line", "text", "bytes"}, serial{"line", "text", "bytes", "from"},
      serial_wait{"line", "text", "bytes", "from", "timeout"}, send_frame{"bus", "id", "data"},
      frame{"bus", "line", "id", "data", "prefix", "from"},
      frame_wait{"bus", "line", "id", "data", "prefix", "from", "timeout"},
      watchdog{"device", "armed", "with-timeout", "fed-within", "expired"},
      watchdog_wait{"device", "armed", "with-timeout", "fed-within", "expired", "timeout"},
      exit{"status", "timeout"}, none{};
  switch (kind) {
    case Kind::expect_pin: return pin;
    case Kind::wait_pin: return pin_wait;
    case Kind::write_serial: return write_serial;
    case Kind::expect_serial: return serial;
    case Kind::wait_serial: return serial_wait;
    case Kind::send_frame: return send_frame;
    case Kind::expect_frame: return frame;
    case Kind::wait_frame: return frame_wait;
    case Kind::expect_watchdog: return watchdog;
    case Kind::wait_watchdog: return watchdog_wait;
    case Kind::expect_exit: return exit;
    // delay, set and fault end up here, but load_step returns for them before it checks keys.
    default: return none;
  }
}

struct Refusal {
  Where at;
  std::string message;
};

Where where(const YAML::Node &node) {
  const YAML::Mark m = node.Mark();
  return {m.line + 1, m.column + 1};
}

// Being noreturn, it lets a reader such as boolean or from_peer end in a refusal without a return
// value after it.
[[noreturn]] void refuse(const YAML::Node &node, std::string message) {
  throw Refusal{where(node), std::move(message)};
}

std::string scalar(const YAML::Node &node, const std::string &what) {
  if (!node.IsScalar()) refuse(node, what + " takes a single value");
  return node.Scalar();
}

// Takes an optional minus, then decimal or 0x digits, and must use up the whole text; out is
// untouched on failure. The sign comes off before the base is chosen, so "-0x10" gives -16. A bare
// "0x" is too short for the prefix test, is read as decimal, stops at the x and is refused.
bool parse_integer(std::string_view text, int64_t &out) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2), base = 16;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  // The limit is the same for both signs, so negating cannot overflow; the price is that INT64_MIN
  // itself is refused.
  if (magnitude > uint64_t(INT64_MAX)) return false;
  out = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

int64_t integer(const YAML::Node &node, const std::string &what, int64_t min, int64_t max) {
  std::string text = scalar(node, what);
  int64_t v;
  // v has no value until parse_integer succeeds, so the range tests must come after it. Both ends
  // of the range are allowed.
  if (!parse_integer(text, v) || v < min || v > max)
    refuse(node, what + " takes a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
  return v;
}

bool boolean(const YAML::Node &node, const std::string &what) {
  std::string text = scalar(node, what);
  if (text == "true") return true;
  if (text == "false") return false;
  refuse(node, what + " takes true or false, not \"" + text + "\"");
}

// A pin's value: a number, or true/false, high/low.
int64_t level(const YAML::Node &node) {
  std::string text = scalar(node, "value");
  if (text == "true" || text == "high") return 1;
  if (text == "false" || text == "low") return 0;
  int64_t v;
  if (!parse_integer(text, v))
    refuse(node,
           "value takes a number (1, 0x3f), true or false, high or low, not \"" + text + "\"");
  return v;
}

Duration duration(const YAML::Node &node, const std::string &what) {
  std::string text = scalar(node, what);
  Duration d;
  if (!parse_duration(text, d))
    refuse(node, what + " takes a duration with its unit (250us, 500ms, 2s), not \"" + text + "\"");
  return d;
}

// Keeps the place of the name along with its text, so that bind can still point at it after the
// YAML nodes are gone. The resolved part stays empty until then.
Name name(const YAML::Node &node, const std::string &what) {
  std::string text = scalar(node, what);
  if (text.empty()) refuse(node, what + " needs a name");
  return {text, where(node), {}};
}

std::string hex_bytes(const YAML::Node &node, const std::string &what) {
  std::string out;
  // scalar has already refused a node that is not a scalar, so node.Scalar() in the message below
  // is the text that failed to parse.
  if (!parse_hex(scalar(node, what), out))
    refuse(node, what + " takes bytes in hex (\"a0 01 02\"), not \"" + node.Scalar() + "\"");
  return out;
}

bool from_peer(const YAML::Node &node) {
  std::string text = scalar(node, "from");
  if (text == "program") return false;
  if (text == "peer") return true;
  refuse(node, "from takes program or peer, not \"" + text + "\"");
}

// The step's map with every key checked against the step's list, none twice.
void check_keys(const YAML::Node &body, Kind kind) {
  const auto &allowed = allowed_keys(kind);
  std::set<std::string> seen;
  for (const auto &entry : body) {
    const std::string key = scalar(entry.first, "a key");
    // Tested before the general unknown-key case, so that a timeout on a step that does not take
    // one gets its own explanation.
    if (key == "timeout" && !allowed.count(key))
      refuse(entry.first, std::string(keyword(kind)) +
                              " checks at once and takes no timeout (a wait- step waits)");
    if (!allowed.count(key)) {
      std::string list;
      // The set is sorted, so the message lists the keys alphabetically, whatever order they were
      // declared in.
      for (const std::string &k : allowed) list += (list.empty() ? "" : ", ") + k;
      refuse(entry.first,
             "unknown key \"" + key + "\" in " + keyword(kind) + " (it takes " + list + ")");
    }
    // Looking a key up later yields a single node, so without this test one of two equal keys
    // would be dropped silently.
    if (!seen.insert(key).second) refuse(entry.first, "\"" + key + "\" given twice");
  }
}

// Looking up a missing key in a const node yields a node that tests false and adds nothing to the
// map. The error points at the whole map, since the missing key has no place.
const YAML::Node required(const YAML::Node &body, const char *key, Kind kind) {
  const YAML::Node n = body[key];
  if (!n) refuse(body, std::string(keyword(kind)) + " needs " + key);
  return n;
}

// text or bytes, exactly one of them.
std::string payload(const YAML::Node &body, Kind kind) {
  const YAML::Node text = body["text"], bytes = body["bytes"];
  if (text && bytes) refuse(bytes, std::string(keyword(kind)) + " takes text or bytes, not both");
  if (!text && !bytes) refuse(body, std::string(keyword(kind)) + " needs text or bytes");
  std::string out = text ? scalar(text, "text") : hex_bytes(bytes, "bytes");
  // Catches an empty text as well as hex that decodes to nothing; the error points at whichever of
  // the two keys was given.
  if (out.empty())
    refuse(text ? text : bytes, std::string(keyword(kind)) + " needs a byte at least");
  return out;
}

// Used by wait-frame and expect-frame, whose frame is either on a CAN bus or on a controller's
// serial line. bind relies on exactly one of the two being set.
void load_frame(const YAML::Node &body, Step &s) {
  const YAML::Node bus = body["bus"], line = body["line"];
  if (bus && line) refuse(line, "a frame is on a bus or on a controller's line, not both");
  if (!bus && !line) refuse(body, std::string(keyword(s.kind)) + " needs bus or line");
  if (bus) s.bus = name(bus, "bus");
  if (line) {
    s.line = name(line, "line");
    if (body["id"]) refuse(body["id"], "a controller's frame has no identifier");
  }
  // The upper bound is 29 one bits, the width of an extended CAN identifier, so the cast to 32
  // bits loses nothing. Without an id, s.id keeps its default.
  if (const YAML::Node id = body["id"]) s.id = uint32_t(integer(id, "id", 0, 0x1FFFFFFF));
  const YAML::Node data = body["data"], prefix = body["prefix"];
  if (data && prefix) refuse(prefix, "a frame is matched by data or by prefix, not both");
  if (data || prefix) {
    s.bytes = hex_bytes(data ? data : prefix, data ? "data" : "prefix");
    // Cleared only when data or prefix is given, which tells a step that names its bytes from one
    // that accepts whatever the frame holds.
    s.any_data = false;
    s.prefix = bool(prefix);
  }
  // Only a bus frame is held to 8 bytes; one on a controller's line may be longer. More than 8
  // bytes means that data or prefix was given, so the error has a node to point at.
  if (bus && s.bytes.size() > 8)
    refuse(data ? data : prefix, "a CAN frame has 8 data bytes at most");
  if (const YAML::Node from = body["from"]) s.from_peer = from_peer(from);
}

// device may be left out, in which case bind picks the board's first watchdog. It does not count
// as a check: a step with device alone is refused.
void load_watchdog(const YAML::Node &body, Step &s) {
  if (const YAML::Node d = body["device"]) s.device = name(d, "device");
  if (const YAML::Node a = body["armed"]) s.armed = boolean(a, "armed");
  if (const YAML::Node e = body["expired"]) s.expired = boolean(e, "expired");
  if (const YAML::Node t = body["with-timeout"]) s.with_timeout = duration(t, "with-timeout");
  if (const YAML::Node f = body["fed-within"]) s.fed_within = duration(f, "fed-within");
  if (!s.armed && !s.expired && !s.with_timeout && !s.fed_within)
    refuse(body, std::string(keyword(s.kind)) +
                     " needs what to check: armed, with-timeout, fed-within or expired");
}

// Works in two stages. The first switch finishes the kinds whose value is not a map with fixed
// keys; the rest go through check_keys and the second switch, which can then read keys without
// looking for strays.
Step load_step(const YAML::Node &node, Duration default_timeout) {
  if (!node.IsMap() || node.size() != 1)
    refuse(node, "a step is one keyword and its value (\"- delay: 200ms\")");
  const auto entry = *node.begin();
  const std::string word = scalar(entry.first, "a step");
  Step s;
  // The step's place is that of its keyword, which later errors about the whole step use.
  s.at = where(entry.first);
  bool known = false;
  for (const auto &k : keywords)
    if (word == k.keyword) s.kind = k.kind, known = true;
  if (!known) refuse(entry.first, "unknown step \"" + word + "\"");
  // Set first, so that a timeout in the step's own map can replace it below. Steps that do not
  // wait carry the default too.
  s.timeout = default_timeout;
  const YAML::Node body = entry.second;
  // A keyword with nothing after its colon, as in "- delay:", parses as null and is refused here
  // for every kind.
  if (body.IsNull()) refuse(entry.first, word + " needs a value");

  switch (s.kind) {
    case Kind::delay: s.delay = duration(body, "delay"); return s;
    case Kind::fault:
      s.fault = scalar(body, "fault");
      if (s.fault.empty())
        refuse(body, "fault needs a fault (PATH:open:EBUSY, ttyS0.reply=silent)");
      return s;
    case Kind::set:
      if (!body.IsMap() || body.size() == 0)
        refuse(body, "set takes settings as a map ({gpio.132: 1})");
      for (const auto &kv : body) {
        std::string key = scalar(kv.first, "a setting's key");
        if (key.empty()) refuse(kv.first, "a setting needs a key");
        // The settings are kept in a list in the order they were written, so duplicates are found
        // by a scan.
        for (const auto &[k, v] : s.sets)
          if (k == key) refuse(kv.first, "\"" + key + "\" given twice");
        s.sets.emplace_back(key, scalar(kv.second, "a setting"));
      }
      return s;
    case Kind::expect_exit:
      // Short form: "expect-exit: 3" means the same as "expect-exit: {status: 3}" and keeps the
      // default timeout. Any other value falls through to the map handling below.
      if (body.IsScalar()) {
        s.status = int(integer(body, "expect-exit", 0, 255));
        return s;
      }
      break;
    default: break;
  }
  if (!body.IsMap()) refuse(body, std::string(word) + " takes a map ({key: value, ...})");
  check_keys(body, s.kind);
  // check_keys has refused timeout for the kinds that do not list it, so a step that gets one here
  // is allowed to have it.
  if (const YAML::Node t = body["timeout"]) s.timeout = duration(t, "timeout");

  switch (s.kind) {
    case Kind::wait_pin:
    case Kind::expect_pin:
      s.pin = name(required(body, "pin", s.kind), "pin");
      s.value = level(required(body, "value", s.kind));
      break;
    case Kind::write_serial:
    case Kind::wait_serial:
    case Kind::expect_serial:
      s.line = name(required(body, "line", s.kind), "line");
      s.bytes = payload(body, s.kind);
      // Reached by write-serial too, but check_keys has already refused from there.
      if (const YAML::Node from = body["from"]) s.from_peer = from_peer(from);
      break;
    case Kind::send_frame:
      s.bus = name(required(body, "bus", s.kind), "bus");
      s.id = uint32_t(integer(required(body, "id", s.kind), "id", 0, 0x1FFFFFFF));
      // data is optional: without it the frame is sent with no data bytes, and the size test below
      // cannot fail.
      if (const YAML::Node d = body["data"]) s.bytes = hex_bytes(d, "data");
      if (s.bytes.size() > 8) refuse(body["data"], "a CAN frame has 8 data bytes at most");
      break;
    case Kind::wait_frame:
    case Kind::expect_frame: load_frame(body, s); break;
    case Kind::wait_watchdog:
    case Kind::expect_watchdog: load_watchdog(body, s); break;
    case Kind::expect_exit:
      s.status = int(integer(required(body, "status", s.kind), "status", 0, 255));
      break;
    default: break;
  }
  return s;
}

Scenario load_document(const YAML::Node &root, std::string file) {
  if (!root.IsMap()) refuse(root, "a scenario is a map with steps (name: ..., steps: [...])");
  Scenario sc;
  sc.file = std::move(file);
  std::set<std::string> seen;
  for (const auto &entry : root) {
    const std::string key = scalar(entry.first, "a key");
    if (key != "name" && key != "timeout" && key != "steps")
      refuse(entry.first, "unknown key \"" + key + "\" (a scenario takes name, timeout, steps)");
    // Repeats are refused here for the same reason as in check_keys, before the lookups by key
    // below.
    if (!seen.insert(key).second) refuse(entry.first, "\"" + key + "\" given twice");
  }
  if (const YAML::Node n = root["name"]) sc.name = scalar(n, "name");
  // Read before the steps are built, because each step takes it as its default; where timeout
  // stands in the file therefore makes no difference.
  if (const YAML::Node t = root["timeout"]) sc.timeout = duration(t, "timeout");
  const YAML::Node steps = root["steps"];
  if (!steps) refuse(root, "a scenario needs steps");
  if (!steps.IsSequence()) refuse(steps, "steps are a list (\"- delay: 200ms\")");
  for (const YAML::Node &node : steps) sc.steps.push_back(load_step(node, sc.timeout));
  // The steps after it check the board as the program left it.
  bool exit_seen = false;
  // exchange returns the old flag and sets it, so the first expect-exit passes and the second
  // throws. The step's stored place is used, as no YAML node is at hand.
  for (const Step &step : sc.steps)
    if (step.kind == Kind::expect_exit && std::exchange(exit_seen, true))
      throw Refusal{step.at, "the program exits once: one expect-exit"};
  return sc;
}

}  // namespace

// The reverse lookup, used to word messages; "?" is returned for a kind that is not in the table.
const char *keyword(Kind kind) {
  for (const auto &k : keywords)
    if (k.kind == kind) return k.keyword;
  return "?";
}

// expect-exit is the one expect- step that waits, which is why allowed_keys gives it a timeout as
// well. The two lists must be kept in step.
bool waits(Kind kind) {
  switch (kind) {
    case Kind::wait_pin:
    case Kind::wait_serial:
    case Kind::wait_frame:
    case Kind::wait_watchdog:
    case Kind::expect_exit: return true;
    default: return false;
  }
}

// Splits the text at the first character that is neither digit nor dot. "1.5ms" becomes 1.5 and
// "ms", so 1.5 * 1000 = 1500 microseconds. out is written only on success.
bool parse_duration(std::string_view text, Duration &out) {
  size_t unit = text.find_first_not_of("0123456789.");
  // Position 0 means no number in front, which also rules out a minus sign; npos means no unit, so
  // a bare "200" is refused.
  if (unit == 0 || unit == std::string_view::npos) return false;
  std::string_view number = text.substr(0, unit), suffix = text.substr(unit);
  double scale;
  if (suffix == "us")
    scale = 1;
  else if (suffix == "ms")
    scale = 1e3;
  else if (suffix == "s")
    scale = 1e6;
  else
    return false;
  double v;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // The split allows several dots, but from_chars stops at the second one, so "1.2.3s" is refused
  // because text is left over.
  if (ec != std::errc() || end != number.data() + number.size()) return false;
  double us = v * scale;
  // A day is more than any run waits for; a fraction of a microsecond is no duration.
  if (!std::isfinite(us) || us > 86400e6 || us != std::floor(us)) return false;
  // The tests above make this cast exact: us is a whole number from 0 to 86400000000. "0ms"
  // passes, "0.5us" does not.
  out = Duration(int64_t(us));
  return true;
}

// Bad input comes back as a LoadError and not as an exception: a Refusal already counts from 1,
// while yaml-cpp's own mark still needs the shift that where makes. bind has to run on the result
// before its names are resolved.
std::variant<Scenario, LoadError> load(std::string_view text, std::string file) {
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    // Text that is empty or holds only comments gives no usable root and so no mark; the start of
    // the file is reported instead.
    if (!root || root.IsNull()) return LoadError{{1, 1}, "the scenario is empty"};
    return load_document(root, std::move(file));
  } catch (const Refusal &r) {
    return LoadError{r.at, r.message};
  } catch (const YAML::Exception &e) {
    return LoadError{{e.mark.line + 1, e.mark.column + 1}, e.msg};
  }
}

// Gives the usual compiler form, such as "run.yaml:3:5: a scenario needs steps".
std::string describe(const std::string &file, const LoadError &error) {
  return file + ":" + std::to_string(error.at.line) + ":" + std::to_string(error.at.column) + ": " +
         error.message;
}

}  // namespace boardsim::scenario
