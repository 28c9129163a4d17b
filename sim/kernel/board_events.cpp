// SPDX-License-Identifier: MIT
// The event log: every call the board served and what devices add, in order, with the time.
#include "kernel/board.hpp"

namespace boardsim {

void Board::log(std::string_view path, std::string_view op, std::string_view data, uint32_t request,
                int64_t result, uint64_t argument) {
  Lock hold(*this);
  Event e;
  e.seq = next_seq_++;
  e.time = seconds(Clock::now());
  e.pid = caller_;
  e.path = path;
  e.op = op;
  e.data = data;
  e.request = request;
  e.argument = argument;
  e.result = result;
  events_.push_back(std::move(e));
}

double Board::seconds(Clock::time_point t) const {
  return std::chrono::duration<double>(t - start_).count();
}

std::vector<Event> Board::events() const {
  Lock hold(*this);
  return events_;
}

void Board::clear_events() {
  Lock hold(*this);
  events_.clear();
}

}  // namespace boardsim
