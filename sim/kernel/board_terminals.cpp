// SPDX-License-Identifier: MIT
// The pty slaves the board's serial lines hand out: what the callers' tcsetattr asked for that
// a pty drops, so that the line can run at the caller's character size and parity.
#include <cerrno>

#include "kernel/board.hpp"

namespace boardsim {

void Board::claim_terminal(std::string slave, Terminal terminal) {
  Lock hold(*this);
  terminals_[std::move(slave)] = std::move(terminal);
}

int Board::terminal(std::string_view slave, const TerminalFormat *set, TerminalFormat &out) {
  Lock hold(*this);
  auto it = terminals_.find(slave);
  if (it == terminals_.end()) return -ENOENT;
  out = it->second(set);
  return 0;
}

}  // namespace boardsim
