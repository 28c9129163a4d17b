// SPDX-License-Identifier: MIT
// The digital I/O driver behind "/dev/dido_test": it takes 16-byte command records (four
// native-order int32 words: command, channel, input mode, output value), answers every read
// with a 52-byte snapshot, and raises SIGIO in each owner that asked for asynchronous
// notification when an input changes, the new snapshot then ready to read.
//
// Record: command 0 configures input channel 0-7 with the mode in word 2; command 1 sets
// output channel 0-3 to the value in word 3 (0 or 1). Anything else, or a write of another
// size, is EINVAL. Snapshot words: 0 the number of input changes so far, 1-8 the levels of
// inputs 0-7, 9-12 the states of outputs 0-3. A read shorter than 52 bytes is EINVAL; a read
// never blocks. A descriptor is readable (POLLIN) from an input change until it reads.
// Signals: "di0" to "di7" (the inputs' levels), "do0" to "do3" (the outputs).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "kernel/board.hpp"
#include "kernel/chardev.hpp"

namespace boardsim {

struct DidoState {
  static constexpr int inputs = 8, outputs = 4, snapshot_words = 13;
  std::array<int32_t, inputs> input{};       // levels, as the snapshot gives them
  std::array<int32_t, inputs> input_mode{};  // 0 until configured
  std::array<int32_t, outputs> output{};
  uint32_t changes = 0;
  std::array<int32_t, snapshot_words> snapshot() const;
};

class DidoDevice : public CharDevice {
 public:
  DidoDevice();

  // Puts the driver at its path, with `--set di.N=LEVEL` and the "dido" state section.
  static std::shared_ptr<DidoDevice> install(Board &board, std::string path = "/dev/dido_test");

  // An input level seen from outside; a change is logged ("input", "N=LEVEL") and signalled.
  // False for a channel the driver lacks.
  bool set_input(int channel, int level);
  DidoState state() const;

  int open(OpenFile &f) override;
  ssize_t read(OpenFile &f, char *buf, size_t count, int64_t &pos) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  unsigned poll(OpenFile &f) override;

 private:
  std::string setting(std::string_view key, std::string_view value);

  DidoState state_;
};

}  // namespace boardsim
