// SPDX-License-Identifier: MIT
// The board's side of the socket calls on a descriptor of a claimed family: options, and the
// data calls that carry an address.
#include <cerrno>

#include "kernel/board.hpp"

namespace boardsim {

// As in the other calls here, the lock is held over both the node's answer and its log entry. A
// removed node is not called, but the -ENODEV is logged like any other result.
int64_t Board::setsockopt(OpenFile &f, int level, int name, std::string_view value) {
  Lock hold(*this);
  int64_t r = f.node->removed() ? -ENODEV : f.node->setsockopt(f, level, name, value);
  log(f.path, "setsockopt", value, uint32_t(name), r, uint64_t(level));
  return r;
}

int64_t Board::getsockopt(OpenFile &f, int level, int name, size_t length, std::string &value) {
  Lock hold(*this);
  // Cleared first, so no earlier bytes in the caller's string pass for an answer when the call
  // fails.
  value.clear();
  int64_t r = f.node->removed() ? -ENODEV : f.node->getsockopt(f, level, name, length, value);
  log(f.path, "getsockopt", {}, uint32_t(name), r, uint64_t(level));
  return r;
}

int64_t Board::recvmsg(OpenFile &f, size_t count, uint32_t flags, std::string &out,
                       RecvInfo &info) {
  Lock hold(*this);
  // The node writes straight into this buffer, so it has its full size before the call; the resize
  // below cuts it to what arrived, or to nothing on an error.
  out.assign(count, '\0');
  Fault fault{};
  int64_t r = f.node->removed() ? -ENODEV
              : take_fault(f, FaultOp::read, fault) && fault.error
                  ? -fault.error
                  : f.node->recvmsg(f, out.data(), count, flags, info);
  out.resize(r > 0 ? size_t(r) : 0);
  log(f.path, "read", out, 0, r);
  return r;
}

int64_t Board::sendmsg(OpenFile &f, std::string_view address, std::string_view data) {
  Lock hold(*this);
  Fault fault{};
  // The removed test comes first, so no fault is taken for a node that is gone. A fault without an
  // error still lets the call reach the node.
  int64_t r = f.node->removed() ? -ENODEV
              : take_fault(f, FaultOp::write, fault) && fault.error
                  ? -fault.error
                  : f.node->sendmsg(f, address, data.data(), data.size());
  log(f.path, "write", data, 0, r);
  return r;
}

}  // namespace boardsim
