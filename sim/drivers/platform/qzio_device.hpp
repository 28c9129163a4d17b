// SPDX-License-Identifier: MIT
// The board driver behind "/dev/qzio": digital outputs, digital inputs, the run state and a
// watchdog, through seven requests of the Linux layout read-and-write, type 0x55, an int:
//   2 GET_DO, 3 SET_DO (the output word, bit i for channel i), 4 GET_DI (the input word),
//   5 GET_RUN, 6 SET_RUN (0 or 1, else EINVAL), 7 WDT_ENABLE, 9 WDT_FEED (argument unused).
// Any number of opens. Once enabled, the watchdog expires when no feed comes within its
// timeout (a board reset); a feed before the enable is counted and changes nothing.
// Signals: "do" and "di" (the 32-bit words), "run", and the watchdog's ("qzio.armed", ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/board.hpp"
#include "kernel/chardev.hpp"
#include "drivers/watchdog/watchdog_timer.hpp"

namespace boardsim {

struct QzioState {
  uint32_t output = 0;
  uint32_t input = 0;
  int32_t run = 0;
};

class QzioDevice : public CharDevice {
 public:
  static constexpr uint32_t get_do = 0xC0045502, set_do = 0xC0045503, get_di = 0xC0045504,
                            get_run = 0xC0045505, set_run = 0xC0045506, wdt_enable = 0xC0045507,
                            wdt_feed = 0xC0045509;
  static constexpr unsigned default_watchdog_timeout = 3;  // seconds

  QzioDevice();

  // Puts the driver at its path, with `--set qzio.input=WORD`, `qzio.output=WORD`,
  // `qzio.run=0|1`, `qzio.watchdog_timeout=SECONDS`, the "qzio" state section and its member of
  // the "watchdog" section.
  static std::shared_ptr<QzioDevice> install(Board &board, std::string path = "/dev/qzio");

  void set_input(uint32_t word);
  QzioState state() const;
  WatchdogState watchdog() const;

  int open(OpenFile &f) override;
  long ioctl(OpenFile &f, uint32_t request, IoctlArg arg) override;

 private:
  std::string setting(std::string_view key, std::string_view value);
  void store_output(uint32_t word);
  void store_run(int32_t run);

  QzioState state_;
  WatchdogTimer timer_;
};

}  // namespace boardsim
