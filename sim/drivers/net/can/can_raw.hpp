// SPDX-License-Identifier: MIT
// A raw CAN socket (PF_CAN, SOCK_RAW, CAN_RAW), as net/can/raw.c behaves: by default every
// frame accepted, loopback on, own frames not received. Its data travels as reads and writes
// of the node (or recvmsg and sendmsg, with the source interface, the flags MSG_DONTROUTE for
// a frame from this host and MSG_CONFIRM for the socket's own, and the timestamps asked for),
// so that a refused write fails synchronously as it does on the kernel's socket; readiness
// reaches select and poll as on any board descriptor.
//
// SOL_CAN_RAW options, with the kernel's checks: CAN_RAW_FILTER (up to 512 struct can_filter;
// none at all receives nothing but error frames the error mask lets through),
// CAN_RAW_ERR_FILTER, CAN_RAW_LOOPBACK, CAN_RAW_RECV_OWN_MSGS, CAN_RAW_FD_FRAMES (accepted;
// the interfaces are classic CAN, so frames stay 16 bytes), CAN_RAW_JOIN_FILTERS; an int
// option of another size gives EINVAL, an unknown one ENOPROTOOPT, another level EINVAL.
//
// What the kernel does, and so this: bind takes a struct sockaddr_can (at least family and
// index, else EINVAL; family AF_CAN, else EINVAL; an unknown index ENODEV; index 0 binds to
// every interface); binding to a down interface succeeds but leaves ENETDOWN pending for the
// next read or write, as taking a bound interface down does. write takes one 16-byte frame
// with at most 8 data bytes (else EINVAL) on a bound interface (else ENXIO) that is up (else
// ENETDOWN); each read returns one frame. SIOCGIFINDEX, SIOCGIFNAME and SIOCGIFFLAGS answer
// from the interfaces.
#pragma once

#include <linux/can.h>

#include <chrono>
#include <deque>
#include <vector>

#include "drivers/net/can/can_bus.hpp"
#include "kernel/socket.hpp"

namespace boardsim {

class CanRawSocket : public Socket {
 public:
  CanRawSocket(CanBus &bus, int type, int protocol);

  int open(OpenFile &f) override;
  int bind(OpenFile &f, std::string_view address) override;
  ssize_t read(OpenFile &f, char *buf, size_t count, int64_t &pos) override;
  ssize_t write(OpenFile &f, const char *buf, size_t count, int64_t &pos) override;
  ssize_t recvmsg(OpenFile &f, char *buf, size_t count, uint32_t flags, RecvInfo &info) override;
  ssize_t sendmsg(OpenFile &f, std::string_view address, const char *buf, size_t count) override;
  long ioctl(OpenFile &f, uint32_t request, IoctlArg arg) override;
  unsigned poll(OpenFile &f) override;
  void release(OpenFile &f) override;

  // --- the bus's side
  bool bound() const { return bound_; }
  int ifindex() const { return ifindex_; }
  bool loopback() const { return loopback_ != 0; }
  bool receives_own() const { return recv_own_ != 0; }
  // A frame on interface `ifindex`: queued when the filters let it through. `flags`: wire
  // message flags (msg_dontroute, msg_confirm).
  void deliver(const CanFrame &frame, int ifindex, uint32_t flags);
  // sk_err: reported once, by the next read or write.
  void set_error(int error);

 protected:
  int protocol_setsockopt(int level, int name, std::string_view value) override;
  int protocol_getsockopt(int level, int name, size_t length, std::string &value) override;
  int take_error() override;

 private:
  struct Received {
    CanFrame frame;
    int ifindex;
    uint32_t flags;
    std::chrono::system_clock::time_point at;
    uint32_t drops;
  };
  bool accepts(uint32_t id) const;
  ssize_t send(int ifindex, const char *buf, size_t count);

  CanBus &bus_;
  bool bound_ = false;
  int ifindex_ = 0;
  int error_ = 0;
  std::deque<Received> queue_;
  uint32_t drops_ = 0;
  std::vector<can_filter> filters_{{0, 0}};
  can_err_mask_t err_mask_ = 0;
  int loopback_ = 1, recv_own_ = 0, fd_frames_ = 0, join_filters_ = 0;
};

}  // namespace boardsim
