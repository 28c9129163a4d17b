// SPDX-License-Identifier: MIT
// The board as a scenario's steps see it, kept up to date by an observer of the event stream:
// every signal with the time of its last change, the bytes each way on every serial line, the
// frames on every CAN bus and controller line, and the program's exit status. A step waits on
// it (wait_until) and never polls the board.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim::scenario {

class Watch {
 public:
  struct Signal {
    int64_t value = 0;
    int64_t since_us = -1;  // its last change; -1: it has had this value since the board was made
  };
  struct Frame {
    int64_t time_us;
    uint32_t id;  // a CAN frame's identifier word (flags included); 0 on a controller's line
    std::string data;
    bool from_peer;
  };
  struct View {
    std::map<std::string, Signal, std::less<>> signals;
    // By line path: what the program wrote to the line, what its far end sent.
    std::map<std::string, std::string, std::less<>> from_program, from_peer;
    // By CAN interface or controller line path, in order.
    std::map<std::string, std::vector<Frame>, std::less<>> frames;
    std::optional<int> exit_status;
    bool cancelled = false;
  };

  // Observes the board from now on; the signals start from their values now.
  explicit Watch(Board &board);
  ~Watch();
  Watch(const Watch &) = delete;
  Watch &operator=(const Watch &) = delete;

  // Calls `holds` now and after every event until it returns true (then true), the deadline
  // passes or the run is cancelled (false). `holds` runs with the watch's lock held: it reads
  // the view and the caller's own state, and never calls the board.
  bool wait_until(Clock::time_point deadline, const std::function<bool(const View &)> &holds);
  // `read` with the view as it is now.
  void look(const std::function<void(const View &)> &read);

  void program_ended(int status);
  void cancel();

 private:
  void take(const Event &e);

  Board &board_;
  int observer_ = 0;
  std::set<std::string, std::less<>> lines_;  // the serial lines' paths
  std::mutex mutex_;
  std::condition_variable changed_;
  View view_;
};

}  // namespace boardsim::scenario
