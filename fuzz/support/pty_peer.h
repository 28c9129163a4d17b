// SPDX-License-Identifier: MIT
// The far end of a pseudo-terminal that a fuzz target hands to a library as its serial line
// (the library opens the slave by its name, never a device). A thread plays the controller: it
// waits for the request, answers with the given bytes and, once the library has taken them,
// hangs the line up, so that a short answer ends the library's reads at once instead of after
// its time-outs. How many of the bytes reach the library before the hang-up is up to the
// scheduler: a target checks outcomes that hold for any prefix of the answer.
#ifndef FUZZ_PTY_PEER_H
#define FUZZ_PTY_PEER_H

#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "invariant.h"

class PtyPeer {
 public:
  PtyPeer() { FUZZ_EXPECT(openpty(&master_, &slave_, name_, nullptr, nullptr) == 0); }
  ~PtyPeer() {
    if (thread_.joinable()) Finish();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  PtyPeer(const PtyPeer &) = delete;
  PtyPeer &operator=(const PtyPeer &) = delete;

  // The name the library opens.
  const char *name() const { return name_; }

  // Starts the controller: it reads a request of request_size bytes (none for 0), then answers.
  void Start(std::size_t request_size, const uint8_t *answer, std::size_t size) {
    thread_ = std::thread([=, this] { Serve(request_size, answer, size); });
  }

  // Once the library's call has returned: the request the controller read.
  std::vector<uint8_t> Finish() {
    done_ = true;
    thread_.join();
    return request_;
  }

 private:
  void Serve(std::size_t request_size, const uint8_t *answer, std::size_t size) {
    while (request_.size() < request_size && !done_) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 10) <= 0) continue;
      uint8_t byte;
      if (read(master_, &byte, 1) != 1) break;
      request_.push_back(byte);
    }
    std::size_t sent = 0;
    while (sent < size && !done_) {
      const ssize_t n = write(master_, answer + sent, size - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // Taken once the slave's queue has stayed empty for a while (bytes on their way from the
    // master show only when they have arrived).
    for (int idle = 0; idle < 50 && !done_;) {
      int queued = 0;
      ioctl(slave_, FIONREAD, &queued);
      idle = queued == 0 ? idle + 1 : 0;
      sched_yield();
    }
    close(master_);
    master_ = -1;
  }

  int master_ = -1;
  int slave_ = -1;
  char name_[64] = "";
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::vector<uint8_t> request_;
};

#endif
