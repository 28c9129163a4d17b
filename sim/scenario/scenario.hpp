// SPDX-License-Identifier: MIT
// A scenario: steps run against a board while a program runs on it (set an input, wait for a
// pin, write to a serial line, expect a frame, a watchdog's state, the program's status).
// Loading is a function from text to a validated scenario or an error with its line and
// column; it needs no board. The names a step uses are looked up on the board afterwards
// (bind.hpp), and the steps run in run.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace boardsim::scenario {

using Duration = std::chrono::microseconds;

// A place in the file, both counted from 1.
struct Where {
  int line = 0, column = 0;
};

enum class Kind {
  delay,
  set,
  fault,
  wait_pin,
  expect_pin,
  write_serial,
  wait_serial,
  expect_serial,
  send_frame,
  wait_frame,
  expect_frame,
  wait_watchdog,
  expect_watchdog,
  expect_exit,
};

// The step's keyword as the file writes it ("wait-pin").
const char *keyword(Kind kind);
// wait-* steps and expect-exit wait (up to their timeout); the others act or check at once.
bool waits(Kind kind);

// A name a step refers to on the board, where the file gives it.
struct Name {
  std::string text;
  Where at;
  std::string resolved;  // once bound: the signal, the line's path, the interface, the watchdog
};

struct Step {
  Kind kind{};
  Where at;            // the step's keyword
  Duration timeout{};  // a waiting step's; the scenario's default unless given

  Duration delay{};                                       // delay
  std::vector<std::pair<std::string, std::string>> sets;  // set: key, value as --set takes them
  std::string fault;                                      // fault: as --fault takes it

  Name pin;           // *-pin: an item's name, an alias (gpio203, 203) or a signal's name
  int64_t value = 0;  // *-pin: the level or value

  Name line;               // *-serial, and a controller's frames
  std::string bytes;       // *-serial: the text or bytes; *-frame: the frame's data
  bool from_peer = false;  // wait/expect-serial and -frame: the far end's bytes, not the program's

  Name bus;                    // *-frame, send-frame on a CAN bus
  std::optional<uint32_t> id;  // a CAN frame's identifier (no flags)
  bool any_data = true;        // *-frame without data or prefix
  bool prefix = false;         // *-frame: the data starts with `bytes`

  Name device;  // *-watchdog: its node name or path; empty for the board's first
  std::optional<bool> armed, expired;
  std::optional<Duration> with_timeout, fed_within;

  int status = 0;  // expect-exit
};

struct Scenario {
  std::string file;  // as given, for messages
  std::string name;
  Duration timeout = std::chrono::seconds(10);  // of a waiting step that gives none
  std::vector<Step> steps;
  // One step says how the program ends (the steps after it check the board it left).
  bool expects_exit() const {
    for (const Step &s : steps)
      if (s.kind == Kind::expect_exit) return true;
    return false;
  }
};

struct LoadError {
  Where at;
  std::string message;
};

// The scenario in `text` (YAML), or what is wrong with it and where. `file` names it in the
// result.
std::variant<Scenario, LoadError> load(std::string_view text, std::string file);

// "FILE:LINE:COLUMN: message", as compilers write it.
std::string describe(const std::string &file, const LoadError &error);

// Looks up every name the steps use on the board's panel (bind.cpp): a pin's signal, a serial
// line's path, a CAN interface, a watchdog's signals. An unknown name is an error at its place.
}  // namespace boardsim::scenario
namespace boardsim {
class Board;
}
namespace boardsim::scenario {
std::optional<LoadError> bind(const Board &board, Scenario &scenario);

// A duration with its unit: "500ms", "2s", "1.5s", "250us". False on anything else.
bool parse_duration(std::string_view text, Duration &out);

}  // namespace boardsim::scenario
