// SPDX-License-Identifier: MIT
#include "drivers/watchdog/watchdog_timer.hpp"

#include <algorithm>

#include "kernel/json.hpp"

namespace boardsim {

WatchdogTimer::WatchdogTimer(Node &device, unsigned timeout) : device_(device) {
  state_.timeout = timeout;
}

void WatchdogTimer::start() {
  state_.running = true;
  ping();
}

void WatchdogTimer::stop() {
  state_.running = false;
  if (expiry_) device_.board().cancel(expiry_);
  expiry_ = 0;
}

void WatchdogTimer::feed() {
  ++state_.keepalives;
  ping();
}

void WatchdogTimer::ping() {
  if (!state_.running) return;
  Board &board = device_.board();
  if (expiry_) board.cancel(expiry_);
  deadline_ = board.now() + std::chrono::seconds(state_.timeout);
  expiry_ = board.after(std::chrono::seconds(state_.timeout), [this] {
    expiry_ = 0;
    state_.running = false;
    state_.expired = true;
    ++state_.resets;
    device_.board().log(device_.path(), "reset");
  });
}

void WatchdogTimer::set_timeout(unsigned seconds) {
  state_.timeout = seconds;
  ping();
}

unsigned WatchdogTimer::seconds_left() const {
  if (!expiry_) return 0;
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
