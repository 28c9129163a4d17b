// The sysfs GPIO interface (/sys/class/gpio): export and unexport make and remove gpioN, a
// link into /sys/devices holding direction, value, active_low and edge, with the kernel's
// error codes. Input levels come from the test or the command line (`--set gpio.N=LEVEL`).
// A probed line also records every change of its level with the time, as a logic analyser
// on the pin would (a buzzer's tones).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board.hpp"

namespace boardsim {

struct LineState {
  bool exported = false;
  bool output = false;
  int value = 0;  // what the value file reads (after active_low)
  int level = 0;  // the physical level on the pin
  bool active_low = false;
  std::string edge = "none";
};

// A change of a probed line's physical level.
struct LevelChange {
  Clock::time_point at;
  int level;
};

class GpioController : public Component {
 public:
  // The lines the board's chips own; each starts unexported, an input at level 0.
  GpioController(Board &board, std::vector<int> lines);

  bool has(int line) const;
  // The level an input line sees; false for a line the board lacks.
  bool set_input(int line, int level);
  std::optional<LineState> state(int line) const;

  // What the board's start-up does before any program runs: exports the line and sets its
  // direction. False for a line the board lacks.
  bool prepare(int line, bool output);

  // From now on every change of the line's physical level is recorded; the changes also show
  // in the line's "changes" member of the state, in microseconds since the
  // controller was made.
  void probe(int line);
  std::vector<LevelChange> changes(int line) const;

 private:
  struct Line {
    int number = 0;
    bool exported = false;
    bool output = false;
    int latch = 0;  // output level
    int input = 0;  // level driven from outside
    bool active_low = false;
    std::string edge = "none";
    bool probed = false;
    int last_level = 0;
    std::vector<LevelChange> changes;
    int level() const { return output ? latch : input; }
  };

  ssize_t export_store(std::string_view text);
  ssize_t unexport_store(std::string_view text);
  void create(Line &line);
  // After anything that may move the pin: records the change on a probed line.
  void moved(Line &line);
  std::string device_dir(int number) const;
  Line *line(int number);

  Board &board_;
  std::map<int, Line> lines_;
  Clock::time_point epoch_;
};

}  // namespace boardsim
