// SPDX-License-Identifier: MIT
// A raw CAN socket (PF_CAN, SOCK_RAW, CAN_RAW), as net/can/raw.c behaves with its defaults:
// every frame accepted, loopback on, own frames not received. Its data travels as reads and
// writes of the node, so that a refused write fails synchronously as it does on the kernel's
// socket; readiness reaches select and poll as on any board descriptor.
//
// What the kernel does, and so this: bind takes a struct sockaddr_can (at least family and
// index, else EINVAL; family AF_CAN, else EINVAL; an unknown index ENODEV; index 0 binds to
// every interface); binding to a down interface succeeds but leaves ENETDOWN pending for the
// next read or write, as taking a bound interface down does. write takes one 16-byte frame
// with at most 8 data bytes (else EINVAL) on a bound interface (else ENXIO) that is up (else
// ENETDOWN); each read returns one frame. SIOCGIFINDEX, SIOCGIFNAME and SIOCGIFFLAGS answer
// from the interfaces.
#pragma once

#include <deque>

#include "drivers/net/can/can_bus.hpp"
#include "kernel/node.hpp"

namespace boardsim {

class CanRawSocket : public Node {
 public:
  CanRawSocket(CanBus &bus, int type, int protocol);

  uint32_t file_type() const override;
  bool patch_stat() const override { return false; }
  bool native_socket() const override { return false; }
  int open(OpenFile &f) override;
  int bind(OpenFile &f, std::string_view address) override;
  ssize_t read(OpenFile &f, char *buf, size_t count, int64_t &pos) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  long ioctl(OpenFile &f, uint32_t request, IoctlArg arg) override;
  unsigned poll(OpenFile &f) override;
  void release(OpenFile &f) override;

  // --- the bus's side
  bool bound() const { return bound_; }
  int ifindex() const { return ifindex_; }
  void deliver(const CanFrame &frame);
  // sk_err: reported once, by the next read or write.
  void set_error(int error);

 private:
  CanBus &bus_;
  int type_, protocol_;
  bool bound_ = false;
  int ifindex_ = 0;
  int error_ = 0;
  std::deque<CanFrame> queue_;
};

}  // namespace boardsim
