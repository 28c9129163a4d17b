// SPDX-License-Identifier: MIT
// The standard Linux watchdog device (watchdog_dev): opening starts it, any non-empty write
// feeds it and a "V" in the last write before close allows the close to stop it; the WDIOC_
// requests; expiry when not fed within the timeout, recorded as a board reset. One device may
// sit at several paths ("/dev/watchdog" and "/dev/watchdog0").
#pragma once

#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/chardev.hpp"
#include "drivers/watchdog/watchdog_timer.hpp"

namespace boardsim {

struct WatchdogOptions {
  unsigned timeout = 30;  // seconds, until a SETTIMEOUT
  unsigned min_timeout = 1;
  unsigned max_timeout = 65535;
  unsigned granularity = 1;  // the driver rounds a timeout up to a multiple of this
  bool single_open = true;   // a second open fails with EBUSY while one is open
  bool nowayout = false;     // nothing stops it once started
  bool magic_close = true;   // WDIOF_MAGICCLOSE: only a "V" lets close stop it
  bool settimeout = true;    // WDIOF_SETTIMEOUT
};

class Watchdog : public CharDevice {
 public:
  explicit Watchdog(WatchdogOptions options = {});

  // Puts the device at its paths (the first is its own), with the settings under
  // `setting_prefix` ("watchdog." gives --set watchdog.single_open=0) and its member of the
  // "watchdog" state section.
  static std::shared_ptr<Watchdog> install(Board &board, std::vector<std::string> paths,
                                           WatchdogOptions options = {},
                                           std::string setting_prefix = "watchdog.");

  WatchdogOptions options() const;
  void set_options(const WatchdogOptions &o);
  WatchdogState state() const;

  int open(OpenFile &f) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  long ioctl(OpenFile &f, uint32_t request, IoctlArg arg) override;
  void release(OpenFile &f) override;

 private:
  std::string setting(std::string_view key, std::string_view value);

  WatchdogOptions options_;
  WatchdogTimer timer_;  // its keep-alives: non-empty writes and WDIOC_KEEPALIVE
  int open_count_ = 0;
};

}  // namespace boardsim
