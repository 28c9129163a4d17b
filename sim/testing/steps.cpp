// SPDX-License-Identifier: MIT
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "boardsim.hpp"

namespace boardsim {
namespace {

// Keeps event data on one line of a message: a line feed becomes \n, and any other byte outside
// 0x20 to 0x7e becomes \x with two hex digits, so byte 7 prints as \x07. Quotes and backslashes
// pass unchanged, so the text is for reading, not for parsing back.
std::string printable(std::string_view bytes) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up stay positive; a negative char would be widened to an int
  // and print more than two hex digits.
  for (unsigned char c : bytes) {
    if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += char(c);
  }
  return out;
}

std::string describe_event(const Event &e) {
  std::ostringstream s;
  s << e.op << ' ' << e.path;
  if (e.op == "ioctl")
    s << " request 0x" << std::hex << e.request << " argument 0x" << e.argument << std::dec;
  if (!e.data.empty()) s << " \"" << printable(e.data) << '"';
  // A negative result is a negated errno, so -EIO is shown by its name. An open or close that
  // succeeded shows no result at all.
  if (e.result < 0)
    s << " -> " << errno_name(int(-e.result));
  else if (e.op != "open" && e.op != "close")
    s << " -> " << e.result;
  return s.str();
}

Step step(std::string path, std::string op) {
  Step s;
  s.path = std::move(path);
  s.op = std::move(op);
  return s;
}

}  // namespace

// Results hold errors negated, so fails(EIO) matches an event whose result is -EIO. It shares the
// field with returns(): in a chain the last of the two wins.
Step Step::fails(int error) const {
  Step s = *this;
  s.result = -error;
  return s;
}

Step Step::returns(int64_t value) const {
  Step s = *this;
  s.result = value;
  return s;
}

Step Step::with_argument(uint64_t value) const {
  Step s = *this;
  s.argument = value;
  return s;
}

Step Step::with_data(std::string bytes) const {
  Step s = *this;
  s.data = std::move(bytes);
  return s;
}

// Path and operation must be equal. An optional field left unset matches anything, while one that
// is set must be equal, even when it is 0 or empty.
bool Step::matches(const Event &e) const {
  return e.path == path && e.op == op && (!data || *data == e.data) &&
         (!request || *request == e.request) && (!result || *result == e.result) &&
         (!argument || *argument == e.argument);
}

// Fills unset fields with zero or empty to reuse describe_event, so "-> 0" in the text can also
// stand for a step that accepts any result.
std::string Step::describe() const {
  Event e;
  e.path = path;
  e.op = op;
  e.data = data.value_or("");
  e.request = request.value_or(0);
  e.argument = argument.value_or(0);
  e.result = result.value_or(0);
  return describe_event(e);
}

Step opened(std::string path) { return step(std::move(path), "open"); }
// The data must equal one whole write event: "ab" does not match a write of "a" followed by one of
// "b".
Step wrote(std::string path, std::string data) {
  Step s = step(std::move(path), "write");
  s.data = std::move(data);
  return s;
}
Step read_from(std::string path) { return step(std::move(path), "read"); }
Step ioctl_on(std::string path, uint32_t request) {
  Step s = step(std::move(path), "ioctl");
  s.request = request;
  return s;
}
Step lseek_on(std::string path) { return step(std::move(path), "lseek"); }
Step closed(std::string path) { return step(std::move(path), "close"); }
Step reset_of(std::string path) { return step(std::move(path), "reset"); }
Step answered(std::string path, std::string data) {
  Step s = step(std::move(path), "answer");
  s.data = std::move(data);
  return s;
}

// Copies the matching events in their order, so filters can be chained, as in
// log.on(path).only("write").
EventLog EventLog::on(std::string_view path) const {
  EventLog out;
  for (const Event &e : *this)
    if (e.path == path) out.push_back(e);
  return out;
}

EventLog EventLog::only(std::string_view op) const {
  EventLog out;
  for (const Event &e : *this)
    if (e.op == op) out.push_back(e);
  return out;
}

std::vector<std::pair<std::string, std::string>> EventLog::writes() const {
  std::vector<std::pair<std::string, std::string>> out;
  // Results are not looked at, so writes that failed are in the list too.
  for (const Event &e : only("write")) out.emplace_back(e.path, e.data);
  return out;
}

// Holds one entry for each successful open not yet closed: a path opened twice and closed once is
// listed once. A close with no open before it in the log is ignored.
std::vector<std::string> EventLog::left_open() const {
  std::vector<std::string> open;
  for (const Event &e : *this) {
    if (e.op == "open" && e.result >= 0) {
      open.push_back(e.path);
    } else if (e.op == "close") {
      auto it = std::find(open.begin(), open.end(), e.path);
      if (it != open.end()) open.erase(it);
    }
  }
  return open;
}

std::string EventLog::describe() const {
  std::string out;
  for (const Event &e : *this) out += "  " + describe_event(e) + "\n";
  return out.empty() ? "  (no events)\n" : out;
}

// Runs the command through the shell and collects its standard output only. The status is the exit
// code, or -1 when a signal ended the shell or popen failed.
std::string command_output(const std::string &command, int *status) {
  FILE *p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int s = p ? pclose(p) : -1;
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Drops spaces and line feeds, those inside quoted strings included, but keeps tabs. A file that
// cannot be opened gives an empty string.
std::string compact_file(const std::string &path) {
  std::ifstream in(path);
  std::string out;
  for (char c; in.get(c);)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so it runs at least once even with a limit of 0, and
  // once more after the last sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

::testing::AssertionResult in_order(const EventLog &log, std::initializer_list<Step> steps) {
  // One position moves through the log for all steps, and events that match no step are skipped.
  // For events A, B, A the steps A, A hold at 0 and 2, while B, B fails.
  auto it = log.begin();
  for (const Step &s : steps) {
    while (it != log.end() && !s.matches(*it)) ++it;
    if (it == log.end())
      return ::testing::AssertionFailure()
             << "the board never saw, in order: " << s.describe() << "\nit saw:\n"
             << log.describe();
    // Moves past the matched event, so two equal steps need two events.
    ++it;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult exactly(const EventLog &log, std::initializer_list<Step> steps) {
  size_t i = 0;
  for (const Step &s : steps) {
    // The size is checked first, so a log shorter than the steps fails here instead of being read
    // past its end.
    if (i >= log.size() || !s.matches(log[i]))
      return ::testing::AssertionFailure()
             << "event " << i << " is not: " << s.describe() << "\nthe board saw:\n"
             << log.describe();
    ++i;
  }
  // Here i is the number of steps; with no steps, only an empty log passes.
  if (i != log.size())
    return ::testing::AssertionFailure() << "the board saw more than expected:\n" << log.describe();
  return ::testing::AssertionSuccess();
}

}  // namespace boardsim
