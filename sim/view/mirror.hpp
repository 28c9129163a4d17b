// SPDX-License-Identifier: MIT
// What the view shows of a board, kept from the board's event stream: every signal with the
// time of its last change, the last bytes each way on each serial line, the recent data events
// of each device (a controller's requests and replies, CAN frames, SPI transfers), each
// watchdog's resets, and the tail of the event log.
//
// The mirror is the board's observer: called under the board's lock, it copies what it needs
// under a lock of its own and returns. Each item carries the version (a count of the events
// taken) of its last change; a reader asks for what changed after the version it has seen, so
// a slow reader gets fewer, larger messages and always the latest values: changes coalesce on
// the reader's side and the board never waits for one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "kernel/json.hpp"

namespace boardsim {

class Mirror {
 public:
  // Starts from the board's signals and the events logged so far, and follows its stream.
  explicit Mirror(Board &board);
  ~Mirror();
  Mirror(const Mirror &) = delete;
  Mirror &operator=(const Mirror &) = delete;

  // The message for a reader that has seen `seen` (0: none, which gets the whole picture with
  // the board's panel), and the version it brings the reader to.
  Json changes(uint64_t seen, uint64_t &version) const;
  // Waits until there is something after `seen`, the mirror closes, or `timeout` passes; true
  // when there is something new.
  bool wait(uint64_t seen, std::chrono::milliseconds timeout) const;
  uint64_t version() const;
  // The program ended with this status: the end is part of the next messages.
  void finish(int status);
  // Wakes every waiter; waits return at once from now on.
  void close();
  bool closed() const;

  // How much of the stream a message carries at most.
  static constexpr size_t tail_events = 200;   // of the event log
  static constexpr size_t line_bytes = 64;     // of each direction of a serial line
  static constexpr size_t recent_events = 16;  // a device's data events

 private:
  struct Signal {
    std::string name;
    unsigned width;
    int64_t value;
    int64_t time_us = -1;  // of the last change; -1 before the mirror saw one
    uint64_t version = 1;
  };
  struct Line {
    std::string written, answered;  // the last bytes each way
    uint64_t written_total = 0, answered_total = 0;
    uint64_t version = 1;
  };
  struct Recent {
    std::deque<Event> events;
    uint64_t version = 1;
  };
  struct Count {
    int64_t count = 0;
    uint64_t version = 1;
  };
  void take(const Event &e);

  Board &board_;
  Json panel_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t version_ = 1;
  std::vector<Signal> signals_;
  std::map<std::string, size_t, std::less<>> signal_index_;
  std::map<std::string, Line, std::less<>> lines_;  // by path
  std::map<std::string, Recent, std::less<>> recent_;
  std::map<std::string, Count, std::less<>> resets_;
  std::deque<std::pair<uint64_t, Event>> tail_;  // with the version each made
  std::optional<int> status_;
  uint64_t ended_version_ = 0;
  bool closed_ = false;
  int observer_ = 0;
};

}  // namespace boardsim
