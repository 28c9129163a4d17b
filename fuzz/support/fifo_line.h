// SPDX-License-Identifier: MIT
// A line that a library opens by its path in place of a serial line: a named pipe in a
// directory of the fuzz target's own, never a device. Opened for reading and writing, as a
// serial line is, the library's descriptor reads what the target queued and its writes queue
// behind that, so no thread and no timing is involved: the target queues the whole answer
// first, and afterwards takes back what is left, the library's request at its end. The answer
// must hold at least what the library reads: an empty pipe would hold its read for ever.
#ifndef FUZZ_FIFO_LINE_H
#define FUZZ_FIFO_LINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "invariant.h"

class FifoLine {
 public:
  FifoLine() {
    FUZZ_EXPECT(mkdtemp(dir_) != nullptr);
    std::snprintf(path_, sizeof path_, "%s/line", dir_);
    FUZZ_EXPECT(mkfifo(path_, 0600) == 0);
    fd_ = open(path_, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    FUZZ_EXPECT(fd_ >= 0);
  }
  ~FifoLine() {
    close(fd_);
    unlink(path_);
    rmdir(dir_);
  }
  FifoLine(const FifoLine &) = delete;
  FifoLine &operator=(const FifoLine &) = delete;

  // The path the library opens.
  const char *path() const { return path_; }

  // Queues the answer (inputs are short: it fits the pipe).
  void Queue(const std::vector<uint8_t> &answer) {
    FUZZ_EXPECT(write(fd_, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()));
  }

  // Everything still queued: the answer's unread rest, then what the library wrote.
  std::vector<uint8_t> Drain() {
    std::vector<uint8_t> bytes;
    uint8_t chunk[512];
    ssize_t n;
    while ((n = read(fd_, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
  }

 private:
  char dir_[32] = "/tmp/fuzz-line-XXXXXX";
  char path_[48] = "";
  int fd_ = -1;
};

#endif
