// SPDX-License-Identifier: MIT
// The board driver behind "/dev/GPIOn_Set" and "/dev/GPIOn_Value" (the tollen and brask
// boards): one character device per node. A _Set node reads "in\n" or "out\n" and takes "in"
// or "out" (one trailing line feed allowed; anything else is EINVAL); a _Value node reads the
// line's level, "0\n" or "1\n", and on an output takes a number, any non-zero one driving the
// line high (an input refuses with EPERM, a text that is no number gets EINVAL). A read shows
// the node's text from the file position on, so cat sees where it ends. Lines start as inputs
// at level 0; an input's level comes from the test or `--set gpio_node.N=LEVEL`. Each line shows
// its level as the signal "GPIOn" and its direction as "GPIOn.direction" (1: output).
#pragma once

#include <optional>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim {

struct NodeLineState {
  bool output = false;
  int level = 0;  // what the _Value node reads
};

class GpioNodes : public Component {
 public:
  // Lines 1 to count, with their nodes in /dev.
  GpioNodes(Board &board, int count);

  // The level an input line sees; false for a line the board lacks.
  bool set_input(int line, int level);
  std::optional<NodeLineState> state(int line) const;
  // The signal of a line's level ("GPIO3"; its direction is "GPIO3.direction").
  static std::string signal_name(int line);

 private:
  struct Line {
    bool output = false;
    int latch = 0;  // driven as an output
    int input = 0;  // driven from outside
    int level() const { return output ? latch : input; }
  };
  class File;
  void show(int line);

  Board &board_;
  std::vector<Line> lines_;  // line n at index n - 1
};

}  // namespace boardsim
