// SPDX-License-Identifier: MIT
#include "scenario/watch.hpp"

namespace boardsim::scenario {

// Gathers the board's events into one view that waiting callers test again after a change. take()
// adds to the view under mutex_ and wakes the waiters, as do program_ended() and cancel();
// wait_until() and look() run their callbacks under that same mutex, so a callback must not call
// back into the watch.
Watch::Watch(Board &board) : board_(board) {
  for (const PanelItem &item : board.panel())
    if (item.kind == "serial" && !item.path.empty()) lines_.insert(item.path);
  // Under the board's lock, so that no change falls between the values read and the observer.
  Board::Lock hold(board);
  for (const Board::SignalValue &s : board.signals()) view_.signals[s.name] = {s.value, -1};
  observer_ = board.observe([this](const Event &e) { take(e); });
}

Watch::~Watch() { board_.unobserve(observer_); }

void Watch::take(const Event &e) {
  // Read without the mutex: lines_ is filled before the observer is registered and not changed
  // afterwards.
  const bool line = lines_.count(e.path) > 0;
  std::lock_guard hold(mutex_);
  if (e.op == "signal") {
    view_.signals[e.path] = {e.value, e.time_us};
  } else if (e.op == "write" && line) {
    view_.from_program[e.path] += e.data;
  } else if (e.op == "answer" && line) {
    view_.from_peer[e.path] += e.data;
  } else if (e.op == "frame") {
    view_.frames[e.path].push_back({e.time_us, e.request, e.data, e.argument != 0});
  } else if ((e.op == "request" || e.op == "reply") && line) {
    view_.frames[e.path].push_back({e.time_us, 0, e.data, e.op == "reply"});
  } else {
    return;
  }
  changed_.notify_all();
}

bool Watch::wait_until(Clock::time_point deadline, const std::function<bool(const View &)> &holds) {
  std::unique_lock hold(mutex_);
  for (;;) {
    // Tested before the cancel, so a condition that already holds wins.
    if (holds(view_)) return true;
    if (view_.cancelled) return false;
    // One last test at the deadline catches a change that came just as the time ran out.
    if (changed_.wait_until(hold, deadline) == std::cv_status::timeout) return holds(view_);
  }
}

void Watch::look(const std::function<void(const View &)> &read) {
  std::lock_guard hold(mutex_);
  read(view_);
}

void Watch::program_ended(int status) {
  std::lock_guard hold(mutex_);
  view_.exit_status = status;
  changed_.notify_all();
}

void Watch::cancel() {
  std::lock_guard hold(mutex_);
  view_.cancelled = true;
  changed_.notify_all();
}

}  // namespace boardsim::scenario
