// SPDX-License-Identifier: MIT
// Serves a board on its unix socket to every interposed process: one thread that accepts
// connections, answers requests, notices descriptors whose last copy was closed, takes in
// bytes written to descriptors directly, and runs the board's timers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim {

class Server {
 public:
  // Listens at board.socket_path() and starts serving. `ok()` tells whether it could.
  explicit Server(Board &board);
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  // Returns once everything already done to the board has been served: closes by processes
  // that have ended, bytes written directly. For a test or a state dump after a child exits.
  void sync();

 private:
  struct Connection {
    int fd;
    int pid;
  };
  void loop();
  bool handle(Connection &c);

  Board &board_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::vector<Connection> connections_;
  std::atomic<bool> stop_{false};
  std::mutex sync_mutex_;
  std::condition_variable synced_;
  uint64_t sync_asked_ = 0, sync_done_ = 0;
  std::thread thread_;
};

}  // namespace boardsim
