// SPDX-License-Identifier: MIT
// Faults a test, the command line or a scenario sets on a node: failed calls, short writes,
// reads of other content, a node that vanishes.
#include <cstring>

#include "kernel/board.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {
namespace {

// "EIO" or "5".
bool parse_errno(std::string_view text, int &error) {
  long n;
  if (parse_long(text, n) == 0) {
    // 4095 is the highest error number a Linux system call can return.
    if (n <= 0 || n > 4095) return false;
    error = int(n);
    return true;
  }
  // Names are found by trying numbers in turn, so "EIO" stops at 5; strerrorname_np gives null for
  // a number without a name.
  for (int e = 1; e < 200; ++e)
    if (const char *name = strerrorname_np(e); name && text == name) {
      error = e;
      return true;
    }
  return false;
}

// A count from 1, or "always".
bool parse_times(std::string_view text, int &times) {
  if (text == "always") {
    // take_fault counts down positive values only, so -1 never runs out.
    times = -1;
    return true;
  }
  uint32_t n;
  if (parse_u32(text, n) != 0 || n < 1 || n > uint32_t(INT32_MAX)) return false;
  times = int(n);
  return true;
}

// Two hex digits make one byte: "0aff" gives 0x0a and 0xff. An odd length is refused, and empty
// text gives no bytes.
bool parse_bytes(std::string_view text, std::string &out) {
  out.clear();
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t b;
    if (parse_u32("0x" + std::string(text.substr(i, 2)), b) != 0) return false;
    out += char(b);
  }
  return true;
}

// Empty parts are kept: "a::b" gives three, and text without the separator gives one. The parts
// are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == text.npos ? text.npos : end - start));
    if (end == text.npos) return parts;
    start = end + 1;
  }
}

}  // namespace

// Faults are appended and take_fault searches from the front, so of two that match a call the
// older is used up first. A request of 0 matches any request.
void Board::fail(std::string_view path, FaultOp op, int error, int times, uint32_t request) {
  Lock hold(*this);
  faults_.push_back({std::string(path), op, error, 0, times, request, {}});
}

void Board::read_gives(std::string_view path, std::string bytes, int times) {
  Lock hold(*this);
  faults_.push_back({std::string(path), FaultOp::read, 0, 0, times, 0, std::move(bytes)});
}

void Board::short_write(std::string_view path, size_t bytes, int times) {
  Lock hold(*this);
  faults_.push_back({std::string(path), FaultOp::write, 0, bytes, times, 0, {}});
}

void Board::clear_faults() {
  Lock hold(*this);
  faults_.clear();
}

// PATH:open|read|write:ERRNO[:TIMES], PATH:ioctl[=REQUEST]:ERRNO[:TIMES],
// PATH:short-write:BYTES[:TIMES], PATH:read-gives:HEX[:TIMES], PATH:vanish; anything not
// starting with "/" is a setting (KEY=VALUE: a controller's reply=silent, garbage=HEX, ...).
std::string Board::fault(std::string_view spec) {
  const std::string usage =
      "a fault is PATH:open|read|write|ioctl[=REQUEST]:ERRNO[:TIMES], "
      "PATH:short-write:BYTES[:TIMES], PATH:read-gives:HEX[:TIMES], "
      "PATH:vanish or KEY=VALUE, not \"" +
      std::string(spec) + "\"";
  if (spec.empty() || spec[0] != '/') {
    // Only the first "=" divides key from value, so the value may contain more of them.
    size_t eq = spec.find('=');
    if (eq == 0 || eq == spec.npos) return usage;
    return set(spec.substr(0, eq), spec.substr(eq + 1));
  }
  std::vector<std::string_view> parts = split(spec, ':');
  std::string_view path = parts[0], what = parts.size() > 1 ? parts[1] : "";
  // The calls below take the lock again, so Lock has to nest; holding it here keeps the checks and
  // the stored fault in one step.
  Lock hold(*this);
  // A path may appear only later (a line's files once it is exported): only vanish needs it.
  if (what == "vanish" && parts.size() == 2) {
    if (!exists(path)) return "no " + std::string(path) + " on board " + kind_ + " to vanish";
    remove(path);
    return {};
  }
  if (parts.size() < 3 || parts.size() > 4) return usage;
  if (what != "open" && find(path) && find(path)->own_descriptors())
    return std::string(path) +
           " hands out descriptors of its own: of its faults only open "
           "reaches it (its far end's are settings, such as reply=silent)";
  // Without a count a fault strikes once.
  int times = 1;
  if (parts.size() == 4 && !parse_times(parts[3], times))
    return "a fault's count is a number from 1 or always, not \"" + std::string(parts[3]) + "\"";
  if (what == "short-write") {
    uint32_t bytes;
    if (parse_u32(parts[2], bytes) != 0)
      return "a short write keeps a number of bytes, not \"" + std::string(parts[2]) + "\"";
    short_write(path, bytes, times);
    return {};
  }
  if (what == "read-gives") {
    std::string bytes;
    if (!parse_bytes(parts[2], bytes))
      return "read-gives takes hex bytes, not \"" + std::string(parts[2]) + "\"";
    read_gives(path, std::move(bytes), times);
    return {};
  }
  int error;
  if (!parse_errno(parts[2], error))
    return "no error \"" + std::string(parts[2]) + "\" (a name such as EIO, or a number)";
  uint32_t request = 0;
  // A plain "ioctl" leaves request at 0, which stands for any request.
  if (what.substr(0, 6) == "ioctl=" && parse_u32(what.substr(6), request) != 0)
    return "an ioctl request is a number, not \"" + std::string(what.substr(6)) + "\"";
  static const std::pair<std::string_view, FaultOp> ops[] = {
      {"open", FaultOp::open}, {"read", FaultOp::read}, {"write", FaultOp::write}};
  for (const auto &[name, op] : ops)
    if (what == name) {
      fail(path, op, error, times);
      return {};
    }
  if (what == "ioctl" || what.substr(0, 6) == "ioctl=") {
    fail(path, FaultOp::ioctl, error, times, request);
    return {};
  }
  // Reached when the error parsed but the operation is none of the known ones.
  return usage;
}

bool Board::take_fault(const OpenFile &f, FaultOp op, Fault &out, uint32_t request) {
  return take_fault(f.path, *f.node, op, out, request);
}

// Finds the first fault for this path and operation, copies it to out and uses up one of its
// times. It takes no lock itself, so the caller must hold the board's while faults_ is walked and
// changed.
bool Board::take_fault(std::string_view path, const Node &node, FaultOp op, Fault &out,
                       uint32_t request) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // A fault may name either the path the caller used or the node's own, so it also strikes a
    // node reached through another path.
    if ((it->path != path && it->path != node.path()) || it->op != op) continue;
    if (it->request && it->request != request) continue;
    out = *it;
    // With times 2 the first match leaves 1 and the second erases the entry. The copy in out is
    // made before that, because erasing ends the life of *it.
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return true;
  }
  return false;
}

}  // namespace boardsim
