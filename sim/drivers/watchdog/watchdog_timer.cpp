// SPDX-License-Identifier: MIT
#include "drivers/watchdog/watchdog_timer.hpp"

#include <algorithm>

#include "kernel/json.hpp"

namespace boardsim {

// Keeps one pending board timer as the watchdog's countdown: starting, feeding and changing the
// timeout all go through ping(), which replaces that timer, and if it fires the state turns to
// expired. A non-zero expiry_ means a countdown is pending.
WatchdogTimer::WatchdogTimer(Node &device, unsigned timeout) : device_(device) {
  state_.timeout = timeout;
}

std::string WatchdogTimer::name() const {
  // "/dev/watchdog1" gives "watchdog1"; without a slash, npos + 1 wraps to 0 and the whole path is
  // kept.
  return device_.path().substr(device_.path().rfind('/') + 1);
}

void WatchdogTimer::declare() {
  Board &board = device_.board();
  board.declare_signal(name() + ".armed", 1, state_.running);
  board.declare_signal(name() + ".timeout", 32, state_.timeout);
  board.declare_signal(name() + ".keepalives", 32, state_.keepalives);
  board.declare_signal(name() + ".expired", 1, state_.expired);
}

void WatchdogTimer::show() {
  Board &board = device_.board();
  board.signal(name() + ".armed", state_.running);
  board.signal(name() + ".timeout", state_.timeout);
  board.signal(name() + ".keepalives", state_.keepalives);
  board.signal(name() + ".expired", state_.expired);
}

void WatchdogTimer::start() {
  // Must precede ping(), which does nothing while the timer is not running.
  state_.running = true;
  ping();
  show();
}

void WatchdogTimer::stop() {
  state_.running = false;
  if (expiry_) device_.board().cancel(expiry_);
  expiry_ = 0;
  show();
}

void WatchdogTimer::feed() {
  // Counted even when stopped; only the re-arming depends on running.
  ++state_.keepalives;
  ping();
  show();
}

void WatchdogTimer::ping() {
  if (!state_.running) return;
  Board &board = device_.board();
  if (expiry_) board.cancel(expiry_);
  deadline_ = board.now() + std::chrono::seconds(state_.timeout);
  expiry_ = board.after(std::chrono::seconds(state_.timeout), [this] {
    // This timer has fired, so its id is dropped and a later stop() or ping() won't cancel it.
    expiry_ = 0;
    state_.running = false;
    state_.expired = true;
    ++state_.resets;
    device_.board().log(device_.path(), "reset");
    show();
  });
}

void WatchdogTimer::set_timeout(unsigned seconds) {
  state_.timeout = seconds;
  // The new timeout counts from now, not from the last feed: 10 set after 25 of 30 seconds leaves
  // 10.
  ping();
  show();
}

unsigned WatchdogTimer::seconds_left() const {
  if (!expiry_) return 0;
  // Truncates to whole seconds, so 29.9 left reads 29; a deadline already past reads 0.
  auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline_ - device_.board().now());
  return unsigned(std::max<int64_t>(left.count(), 0));
}

void WatchdogTimer::write_json(Json &j) const {
  j[device_.path()] = {{"opens", state_.opens},
                       {"timeout", state_.timeout},
                       {"running", state_.running},
                       {"keepalives", state_.keepalives},
                       {"expired", state_.expired}};
}

}  // namespace boardsim
