// SPDX-License-Identifier: MIT
// Faults a test sets on a node: failed calls, short writes, reads of other content.
#include "kernel/board.hpp"

namespace boardsim {

void Board::fail(std::string_view path, FaultOp op, int error, int times, uint32_t request) {
  Lock hold(*this);
  faults_.push_back({std::string(path), op, error, 0, times, request, {}});
}

void Board::read_gives(std::string_view path, std::string bytes, int times) {
  Lock hold(*this);
  faults_.push_back({std::string(path), FaultOp::read, 0, 0, times, 0, std::move(bytes)});
}

void Board::short_write(std::string_view path, size_t bytes, int times) {
  Lock hold(*this);
  faults_.push_back({std::string(path), FaultOp::write, 0, bytes, times, 0, {}});
}

void Board::clear_faults() {
  Lock hold(*this);
  faults_.clear();
}

bool Board::take_fault(const OpenFile &f, FaultOp op, Fault &out, uint32_t request) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if ((it->path != f.path && it->path != f.node->path()) || it->op != op) continue;
    if (it->request && it->request != request) continue;
    out = *it;
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return true;
  }
  return false;
}

}  // namespace boardsim
