// SPDX-License-Identifier: MIT
// A socket of a family the board claims whose data travels as calls on the board (a raw CAN
// socket): the generic socket layer, as the kernel's sock_setsockopt and sock_getsockopt keep
// it for every protocol. A protocol subclass answers its own level and the data calls; the
// socket level is kept here: the receive timestamps (SO_TIMESTAMP, SO_TIMESTAMPNS, old and
// new forms), SO_RXQ_OVFL, the buffer sizes (stored doubled, as the kernel does), SO_TYPE,
// SO_DOMAIN, SO_PROTOCOL, SO_ERROR, and a few options that change nothing here
// (SO_REUSEADDR, SO_KEEPALIVE, SO_PRIORITY, SO_RCVLOWAT, SO_MARK, SO_BROADCAST); any other
// socket-level option gives ENOPROTOOPT.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>

#include "kernel/node.hpp"

namespace boardsim {

class Socket : public Node {
 public:
  Socket(int domain, int type, int protocol)
      : Node(0777), domain_(domain), type_(type), protocol_(protocol) {}

  uint32_t file_type() const override;
  bool patch_stat() const override { return false; }
  bool native_socket() const override { return false; }
  int setsockopt(OpenFile &f, int level, int name, std::string_view value) override;
  int getsockopt(OpenFile &f, int level, int name, size_t length, std::string &value) override;

 protected:
  // The protocol's own level.
  virtual int protocol_setsockopt(int, int, std::string_view) { return -92; }  // ENOPROTOOPT
  virtual int protocol_getsockopt(int, int, size_t, std::string &) { return -92; }
  // The pending error (sk_err), taken by SO_ERROR; 0 for none.
  virtual int take_error() { return 0; }
  // The control messages a received datagram carries, as the options ask: its arrival time
  // and the drops counted when it was queued.
  void stamp(RecvInfo &info, std::chrono::system_clock::time_point arrived, uint32_t drops) const;

  int type() const { return type_; }
  int protocol() const { return protocol_; }

 private:
  enum class Stamp { none, micro, nano };
  int domain_, type_, protocol_;
  Stamp stamp_ = Stamp::none;
  bool stamp_new_ = false;  // the 64-bit time forms (SO_TIMESTAMP_NEW)
  bool rxq_ovfl_ = false;
  std::map<int, int> plain_;  // buffer sizes and the options kept as they were set
};

}  // namespace boardsim
