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

// A connection of an interposed process: its socket and the pid it announced (0 before).
struct Connection {
  int fd;
  int pid = 0;
  bool direct = false;  // an ioctl's data is copied from and to the process directly
};

// Takes one request off the connection and answers it (an ioctl's exchanges of the caller's
// memory come first). False when the connection ended or a reply could not be sent: the
// caller closes it. Needs no server: the server's loop calls it for each readable connection,
// a fuzz target for each packet it queued on a socket pair.
bool serve_request(Board &board, Connection &c);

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
  void loop();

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
