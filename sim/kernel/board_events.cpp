// SPDX-License-Identifier: MIT
// The event stream: every call the board served and what devices add, in order, with the
// board's time and the process that caused it; the observers that follow it; and the signals,
// the named values whose changes are events too.
#include <algorithm>

#include "kernel/board.hpp"

namespace boardsim {

void Board::log(std::string_view path, std::string_view op, std::string_view data, uint32_t request,
                int64_t result, uint64_t argument) {
  Event e;
  e.path = path;
  e.op = op;
  e.data = data;
  e.request = request;
  e.argument = argument;
  e.result = result;
  log(std::move(e));
}

void Board::log(Event e) {
  Lock hold(*this);
  Clock::time_point now = Clock::now();
  e.seq = next_seq_++;
  e.time_us = time_us(now);
  e.time = seconds(now);
  e.pid = caller_;
  events_.push_back(std::move(e));
  // Observers may not log; one that unobserves itself is not called again.
  for (const auto &[id, observer] : std::vector(observers_)) observer(events_.back());
}

double Board::seconds(Clock::time_point t) const {
  return std::chrono::duration<double>(t - start_).count();
}

int64_t Board::time_us(Clock::time_point t) const {
  return std::chrono::duration_cast<std::chrono::microseconds>(t - start_).count();
}

std::vector<Event> Board::events() const {
  Lock hold(*this);
  return events_;
}

std::vector<Event> Board::events_since(uint64_t seq) const {
  Lock hold(*this);
  std::vector<Event> out;
  auto it = std::upper_bound(events_.begin(), events_.end(), seq,
                             [](uint64_t s, const Event &e) { return s < e.seq; });
  out.assign(it, events_.end());
  return out;
}

void Board::clear_events() {
  Lock hold(*this);
  events_.clear();
}

int Board::observe(Observer observer) {
  Lock hold(*this);
  int id = next_observer_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void Board::unobserve(int id) {
  Lock hold(*this);
  std::erase_if(observers_, [id](const auto &o) { return o.first == id; });
}

void Board::declare_signal(std::string name, unsigned width, int64_t value) {
  Lock hold(*this);
  for (const SignalValue &s : signals_)
    if (s.name == name) return;
  signals_.push_back({std::move(name), width, value});
}

void Board::signal(std::string_view name, int64_t value) {
  Lock hold(*this);
  auto it = std::find_if(signals_.begin(), signals_.end(),
                         [name](const SignalValue &s) { return s.name == name; });
  if (it == signals_.end()) {
    signals_.push_back({std::string(name), 32, value});
  } else {
    if (it->value == value) return;
    it->value = value;
  }
  Event e;
  e.path = name;
  e.op = "signal";
  e.value = value;
  log(std::move(e));
}

std::vector<Board::SignalValue> Board::signals() const {
  Lock hold(*this);
  return signals_;
}

std::optional<int64_t> Board::signal_value(std::string_view name) const {
  Lock hold(*this);
  for (const SignalValue &s : signals_)
    if (s.name == name) return s.value;
  return std::nullopt;
}

}  // namespace boardsim
