// SPDX-License-Identifier: MIT
// What the server runs besides requests: timers, and the board's own descriptors it watches.
#include "kernel/board.hpp"

namespace boardsim {

// Timers and watched descriptors both end in callbacks that run with the board's lock held and
// caller_ set to 0, so events logged there are not put down to the process served before. A new
// timer or watch calls the waker, if one is set, so that a sleeping server can take it into
// account.
Timers::Id Board::after(Clock::duration delay, std::function<void()> fire) {
  Lock hold(*this);
  Timers::Id id = timers_.at(Clock::now() + delay, std::move(fire));
  if (waker_) waker_();
  return id;
}

void Board::cancel(Timers::Id id) {
  Lock hold(*this);
  timers_.cancel(id);
}

std::optional<Clock::time_point> Board::next_timer() const {
  Lock hold(*this);
  return timers_.next();
}

void Board::run_timers() {
  Lock hold(*this);
  int caller = caller_;
  caller_ = 0;
  timers_.run_due(Clock::now());
  caller_ = caller;
}

void Board::watch(int fd, std::function<void()> ready) {
  Lock hold(*this);
  // The fresh number tells a new watch from an earlier one on the same descriptor number, which
  // the system reuses after a close.
  watches_[fd] = Watch{std::move(ready), next_watch_++};
  ++descriptors_changed_;
  if (waker_) waker_();
}

void Board::unwatch(int fd) {
  Lock hold(*this);
  if (watches_.erase(fd)) ++descriptors_changed_;
}

std::vector<std::pair<int, uint64_t>> Board::watched() const {
  Lock hold(*this);
  std::vector<std::pair<int, uint64_t>> out;
  for (const auto &[fd, w] : watches_) out.emplace_back(fd, w.number);
  return out;
}

void Board::serve_watched(int fd) {
  Lock hold(*this);
  auto it = watches_.find(fd);
  if (it == watches_.end()) return;
  int caller = caller_;
  caller_ = 0;
  auto ready = it->second.ready;  // the callback may unwatch
  ready();
  caller_ = caller;
}

void Board::set_waker(std::function<void()> wake) {
  Lock hold(*this);
  waker_ = std::move(wake);
}

}  // namespace boardsim
