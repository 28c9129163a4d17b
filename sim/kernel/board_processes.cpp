// SPDX-License-Identifier: MIT
// The processes that reached the board, with the command line each announced itself with.
#include "kernel/board.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace boardsim {

std::vector<Board::Process> Board::processes() const {
  Lock hold(*this);
  return processes_;
}

// The process waits for the answer to its announcement, so its command line is still there
// to read (a shell's "-c" text, the arguments a program was started with).
void Board::hello(const Process &p) {
  Lock hold(*this);
  Process known = p;
  known.argv.clear();
  int fd = ::open(("/proc/" + std::to_string(p.pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  std::string line;
  char buf[4096];
  ssize_t n;
  while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) line.append(buf, size_t(n));
  if (fd >= 0) ::close(fd);
  for (size_t start = 0; start < line.size();) {
    size_t end = line.find('\0', start);
    if (end == std::string::npos) end = line.size();
    known.argv.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  processes_.push_back(std::move(known));
}

}  // namespace boardsim
