// SPDX-License-Identifier: MIT
// The sysfs GPIO interface (/sys/class/gpio): export and unexport make and remove gpioN, a
// link into /sys/devices holding direction, value, active_low and edge, with the kernel's
// error codes. Input levels come from the test or the command line (`--set gpio.N=LEVEL`).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim {

struct LineState {
  bool exported = false;
  bool output = false;
  int value = 0;  // what the value file reads (after active_low)
  int level = 0;  // the physical level on the pin
  bool active_low = false;
  std::string edge = "none";
};

class GpioController : public Component {
 public:
  // The lines the board's chips own; each starts unexported, an input at level 0. Each shows
  // its level as the signal of its name (the board's, "do1_gpio203", or "gpioN") and its
  // direction as "<name>.direction" (1: output).
  GpioController(Board &board, std::vector<int> lines, std::map<int, std::string> names = {});

  bool has(int line) const;
  // The level an input line sees; false for a line the board lacks.
  bool set_input(int line, int level);
  std::optional<LineState> state(int line) const;
  // What the board's start-up does before any program runs: exports the line and sets its
  // direction. False for a line the board lacks.
  bool prepare(int line, bool output);

  // A line whose level changes are recorded with their times (a buzzer's edges), in the
  // board's time base (Board::seconds), and shown in the state.
  struct Edge {
    double time;
    int level;
  };
  void trace(int line);
  std::vector<Edge> edges(int line) const;

 private:
  struct Line {
    int number;
    std::string name;  // of its signals
    bool exported = false;
    bool output = false;
    int latch = 0;  // output level
    int input = 0;  // level driven from outside
    bool active_low = false;
    std::string edge = "none";
    bool traced = false;
    std::vector<Edge> edges;
    int level() const { return output ? latch : input; }
  };
  // Shows the line's level and direction; records a change of the physical level, for a
  // traced line.
  void changed(Line &line, int before);

  ssize_t export_store(std::string_view text);
  ssize_t unexport_store(std::string_view text);
  void create(Line &line);
  std::string device_dir(int number) const;
  Line *line(int number);

  Board &board_;
  std::map<int, Line> lines_;
};

}  // namespace boardsim
