// SPDX-License-Identifier: MIT
// Loading a scenario: text to a validated scenario, or an error at its line and column. No
// board is needed.
#include <gtest/gtest.h>

#include <string>

#include "scenario/scenario.hpp"

namespace {

using namespace boardsim::scenario;
using namespace std::chrono_literals;

TEST(ScenarioLoad, TakesTheDocumentedForm) {
  const char *text = R"(name: outputs follow inputs
steps:
  - set: {gpio.132: 1}              # any --set key and value
  - delay: 200ms
  - wait-pin: {pin: gpio203, value: 1, timeout: 2s}   # gpioN always; board names too
  - expect-pin: {pin: gpio203, value: 1}
  - write-serial: {line: ttyS1, text: "ping\n"}      # or bytes: "a0 01 02"
  - wait-serial: {line: ttyS1, text: "pong", timeout: 1s}
  - expect-frame: {bus: can0, id: 0x123, data: "11 22"}
  - expect-watchdog: {device: /dev/watchdog, expired: false}
  - expect-exit: 0
)";
  auto loaded = load(text, "t.yaml");
  // The streamed message is evaluated only when the assertion fails, which is when the variant
  // does hold a LoadError; std::get on the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<Scenario>(loaded)) << std::get<LoadError>(loaded).message;
  const Scenario &s = std::get<Scenario>(loaded);
  EXPECT_EQ(s.name, "outputs follow inputs");
  ASSERT_EQ(s.steps.size(), 9u);
  EXPECT_EQ(s.steps[0].kind, Kind::set);
  // The dot in "gpio.132" does not split the key, and the value stays text: "1", not a number.
  EXPECT_EQ(s.steps[0].sets, (std::vector<std::pair<std::string, std::string>>{{"gpio.132", "1"}}));
  EXPECT_EQ(s.steps[0].at.line, 3);
  // Columns count from 1 and a step's place is its keyword, not its dash: two spaces, the dash and
  // a space put "set" at column 5.
  EXPECT_EQ(s.steps[0].at.column, 5);
  EXPECT_EQ(s.steps[1].delay, 200ms);
  EXPECT_EQ(s.steps[2].pin.text, "gpio203");
  EXPECT_EQ(s.steps[2].value, 1);
  EXPECT_EQ(s.steps[2].timeout, 2s);
  EXPECT_EQ(s.steps[3].timeout, 10s);  // the scenario's default, unused by a check
  // The raw string hands the parser a backslash and an n; the YAML double quotes turn them into
  // one newline byte.
  EXPECT_EQ(s.steps[4].bytes, "ping\n");
  EXPECT_EQ(s.steps[5].timeout, 1s);
  EXPECT_FALSE(s.steps[5].from_peer);
  EXPECT_EQ(s.steps[6].bus.text, "can0");
  EXPECT_EQ(s.steps[6].id, 0x123u);
  // Hex pairs become raw bytes, so "11 22" is two bytes long.
  EXPECT_EQ(s.steps[6].bytes, "\x11\x22");
  EXPECT_FALSE(s.steps[6].prefix);
  EXPECT_EQ(s.steps[7].device.text, "/dev/watchdog");
  EXPECT_EQ(s.steps[7].expired, false);
  // A check that the step leaves out has no value, which differs from false: expired was given as
  // false, armed was not given at all.
  EXPECT_FALSE(s.steps[7].armed.has_value());
  EXPECT_EQ(s.steps[8].kind, Kind::expect_exit);
  EXPECT_EQ(s.steps[8].status, 0);
  EXPECT_TRUE(s.expects_exit());
}

