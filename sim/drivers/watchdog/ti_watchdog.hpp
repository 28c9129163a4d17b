// SPDX-License-Identifier: MIT
// A board watchdog driven by its own requests in place of the WDIOC_ ones, each without
// direction or size bits (type 0x20): TI_WDT_FEED 0x2001, TI_WDT_START 0x2002, TI_WDT_STOP
// 0x2003, TI_WDT_SET_TIMEOUT 0x2004 with the seconds as the argument value itself. Opening
// does not start it and closing does not stop it: only STOP does (EBUSY with nowayout). A
// timeout outside 1 to max_timeout is EINVAL. Reads and writes are EINVAL.
#pragma once

#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/chardev.hpp"
#include "drivers/watchdog/watchdog_timer.hpp"

namespace boardsim {

struct TiWatchdogOptions {
  unsigned timeout = 60;  // seconds, until a SET_TIMEOUT
  unsigned max_timeout = 60;
  bool single_open = true;  // a second open fails with EBUSY while one is open
  bool nowayout = false;    // STOP fails: nothing stops it once started
};

class TiWatchdog : public CharDevice {
 public:
  static constexpr uint32_t feed = 0x2001, start = 0x2002, stop = 0x2003, set_timeout = 0x2004;

  explicit TiWatchdog(TiWatchdogOptions options = {});

  // Puts the device at its paths (the first is its own), with the settings under
  // `setting_prefix` (watchdog.timeout, .max_timeout, .single_open, .nowayout) and its member
  // of the "watchdog" state section.
  static std::shared_ptr<TiWatchdog> install(Board &board, std::vector<std::string> paths,
                                             TiWatchdogOptions options = {},
                                             std::string setting_prefix = "watchdog.");

  WatchdogState state() const;

  int open(OpenFile &f) override;
  long ioctl(OpenFile &f, uint32_t request, IoctlArg arg) override;
  void release(OpenFile &f) override;

 private:
  std::string setting(std::string_view key, std::string_view value);

  TiWatchdogOptions options_;
  WatchdogTimer timer_;
  int open_count_ = 0;
};

}  // namespace boardsim
