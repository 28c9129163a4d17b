// SPDX-License-Identifier: MIT
// The timer inside a watchdog driver: started, fed and stopped through the driver's own
// interface (the standard WDIOC_ requests, a board's own requests); when its timeout passes
// without a feed it expires, which is the board's reset, logged as "reset" on the device.
// Its signals, named after the device's node ("watchdog", "watchdog1", "qzio"): NAME.armed,
// NAME.timeout (seconds), NAME.keepalives (the feeds so far), NAME.expired.
#pragma once

#include "kernel/board.hpp"

namespace boardsim {

struct WatchdogState {
  int opens = 0;  // successful opens so far
  unsigned timeout = 0;
  bool running = false;
  int keepalives = 0;  // feeds
  bool expired = false;
  int resets = 0;
};

class WatchdogTimer {
 public:
  // `device` is the driver's node: the board that runs the timer and the path of the log.
  WatchdogTimer(Node &device, unsigned timeout);

  const WatchdogState &state() const { return state_; }
  // Declares the signals, once the device is at its path.
  void declare();
  void count_open() { ++state_.opens; }

  void start();
  void stop();
  // A keep-alive: counted, and the timer re-armed if it runs.
  void feed();
  // Re-arms a running timer without counting a keep-alive (as a new timeout does).
  void ping();
  // Takes effect at once on a running timer.
  void set_timeout(unsigned seconds);
  unsigned seconds_left() const;

  // The device's member of the "watchdog" state section, keyed by its path.
  void write_json(Json &j) const;

 private:
  std::string name() const;
  void show();

  Node &device_;
  WatchdogState state_;
  Timers::Id expiry_ = 0;
  Clock::time_point deadline_;
};

}  // namespace boardsim