TEST(ScenarioLoad, TakesTheOtherForms) {
  const char *text = R"(timeout: 3s
steps:
  - fault: /dev/watchdog:open:EBUSY
  - expect-pin: {pin: led0, value: high}
  - write-serial: {line: /dev/ttyS1, bytes: "a0 01 02"}
  - wait-serial: {line: ttyS1, bytes: "0d0a", from: peer}
  - wait-frame: {line: ttyS0, prefix: "a1", from: peer, timeout: 250us}
  - send-frame: {bus: can0, id: 0x18ff0102, data: "01 02 03"}
  - wait-watchdog: {armed: true, with-timeout: 30s, fed-within: 1.5s}
  - expect-exit: {status: 3, timeout: 1m0s}
)";
  auto loaded = load(text, "t.yaml");
  // "1m0s" is no duration: the units are us, ms and s.
  ASSERT_TRUE(std::holds_alternative<LoadError>(loaded));
  EXPECT_EQ(std::get<LoadError>(loaded).at.line, 10);

  std::string fixed = text;
  // Only these four characters change, so the load that follows shows that nothing else in the
  // text was at fault.
  fixed.replace(fixed.find("1m0s"), 4, "60s");
  loaded = load(fixed, "t.yaml");
  ASSERT_TRUE(std::holds_alternative<Scenario>(loaded)) << std::get<LoadError>(loaded).message;
  const Scenario &s = std::get<Scenario>(loaded);
  EXPECT_EQ(s.steps[0].fault, "/dev/watchdog:open:EBUSY");
  // The word "high" is stored as the number 1.
  EXPECT_EQ(s.steps[1].value, 1);
  EXPECT_EQ(s.steps[2].bytes, "\xa0\x01\x02");
  // The pairs in "0d0a" have no space between them, while the step before has "a0 01 02": both
  // spellings are taken.
  EXPECT_EQ(s.steps[3].bytes, "\r\n");
  EXPECT_TRUE(s.steps[3].from_peer);
  EXPECT_EQ(s.steps[3].timeout, 3s);  // the scenario's own default
  EXPECT_EQ(s.steps[4].line.text, "ttyS0");
  EXPECT_TRUE(s.steps[4].prefix);
  // The step's own timeout wins over the scenario's 3s.
  EXPECT_EQ(s.steps[4].timeout, 250us);
  EXPECT_EQ(s.steps[5].id, 0x18ff0102u);
  EXPECT_EQ(s.steps[6].with_timeout, 30s);
  // Fractions are taken where they come to whole microseconds: 1.5s is 1500ms.
  EXPECT_EQ(s.steps[6].fed_within, 1500ms);
  EXPECT_EQ(s.steps[7].status, 3);
  EXPECT_EQ(s.steps[7].timeout, 60s);
}

