// SPDX-License-Identifier: MIT
// libFuzzer target over the scenario loader: any text, from YAML to a validated scenario or an
// error with its line and column (scenario::load), then the names its steps use looked up on a
// board of a kind (scenario::bind), as boardsim run --scenario does before the program starts.
// Input: byte 0 picks the board kind; the rest is the scenario's text.
//
// Checks: the loader never throws and answers one of the two. An error has a message and a
// place in the text (line from 1 to the text's lines, column from 1 to two past the line's end,
// where an error at the end of the text stands). A scenario holds to what the loader promises:
// every step of a known kind at a place in the text, durations from 0 to a day, at most one
// expect-exit and its status 0 to 255, a set with at least one key and none twice, names that are
// not empty where a step needs one, a serial step's bytes not empty, a CAN identifier of 29 bits
// and at most 8 data bytes, a watchdog step that checks something. Binding either resolves every
// name the steps use or refuses one at its place in the text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "invariant.h"
#include "scenario/scenario.hpp"
#include "sim_board.h"

namespace {

namespace sc = boardsim::scenario;

// Binding reads a board and changes nothing: one board of each kind serves every input.
std::vector<std::unique_ptr<boardsim::Board>> &Boards() {
  static std::vector<std::unique_ptr<boardsim::Board>> boards;
  return boards;
}

// The length of each line of the text in bytes. A line ends at a line feed, as the places in
// the loader's messages count them (a carriage return is a byte of its line, as editors show
// one that no line feed follows).
std::vector<std::size_t> LineLengths(std::string_view text) {
  std::vector<std::size_t> lengths{0};
  for (char c : text) {
    if (c == '\n')
      lengths.push_back(0);
    else
      ++lengths.back();
  }
  return lengths;
}

// A place is on one of the lines, at most two past its last byte (where yaml-cpp puts an error
// that the end of the text cut short). `lines` empty: the lower bounds only.
void ExpectInside(const sc::Where &at, const std::vector<std::size_t> &lines,
                  const std::string &message = "") {
  bool inside = at.line >= 1 && at.column >= 1;
  if (inside && !lines.empty())
    inside = std::size_t(at.line) <= lines.size() &&
             std::size_t(at.column) <= lines[std::size_t(at.line) - 1] + 2;
  if (!inside)
    std::fprintf(stderr, "at %d:%d of %zu lines: %s\n", at.line, at.column, lines.size(),
                 message.c_str());
  FUZZ_EXPECT(inside);
}

bool IsDuration(sc::Duration d) { return d.count() >= 0 && d <= std::chrono::hours(24); }

void ExpectName(const sc::Name &n, const std::vector<std::size_t> &lines) {
  FUZZ_EXPECT(!n.text.empty());
  ExpectInside(n.at, lines);
}

void ExpectStep(const sc::Step &s, const std::vector<std::size_t> &lines) {
  FUZZ_EXPECT(std::string(sc::keyword(s.kind)) != "?");
  ExpectInside(s.at, lines);
  FUZZ_EXPECT(IsDuration(s.timeout) && IsDuration(s.delay));
  switch (s.kind) {
    case sc::Kind::set: {
      FUZZ_EXPECT(!s.sets.empty());
      std::set<std::string> keys;
      for (const auto &[key, value] : s.sets) FUZZ_EXPECT(!key.empty() && keys.insert(key).second);
      break;
    }
    case sc::Kind::fault: FUZZ_EXPECT(!s.fault.empty()); break;
    case sc::Kind::wait_pin:
    case sc::Kind::expect_pin: ExpectName(s.pin, lines); break;
    case sc::Kind::write_serial:
    case sc::Kind::wait_serial:
    case sc::Kind::expect_serial:
      ExpectName(s.line, lines);
      FUZZ_EXPECT(!s.bytes.empty());
      break;
    case sc::Kind::send_frame:
      ExpectName(s.bus, lines);
      FUZZ_EXPECT(s.id && *s.id <= 0x1FFFFFFF && s.bytes.size() <= 8);
      break;
    case sc::Kind::wait_frame:
    case sc::Kind::expect_frame:
      FUZZ_EXPECT(s.bus.text.empty() != s.line.text.empty());
      if (!s.bus.text.empty()) {
        ExpectName(s.bus, lines);
        FUZZ_EXPECT(s.bytes.size() <= 8);
      } else {
        ExpectName(s.line, lines);
        FUZZ_EXPECT(!s.id);
      }
      FUZZ_EXPECT(!s.id || *s.id <= 0x1FFFFFFF);
      if (s.any_data) FUZZ_EXPECT(s.bytes.empty() && !s.prefix);
      break;
    case sc::Kind::wait_watchdog:
    case sc::Kind::expect_watchdog:
      FUZZ_EXPECT(s.armed || s.expired || s.with_timeout || s.fed_within);
      if (s.with_timeout) FUZZ_EXPECT(IsDuration(*s.with_timeout));
      if (s.fed_within) FUZZ_EXPECT(IsDuration(*s.fed_within));
      if (!s.device.text.empty()) ExpectInside(s.device.at, lines);
      break;
    case sc::Kind::expect_exit: FUZZ_EXPECT(s.status >= 0 && s.status <= 255); break;
    default: break;
  }
}

// After a bind that took: every name the step uses found its place on the board.
void ExpectBound(const sc::Step &s) {
  switch (s.kind) {
    case sc::Kind::wait_pin:
    case sc::Kind::expect_pin: FUZZ_EXPECT(!s.pin.resolved.empty()); break;
    case sc::Kind::write_serial:
    case sc::Kind::wait_serial:
    case sc::Kind::expect_serial: FUZZ_EXPECT(!s.line.resolved.empty()); break;
    case sc::Kind::send_frame: FUZZ_EXPECT(!s.bus.resolved.empty()); break;
    case sc::Kind::wait_frame:
    case sc::Kind::expect_frame:
      FUZZ_EXPECT(!(s.bus.text.empty() ? s.line : s.bus).resolved.empty());
      break;
    case sc::Kind::wait_watchdog:
    case sc::Kind::expect_watchdog: FUZZ_EXPECT(!s.device.resolved.empty()); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  PutBoardsOnTmpfs();
  for (std::size_t i = 0; i < boardsim::board_kinds().size(); ++i)
    Boards().push_back(MakeBoard(uint8_t(i)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 1) return -1;
  const boardsim::Board &board = *Boards()[data[0] % Boards().size()];
  std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
  // yaml-cpp reads a text that starts with a UTF-16 or UTF-32 mark, or with a zero byte among
  // its first four, in that encoding and counts places in its characters; past a zero byte
  // elsewhere its places are no longer the text's. For such texts only the lower bounds are
  // checked.
  bool utf8 = text.find('\0') == std::string_view::npos && text.substr(0, 2) != "\xFE\xFF" &&
              text.substr(0, 2) != "\xFF\xFE";
  std::vector<std::size_t> lines = LineLengths(text);
  if (!utf8) lines.clear();  // no upper bounds
  auto loaded = sc::load(text, "fuzz.yaml");
  if (auto *error = std::get_if<sc::LoadError>(&loaded)) {
    FUZZ_EXPECT(!error->message.empty());
    ExpectInside(error->at, lines, error->message);
    return 0;
  }
  sc::Scenario &scenario = std::get<sc::Scenario>(loaded);
  FUZZ_EXPECT(scenario.file == "fuzz.yaml" && IsDuration(scenario.timeout));
  int exits = 0;
  for (const sc::Step &s : scenario.steps) {
    ExpectStep(s, lines);
    exits += s.kind == sc::Kind::expect_exit;
  }
  FUZZ_EXPECT(exits <= 1 && scenario.expects_exit() == (exits == 1));
  if (std::optional<sc::LoadError> unbound = sc::bind(board, scenario)) {
    FUZZ_EXPECT(!unbound->message.empty());
    ExpectInside(unbound->at, lines, unbound->message);
  } else {
    for (const sc::Step &s : scenario.steps) ExpectBound(s);
  }
  return 0;
}
