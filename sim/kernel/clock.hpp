// SPDX-License-Identifier: MIT
// The board's time: one monotonic clock, and the timers that devices arm on it (a watchdog's
// expiry). The server runs due timers; nothing else in the board sleeps or reads a clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace boardsim {

using Clock = std::chrono::steady_clock;

class Timers {
 public:
  using Id = uint64_t;

  Id at(Clock::time_point when, std::function<void()> fire);
  void cancel(Id id);
  std::optional<Clock::time_point> next() const;
  // Runs, in deadline order, every timer due at `now`.
  void run_due(Clock::time_point now);

 private:
  std::multimap<Clock::time_point, std::pair<Id, std::function<void()>>> queue_;
  Id next_id_ = 1;
};

}  // namespace boardsim