// Whatever is wrong is refused at its place, with what was wrong.
TEST(ScenarioLoad, RefusesWithLineAndColumn) {
  const struct {
    const char *text;
    int line, column;
    const char *message;
  } cases[] = {
      {"", 1, 1, "the scenario is empty"},
      {"steps:\n  - wait-pim: {pin: gpio203, value: 1}\n", 2, 5, "unknown step \"wait-pim\""},
      {"steps:\n  - wait-pin: {pin: gpio203, valu: 1}\n", 2, 30,
       "unknown key \"valu\" in wait-pin (it takes pin, timeout, value)"},
      {"steps:\n  - expect-pin: {pin: gpio203, value: 1, timeout: 2s}\n", 2, 42,
       "expect-pin checks at once and takes no timeout"},
      {"steps:\n  - wait-pin: {pin: gpio203, value: 1, timeout: 2}\n", 2, 49,
       "timeout takes a duration with its unit (250us, 500ms, 2s), not \"2\""},
      {"steps:\n  - wait-pin: {pin: gpio203}\n", 2, 15, "wait-pin needs value"},
      {"steps:\n  - wait-pin: {pin: gpio203, value: on}\n", 2, 37, "value takes a number"},
      {"steps:\n  - delay: 2 s\n", 2, 12, "delay takes a duration"},
      {"steps:\n  - delay: 0.5us\n", 2, 12, "delay takes a duration"},
      {"steps:\n  - delay:\n", 2, 5, "delay needs a value"},
      {"steps:\n  - {delay: 1s, set: {a: 1}}\n", 2, 5, "a step is one keyword and its value"},
      {"steps:\n  - set: {}\n", 2, 10, "set takes settings as a map"},
      {"steps:\n  - write-serial: {line: ttyS1, text: a, bytes: \"61\"}\n", 2, 49,
       "write-serial takes text or bytes, not both"},
      {"steps:\n  - write-serial: {line: ttyS1, bytes: \"6g\"}\n", 2, 40,
       "bytes takes bytes in hex"},
      {"steps:\n  - wait-serial: {line: ttyS1, text: x, from: far}\n", 2, 47,
       "from takes program or peer"},
      {"steps:\n  - expect-frame: {bus: can0, data: \"00 01 02 03 04 05 06 07 08\"}\n", 2, 37,
       "a CAN frame has 8 data bytes at most"},
      {"steps:\n  - expect-frame: {bus: can0, id: 0x20000000}\n", 2, 35, "id takes a number"},
      {"steps:\n  - expect-frame: {bus: can0, line: ttyS0}\n", 2, 37,
       "a frame is on a bus or on a controller's line, not both"},
      {"steps:\n  - expect-frame: {line: ttyS0, id: 1}\n", 2, 37,
       "a controller's frame has no identifier"},
      {"steps:\n  - expect-watchdog: {device: /dev/watchdog}\n", 2, 22,
       "expect-watchdog needs what to check"},
      {"steps:\n  - expect-watchdog: {armed: yes}\n", 2, 30, "armed takes true or false"},
      {"steps:\n  - expect-exit: 256\n", 2, 18, "expect-exit takes a number from 0 to 255"},
      {"steps:\n  - expect-exit: 0\n  - expect-exit: 1\n", 3, 5,
       "the program exits once: one expect-exit"},
      {"name: x\n", 1, 1, "a scenario needs steps"},
      {"steps: {delay: 1s}\n", 1, 8, "steps are a list"},
      {"steps: []\nstep: []\n", 2, 1,
       "unknown key \"step\" (a scenario takes name, timeout, steps)"},
      {"steps: []\nsteps: []\n", 2, 1, "\"steps\" given twice"},
      {"steps:\n  - wait-pin: {pin: a, pin: b, value: 1}\n", 2, 24, "\"pin\" given twice"},
      {"- delay: 1s\n", 1, 1, "a scenario is a map with steps"},
      {"steps:\n  - wait-pin: {pin: gpio203\n", 3, 1, "end of map flow not found"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto loaded = load(c.text, "t.yaml");
    // This ends the whole test at the first text that loads, since the std::get below would throw
    // without an error to fetch.
    ASSERT_TRUE(std::holds_alternative<LoadError>(loaded));
    const LoadError &e = std::get<LoadError>(loaded);
    EXPECT_EQ(e.at.line, c.line) << e.message;
    EXPECT_EQ(e.at.column, c.column) << e.message;
    // Finding the text at position 0 makes this a prefix check, so a case may give just the start
    // of a message, as "value takes a number" does.
    EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << e.message;
  }
  EXPECT_EQ(describe("dir/t.yaml", {{2, 5}, "unknown step \"x\""}),
            "dir/t.yaml:2:5: unknown step \"x\"");
}

TEST(ScenarioLoad, Durations) {
  // A duration is digits with at most one decimal point, then us, ms or s in lower case, with no
  // sign, exponent or space. It must come to whole microseconds: 0.25ms is 250, but 1.5us is
  // refused. The longest taken here is 86400s, one day; 86401s is refused.
  const struct {
    const char *text;
    // 64 bits are needed: a day is 86400000000 microseconds, beyond a 32-bit integer.
    int64_t us;  // -1: refused
  } cases[] = {{"250us", 250},
               {"500ms", 500000},
               {"2s", 2000000},
               {"1.5s", 1500000},
               {"0ms", 0},
               {"0.25ms", 250},
               {"86400s", 86400000000},
               {"86401s", -1},
               {"2", -1},
               {"ms", -1},
               {"", -1},
               {"-1s", -1},
               {"1e3ms", -1},
               {"1.5us", -1},
               {"2 s", -1},
               {"2S", -1},
               {"1m", -1},
               {"1.2.3s", -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Duration d{};
    // Zero counts as accepted, so "0ms" must return true and only the -1 rows false.
    EXPECT_EQ(parse_duration(c.text, d), c.us >= 0);
    // The result is compared only after an accepted text; what a refused one leaves in d is not
    // checked.
    if (c.us >= 0) {
      EXPECT_EQ(d.count(), c.us);
    }
  }
}

}  // namespace
