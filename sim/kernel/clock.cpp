// SPDX-License-Identifier: MIT
#include "kernel/clock.hpp"

namespace boardsim {

// Pending timers are kept sorted by deadline, those with equal deadlines in arming order.
// Cancelling an id that has run or is unknown does nothing.
Timers::Id Timers::at(Clock::time_point when, std::function<void()> fire) {
  Id id = next_id_++;
  queue_.emplace(when, std::make_pair(id, std::move(fire)));
  return id;
}

void Timers::cancel(Id id) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it)
    if (it->second.first == id) {
      queue_.erase(it);
      return;
    }
}

std::optional<Clock::time_point> Timers::next() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.begin()->first;
}

void Timers::run_due(Clock::time_point now) {
  while (!queue_.empty() && queue_.begin()->first <= now) {
    // Taken out of the queue before the call, because fire may itself arm or cancel timers.
    auto fire = std::move(queue_.begin()->second.second);
    queue_.erase(queue_.begin());
    fire();
  }
}

}  // namespace boardsim
