// SPDX-License-Identifier: MIT
// The gateway board's digital I/O driver, two misc devices:
// - "/dev/vorqdi" (inputs) and "/dev/vorqdo" (outputs) read as one line, a '0' or '1' per
//   channel (channel 0 first) and a newline, from the file position (readers seek to 0);
// - "/dev/vorqdo" takes a line of at most one '0'/'1' per channel, ended by a NUL or a
//   newline, as the new output levels (from channel 0, whatever the position);
// - each input has "/sys/class/misc/vorqdi/trigger_mode_N" ("none", "rising", "falling",
//   "both"). An input change whose edge its mode takes latches the input in "trigger_status"
//   and makes "/dev/vorqdi" readable (POLLIN). Reading trigger_status shows a '1' for each
//   latched input and a newline, and clears the latches and the readiness with them, so an
//   event waits for the reader however late it comes.
//
// Settings under the prefix (`dio.`): inputs=N, outputs=N (0 to 64 channels), in.K=LEVEL,
// out.K=LEVEL; faults in.garble=K:C and out.garble=K:C (the line shows the character C at
// position K; "none" clears it), in.newline=0 and out.newline=0 (the line lacks its newline,
// so a read gives exactly one byte per channel). Signals: "diN" and "doN", the channels' levels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/class_device.hpp"

namespace boardsim {

class VorqDio : public Component {
 public:
  enum class Side { input, output };
  struct LineFault {
    int garble_at = -1;  // the position shown as garble_with; -1: none
    char garble_with = '?';
    bool newline = true;
  };
  static constexpr int max_channels = 64;
  static constexpr const char *input_path = "/dev/vorqdi";
  static constexpr const char *output_path = "/dev/vorqdo";
  static constexpr const char *input_class_dir = "/sys/class/misc/vorqdi";

  VorqDio(Board &board, int inputs, int outputs, std::string setting_prefix = "dio.");

  int channels(Side side) const;
  // 0 to max_channels; new channels start at level 0, inputs with no trigger.
  bool set_channels(Side side, int count);
  // An input change fires its trigger when the input's mode takes that edge. False for a
  // channel the device lacks.
  bool set_level(Side side, int channel, int level);
  int level(Side side, int channel) const;  // -1 for a channel the device lacks
  void set_fault(Side side, LineFault fault);
  // '0' or '1' per channel.
  std::string levels(Side side) const;
  // What a read from offset 0 shows.
  std::string line(Side side) const;
  std::string trigger_mode(int input) const;
  // '1' for each latched input, as trigger_status will show it (without clearing).
  std::string triggered() const;
  // The signal of a channel's level: "di3", "do0".
  static std::string signal_name(Side side, int channel);

  class LineDevice;

 private:
  struct Lines {
    std::vector<int> levels;
    LineFault fault;
    std::shared_ptr<LineDevice> device;
    std::shared_ptr<ClassDevice> sysfs;
  };

  Lines &lines(Side side) { return side == Side::input ? in_ : out_; }
  const Lines &lines(Side side) const { return side == Side::input ? in_ : out_; }
  ssize_t store_outputs(std::string_view text);
  std::string show_trigger_status();
  void add_trigger_attribute(int input);
  std::string setting(std::string_view key, std::string_view value);

  Board &board_;
  Lines in_, out_;
  std::vector<int> modes_;  // per input, an index into the mode words
  std::vector<bool> latched_;
  bool pending_ = false;
};

}  // namespace boardsim
