// SPDX-License-Identifier: MIT
// The far end of a line that a fuzz target hands to a library in place of a serial line: a
// connected socket pair, never a device. The target queues the peer's whole answer and ends it,
// so that the library's reads find the bytes and then the end of the stream, never a wait; what
// the library wrote is read back afterwards.
#ifndef FUZZ_STREAM_PEER_H
#define FUZZ_STREAM_PEER_H

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "invariant.h"

class StreamPeer {
 public:
  // The answer goes in at once (it fits the socket's buffer: inputs are short).
  explicit StreamPeer(const uint8_t *answer, std::size_t size) {
    FUZZ_EXPECT(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) == 0);
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t n = write(ends_[1], answer + sent, size - sent);
      FUZZ_EXPECT(n > 0);
      sent += static_cast<std::size_t>(n);
    }
    shutdown(ends_[1], SHUT_WR);
  }
  ~StreamPeer() {
    close(ends_[0]);
    close(ends_[1]);
  }
  StreamPeer(const StreamPeer &) = delete;
  StreamPeer &operator=(const StreamPeer &) = delete;

  // The descriptor the library is given.
  int line() const { return ends_[0]; }

  // Everything the library wrote to the line.
  std::vector<uint8_t> Written() {
    shutdown(ends_[0], SHUT_WR);
    std::vector<uint8_t> bytes;
    uint8_t chunk[256];
    ssize_t n;
    while ((n = read(ends_[1], chunk, sizeof chunk)) > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
  }

 private:
  int ends_[2] = {-1, -1};
};

#endif
