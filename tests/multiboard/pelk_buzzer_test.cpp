// SPDX-License-Identifier: MIT
// The buzzer chirp on line 21: its three tones, timed from the line's edges as the board saw
// them, and its failure messages.
#include <algorithm>
#include <vector>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

constexpr int buzzer = 21;
const std::string value = "/sys/class/gpio/gpio21/value";

struct Tone {
  int cycles;
  double high, low;  // seconds
};
constexpr Tone tones[] = {{21, 4761e-6, 2040e-6}, {29, 3571e-6, 1530e-6}, {40, 2517e-6, 1079e-6}};
// Each wait lasts at least what was asked; a loaded machine stretches some, so the typical
// (median) wait of a tone may run this much over.
constexpr double stretch = 3e-3;

struct Cycle {
  double high, low;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST_F(PelkBoard, BuzzerPlaysThreeRisingTones) {
  Printed p = printed([] { EXPECT_EQ(pelk_buzzer_set(), 0); });
  EXPECT_EQ(p.out, "Buzzer test start...\nBuzzer test okay!\n");
  EXPECT_EQ(fd0, -1);
  EventLog log = board.events();
  EXPECT_TRUE(in_order(
      log, {wrote("/sys/class/gpio/export", std::string("21\0", 3)),
            wrote("/sys/class/gpio/gpio21/direction", std::string("out\0", 4)), opened(value)}));
  EventLog writes = log.on(value).only("write");
  ASSERT_EQ(writes.size(), 180u);
  for (size_t i = 0; i < writes.size(); ++i)
    ASSERT_EQ(writes[i].data, std::string(i % 2 ? "0" : "1") + '\0') << i;

  // Rising and falling edges in turn; the last low time ends when the value file is closed.
  std::vector<GpioController::Edge> edges = board.edges(buzzer);
  ASSERT_EQ(edges.size(), 180u);
  EventLog closes = log.on(value).only("close");
  ASSERT_EQ(closes.size(), 1u);
  std::vector<Cycle> cycles;
  for (size_t i = 0; i < edges.size(); i += 2) {
    ASSERT_EQ(edges[i].level, 1);
    ASSERT_EQ(edges[i + 1].level, 0);
    double next = i + 2 < edges.size() ? edges[i + 2].time : closes[0].time;
    cycles.push_back({edges[i + 1].time - edges[i].time, next - edges[i + 1].time});
  }
  size_t at = 0;
  for (const Tone &t : tones) {
    SCOPED_TRACE(t.cycles);
    std::vector<double> highs, lows;
    for (int k = 0; k < t.cycles; ++k, ++at) {
      EXPECT_GE(cycles[at].high, t.high) << "cycle " << at;
      EXPECT_GE(cycles[at].low, t.low) << "cycle " << at;
      highs.push_back(cycles[at].high);
      lows.push_back(cycles[at].low);
    }
    EXPECT_LE(median(highs), t.high + stretch);
    EXPECT_LE(median(lows), t.low + stretch);
  }
  double total = closes[0].time - edges.front().time;
  EXPECT_GE(total, 0.4345);
  EXPECT_LE(total, 3.0);
}

TEST_F(PelkBoard, BuzzerPlaysOnALineExportedBefore) {
  ASSERT_EQ(pelk_buzzer_set(), 0);
  board.clear_events();
  EXPECT_EQ(pelk_buzzer_set(), 0);
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/export", std::string("21\0", 3)).fails(EBUSY)}));
  EXPECT_EQ(board.edges(buzzer).size(), 360u);
}

TEST_F(PelkBoard, BuzzerReportsTheFileItCannotOpen) {
  const struct {
    const char *path, *message;
  } cases[] = {
      {"/sys/class/gpio/export", "ERR: Buzzer control pin open failed."},
      {"/sys/class/gpio/gpio21/direction", "ERR: Buzzer control pin direction open failed."},
      {"/sys/class/gpio/gpio21/value", "ERR: Buzzer control pin value open failed."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    board.refuse_open(c.path);
    Printed p = printed([] { EXPECT_EQ(pelk_buzzer_set(), 1); });
    EXPECT_EQ(p.out, std::string("Buzzer test start...\n") + c.message + "\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(fd0, -1);
  }
  EXPECT_TRUE(board.edges(buzzer).empty());
}

}  // namespace
}  // namespace morvek_test
